// Linear and radial gradient painters: device pixel -> gradient square -> ramp entry.
// The gradient square spans -16384..16384 twips; linear index 0 lies at its left edge and
// 256 at its right, radial index 0 at its centre and 256 at radius 16384.
#pragma once

#include <cstdint>

#include "render/fill_mapping.h"
#include "render/gradient_ramp.h"
#include "render/pixel_span.h"

namespace vesper {

enum class GradientShape : uint8_t { kLinear, kRadial };

// Ramp index at a gradient point (u, v) in gradient twips * 256.
int LinearGradientIndex(int64_t u);
// Exact: the largest i with i^2 <= (u >> 14)^2 + (v >> 14)^2, at most 256.
int RadialGradientIndex(int64_t u, int64_t v);
// Single-pixel radial index from the table-driven hypot(u, v) >> 14, clamped to 0..256.
int RadialGradientIndexFast(int64_t u, int64_t v);
// The table-driven hypot: max * sqrt(1 + (min / max)^2) from a 65-entry table.
int64_t TableHypot(int64_t x, int64_t y);

class GradientPainter final : public FillPainter {
 public:
  // `mapping` from MakeFillMapping(..., kGradientUnitShift).
  GradientPainter(GradientShape shape, const ColorRamp& ramp, const FillMapping& mapping);

  void SampleSpan(int y, int x0, int x1, Pixel64* out) override;

 protected:
  Pixel64 ComputePixel(int x, int y) override;

 private:
  GradientShape shape_;
  ColorRamp ramp_;
  FillMapping map_;
};

}  // namespace vesper
