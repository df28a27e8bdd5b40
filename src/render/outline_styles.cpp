/*
 * Holds the helpers each outline source calls while it builds geometry. Point mapping takes either
 * the exact-view path or the device matrix, and line widths are scaled from twips. Colour records
 * are appended to the geometry and then handed to the backend, and fills are chosen edge by edge.
 */
#include "render/outline_styles.h"

#include <algorithm>
#include <cmath>

#include "render/paint_backend.h"
#include "render/pixel64.h"

namespace vesper {

void MapOutlinePoint(const ShapeBuildOptions& opt, Twips x, Twips y, int32_t& dx, int32_t& dy) {
  if (opt.exactView.active()) {
    dx = opt.exactView.MapX(opt.stage.MapX(x, y));
    dy = opt.exactView.MapY(opt.stage.MapY(x, y));
    return;
  }
  dx = opt.device.MapX(x, y);
  dy = opt.device.MapY(x, y);
}

int32_t DeviceLineWidth(const Matrix& m, int32_t w) {
  double vx = (double(m.a) * w + double(m.c) * w) / 65536.0;
  double vy = (double(m.b) * w + double(m.d) * w) / 65536.0;
  // 46341/65536 is about 1/sqrt(2). With the identity matrix (a = d = 65536) and w = 20, the
  // vector (20, 20) has length 28.28 and comes out as 20.
  double len = std::hypot(vx, vy) * 46341.0 / 65536.0;
  // Very large scales are capped at a million sub-pixels before the cast.
  int32_t dw = static_cast<int32_t>(std::min(len, 1e6));
  if (w != 0 && dw < 1) dw = 1;
  return dw;
}

ColorRecord& AddColorRecord(ShapeGeometry& geometry, uint32_t order, const ShapeBuildOptions& options) {
  ColorRecord& rec = geometry.records.emplace_back();
  // Only the low 16 bits of the style number are kept.
  rec.order = order & 0xFFFF;
  rec.device = options.device;
  return rec;
}

void FinishColorRecord(ColorRecord& rec, const ShapeBuildOptions& options) {
  if (options.backend) options.backend->FinishRecord(rec);
}

void SetSolidColor(ColorRecord& rec, RGBA c, const ColorXform& cxform) {
  if (!IsIdentity(cxform)) c = ApplyColorXform(cxform, c);
  rec.kind = ColorKind::Solid;
  rec.color = Premultiply(c.b, c.g, c.r, c.a);
  rec.transparent = c.a < 255;
}

bool NeedsLargeCoordinates(const Rect& dev) {
  constexpr Twips kLimit = 32000 - 1024;
  return !dev.IsEmpty() &&
         (dev.xmin < -kLimit || dev.xmax > kLimit || dev.ymin < -kLimit || dev.ymax > kLimit);
}

EdgeFills SelectEdgeFills(ColorRecord* f0, ColorRecord* f1, const ShapeBuildOptions& opt) {
  EdgeFills out;
  if (opt.maskRecord) {
    // The fill on the right of an edge is the left fill of the reversed edge.
    const bool one = (f0 != nullptr) != (f1 != nullptr);
    // An edge with two fills or with none gets no fill here, so only one-fill edges, the outline
    // boundaries, feed the mask.
    out.fill0 = one ? opt.maskRecord : nullptr;
    out.reversed = f0 == nullptr;
    out.rule = FillRule::Winding;
    return out;
  }
  // A lone right-hand fill is moved into fill0.
  if (!f0 && f1) f0 = f1, f1 = nullptr;
  out.fill0 = f0;
  out.fill1 = f1;
  if (f0 && f1) out.rule = FillRule::BothFills;
  else out.rule = opt.singleFillWinding ? FillRule::Winding : FillRule::EvenOdd;
  return out;
}

}  // namespace vesper
