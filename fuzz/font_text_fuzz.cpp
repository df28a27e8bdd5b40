// Arbitrary bytes as the tags of a movie with fonts and texts: every font is asked for
// glyphs, codes and metrics, every static text is built into outlines, hit tested and
// drawn with device fonts (a face that draws boxes), all inside a small bitmap.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/loaded_movie.h"
#include "movie/movie_builder.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "platform/font_service.h"
#include "render/fill_backend.h"
#include "render/rasterizer.h"
#include "text/device_static_text.h"
#include "text/font_lookup.h"
#include "text/static_text_outlines.h"

namespace {

// A font service where every name is installed and every face draws the same box, so device-font
// text drawing runs without real font files.
class BoxFonts final : public vesper::FontService {
  class Font final : public vesper::DeviceFont {
   public:
    vesper::DeviceFontMetrics Metrics() override { return {8, 2, 5}; }
    // 320 in 1/64 pixel units is 5 px per character.
    int32_t Advance64(char32_t) override { return 320; }
    // Whatever the run holds, one 6 x 8 box of coverage 200 comes back, placed from the first
    // glyph's position converted from 1/64 px, with its top 8 px above that y; an empty or
    // negative count gives the default mask.
    vesper::CoverageMask RenderRun(const vesper::DeviceGlyph* glyphs, int count) override {
      vesper::CoverageMask m;
      if (count <= 0) return m;
      m.left = glyphs[0].x64 >> 6;
      m.top = (glyphs[0].y64 >> 6) - 8;
      m.width = 6;
      m.height = 8;
      m.coverage.assign(48, 200);
      return m;
    }
  };

 public:
  bool IsInstalled(std::string_view) override { return true; }
  std::unique_ptr<vesper::DeviceFont> CreateFont(const vesper::DeviceFontRequest& r) override {
    // A zero or negative pixel height gets no font.
    if (r.pixelHeight <= 0) return nullptr;
    return std::make_unique<Font>();
  }
  std::unique_ptr<vesper::DeviceFont> CreateFontOrSubstitute(const vesper::DeviceFontRequest& r) override {
    return CreateFont(r);
  }
  // No file path for any face.
  std::string FacePath(std::string_view) override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesper::MovieBuilder b;
  std::vector<uint8_t> file = b.Build();
  file.resize(file.size() - 2);  // drop the End tag
  file.insert(file.end(), data, data + size);
  // The file's byte length goes little-endian into bytes 4 to 7 of the header, so the appended
  // input counts as part of the file.
  uint32_t length = static_cast<uint32_t>(file.size());
  for (int i = 0; i < 4; ++i) file[4 + i] = static_cast<uint8_t>(length >> (8 * i));

  vesper::LoadedMovie movie;
  movie.PushBytes(file.data(), file.size());
  movie.FinishLoading();
  if (!movie.header_parsed()) return 0;
  vesper::Stage stage;
  stage.AttachLevel(movie, 0);
  // A movie may have no main timeline, so the seek is guarded.
  if (movie.main_timeline()) movie.main_timeline()->Seek(0, false);

  // A 64 x 32 white buffer; each Begin below covers exactly this area.
  std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFF);
  vesper::BitmapTarget target;
  target.base = reinterpret_cast<uint8_t*>(pixels.data());
  target.stride = 64 * 4;
  target.width = 64;
  target.height = 32;
  vesper::FillBackend backend;
  vesper::Rasterizer raster;
  raster.SetBackend(&backend);
  BoxFonts fonts;
  // Scale 1/5 in 16.16 fixed point, then moved by 40, 400.
  const vesper::Matrix device{65536 / 5, 0, 0, 65536 / 5, 40, 400};
  // Only character ids 0 to 63 are looked up.
  for (int id = 0; id < 64; ++id) {
    std::shared_ptr<vesper::CharacterDef> c = movie.characters().dictionary.Find(static_cast<uint16_t>(id));
    if (!c) continue;
    if (c->kind == vesper::CharacterKind::Font) {
      vesper::MoviePos s, e;
      // Glyph indices run from -1 to 298 in steps of 7, so out-of-range ones are asked for too.
      for (int g = -1; g < 300; g += 7) vesper::GlyphShapeRange(*c, g, s, e);
      for (uint32_t code : {0u, 48u, 65u, 255u, 0x3042u, 0xFFFFu}) vesper::GlyphForCode(*c, code);
      vesper::InfoCodeForGlyph(*c, 3);
      vesper::Metrics(*c, -1000000);
      vesper::GlyphAdvance(*c, 2, 1 << 20);
      vesper::KerningAdjustment(*c, 65, 66);
      vesper::FindFontByNameAndStyle(movie, c->font.name, c->font.flags);
    } else if (c->kind == vesper::CharacterKind::StaticText) {
      vesper::ShapeBuildOptions opt;
      opt.device = device;
      opt.backend = &backend;
      auto geo = vesper::BuildStaticTextOutlines(*c, opt);
      // Outline drawing and device drawing each get their own Begin and Flush over the whole
      // buffer.
      raster.Begin(target, vesper::IntRect{0, 0, 64, 32});
      raster.AddGeometry(*geo, nullptr);
      raster.Flush();
      vesper::StaticTextContainsPoint(*c, 100, -100);
      raster.Begin(target, vesper::IntRect{0, 0, 64, 32});
      // Device drawing runs only for texts the box fonts can draw.
      if (vesper::CanDrawWithDeviceFonts(*c, fonts))
        vesper::DrawStaticTextWithDeviceFonts(*c, device, vesper::ColorXform{}, fonts, raster);
      raster.Flush();
    }
  }
  // The level is detached before the movie it refers to goes out of scope.
  stage.DetachLevel(movie);
  return 0;
}
