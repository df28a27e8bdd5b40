// A decoded bitmap: pixels in one of the three image formats, with its colour table.
#pragma once

#include <cstdint>
#include <memory>

#include "render/pixel_value.h"

namespace vesper {

// Image pixel formats. The codes are those of the lossless bitmap tags; note that image
// format 5 is 32-bit, unlike destination format 5 (5-6-5).
enum class ImageFormat : uint8_t {
  kIndexed8 = 3,  // one palette index per pixel, rows padded to 4 bytes
  kRgb555 = 4,    // 16-bit, R in bits 10..14, rows padded to 4 bytes
  kBgra32 = 5,    // A << 24 | R << 16 | G << 8 | B, premultiplied
};

// The largest image accepted, in pixels; a tag asking for more is not decoded.
constexpr int64_t kMaxImagePixels = int64_t{1} << 26;

struct BitmapImage {
  ImageFormat format = ImageFormat::kBgra32;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;                 // bytes per row
  std::unique_ptr<uint8_t[]> bits;    // stride * height bytes, or none while not decoded
  // Format 3: 256 words A << 24 | R << 16 | G << 8 | B, premultiplied; entries past
  // colorCount are 0 (transparent).
  std::unique_ptr<uint32_t[]> colorTable;
  int colorCount = 0;
  bool hasAlpha = false;
  // Live fills using the image; only unlocked images may be dropped. Not part of the
  // image's contents, so fills holding a const image may still lock it.
  mutable int lockCount = 0;

  bool decoded() const { return bits != nullptr; }
  const uint8_t* Row(int y) const { return bits.get() + static_cast<intptr_t>(y) * stride; }
  uint8_t* Row(int y) { return bits.get() + static_cast<intptr_t>(y) * stride; }
  // Frees pixels and colour table (the descriptor stays).
  void Release() {
    bits.reset();
    colorTable.reset();
    colorCount = 0;
  }
};

// Bytes per row of an image format: (w + 3) & ~3, (2w + 3) & ~3 or 4w.
int32_t ImageStride(ImageFormat format, int32_t width);

// Allocates zeroed pixels (and, for format 3, a zeroed 256-entry table) after checking
// the size: false when width or height is not positive, the image exceeds
// kMaxImagePixels, or memory is short.
bool AllocateImage(BitmapImage& image, ImageFormat format, int32_t width, int32_t height);

// The pixel at (x, y), both in range, as a premultiplied Pixel64.
Pixel64 ImagePixel(const BitmapImage& image, int x, int y);

// Image lock held by a live fill.
class ImageLock {
 public:
  ImageLock() = default;
  explicit ImageLock(const BitmapImage* image) : image_(image) {
    if (image_) ++image_->lockCount;
  }
  ~ImageLock() {
    if (image_) --image_->lockCount;
  }
  ImageLock(const ImageLock&) = delete;
  ImageLock& operator=(const ImageLock&) = delete;

 private:
  const BitmapImage* image_ = nullptr;
};

}  // namespace vesper
