// String opcodes. Below version 6 strings are bytes of the system code page; from
// version 6 they are UTF-8 and both the plain and the multi-byte forms count characters.

#include <algorithm>

#include "script/action_ops.h"
#include "script/conversions.h"
#include "script/string_units.h"

namespace vesper {

namespace {

size_t CharLength(std::string_view s, bool v6) { return v6 ? Utf8Length(s) : s.size(); }

// Substring by characters: start at index - 1 (clamped to the string), count characters
// (negative or too many: to the end).
std::string Extract(std::string_view s, double index, double count, bool v6) {
  size_t length = CharLength(s, v6);
  int64_t start = int64_t(SaturateTrunc32(index)) - 1;
  start = std::clamp<int64_t>(start, 0, int64_t(length));
  int64_t n = SaturateTrunc32(count);
  if (n < 0 || n > int64_t(length) - start) n = int64_t(length) - start;
  if (!v6) return std::string(s.substr(size_t(start), size_t(n)));
  size_t from = Utf8Offset(s, size_t(start));
  size_t to = from + Utf8Offset(s.substr(from), size_t(n));
  return std::string(s.substr(from, to - from));
}

uint32_t FirstCode(std::string_view s, bool v6) {
  if (s.empty()) return 0;
  if (!v6) return uint8_t(s[0]);
  size_t pos = 0;
  return NextUtf8(s, pos);
}

std::string CharFromCode(double number, bool v6, bool multiByte) {
  uint32_t code = ToInt32(number);
  std::string out;
  if (v6) {
    code &= 0xFFFF;
    AppendUtf8(code, out);
  } else if (multiByte && (code & 0xFFFF) > 255) {
    out += char((code >> 8) & 0xFF);
    out += char(code & 0xFF);
  } else {
    out += char(code & 0xFF);
  }
  return out;
}

}  // namespace

void OpStringEquals(OpState& s) { s.flag = CompareScriptStrings(s.op[1].text, s.op[0].text, s.v6()) == 0; }
void OpStringLess(OpState& s) { s.flag = CompareScriptStrings(s.op[1].text, s.op[0].text, s.v6()) < 0; }
void OpStringGreater(OpState& s) { s.flag = CompareScriptStrings(s.op[1].text, s.op[0].text, s.v6()) > 0; }

void OpStringAdd(OpState& s) {
  std::string text(s.op[1].text);
  text += s.op[0].text;
  s.result = ScriptValue::String(text);
}

void OpStringLength(OpState& s) { s.number = double(CharLength(s.op[0].text, s.v6())); }
void OpMBStringLength(OpState& s) { s.number = double(CharLength(s.op[0].text, s.v6())); }

// Pops: count (op[0]), index (op[1]), then the string (op[2]).
void OpStringExtract(OpState& s) {
  s.result = ScriptValue::String(Extract(s.op[2].text, s.op[1].number, s.op[0].number, s.v6()));
}
void OpMBStringExtract(OpState& s) { OpStringExtract(s); }

void OpCharToAscii(OpState& s) { s.number = double(FirstCode(s.op[0].text, s.v6())); }

void OpMBCharToAscii(OpState& s) {
  std::string_view t = s.op[0].text;
  if (!s.v6() && t.size() >= 2 && IsCodePageLeadByte(uint8_t(t[0]))) {
    s.number = double(uint8_t(t[0]) * 256 + uint8_t(t[1]));
    return;
  }
  s.number = double(FirstCode(t, s.v6()));
}

void OpAsciiToChar(OpState& s) { s.result = ScriptValue::String(CharFromCode(s.op[0].number, s.v6(), false)); }
void OpMBAsciiToChar(OpState& s) { s.result = ScriptValue::String(CharFromCode(s.op[0].number, s.v6(), true)); }

}  // namespace vesper
