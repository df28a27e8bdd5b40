/*
 * Records drawing calls as style-change and edge operations, then encodes them into shape-record
 * bits each time Body or Records is called. Styles go into the last of a list of style arrays, and
 * each NewStyles call opens another array and marks its place in the records. Edges are stored as
 * deltas from the tracked pen, and they grow an outline box that bounds() widens by half the
 * widest line.
 */
#include "render/shape_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "movie/movie_writer.h"

namespace vesper {

// The returned index is the fill count after the push, so the first fill of each style array is 1.
int ShapeWriter::SolidFill(RGBA color) {
  Fill f;
  f.type = 0x00;
  f.color = color;
  sets_.back().fills.push_back(f);
  return static_cast<int>(sets_.back().fills.size());
}

int ShapeWriter::LinearGradientFill(const Matrix& m, const std::vector<GradientPoint>& points,
                                    bool radial) {
  Fill f;
  // Both gradient types carry bit 0x10, which the encoder tests before writing a matrix and
  // gradient points.
  f.type = radial ? 0x12 : 0x10;
  f.matrix = m;
  f.points = points;
  sets_.back().fills.push_back(f);
  return static_cast<int>(sets_.back().fills.size());
}

int ShapeWriter::BitmapFill(uint16_t bitmapId, const Matrix& m, bool clipped) {
  Fill f;
  f.type = clipped ? 0x41 : 0x40;
  f.matrix = m;
  f.bitmapId = bitmapId;
  sets_.back().fills.push_back(f);
  return static_cast<int>(sets_.back().fills.size());
}

int ShapeWriter::LineStyle(uint16_t widthTwips, RGBA color) {
  sets_.back().lines.push_back(Line{widthTwips, color});
  // Keeps the widest line over every style array for the bounds margin.
  maxLineWidth_ = std::max<Twips>(maxLineWidth_, widthTwips);
  return static_cast<int>(sets_.back().lines.size());
}

void ShapeWriter::NewStyles() {
  // The marker tells the encoder where in the records to switch to the new array.
  sets_.emplace_back();
  records_.push_back(Record{Op::NewStyles});
}

void ShapeWriter::MoveTo(Twips x, Twips y) {
  // Moves never grow the bounds; only edge endpoints and controls do.
  records_.push_back(Record{Op::Move, x, y});
  penX_ = x, penY_ = y;
}
void ShapeWriter::SetFill0(int index) { records_.push_back(Record{Op::Fill0, index}); }
void ShapeWriter::SetFill1(int index) { records_.push_back(Record{Op::Fill1, index}); }
void ShapeWriter::SetLine(int index) { records_.push_back(Record{Op::LineStyle, index}); }

void ShapeWriter::Grow(Twips x, Twips y, Twips margin) {
  // The first point seeds the box, so the zero initial values never widen it.
  if (!hasBounds_) {
    xmin_ = xmax_ = x, ymin_ = ymax_ = y;
    hasBounds_ = true;
  }
  xmin_ = std::min(xmin_, x - margin), xmax_ = std::max(xmax_, x + margin);
  ymin_ = std::min(ymin_, y - margin), ymax_ = std::max(ymax_, y + margin);
}

void ShapeWriter::LineTo(Twips x, Twips y) {
  // Edge deltas are at most 17-bit signed fields: long lines are written in pieces.
  constexpr Twips kMaxDelta = 65535;
  // Each pass emits 1/steps of the remaining span: dx 200000 gives steps 4 and a 50000 piece, then
  // 150000 gives steps 3, and so on until the rest fits.
  while (std::abs(x - penX_) > kMaxDelta || std::abs(y - penY_) > kMaxDelta) {
    int64_t steps = std::max(std::abs(int64_t(x) - penX_), std::abs(int64_t(y) - penY_)) / kMaxDelta + 1;
    LineTo(penX_ + Twips((x - penX_) / steps), penY_ + Twips((y - penY_) / steps));
  }
  Grow(penX_, penY_), Grow(x, y);
  // Stored as a delta from the pen, which is what the edge fields hold.
  records_.push_back(Record{Op::Line, x - penX_, y - penY_});
  penX_ = x, penY_ = y;
}

void ShapeWriter::CurveTo(Twips cx, Twips cy, Twips x, Twips y) {
  Grow(penX_, penY_), Grow(cx, cy), Grow(x, y);
  // The anchor delta is taken from the control point, not from the pen.
  records_.push_back(Record{Op::Curve, cx - penX_, cy - penY_, x - cx, y - cy});
  penX_ = x, penY_ = y;
}

void ShapeWriter::Rectangle(Twips x0, Twips y0, Twips x1, Twips y1) {
  MoveTo(x0, y0);
  LineTo(x1, y0);
  LineTo(x1, y1);
  LineTo(x0, y1);
  LineTo(x0, y0);
}

void ShapeWriter::Circle(Twips cx, Twips cy, Twips r) {
  // Eight 45-degree arcs; each control lies on the bisector at r / cos(22.5 deg).
  const double k = 1.0823922002923938;  // 1 / cos(pi / 8)
  const double pi = 3.14159265358979323846;
  MoveTo(cx + r, cy);
  for (int i = 0; i < 8; i++) {
    double am = (i + 0.5) * pi / 4, ae = (i + 1) * pi / 4;
    Twips ex = cx + static_cast<Twips>(std::lround(r * std::cos(ae)));
    Twips ey = cy + static_cast<Twips>(std::lround(r * std::sin(ae)));
    // The last anchor is forced onto the start point, so rounding can't leave the circle open.
    if (i == 7) ex = cx + r, ey = cy;
    CurveTo(cx + static_cast<Twips>(std::lround(r * k * std::cos(am))),
            cy + static_cast<Twips>(std::lround(r * k * std::sin(am))), ex, ey);
  }
}

Rect ShapeWriter::bounds() const {
  if (!hasBounds_) return Rect{0, 0, 0, 0};
  // Half the widest stroke pads every side; Rect fields run xmin, xmax, ymin, ymax.
  Twips m = maxLineWidth_ / 2;
  return Rect{xmin_ - m, xmax_ + m, ymin_ - m, ymax_ + m};
}

namespace {

void WriteCount(MovieWriter& w, size_t n, bool escape) {
  // Counts of 255 or more, and forced ones, become the byte 255 followed by a 16-bit count.
  if (n >= 255 || escape) {
    w.U8(255);
    w.U16(static_cast<uint32_t>(n));
  } else {
    w.U8(static_cast<uint32_t>(n));
  }
}

int BitsFor(size_t count) { return MovieWriter::UnsignedBitsNeeded(static_cast<uint32_t>(count)); }

}  // namespace

std::vector<uint8_t> ShapeWriter::Body(uint16_t id) const {
  MovieWriter w;
  w.U16(id);
  w.WriteRect(bounds());
  WriteStylesAndRecords(w, true);
  return w.Take();
}

std::vector<uint8_t> ShapeWriter::Records() const {
  MovieWriter w;
  WriteStylesAndRecords(w, false);
  return w.Take();
}

void ShapeWriter::WriteStylesAndRecords(MovieWriter& w, bool styles) const {
  const bool rgba = tagCode_ == 32;
  auto color = [&](const RGBA& c) {
    if (rgba) w.WriteRGBA(c);
    else w.WriteRGB(c);
  };
  int fillBits = 0, lineBits = 0;
  auto writeSet = [&](const StyleSet& s) {
    // Without styles, an array contributes only its two 4-bit index widths, sized from its style
    // counts.
    if (!styles) {
      fillBits = BitsFor(s.fills.size());
      lineBits = BitsFor(s.lines.size());
      w.Bits(fillBits, 4);
      w.Bits(lineBits, 4);
      return;
    }
    WriteCount(w, s.fills.size(), s.escape);
    for (const Fill& f : s.fills) {
      w.U8(f.type);
      // Bitmap types 0x40 and 0x41 lack bit 0x10 and reach the next branch; solid 0x00 reaches the
      // last.
      if (f.type & 0x10) {
        w.WriteMatrix(f.matrix);
        w.U8(static_cast<uint32_t>(f.points.size()));
        for (const GradientPoint& p : f.points) {
          w.U8(p.ratio);
          color(p.color);
        }
      } else if (f.type & 0x40) {
        w.U16(f.bitmapId);
        w.WriteMatrix(f.matrix);
      } else {
        color(f.color);
      }
    }
    WriteCount(w, s.lines.size(), s.escape);
    for (const Line& l : s.lines) {
      w.U16(l.width);
      color(l.color);
    }
    // These widths size every fill and line index until the next style array.
    fillBits = BitsFor(s.fills.size());
    lineBits = BitsFor(s.lines.size());
    w.Bits(fillBits, 4);
    w.Bits(lineBits, 4);
  };

  size_t set = 0;
  writeSet(sets_[set]);

  // Pending style-change fields, written together before the next edge.
  bool pending = false, newStyles = false;
  bool hasMove = false, hasF0 = false, hasF1 = false, hasLine = false;
  int32_t mx = 0, my = 0, f0 = 0, f1 = 0, ln = 0;
  // Collects style-change fields until an edge, a second new-styles marker or the end, then writes
  // one record: a 0 type bit, five flags, then the fields in flag order.
  auto flush = [&] {
    if (!pending) return;
    int flags = (newStyles ? 0x10 : 0) | (hasLine ? 0x08 : 0) | (hasF1 ? 0x04 : 0) |
                (hasF0 ? 0x02 : 0) | (hasMove ? 0x01 : 0);
    w.Bits(0, 1);
    w.Bits(flags, 5);
    if (hasMove) {
      int n = std::max(MovieWriter::SignedBitsNeeded(mx), MovieWriter::SignedBitsNeeded(my));
      w.Bits(n, 5);
      w.SignedBits(mx, n);
      w.SignedBits(my, n);
    }
    // Indexes use the widths in force before any new array that this record announces.
    if (hasF0) w.Bits(f0, fillBits);
    if (hasF1) w.Bits(f1, fillBits);
    if (hasLine) w.Bits(ln, lineBits);
    if (newStyles) {
      // The next style array starts on a byte boundary and replaces fillBits and lineBits for
      // later records.
      w.FlushBits();
      writeSet(sets_[++set]);
    }
    pending = newStyles = hasMove = hasF0 = hasF1 = hasLine = false;
  };
  for (const Record& r : records_) {
    switch (r.op) {
      case Op::Move: pending = hasMove = true, mx = r.a, my = r.b; break;
      case Op::Fill0: pending = hasF0 = true, f0 = r.a; break;
      case Op::Fill1: pending = hasF1 = true, f1 = r.a; break;
      case Op::LineStyle: pending = hasLine = true, ln = r.a; break;
      case Op::NewStyles:
        // Two markers with nothing between them would merge, so the first is flushed and each
        // array gets its own record.
        if (newStyles) flush();
        pending = newStyles = true;
        break;
      case Op::Line: {
        flush();
        int32_t dx = r.a, dy = r.b;
        // Deltas share the widest width, floored at 2 because 4 bits store n - 2; the 65535 piece
        // limit keeps n at 17 or less.
        int n = std::max({MovieWriter::SignedBitsNeeded(dx), MovieWriter::SignedBitsNeeded(dy), 2});
        w.Bits(1, 1);
        w.Bits(1, 1);
        w.Bits(n - 2, 4);
        // Axis-aligned lines write a single delta; a zero-length line takes the vertical form with
        // dy 0.
        if (dx != 0 && dy != 0) {
          w.Bits(1, 1);
          w.SignedBits(dx, n);
          w.SignedBits(dy, n);
        } else {
          w.Bits(0, 1);
          w.Bits(dx == 0 ? 1 : 0, 1);
          w.SignedBits(dx == 0 ? dy : dx, n);
        }
        break;
      }
      case Op::Curve: {
        flush();
        int n = std::max({MovieWriter::SignedBitsNeeded(r.a), MovieWriter::SignedBitsNeeded(r.b),
                          MovieWriter::SignedBitsNeeded(r.c), MovieWriter::SignedBitsNeeded(r.d), 2});
        // Curved edge: edge bit 1, straight bit 0, then four deltas at one shared width.
        w.Bits(1, 1);
        w.Bits(0, 1);
        w.Bits(n - 2, 4);
        w.SignedBits(r.a, n);
        w.SignedBits(r.b, n);
        w.SignedBits(r.c, n);
        w.SignedBits(r.d, n);
        break;
      }
    }
  }
  flush();
  // Six zero bits are a non-edge record with no flags, which ends the shape; FlushBits pads to a
  // byte.
  w.Bits(0, 6);  // end of shape
  w.FlushBits();
}

}  // namespace vesper
