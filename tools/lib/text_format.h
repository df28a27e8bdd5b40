// Spelling of values in the movie text form, chosen so that reading them back gives the
// same bits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesper::tools {

// "..." with \" \\ \n \r \t and \xNN for other control bytes; other bytes as they are.
std::string QuoteString(std::string_view s);
// The shortest decimal that reads back as `v`, always with a '.' or an exponent.
// Only for finite values.
std::string FormatDouble(double v);
// The same for single precision.
std::string FormatFloat(float v);
// True when FormatFloat / FormatDouble reads back to the same bits (finite values).
bool FloatSpellsExactly(float v);
bool DoubleSpellsExactly(double v);
std::string Hex(uint64_t v, int digits = 0);
// Bytes as "[00 11 ...]", broken into lines of 32 bytes with `indent` before each
// continuation line.
std::string HexBlock(const uint8_t* data, size_t size, std::string_view indent);
inline std::string HexBlock(const std::vector<uint8_t>& b, std::string_view indent) {
  return HexBlock(b.data(), b.size(), indent);
}
// A 16.16 fixed value as a decimal that reads back exactly.
std::string FormatFixed16(int32_t v);
// An 8.8 value.
std::string FormatFixed8(int32_t v);

}  // namespace vesper::tools
