/*
 * Tests RenderView and its helpers. ComputeViewMatrix and SetView are checked for view size per
 * quality, scale modes and alignment, and whole-pixel translation. DirtyList is checked for
 * growing, clipping, dropping and merging invalidated rectangles, and PrepareForRender for
 * removing overlaps without losing coverage. The remaining tests check background priority and
 * that Update redraws only the dirty area, with the focus highlight on top.
 */
#include <gtest/gtest.h>

#include <random>

#include "render/dirty_list.h"
#include "render/view_matrix.h"
#include "scene_figures.h"

namespace vesper::testing {
namespace {

TEST(ViewMatrix, QualityScalesTheViewAndScaleModesPickTheScale) {
  const Rect movie{0, 240 * 20, 0, 268 * 20};
  struct Case {
    int quality;
    int viewW, viewH;
  } cases[] = {{kQualityLow, 240, 268}, {kQualityMedium, 480, 536}, {kQualityHigh, 960, 1072},
               {kQualityBest, 960, 1072}, {kQualityAutoHigh, 960, 1072}};
  for (const Case& c : cases) {
    RenderView view;
    Canvas canvas(240, 268);
    view.BindBitmap(&canvas.target);
    view.SetView(movie, IntRect{0, 0, 240, 268}, c.quality, kShowAll);
    EXPECT_EQ(view.viewBounds(), (IntRect{0, 0, c.viewW, c.viewH})) << c.quality;
    // The movie's far corner lands inside the last device pixel.
    const Matrix& m = view.viewMatrix();
    // The tolerance is one device pixel's worth of sub-pixels at that quality.
    EXPECT_NEAR(m.MapX(movie.xmax, movie.ymax), c.viewW, AAFactorFor(c.quality));
    EXPECT_NEAR(m.MapY(movie.xmax, movie.ymax), c.viewH, AAFactorFor(c.quality));
  }
  // A 200 x 100 movie in a 400 x 400 window at LOW.
  const Rect wide{0, 4000, 0, 2000};
  const IntRect win{0, 0, 400, 400};
  struct Mode {
    int mode;
    Fixed16 a, d;
    Twips tx, ty;
  } modes[] = {
      {kShowAll, 0x1999, 0x1999, 0, 100},             // 2x, centred vertically
      {kNoBorder, 0x3333, 0x3333, -200, 0},           // 4x, centred horizontally
      {kExactFit, 0x1999, 0x3333, 0, 0},
      {kNoScale, 0xCCC, 0xCCC, 100, 150},             // 1x, centred
      {kShowAll | kAlignTop, 0x1999, 0x1999, 0, 0},
      {kShowAll | kAlignBottom, 0x1999, 0x1999, 0, 200},
      {kNoScale | kAlignLeft | kAlignTop, 0xCCC, 0xCCC, 0, 0},
      {kNoScale | kAlignRight | kAlignBottom, 0xCCC, 0xCCC, 200, 300},
  };
  for (const Mode& md : modes) {
    // The expected numbers assume 20 twips per pixel at LOW. A scale of 2 is 2/20 = 0.1 ≈ 0x1999,
    // so ShowAll centres the 100-pixel height as (400 - 200) / 2 = 100. NoScale uses 0.05 ≈ 0xCCC
    // and centres as (400 - 200) / 2 = 100 and (400 - 100) / 2 = 150.
    Matrix m = ComputeViewMatrix(wide, win, kQualityLow, md.mode);
    EXPECT_EQ(m.a, md.a) << md.mode;
    EXPECT_EQ(m.d, md.d) << md.mode;
    EXPECT_NEAR(m.tx, md.tx, 1) << md.mode;
    EXPECT_NEAR(m.ty, md.ty, 1) << md.mode;
  }
  // Translations are whole pixels at every quality.
  Matrix h = ComputeViewMatrix(Rect{0, 4010, 0, 2010}, win, kQualityHigh, kShowAll);
  // At HIGH a pixel is 4 sub-pixels. The odd 4010 × 2010 movie would centre at a fraction of a
  // pixel unless the translation is rounded.
  EXPECT_EQ(h.tx % 4, 0);
  EXPECT_EQ(h.ty % 4, 0);
}

// The check is half-open: right and bottom are excluded.
bool Covered(const std::vector<IntRect>& rects, int x, int y) {
  for (const IntRect& r : rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

TEST(DirtyList, FiveDisjointRectanglesMergeToAtMostThreeCoveringAll) {
  DirtyList d;
  d.SetViewBounds(IntRect{0, 0, 4000, 4000});
  std::vector<IntRect> added = {{10, 10, 50, 50},       {1000, 10, 1040, 50}, {10, 1000, 50, 1040},
                                {2000, 2000, 2040, 2040}, {3000, 100, 3040, 140}};
  for (const IntRect& r : added) {
    // The second argument is how much the rectangle grows on each side, as the next test shows:
    // {10, 10, 20, 20} becomes {2, 2, 28, 28}.
    d.Add(r, 8);
    EXPECT_LE(d.rects().size(), 3u);
  }
  d.PrepareForRender();
  EXPECT_LE(d.rects().size(), 3u);
  for (const IntRect& r : added)
    for (int y = r.top; y < r.bottom; y += 7)
      for (int x = r.left; x < r.right; x += 7) EXPECT_TRUE(Covered(d.rects(), x, y));
}

TEST(DirtyList, GrowsClipsAndDropsEmptyRectangles) {
  DirtyList d;
  d.SetViewBounds(IntRect{0, 0, 100, 100});
  d.Add(IntRect{10, 10, 20, 20}, 8);
  ASSERT_EQ(d.rects().size(), 1u);
  EXPECT_EQ(d.rects()[0], (IntRect{2, 2, 28, 28}));
  // After clipping to the 100 × 100 view nothing is left, so nothing is added.
  d.Add(IntRect{200, 200, 300, 300}, 8);  // outside the view
  EXPECT_EQ(d.rects().size(), 1u);
  d.Add(IntRect{95, 95, 120, 120}, 0);
  // With no growth the rectangle is clipped to {95, 95, 100, 100}, and its union with {2, 2, 28,
  // 28} gives these bounds.
  EXPECT_EQ(d.bounds(), (IntRect{2, 2, 100, 100}));
}

// Banding leaves no overlap and covers what the pair covered, on random inputs.
TEST(DirtyList, PreparedRectanglesNeverOverlapAndCoverEveryInvalidation) {
  // Rectangles can reach 180 + 80 = 260, past the view, so the expected coverage is clipped to the
  // view while the raw rectangle is passed to Add.
  std::mt19937 rng(7);
  auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; round++) {
    DirtyList d;
    d.SetViewBounds(IntRect{0, 0, 200, 200});
    std::vector<IntRect> added;
    int n = uni(1, 6);
    for (int i = 0; i < n; i++) {
      int x = uni(0, 180), y = uni(0, 180);
      IntRect r{x, y, x + uni(1, 80), y + uni(1, 80)};
      added.push_back(r.Intersect(IntRect{0, 0, 200, 200}));
      d.Add(r, 0);
    }
    d.PrepareForRender();
    const auto& rs = d.rects();
    for (size_t i = 0; i < rs.size(); i++)
      for (size_t j = i + 1; j < rs.size(); j++)
        EXPECT_FALSE(rs[i].Overlaps(rs[j])) << "round " << round;
    for (const IntRect& r : added)
      for (int y = r.top; y < r.bottom; y += 3)
        for (int x = r.left; x < r.right; x += 3) ASSERT_TRUE(Covered(rs, x, y)) << "round " << round;
  }
}

// SetBackground returns whether it took the colour. A second call with equal priority is refused
// until ResetBackgroundPriority.
TEST(RenderView, FirstBackgroundStaysUntilThePriorityIsReset) {
  RenderView view;
  EXPECT_TRUE(view.SetBackground(RGBA{1, 2, 3, 255}, 1));
  EXPECT_FALSE(view.SetBackground(RGBA{9, 9, 9, 255}, 1));
  EXPECT_EQ(view.background(), (RGBA{1, 2, 3, 255}));
  view.ResetBackgroundPriority();
  EXPECT_TRUE(view.SetBackground(RGBA{9, 9, 9, 255}, 1));
  EXPECT_TRUE(view.SetBackground(RGBA{7, 7, 7, 255}, 2));
  view.ResetBackgroundPriority();  // priority 2 survives a reset
  EXPECT_FALSE(view.SetBackground(RGBA{5, 5, 5, 255}, 1));
}

// Adds nothing to the rasterizer, so only the background and the focus highlight can change
// pixels.
struct EmptyScene : RenderScene {
  void AddToRasterizer(RenderView&, Rasterizer&) override {}
};

TEST(RenderView, UpdateDrawsOnlyDirtyRectanglesAndTheFocusHighlightOnTop) {
  Canvas c(40, 40, Argb(255, 1, 1, 1));
  RenderView view;
  EmptyScene scene;
  view.BindBitmap(&c.target);
  view.SetView(FrameFor(c), IntRect{0, 0, 40, 40}, kQualityHigh, kShowAll);
  // The canvas starts as (1, 1, 1), so a pixel unchanged from that colour shows that nothing was
  // drawn.
  view.Update(scene);  // no background: nothing to draw
  EXPECT_EQ(c.At(20, 20), Argb(255, 1, 1, 1));
  view.TakeUpdatedBounds();
  view.SetBackground(RGBA{0, 0, 255, 255}, 1);
  view.Update(scene);
  EXPECT_EQ(c.At(20, 20), Argb(255, 0, 0, 255));
  EXPECT_EQ(view.TakeUpdatedBounds(), (IntRect{0, 0, 40, 40}));
  // At HIGH the 40..120 view units divide by 4 to give pixels 10..30.
  view.SetFocusRect(IntRect{40, 40, 120, 120});  // pixels 10..30
  view.Update(scene);
  EXPECT_EQ(c.At(10, 20), Argb(255, 255, 255, 0));
  EXPECT_EQ(c.At(20, 20), Argb(255, 0, 0, 255));
  IntRect updated = view.TakeUpdatedBounds();
  EXPECT_LE(updated.left, 8);
  EXPECT_GE(updated.right, 32);
  // A left edge above 0 shows that the redraw did not cover the whole canvas, while the highlight
  // still lies inside it.
  EXPECT_GT(updated.left, 0);  // only the highlight's area was redrawn
  // Unbound: the dirty list is emptied without drawing.
  view.BindBitmap(nullptr);
  view.Update(scene);
  EXPECT_TRUE(view.dirty().Empty());
}

}  // namespace
}  // namespace vesper::testing
