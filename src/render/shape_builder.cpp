/*
 * Parses shape tag bodies (tag codes 2, 22 and 32) and glyph outlines from a movie buffer into
 * ShapeGeometry: colour records for the fill and line styles, fill edges, and stroked line
 * outlines. ShapeParser first reads the style arrays, then walks a bit-packed stream of records.
 * Style-change records move the pen, pick fill and line indexes or replace the style arrays. Edge
 * records add straight or quadratic segments mapped to device sub-pixels, which go to the edge
 * builder with the current left and right fills and to the stroker while a line path is open.
 * BuildShape opens the tag, runs the parser, orients mask outlines and computes bounds;
 * ShapeContainsPoint reuses it with the point moved to the origin.
 */
#include "render/shape_builder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "movie/movie_reader.h"
#include "render/edge_builder.h"
#include "render/hit_test.h"
#include "render/outline_styles.h"
#include "render/paint_backend.h"
#include "render/stroker.h"

namespace vesper {

namespace {

// Values NextRecord returns. A style change returns its nonzero five-bit flags, 1 to 31, so it
// never collides with 0 or 128.
constexpr int kShapeRecordEdge = 0;
constexpr int kShapeRecordEnd = 128;

struct LineStyle {
  ColorRecord* record = nullptr;
  int32_t width = 0;  // device sub-pixels
};

class ShapeParser {
 public:
  // edges_ is declared before stroker_, so it is built first; the stroker writes its outlines into
  // the same edge list as the fills.
  ShapeParser(MovieReader reader, MoviePos end, bool rgba, const ShapeBuildOptions& opt,
              ShapeGeometry& geo)
      : r_(reader), end_(end), rgba_(rgba), opt_(opt), geo_(geo), edges_(geo.edges),
        stroker_(edges_, opt.aaFactor), cxIdentity_(IsIdentity(opt.cxform)) {}

  // Glyph mode: the body has no style arrays, fill 1 is `fill`, there are no lines and a
  // new-styles record ends the glyph.
  void RunGlyph(ColorRecord* fill) {
    glyph_ = true;
    // Index 0 means no fill, so the glyph's fill sits at index 1. The only line style is empty, so
    // no stroke path ever opens and no EndPath is needed.
    fills_.assign({nullptr, fill});
    lines_.assign(1, LineStyle{});
    r_.InitBits();
    fillBits_ = static_cast<int>(r_.ReadBits(4));
    lineBits_ = static_cast<int>(r_.ReadBits(4));
    while (NextRecord() != kShapeRecordEnd) {
    }
  }

  void SetLargeCoordinates(bool on) { edges_.SetLargeCoordinates(on); }

  void Run() {
    // ParseStyles always returns true, so the walk always runs.
    if (!ParseStyles()) return;
    // Bits read past the tag are zeros, which form the end record, so a truncated
    // body ends the walk.
    while (NextRecord() != kShapeRecordEnd) {
    }
    stroker_.EndPath();
  }

 private:
  bool ParseStyles() {
    // Order keys continue across style arrays. With 3 fills and 2 lines, the first array gets
    // orders 1–3 for fills and 4–5 for lines; after a new-styles record base_ is 5, so the next
    // fills start at 6.
    base_ += fillCount_ + lineCount_;
    fills_.assign(1, nullptr);
    lines_.assign(1, LineStyle{});
    r_.InitBits();
    fillCount_ = ReadCount();
    fills_.reserve(fillCount_ + 1);
    for (int i = 1; i <= fillCount_; i++) {
      // A truncated body shortens the count to the styles actually parsed.
      if (BytesLeft() <= 0) {
        fillCount_ = i - 1;
        break;
      }
      fills_.push_back(ParseFill(i));
    }
    lineCount_ = ReadCount();
    lines_.reserve(lineCount_ + 1);
    for (int i = 1; i <= lineCount_; i++) {
      if (BytesLeft() <= 0) {
        lineCount_ = i - 1;
        break;
      }
      lines_.push_back(ParseLine(i));
    }
    // A clip layer maps every fill to one clip-mask record, created once per geometry and reused
    // by later style arrays; in fillOnly mode its fills keep their parsed records. Clip layers,
    // fillOnly and mask builds all drop line styles.
    if (opt_.clipLayer) {
      if (!opt_.fillOnly) {
        if (!geo_.clipMask) {
          ColorRecord& mask = NewRecord(0);
          mask.kind = ColorKind::ClipMask;
          mask.transparent = true;
          geo_.clipMask = &mask;
        }
        for (size_t i = 1; i < fills_.size(); i++) fills_[i] = geo_.clipMask;
      }
      for (auto& l : lines_) l = LineStyle{};
    } else if (opt_.fillOnly || opt_.maskRecord) {
      for (auto& l : lines_) l = LineStyle{};
    }
    // The style arrays are read as bytes, so bit reading restarts before the two 4-bit index
    // widths.
    r_.InitBits();
    fillBits_ = static_cast<int>(r_.ReadBits(4));
    lineBits_ = static_cast<int>(r_.ReadBits(4));
    // Current fills are cleared; the new-styles record sets fillChange, so ApplyFills picks them
    // again from the new arrays.
    fill0_ = fill1_ = nullptr;
    return true;
  }

  // A style count: u8, or a u16 after the escape 255. No count can exceed the bytes
  // left in the tag (every style takes at least one byte).
  int ReadCount() {
    int n = r_.ReadU8();
    if (n == 255) n = r_.ReadU16();
    // For example, 255 followed by 1000 with 40 bytes left yields 40.
    return std::min<int>(n, BytesLeft());
  }

  ColorRecord& NewRecord(uint32_t order) { return AddColorRecord(geo_, order, opt_); }
  void Finish(ColorRecord& rec) { FinishColorRecord(rec, opt_); }

  RGBA ReadColor() { return rgba_ ? r_.ReadRGBA() : r_.ReadRGB(); }

  ColorRecord* ParseFill(int i) {
    ColorRecord& rec = NewRecord(base_ + i);
    uint8_t type = r_.ReadU8();
    rec.fillType = type;
    // Opaque red stays the colour when no branch below replaces it, as for a bitmap fill whose
    // lookup returns null.
    rec.color = Pixel64::FromBGRA(0, 0, 255, 255);
    // Bit 0x10 selects a gradient and is tested before 0x40, the bitmap bit; any other type is
    // solid.
    if (type & 0x10) {
      rec.kind = ColorKind::GradientFill;
      rec.gradient.matrix = r_.ReadMatrix();
      int count = r_.ReadU8();
      int kept = 0;
      for (int k = 0; k < count; k++) {
        uint8_t ratio = r_.ReadU8();
        RGBA c = ReadColor();
        // Gradients hold at most eight points; further records are consumed and dropped.
        if (kept == GradientStyle::kMaxPoints) continue;
        // Transparency is judged on the file alpha, before the colour transform; a transform that
        // can lower alpha marks the record separately below.
        if (c.a < 255) rec.transparent = true;
        if (!cxIdentity_) c = ApplyColorXform(opt_.cxform, c);
        rec.gradient.ratios[kept] = ratio;
        rec.gradient.colors[kept] = c;
        kept++;
      }
      rec.gradient.count = static_cast<uint8_t>(kept);
      if (!cxIdentity_ && CanLowerAlpha(opt_.cxform)) rec.transparent = true;
    } else if (type & 0x40) {
      uint16_t id = r_.ReadU16();
      Matrix m = r_.ReadMatrix();
      const BitmapImage* image = opt_.lookupBitmap ? opt_.lookupBitmap(id) : nullptr;
      if (image) {
        rec.kind = ColorKind::BitmapFill;
        rec.bitmap.characterId = id;
        rec.bitmap.matrix = m;
        rec.bitmap.image = image;
        rec.bitmap.cxform = opt_.cxform;
      }
    } else {
      SetSolidColor(rec, ReadColor(), opt_.cxform);
    }
    Finish(rec);
    return &rec;
  }

  LineStyle ParseLine(int i) {
    // Line orders follow all fills of the same array.
    ColorRecord& rec = NewRecord(base_ + fillCount_ + i);
    int32_t w = r_.ReadU16();
    SetSolidColor(rec, ReadColor(), opt_.cxform);
    Finish(rec);
    return LineStyle{&rec, DeviceLineWidth(opt_.device, w)};
  }

  void DevicePoint(Twips x, Twips y, int32_t& dx, int32_t& dy) const {
    MapOutlinePoint(opt_, x, y, dx, dy);
  }

  int NextRecord() {
    // A leading 0 bit marks a non-edge record; five zero flags mark the end. Flags: 0x01 move,
    // 0x02 fill0, 0x04 fill1, 0x08 line, 0x10 new styles.
    if (r_.ReadBits(1) == 0) {
      int flags = static_cast<int>(r_.ReadBits(5));
      if (flags == 0) return kShapeRecordEnd;
      if (flags & 0x01) {
        int n = static_cast<int>(r_.ReadBits(5));
        penX_ = r_.ReadSignedBits(n);
        penY_ = r_.ReadSignedBits(n);
      }
      bool fillChange = flags & 0x06;
      // In a glyph, a new-styles record ends the outline.
      if ((flags & 0x10) && glyph_) return kShapeRecordEnd;
      if (flags & 0x10) {
        // Indexes not given with a new-styles record start at none in the new arrays.
        fill0Index_ = fill1Index_ = lineIndex_ = 0;
        fillChange = true;
      }
      if (flags & 0x02) fill0Index_ = r_.ReadBits(fillBits_);
      if (flags & 0x04) fill1Index_ = r_.ReadBits(fillBits_);
      if (flags & 0x08) lineIndex_ = r_.ReadBits(lineBits_);
      if (flags & 0x10) {
        // A new-styles record with no bytes left ends the walk. Otherwise the open stroke is
        // closed before the line styles it uses are replaced.
        if (BytesLeft() <= 0) return kShapeRecordEnd;
        stroker_.EndPath();
        ParseStyles();  // the indexes read above refer to the new arrays
      }
      if (fillChange) ApplyFills();
      // A move, a line change or new styles each close the open stroke and start another with the
      // current line style; an out-of-range index gives no stroke.
      if (flags & (0x01 | 0x08 | 0x10)) {
        stroker_.EndPath();
        LineStyle l = lineIndex_ < lines_.size() ? lines_[lineIndex_] : LineStyle{};
        if (l.record && !opt_.fillOnly) stroker_.BeginPath(l.width, l.record);
      }
      return flags;
    }
    Curve c;
    int32_t sx, sy;
    DevicePoint(penX_, penY_, sx, sy);
    if (r_.ReadBits(1)) {  // straight
      // Deltas are 4 bits plus 2 wide, e.g. a field of 3 gives 5-bit signed values. The general
      // flag reads both deltas; otherwise the vertical flag picks dy alone, else dx alone.
      int n = static_cast<int>(r_.ReadBits(4)) + 2;
      int32_t dx = 0, dy = 0;
      if (r_.ReadBits(1)) {
        dx = r_.ReadSignedBits(n);
        dy = r_.ReadSignedBits(n);
      } else if (r_.ReadBits(1)) {
        dy = r_.ReadSignedBits(n);
      } else {
        dx = r_.ReadSignedBits(n);
      }
      penX_ += dx, penY_ += dy;
      int32_t ex, ey;
      DevicePoint(penX_, penY_, ex, ey);
      c = Curve::Line(sx, sy, ex, ey);
    } else {
      int n = static_cast<int>(r_.ReadBits(4)) + 2;
      int32_t cdx = r_.ReadSignedBits(n), cdy = r_.ReadSignedBits(n);
      int32_t adx = r_.ReadSignedBits(n), ady = r_.ReadSignedBits(n);
      // The control point is the pen plus the control delta, and the anchor is the control plus
      // the anchor delta. Both are mapped to device space separately.
      Twips cxT = penX_ + cdx, cyT = penY_ + cdy;
      penX_ = cxT + adx, penY_ = cyT + ady;
      int32_t cx, cy, ex, ey;
      DevicePoint(cxT, cyT, cx, cy);
      DevicePoint(penX_, penY_, ex, ey);
      c = Curve::Quad(sx, sy, cx, cy, ex, ey);
    }
    // An edge is added only when SelectEdgeFills gave a first record. Mask shapes add it reversed
    // so their fill lies on the expected side.
    if (fill0_) edges_.Add(maskReversed_ ? c.Reversed() : c, fill0_, fill1_, rule_);
    if (stroker_.InPath()) stroker_.AddSegment(c);
    return kShapeRecordEdge;
  }

  void ApplyFills() {
    // Indexes beyond the arrays, e.g. from a truncated style list, mean no fill.
    ColorRecord* f0 = fill0Index_ < fills_.size() ? fills_[fill0Index_] : nullptr;
    ColorRecord* f1 = fill1Index_ < fills_.size() ? fills_[fill1Index_] : nullptr;
    EdgeFills fills = SelectEdgeFills(f0, f1, opt_);
    fill0_ = fills.fill0, fill1_ = fills.fill1;
    rule_ = fills.rule;
    maskReversed_ = fills.reversed;
  }

  // Bytes of the body left to read.
  int32_t BytesLeft() const { return std::max<int32_t>(0, end_ - r_.position()); }

  MovieReader r_;
  MoviePos end_;
  bool rgba_;
  const ShapeBuildOptions& opt_;
  ShapeGeometry& geo_;
  EdgeBuilder edges_;
  Stroker stroker_;
  bool cxIdentity_;
  bool glyph_ = false;
  bool maskReversed_ = false;  // mask shapes: the fill is on the right; add edges reversed
  uint32_t base_ = 0;
  int fillCount_ = 0, lineCount_ = 0;
  int fillBits_ = 0, lineBits_ = 0;
  // Slot 0 stands for no style, so both arrays start with an empty entry.
  std::vector<ColorRecord*> fills_{nullptr};
  std::vector<LineStyle> lines_{LineStyle{}};
  uint32_t fill0Index_ = 0, fill1Index_ = 0, lineIndex_ = 0;
  ColorRecord* fill0_ = nullptr;
  ColorRecord* fill1_ = nullptr;
  FillRule rule_ = FillRule::EvenOdd;
  Twips penX_ = 0, penY_ = 0;
};

bool IsShapeTag(int code) { return code == 2 || code == 22 || code == 32; }

bool OpenShapeTag(const ShapeSource& source, MovieReader& r, int& code, Rect& bounds,
                  MoviePos& end) {
  if (!source.buffer) return false;
  // A source with a known body start supplies its own code and bounds. The end is clipped to the
  // bytes present, and a body starting past them fails.
  if (source.bodyStart >= 0) {
    end = std::min(source.bodyEnd, source.buffer->present);
    if (end < source.bodyStart) return false;
    r = MovieReader(source.buffer, source.bodyStart, source.version, end);
    code = source.tagCode;
    bounds = source.bounds;
    return IsShapeTag(code);
  }
  // Otherwise the tag header is parsed here, and the character id is skipped to reach the bounds.
  r = MovieReader(source.buffer, source.tagStart, source.version);
  code = r.ReadTagHeader(source.buffer->present);
  if (!IsShapeTag(code)) return false;
  end = r.tagEnd();
  r.ReadU16();  // character id
  bounds = r.ReadRect();
  return true;
}

}  // namespace

// A mask shape's edges, each with its fill on the left, enclose its filled areas with
// winding +1 or, when the shape's author put fills on the other side or the matrix
// mirrors it, -1. Turning every outline to a positive signed area makes all the shapes
// of one mask count the same way, so their overlaps add up instead of cancelling.
void OrientMaskOutline(std::vector<Edge>& edges) {
  // Twice the signed area: per quadratic from P0 over P1 to P2, (2 P0xP1 + 2 P1xP2 + P0xP2) / 3.
  double area = 0;
  for (const Edge& e : edges) {
    auto cross = [](double ax, double ay, double bx, double by) { return ax * by - ay * bx; };
    double piece = (2 * cross(e.x0, e.y0, e.cx, e.cy) + 2 * cross(e.cx, e.cy, e.x1, e.y1) +
                    cross(e.x0, e.y0, e.x1, e.y1)) / 3;
    // Each edge's direction sets the sign of its area, so the sum is the outline's signed area as
    // filled.
    area += e.direction > 0 ? piece : -piece;
  }
  // A zero area is left unchanged.
  if (area >= 0) return;
  for (Edge& e : edges) e.direction = static_cast<int8_t>(-e.direction);
}

Rect TransformRect(const Matrix& m, const Rect& r) {
  if (r.IsEmpty()) return r;
  int64_t xs[4], ys[4];
  Twips cx[4] = {r.xmin, r.xmax, r.xmin, r.xmax}, cy[4] = {r.ymin, r.ymin, r.ymax, r.ymax};
  for (int i = 0; i < 4; i++) {
    // The matrix is 16.16 fixed point, with each product shifted separately; e.g. a = 0x20000
    // (2.0) maps x = 100 to 200. All four corners are mapped, because rotation or skew can move
    // any of them to an extreme.
    xs[i] = ((int64_t(m.a) * cx[i]) >> 16) + ((int64_t(m.c) * cy[i]) >> 16) + m.tx;
    ys[i] = ((int64_t(m.b) * cx[i]) >> 16) + ((int64_t(m.d) * cy[i]) >> 16) + m.ty;
  }
  auto clamp = [](int64_t v) {
    // Results are clamped to ±0x3FFFFFFF so they fit in Twips.
    return static_cast<Twips>(std::clamp<int64_t>(v, -0x3FFFFFFF, 0x3FFFFFFF));
  };
  return Rect{clamp(*std::min_element(xs, xs + 4)), clamp(*std::max_element(xs, xs + 4)),
              clamp(*std::min_element(ys, ys + 4)), clamp(*std::max_element(ys, ys + 4))};
}

Rect ReadShapeBounds(const ShapeSource& source) {
  MovieReader r;
  int code;
  Rect bounds;
  MoviePos end;
  if (!OpenShapeTag(source, r, code, bounds, end)) return Rect::Empty();
  return bounds;
}

std::unique_ptr<ShapeGeometry> BuildShape(const ShapeSource& source,
                                          const ShapeBuildOptions& options) {
  MovieReader r;
  int code;
  Rect bounds;
  MoviePos end;
  if (!OpenShapeTag(source, r, code, bounds, end)) return nullptr;
  auto geo = std::make_unique<ShapeGeometry>();
  geo->backend = options.backend;
  ShapeParser parser(r, end, code == 32, options, *geo);
  // Whether large coordinates are needed is judged from the bounds in device space, before
  // parsing.
  parser.SetLargeCoordinates(NeedsLargeCoordinates(TransformRect(options.device, bounds)));
  parser.Run();
  // Mask outlines are turned to positive area after all edges exist, so overlapping shapes of one
  // mask add up.
  if (options.maskRecord) OrientMaskOutline(geo->edges);
  geo->ComputeBounds();
  return geo;
}

void AddGlyphOutline(const MovieBuffer& buffer, MoviePos glyph, MoviePos end, int version,
                     const ShapeBuildOptions& options, ColorRecord* fill, bool largeCoordinates,
                     ShapeGeometry& geometry) {
  end = std::min(end, buffer.present);
  // A negative start or an empty range, after clipping to the bytes present, adds nothing.
  if (glyph < 0 || end <= glyph) return;
  ShapeParser parser(MovieReader(&buffer, glyph, version, end), end, false, options, geometry);
  parser.SetLargeCoordinates(largeCoordinates);
  parser.RunGlyph(fill);
}

bool ShapeContainsPoint(const ShapeSource& source, Twips x, Twips y, bool singleFillWinding) {
  ShapeBuildOptions opt;
  // With the point moved to the origin and strokes dropped by fillOnly, the hit test only asks
  // whether the filled area covers (0, 0).
  opt.device.tx = -x;  // the point becomes the origin
  opt.device.ty = -y;
  opt.fillOnly = true;
  opt.singleFillWinding = singleFillWinding;
  auto geo = BuildShape(source, opt);
  return geo && HitTestGeometry(*geo, 0, 0);
}

}  // namespace vesper
