/*
 * Wraps one FreeType face at a fixed pixel size for measuring and drawing text. Open loads the
 * face, sizes it and records whether bold and slant must be synthesised. LoadGlyph applies these
 * to each glyph, and Advance64, Metrics and RenderRun all go through it. The face has one glyph
 * slot, so each result is read straight after its LoadGlyph.
 */
#include "platform/freetype/freetype_device_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <climits>
#include <vector>

namespace vesper {

namespace {

// Coordinates of a run are kept within this many pixels of the origin, so that sizes
// stay far from overflow whatever a movie asks for.
constexpr int kMaxPixelHeight = 4096;
// 16 << 20 is 16,777,216 coverage bytes, the cap on both the summed glyph bitmaps and the final
// mask.
constexpr int64_t kMaxMaskPixels = 16 << 20;

// Floors toward minus infinity: 65 gives 1, -1 gives -1, -64 gives -1 and -65 gives -2.
int64_t FloorDiv64(int64_t v) { return v >= 0 ? v / 64 : -((-v + 63) / 64); }

}  // namespace

std::unique_ptr<FreeTypeDeviceFont> FreeTypeDeviceFont::Open(FT_Library library, const std::string& path,
                                                             int faceIndex, const DeviceFontRequest& request,
                                                             bool emboldenSynthetic, bool slantSynthetic) {
  // Heights outside 1..4096 pixels are refused before the face is opened.
  if (request.pixelHeight <= 0 || request.pixelHeight > kMaxPixelHeight) return nullptr;
  std::unique_ptr<FreeTypeDeviceFont> font(new FreeTypeDeviceFont);
  if (FT_New_Face(library, path.c_str(), faceIndex, &font->face_) != 0) {
    font->face_ = nullptr;
    return nullptr;
  }
  font->embolden_ = emboldenSynthetic;
  font->slant_ = slantSynthetic;
  FT_Face face = font->face_;
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  const FT_F26Dot6 height = FT_F26Dot6(request.pixelHeight) * 64;
  FT_F26Dot6 width = height;
  // Example: pixelHeight 20 (1280 in 26.6) with request.width 12 against a natural average width
  // of 10 gives 1536, a horizontal em of 24 pixels. The result is clamped to 1..4096 pixels.
  if (request.width > 0) {
    // The requested average width against the face's own at this height.
    if (FT_Set_Char_Size(face, height, height, 72, 72) != 0) return nullptr;
    const int natural = font->Metrics().averageWidth;
    if (natural > 0)
      width = std::clamp<FT_F26Dot6>(height * request.width / natural, 64, FT_F26Dot6(kMaxPixelHeight) * 64);
  }
  if (FT_Set_Char_Size(face, width, height, 72, 72) != 0) return nullptr;
  return font;
}

FreeTypeDeviceFont::~FreeTypeDeviceFont() {
  if (face_) FT_Done_Face(face_);
}

DeviceFontMetrics FreeTypeDeviceFont::Metrics() {
  DeviceFontMetrics m;
  const FT_Size_Metrics& sm = face_->size->metrics;
  // Rounds up from 26.6, so an ascender of 1000 (15.625 px) gives 16. FreeType's descender is
  // negative, hence the sign.
  m.ascent = static_cast<int>((sm.ascender + 63) >> 6);
  m.descent = static_cast<int>((-sm.descender + 63) >> 6);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
  if (os2 && os2->xAvgCharWidth > 0 && face_->units_per_EM > 0) {
    // Scales the OS/2 average width from font units with rounding: 1000 units at 20 ppem in a
    // 2048-unit em gives (20000 + 1024) / 2048 = 10.
    m.averageWidth = static_cast<int>(
        (int64_t(os2->xAvgCharWidth) * sm.x_ppem + face_->units_per_EM / 2) / face_->units_per_EM);
  } else {
    m.averageWidth = static_cast<int>((Advance64('x') + 32) >> 6);
  }
  return m;
}

bool FreeTypeDeviceFont::LoadGlyph(char32_t code, int32_t x64, int32_t y64, bool render) {
  FT_Matrix shear{0x10000, slant_ ? 0x3333 : 0, 0, 0x10000};
  // Only the fraction of the position goes to FreeType; whole pixels place the bitmap.
  FT_Vector delta{x64 & 63, -(y64 & 63)};
  FT_Set_Transform(face_, &shear, &delta);
  const FT_UInt index = FT_Get_Char_Index(face_, code);
  // Index 0 means the face has no glyph for the code, so Advance64 returns 0 and RenderRun skips
  // the character.
  if (index == 0) return false;
  if (FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
  if (embolden_) FT_GlyphSlot_Embolden(face_->glyph);
  if (render && FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return false;
  return true;
}

int32_t FreeTypeDeviceFont::Advance64(char32_t code) {
  if (!LoadGlyph(code, 0, 0, false)) return 0;
  return static_cast<int32_t>(face_->glyph->advance.x);
}

// Renders each glyph and copies its bitmap out of the shared slot, then composes the copies into
// one mask over their bounding box. Glyphs that fail, are empty or are not 8-bit gray are skipped,
// and an empty mask means nothing drew or the box was too big.
CoverageMask FreeTypeDeviceFont::RenderRun(const DeviceGlyph* glyphs, int count) {
  struct Placed {
    int left, top, width, height;
    std::vector<uint8_t> pixels;
  };
  std::vector<Placed> placed;
  int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  int64_t pixels = 0;  // glyph pixels held so far; a run stops growing past the mask limit
  for (int i = 0; i < count && pixels <= kMaxMaskPixels; ++i) {
    const DeviceGlyph& g = glyphs[i];
    if (!LoadGlyph(g.code, g.x64, g.y64, true)) continue;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    if (bm.width == 0 || bm.rows == 0 || bm.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
    Placed p;
    const int64_t left = FloorDiv64(g.x64) + face_->glyph->bitmap_left;
    const int64_t top = FloorDiv64(g.y64) - face_->glyph->bitmap_top;
    // Keeping positions within half the int range keeps left + width and the bounding-box sums in
    // range.
    if (left < INT32_MIN / 2 || left > INT32_MAX / 2 || top < INT32_MIN / 2 || top > INT32_MAX / 2) continue;
    p.left = static_cast<int>(left);
    p.top = static_cast<int>(top);
    p.width = static_cast<int>(bm.width);
    p.height = static_cast<int>(bm.rows);
    pixels += int64_t(p.width) * p.height;
    if (pixels > kMaxMaskPixels) break;
    p.pixels.resize(size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
      std::copy_n(bm.buffer + ptrdiff_t(y) * bm.pitch, p.width, p.pixels.data() + size_t(y) * p.width);
    x0 = std::min<int64_t>(x0, p.left);
    y0 = std::min<int64_t>(y0, p.top);
    x1 = std::max<int64_t>(x1, int64_t(p.left) + p.width);
    y1 = std::max<int64_t>(y1, int64_t(p.top) + p.height);
    placed.push_back(std::move(p));
  }
  CoverageMask mask;
  if (placed.empty() || (x1 - x0) * (y1 - y0) > kMaxMaskPixels) return mask;
  mask.left = static_cast<int>(x0);
  mask.top = static_cast<int>(y0);
  mask.width = static_cast<int>(x1 - x0);
  mask.height = static_cast<int>(y1 - y0);
  mask.coverage.assign(size_t(mask.width) * mask.height, 0);
  for (const Placed& p : placed) {
    for (int y = 0; y < p.height; ++y) {
      uint8_t* row = mask.coverage.data() + size_t(p.top - mask.top + y) * mask.width + (p.left - mask.left);
      const uint8_t* src = p.pixels.data() + size_t(y) * p.width;
      // Overlapping glyphs add their coverage, which saturates at 255.
      for (int x = 0; x < p.width; ++x) row[x] = static_cast<uint8_t>(std::min(255, row[x] + src[x]));
    }
  }
  return mask;
}

}  // namespace vesper
