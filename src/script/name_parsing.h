#pragma once
// Names with a numeric meaning: array indices and level names.

#include <cstdint>
#include <string_view>

#include "base/ascii.h"

namespace vesper {

// "123" -> 123 for canonical array indices (no sign, no leading zero), below 2^32 - 1 so
// that index + 1 always fits a length.
inline bool ArrayIndexOf(std::string_view name, uint32_t& index) {
  if (name.empty() || name.size() > 10) return false;
  if (name.size() > 1 && name[0] == '0') return false;
  uint64_t v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + uint64_t(c - '0');
  }
  if (v >= 0xFFFFFFFFull) return false;
  index = uint32_t(v);
  return true;
}

// "_level7" / "_vesper7" -> 7.
inline bool LevelNumberOf(std::string_view name, int& level) {
  std::string_view digits;
  if (AsciiStartsWithIgnoreCase(name, "_level")) digits = name.substr(6);
  else if (AsciiStartsWithIgnoreCase(name, "_vesper")) digits = name.substr(7);
  else return false;
  if (digits.empty() || digits.size() > 9) return false;
  int v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  level = v;
  return true;
}

}  // namespace vesper
