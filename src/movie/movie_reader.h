// Byte and bit reader over one movie buffer. Readers are plain values: stepping code
// copies one to look ahead and assigns it back to undo.
//
// Every read is bounded: by the bytes present, by the byte limit (the declared file length)
// and, after a tag header has been read, by the end of that tag's body. A read that would
// pass a bound yields 0 (or a short result) instead of touching memory outside the movie.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/records.h"
#include "movie/movie_buffer.h"

namespace vesper {

// Results of ReadTagHeader besides a tag code (>= 0).
constexpr int kTagNeedMoreData = -1;
constexpr int kTagPastEnd = -2;

class MovieReader {
 public:
  static constexpr MoviePos kNoLimit = 0x7FFFFFFF;

  MovieReader() = default;
  MovieReader(const MovieBuffer* buffer, MoviePos position, int version = 6,
              MoviePos limit = kNoLimit)
      : buffer_(buffer), pos_(position), limit_(limit), version_(version) {}

  MoviePos position() const { return pos_; }
  // Moves to `pos` and leaves any tag body bound and buffered bits behind.
  void Seek(MoviePos pos);
  int version() const { return version_; }
  MoviePos limit() const { return limit_; }
  const MovieBuffer* buffer() const { return buffer_; }

  // Unchecked reads: used inside tag bodies whose length is known. Past a bound they
  // yield 0 and leave the position at that bound.
  uint8_t ReadU8();
  uint16_t ReadU16();
  uint32_t ReadU32();  // assembled from two little-endian u16 halves
  int16_t ReadS16() { return static_cast<int16_t>(ReadU16()); }
  int32_t ReadS32() { return static_cast<int32_t>(ReadU32()); }

  // Checked reads: 0 without moving when the read would pass the byte limit, the bytes
  // present, or start at a negative position.
  uint8_t ReadU8Checked();
  uint16_t ReadU16Checked();

  // Copies min(n, bytes left in the current tag) bytes into `out`; returns the count.
  int ReadBytes(uint8_t* out, int n);
  void Skip(int n);

  // NUL-terminated strings. Stops early at a bound when the NUL is missing.
  std::string ReadString();
  // Nothing when the position is outside [0, limit].
  std::optional<std::string> ReadStringChecked();
  void SkipString();

  // Bit fields, most significant bit first.
  void InitBits() { bitCount_ = 0; }
  uint32_t ReadBits(int n);       // n <= 0 yields 0; n is at most 32
  int32_t ReadSignedBits(int n);  // sign-extended from bit n - 1

  Rect ReadRect();
  Matrix ReadMatrix();
  ColorXform ReadColorXform(bool withAlpha);
  RGBA ReadRGB();
  RGBA ReadRGBA();
  Color16 ReadColor16(bool withAlpha);

  // Reads a tag header against `available` bytes (an absolute position). Returns the
  // tag code, kTagNeedMoreData (position restored to the tag start) or kTagPastEnd.
  int ReadTagHeader(MoviePos available);
  int tagCode() const { return tagCode_; }
  MoviePos tagStart() const { return tagStart_; }
  MoviePos tagEnd() const { return tagEnd_; }
  MoviePos tagBodyStart() const { return tagBodyStart_; }
  // Moves to the end of the current tag, whatever its body decoder consumed.
  void SkipToTagEnd() { Seek(tagEnd_); }
  // Bytes left in the current tag body.
  MoviePos BodyBytesLeft() const { return tagEnd_ > pos_ ? tagEnd_ - pos_ : 0; }

 private:
  MoviePos ReadBound() const;

  const MovieBuffer* buffer_ = nullptr;
  MoviePos pos_ = 0;
  MoviePos limit_ = kNoLimit;
  MoviePos bodyEnd_ = kNoLimit;  // end of the current tag body while inside one
  uint32_t bitBuf_ = 0;          // the unread low `bitCount_` bits of the current byte
  int bitCount_ = 0;
  MoviePos tagStart_ = 0;
  MoviePos tagBodyStart_ = 0;
  MoviePos tagEnd_ = 0;
  int tagCode_ = -1;
  int version_ = 6;
};

}  // namespace vesper
