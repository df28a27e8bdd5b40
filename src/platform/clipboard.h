// The system clipboard's text, in UTF-8. The desktop backend is SDL's clipboard
// (platform/sdl/sdl_clipboard.h); headless runs keep the text in memory
// (platform/headless/memory_clipboard.h).
#pragma once

#include <string>

namespace vesper {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Empty when the clipboard holds no text.
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& utf8) = 0;
};

}  // namespace vesper
