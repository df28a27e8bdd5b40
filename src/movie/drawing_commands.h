// The drawing commands scripts record on a movie clip: fills, gradient fills, line
// styles, moves, lines and curves, kept as a list the renderer replays into the clip's
// edges. The list also keeps the bounds of every recorded point (widened by half the
// current line width), which count in the clip's bounds, and a version that changes with
// every command so the renderer knows when to build again.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/records.h"

namespace vesper {

enum class DrawOp : uint8_t {
  Fill = 0,          // on flag, RGB, alpha percent (0..100)
  GradientFill = 1,  // on flag, index into the gradient descriptions
  MoveTo = 2,        // x, y (twips)
  LineTo = 3,        // x, y (twips)
  CurveTo = 4,       // control x, y, anchor x, y (twips)
  LineStyle = 5,     // width (twips; kLinesOff for none), RGB, alpha percent (0..100)
  EndFill = 6,
  CloseFill = 7,  // closes the current fill path
};

struct DrawCommand {
  DrawOp op = DrawOp::CloseFill;
  int32_t v[4] = {0, 0, 0, 0};
};

struct DrawGradient {
  static constexpr int kMaxStops = 8;
  uint8_t type = 0x10;  // 0x10 linear, 0x12 radial
  uint8_t count = 0;
  std::array<uint8_t, kMaxStops> ratios{};
  std::array<RGBA, kMaxStops> colors{};  // straight alpha
  Matrix matrix;  // gradient square (-16384..16384) to the clip's twips
};

class DrawingCommands {
 public:
  // The list grows by whole steps of this many records (at least half its size again).
  static constexpr size_t kGrowStep = 50;
  // A list this long cannot grow: later commands are dropped (20 bytes each, 20 MB).
  static constexpr size_t kMaxCommands = size_t(1) << 20;
  static constexpr int32_t kLinesOff = -1;

  // Solid fill; without a colour, filling stops.
  void BeginFill(uint32_t rgb, int alphaPercent);
  void FillOff();
  void BeginGradientFill(const DrawGradient& gradient);
  void GradientFillOff();
  // Width in twips (0 is a hairline); LinesOff stops lines.
  void LineStyle(Twips width, uint32_t rgb, int alphaPercent);
  void LinesOff();
  void MoveTo(Twips x, Twips y);
  void LineTo(Twips x, Twips y);
  void CurveTo(Twips cx, Twips cy, Twips x, Twips y);
  void EndFill();
  // Forgets every command and the bounds.
  void Clear();

  bool empty() const { return commands_.empty(); }
  const std::vector<DrawCommand>& commands() const { return commands_; }
  const std::vector<DrawGradient>& gradients() const { return gradients_; }
  // Twips in the clip's coordinates; empty when nothing was drawn.
  const Rect& bounds() const { return bounds_; }
  // Changes with every recorded command and every clear.
  uint32_t version() const { return version_; }

 private:
  // False (and nothing recorded) when the list cannot grow.
  bool Append(DrawOp op, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0);
  void Include(Twips x, Twips y);
  // A segment drawn before any move starts at the origin, which the bounds then hold.
  void IncludePen();

  std::vector<DrawCommand> commands_;
  std::vector<DrawGradient> gradients_;
  Rect bounds_;
  Twips halfLine_ = 0;  // half the current line width, 0 without lines
  bool penPlaced_ = false;
  uint32_t version_ = 0;
};

}  // namespace vesper
