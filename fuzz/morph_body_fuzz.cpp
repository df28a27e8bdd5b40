// Arbitrary bytes as the body of a morph shape (after its two bounds): built at several
// ratios, rendered into a small canvas, as a clip layer and for hit tests. Reads must
// stay inside the body and no ratio may overflow.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "movie/movie_buffer.h"
#include "render/morph_builder.h"
#include "render/rasterizer.h"
#include "render/render_view.h"

namespace {

class OneGeometry : public vesper::RenderScene {
 public:
  OneGeometry(const vesper::MorphSource& s, uint16_t ratio) : source_(s), ratio_(ratio) {}
  void AddToRasterizer(vesper::RenderView& view, vesper::Rasterizer& rasterizer) override {
    vesper::ShapeBuildOptions opt;
    opt.device = view.viewMatrix();
    opt.aaFactor = view.aaFactor();
    opt.backend = view.backend();
    geometry_ = vesper::BuildMorph(source_, ratio_, opt);
    if (geometry_) rasterizer.AddGeometry(*geometry_, nullptr);
  }

 private:
  vesper::MorphSource source_;
  uint16_t ratio_;
  std::unique_ptr<vesper::ShapeGeometry> geometry_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The body sits behind a few bytes of its own, as inside a movie, so a read before the
  // start or past the end would be caught.
  std::vector<uint8_t> bytes(8, 0);
  bytes.insert(bytes.end(), data, data + size);
  vesper::MovieBuffer buffer = vesper::MovieBuffer::FromBytes(bytes);
  vesper::MorphSource s;
  s.buffer = &buffer;
  s.body = 8;
  s.end = static_cast<vesper::MoviePos>(bytes.size());
  s.startBounds = vesper::Rect{-2000, 4000, -2000, 3000};
  s.endBounds = vesper::Rect{-40000, 40000, 0, 2000};

  std::vector<uint32_t> pixels(64 * 48);
  vesper::BitmapTarget target;
  target.base = reinterpret_cast<uint8_t*>(pixels.data());
  target.stride = 64 * 4;
  target.width = 64;
  target.height = 48;
  for (uint16_t ratio : {uint16_t(0), uint16_t(32768), uint16_t(65535)}) {
    vesper::RenderView view;
    OneGeometry scene(s, ratio);
    view.BindBitmap(&target);
    view.SetView(vesper::Rect{0, 64 * 20, 0, 48 * 20}, vesper::IntRect{0, 0, 64, 48}, vesper::kQualityHigh,
                 vesper::kShowAll);
    view.SetBackground(vesper::RGBA{255, 255, 255, 255}, 1);
    view.Update(scene);
    vesper::ShapeBuildOptions clip;
    clip.clipLayer = true;
    vesper::BuildMorph(s, ratio, clip);
    vesper::MorphContainsPoint(s, ratio, 500, 500);
  }
  return 0;
}
