// Turns a line path into filled outlines. Every piece of the outline (one quadrilateral
// per segment, a pie at every join, a half disc at every cap) is a closed loop with the
// same orientation, and all of them are filled with the Winding rule, so overlapping
// pieces (inner sides of sharp corners, self-crossing paths) unite instead of cancelling.
#pragma once

#include <cstdint>
#include <vector>

#include "render/edge_builder.h"

namespace vesper {

class Stroker {
 public:
  static constexpr int kMaxThickSplit = 5;

  // `dropSharedSides` off keeps every piece's edges: the plain reference the tests
  // compare the dropping outline with.
  Stroker(EdgeBuilder& builder, int aaFactor, bool dropSharedSides = true)
      : builder_(builder), aa_(aaFactor), dropSharedSides_(dropSharedSides) {}

  // width in device sub-pixels; a width below the anti-aliasing factor is raised to it,
  // so no line is thinner than one device pixel.
  void BeginPath(int32_t width, ColorRecord* record);
  void AddSegment(Curve c);
  void EndPath();
  bool InPath() const { return record_ != nullptr; }

 private:
  struct Vec {
    double x = 0, y = 0;
  };
  struct Side {  // one end of a segment: the vertex, both displaced points, the tangent
    int32_t vx = 0, vy = 0;
    int32_t px = 0, py = 0;  // vertex + normal
    int32_t mx = 0, my = 0;  // vertex - normal
    Vec tangent;             // unit direction of travel
  };

  void AddThick(const Curve& c, int level);
  void AddThin(const Curve& c, int level);
  void AddThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void Join(const Side& prev, const Side& next);
  void Cap(const Side& end, bool atStart);
  void Dot();
  // Appends an arc around (vx, vy) from p to q the short way, quadratics of at most 45 deg.
  void Arc(int32_t vx, int32_t vy, int32_t px, int32_t py, int32_t qx, int32_t qy);
  void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    piece_.push_back(Curve::Line(x0, y0, x1, y1));
  }
  // Adds the collected closed loop to the path's outline with positive orientation.
  void FlushPiece();
  // Hands the path's outline to the builder. A straight edge and its exact reverse add
  // nothing to any winding number (the sides shared by consecutive pieces of a curve),
  // so such pairs are dropped: fewer edges, the same picture.
  void EmitOutline();
  void Remember(const Side& start, const Side& end);

  EdgeBuilder& builder_;
  int aa_;
  bool dropSharedSides_;
  ColorRecord* record_ = nullptr;
  int32_t width_ = 0;
  bool thick_ = false;
  bool hasPoint_ = false;
  int32_t pointX_ = 0, pointY_ = 0;
  int segments_ = 0;
  Side first_, last_;
  std::vector<Curve> piece_;
  std::vector<Curve> outline_;
  std::vector<uint32_t> lineOrder_;  // scratch for EmitOutline
  std::vector<bool> dropped_;        // scratch for EmitOutline
};

}  // namespace vesper
