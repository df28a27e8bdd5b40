// The entity table and numeric character references of markup text, both directions.

#include <cstring>

#include "base/ascii.h"
#include "script/string_units.h"
#include "script/xml_tokenizer.h"

namespace vesper {

namespace {

struct Entity {
  char character;
  const char* name;
};

// Shared by the XML and HTML readers; the serialiser writes all but the last.
constexpr Entity kEntities[] = {
    {'&', "amp"}, {'"', "quot"}, {'\'', "apos"}, {'<', "lt"}, {'>', "gt"}, {char(0xA0), "nbsp"},
};

// The number of "#n" (leading whitespace and a sign allowed, at least one digit, digits
// up to the first other character); wraps modulo 2^32 like the 32-bit reader it mirrors.
bool ParseCharacterNumber(std::string_view body, int32_t& n) {
  size_t i = 1;  // past '#'
  while (i < body.size() && IsXmlWhite(body[i])) ++i;
  bool negative = false;
  if (i < body.size() && (body[i] == '-' || body[i] == '+')) negative = body[i++] == '-';
  uint32_t value = 0;
  size_t digits = 0;
  for (; i < body.size() && body[i] >= '0' && body[i] <= '9'; ++i, ++digits) value = value * 10 + uint32_t(body[i] - '0');
  if (digits == 0) return false;
  n = int32_t(negative ? 0u - value : value);
  return true;
}

// The bytes "&#n;" stands for before any conversion: two for n above 255 (high byte
// first), else one. Zero bytes are left out: a NUL would cut the text short.
std::string CharacterBytes(int32_t n) {
  std::string bytes;
  if (n > 255) {
    if (char high = char((n >> 8) & 0xFF)) bytes.push_back(high);
  }
  if (char low = char(n & 0xFF)) bytes.push_back(low);
  return bytes;
}

void AppendCharacterReference(int32_t n, int version, bool codepage, std::string& out) {
  if (version < 6) {
    out += CharacterBytes(n);
    return;
  }
  if (codepage) {
    out += CodePageToUtf8(CharacterBytes(n));
    return;
  }
  // UTF-8 text takes the character itself; numbers that name no character fall back to
  // the code of the raw bytes, as one character.
  uint32_t code = uint32_t(n);
  bool character = n >= 1 && n <= 0x10FFFF && !(n >= 0xD800 && n <= 0xDFFF);
  if (!character) code = n <= 255 ? uint32_t(n) & 0xFF : uint32_t(n) & 0xFFFF;
  if (code == 0) return;
  if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;  // a lone surrogate is no character
  AppendUtf8(code, out);
}

}  // namespace

void DecodeXmlEntities(std::string& s, int version, bool codepage) {
  size_t amp = s.find('&');
  if (amp == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  out.append(s, 0, amp);
  size_t i = amp;
  while (i < s.size()) {
    if (s[i] != '&') {
      size_t next = s.find('&', i);
      if (next == std::string::npos) next = s.size();
      out.append(s, i, next - i);
      i = next;
      continue;
    }
    size_t semi = s.find(';', i + 1);
    if (semi == std::string::npos) {  // no entity can end anywhere further on
      out.append(s, i, std::string::npos);
      break;
    }
    std::string_view body(s.data() + i + 1, semi - i - 1);
    bool replaced = false;
    if (!body.empty() && body[0] == '#') {
      int32_t n = 0;
      if (ParseCharacterNumber(body, n)) {
        AppendCharacterReference(n, version, codepage, out);
        replaced = true;
      }
    } else {
      for (const Entity& e : kEntities) {
        if (AsciiEqualsIgnoreCase(body, e.name)) {
          out.push_back(e.character);
          replaced = true;
          break;
        }
      }
    }
    if (replaced) {
      i = semi + 1;
    } else {
      out.push_back('&');
      ++i;
    }
  }
  s.swap(out);
}

void AppendXmlEscaped(std::string_view s, std::string& out) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const char* name = nullptr;
    switch (s[i]) {
      case '&': name = "&amp;"; break;
      case '"': name = "&quot;"; break;
      case '\'': name = "&apos;"; break;
      case '<': name = "&lt;"; break;
      case '>': name = "&gt;"; break;
      default: continue;
    }
    out.append(s.data() + start, i - start);
    out += name;
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

}  // namespace vesper
