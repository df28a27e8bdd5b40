// Most-significant-bit-first reader over a byte range with a bit limit. Reads past the
// limit return zero bits and mark the reader overrun, so hostile lengths never read
// outside the buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesper::mp3 {

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t sizeBytes)
      : data_(data), limitBits_(sizeBytes * 8) {}

  // Reads `count` (0..24) bits.
  uint32_t Read(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | ReadBit();
    return value;
  }
  uint32_t ReadBit() {
    if (position_ >= limitBits_) {
      overrun_ = true;
      ++position_;
      return 0;
    }
    uint32_t bit = (data_[position_ >> 3] >> (7 - (position_ & 7))) & 1;
    ++position_;
    return bit;
  }
  size_t position() const { return position_; }
  // Moves to `bit`; a position past the limit only makes later reads zero.
  void Seek(size_t bit) { position_ = bit; }
  // Lowers the limit (never raises it past the data).
  void Limit(size_t bit) {
    if (bit < limitBits_) limitBits_ = bit;
  }
  size_t limit() const { return limitBits_; }
  bool overrun() const { return overrun_; }

 private:
  const uint8_t* data_;
  size_t limitBits_;
  size_t position_ = 0;
  bool overrun_ = false;
};

}  // namespace vesper::mp3
