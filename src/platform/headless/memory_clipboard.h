// The clipboard of a headless run: the text lives in this object, so copy and paste
// work within one run and nothing reaches the desktop's clipboard.
#pragma once

#include <string>

#include "platform/clipboard.h"

namespace vesper {

class MemoryClipboard final : public Clipboard {
 public:
  std::string GetText() override { return text_; }
  void SetText(const std::string& utf8) override { text_ = utf8; }

 private:
  std::string text_;
};

}  // namespace vesper
