// Writes the file encodings of the movie records: little-endian integers, bit fields,
// strings, Rect, Matrix, ColorXform and colours. The inverse of MovieReader.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/records.h"

namespace vesper {

class MovieWriter {
 public:
  void U8(uint32_t v);
  void U16(uint32_t v);
  void U32(uint32_t v);
  void S16(int32_t v) { U16(static_cast<uint16_t>(v)); }
  void Bytes(const uint8_t* data, size_t size);
  void Bytes(const std::vector<uint8_t>& data) { Bytes(data.data(), data.size()); }
  void String(std::string_view s);  // NUL-terminated

  // Bit fields, most significant bit first; FlushBits pads the last byte with zeros.
  void Bits(uint32_t value, int n);
  void SignedBits(int32_t value, int n) { Bits(static_cast<uint32_t>(value), n); }
  void FlushBits();

  void WriteRect(const Rect& r);
  void WriteMatrix(const Matrix& m);
  void WriteColorXform(const ColorXform& cx, bool withAlpha);
  void WriteRGB(const RGBA& c);
  void WriteRGBA(const RGBA& c);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }
  size_t size() const { return bytes_.size(); }

  // The fewest bits that hold `v` as a signed field (0 for 0).
  static int SignedBitsNeeded(int32_t v);
  // The fewest bits that hold `v` as an unsigned field.
  static int UnsignedBitsNeeded(uint32_t v);

 private:
  std::vector<uint8_t> bytes_;
  uint32_t bitBuf_ = 0;
  int bitCount_ = 0;  // bits waiting in bitBuf_, fewer than 8
};

}  // namespace vesper
