// Text typed on the desktop arrives as UTF-8; the player takes characters in the system
// code page (CP1252 unless the VESPER_CODEPAGE environment variable names another).
#pragma once

#include <string>

namespace vesper {

// Converts UTF-8 text to the system code page; characters it cannot hold are dropped.
std::string Utf8ToSystemCodePage(const std::string& utf8);

}  // namespace vesper
