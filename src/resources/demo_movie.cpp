#include "resources/demo_movie.h"

#include <cstddef>

namespace vesper {

// Assembled from src/resources/demo.qmvs at build time.
extern const unsigned char kDemoMovieBytes[];
extern const size_t kDemoMovieBytesSize;

std::vector<uint8_t> BuiltInDemoMovie() {
  return std::vector<uint8_t>(kDemoMovieBytes, kDemoMovieBytes + kDemoMovieBytesSize);
}

}  // namespace vesper
