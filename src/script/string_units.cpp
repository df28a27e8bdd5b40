/*
 * Converts script strings between UTF-8, UTF-16 code units and the single-byte code page, and
 * orders them by the rules of the running version. NextUtf8 is the one decoder that the other
 * functions build on. It never fails: a malformed byte comes back as its own value and is consumed
 * alone. The code page maps through a 32-entry table for the bytes between ASCII and Latin-1, with
 * a zero entry meaning unassigned.
 */
#include "script/string_units.h"

namespace vesper {

namespace {

// Unicode code points of CP1252 bytes 0x80..0x9F (0 where the byte is unassigned).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

uint32_t NextUtf8(std::string_view s, size_t& pos) {
  uint8_t c = uint8_t(s[pos]);
  int extra = 0;
  uint32_t code = c;
  // Leads 0xC0, 0xC1 and above 0xF4 are never treated as sequence starts, so they fall through and
  // stand alone; 0xC2 onward already excludes two-byte overlong forms.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    code = c & 0x07;
  }
  // The sequence must fit, continue with 10xxxxxx bytes, and not be overlong or a
  // surrogate; otherwise the lead byte stands alone.
  if (extra > 0 && s.size() - pos > size_t(extra)) {
    bool ok = true;
    for (int i = 1; ok && i <= extra; ++i)
      if ((uint8_t(s[pos + size_t(i)]) & 0xC0) != 0x80) ok = false;
    if (ok) {
      for (int i = 1; i <= extra; ++i) code = (code << 6) | (uint8_t(s[pos + size_t(i)]) & 0x3F);
      bool overlong = (extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10FFFF));
      // Worked case: ED A0 80 decodes to 0xD800, a surrogate, so 0xED is returned and pos advances
      // by one byte only.
      bool surrogate = code >= 0xD800 && code <= 0xDFFF;
      if (!overlong && !surrogate) {
        pos += size_t(extra) + 1;
        return code;
      }
    }
  }
  ++pos;
  return c;
}

size_t Utf8Length(std::string_view s) {
  size_t n = 0;
  // Counts decoded characters, so each malformed byte adds one to the length.
  for (size_t pos = 0; pos < s.size(); ++n) NextUtf8(s, pos);
  return n;
}

size_t Utf8Offset(std::string_view s, size_t index) {
  size_t pos = 0;
  for (size_t n = 0; n < index && pos < s.size(); ++n) NextUtf8(s, pos);
  return pos;
}

void AppendUtf8(uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    uint32_t c = NextUtf8(s, pos);
    // Worked case: U+1F600 less 0x10000 is 0xF600, giving the high unit 0xD800 | 0x3D = 0xD83D and
    // the low unit 0xDC00 | 0x200 = 0xDE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out += char16_t(0xD800 | (c >> 10));
      out += char16_t(0xDC00 | (c & 0x3FF));
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

std::string Utf8ToCodePage(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    uint32_t c = NextUtf8(utf8, pos);
    // Code points below 0x80 and from 0xA0 to 0xFF are the same byte in the code page; every other
    // code point is searched for in the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out += char(c);
      continue;
    }
    char mapped = '?';
    for (int i = 0; i < 32; ++i)
      if (kCp1252High[i] == c && c != 0) mapped = char(0x80 + i);
    out += mapped;
  }
  return out;
}

std::string CodePageToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    uint8_t b = uint8_t(ch);
    uint32_t code = b;
    if (b >= 0x80 && b <= 0x9F && kCp1252High[b - 0x80] != 0) code = kCp1252High[b - 0x80];
    AppendUtf8(code, out);
  }
  return out;
}

int CompareScriptStrings(std::string_view a, std::string_view b, bool v6) {
  if (v6) {
    std::u16string ua = Utf8ToUtf16(a), ub = Utf8ToUtf16(b);
    // Ordering by UTF-16 units puts U+1F600 (first unit 0xD83D) before U+FFFD, the reverse of
    // code-point order.
    return ua.compare(ub);
  }
  auto unit = [](std::string_view s, size_t& i) -> uint32_t {
    uint8_t c = uint8_t(s[i++]);
    if (IsCodePageLeadByte(c) && i < s.size()) return (uint32_t(c) << 8) | uint8_t(s[i++]);
    return c;
  };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    uint32_t x = unit(a, i), y = unit(b, j);
    if (x != y) return x < y ? -1 : 1;
  }
  // When one string is a prefix of the other, the shorter one sorts first: "ab" against "abc"
  // gives -1.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace vesper
