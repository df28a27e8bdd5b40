// Text to number and number to text: any bytes parse without fault, and every finite
// number printed reads back close to itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "script/number_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto strict = vesper::StringToNumber(text, true);
  auto loose = vesper::StringToNumber(text, false);
  // Whatever strict parsing accepts, loose parsing accepts with the same value.
  if (strict && (!loose || (*strict != *loose && !(std::isnan(*strict) && std::isnan(*loose))))) std::abort();
  if (loose) vesper::NumberToString(*loose);

  if (size >= sizeof(double)) {
    double x;
    std::memcpy(&x, data, sizeof x);
    std::string printed = vesper::NumberToString(x);
    if (std::isfinite(x) && std::fabs(x) > 1e-300 && std::fabs(x) < 1e307) {
      auto back = vesper::StringToNumber(printed, true);
      if (!back || std::fabs(*back - x) > 1e-13 * std::fabs(x)) std::abort();
    }
  }
  return 0;
}
