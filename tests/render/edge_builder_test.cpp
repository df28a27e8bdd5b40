/*
 * Checks how EdgeBuilder turns single lines and quadratic curves into edges. It covers which edges
 * are dropped or split, that each stored edge runs top to bottom with its control y between its
 * ends, and that upward input keeps its direction. It also checks that nearly straight curves are
 * flagged as lines and that large-coordinate mode keeps every stored value within ±32000. Build
 * feeds one curve through a fresh builder with a default record and the even-odd rule, and returns
 * what the builder appended.
 */
#include "render/edge_builder.h"

#include <gtest/gtest.h>

namespace vesper {
namespace {

std::vector<Edge> Build(const Curve& c, bool large = false) {
  std::vector<Edge> out;
  EdgeBuilder b(out);
  b.SetLargeCoordinates(large);
  ColorRecord rec;
  b.Add(c, &rec, nullptr, FillRule::EvenOdd);
  return out;
}

TEST(EdgeBuilder, SplitsAndDropsByShape) {
  struct Case {
    const char* name;
    Curve curve;
    size_t edges;
  } cases[] = {
      {"horizontal line", Curve::Line(0, 10, 100, 10), 0},
      {"horizontal-ended curve", Curve::Quad(0, 10, 50, 10, 100, 10), 0},
      {"control 2 above the start is clamped", Curve::Quad(0, 10, 50, 8, 100, 60), 1},
      {"control 3 above the start splits", Curve::Quad(0, 10, 50, 7, 100, 60), 2},
      {"control below the anchor splits", Curve::Quad(0, 0, 50, 90, 100, 60), 2},
      {"curve 300 tall splits in two", Curve::Quad(0, 0, 10, 150, 0, 300), 2},
      {"line 300 tall stays one", Curve::Line(0, 0, 10, 300), 1},
  };
  // Horizontal input yields no edges, so every kept edge must have y0 < y1 strictly. A control y
  // between the ends is what forces splits when the control lies outside that range, while an
  // overshoot of 2 is clamped and one of 3 splits. The height limit applies to curves only: the
  // 300-tall line stays whole.
  for (const Case& c : cases) {
    std::vector<Edge> edges = Build(c.curve);
    EXPECT_EQ(edges.size(), c.edges) << c.name;
    for (const Edge& e : edges) {
      EXPECT_LT(e.y0, e.y1) << c.name;
      EXPECT_GE(e.cy, e.y0) << c.name;
      EXPECT_LE(e.cy, e.y1) << c.name;
      if (!c.curve.isLine) EXPECT_LE(e.y1 - e.y0, EdgeBuilder::kMaxEdgeHeight) << c.name;
    }
  }
}

TEST(EdgeBuilder, UpwardCurvesAreReversedWithDirection) {
  // Building the same vertical line downward and then upward must give one edge each. The upward
  // one is stored with its ends swapped so that y0 < y1, and only its direction field differs.
  std::vector<Edge> down = Build(Curve::Line(5, 0, 5, 40));
  std::vector<Edge> up = Build(Curve::Line(5, 40, 5, 0));
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(down[0].direction, 1);
  EXPECT_EQ(up[0].direction, -1);
  EXPECT_EQ(up[0].y0, 0);
  EXPECT_EQ(up[0].y1, 40);
  // Split halves of an upward curve keep the upward direction.
  for (const Edge& e : Build(Curve::Quad(0, 300, 10, 150, 0, 0))) EXPECT_EQ(e.direction, -1);
}

TEST(EdgeBuilder, FlatnessMarksNearlyStraightCurvesAsLines) {
  // Both curves have the chord x = 0 and differ only in the control's x offset. The line flag
  // threshold therefore lies between offsets 1 and 20.
  EXPECT_EQ(Build(Curve::Quad(0, 0, 1, 50, 0, 100))[0].isLine, 1);   // deviation 1
  EXPECT_EQ(Build(Curve::Quad(0, 0, 20, 50, 0, 100))[0].isLine, 0);  // deviation 20
}

TEST(EdgeBuilder, LargeCoordinatesStayInsideTheSixteenBitRange) {
  // Far left of the view: replaced by a vertical line at -32000.
  std::vector<Edge> left = Build(Curve::Line(-90000, -5000, -80000, 5000), true);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].x0, -32000);
  EXPECT_EQ(left[0].x1, -32000);
  // Wholly below the view: dropped.
  EXPECT_TRUE(Build(Curve::Line(0, 20000, 10, 90000), true).empty());
  // Crossing the view from far away: split until the pieces fit; every stored
  // coordinate is within +-32000 and the pieces still span the view vertically.
  std::vector<Edge> across = Build(Curve::Line(-200000, -100000, 200000, 100000), true);
  ASSERT_FALSE(across.empty());
  // Start values lie far outside the range, so the first edge always replaces them.
  int minY = 1 << 30, maxY = -(1 << 30);
  for (const Edge& e : across) {
    for (int v : {e.x0, e.x1, e.cx, e.y0, e.y1, e.cy}) {
      EXPECT_LE(v, 32000);
      EXPECT_GE(v, -32000);
    }
    minY = std::min<int>(minY, e.y0);
    maxY = std::max<int>(maxY, e.y1);
  }
  EXPECT_LE(minY, -16000);
  EXPECT_GE(maxY, 16000);
}

}  // namespace
}  // namespace vesper
