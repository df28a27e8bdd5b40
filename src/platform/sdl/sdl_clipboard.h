// The clipboard of the desktop session, through SDL (its video subsystem must be up).
#pragma once

#include "platform/clipboard.h"

namespace vesper {

class SdlClipboard final : public Clipboard {
 public:
  std::string GetText() override;
  void SetText(const std::string& utf8) override;
};

}  // namespace vesper
