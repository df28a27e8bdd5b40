#include "resources/bootstrap_movie.h"

#include <cstddef>
#include <vector>

#include "movie/movie_builder.h"

namespace vesper {

// Compiled from src/resources/bootstrap.script at build time (an uncompressed movie).
extern const unsigned char kBootstrapMovieBytes[];
extern const size_t kBootstrapMovieBytesSize;

std::span<const uint8_t> BootstrapMovie() {
  static const std::vector<uint8_t> compressed =
      ZlibCompress(kBootstrapMovieBytes, kBootstrapMovieBytesSize);
  return compressed;
}

}  // namespace vesper
