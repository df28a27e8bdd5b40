/*
 * Converts UTF-8 text to the code page named by VESPER_CODEPAGE. It falls back to CP1252 when that
 * variable is unset, empty or unknown to iconv, and collects the output through a 256-byte buffer
 * that is appended to the result after every pass.
 */
#include "platform/posix/code_page.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

namespace vesper {

std::string Utf8ToSystemCodePage(const std::string& utf8) {
  const char* env = std::getenv("VESPER_CODEPAGE");
  std::string target = (env && *env) ? env : "CP1252";
  iconv_t cd = iconv_open(target.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("CP1252", "UTF-8");
  // When neither conversion can be opened, the result is empty.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out;
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char buf[256];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    // Each call moves in and inLeft past what it converted, so the bytes it already put in buf are
    // kept even when it stops on an error.
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    if (r == static_cast<size_t>(-1)) {
      // E2BIG only means buf is full; the next pass starts with an empty one.
      if (errno == E2BIG) continue;
      if (errno == EILSEQ) {
        // Skip one whole UTF-8 character that the code page cannot hold.
        size_t n = 1;
        while (n < inLeft && (static_cast<unsigned char>(in[n]) & 0xC0) == 0x80) ++n;
        in += n;
        inLeft -= n;
        continue;
      }
      break;  // EINVAL: an incomplete character at the end
    }
  }
  iconv_close(cd);
  return out;
}

}  // namespace vesper
