/*
 * Implements the renderer's text contract for static text by forwarding to the outline builder,
 * the outline hit test and the device-font drawer.
 */
#include "text/static_text_drawing.h"

#include "render/render_view.h"
#include "text/device_static_text.h"
#include "text/static_text_outlines.h"

namespace vesper {

bool StaticTextDrawing::IsText(const CharacterDef& character) const {
  return character.owner && character.kind == CharacterKind::StaticText;
}

std::unique_ptr<ShapeGeometry> StaticTextDrawing::BuildOutlines(const CharacterDef& text,
                                                                const ShapeBuildOptions& options) {
  return BuildStaticTextOutlines(text, options);
}

bool StaticTextDrawing::ContainsPoint(const CharacterDef& text, Twips x, Twips y) {
  return StaticTextContainsPoint(text, x, y);
}

bool StaticTextDrawing::DrawWithDeviceFonts(const CharacterDef& text, const Matrix& device,
                                            const ColorXform& cxform, RenderView& view,
                                            Rasterizer& rasterizer) {
  // Returns false, drawing nothing, when no font service is set, the view does not ask for device
  // fonts, or the text does not qualify.
  if (!fonts_ || !view.deviceFontsForStaticText()) return false;
  if (!CanDrawWithDeviceFonts(text, *fonts_)) return false;
  return DrawStaticTextWithDeviceFonts(text, device, cxform, *fonts_, rasterizer);
}

}  // namespace vesper
