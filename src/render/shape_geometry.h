// What a display node owns once its shape is built: its paint records and the edges of
// its fills and strokes in device sub-pixels. Records live in a deque so the edges'
// pointers to them stay valid while the lists are built.
#pragma once

#include <deque>
#include <vector>

#include "render/color_record.h"
#include "render/edge.h"

namespace vesper {

class PaintBackend;

struct ShapeGeometry {
  std::deque<ColorRecord> records;  // in style order: fills, lines, then later style arrays
  std::vector<Edge> edges;
  ColorRecord* clipMask = nullptr;  // the shared record of a clipping layer's fills
  PaintBackend* backend = nullptr;  // releases the records' painting state
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // edge bounds, sub-pixels

  void ComputeBounds();

  ShapeGeometry() = default;
  ShapeGeometry(const ShapeGeometry&) = delete;
  ShapeGeometry& operator=(const ShapeGeometry&) = delete;
  ~ShapeGeometry();

  bool Empty() const { return records.empty() && edges.empty(); }
};

}  // namespace vesper
