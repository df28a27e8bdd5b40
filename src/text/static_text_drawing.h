// The text floor's side of the renderer's TextDrawing contract: static text as glyph
// outlines, or with device fonts when the view asks and the text qualifies.
#pragma once

#include "render/text_drawing.h"

namespace vesper {

class FontService;

class StaticTextDrawing final : public TextDrawing {
 public:
  // `fonts` may be null: static text then always draws as outlines.
  explicit StaticTextDrawing(FontService* fonts = nullptr) : fonts_(fonts) {}
  void SetFontService(FontService* fonts) { fonts_ = fonts; }

  bool IsText(const CharacterDef& character) const override;
  std::unique_ptr<ShapeGeometry> BuildOutlines(const CharacterDef& text,
                                               const ShapeBuildOptions& options) override;
  bool ContainsPoint(const CharacterDef& text, Twips x, Twips y) override;
  bool DrawWithDeviceFonts(const CharacterDef& text, const Matrix& device, const ColorXform& cxform,
                           RenderView& view, Rasterizer& rasterizer) override;

 private:
  FontService* fonts_;
};

}  // namespace vesper
