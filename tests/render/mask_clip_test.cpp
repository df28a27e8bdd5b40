// A mask made of several shapes (the shapes of a mask clip) feeds one shared ClipMask
// record: content chained to it shows wherever any of the shapes is filled, however the
// shapes overlap, which side of their edges the fill is on, or whether a matrix mirrors
// them.
#include <gtest/gtest.h>

#include "base/matrix_math.h"
#include "render/rasterizer.h"
#include "render/render_view.h"
#include "render/shape_builder.h"
#include "render_fixture.h"

namespace vesper::testing {
namespace {

constexpr Twips kPx = kTwipsPerPixel;
const RGBA kWhite{255, 255, 255, 255};
const uint32_t kWhitePixel = Argb(255, 255, 255, 255);
const uint32_t kContentPixel = Argb(255, 200, 20, 20);

struct MaskPart {
  int shape;  // index in the movie
  Matrix matrix;
};

// Draws the mask parts into one ClipMask record, then a full-canvas rectangle masked by it.
class MaskedScene : public RenderScene {
 public:
  MaskedScene(const ShapeMovie& movie, std::vector<MaskPart> parts, int content)
      : movie_(movie), parts_(std::move(parts)), content_(content) {
    mask_.kind = ColorKind::ClipMask;
    mask_.transparent = true;
  }

  void AddToRasterizer(RenderView& view, Rasterizer& rasterizer) override {
    built_.clear();
    rasterizer.StampRecord(mask_, nullptr);
    for (const MaskPart& p : parts_) {
      ShapeBuildOptions opt;
      opt.device = Concat(p.matrix, view.viewMatrix());
      opt.aaFactor = view.aaFactor();
      opt.maskRecord = &mask_;
      opt.backend = view.backend();
      built_.push_back(BuildShape(movie_.Source(p.shape), opt));
      rasterizer.AddEdgeList(built_.back()->edges);
    }
    rasterizer.NextSequence();
    ShapeBuildOptions opt;
    opt.device = view.viewMatrix();
    opt.aaFactor = view.aaFactor();
    opt.backend = view.backend();
    built_.push_back(BuildShape(movie_.Source(content_), opt));
    rasterizer.AddGeometry(*built_.back(), &mask_);
  }

 private:
  const ShapeMovie& movie_;
  std::vector<MaskPart> parts_;
  int content_;
  ColorRecord mask_;
  std::vector<std::unique_ptr<ShapeGeometry>> built_;
};

Matrix Translate(int xPx, int yPx) {
  Matrix m;
  m.tx = xPx * kPx;
  m.ty = yPx * kPx;
  return m;
}

Matrix Mirror(int xPx, int yPx) {
  Matrix m = Translate(xPx, yPx);
  m.a = -65536;
  return m;
}

// A 10 x 10 pixel square at the origin, filled on the chosen side of its edges.
ShapeWriter Square(bool fill1) {
  ShapeWriter w(32);
  int f = w.SolidFill(RGBA{0, 0, 0, 255});
  w.MoveTo(0, 0);
  if (fill1) w.SetFill1(f);
  else w.SetFill0(f);
  w.LineTo(10 * kPx, 0);
  w.LineTo(10 * kPx, 10 * kPx);
  w.LineTo(0, 10 * kPx);
  w.LineTo(0, 0);
  return w;
}

// A 10 x 10 square split at x = 5 into two fills; the middle edge has a fill on each side.
ShapeWriter SplitSquare() {
  ShapeWriter w(32);
  int a = w.SolidFill(RGBA{0, 0, 0, 255});
  int b = w.SolidFill(RGBA{90, 90, 90, 255});
  w.MoveTo(0, 0);
  w.SetFill0(a);
  w.LineTo(5 * kPx, 0);
  w.SetFill1(b);
  w.LineTo(5 * kPx, 10 * kPx);
  w.SetFill1(0);
  w.LineTo(0, 10 * kPx);
  w.LineTo(0, 0);
  w.MoveTo(5 * kPx, 0);
  w.SetFill0(b);
  w.LineTo(10 * kPx, 0);
  w.LineTo(10 * kPx, 10 * kPx);
  w.LineTo(5 * kPx, 10 * kPx);
  return w;
}

ShapeWriter Content() {
  ShapeWriter w(32);
  w.SetFill0(w.SolidFill(RGBA{200, 20, 20, 255}));
  w.Rectangle(0, 0, 40 * kPx, 20 * kPx);
  return w;
}

TEST(MaskClip, ShapesOfOneMaskUniteWhateverTheirSidesAndMatrices) {
  ShapeMovie movie;
  const int fill0 = movie.Add(Square(false));
  const int fill1 = movie.Add(Square(true));
  const int split = movie.Add(SplitSquare());
  const int content = movie.Add(Content());
  movie.Finish();
  struct Case {
    const char* what;
    std::vector<MaskPart> parts;
    std::vector<std::pair<int, int>> inside, outside;  // pixel centres
  } cases[] = {
      {"one square", {{fill0, Translate(5, 5)}}, {{10, 10}}, {{2, 2}, {17, 10}}},
      {"fill on the other side", {{fill1, Translate(5, 5)}}, {{10, 10}}, {{17, 10}}},
      {"overlapping squares, filled on opposite sides",
       {{fill0, Translate(5, 5)}, {fill1, Translate(10, 5)}},
       {{7, 10}, {12, 10}, {17, 10}},
       {{22, 10}, {12, 2}}},
      {"a mirrored square over a plain one",
       {{fill0, Translate(5, 5)}, {fill0, Mirror(20, 5)}},
       {{7, 10}, {12, 10}, {17, 10}},
       {{22, 10}}},
      {"the same square twice", {{fill1, Translate(5, 5)}, {fill1, Translate(5, 5)}}, {{10, 10}},
       {{17, 10}}},
      {"two fills with an edge between them", {{split, Translate(5, 5)}}, {{7, 10}, {12, 10}},
       {{17, 10}}},
      {"no shapes at all", {}, {}, {{10, 10}}},
  };
  for (const Case& c : cases) {
    Canvas canvas(40, 20);
    RenderView view;
    view.BindBitmap(&canvas.target);
    view.SetView(FrameFor(canvas), IntRect{0, 0, 40, 20}, kQualityHigh, kShowAll);
    view.SetBackground(kWhite, 1);
    MaskedScene scene(movie, c.parts, content);
    view.Update(scene);
    for (auto [x, y] : c.inside)
      EXPECT_EQ(canvas.At(x, y), kContentPixel) << c.what << " at " << x << "," << y;
    for (auto [x, y] : c.outside)
      EXPECT_EQ(canvas.At(x, y), kWhitePixel) << c.what << " at " << x << "," << y;
  }
}

}  // namespace
}  // namespace vesper::testing
