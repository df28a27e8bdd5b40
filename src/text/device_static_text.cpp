/*
 * Draws static text with the platform's device fonts instead of glyph outlines.
 * CanDrawWithDeviceFonts decides once per text, and FontQualifies once per font, whether a
 * DefineText's every font names a face the service can create, caching the verdicts in the
 * definitions' status fields. DrawStaticTextWithDeviceFonts then walks the text records with a
 * RunDrawer. It turns glyph indexes into character codes through each font's information tag,
 * batches them into runs of at most kMaxDeviceRun, and blends each run's coverage mask into the
 * rasterizer's target.
 */
#include "text/device_static_text.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "base/matrix_math.h"
#include "movie/loaded_movie.h"
#include "movie/movie_reader.h"
#include "movie/tag_table.h"
#include "platform/font_service.h"
#include "render/color_record.h"
#include "render/paint_backend.h"
#include "render/rasterizer.h"
#include "text/device_font_width.h"
#include "text/font_lookup.h"
#include "text/text_records.h"

namespace vesper {

namespace {

// Pixel height requested when probing whether a font's face exists.
constexpr int kProbeHeight = 24;
// Characters drawn per text at most: a small tag can repeat records and glyphs many
// times over, and each character costs a rasterised glyph.
constexpr int kMaxDeviceCharactersPerText = 1 << 16;  // pixels; the size at which a face's presence is tested
constexpr uint8_t kStatusUntested = 0, kStatusUsable = 1, kStatusNotUsable = 2;

// Characters 0x80..0x9F of Windows code page 1252, the default system code page, in
// which information tags 13 keep their codes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Codes from a DefineFontInfo2 tag, and any code above 0xFF, pass through unchanged; otherwise
// only 0x80..0x9F go through the table, so 0x41 stays 0x41 while 0x85 becomes the table's sixth
// entry.
char32_t ToUnicode(const CharacterDef& font, int64_t code) {
  if (font.font.infoTagCode == static_cast<int>(TagCode::DefineFontInfo2) || code > 0xFF) return char32_t(code);
  if (code >= 0x80 && code <= 0x9F) return kCp1252High[code - 0x80];
  return char32_t(code);
}

const CharacterDef* FontOf(const CharacterDef& text, uint16_t id) {
  // Needs text.owner set; yields null when the id is absent from the dictionary or names a
  // character that is not a font.
  std::shared_ptr<CharacterDef> def = text.owner->characters().dictionary.Find(id);
  return def && def->kind == CharacterKind::Font ? def.get() : nullptr;
}

// The face a font asks for is the one its information names (a DefineFont2's own name
// may differ).
std::string InfoName(const CharacterDef& font) {
  if (font.font.infoBody < 0) return font.font.name;
  MovieReader r(&font.owner->buffer(), font.font.infoBody, font.owner->version(), font.font.infoEnd);
  const uint8_t length = r.ReadU8();
  std::string name(length, '\0');
  // The string shrinks to the count ReadBytes returns, so a name cut short by the tag's end comes
  // back shorter.
  name.resize(static_cast<size_t>(r.ReadBytes(reinterpret_cast<uint8_t*>(name.data()), length)));
  return name;
}

DeviceFontRequest RequestFor(const CharacterDef& font, int pixelHeight, int width = 0) {
  DeviceFontRequest r;
  r.name = InfoName(font);
  // Information flag bit 0x02 asks for bold (weight 700), 0x04 for italic, and a high nibble of
  // exactly 0x20 for character set 128.
  r.weight = (font.font.infoFlags & 0x02) ? 700 : 400;
  r.italic = (font.font.infoFlags & 0x04) != 0;
  r.characterSet = (font.font.infoFlags & 0xF0) == 0x20 ? 128 : 0;
  r.pixelHeight = pixelHeight;
  r.width = width;
  return r;
}

bool FontQualifies(const CharacterDef& font, FontService& fonts) {
  if (font.font.deviceStatus == kStatusUntested) {
    // Only information whose flags' high four bits are exactly 0x10 names a device face.
    const bool ok = font.font.infoBody >= 0 && (font.font.infoFlags & 0xF0) == 0x10 &&
                    fonts.CreateFont(RequestFor(font, kProbeHeight)) != nullptr;
    // The verdict is stored on the const definition, so each font is probed with the service at
    // most once.
    font.font.deviceStatus = ok ? kStatusUsable : kStatusNotUsable;
  }
  return font.font.deviceStatus == kStatusUsable;
}

// Blends a coverage mask in an opaque colour over the target, inside `clip` (pixels).
void BlendMask(const CoverageMask& mask, RGBA color, Rasterizer& rasterizer) {
  PaintBackend* backend = rasterizer.backend();
  const BitmapTarget& target = rasterizer.target();
  const IntRect& clip = rasterizer.clip();
  if (!backend || !target.base || mask.Empty()) return;
  const int64_t left = std::max<int64_t>(mask.left, clip.left);
  const int64_t right = std::min<int64_t>(int64_t(mask.left) + mask.width, clip.right);
  const int64_t top = std::max<int64_t>(mask.top, clip.top);
  const int64_t bottom = std::min<int64_t>(int64_t(mask.top) + mask.height, clip.bottom);
  if (left >= right || top >= bottom) return;
  const int n = static_cast<int>(right - left);
  std::vector<Pixel64> row(static_cast<size_t>(n));
  for (int64_t y = top; y < bottom; ++y) {
    const uint8_t* cov = mask.coverage.data() + size_t(y - mask.top) * mask.width + (left - mask.left);
    backend->ReadSpan(target, static_cast<int>(y), static_cast<int>(left), n, row.data());
    for (int i = 0; i < n; ++i) {
      const uint32_t c = cov[i];
      if (c == 0) continue;
      // Maps full coverage 255 to 256 so a fully covered pixel gets the exact colour: (color.r *
      // 256) >> 8 is color.r, while coverage 128 becomes 129.
      const uint32_t k = c + (c >> 7);  // 0..256
      const Pixel64 s = Pixel64::FromBGRA((color.b * k) >> 8, (color.g * k) >> 8, (color.r * k) >> 8, (255 * k) >> 8);
      row[size_t(i)] = BlendOver(s, row[size_t(i)]);
    }
    backend->WriteSpan(target, static_cast<int>(y), static_cast<int>(left), n, row.data());
  }
}

class RunDrawer {
 public:
  RunDrawer(const CharacterDef& text, const Matrix& textDevice, const ColorXform& cx, FontService& fonts,
            Rasterizer& rasterizer)
      : text_(text), m_(textDevice), cx_(cx), fonts_(fonts), raster_(rasterizer),
        aa_(std::max(1, rasterizer.aaFactor())) {}

  // Pen state carries across records: a record changes only the font, colour or position it names,
  // and each record's glyphs are flushed before the next record, so a run never mixes colours.
  void Run(TextRecordReader& reader) {
    TextRecord rec;
    while (reader.Next(rec)) {
      if (rec.hasFont) {
        font_ = FontOf(text_, rec.fontId);
        height_ = rec.height;
        // A new font or height drops the open device font, which is reopened for this record at
        // the new size.
        device_.reset();
      }
      if (rec.hasColor) {
        RGBA c = IsIdentity(cx_) ? rec.color : ApplyColorXform(cx_, rec.color);
        color_ = RGBA{c.r, c.g, c.b, 255};  // device text ignores alpha
      }
      if (rec.hasX) x_ = rec.x;
      if (rec.hasY) y_ = rec.y;
      if (font_ && !device_) device_ = OpenFont();
      for (const TextGlyphEntry& g : rec.glyphs) {
        // Glyphs with no code, or met without a usable device font, are not drawn but still move
        // the pen.
        const int64_t code = font_ ? InfoCodeForGlyph(*font_, static_cast<int>(g.index)) : -1;
        if (device_ && code >= 0) Add(ToUnicode(*font_, code));
        x_ += g.advance;
      }
      Flush();
    }
  }

 private:
  std::unique_ptr<DeviceFont> OpenFont() {
    // Em height in device pixels: the record height through the vertical scale.
    const double sy = std::fabs(double(m_.d)) / 65536.0 / aa_;
    // For example a vertical scale of 3277/65536 (about 0.05) with aa_ 1 turns a height of 400
    // into 20 pixels; a size that rounds to 0 opens no font.
    const int pixelHeight = static_cast<int>(std::lround(height_ * sy));
    if (pixelHeight <= 0) return nullptr;
    std::unique_ptr<DeviceFont> font = fonts_.CreateFont(RequestFor(*font_, pixelHeight));
    if (!font || m_.d == 0) return font;
    const int32_t stretch = static_cast<int32_t>(
        std::clamp(double(m_.a) / double(m_.d) * 65536.0, -1e9, 1e9));
    const int width = StretchedFontWidth(std::abs(stretch), font->Metrics().averageWidth);
    if (width > 0) font = fonts_.CreateFont(RequestFor(*font_, pixelHeight, width));
    return font;
  }

  void Add(char32_t code) {
    // characters_ counts over the whole text, so once the cap is passed every later character is
    // dropped, in later records too.
    if (++characters_ > kMaxDeviceCharactersPerText) return;
    if (count_ == kMaxDeviceRun) Flush();
    // The glyph origin on the baseline, in 1/64 device pixels.
    const double sx = (double(m_.a) * x_ + double(m_.c) * y_) / 65536.0 + m_.tx;
    const double sy = (double(m_.b) * x_ + double(m_.d) * y_) / 65536.0 + m_.ty;
    DeviceGlyph& g = run_[size_t(count_++)];
    g.code = code;
    // Positions in device sub-pixels are divided by aa_ and scaled to 1/64 pixel, then clamped so
    // the int32 cast cannot overflow.
    g.x64 = static_cast<int32_t>(std::clamp(std::lround(sx * 64.0 / aa_), -0x3FFFFFFL, 0x3FFFFFFL));
    g.y64 = static_cast<int32_t>(std::clamp(std::lround(sy * 64.0 / aa_), -0x3FFFFFFL, 0x3FFFFFFL));
  }

  void Flush() {
    // Without a device font the queued characters are discarded; count_ resets either way.
    if (count_ > 0 && device_) BlendMask(device_->RenderRun(run_.data(), count_), color_, raster_);
    count_ = 0;
  }

  const CharacterDef& text_;
  const Matrix m_;
  const ColorXform cx_;
  FontService& fonts_;
  Rasterizer& raster_;
  const int aa_;
  const CharacterDef* font_ = nullptr;
  std::unique_ptr<DeviceFont> device_;
  uint16_t height_ = 0;
  RGBA color_{0, 0, 0, 255};
  int32_t x_ = 0, y_ = 0;
  std::array<DeviceGlyph, kMaxDeviceRun> run_{};
  int count_ = 0;
  int characters_ = 0;
};

}  // namespace

bool CanDrawWithDeviceFonts(const CharacterDef& text, FontService& fonts) {
  if (text.textDeviceStatus == kStatusUntested) {
    bool ok = text.owner && text.kind == CharacterKind::StaticText &&
              text.tagCode == static_cast<int>(TagCode::DefineText);
    TextRecordReader reader(text);
    ok = ok && reader.valid();
    TextRecord rec;
    // Every font record must name a font that qualifies; the first failure ends the scan, and a
    // text with no font records passes as long as its reader is valid.
    while (ok && reader.Next(rec)) {
      if (!rec.hasFont) continue;
      const CharacterDef* font = FontOf(text, rec.fontId);
      ok = font && FontQualifies(*font, fonts);
    }
    text.textDeviceStatus = ok ? kStatusUsable : kStatusNotUsable;
  }
  return text.textDeviceStatus == kStatusUsable;
}

bool DrawStaticTextWithDeviceFonts(const CharacterDef& text, const Matrix& device, const ColorXform& cxform,
                                   FontService& fonts, Rasterizer& rasterizer) {
  TextRecordReader reader(text);
  if (!reader.valid()) return false;
  const Matrix m = Concat(reader.matrix(), device);
  // Device faces are drawn upright and unmirrored; turned, skewed or flipped text keeps
  // its outlines.
  if (m.b != 0 || m.c != 0 || m.a <= 0 || m.d <= 0) return false;
  rasterizer.Flush();  // the text lands above what was drawn before it
  RunDrawer(text, m, cxform, fonts, rasterizer).Run(reader);
  return true;
}

}  // namespace vesper
