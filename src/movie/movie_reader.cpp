/*
 * Reads little-endian integers, strings, colours and bit-packed records from a MovieBuffer at a
 * byte position. Every read is bounded by the smallest of three limits: the present bytes, the
 * declared-length limit, and the end of the current tag body, which ReadTagHeader sets. A read
 * that does not fit returns zero or empty instead of failing, and the plain reads move the
 * position up to the bound. ReadTagHeader scans tags incrementally and rewinds when a tag is not
 * yet fully present.
 */
#include "movie/movie_reader.h"

#include <algorithm>
#include <cstring>

namespace vesper {

// bodyEnd_ is kNoLimit outside a tag, so then only the present bytes and the declared limit apply.
MoviePos MovieReader::ReadBound() const {
  MoviePos present = buffer_ ? buffer_->present : 0;
  return std::min({present, limit_, bodyEnd_});
}

// Leaves any tag body, so reads are bounded only by the buffer and the limit, and drops pending
// bits.
void MovieReader::Seek(MoviePos pos) {
  pos_ = pos;
  bodyEnd_ = kNoLimit;
  bitCount_ = 0;
}

uint8_t MovieReader::ReadU8() {
  MoviePos bound = ReadBound();
  // A failed read moves the position forward to the bound, never back, so a caller can see
  // exhaustion from position(); a negative position stays as it is.
  if (pos_ < 0 || pos_ >= bound) {
    if (pos_ >= 0) pos_ = std::max(pos_, bound);
    return 0;
  }
  return buffer_->data()[pos_++];
}

uint16_t MovieReader::ReadU16() {
  MoviePos bound = ReadBound();
  // 64-bit arithmetic keeps pos_ + 2 from overflowing near the 31-bit position range.
  if (pos_ < 0 || static_cast<int64_t>(pos_) + 2 > bound) {
    if (pos_ >= 0) pos_ = std::max(pos_, bound);
    return 0;
  }
  const uint8_t* p = buffer_->data() + pos_;
  pos_ += 2;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t MovieReader::ReadU32() {
  uint32_t low = ReadU16();
  uint32_t high = ReadU16();
  return low | (high << 16);
}

// Unlike ReadU8, a failed checked read leaves the position where it was.
uint8_t MovieReader::ReadU8Checked() {
  if (pos_ < 0 || pos_ >= ReadBound()) return 0;
  return buffer_->data()[pos_++];
}

uint16_t MovieReader::ReadU16Checked() {
  if (pos_ < 0 || static_cast<int64_t>(pos_) + 2 > ReadBound()) return 0;
  return ReadU16();
}

// Returns how many bytes were copied, which is fewer than `n` when the bound comes first.
int MovieReader::ReadBytes(uint8_t* out, int n) {
  MoviePos bound = ReadBound();
  if (n <= 0 || pos_ < 0 || pos_ >= bound) return 0;
  int count = static_cast<int>(std::min<int64_t>(n, bound - pos_));
  std::memcpy(out, buffer_->data() + pos_, static_cast<size_t>(count));
  pos_ += count;
  return count;
}

void MovieReader::Skip(int n) {
  if (n <= 0 || pos_ < 0) return;
  pos_ = static_cast<MoviePos>(std::min<int64_t>(static_cast<int64_t>(pos_) + n, ReadBound()));
}

// Reads up to a NUL and consumes it; with no NUL before the bound, the rest up to the bound is
// returned and the position ends at the bound.
std::string MovieReader::ReadString() {
  MoviePos bound = ReadBound();
  if (pos_ < 0 || pos_ >= bound) return {};
  const uint8_t* start = buffer_->data() + pos_;
  const void* nul = std::memchr(start, 0, static_cast<size_t>(bound - pos_));
  if (!nul) {
    std::string s(reinterpret_cast<const char*>(start), static_cast<size_t>(bound - pos_));
    pos_ = bound;
    return s;
  }
  size_t len = static_cast<const uint8_t*>(nul) - start;
  pos_ += static_cast<MoviePos>(len + 1);
  return std::string(reinterpret_cast<const char*>(start), len);
}

std::optional<std::string> MovieReader::ReadStringChecked() {
  // Only the declared limit is checked here; a position inside the limit but past the present
  // bytes or the tag end gives an empty string, not nullopt.
  if (pos_ < 0 || pos_ > limit_) return std::nullopt;
  return ReadString();
}

void MovieReader::SkipString() { ReadString(); }

// Bits are taken most significant first, refilling one byte at a time through ReadU8, so bits past
// the bound read as zero. Example: byte 0b10110000 and ReadBits(5) gives 0b10110 = 22, with 3 bits
// left buffered.
uint32_t MovieReader::ReadBits(int n) {
  if (n <= 0) return 0;
  n = std::min(n, 32);
  uint32_t result = 0;
  while (n > 0) {
    if (bitCount_ == 0) {
      bitBuf_ = ReadU8();
      bitCount_ = 8;
    }
    int take = std::min(n, bitCount_);
    uint32_t bits = (bitBuf_ >> (bitCount_ - take)) & ((1u << take) - 1);
    result = (result << take) | bits;  // take <= 8
    bitCount_ -= take;
    n -= take;
  }
  return result;
}

int32_t MovieReader::ReadSignedBits(int n) {
  if (n <= 0) return 0;
  uint32_t v = ReadBits(n);
  // Sign extension from the top bit: with n = 5, the bits 0b11110 (30) become -2.
  if (n < 32 && (v & (1u << (n - 1)))) v |= ~0u << n;
  return static_cast<int32_t>(v);
}

Rect MovieReader::ReadRect() {
  InitBits();
  // A 5-bit field gives the width of each of the four coordinates; a width of 0 reads all four as
  // 0.
  int n = static_cast<int>(ReadBits(5));
  Rect r;
  r.xmin = ReadSignedBits(n);
  r.xmax = ReadSignedBits(n);
  r.ymin = ReadSignedBits(n);
  r.ymax = ReadSignedBits(n);
  InitBits();
  return r;
}

Matrix MovieReader::ReadMatrix() {
  InitBits();
  Matrix m;
  // The scale pair and the rotate/skew pair each follow a presence bit; the translation pair is
  // always there.
  if (ReadBits(1)) {
    int n = static_cast<int>(ReadBits(5));
    m.a = ReadSignedBits(n);
    m.d = ReadSignedBits(n);
  }
  if (ReadBits(1)) {
    int n = static_cast<int>(ReadBits(5));
    m.b = ReadSignedBits(n);
    m.c = ReadSignedBits(n);
  }
  int n = static_cast<int>(ReadBits(5));
  m.tx = ReadSignedBits(n);
  m.ty = ReadSignedBits(n);
  InitBits();
  return m;
}

ColorXform MovieReader::ReadColorXform(bool withAlpha) {
  InitBits();
  ColorXform cx;
  // The first bit read means add terms, the second multiply terms, so the 2-bit value
  // equals the in-memory flags word (add = 2, multiply = 1).
  cx.flags = static_cast<uint16_t>(ReadBits(2));
  int n = static_cast<int>(ReadBits(4));
  auto term = [&] { return static_cast<int16_t>(ReadSignedBits(n)); };
  if (cx.flags & ColorXform::kHasMul) {
    cx.rMul = term();
    cx.gMul = term();
    cx.bMul = term();
    if (withAlpha) cx.aMul = term();
  }
  if (cx.flags & ColorXform::kHasAdd) {
    cx.rAdd = term();
    cx.gAdd = term();
    cx.bAdd = term();
    if (withAlpha) cx.aAdd = term();
  }
  InitBits();
  return cx;
}

RGBA MovieReader::ReadRGB() {
  RGBA c;
  c.r = ReadU8();
  c.g = ReadU8();
  c.b = ReadU8();
  c.a = 255;
  return c;
}

RGBA MovieReader::ReadRGBA() {
  RGBA c = ReadRGB();
  c.a = ReadU8();
  return c;
}

Color16 MovieReader::ReadColor16(bool withAlpha) {
  RGBA c = withAlpha ? ReadRGBA() : ReadRGB();
  // Color16 stores its components in blue, green, red, alpha order.
  return Color16{c.b, c.g, c.r, c.a};
}

// Returns the tag code, or kTagNeedMoreData or kTagPastEnd. When more data is needed, the position
// is back at the tag start, so the call can be repeated once more bytes arrive. On success, body
// reads stop at the tag end until the next header or Seek. Example: the u16 0x0243 gives code 9
// and a 3-byte body.
int MovieReader::ReadTagHeader(MoviePos available) {
  bodyEnd_ = kNoLimit;
  bitCount_ = 0;
  // Past end means beyond the declared length; a position past the present bytes only asks for
  // more data.
  if (pos_ < 0 || (limit_ != kNoLimit && pos_ > limit_)) return kTagPastEnd;
  // `available` never exceeds the bytes really present, whatever the caller passes.
  available = std::min(available, buffer_ ? buffer_->present : 0);
  tagStart_ = pos_;
  if (static_cast<int64_t>(pos_) + 2 > available) return kTagNeedMoreData;
  uint16_t x = ReadU16();
  int64_t length = x & 63;
  if (length == 63) {
    if (static_cast<int64_t>(pos_) + 4 > available) {
      pos_ = tagStart_;
      return kTagNeedMoreData;
    }
    length = ReadU32();
  }
  int64_t end = static_cast<int64_t>(pos_) + length;
  if (end > available) {
    pos_ = tagStart_;
    return kTagNeedMoreData;
  }
  tagBodyStart_ = pos_;
  tagEnd_ = static_cast<MoviePos>(end);
  bodyEnd_ = tagEnd_;
  tagCode_ = x >> 6;
  return tagCode_;
}

}  // namespace vesper
