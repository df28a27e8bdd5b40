/*
 * Collects paired morph styles, builds matching start and end shapes, and serialises them as a
 * morph body. Each style added here also adds a placeholder style to both shapes, so the indices
 * used while drawing them agree with the 1-based indices returned here. Body writes the id, both
 * shapes' bounds, the offset, the styles, and the two record lists, in the order MorphParser reads
 * them.
 */
#include "render/morph_writer.h"

#include "movie/movie_writer.h"

namespace vesper {

// Placeholder styles carry no colour; they keep each shape's style count in step with this
// writer's.
void MorphWriter::CountStyle(bool fill, uint16_t startWidth, uint16_t endWidth) {
  if (fill) {
    start_.SolidFill(RGBA{});
    end_.SolidFill(RGBA{});
    return;
  }
  // The widths widen each side's bounds by half a line.
  start_.LineStyle(startWidth, RGBA{});
  end_.LineStyle(endWidth, RGBA{});
}

int MorphWriter::SolidFill(RGBA start, RGBA end) {
  Fill f;
  f.start = start;
  f.end = end;
  fills_.push_back(f);
  CountStyle(true);
  // Indices are 1-based: the first fill returns 1, since index 0 means no style.
  return static_cast<int>(fills_.size());
}

int MorphWriter::GradientFill(const Matrix& start, const Matrix& end,
                              const std::vector<GradientPoint>& points, bool radial) {
  Fill f;
  f.type = radial ? 0x12 : 0x10;
  f.startMatrix = start;
  f.endMatrix = end;
  f.points = points;
  fills_.push_back(f);
  CountStyle(true);
  return static_cast<int>(fills_.size());
}

int MorphWriter::BitmapFill(uint16_t bitmapId, const Matrix& start, const Matrix& end, bool clipped) {
  Fill f;
  f.type = clipped ? 0x41 : 0x40;
  f.bitmapId = bitmapId;
  f.startMatrix = start;
  f.endMatrix = end;
  fills_.push_back(f);
  CountStyle(true);
  return static_cast<int>(fills_.size());
}

int MorphWriter::LineStyle(uint16_t startWidth, uint16_t endWidth, RGBA start, RGBA end) {
  lines_.push_back(Line{startWidth, endWidth, start, end});
  CountStyle(false, startWidth, endWidth);
  // Like fills, the first line style returns 1.
  return static_cast<int>(lines_.size());
}

std::vector<uint8_t> MorphWriter::Body(uint16_t id) const {
  MovieWriter styles;
  auto count = [&](size_t n) {
    // 255 is the escape value, so a count of 255 or more is written as 255 followed by the 16-bit
    // count.
    if (n >= 255) {
      styles.U8(255);
      styles.U16(static_cast<uint32_t>(n));
    } else {
      styles.U8(static_cast<uint32_t>(n));
    }
  };
  count(fills_.size());
  for (const Fill& f : fills_) {
    styles.U8(f.type);
    if (f.type & 0x10) {
      styles.WriteMatrix(f.startMatrix);
      styles.WriteMatrix(f.endMatrix);
      styles.U8(static_cast<uint32_t>(f.points.size()));
      for (const GradientPoint& p : f.points) {
        styles.U8(p.startRatio);
        styles.WriteRGBA(p.startColor);
        styles.U8(p.endRatio);
        styles.WriteRGBA(p.endColor);
      }
    } else if (f.type & 0x40) {
      styles.U16(f.bitmapId);
      styles.WriteMatrix(f.startMatrix);
      styles.WriteMatrix(f.endMatrix);
    } else {
      styles.WriteRGBA(f.start);
      styles.WriteRGBA(f.end);
    }
  }
  count(lines_.size());
  for (const Line& l : lines_) {
    styles.U16(l.startWidth);
    styles.U16(l.endWidth);
    styles.WriteRGBA(l.start);
    styles.WriteRGBA(l.end);
  }
  // Each side's records come from its own shape, drawn with the placeholder styles.
  const std::vector<uint8_t> startRecords = start_.Records();
  const std::vector<uint8_t> endRecords = end_.Records();

  MovieWriter w;
  w.U16(id);
  w.WriteRect(start_.bounds());
  w.WriteRect(end_.bounds());
  // The offset covers the styles plus the start records, so a reader that adds it to the position
  // after this field reaches the end records.
  w.U32(static_cast<uint32_t>(styles.size() + startRecords.size()));
  w.Bytes(styles.bytes());
  w.Bytes(startRecords);
  w.Bytes(endRecords);
  return w.Take();
}

}  // namespace vesper
