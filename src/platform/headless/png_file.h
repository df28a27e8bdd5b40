// PNG files of the window contents (--snapshot, --png) and reading them back in tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/offscreen_buffer.h"

namespace vesper {

// Writes the top-left width x height pixels of `buffer` as an 8-bit RGB PNG.
bool WritePng(const std::string& path, const OffscreenBuffer& buffer, int width, int height,
              std::string& error);

struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // R, G, B, A per pixel, rows top to bottom
};

// Writes R, G, B, A rows as an 8-bit RGB PNG (alpha dropped).
bool WritePngRgba(const std::string& path, const RgbaImage& image, std::string& error);
// Reads any PNG as 8-bit R, G, B, A.
bool ReadPng(const std::string& path, RgbaImage& image, std::string& error);

}  // namespace vesper
