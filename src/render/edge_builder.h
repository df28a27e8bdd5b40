// Turns device-space quadratic curves into the rasterizer's edges: each piece y-monotone,
// at most 256 sub-pixels tall and inside the 16-bit coordinate range.
#pragma once

#include <vector>

#include "render/edge.h"

namespace vesper {

class EdgeBuilder {
 public:
  static constexpr int kMaxDepth = 16;
  static constexpr int32_t kCoordLimit = 32000;
  static constexpr int32_t kMaxEdgeHeight = 256;

  explicit EdgeBuilder(std::vector<Edge>& out) : out_(out) {}

  // Set when the node's device bounds reach beyond +-32000 on either axis.
  void SetLargeCoordinates(bool on) { large_ = on; }
  void Add(const Curve& c, ColorRecord* fill0, ColorRecord* fill1, FillRule rule) {
    fill0_ = fill0, fill1_ = fill1, rule_ = rule;
    AddCurve(c, 0);
  }

 private:
  void AddCurve(Curve c, int depth);
  void Emit(const Curve& c, int direction);

  std::vector<Edge>& out_;
  bool large_ = false;
  ColorRecord* fill0_ = nullptr;
  ColorRecord* fill1_ = nullptr;
  FillRule rule_ = FillRule::EvenOdd;
};

}  // namespace vesper
