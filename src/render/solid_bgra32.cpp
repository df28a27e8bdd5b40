/*
 * Paints flat colours into 32-bit pixel rows and converts spans between those rows and 64-bit
 * working pixels. FinishRecord points every record at the one shared solid painter, first giving
 * gradient and bitmap records an opaque colour, so each record paints its own color field.
 */
#include "render/solid_bgra32.h"

#include <algorithm>
#include <cstring>

namespace vesper {

namespace {
uint32_t* Row32(const BitmapTarget& dst, int y) {
  return reinterpret_cast<uint32_t*>(dst.Row(y));
}
}  // namespace

void SolidSpanPainter::PaintSpan(ColorRecord& rec, const BitmapTarget& dst, int y, int x0,
                                 int x1) {
  uint32_t* row = Row32(dst, y);
  // x1 is exclusive, and the colour is packed once for the whole span.
  std::fill(row + x0, row + x1, PackBGRA32(rec.color));
}

void SolidSpanPainter::BlendSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) {
  Pixel64 c = rec.color;
  // buf starts at pixel x0, so it is indexed from 0.
  for (int i = 0, n = x1 - x0; i < n; i++) buf[i] = BlendOver(c, buf[i]);
}

void SolidSpanPainter::FillSpan(ColorRecord& rec, int y, int x0, int x1, Pixel64* buf) {
  std::fill(buf, buf + (x1 - x0), rec.color);
}

void Bgra32Backend::FinishRecord(ColorRecord& rec) {
  if (rec.kind == ColorKind::GradientFill || rec.kind == ColorKind::BitmapFill) {
    rec.color = Pixel64::FromBGRA(0, 0, 255, 255);
    rec.transparent = false;
  }
  rec.painter = &solid_;
}

void Bgra32Backend::ReadSpan(const BitmapTarget& dst, int y, int x0, int n, Pixel64* out) {
  const uint32_t* row = Row32(dst, y) + x0;
  // Converts n packed pixels from x0 into working pixels.
  for (int i = 0; i < n; i++) out[i] = UnpackBGRA32(row[i]);
}

void Bgra32Backend::WriteSpan(const BitmapTarget& dst, int y, int x0, int n, const Pixel64* in) {
  uint32_t* row = Row32(dst, y) + x0;
  for (int i = 0; i < n; i++) row[i] = PackBGRA32(in[i]);
}

void Bgra32Backend::FillColor(const BitmapTarget& dst, int y, int x0, int n, Pixel64 color) {
  uint32_t* row = Row32(dst, y) + x0;
  std::fill(row, row + n, PackBGRA32(color));
}

}  // namespace vesper
