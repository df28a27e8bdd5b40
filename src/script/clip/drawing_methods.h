// MovieClip drawing methods (major 901): createEmptyMovieClip and the drawing commands
// (fills, gradient fills, line styles, moves, lines, curves, end fill, clear). Script
// coordinates and thicknesses are pixels; the commands keep twips. Commands that lack
// arguments are ignored; each does nothing (and returns Undefined) on a missing clip.
#pragma once

#include <cstdint>

namespace vesper {

class DisplayScriptBridge;
struct NativeCall;

enum DrawingMinor : uint32_t {
  kCreateEmptyMovieClip = 0,
  kBeginFill = 1,
  kBeginGradientFill = 2,
  kMoveTo = 3,
  kLineTo = 4,
  kCurveTo = 5,
  kLineStyle = 6,
  kEndFill = 7,
  kClear = 8,
};

void CallDrawingMethod(DisplayScriptBridge& bridge, NativeCall& call);

}  // namespace vesper
