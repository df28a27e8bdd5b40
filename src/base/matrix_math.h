// Composition of matrices and colour transforms, and their inverse, without 32-bit
// overflow in the products.
#pragma once

#include "base/records.h"

namespace vesper {

// The matrix that applies `inner` first, then `outer`.
Matrix Concat(const Matrix& inner, const Matrix& outer);
// The colour transform that applies `inner` first, then `outer`.
ColorXform Concat(const ColorXform& inner, const ColorXform& outer);

}  // namespace vesper
