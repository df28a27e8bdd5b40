// The system code page: text from the desktop and the system arrives as UTF-8, while
// movies below version 6 take characters in the system code page (CP1252 unless the
// platform names another). The POSIX backend converts with iconv.
#pragma once

#include <string>

namespace vesper {

class CodePageConverter {
 public:
  virtual ~CodePageConverter() = default;
  // Characters the code page cannot hold are dropped.
  virtual std::string FromUtf8(const std::string& utf8) = 0;
};

}  // namespace vesper
