/*
 * Records drawing calls as fixed-size commands through Append, which caps the list, catches
 * allocation failure and bumps the version on success. Each drawing call first checks that Append
 * succeeded before it moves the pen or widens the bounds, so the bounds and line width only ever
 * reflect recorded commands.
 */
#include "movie/drawing_commands.h"

#include <algorithm>
#include <new>

namespace vesper {

bool DrawingCommands::Append(DrawOp op, int32_t a, int32_t b, int32_t c, int32_t d) {
  if (commands_.size() >= kMaxCommands) return false;
  try {
    if (commands_.size() == commands_.capacity()) {
      // Whole steps of records, at least half the list again, so a long drawing is not
      // copied once per step.
      size_t grow = std::max(kGrowStep, commands_.size() / 2);
      // Rounds up to whole steps. For example, 130 records grow by 65, rounded to 100, giving 230.
      // 300 records grow by 150, giving 450.
      grow = (grow + kGrowStep - 1) / kGrowStep * kGrowStep;
      commands_.reserve(std::min(commands_.size() + grow, kMaxCommands));
    }
    commands_.push_back(DrawCommand{op, {a, b, c, d}});
  } catch (const std::bad_alloc&) {
    return false;
  }
  ++version_;
  return true;
}

void DrawingCommands::Include(Twips x, Twips y) {
  // Widening in 64 bits and clamping keeps points near the int32 limits from overflowing.
  auto widen = [](Twips v, Twips by) { return int32_t(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN, INT32_MAX)); };
  // For example, with halfLine_ 10 the point (100, 200) adds x 90..110 and y 190..210.
  Rect r{widen(x, -halfLine_), widen(x, halfLine_), widen(y, -halfLine_), widen(y, halfLine_)};
  if (bounds_.IsEmpty()) {
    bounds_ = r;
    return;
  }
  bounds_.xmin = std::min(bounds_.xmin, r.xmin);
  bounds_.xmax = std::max(bounds_.xmax, r.xmax);
  bounds_.ymin = std::min(bounds_.ymin, r.ymin);
  bounds_.ymax = std::max(bounds_.ymax, r.ymax);
}

void DrawingCommands::IncludePen() {
  if (penPlaced_) return;
  penPlaced_ = true;
  Include(0, 0);
}

void DrawingCommands::BeginFill(uint32_t rgb, int alphaPercent) {
  // Each fill change first closes any open fill path.
  Append(DrawOp::CloseFill);
  Append(DrawOp::Fill, 1, int32_t(rgb & 0xFFFFFF), std::clamp(alphaPercent, 0, 100));
}

void DrawingCommands::FillOff() {
  Append(DrawOp::CloseFill);
  Append(DrawOp::Fill, 0);
}

void DrawingCommands::BeginGradientFill(const DrawGradient& gradient) {
  Append(DrawOp::CloseFill);
  try {
    gradients_.push_back(gradient);
  } catch (const std::bad_alloc&) {
    return;
  }
  // Dropping the gradient when the command is refused keeps each recorded index matched to its
  // description.
  if (!Append(DrawOp::GradientFill, 1, int32_t(gradients_.size() - 1))) gradients_.pop_back();
}

void DrawingCommands::GradientFillOff() {
  Append(DrawOp::CloseFill);
  Append(DrawOp::GradientFill, 0);
}

void DrawingCommands::LineStyle(Twips width, uint32_t rgb, int alphaPercent) {
  width = std::max<Twips>(width, 0);
  if (Append(DrawOp::LineStyle, width, int32_t(rgb & 0xFFFFFF), std::clamp(alphaPercent, 0, 100)))
    halfLine_ = width / 2;
}

void DrawingCommands::LinesOff() {
  if (Append(DrawOp::LineStyle, kLinesOff)) halfLine_ = 0;
}

void DrawingCommands::MoveTo(Twips x, Twips y) {
  Append(DrawOp::CloseFill);
  // Nothing is included unless the move was recorded.
  if (!Append(DrawOp::MoveTo, x, y)) return;
  penPlaced_ = true;
  Include(x, y);
}

void DrawingCommands::LineTo(Twips x, Twips y) {
  if (!Append(DrawOp::LineTo, x, y)) return;
  IncludePen();
  Include(x, y);
}

void DrawingCommands::CurveTo(Twips cx, Twips cy, Twips x, Twips y) {
  if (!Append(DrawOp::CurveTo, cx, cy, x, y)) return;
  IncludePen();
  Include(cx, cy);
  Include(x, y);
}

void DrawingCommands::EndFill() {
  Append(DrawOp::CloseFill);
  Append(DrawOp::EndFill);
}

void DrawingCommands::Clear() {
  commands_.clear();
  // Shrinking releases the memory, not just the elements.
  commands_.shrink_to_fit();
  gradients_.clear();
  gradients_.shrink_to_fit();
  bounds_ = Rect{};
  halfLine_ = 0;
  penPlaced_ = false;
  ++version_;
}

}  // namespace vesper
