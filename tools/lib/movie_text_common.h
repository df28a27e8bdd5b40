// Shared by the movie dumper and the movie assembler: tag header defaults and the
// widths of bit fields.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "movie/movie_writer.h"

namespace vesper::tools {

// Tags the player re-reads from their header (bitmaps, stream blocks) are written with
// the long header whatever their length.
inline bool AlwaysLongHeader(int code) {
  return code == 6 || code == 19 || code == 20 || code == 21 || code == 35 || code == 36;
}

inline int SignedWidth(std::initializer_list<int64_t> values) {
  int n = 0;
  for (int64_t v : values) n = std::max(n, MovieWriter::SignedBitsNeeded(static_cast<int32_t>(v)));
  return n;
}

inline bool FitsSigned(int64_t v, int bits) {
  if (bits <= 0) return v == 0;
  if (bits >= 32) return v >= INT32_MIN && v <= INT32_MAX;
  return v >= -(int64_t{1} << (bits - 1)) && v < (int64_t{1} << (bits - 1));
}

inline bool FitsUnsigned(int64_t v, int bits) {
  if (v < 0) return false;
  if (bits >= 32) return v <= UINT32_MAX;
  return v < (int64_t{1} << bits);
}

// Shape edges store widths as n + 2 in four bits.
inline int EdgeWidth(std::initializer_list<int64_t> values) { return std::max(2, SignedWidth(values)); }

}  // namespace vesper::tools
