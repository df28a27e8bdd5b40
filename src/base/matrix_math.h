// Matrix arithmetic, all of it: composition of matrices and colour transforms without
// 32-bit overflow in the products, inversion, and the same matrices in doubles for
// callers that need more than 16.16 precision on the way.
#pragma once

#include <optional>

#include "base/records.h"

namespace vesper {

// The matrix that applies `inner` first, then `outer`.
Matrix Concat(const Matrix& inner, const Matrix& outer);
// The colour transform that applies `inner` first, then `outer`.
ColorXform Concat(const ColorXform& inner, const ColorXform& outer);

// A matrix in doubles: x' = a x + c y + tx, y' = b x + d y + ty, with a..d as plain
// factors (1.0, not 65536) and tx, ty in the units of the mapped coordinates.
struct AffineMap {
  double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  static AffineMap FromMatrix(const Matrix& m);
  double Determinant() const { return a * d - b * c; }
};
// The map that applies `first`, then `second`.
AffineMap Then(const AffineMap& first, const AffineMap& second);
// Whether a determinant is too small (below 1e-12) or not finite to invert. Every
// nonzero determinant of a 16.16 matrix is at least 2^-32, far above the limit.
bool IsSingular(double determinant);
// The inverse, or none for a singular map.
std::optional<AffineMap> Inverse(const AffineMap& m);

// The inverse matrix, saturated to 16.16 and twips; false (identity left in `out`) when
// `m` cannot be inverted.
bool InvertMatrix(const Matrix& m, Matrix& out);
// The point that `m` maps to (x, y), rounded to twips; false when `m` is singular or the
// point lies beyond +-2e9 twips.
bool InverseMapPoint(const Matrix& m, Twips x, Twips y, Twips& outX, Twips& outY);

}  // namespace vesper
