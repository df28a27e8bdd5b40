/*
 * Converts text loaded from outside into UTF-8 and splits URL-encoded variable text into
 * name/value pairs. ConvertLoadedText deals with byte-order marks and the code page.
 * PrepareLoadedVariables first decodes most escapes in unmarked code-page text, then converts it.
 * DecodeVariables splits on '&' and '=', unescapes each side with Unescape, and converts code-page
 * bytes when the text asks for that. The helpers keep no state.
 */
#include "script/loaded_variables.h"

#include <cstdint>

#include "base/ascii.h"
#include "script/string_units.h"

namespace vesper {

namespace {

// Gives the value of one hex digit in either case, or -1 for any other character.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = AsciiToLower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Bytes of the UTF-8 sequence a lead byte starts (the old six-byte forms included).
size_t SequenceLength(uint8_t lead) {
  // Lead bytes from 0x80 to 0xBF are continuation bytes and count as 1.
  if (lead >= 0xFC) return 6;
  if (lead >= 0xF8) return 5;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string Unescape(std::string_view s, bool passUtf8) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    // In UTF-8 mode a multibyte sequence is copied raw, even if it holds '%' or '+', and is cut
    // short at the end of the input. For example, C3 A9 is copied as two bytes.
    if (passUtf8 && c >= 0xC0) {
      size_t n = std::min(SequenceLength(c), s.size() - i);
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    if (c == '+') {
      out += ' ';
      ++i;
    } else if (c == '%') {
      // A malformed escape is dropped with the characters examined.
      if (i + 1 >= s.size()) break;
      // For example, "%G1" drops "%G" and keeps "1".
      if (HexValue(s[i + 1]) < 0) {
        i += 2;
        continue;
      }
      // A "%4" at the very end also ends the output.
      if (i + 2 >= s.size()) break;
      // For example, "%4Gx" drops "%4G" and keeps "x".
      if (HexValue(s[i + 2]) < 0) {
        i += 3;
        continue;
      }
      // An escape decodes to a raw byte, so "%41" gives 'A'. The result is not checked as UTF-8.
      out += char(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 3;
    } else {
      out += char(c);
      ++i;
    }
  }
  return out;
}

bool AsksForCodePage(std::string_view text) {
  constexpr std::string_view kKey = "useCodepage", kTrue = "true";
  // Looks anywhere in the text, ignoring ASCII case, for "useCodepage", then any one character,
  // then "true". So "usecodepage=TRUE" matches, even inside a value.
  for (size_t i = 0; i + kKey.size() + 1 + kTrue.size() <= text.size(); ++i) {
    if (AsciiEqualsIgnoreCase(text.substr(i, kKey.size()), kKey) &&
        AsciiEqualsIgnoreCase(text.substr(i + kKey.size() + 1, kTrue.size()), kTrue)) {
      return true;
    }
  }
  return false;
}

bool HasHighByte(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) > 127) return true;
  return false;
}

void AppendUtf16(std::string_view bytes, bool bigEndian, std::string& out) {
  // An odd trailing byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto unit = [&](size_t at) -> uint32_t {
      uint8_t a = uint8_t(bytes[at]), b = uint8_t(bytes[at + 1]);
      return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    uint32_t u = unit(i);
    // A high surrogate followed by a low one makes one code point. For example, D83D DE00 gives
    // 0x1F600.
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), out);
        i += 2;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = 0xFFFD;  // a lone surrogate
    AppendUtf8(u, out);
  }
}

}  // namespace

std::string ConvertLoadedText(std::string_view bytes, bool codepageMode) {
  auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  std::string out;
  if (starts("\xFE\xFF") || starts("\xFF\xFE")) {
    // The first byte gives the order: FE FF is big-endian and FF FE is little-endian.
    AppendUtf16(bytes.substr(2), bytes[0] == '\xFE', out);
    return out;
  }
  // The UTF-8 mark is removed and the rest is returned unchanged, even in code-page mode.
  if (starts("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (codepageMode) return CodePageToUtf8(bytes);
  return std::string(bytes);
}

std::string PrepareLoadedVariables(std::string_view bytes, bool codepageMode) {
  // This is the same mark test as in ConvertLoadedText. Marked text, and text outside code-page
  // mode, goes straight there.
  bool marked = bytes.substr(0, 2) == "\xFE\xFF" || bytes.substr(0, 2) == "\xFF\xFE" ||
                bytes.substr(0, 3) == "\xEF\xBB\xBF";
  if (marked || !codepageMode) return ConvertLoadedText(bytes, codepageMode);
  std::string unescaped;
  unescaped.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    // The test i + 2 < size requires both hex digits to be present.
    if (bytes[i] == '%' && i + 2 < bytes.size() && HexValue(bytes[i + 1]) >= 0 &&
        HexValue(bytes[i + 2]) >= 0) {
      char c = char(HexValue(bytes[i + 1]) * 16 + HexValue(bytes[i + 2]));
      // The escapes of these four characters stay as written, so DecodeVariables still splits on
      // and unescapes them later. For example, "%26" stays "%26" while "%E9" becomes the byte E9.
      if (c != '&' && c != '+' && c != '=' && c != '%') {
        unescaped += c;
        i += 2;
        continue;
      }
    }
    unescaped += bytes[i];
  }
  return CodePageToUtf8(unescaped);
}

std::vector<LoadedVariable> DecodeVariables(std::string_view text, int version) {
  // The code-page request is read from the raw text, before any unescaping.
  const bool codepage = AsksForCodePage(text);
  // Below version 6 neither mode applies: Unescape does not copy UTF-8 raw, and high bytes are not
  // converted.
  const bool passUtf8 = !codepage && version >= 6;
  const bool convert = codepage && version >= 6;
  std::vector<LoadedVariable> out;
  size_t start = 0;
  // Using <= lets a trailing '&', or empty text, produce one last empty pair, which the empty-name
  // check then drops.
  while (start <= text.size()) {
    size_t amp = text.find('&', start);
    if (amp == std::string_view::npos) amp = text.size();
    std::string_view pair = text.substr(start, amp - start);
    start = amp + 1;
    // Without '=', the whole pair is the name and the value is empty. So "a&b=2" gives a="" and
    // b="2".
    size_t eq = pair.find('=');
    std::string name = Unescape(pair.substr(0, eq), passUtf8);
    // A pair whose name unescapes to nothing, such as "=5", is skipped.
    if (name.empty()) continue;
    std::string value =
        eq == std::string_view::npos ? std::string() : Unescape(pair.substr(eq + 1), passUtf8);
    if (convert) {
      // Only fields with a byte above 127 are converted, and pure ASCII is kept as it is.
      if (HasHighByte(name)) name = CodePageToUtf8(name);
      if (HasHighByte(value)) value = CodePageToUtf8(value);
    }
    out.push_back({std::move(name), std::move(value)});
  }
  return out;
}

}  // namespace vesper
