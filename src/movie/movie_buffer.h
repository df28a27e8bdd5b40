// The bytes of one movie: a contiguous buffer that grows as bytes arrive. Everything that
// refers into a movie keeps positions (byte offsets), never pointers, because the storage
// may move when it grows.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace vesper {

// Positions and lengths inside a movie. Movies are capped well below 2^31 bytes
// (kMaxMovieBytes), so every position fits.
using MoviePos = int32_t;

// The largest movie body the player accepts, in bytes once uncompressed. A load that
// grows past it fails with an out-of-memory error instead of exhausting the machine.
constexpr MoviePos kMaxMovieBytes = 512 * 1024 * 1024;

class MovieBuffer {
 public:
  MoviePos present = 0;  // bytes [0, present) are valid

  const uint8_t* data() const { return bytes_.get(); }
  uint8_t* data() { return bytes_.get(); }
  MoviePos capacity() const { return capacity_; }

  // Makes room for `size` bytes, keeping the present ones; new bytes are left
  // uninitialised (they are written before they count as present). False when memory
  // cannot be had.
  bool Reserve(MoviePos size) {
    if (size <= capacity_) return true;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
    if (!grown) return false;
    if (present > 0) std::memcpy(grown.get(), bytes_.get(), static_cast<size_t>(present));
    bytes_ = std::move(grown);
    capacity_ = size;
    return true;
  }

  static MovieBuffer FromBytes(const std::vector<uint8_t>& bytes) {
    MovieBuffer b;
    b.Reserve(static_cast<MoviePos>(bytes.size()));
    if (!bytes.empty()) std::memcpy(b.data(), bytes.data(), bytes.size());
    b.present = static_cast<MoviePos>(bytes.size());
    return b;
  }

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  MoviePos capacity_ = 0;
};

}  // namespace vesper
