/*
 * Serialises movie records into a growing byte vector. Integers go out little-endian, one byte at
 * a time, and bit fields gather most significant bit first in bitBuf_ until eight bits make a
 * byte. Every byte-level write first calls FlushBits, so a partial bit byte is zero-padded before
 * plain bytes follow it. The record writers flush before and after their bit fields, so each
 * record starts and ends on a byte boundary.
 */
#include "movie/movie_writer.h"

#include <algorithm>
#include <initializer_list>

namespace vesper {

void MovieWriter::U8(uint32_t v) {
  FlushBits();
  bytes_.push_back(static_cast<uint8_t>(v));
}

void MovieWriter::U16(uint32_t v) {
  U8(v & 0xFF);
  U8((v >> 8) & 0xFF);
}

// The low half goes first and each half writes its low byte first, so 0x12345678 goes out as 78 56
// 34 12.
void MovieWriter::U32(uint32_t v) {
  U16(v & 0xFFFF);
  U16(v >> 16);
}

void MovieWriter::Bytes(const uint8_t* data, size_t size) {
  FlushBits();
  bytes_.insert(bytes_.end(), data, data + size);
}

void MovieWriter::String(std::string_view s) {
  FlushBits();
  bytes_.insert(bytes_.end(), s.begin(), s.end());
  bytes_.push_back(0);
}

// Takes the low n bits of value, from bit n - 1 down, and emits a byte as soon as eight bits have
// gathered; n of 0 or less writes nothing.
void MovieWriter::Bits(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    bitBuf_ = (bitBuf_ << 1) | ((value >> i) & 1);
    if (++bitCount_ == 8) {
      bytes_.push_back(static_cast<uint8_t>(bitBuf_));
      bitBuf_ = 0;
      bitCount_ = 0;
    }
  }
}

void MovieWriter::FlushBits() {
  if (bitCount_ == 0) return;
  // Moves the waiting bits to the top of the byte, so three pending bits 101 become 10100000.
  bytes_.push_back(static_cast<uint8_t>(bitBuf_ << (8 - bitCount_)));
  bitBuf_ = 0;
  bitCount_ = 0;
}

int MovieWriter::SignedBitsNeeded(int32_t v) {
  if (v == 0) return 0;
  // A negative value is measured by its complement. -4 has complement 3, which takes 2 bits, so -4
  // needs 3 bits (range -4..3), while 4 needs 4; the added bit is the sign.
  uint32_t magnitude = v < 0 ? ~static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
  return UnsignedBitsNeeded(magnitude) + 1;
}

int MovieWriter::UnsignedBitsNeeded(uint32_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

namespace {
int BitsForAll(std::initializer_list<int32_t> values) {
  int n = 0;
  for (int32_t v : values) n = std::max(n, MovieWriter::SignedBitsNeeded(v));
  return n;
}
}  // namespace

void MovieWriter::WriteRect(const Rect& r) {
  FlushBits();
  // The widest of the four coordinates sets one width for all of them; four zeros give width 0 and
  // a single padded byte.
  int n = BitsForAll({r.xmin, r.xmax, r.ymin, r.ymax});
  Bits(static_cast<uint32_t>(n), 5);
  for (int32_t v : {r.xmin, r.xmax, r.ymin, r.ymax}) SignedBits(v, n);
  FlushBits();
}

void MovieWriter::WriteMatrix(const Matrix& m) {
  FlushBits();
  // Scale terms are left out when both equal kFixedOne and rotate terms when both are 0;
  // translation is always written, even at width 0.
  bool hasScale = m.a != kFixedOne || m.d != kFixedOne;
  Bits(hasScale, 1);
  if (hasScale) {
    int n = BitsForAll({m.a, m.d});
    Bits(static_cast<uint32_t>(n), 5);
    SignedBits(m.a, n);
    SignedBits(m.d, n);
  }
  bool hasRotate = m.b != 0 || m.c != 0;
  Bits(hasRotate, 1);
  if (hasRotate) {
    int n = BitsForAll({m.b, m.c});
    Bits(static_cast<uint32_t>(n), 5);
    SignedBits(m.b, n);
    SignedBits(m.c, n);
  }
  int n = BitsForAll({m.tx, m.ty});
  Bits(static_cast<uint32_t>(n), 5);
  SignedBits(m.tx, n);
  SignedBits(m.ty, n);
  FlushBits();
}

void MovieWriter::WriteColorXform(const ColorXform& cx, bool withAlpha) {
  FlushBits();
  bool hasMul = cx.flags & ColorXform::kHasMul;
  bool hasAdd = cx.flags & ColorXform::kHasAdd;
  int n = 0;
  // Without alpha, 0 is passed in place of the alpha term, and 0 never raises n.
  if (hasMul) n = std::max(n, BitsForAll({cx.rMul, cx.gMul, cx.bMul, withAlpha ? cx.aMul : 0}));
  if (hasAdd) n = std::max(n, BitsForAll({cx.rAdd, cx.gAdd, cx.bAdd, withAlpha ? cx.aAdd : 0}));
  n = std::min(n, 15);  // a 4-bit field: terms must fit in 15 signed bits
  // The add flag comes before the mul flag, yet the mul terms are written before the add terms.
  Bits(hasAdd, 1);
  Bits(hasMul, 1);
  Bits(static_cast<uint32_t>(n), 4);
  if (hasMul) {
    for (int32_t v : {cx.rMul, cx.gMul, cx.bMul}) SignedBits(v, n);
    if (withAlpha) SignedBits(cx.aMul, n);
  }
  if (hasAdd) {
    for (int32_t v : {cx.rAdd, cx.gAdd, cx.bAdd}) SignedBits(v, n);
    if (withAlpha) SignedBits(cx.aAdd, n);
  }
  FlushBits();
}

void MovieWriter::WriteRGB(const RGBA& c) {
  U8(c.r);
  U8(c.g);
  U8(c.b);
}

void MovieWriter::WriteRGBA(const RGBA& c) {
  WriteRGB(c);
  U8(c.a);
}

}  // namespace vesper
