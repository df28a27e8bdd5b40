// Optimised rendering routines against their plain references on seeded random input.
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

#include "render/active_order.h"
#include "render/coverage_row.h"
#include "render/fill_backend.h"
#include "render/layer_scene.h"
#include "render/rasterizer.h"
#include "render/render_view.h"
#include "render/stroker.h"
#include "render/pixel_format.h"
#include "render_fixture.h"

namespace vesper {
namespace {

// Random rows: every sub-scanline records runs left to right with gaps, touching runs
// and runs that share ends with other sub-scanlines (small coordinates make that common).
TEST(CoverageRowMerge, MatchesSplitListOnRandomRows) {
  std::mt19937 rng(20261213);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  CoverageRow row;
  for (int trial = 0; trial < 3000; trial++) {
    const int subRows = std::vector<int>{1, 2, 4}[uni(0, 2)];
    const int32_t left = uni(-5, 5), right = left + uni(0, 60);
    std::vector<RecordedRun> recorded;
    row.Reset(subRows);
    for (int s = 0; s < subRows; s++) {
      int32_t x = left;
      while (x < right && uni(0, 7) != 0) {
        int32_t x0 = x + (uni(0, 2) == 0 ? uni(0, 6) : 0);
        int32_t x1 = std::min(right, x0 + uni(1, 12));
        if (x0 >= x1) break;
        uint32_t stack = uint32_t(uni(1, 5));
        recorded.push_back(RecordedRun{s, x0, x1, stack});
        row.Add(s, x0, x1, stack);
        x = x1;
      }
    }
    // Recording order interleaves sub-scanlines in the rasterizer only row by row; the
    // reference takes them in the order given, which is the same.
    std::vector<CoverageRun> merged;
    row.ForEachRun([&](const CoverageRun& r) { merged.push_back(r); });
    std::vector<CoverageRun> reference = SplitListRuns(left, right, recorded);
    ASSERT_EQ(merged.size(), reference.size()) << "trial " << trial;
    for (size_t i = 0; i < merged.size(); i++)
      ASSERT_EQ(merged[i], reference[i]) << "trial " << trial << " run " << i;
  }
}

TEST(CoverageRowMerge, EmptyRowAndResetForgetRuns) {
  CoverageRow row;
  row.Reset(4);
  int calls = 0;
  row.ForEachRun([&](const CoverageRun&) { calls++; });
  EXPECT_EQ(calls, 0);
  row.Reset(2);
  row.Add(0, 3, 9, 7);
  row.Add(1, 5, 6, 2);
  std::vector<CoverageRun> runs;
  row.ForEachRun([&](const CoverageRun& r) { runs.push_back(r); });
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0], (CoverageRun{3, 5, {7, 0, 0, 0}}));
  EXPECT_EQ(runs[1], (CoverageRun{5, 6, {7, 2, 0, 0}}));
  EXPECT_EQ(runs[2], (CoverageRun{6, 9, {7, 0, 0, 0}}));
  row.Reset(2);
  calls = 0;
  row.ForEachRun([&](const CoverageRun&) { calls++; });
  EXPECT_EQ(calls, 0);
}

Pixel64 RandomPixel(std::mt19937& rng) {
  uint32_t a = rng() % 256;
  auto ch = [&] { return a ? rng() % (a + 1) : 0; };
  return Pixel64::FromBGRA(ch(), ch(), ch(), a);
}

// The backend's direct 32-bit spans against the per-format span procs.
TEST(FillBackendWord32, SpansMatchFormatProcs) {
  std::mt19937 rng(77);
  for (PixelFormat format : {PixelFormat::Bgra32, PixelFormat::Bgrx32}) {
    const int w = 300, h = 3;
    std::vector<uint32_t> fast(w * h), ref(w * h);
    for (size_t i = 0; i < fast.size(); i++) fast[i] = ref[i] = rng();
    BitmapTarget bt{reinterpret_cast<uint8_t*>(fast.data()), w * 4, w, h, false, format};
    BitmapTarget br = bt;
    br.base = reinterpret_cast<uint8_t*>(ref.data());
    PixelTarget pr(br);
    FillBackend backend;
    for (int trial = 0; trial < 500; trial++) {
      int y = rng() % h, x0 = rng() % w, n = 1 + rng() % (w - x0);
      std::vector<Pixel64> in(n), outFast(n), outRef(n);
      for (auto& p : in) p = RandomPixel(rng);
      switch (trial % 3) {
        case 0:
          backend.WriteSpan(bt, y, x0, n, in.data());
          WriteSpan(pr, y, x0, x0 + n, in.data());
          break;
        case 1: {
          backend.FillColor(bt, y, x0, n, in[0]);
          std::vector<Pixel64> same(n, in[0]);
          WriteSpan(pr, y, x0, x0 + n, same.data());
          break;
        }
        case 2:
          backend.ReadSpan(bt, y, x0, n, outFast.data());
          ReadSpan(pr, y, x0, x0 + n, outRef.data());
          ASSERT_EQ(outFast, outRef) << "trial " << trial;
          break;
      }
      ASSERT_EQ(fast, ref) << "trial " << trial;
    }
  }
}

}  // namespace
}  // namespace vesper

namespace vesper {
namespace {

// Random nearly sorted lists with new elements appended: the merge of the two sorted
// parts must give exactly the stable insertion sort's order, ties included (the payload
// tells equal keys apart).
TEST(ActiveEdgeOrder, MergeMatchesStableInsertionSort) {
  std::mt19937 rng(4711);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  struct Item {
    int x, id;
    bool operator==(const Item&) const = default;
  };
  auto key = [](const Item& i) { return i.x; };
  std::vector<Item> scratch;
  for (int trial = 0; trial < 2000; trial++) {
    std::vector<Item> v;
    int carried = uni(0, 40), fresh = uni(0, 12), id = 0;
    int x = 0;
    for (int i = 0; i < carried; i++) {
      x += uni(0, 3);
      v.push_back(Item{x + uni(-3, 3), id++});  // nearly sorted, with ties
    }
    for (int i = 0; i < fresh; i++) v.push_back(Item{uni(-5, x + 5), id++});
    std::vector<Item> ref = v;
    SortActiveReference(ref, key);
    SortActive(v, size_t(carried), scratch, key);
    ASSERT_EQ(v, ref) << "trial " << trial;
  }
}

}  // namespace
}  // namespace vesper

namespace vesper {
namespace {

// Without anti-aliasing, runs of translucent solid colours over the solid background are
// written as one colour: the picture must equal the plain per-pixel composition, both in
// 32-bit pixels (written as a fill) and in 24-bit pixels (written span by span).
TEST(SolidStackFill, TranslucentRectanglesAtLowQualityMatchPlainComposition) {
  const int w = 48, h = 36;
  std::mt19937 rng(99);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int trial = 0; trial < 20; trial++) {
    struct Box {
      int x0, y0, x1, y1;
      RGBA color;
    };
    std::vector<Box> boxes;
    testing::ShapeMovie movie;
    for (int i = 0; i < 6; i++) {
      int x0 = uni(0, w - 2), y0 = uni(1, h - 2);
      Box b{x0, y0, uni(x0 + 1, w), uni(y0 + 1, h),
            RGBA{uint8_t(uni(0, 255)), uint8_t(uni(0, 255)), uint8_t(uni(0, 255)),
                 uint8_t(uni(1, 254))}};
      ShapeWriter sw(32);
      int fill = sw.SolidFill(b.color);
      sw.SetFill0(fill);
      sw.Rectangle(b.x0 * 20, b.y0 * 20, b.x1 * 20, b.y1 * 20);
      movie.Add(sw);
      boxes.push_back(b);
    }
    movie.Finish();
    for (PixelFormat format : {PixelFormat::Bgra32, PixelFormat::Bgr24}) {
      const int stride = RowStride(format, w);
      std::vector<uint8_t> bits(size_t(stride) * h, 0);
      BitmapTarget target{bits.data(), stride, w, h, false, format};
      RenderView view;  // before the scene: the scene's records go back to its backend
      LayerScene scene;
      for (int i = 0; i < int(boxes.size()); i++) scene.Add(movie.Source(i), Matrix{}, i + 1);
      view.BindBitmap(&target);
      view.SetView(Rect{0, w * 20, 0, h * 20}, IntRect{0, 0, w, h}, kQualityLow, kShowAll);
      view.SetBackground(RGBA{250, 240, 230, 255}, 1);
      view.Update(scene);
      // The shapes' own premultiplied colours, as built.
      std::vector<Pixel64> colors;
      for (auto& layer : scene.layers()) colors.push_back(layer->geometry->records.at(0).color);
      for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
          // Translucent colours are composed among themselves first, bottom up, then
          // over the background.
          Pixel64 solid;
          for (size_t i = 0; i < boxes.size(); i++) {
            const Box& b = boxes[i];
            if (x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) solid = BlendOver(colors[i], solid);
          }
          Pixel64 p = BlendOver(solid, Pixel64::FromBGRA(230, 240, 250, 255));
          uint32_t want = PackBGRA32(p);
          const uint8_t* px = bits.data() + size_t(y) * stride + x * (format == PixelFormat::Bgr24 ? 3 : 4);
          uint32_t got = px[0] | px[1] << 8 | px[2] << 16;
          if (format == PixelFormat::Bgra32) got |= uint32_t(px[3]) << 24;
          else want &= 0xFFFFFF;
          ASSERT_EQ(got, want) << "trial " << trial << " format " << int(format) << " at " << x
                               << "," << y;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vesper

namespace vesper {
namespace {

// A thick stroke's consecutive pieces share their cross sides (a curve split into
// pieces); the stroker drops each such side with its reverse copy. Random paths of
// curves and lines, translucent so that any change of winding would show, give the same
// pixels as the outline that keeps every edge.
TEST(StrokerSharedSides, DroppingThemLeavesThePictureUnchanged) {
  const int w = 64, h = 48;
  std::mt19937 rng(20261214);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  size_t keptEdges = 0, droppedEdges = 0;
  for (int trial = 0; trial < 60; trial++) {
    const int aa = std::vector<int>{1, 2, 4}[uni(0, 2)];
    const int32_t width = uni(4, 14) * aa;
    std::vector<Curve> path;
    int32_t x = uni(0, w * aa), y = uni(0, h * aa);
    for (int s = 0; s < uni(1, 6); s++) {
      int32_t nx = uni(0, w * aa), ny = uni(0, h * aa);
      path.push_back(uni(0, 2) == 0 ? Curve::Line(x, y, nx, ny)
                                    : Curve::Quad(x, y, uni(0, w * aa), uni(0, h * aa), nx, ny));
      x = nx, y = ny;
    }
    std::vector<uint32_t> pictures[2];
    for (int drop = 0; drop < 2; drop++) {
      std::vector<Edge> edges;
      std::deque<ColorRecord> records(1);
      records[0].color = Pixel64::FromBGRA(40, 90, 200, 150);
      records[0].transparent = true;
      EdgeBuilder builder(edges);
      Stroker stroker(builder, aa, drop == 1);
      stroker.BeginPath(width, &records[0]);
      for (const Curve& c : path) stroker.AddSegment(c);
      stroker.EndPath();
      (drop ? droppedEdges : keptEdges) += edges.size();

      std::vector<uint32_t> bits(size_t(w) * h, 0xFFFFFFFFu);
      BitmapTarget target{reinterpret_cast<uint8_t*>(bits.data()), w * 4, w, h, false,
                          PixelFormat::Bgra32};
      FillBackend backend;
      backend.FinishRecord(records[0]);
      Rasterizer raster;
      raster.SetAAFactor(aa);
      raster.SetBackend(&backend);
      raster.Begin(target, IntRect{0, 0, w, h});
      raster.SetReadDestination(true);
      raster.AddEdges(edges, records, nullptr);
      raster.Flush();
      backend.ReleaseRecord(records[0]);
      pictures[drop] = bits;
    }
    ASSERT_EQ(pictures[0], pictures[1]) << "trial " << trial;
  }
  EXPECT_LT(droppedEdges, keptEdges);  // the paths did share sides
}

}  // namespace
}  // namespace vesper
