// ColorRamp: a gradient's colours at 257 evenly spaced positions, premultiplied.
#pragma once

#include <cstdint>
#include <span>

#include "base/records.h"
#include "render/pixel_value.h"

namespace vesper {

// One control point, colour already transformed by the node's colour transform.
struct GradientStop {
  uint8_t ratio = 0;
  RGBA color;
};

// A gradient holds at most this many control points.
constexpr int kMaxGradientStops = 8;

struct ColorRamp {
  uint32_t entry[257];  // A << 24 | R << 16 | G << 8 | B, premultiplied
  bool opaque = true;   // no control point has alpha below 255

  Pixel64 At(int index) const { return UnpackBGRA32(entry[index]); }
};

// Builds the ramp from the control points in file order (the first kMaxGradientStops are
// used). False when there is no control point.
bool BuildColorRamp(std::span<const GradientStop> stops, ColorRamp& ramp);

}  // namespace vesper
