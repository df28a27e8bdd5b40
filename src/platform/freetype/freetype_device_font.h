// One FreeType face at one size: metrics, advances and anti-aliased runs. Bold and
// italic are synthesised when the face fontconfig chose has no such style.
#pragma once

#include <memory>
#include <string>

#include "platform/font_service.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace vesper {

class FreeTypeDeviceFont final : public DeviceFont {
 public:
  // Null when the file cannot be opened as a face or the size is not positive.
  static std::unique_ptr<FreeTypeDeviceFont> Open(FT_Library library, const std::string& path,
                                                  int faceIndex, const DeviceFontRequest& request,
                                                  bool emboldenSynthetic, bool slantSynthetic);
  ~FreeTypeDeviceFont() override;

  DeviceFontMetrics Metrics() override;
  int32_t Advance64(char32_t code) override;
  CoverageMask RenderRun(const DeviceGlyph* glyphs, int count) override;

 private:
  FreeTypeDeviceFont() = default;
  bool LoadGlyph(char32_t code, int32_t x64, int32_t y64, bool render);

  FT_Face face_ = nullptr;
  bool embolden_ = false;
  bool slant_ = false;
};

}  // namespace vesper
