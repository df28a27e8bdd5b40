// A FontService that draws every character as a solid box and records what it was
// asked: the fonts created (name, style, height, width) and the runs drawn (codes and
// positions), so tests can check runs, heights, stretch and colours exactly.
#pragma once

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/font_service.h"

namespace vesper::testing_support {

class RecordingFontService final : public FontService {
 public:
  struct Run {
    DeviceFontRequest font;
    std::vector<DeviceGlyph> glyphs;
  };

  // Names (as given by the movie) that count as installed; all when empty.
  std::set<std::string> installed;
  int averageWidth = 10;  // pixels, whatever the height
  int boxWidth = 3;       // pixels drawn right of each glyph origin
  std::vector<DeviceFontRequest> created;
  std::vector<Run> runs;

  bool IsInstalled(std::string_view name) override {
    return installed.empty() || installed.count(std::string(name)) > 0;
  }
  std::unique_ptr<DeviceFont> CreateFont(const DeviceFontRequest& request) override {
    if (!IsInstalled(request.name)) return nullptr;
    created.push_back(request);
    return std::make_unique<Font>(*this, request);
  }
  std::unique_ptr<DeviceFont> CreateFontOrSubstitute(const DeviceFontRequest& request) override {
    created.push_back(request);
    return std::make_unique<Font>(*this, request);
  }
  std::string FacePath(std::string_view) override { return {}; }

 private:
  class Font final : public DeviceFont {
   public:
    Font(RecordingFontService& owner, DeviceFontRequest request) : owner_(owner), request_(std::move(request)) {}
    DeviceFontMetrics Metrics() override {
      return DeviceFontMetrics{request_.pixelHeight * 3 / 4, request_.pixelHeight / 4, owner_.averageWidth};
    }
    int32_t Advance64(char32_t) override { return owner_.averageWidth * 64; }
    // A box boxWidth wide and the em height tall above each origin, full coverage.
    CoverageMask RenderRun(const DeviceGlyph* glyphs, int count) override {
      owner_.runs.push_back(Run{request_, std::vector<DeviceGlyph>(glyphs, glyphs + count)});
      CoverageMask m;
      if (count == 0) return m;
      int x0 = 1 << 30, x1 = -(1 << 30), y0 = 1 << 30, y1 = -(1 << 30);
      for (int i = 0; i < count; ++i) {
        const int x = glyphs[i].x64 >> 6, y = glyphs[i].y64 >> 6;
        x0 = std::min(x0, x), x1 = std::max(x1, x + owner_.boxWidth);
        y0 = std::min(y0, y - request_.pixelHeight), y1 = std::max(y1, y);
      }
      m.left = x0, m.top = y0, m.width = x1 - x0, m.height = y1 - y0;
      m.coverage.assign(size_t(m.width) * m.height, 0);
      for (int i = 0; i < count; ++i) {
        const int x = (glyphs[i].x64 >> 6) - x0, y = (glyphs[i].y64 >> 6) - y0;
        for (int yy = y - request_.pixelHeight; yy < y; ++yy)
          for (int xx = x; xx < x + owner_.boxWidth; ++xx) m.coverage[size_t(yy) * m.width + xx] = 255;
      }
      return m;
    }

   private:
    RecordingFontService& owner_;
    DeviceFontRequest request_;
  };
};

}  // namespace vesper::testing_support
