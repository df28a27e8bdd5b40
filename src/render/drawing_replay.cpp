/*
 * Turns drawing commands into a ShapeGeometry. DrawingReplay walks the commands once, tracking the
 * pen, the subpath start and the current fill and line styles. It maps each segment to device
 * space and sends it to the EdgeBuilder for fills and to the Stroker for lines. Paint records are
 * made the first time a segment needs one and are reused until a style command drops them.
 * ReplayDrawing sets up the geometry and computes its bounds. DrawingContainsPoint reuses it for
 * hit testing.
 */
#include "render/drawing_replay.h"

#include "render/edge_builder.h"
#include "render/hit_test.h"
#include "render/outline_styles.h"
#include "render/paint_backend.h"
#include "render/stroker.h"

namespace vesper {

namespace {

// Alpha percent (0..100) as a channel value: the integer part of percent x 2.55.
uint8_t AlphaOfPercent(int percent) { return static_cast<uint8_t>(percent * 255 / 100); }

// `rgb` packs 0xRRGGBB; for example 0x336699 at 50 percent gives r 0x33, g 0x66, b 0x99 and alpha
// 50 * 255 / 100 = 127.
RGBA ColorOf(int32_t rgb, int alphaPercent) {
  return RGBA{uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), AlphaOfPercent(alphaPercent)};
}

class DrawingReplay {
 public:
  DrawingReplay(const DrawingCommands& drawing, const ShapeBuildOptions& opt, ShapeGeometry& geo)
      : drawing_(drawing), opt_(opt), geo_(geo), edges_(geo.edges), stroker_(edges_, opt.aaFactor) {}

  void SetLargeCoordinates(bool on) { edges_.SetLargeCoordinates(on); }

  void Run() {
    // After the last command the open subpath is closed and the open stroke ended, so a drawing
    // that lacks a final EndFill still closes.
    for (const DrawCommand& c : drawing_.commands()) Step(c);
    CloseFill();
    stroker_.EndPath();
  }

 private:
  enum class FillKind : uint8_t { None, Solid, Gradient };

  void Step(const DrawCommand& c) {
    switch (c.op) {
      case DrawOp::Fill:
        // Closing first gives the previous subpath its closing edge in the old fill; clearing
        // fillRecord_ makes the next segment build a record with the new colour.
        CloseFill();
        fill_ = c.v[0] ? FillKind::Solid : FillKind::None;
        fillColor_ = ColorOf(c.v[1], c.v[2]);
        fillRecord_ = nullptr;
        break;
      case DrawOp::GradientFill:
        CloseFill();
        // An out-of-range gradient index turns the fill off, so FillRecord never indexes past
        // gradients().
        fill_ = c.v[0] && size_t(c.v[1]) < drawing_.gradients().size() ? FillKind::Gradient : FillKind::None;
        gradient_ = c.v[1];
        fillRecord_ = nullptr;
        break;
      case DrawOp::MoveTo:
        CloseFill();
        // Ending the stroke here keeps lines from joining across a move.
        stroker_.EndPath();
        penX_ = startX_ = c.v[0];
        penY_ = startY_ = c.v[1];
        break;
      case DrawOp::LineTo: {
        int32_t x0, y0, x1, y1;
        // The pen stays in twips and is mapped again for each segment, so MapOutlinePoint sees the
        // same inputs wherever a point is used.
        MapOutlinePoint(opt_, penX_, penY_, x0, y0);
        MapOutlinePoint(opt_, c.v[0], c.v[1], x1, y1);
        Segment(Curve::Line(x0, y0, x1, y1), true);
        penX_ = c.v[0], penY_ = c.v[1];
        break;
      }
      case DrawOp::CurveTo: {
        int32_t x0, y0, cx, cy, x1, y1;
        MapOutlinePoint(opt_, penX_, penY_, x0, y0);
        MapOutlinePoint(opt_, c.v[0], c.v[1], cx, cy);
        MapOutlinePoint(opt_, c.v[2], c.v[3], x1, y1);
        Segment(Curve::Quad(x0, y0, cx, cy, x1, y1), true);
        penX_ = c.v[2], penY_ = c.v[3];
        break;
      }
      case DrawOp::LineStyle:
        // The current stroke ends before the width and colour change, so it keeps its own width
        // and record.
        stroker_.EndPath();
        lineWidth_ = c.v[0];
        lineColor_ = ColorOf(c.v[1], c.v[2]);
        lineRecord_ = nullptr;
        break;
      case DrawOp::EndFill:
        CloseFill();
        fill_ = FillKind::None;
        fillRecord_ = nullptr;
        break;
      case DrawOp::CloseFill:
        CloseFill();
        break;
    }
  }

  // A filled subpath whose pen is not back at its start gets a straight edge home; the
  // next subpath starts where the pen is.
  void CloseFill() {
    if (fill_ != FillKind::None && (penX_ != startX_ || penY_ != startY_)) {
      int32_t x0, y0, x1, y1;
      MapOutlinePoint(opt_, penX_, penY_, x0, y0);
      MapOutlinePoint(opt_, startX_, startY_, x1, y1);
      // The closing edge is passed as not stroked, so it adds fill edges but never draws a line.
      Segment(Curve::Line(x0, y0, x1, y1), false);
    }
    // This runs even with no fill, so the next subpath starts at the current pen position.
    startX_ = penX_, startY_ = penY_;
  }

  void Segment(const Curve& c, bool stroked) {
    if (fill_ != FillKind::None) {
      // SelectEdgeFills decides the fill sides and rule; the edge is added only when it yields a
      // fill0, and its direction is flipped when it asks for that.
      const EdgeFills f = SelectEdgeFills(FillRecord(), nullptr, opt_);
      if (f.fill0) edges_.Add(f.reversed ? c.Reversed() : c, f.fill0, f.fill1, f.rule);
    }
    // No line is drawn for closing edges, when lines are off, for fill-only builds such as hit
    // tests, or when building a mask.
    if (!stroked || lineWidth_ == DrawingCommands::kLinesOff || opt_.fillOnly || opt_.maskRecord)
      return;
    // The stroke begins at its first stroked segment, with the width taken through the device
    // matrix.
    if (!stroker_.InPath()) stroker_.BeginPath(DeviceLineWidth(opt_.device, lineWidth_), LineRecord());
    stroker_.AddSegment(c);
  }

  ColorRecord& NewRecord() {
    ColorRecord& rec = geo_.records.emplace_back();
    // Each record gets the next order number, capped at 0xFFFF so it stays in the low 16 bits;
    // later records paint above earlier ones.
    rec.order = std::min<uint32_t>(++order_, 0xFFFF);
    rec.device = opt_.device;
    return rec;
  }

  void Finish(ColorRecord& rec) {
    if (opt_.backend) opt_.backend->FinishRecord(rec);
  }

  ColorRecord* FillRecord() {
    if (fillRecord_) return fillRecord_;
    ColorRecord& rec = NewRecord();
    if (fill_ == FillKind::Gradient) {
      const DrawGradient& g = drawing_.gradients()[size_t(gradient_)];
      rec.kind = ColorKind::GradientFill;
      rec.fillType = g.type;
      rec.color = Pixel64::FromBGRA(0, 0, 255, 255);
      rec.gradient.matrix = g.matrix;
      // The count is capped at kMaxPoints so the ratio and colour arrays are not overrun.
      rec.gradient.count = std::min<uint8_t>(g.count, GradientStyle::kMaxPoints);
      for (int i = 0; i < rec.gradient.count; i++) {
        RGBA c = g.colors[i];
        if (c.a < 255) rec.transparent = true;
        if (!IsIdentity(opt_.cxform)) c = ApplyColorXform(opt_.cxform, c);
        rec.gradient.ratios[i] = g.ratios[i];
        rec.gradient.colors[i] = c;
      }
      if (CanLowerAlpha(opt_.cxform)) rec.transparent = true;
    } else {
      SetSolidColor(rec, fillColor_, opt_.cxform);
    }
    Finish(rec);
    fillRecord_ = &rec;
    return fillRecord_;
  }

  ColorRecord* LineRecord() {
    if (lineRecord_) return lineRecord_;
    ColorRecord& rec = NewRecord();
    SetSolidColor(rec, lineColor_, opt_.cxform);
    Finish(rec);
    lineRecord_ = &rec;
    return lineRecord_;
  }

  const DrawingCommands& drawing_;
  const ShapeBuildOptions& opt_;
  ShapeGeometry& geo_;
  EdgeBuilder edges_;
  Stroker stroker_;
  Twips penX_ = 0, penY_ = 0, startX_ = 0, startY_ = 0;
  FillKind fill_ = FillKind::None;
  RGBA fillColor_;
  int32_t gradient_ = 0;
  ColorRecord* fillRecord_ = nullptr;
  int32_t lineWidth_ = DrawingCommands::kLinesOff;
  RGBA lineColor_;
  ColorRecord* lineRecord_ = nullptr;
  uint32_t order_ = 0;
};

}  // namespace

std::unique_ptr<ShapeGeometry> ReplayDrawing(const DrawingCommands& drawing,
                                             const ShapeBuildOptions& options) {
  auto geo = std::make_unique<ShapeGeometry>();
  geo->backend = options.backend;
  DrawingReplay replay(drawing, options, *geo);
  // The large-coordinate mode is chosen from the drawing's bounds in device space before any edge
  // is added.
  replay.SetLargeCoordinates(NeedsLargeCoordinates(TransformRect(options.device, drawing.bounds())));
  replay.Run();
  // Mask outlines are reoriented only after every edge exists.
  if (options.maskRecord) OrientMaskOutline(geo->edges);
  geo->ComputeBounds();
  return geo;
}

bool DrawingContainsPoint(const DrawingCommands& drawing, Twips x, Twips y) {
  ShapeBuildOptions opt;
  // Offsetting the device matrix by the point puts (x, y) at the device origin, so the hit test
  // below checks (0, 0).
  opt.device.tx = -x;  // the point becomes the origin
  opt.device.ty = -y;
  opt.fillOnly = true;
  auto geo = ReplayDrawing(drawing, opt);
  return geo && HitTestGeometry(*geo, 0, 0);
}

}  // namespace vesper
