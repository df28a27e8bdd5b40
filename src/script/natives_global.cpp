// Global functions (major 100), case conversion (major 102), Math with isNaN and
// isFinite (major 200).

#include <cmath>
#include <limits>
#include <string>

#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/number_format.h"
#include "script/script_runtime.h"
#include "script/string_units.h"

namespace vesper {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Letters give 10..35 in either case. Any other character gives 99, which is at least every
// allowed radix, so digit loops stop on it.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

int HexValue(char c) {
  int d = DigitValue(c);
  return d < 16 ? d : -1;
}

bool IsParseSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

// Only one sign is accepted, after leading whitespace. Text with no valid digit gives NaN.
double ParseIntText(std::string_view s, std::optional<double> radixArg) {
  size_t i = 0;
  while (i < s.size() && IsParseSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  int radix = 10;
  // An explicit radix turns off prefix detection, so "0x1A" with radix 16 reads only "0" and gives
  // 0. A NaN radix fails the range test and gives NaN.
  if (radixArg) {
    double r = std::trunc(*radixArg);
    if (!(r >= 2 && r <= 36)) return kNaN;
    radix = int(r);
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    radix = 16;
    i += 2;
  } else if (i + 1 < s.size() && s[i] == '0') {
    size_t j = i + 1;
    while (j < s.size() && s[j] >= '0' && s[j] <= '7') ++j;
    if (j == s.size()) radix = 8;
  }
  double value = 0;
  bool any = false;
  for (; i < s.size(); ++i) {
    int d = DigitValue(s[i]);
    if (d >= radix) break;
    // The value builds up in a double, so very long digit strings lose precision instead of
    // overflowing.
    value = value * radix + d;
    any = true;
  }
  if (!any) return kNaN;
  return negative ? -value : value;
}

double ParseFloatText(std::string_view s) {
  std::optional<double> v = StringToNumber(s, false);
  return v ? *v : kNaN;
}

// Every byte other than an ASCII letter or digit becomes %XX in uppercase hex, e.g. space gives
// "%20". Output is at most three bytes per input byte, which is what the reserve allows for.
std::string EscapeText(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back("0123456789ABCDEF"[c >> 4]);
      out.push_back("0123456789ABCDEF"[c & 15]);
    }
  }
  return out;
}

std::string UnescapeText(std::string_view s, bool utf8) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '%') {
      // The "%" and every character examined are dropped when two hex digits do not follow.
      int hi = i + 1 < s.size() ? HexValue(s[i + 1]) : -1;
      if (hi < 0) {
        i += std::min<size_t>(2, s.size() - i);
        continue;
      }
      int lo = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
      if (lo < 0) {
        i += std::min<size_t>(3, s.size() - i);
        continue;
      }
      // The decoded byte is pushed raw, so "%C3%A9" rebuilds the two UTF-8 bytes of one character.
      out.push_back(char(hi * 16 + lo));
      i += 3;
    } else if (c == '+') {
      out.push_back(' ');
      ++i;
    } else if (utf8 && (static_cast<unsigned char>(c) & 0x80)) {
      size_t start = i;
      NextUtf8(s, i);
      out.append(s.substr(start, i - start));
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// Returns false when the global System is absent or not an object, or has no useCodepage member.
// Otherwise returns that member as a boolean.
bool UseCodepage(ScriptRuntime& rt) {
  ScriptValue system, flag;
  if (!rt.GetMember(rt.GlobalObject(), "System", system, false) || !system.IsObject()) return false;
  if (!rt.GetMember(system.object(), "useCodepage", flag, false)) return false;
  return ToBoolean(rt, flag);
}

void GlobalFunctionNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  switch (call.minor) {
    case 0: {
      if (call.argc < 1) break;
      std::string text = ToString(rt, call.args[0]);
      // From version 6, when the code page flag is set, the UTF-8 text is converted first so the
      // %XX pairs encode code page bytes. Case 1 reverses this after unescaping.
      if (rt.RunningVersion() >= 6 && UseCodepage(rt)) text = Utf8ToCodePage(text);
      call.result = ScriptValue::String(EscapeText(text));
      break;
    }
    case 1: {
      if (call.argc < 1) break;
      bool utf8 = rt.RunningVersion() >= 6;
      std::string text = UnescapeText(ToString(rt, call.args[0]), utf8);
      if (utf8 && UseCodepage(rt)) text = CodePageToUtf8(text);
      call.result = ScriptValue::String(text);
      break;
    }
    case 2: {
      if (call.argc < 1) {
        call.result = ScriptValue::Number(kNaN);
        break;
      }
      std::optional<double> radix;
      // An undefined radix counts as absent, which leaves the 0x and leading-zero prefix rules
      // active.
      if (call.argc > 1 && !call.args[1].IsUndefined()) radix = ToNumber(rt, call.args[1]);
      call.result = ScriptValue::Number(ParseIntText(ToString(rt, call.args[0]), radix));
      break;
    }
    case 3:
      call.result = ScriptValue::Number(call.argc > 0 ? ParseFloatText(ToString(rt, call.args[0])) : kNaN);
      break;
    case 4: {
      // The same sink as the trace action.
      std::string text = ToString(rt, call.arg(0));
      if (NativeEnvironment* env = EnvOf(call)) env->Trace(text);
      break;
    }
    case 5: {
      static constexpr struct {
        char c;
        const char* entity;
      } kEntities[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};
      std::string in = ToString(rt, call.arg(0)), out;
      // Each character is replaced at most once and the output is not rescanned, so "a<b" gives
      // "a&lt;b" and "&" never becomes "&amp;amp;".
      for (char c : in) {
        const char* rep = nullptr;
        for (const auto& e : kEntities)
          if (e.c == c) rep = e.entity;
        if (rep)
          out += rep;
        else
          out.push_back(c);
      }
      call.result = ScriptValue::String(out);
      break;
    }
    default: break;
  }
}

// Case mapping of one character: ASCII plus the Latin-1 letters, which is what both the
// single-byte code page and the first Unicode block share.
uint32_t MapCase(uint32_t c, bool upper) {
  if (upper) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // Latin-1 lowercase letters 0xE0..0xFE move down by 32. 0xF7 and 0xD7 are skipped because they
    // are not letters, and 0xFF stays unchanged.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  } else {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  }
  return c;
}

std::string CaseMapped(std::string_view s, bool upper, bool utf8) {
  std::string out;
  out.reserve(s.size());
  if (!utf8) {
    for (unsigned char c : s) out.push_back(char(MapCase(c, upper)));
    return out;
  }
  // Each code point is decoded, mapped and re-encoded, so characters above 0xFF pass through
  // unchanged.
  for (size_t i = 0; i < s.size();) AppendUtf8(MapCase(NextUtf8(s, i), upper), out);
  return out;
}

void CaseNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  std::string s = ToString(rt, call.arg(0));
  // Minor 0 maps to uppercase and any other minor to lowercase. From version 6 the string is
  // treated as UTF-8; before that, as single bytes.
  call.result = ScriptValue::String(CaseMapped(s, call.minor == 0, rt.RunningVersion() >= 6));
}

void MathNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  // Missing arguments read as NaN, so most functions called without arguments return NaN.
  auto num = [&](int i) { return i < call.argc ? ToNumber(rt, call.args[i]) : kNaN; };
  double a = num(0), b = num(1), r = kNaN;
  switch (call.minor) {
    case 0: r = std::fabs(a); break;
    case 1:
    case 2: {
      bool isMin = call.minor == 1;
      // Only the first two arguments are compared. No arguments gives +Infinity for min and
      // -Infinity for max; a single argument gives NaN, because b reads as NaN.
      if (call.argc == 0) {
        r = isMin ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
      } else if (std::isnan(a) || std::isnan(b)) {
        r = kNaN;
      } else {
        r = isMin ? (b < a ? b : a) : (b > a ? b : a);
      }
      break;
    }
    case 3: r = std::sin(a); break;
    case 4: r = std::cos(a); break;
    case 5: r = std::atan2(a, b); break;
    case 6: r = std::tan(a); break;
    case 7: r = std::exp(a); break;
    case 8: r = std::log(a); break;
    case 9: r = std::sqrt(a); break;
    // Halves round upward, e.g. 2.5 gives 3 and -2.5 gives -2.
    case 10: r = std::floor(a + 0.5); break;
    case 11: {
      NativeEnvironment* env = EnvOf(call);
      // Without an environment the draw is 0, so the result is 0.
      r = (env ? double(env->NextRandomDraw()) : 0.0) * 4.656612873077393e-10;
      break;
    }
    case 12: r = std::floor(a); break;
    case 13: r = std::ceil(a); break;
    case 14: r = std::atan(a); break;
    case 15: r = std::asin(a); break;
    case 16: r = std::acos(a); break;
    case 17: r = std::pow(a, b); break;
    // A missing argument reads as NaN, so this returns true and case 19 returns false.
    case 18: call.result = ScriptValue::Boolean(std::isnan(a)); return;
    case 19: call.result = ScriptValue::Boolean(std::isfinite(a)); return;
    default: return;
  }
  call.result = ScriptValue::Number(r);
}

}  // namespace vesper
