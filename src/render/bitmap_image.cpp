/*
 * Computes row strides, allocates zeroed image storage after size checks, and reads one pixel of
 * any image format as a premultiplied Pixel64.
 */
#include "render/bitmap_image.h"

#include <cstring>
#include <new>

#include "render/pixel_format.h"

namespace vesper {

int32_t ImageStride(ImageFormat format, int32_t width) {
  switch (format) {
    // Indexed and 16-bit rows round up to a multiple of 4 bytes: width 5 gives 8 and 12 bytes.
    // 32-bit rows are aligned already.
    case ImageFormat::kIndexed8: return (width + 3) & ~3;
    case ImageFormat::kRgb555: return (2 * width + 3) & ~3;
    case ImageFormat::kBgra32: return 4 * width;
  }
  return 0;
}

bool AllocateImage(BitmapImage& image, ImageFormat format, int32_t width, int32_t height) {
  image.Release();
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  if (static_cast<int64_t>(width) * height > kMaxImagePixels) return false;
  int32_t stride = ImageStride(format, width);
  size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
  // The nothrow form turns an allocation failure into a false result instead of an exception, and
  // the trailing () zeroes the bytes.
  image.bits.reset(new (std::nothrow) uint8_t[bytes]());
  if (!image.bits) return false;
  if (format == ImageFormat::kIndexed8) {
    image.colorTable.reset(new (std::nothrow) uint32_t[256]());
    if (!image.colorTable) {
      // Pixels without their table would be a half-made image, so both are given up together.
      image.bits.reset();
      return false;
    }
  }
  image.format = format;
  image.width = width;
  image.height = height;
  image.stride = stride;
  return true;
}

Pixel64 ImagePixel(const BitmapImage& image, int x, int y) {
  const uint8_t* row = image.Row(y);
  switch (image.format) {
    case ImageFormat::kIndexed8: return UnpackBGRA32(image.colorTable[row[x]]);
    case ImageFormat::kRgb555: return Unpack555(row[2 * x] | row[2 * x + 1] << 8);
    case ImageFormat::kBgra32: {
      uint32_t w;
      std::memcpy(&w, row + 4 * x, 4);
      return UnpackBGRA32(w);
    }
  }
  return Pixel64{};
}

}  // namespace vesper
