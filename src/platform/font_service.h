// Device fonts: faces installed on the machine, found by the names movies use, measured
// and rasterised into coverage masks that the renderer blends in its own pixel formats.
// The desktop and headless hosts use FreeType and fontconfig
// (platform/freetype/fontconfig_font_service.h); tests use a recording fake.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesper {

struct DeviceFontRequest {
  std::string name;        // a movie's font name in UTF-8, before mapping ("_sans", "Arial")
  int weight = 400;        // 400 regular, 700 bold
  bool italic = false;
  int characterSet = 0;    // 0 Western, 128 Japanese, 129 Korean, 134 simplified and
                           // 136 traditional Chinese
  int pixelHeight = 0;     // em height in device pixels
  int width = 0;           // average character width in pixels; 0 = the face's own
};

struct DeviceFontMetrics {
  int ascent = 0;         // pixels above the baseline
  int descent = 0;        // pixels below it
  int averageWidth = 0;   // the face's average character width, else the advance of "x"
};

// Coverage of a run: `width` x `height` bytes (0..255) whose top-left pixel is at
// (left, top) in device pixels.
struct CoverageMask {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> coverage;
  bool Empty() const { return width <= 0 || height <= 0; }
};

// One character of a run: its code (Unicode) and the pen position of its origin on the
// baseline, in 1/64 device pixels.
struct DeviceGlyph {
  char32_t code = 0;
  int32_t x64 = 0;
  int32_t y64 = 0;
};

class DeviceFont {
 public:
  virtual ~DeviceFont() = default;
  virtual DeviceFontMetrics Metrics() = 0;
  // Advance of one character in 1/64 pixels (0 when the face has no glyph for it).
  virtual int32_t Advance64(char32_t code) = 0;
  // Rasterises the characters at their positions (anti-aliased) into one mask.
  virtual CoverageMask RenderRun(const DeviceGlyph* glyphs, int count) = 0;
};

class FontService {
 public:
  virtual ~FontService() = default;
  // Whether the machine has a face for the mapped name itself (not a substitute).
  virtual bool IsInstalled(std::string_view name) = 0;
  // A font for the request's mapped name, or null when no face is installed for it.
  virtual std::unique_ptr<DeviceFont> CreateFont(const DeviceFontRequest& request) = 0;
  // Like CreateFont, but when the name is not installed the machine's best substitute
  // for it (never null while any face exists), so that text always shows.
  virtual std::unique_ptr<DeviceFont> CreateFontOrSubstitute(const DeviceFontRequest& request) = 0;
  // The path of a face file for the family (for a host's own UI), or empty.
  virtual std::string FacePath(std::string_view family) = 0;
};

}  // namespace vesper
