// The device-font service on Linux: fontconfig finds faces, FreeType rasterises them.
// A movie's font name reaches fontconfig only as a family value, never as a pattern
// string or a path, and only files fontconfig lists are opened. Each service loads its
// own fontconfig configuration (FONTCONFIG_FILE is honoured), so a test can hide faces.
#pragma once

#include <memory>
#include <string>

#include "platform/font_service.h"

namespace vesper {

class FontconfigFontService final : public FontService {
 public:
  FontconfigFontService();
  ~FontconfigFontService() override;

  bool IsInstalled(std::string_view name) override;
  std::unique_ptr<DeviceFont> CreateFont(const DeviceFontRequest& request) override;
  std::unique_ptr<DeviceFont> CreateFontOrSubstitute(const DeviceFontRequest& request) override;
  std::string FacePath(std::string_view family) override;

  // Whether fontconfig lists the family itself.
  bool FamilyListed(const std::string& family);

 private:
  struct State;
  std::unique_ptr<DeviceFont> Open(const DeviceFontRequest& request, bool substitute);

  std::unique_ptr<State> state_;
};

}  // namespace vesper
