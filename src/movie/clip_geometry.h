// Geometry of display nodes as scripts see it: the transform a clip object keeps beside
// its node's matrix (scales, rotation and the two column angles), subtree bounds, and
// the mapping between a node's coordinates and the stage's.
#pragma once

#include <cstdint>

#include "base/matrix_math.h"
#include "base/records.h"
#include "movie/display_node.h"

namespace vesper {

// The five values a clip object keeps beside its node's matrix. Scripts of movies of
// version 5 and up read and write these, and the matrix is rebuilt from them, so a scale
// written as 50 reads back as exactly 50 instead of passing through 16.16.
struct StoredTransform {
  double xscale = 100;   // percent
  double yscale = 100;   // percent
  double rotation = 0;   // degrees, as written (not reduced)
  int32_t angleA = 0;    // 16.16 degrees: angle of the matrix x column (a, b)
  int32_t angleB = 0;    // 16.16 degrees: angle of (d, -c), the y column turned back by 90

  // The values the display list's matrix stands for.
  static StoredTransform FromMatrix(const Matrix& m);
  // Rebuilds a, b, c, d from the scales and rotation (translation unchanged). B - A keeps
  // a skew the timeline gave the matrix.
  void ApplyTo(Matrix& m) const;
};

// Length of a matrix column in 16.16 units, and its angle in degrees.
double ColumnLength(Fixed16 x, Fixed16 y);
double ColumnAngleDegrees(Fixed16 x, Fixed16 y);

// Rotation as scripts read it: fmod(r, 360) moved into [-180, 180].
double NormalizedRotation(double degrees);

// Version-4 forms, straight on the matrix. The x scale in percent from the x column
// length (capped at 21474836 in 16.16); a new x or y scale keeps the column's angle and is
// applied only when the length changes by more than 16 (1/4096 of 1.0).
double MatrixXScaleV4(const Matrix& m);
double MatrixYScaleV4(const Matrix& m);
void SetMatrixXScaleV4(Matrix& m, double percent);
void SetMatrixYScaleV4(Matrix& m, double percent);
// Both columns turned so that the x column points at `degrees`, keeping their lengths and
// the angle between them.
void SetMatrixRotationV4(Matrix& m, double degrees);

// A character's own bounds (twips); a morph shape's at the given ratio.
Rect CharacterBoundsAt(const CharacterDef& character, uint16_t ratio);

// Bounds of the node's content (drawn commands included) and every descendant's, each mapped through `toSpace`
// (which maps the node's own coordinates into the wanted space). Empty when nothing in the
// subtree has bounds.
Rect SubtreeBounds(const DisplayNode& node, const Matrix& toSpace);
// The node's own coordinates to the stage's (its matrix and every ancestor's).
Matrix NodeToStage(const DisplayNode& node);
// The bounding box of a rectangle mapped through a matrix.
Rect MapRect(const Matrix& m, const Rect& r);
// Combines two rectangles; an empty one contributes nothing.
Rect UnionRect(const Rect& a, const Rect& b);

}  // namespace vesper
