/*
 * Moves pixels between an OffscreenBuffer and PNG files through libpng's simplified png_image API.
 * WritePng reads the buffer row by row into R, G, B, A bytes, and WritePngRgba drops alpha before
 * writing.
 */
#include "platform/headless/png_file.h"

#include <png.h>

#include <algorithm>

namespace vesper {

// The pixel vector must hold at least width x height x 4 bytes, or nothing is written.
bool WritePngRgba(const std::string& path, const RgbaImage& image, std::string& error) {
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < static_cast<size_t>(image.width) * image.height * 4) {
    error = "no image to write";
    return false;
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  // Opaque pixels only: write RGB by converting the rows first.
  std::vector<uint8_t> rgb(static_cast<size_t>(image.width) * image.height * 3);
  // Each 4-byte pixel gives 3 bytes, so a 2 x 1 image turns 8 bytes into 6.
  for (size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) {
    rgb[j] = image.pixels[i];
    rgb[j + 1] = image.pixels[i + 1];
    rgb[j + 2] = image.pixels[i + 2];
  }
  png.format = PNG_FORMAT_RGB;
  // A row stride of 0 lets libpng work out the stride from the width and format.
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), 0, nullptr)) {
    error = "cannot write '" + path + "': " + png.message;
    return false;
  }
  return true;
}

bool WritePng(const std::string& path, const OffscreenBuffer& buffer, int width, int height,
              std::string& error) {
  RgbaImage image;
  // Cropping to the requested size leaves out the padding columns, so a 250-wide client on a
  // 252-wide buffer gives a 250-wide PNG.
  image.width = std::min(width, buffer.width());
  image.height = std::min(height, buffer.height());
  if (image.width <= 0 || image.height <= 0) {
    error = "no image to write";
    return false;
  }
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * 4);
  for (int y = 0; y < image.height; ++y) {
    buffer.ReadRgba(y, 0, image.width, image.pixels.data() + static_cast<size_t>(y) * image.width * 4);
  }
  return WritePngRgba(path, image, error);
}

bool ReadPng(const std::string& path, RgbaImage& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = "cannot read '" + path + "': " + png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  // The size is computed after the format is set to RGBA, so it comes to width x height x 4 bytes.
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    error = "cannot read '" + path + "': " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace vesper
