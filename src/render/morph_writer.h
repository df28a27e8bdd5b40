// Writes real DefineMorphShape bodies: paired fill and line styles, and the start and end
// records drawn with two ShapeWriters (the styles of the morph size their indexes). Used
// by tests, benchmarks and tools that make movies.
#pragma once

#include <cstdint>
#include <vector>

#include "base/records.h"
#include "render/shape_writer.h"

namespace vesper {

class MorphWriter {
 public:
  struct GradientPoint {
    uint8_t startRatio;
    RGBA startColor;
    uint8_t endRatio;
    RGBA endColor;
  };

  // Style indexes are 1-based, as in the records.
  int SolidFill(RGBA start, RGBA end);
  int GradientFill(const Matrix& start, const Matrix& end, const std::vector<GradientPoint>& points,
                   bool radial = false);
  int BitmapFill(uint16_t bitmapId, const Matrix& start, const Matrix& end, bool clipped);
  int LineStyle(uint16_t startWidth, uint16_t endWidth, RGBA start, RGBA end);

  // Draw the start and the end shape with these (style changes and edges only).
  ShapeWriter& start() { return start_; }
  ShapeWriter& end() { return end_; }

  // The whole tag body: id, start and end bounds, the end-records offset, the styles and
  // both record lists.
  std::vector<uint8_t> Body(uint16_t id) const;

 private:
  struct Fill {
    uint8_t type = 0;
    RGBA start, end;
    Matrix startMatrix, endMatrix;
    std::vector<GradientPoint> points;
    uint16_t bitmapId = 0;
  };
  struct Line {
    uint16_t startWidth, endWidth;
    RGBA start, end;
  };
  // Keeps both record writers' index widths in step with the morph's style counts.
  void CountStyle(bool fill, uint16_t startWidth = 0, uint16_t endWidth = 0);

  std::vector<Fill> fills_;
  std::vector<Line> lines_;
  ShapeWriter start_{32}, end_{32};
};

}  // namespace vesper
