// Writes real DefineShape bodies (tags 2, 22 and 32) from drawing calls: style arrays,
// style changes, straight and curved edges, new style arrays. Used by tests, benchmarks
// and tools that make movies.
#pragma once

#include <cstdint>
#include <vector>

#include "base/records.h"

namespace vesper {

class MovieWriter;

class ShapeWriter {
 public:
  struct GradientPoint {
    uint8_t ratio;
    RGBA color;
  };

  // tagCode 2 or 22 writes RGB colours, 32 RGBA.
  explicit ShapeWriter(int tagCode = 32) : tagCode_(tagCode) { sets_.emplace_back(); }

  int tagCode() const { return tagCode_; }

  // Style indexes are 1-based within the current style array.
  int SolidFill(RGBA color);
  int LinearGradientFill(const Matrix& m, const std::vector<GradientPoint>& points,
                         bool radial = false);
  int BitmapFill(uint16_t bitmapId, const Matrix& m, bool clipped);
  int LineStyle(uint16_t widthTwips, RGBA color);
  // Writes style counts with the 255 escape even when they are small.
  void ForceCountEscape(bool on) { sets_.back().escape = on; }

  // Starts a new style array; styles added afterwards go into it.
  void NewStyles();
  void MoveTo(Twips x, Twips y);
  void SetFill0(int index);
  void SetFill1(int index);
  void SetLine(int index);
  void LineTo(Twips x, Twips y);
  void CurveTo(Twips cx, Twips cy, Twips x, Twips y);

  // Drawing helpers: a closed polygon, a rectangle, and a circle of eight quadratics.
  void Rectangle(Twips x0, Twips y0, Twips x1, Twips y1);
  void Circle(Twips cx, Twips cy, Twips r);

  // The whole tag body: id, bounds, styles and shape records.
  std::vector<uint8_t> Body(uint16_t id) const;
  // Only the two index widths and the shape records (a morph shape's start or end list),
  // for a writer with one style array; the styles only size the indexes.
  std::vector<uint8_t> Records() const;
  Rect bounds() const;

 private:
  struct Fill {
    uint8_t type = 0;
    RGBA color;
    Matrix matrix;
    std::vector<GradientPoint> points;
    uint16_t bitmapId = 0;
  };
  struct Line {
    uint16_t width;
    RGBA color;
  };
  struct StyleSet {
    std::vector<Fill> fills;
    std::vector<Line> lines;
    bool escape = false;
  };
  enum class Op : uint8_t { Move, Fill0, Fill1, LineStyle, NewStyles, Line, Curve };
  struct Record {
    Op op;
    int32_t a = 0, b = 0, c = 0, d = 0;
  };

  void Grow(Twips x, Twips y, Twips margin = 0);
  void WriteStylesAndRecords(MovieWriter& w, bool styles) const;

  int tagCode_;
  std::vector<StyleSet> sets_;
  std::vector<Record> records_;
  Twips penX_ = 0, penY_ = 0;
  Twips xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
  bool hasBounds_ = false;
  Twips maxLineWidth_ = 0;
};

}  // namespace vesper
