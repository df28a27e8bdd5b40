#include "text/static_text_outlines.h"

#include "base/matrix_math.h"
#include "movie/loaded_movie.h"
#include "render/color_record.h"
#include "render/hit_test.h"
#include "render/paint_backend.h"
#include "text/font_lookup.h"
#include "text/text_records.h"

namespace vesper {

namespace {

// A text repeats glyphs, so a small tag can name a great deal of outline: a text stops
// adding glyphs once it has walked this many bytes of glyph shapes or made this many
// edges (bounding its time and memory).
constexpr int64_t kMaxGlyphBytesPerText = 16 << 20;
constexpr size_t kMaxEdgesPerText = 1 << 20;

// Glyph space is 1024 units to the em: a height of h twips scales by h / 1024, which is
// h << 6 as a 16.16 factor.
Matrix GlyphMatrix(int32_t x, int32_t y, uint16_t height) {
  Matrix m;
  m.a = m.d = int32_t(height) << 6;
  m.tx = x;
  m.ty = y;
  return m;
}

class OutlineBuilder {
 public:
  OutlineBuilder(const CharacterDef& text, const ShapeBuildOptions& opt, ShapeGeometry& geo)
      : text_(text), opt_(opt), geo_(geo) {
    const Rect device = TransformRect(opt.device, text.bounds);
    constexpr Twips kLimit = 32000 - 1024;
    large_ = !device.IsEmpty() && (device.xmin < -kLimit || device.xmax > kLimit ||
                                   device.ymin < -kLimit || device.ymax > kLimit);
  }

  void Run() {
    TextRecordReader reader(text_);
    if (!reader.valid()) return;
    const Matrix textDevice = Concat(reader.matrix(), opt_.device);
    const Matrix textStage = Concat(reader.matrix(), opt_.stage);
    TextRecord rec;
    while (reader.Next(rec)) {
      if (rec.hasFont) {
        // A font id naming no font leaves glyphs undrawn until the next font record.
        std::shared_ptr<CharacterDef> def = text_.owner->characters().dictionary.Find(rec.fontId);
        font_ = def && def->kind == CharacterKind::Font ? def : nullptr;
        height_ = rec.height;
      }
      if (rec.hasColor) StartColor(rec.color);
      if (rec.hasX) x_ = rec.x;
      if (rec.hasY) y_ = rec.y;
      for (const TextGlyphEntry& g : rec.glyphs) {
        DrawGlyph(g.index, textDevice, textStage);
        x_ += g.advance;
      }
    }
  }

 private:
  void StartColor(RGBA color) {
    if (opt_.clipLayer) {
      if (!geo_.clipMask) {
        ColorRecord& mask = NewRecord();
        mask.kind = ColorKind::ClipMask;
        mask.transparent = true;
        geo_.clipMask = &mask;
      }
      fill_ = geo_.clipMask;
      return;
    }
    ColorRecord& rec = NewRecord();
    const RGBA c = IsIdentity(opt_.cxform) ? color : ApplyColorXform(opt_.cxform, color);
    rec.color = Premultiply(c.b, c.g, c.r, c.a);
    rec.transparent = c.a < 255;
    if (opt_.backend) opt_.backend->FinishRecord(rec);
    fill_ = &rec;
  }

  ColorRecord& NewRecord() {
    ColorRecord& rec = geo_.records.emplace_back();
    rec.order = colors_++ & 0xFFFF;
    rec.device = opt_.device;
    return rec;
  }

  void DrawGlyph(uint32_t index, const Matrix& textDevice, const Matrix& textStage) {
    // Inside a mask clip every glyph feeds the clip's record, coloured or not.
    ColorRecord* fill = opt_.maskRecord ? opt_.maskRecord : fill_;
    if (!font_ || !fill || index >= kNoGlyph) return;
    MoviePos start, end;
    if (!GlyphShapeRange(*font_, static_cast<int>(index), start, end)) return;
    glyphBytes_ += end - start;
    if (glyphBytes_ > kMaxGlyphBytesPerText || geo_.edges.size() > kMaxEdgesPerText) return;
    const Matrix glyph = GlyphMatrix(x_, y_, height_);
    ShapeBuildOptions g = opt_;
    g.device = Concat(glyph, textDevice);
    g.stage = Concat(glyph, textStage);
    g.singleFillWinding = false;
    g.fillOnly = false;
    AddGlyphOutline(font_->owner->buffer(), start, end, font_->owner->version(), g, fill, large_,
                    geo_);
  }

  const CharacterDef& text_;
  const ShapeBuildOptions& opt_;
  ShapeGeometry& geo_;
  bool large_ = false;
  std::shared_ptr<CharacterDef> font_;
  uint16_t height_ = 0;
  int32_t x_ = 0, y_ = 0;  // twips in the text's space
  ColorRecord* fill_ = nullptr;
  uint32_t colors_ = 0;
  int64_t glyphBytes_ = 0;
};

}  // namespace

std::unique_ptr<ShapeGeometry> BuildStaticTextOutlines(const CharacterDef& text,
                                                       const ShapeBuildOptions& options) {
  auto geo = std::make_unique<ShapeGeometry>();
  geo->backend = options.backend;
  if (text.owner && text.kind == CharacterKind::StaticText) OutlineBuilder(text, options, *geo).Run();
  if (options.maskRecord) OrientMaskOutline(geo->edges);
  geo->ComputeBounds();
  return geo;
}

bool StaticTextContainsPoint(const CharacterDef& text, Twips x, Twips y) {
  ShapeBuildOptions opt;
  opt.device.tx = -x;  // the point becomes the origin
  opt.device.ty = -y;
  auto geo = BuildStaticTextOutlines(text, opt);
  return HitTestGeometry(*geo, 0, 0);
}

}  // namespace vesper
