/*
 * Spells values for the movie text form so that reading them back gives the same value: escaped
 * strings, shortest round-trip decimals, fixed-point numbers and hex byte blocks. The fixed-point
 * formatters fall back on FormatDouble, and the exactness checks re-parse FormatFloat and
 * FormatDouble output.
 */
#include "lib/text_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vesper::tools {

std::string QuoteString(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {
std::string WithPoint(std::string s) {
  // 'n' also matches "inf" and "nan", so they get no ".0"; 100.0 comes out of FormatDouble as
  // "1e+02" and is left as is.
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}
}  // namespace

std::string FormatDouble(double v) {
  char buf[64];
  // Tries precisions 1 to 17 and keeps the first that parses back to v; 0.1 stops at precision 1
  // with "0.1".
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return WithPoint(buf);
}

std::string FormatFloat(float v) {
  char buf[64];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  return WithPoint(buf);
}

bool FloatSpellsExactly(float v) {
  if (!std::isfinite(v)) return false;
  float back = std::strtof(FormatFloat(v).c_str(), nullptr);
  // Compares bits rather than values, so -0.0 and 0.0 are told apart.
  return std::memcmp(&back, &v, sizeof v) == 0;
}

bool DoubleSpellsExactly(double v) {
  if (!std::isfinite(v)) return false;
  double back = std::strtod(FormatDouble(v).c_str(), nullptr);
  return std::memcmp(&back, &v, sizeof v) == 0;
}

std::string Hex(uint64_t v, int digits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(v));
  return buf;
}

std::string HexBlock(const uint8_t* data, size_t size, std::string_view indent) {
  std::string out = "[";
  for (size_t i = 0; i < size; ++i) {
    if (i > 0) {
      // After every 32 bytes comes a line break, the indent and one space, which lines
      // continuation bytes up under the first byte after '['; 40 bytes give 32 on the first line
      // and 8 on the next.
      if (i % 32 == 0) {
        out += '\n';
        out += indent;
        out += ' ';
      } else {
        out += ' ';
      }
    }
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02x", data[i]);
    out += buf;
  }
  out += ']';
  return out;
}

std::string FormatFixed16(int32_t v) {
  // Whole values skip the double path: 131072 gives "2.0" and -65536 gives "-1.0".
  if (v % 65536 == 0) return std::to_string(v / 65536) + ".0";
  return FormatDouble(v / 65536.0);
}

std::string FormatFixed8(int32_t v) {
  if (v % 256 == 0) return std::to_string(v / 256) + ".0";
  return FormatDouble(v / 256.0);
}

}  // namespace vesper::tools
