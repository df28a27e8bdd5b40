/*
 * Decodes lossless and JPEG-with-alpha bitmap bodies into BitmapImage. Both read zlib data through
 * Inflater, which fills caller buffers in order from one input block and stops for good at the
 * stream end or any error. DecodeLossless checks the header, inflates the colour table, allocates
 * the image, inflates the rows into it, then reorders bytes into the memory layout.
 * DecodeJpegWithAlpha decodes the JPEG first and then folds the alpha bytes into its pixels.
 */
#include "render/bitmap_decode.h"

#include <algorithm>
#include <climits>

#include <zlib.h>

namespace vesper {

namespace {

uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Inflates from one input block into caller-given outputs, in order.
class Inflater {
 public:
  Inflater(const uint8_t* data, size_t size) {
    ok_ = inflateInit(&z_) == Z_OK;
    z_.next_in = const_cast<Bytef*>(data);
    // avail_in is a 32-bit count, so input beyond UINT_MAX bytes is not offered to zlib.
    z_.avail_in = static_cast<uInt>(std::min<size_t>(size, UINT_MAX));
  }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Fills up to n bytes; returns how many were produced before the stream ended or failed.
  size_t Read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (ok_ && !ended_ && done < n) {
      z_.next_out = out + done;
      z_.avail_out = static_cast<uInt>(std::min<size_t>(n - done, UINT_MAX));
      uInt before = z_.avail_out;
      // Output is measured by how much avail_out shrank, so bytes produced before an error still
      // count.
      int rc = inflate(&z_, Z_NO_FLUSH);
      done += before - z_.avail_out;
      if (rc == Z_STREAM_END) ended_ = true;
      else if (rc != Z_OK) ended_ = true;  // corrupt, or input exhausted (Z_BUF_ERROR)
    }
    return done;
  }
  bool ok() const { return ok_; }

 private:
  z_stream z_{};
  bool ok_ = false;
  bool ended_ = false;
};

}  // namespace

DecodeStatus DecodeLossless(const uint8_t* body, size_t size, bool withAlpha, BitmapImage& out) {
  out.Release();
  if (size < 5) return DecodeStatus::kCorrupt;
  int format = body[0];
  int32_t width = LoadU16(body + 1), height = LoadU16(body + 3);
  if (format < 3 || format > 5) return DecodeStatus::kCorrupt;
  size_t header = format == 3 ? 6 : 5;
  if (size < header) return DecodeStatus::kCorrupt;
  // Format 3 stores the table size minus one: a byte of 255 means 256 entries.
  int tableCount = format == 3 ? body[5] + 1 : 0;
  if (width == 0 || height == 0) return DecodeStatus::kCorrupt;
  // The product is taken in 64 bits because 65535 x 65535 overflows int32.
  if (static_cast<int64_t>(width) * height > kMaxImagePixels) return DecodeStatus::kTooLarge;

  Inflater zin(body + header, size - header);
  if (!zin.ok()) return DecodeStatus::kNoMemory;

  uint32_t table[256] = {};
  if (format == 3) {
    int entryBytes = withAlpha ? 4 : 3;
    uint8_t raw[256 * 4];
    // Entries are 3 bytes (R, G, B) or 4 with alpha. For example, 16 entries with alpha take 64
    // bytes before the rows begin.
    size_t want = static_cast<size_t>(tableCount) * entryBytes;
    if (zin.Read(raw, want) != want) return DecodeStatus::kCorrupt;
    for (int i = 0; i < tableCount; ++i) {
      const uint8_t* e = raw + i * entryBytes;
      uint32_t a = withAlpha ? e[3] : 255;
      // Table entries are kept premultiplied, like every other image pixel.
      table[i] = PackBGRA32(Premultiply(e[2], e[1], e[0], a));
    }
  }
  ImageFormat fmt = static_cast<ImageFormat>(format);
  if (!AllocateImage(out, fmt, width, height)) return DecodeStatus::kNoMemory;
  // The stream must supply whole padded rows, stride x height bytes. For example, a 5-pixel
  // format-3 row is 8 bytes.
  size_t bytes = static_cast<size_t>(out.stride) * static_cast<size_t>(height);
  if (zin.Read(out.bits.get(), bytes) != bytes) {
    out.Release();
    return DecodeStatus::kCorrupt;
  }
  if (format == 3) {
    std::copy(table, table + 256, out.colorTable.get());
    // colorCount keeps the real table size; entries past it stay 0 from the zeroed local table.
    out.colorCount = tableCount;
  } else if (format == 4) {
    // Big-endian in the file, little-endian in memory.
    for (int y = 0; y < height; ++y) {
      uint8_t* row = out.Row(y);
      for (int x = 0; x < width; ++x) std::swap(row[2 * x], row[2 * x + 1]);
    }
  } else {
    // A, R, G, B in the file; B, G, R, A in memory. The first byte is reserved (not an
    // alpha) in images without alpha, which are therefore opaque.
    for (int y = 0; y < height; ++y) {
      uint8_t* p = out.Row(y);
      for (int x = 0; x < width; ++x, p += 4) {
        uint8_t a = withAlpha ? p[0] : 255, r = p[1], g = p[2], b = p[3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
        p[3] = a;
      }
    }
  }
  out.hasAlpha = withAlpha;
  return DecodeStatus::kOk;
}

DecodeStatus DecodeJpegWithAlpha(const uint8_t* body, size_t size, BitmapImage& out) {
  out.Release();
  if (size < 4) return DecodeStatus::kCorrupt;
  uint32_t jpegLength = body[0] | body[1] << 8 | body[2] << 16 | static_cast<uint32_t>(body[3]) << 24;
  // Comparing against size - 4, which cannot underflow after the check above, avoids adding 4 to a
  // length that could wrap.
  if (jpegLength > size - 4) return DecodeStatus::kCorrupt;
  DecodeStatus status = DecodeJpeg(body + 4, jpegLength, true, out);
  if (status != DecodeStatus::kOk) return status;
  out.hasAlpha = true;

  Inflater zin(body + 4 + jpegLength, size - 4 - jpegLength);
  // A JPEG whose alpha stream cannot be started stays as decoded: opaque colours, with hasAlpha
  // already set.
  if (!zin.ok()) return DecodeStatus::kOk;  // no alpha plane to apply: stays opaque
  uint8_t chunk[2048];
  int64_t total = static_cast<int64_t>(out.width) * out.height;
  int64_t done = 0;
  while (done < total) {
    // Requests are capped at the pixels still owed, so nothing past width x height is ever read
    // from the stream.
    size_t n = zin.Read(chunk, static_cast<size_t>(std::min<int64_t>(sizeof chunk, total - done)));
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i, ++done) {
      int x = static_cast<int>(done % out.width), y = static_cast<int>(done / out.width);
      uint8_t* p = out.Row(y) + 4 * x;
      uint8_t a = chunk[i];
      // Lowering each colour channel to alpha keeps the pixel a valid premultiplied value, where
      // no channel exceeds its alpha.
      p[0] = std::min(p[0], a);
      p[1] = std::min(p[1], a);
      p[2] = std::min(p[2], a);
      p[3] = a;
    }
  }
  return DecodeStatus::kOk;
}

}  // namespace vesper
