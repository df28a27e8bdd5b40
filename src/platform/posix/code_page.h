// Text typed on the desktop arrives as UTF-8; the player takes characters in the system
// code page (CP1252 unless the VESPER_CODEPAGE environment variable names another).
#pragma once

#include <string>

#include "platform/code_page.h"

namespace vesper {

// Converts UTF-8 text to the system code page; characters it cannot hold are dropped.
std::string Utf8ToSystemCodePage(const std::string& utf8);

class IconvCodePage final : public CodePageConverter {
 public:
  std::string FromUtf8(const std::string& utf8) override { return Utf8ToSystemCodePage(utf8); }
};

}  // namespace vesper
