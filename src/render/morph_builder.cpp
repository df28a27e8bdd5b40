/*
 * Turns a morph body into device edges and paint records at one ratio. MorphParser reads the U32
 * offset, then the paired fill and line styles, interpolating each into a ColorRecord. It then
 * walks the start records while a second reader walks the end records found behind the offset.
 * Each start edge is matched with the next end edge; both are mapped to device space,
 * interpolated, and handed to the EdgeBuilder for fills and to the Stroker for the open line.
 * BuildMorph drives the parser, and MorphContainsPoint reuses it with a matrix that moves the test
 * point to the origin.
 */
#include "render/morph_builder.h"

#include <algorithm>
#include <vector>

#include "base/ratio_interpolation.h"
#include "movie/clip_geometry.h"
#include "movie/movie_reader.h"
#include "render/edge_builder.h"
#include "render/hit_test.h"
#include "render/outline_styles.h"
#include "render/paint_backend.h"
#include "render/stroker.h"

namespace vesper {

namespace {

struct MorphLine {
  ColorRecord* record = nullptr;
  int32_t width = 0;  // device sub-pixels
};

// One edge record's points in twips, absolute.
struct EdgePoints {
  bool straight = true;
  Twips x0 = 0, y0 = 0, cx = 0, cy = 0, x1 = 0, y1 = 0;
};

// Reads an edge record after its leading 1 bit; the pen moves to the anchor.
void ReadEdge(MovieReader& r, Twips& penX, Twips& penY, EdgePoints& e) {
  e.x0 = penX, e.y0 = penY;
  e.straight = r.ReadBits(1) != 0;
  // The 4-bit count plus 2 is the width of every delta in this record: a stored 3 means 5-bit
  // signed deltas.
  const int n = static_cast<int>(r.ReadBits(4)) + 2;
  if (e.straight) {
    int32_t dx = 0, dy = 0;
    // A straight edge either carries both deltas, or a second flag picks a dy-only or a dx-only
    // move.
    if (r.ReadBits(1)) {
      dx = r.ReadSignedBits(n);
      dy = r.ReadSignedBits(n);
    } else if (r.ReadBits(1)) {
      dy = r.ReadSignedBits(n);
    } else {
      dx = r.ReadSignedBits(n);
    }
    e.x1 = penX + dx, e.y1 = penY + dy;
  } else {
    // A curve's control point is relative to the pen, and its anchor is relative to the control
    // point.
    e.cx = penX + r.ReadSignedBits(n);
    e.cy = penY + r.ReadSignedBits(n);
    e.x1 = e.cx + r.ReadSignedBits(n);
    e.y1 = e.cy + r.ReadSignedBits(n);
  }
  penX = e.x1, penY = e.y1;
}

// Holds two readers over one tag: start_ over the styles and start records, end_ over the end
// records. It also holds the style tables, the current indices and both pens. Run sets up both
// readers and must come before any other parsing step.
class MorphParser {
 public:
  MorphParser(const MorphSource& src, uint16_t ratio, const ShapeBuildOptions& opt,
              ShapeGeometry& geo)
      : src_(src), ratio_(ratio), opt_(opt), geo_(geo), edges_(geo.edges),
        stroker_(edges_, opt.aaFactor) {}

  void SetLargeCoordinates(bool on) { edges_.SetLargeCoordinates(on); }

  void Run() {
    // Reading stops at the tag end or at the bytes present so far, whichever is earlier. Fewer
    // than four bytes leave no room for the offset, and nothing is drawn.
    const MoviePos end = std::min(src_.end, src_.buffer->present);
    if (end < src_.body + 4) return;
    MovieReader r(src_.buffer, src_.body, src_.version, end);
    const uint32_t offset = r.ReadU32();
    // The offset counts from just after itself. MorphWriter writes it as the byte length of the
    // styles plus the start records, so this lands on the first end record.
    const int64_t endRecords = int64_t(r.position()) + offset;
    start_ = r;
    // The end records must lie inside the tag; without them there are no pairs to draw.
    if (endRecords >= end) return;
    end_ = MovieReader(src_.buffer, static_cast<MoviePos>(endRecords), src_.version, end);
    // The end list opens with its own 4-bit fill and line index widths.
    end_.InitBits();
    endFillBits_ = static_cast<int>(end_.ReadBits(4));
    endLineBits_ = static_cast<int>(end_.ReadBits(4));

    ParseStyles(end);
    WalkRecords();
    // Closes any stroke still open when the records end.
    stroker_.EndPath();
  }

 private:
  void ParseStyles(MoviePos end) {
    // A count is one byte, with 255 escaping to a 16-bit count, and is capped by the bytes left: a
    // count of 300 with 40 bytes left becomes 40.
    auto count = [&] {
      int n = start_.ReadU8();
      if (n == 255) n = start_.ReadU16();
      // Every style takes at least one byte.
      return std::min<int>(n, std::max<MoviePos>(0, end - start_.position()));
    };
    const int fillCount = count();
    // Style indices are 1-based; entry 0 of fills_ and lines_ stays the empty style.
    for (int i = 1; i <= fillCount && start_.position() < end; i++) fills_.push_back(ParseFill(i));
    const int lineCount = count();
    for (int i = 1; i <= lineCount && start_.position() < end; i++)
      lines_.push_back(ParseLine(int(fills_.size()) - 1 + i));
    // A clip layer paints every fill with one transparent mask record (unless fillOnly, which
    // keeps fills as parsed) and draws no lines. fillOnly or maskRecord alone also drop the lines.
    if (opt_.clipLayer) {
      if (!opt_.fillOnly) {
        ColorRecord& mask = NewRecord(0);
        mask.kind = ColorKind::ClipMask;
        mask.transparent = true;
        geo_.clipMask = &mask;
        for (size_t i = 1; i < fills_.size(); i++) fills_[i] = &mask;
      }
      for (auto& l : lines_) l = MorphLine{};
    } else if (opt_.fillOnly || opt_.maskRecord) {
      for (auto& l : lines_) l = MorphLine{};
    }
    // The style arrays are byte-aligned. The records after them are bit-packed and start with the
    // widths of the fill and line indices.
    start_.InitBits();
    fillBits_ = static_cast<int>(start_.ReadBits(4));
    lineBits_ = static_cast<int>(start_.ReadBits(4));
  }

  ColorRecord& NewRecord(uint32_t order) { return AddColorRecord(geo_, order, opt_); }
  void Finish(ColorRecord& rec) { FinishColorRecord(rec, opt_); }

  ColorRecord* ParseFill(int i) {
    ColorRecord& rec = NewRecord(i);
    const uint8_t type = start_.ReadU8();
    rec.fillType = type;
    // This colour remains when a bitmap fill's image cannot be found, since only a found image
    // switches the record to BitmapFill.
    rec.color = Pixel64::FromBGRA(0, 0, 255, 255);
    if (type & 0x10) {
      rec.kind = ColorKind::GradientFill;
      const Matrix sm = start_.ReadMatrix();
      const Matrix em = start_.ReadMatrix();
      rec.gradient.matrix = InterpolateAtRatio(sm, em, ratio_);
      const int count = start_.ReadU8();
      int kept = 0;
      for (int k = 0; k < count; k++) {
        const uint8_t sr = start_.ReadU8();
        const RGBA sc = start_.ReadRGBA();
        const uint8_t er = start_.ReadU8();
        const RGBA ec = start_.ReadRGBA();
        // Gradients hold at most eight points; further records are consumed and dropped.
        if (kept == GradientStyle::kMaxPoints) continue;
        // Transparency is judged on the raw start and end alpha of kept points, before
        // interpolation and the colour transform.
        if (sc.a < 255 || ec.a < 255) rec.transparent = true;
        RGBA c = InterpolateAtRatio(sc, ec, ratio_);
        if (!IsIdentity(opt_.cxform)) c = ApplyColorXform(opt_.cxform, c);
        rec.gradient.ratios[kept] = InterpolateAtRatio(sr, er, ratio_);
        rec.gradient.colors[kept] = c;
        kept++;
      }
      rec.gradient.count = static_cast<uint8_t>(kept);
      // A transform that may lower alpha also marks the record transparent.
      if (CanLowerAlpha(opt_.cxform)) rec.transparent = true;
    } else if (type & 0x40) {
      const uint16_t id = start_.ReadU16();
      const Matrix sm = start_.ReadMatrix();
      start_.ReadMatrix();  // a bitmap fill keeps its start matrix at every ratio
      const BitmapImage* image = opt_.lookupBitmap ? opt_.lookupBitmap(id) : nullptr;
      if (image) {
        rec.kind = ColorKind::BitmapFill;
        rec.bitmap.characterId = id;
        rec.bitmap.matrix = sm;
        rec.bitmap.image = image;
        rec.bitmap.cxform = opt_.cxform;
      }
    } else {
      const RGBA sc = start_.ReadRGBA();
      const RGBA ec = start_.ReadRGBA();
      SetSolidColor(rec, InterpolateAtRatio(sc, ec, ratio_), opt_.cxform);
    }
    Finish(rec);
    return &rec;
  }

  MorphLine ParseLine(int order) {
    ColorRecord& rec = NewRecord(order);
    const int32_t sw = start_.ReadU16();
    const int32_t ew = start_.ReadU16();
    const RGBA sc = start_.ReadRGBA();
    const RGBA ec = start_.ReadRGBA();
    SetSolidColor(rec, InterpolateAtRatio(sc, ec, ratio_), opt_.cxform);
    Finish(rec);
    // The width is interpolated in twips, then converted to device sub-pixels.
    return MorphLine{&rec, DeviceLineWidth(opt_.device, InterpolateAtRatio(sw, ew, ratio_))};
  }

  // The next edge of the end list; style changes met on the way are consumed (their moves
  // update the end pen). False when the list ends.
  bool NextEndEdge(EdgePoints& e) {
    // Style changes in the end list are skipped, but every field they carry must still be consumed
    // so the bit position stays in step.
    for (;;) {
      if (end_.ReadBits(1)) {
        ReadEdge(end_, endX_, endY_, e);
        return true;
      }
      const int flags = static_cast<int>(end_.ReadBits(5));
      // A new style array has no paired form: the list ends there.
      if (flags == 0 || (flags & 0x10)) return false;
      if (flags & 0x01) {
        const int n = static_cast<int>(end_.ReadBits(5));
        endX_ = end_.ReadSignedBits(n);
        endY_ = end_.ReadSignedBits(n);
      }
      // Index fields are read with the end list's own widths and thrown away; only the start list
      // chooses styles.
      if (flags & 0x02) end_.ReadBits(endFillBits_);
      if (flags & 0x04) end_.ReadBits(endFillBits_);
      if (flags & 0x08) end_.ReadBits(endLineBits_);
    }
  }

  void WalkRecords() {
    for (;;) {
      // A leading 0 bit marks a style change; flags of 0, or with bit 0x10, end the walk.
      if (start_.ReadBits(1) == 0) {
        const int flags = static_cast<int>(start_.ReadBits(5));
        if (flags == 0 || (flags & 0x10)) return;
        StyleChange(flags);
        continue;
      }
      EdgePoints s, e;
      ReadEdge(start_, penX_, penY_, s);
      // A start edge with no end partner ends the walk, so later start edges are not drawn.
      if (!NextEndEdge(e)) return;  // the pairs the end list has are drawn
      const Curve c = Interpolate(s, e);
      // An edge with no fill0 adds no fill edge but can still be stroked.
      if (edgeFills_.fill0)
        edges_.Add(edgeFills_.reversed ? c.Reversed() : c, edgeFills_.fill0, edgeFills_.fill1,
                   edgeFills_.rule);
      if (stroker_.InPath()) stroker_.AddSegment(c);
    }
  }

  void StyleChange(int flags) {
    if (flags & 0x01) {
      const int n = static_cast<int>(start_.ReadBits(5));
      penX_ = start_.ReadSignedBits(n);
      penY_ = start_.ReadSignedBits(n);
    }
    if (flags & 0x02) fill0Index_ = start_.ReadBits(fillBits_);
    if (flags & 0x04) fill1Index_ = start_.ReadBits(fillBits_);
    if (flags & 0x08) lineIndex_ = start_.ReadBits(lineBits_);
    if (flags & 0x06) {
      // An index past the table selects no style.
      ColorRecord* f0 = fill0Index_ < fills_.size() ? fills_[fill0Index_] : nullptr;
      ColorRecord* f1 = fill1Index_ < fills_.size() ? fills_[fill1Index_] : nullptr;
      if (f0 == f1) f1 = nullptr;  // the same style on both sides fills nothing twice
      edgeFills_ = SelectEdgeFills(f0, f1, opt_);
    }
    // A move or a line change ends the current stroke. A new path starts only when there is a line
    // record and fillOnly is off.
    if (flags & (0x01 | 0x08)) {
      stroker_.EndPath();
      const MorphLine l = lineIndex_ < lines_.size() ? lines_[lineIndex_] : MorphLine{};
      if (l.record && !opt_.fillOnly) stroker_.BeginPath(l.width, l.record);
    }
  }

  // A device point of the start shape and of the end shape, and the one between them.
  struct DevicePair {
    int32_t sx, sy, ex, ey;
  };
  // Both ends go through the full device mapping before blending, so interpolation happens in
  // device sub-pixels.
  DevicePair Map(Twips sx, Twips sy, Twips ex, Twips ey) const {
    DevicePair p;
    MapOutlinePoint(opt_, sx, sy, p.sx, p.sy);
    MapOutlinePoint(opt_, ex, ey, p.ex, p.ey);
    return p;
  }
  int32_t X(const DevicePair& p) const { return InterpolateAtRatio(p.sx, p.ex, ratio_); }
  int32_t Y(const DevicePair& p) const { return InterpolateAtRatio(p.sy, p.ey, ratio_); }

  Curve Interpolate(const EdgePoints& s, const EdgePoints& e) const {
    const DevicePair p0 = Map(s.x0, s.y0, e.x0, e.y0);
    const DevicePair p1 = Map(s.x1, s.y1, e.x1, e.y1);
    if (s.straight && e.straight) return Curve::Line(X(p0), Y(p0), X(p1), Y(p1));
    // A straight edge paired with a curve bends through its own midpoint.
    auto control = [&](const EdgePoints& edge, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       int32_t& cx, int32_t& cy) {
      if (edge.straight) {
        // Example: a straight edge from (0, 0) to (10, 4) gets control (5, 2), which keeps its
        // side of the quad straight.
        cx = (x0 + x1) >> 1;
        cy = (y0 + y1) >> 1;
      } else {
        MapOutlinePoint(opt_, edge.cx, edge.cy, cx, cy);
      }
    };
    DevicePair pc;
    control(s, p0.sx, p0.sy, p1.sx, p1.sy, pc.sx, pc.sy);
    control(e, p0.ex, p0.ey, p1.ex, p1.ey, pc.ex, pc.ey);
    return Curve::Quad(X(p0), Y(p0), X(pc), Y(pc), X(p1), Y(p1));
  }

  const MorphSource& src_;
  const uint16_t ratio_;
  const ShapeBuildOptions& opt_;
  ShapeGeometry& geo_;
  EdgeBuilder edges_;
  Stroker stroker_;
  MovieReader start_, end_;
  int fillBits_ = 0, lineBits_ = 0, endFillBits_ = 0, endLineBits_ = 0;
  std::vector<ColorRecord*> fills_{nullptr};  // entry 0 is none
  std::vector<MorphLine> lines_{MorphLine{}};
  // Indices persist between style changes; a change that does not set an index keeps its last
  // value.
  uint32_t fill0Index_ = 0, fill1Index_ = 0, lineIndex_ = 0;
  EdgeFills edgeFills_;
  Twips penX_ = 0, penY_ = 0, endX_ = 0, endY_ = 0;
};

}  // namespace

Rect MorphBoundsAt(const MorphSource& source, uint16_t ratio) {
  return InterpolateAtRatio(source.startBounds, source.endBounds, ratio);
}

std::unique_ptr<ShapeGeometry> BuildMorph(const MorphSource& source, uint16_t ratio,
                                          const ShapeBuildOptions& options) {
  // A source with no buffer builds nothing.
  if (!source.buffer) return nullptr;
  auto geo = std::make_unique<ShapeGeometry>();
  geo->backend = options.backend;
  MorphParser parser(source, ratio, options, *geo);
  // Every point lies between its start and end images, so both bounds together hold it.
  const Rect dev = UnionRect(TransformRect(options.device, source.startBounds),
                               TransformRect(options.device, source.endBounds));
  // The coordinate mode must be set before Run adds any edge.
  parser.SetLargeCoordinates(NeedsLargeCoordinates(dev));
  parser.Run();
  // Mask outlines are reoriented only after all edges exist.
  if (options.maskRecord) OrientMaskOutline(geo->edges);
  geo->ComputeBounds();
  return geo;
}

bool MorphContainsPoint(const MorphSource& source, uint16_t ratio, Twips x, Twips y) {
  ShapeBuildOptions opt;
  // Only the translation is set; the rest of the device matrix keeps the ShapeBuildOptions
  // default. fillOnly keeps strokes out, so only fills count.
  opt.device.tx = -x;  // the point becomes the origin
  opt.device.ty = -y;
  opt.fillOnly = true;
  auto geo = BuildMorph(source, ratio, opt);
  // The test then asks whether the origin is inside.
  return geo && HitTestGeometry(*geo, 0, 0);
}

}  // namespace vesper
