// The bytes of one movie: a contiguous buffer that grows as bytes arrive. Everything that
// refers into a movie keeps positions (byte offsets), never pointers, because the storage
// may move when it grows.
#pragma once

#include <cstdint>
#include <vector>

namespace vesper {

// Positions and lengths inside a movie. Movies are capped well below 2^31 bytes
// (kMaxMovieBytes), so every position fits.
using MoviePos = int32_t;

// The largest movie body the player accepts, in bytes once uncompressed. A load that
// grows past it fails with an out-of-memory error instead of exhausting the machine.
constexpr MoviePos kMaxMovieBytes = 512 * 1024 * 1024;

struct MovieBuffer {
  std::vector<uint8_t> storage;  // allocated bytes; only the first `present` are valid
  MoviePos present = 0;

  const uint8_t* data() const { return storage.data(); }

  static MovieBuffer FromBytes(std::vector<uint8_t> bytes) {
    MovieBuffer b;
    b.present = static_cast<MoviePos>(bytes.size());
    b.storage = std::move(bytes);
    return b;
  }
};

}  // namespace vesper
