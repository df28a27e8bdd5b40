// String (major 251). Positions count characters: code points of the UTF-8 text in
// movies of version 6 and up, bytes below.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_heap.h"
#include "script/script_runtime.h"
#include "script/string_units.h"

namespace vesper {

namespace {

// A string indexed by characters: offsets[i] is the byte offset of character i, and
// offsets[count] the byte length.
class CharView {
 public:
  // In byte mode no table is built and every index is a byte. In UTF-8 mode NextUtf8 moves i past
  // one character per step, and the final entry is the byte length, so Offset(size()) is the end.
  // Example: "aé" (bytes 61 C3 A9) gives offsets {0, 1, 3} and size 2. The view does not own the
  // text, which must outlive it.
  CharView(std::string_view s, bool utf8) : s_(s) {
    if (!utf8) return;
    utf8_ = true;
    for (size_t i = 0; i < s.size();) {
      offsets_.push_back(i);
      NextUtf8(s, i);
    }
    offsets_.push_back(s.size());
  }
  size_t size() const { return utf8_ ? offsets_.size() - 1 : s_.size(); }
  // Indices past the end map to the end of the text, so Sub never reads beyond it.
  size_t Offset(size_t i) const { return utf8_ ? offsets_[std::min(i, size())] : std::min(i, s_.size()); }
  std::string_view Sub(size_t a, size_t b) const {
    if (b <= a) return {};
    return s_.substr(Offset(a), Offset(b) - Offset(a));
  }
  // No clamping here: callers must pass i < size().
  uint32_t CodeAt(size_t i) const {
    if (!utf8_) return static_cast<unsigned char>(s_[i]);
    size_t pos = offsets_[i];
    return NextUtf8(s_, pos);
  }
  // Character index of a byte offset that starts a character.
  size_t IndexOfOffset(size_t off) const {
    if (!utf8_) return off;
    // For an offset inside a character, lower_bound returns the next character's index, which is
    // why indexOf maps the index back with Offset and compares.
    return size_t(std::lower_bound(offsets_.begin(), offsets_.end(), off) - offsets_.begin());
  }
  std::string_view text() const { return s_; }

 private:
  std::string_view s_;
  bool utf8_ = false;
  std::vector<size_t> offsets_;
};

// Integer conversion of an argument; NaN gives 0.
double IntArg(ScriptRuntime& rt, const ScriptValue& v) {
  double d = ToNumber(rt, v);
  if (std::isnan(d)) return 0;
  return std::trunc(d);
}

// Negative gives 0, beyond length gives length, anything else is truncated; callers pass values
// already truncated by IntArg.
size_t Clamp(double v, size_t length) {
  if (v < 0) return 0;
  if (v > double(length)) return length;
  return size_t(v);
}

ScriptValue SplitString(NativeCall& call, const std::string& s, bool utf8) {
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* array = rt.NewArray();
  ScriptValue result = ScriptValue::Object(array);
  rt.AttachClass(array, "Array");
  double limit = 4294967295.0;
  // A NaN limit makes every count < limit test fail, so the array stays empty. Example: limit 2 on
  // "a,b,c" gives ["a", "b"].
  if (call.argc > 1 && !call.args[1].IsUndefined()) limit = ToNumber(rt, call.args[1]);
  double count = 0;
  auto add = [&](std::string_view part) {
    // A string of millions of characters splits into as many elements: stop when the
    // script heap is spent.
    if (!(count < limit) || ScriptHeap::OverrunRaised()) return false;
    rt.SetMember(array, std::to_string(size_t(count)), ScriptValue::String(part));
    ++count;
    return true;
  };
  // Code run without a target clip always takes the newer rules.
  bool modern = rt.RunningVersion() >= 6 || !call.targetClip;
  if (modern) {
    if (call.argc == 0 || call.args[0].IsUndefined()) {
      add(s);
      return result;
    }
    std::string sep = ToString(rt, call.args[0]);
    // An empty text gives [""] with a non-empty separator and [] with an empty one.
    if (s.empty()) {
      if (!sep.empty()) add("");
      return result;
    }
    if (sep.empty()) {
      // An empty separator gives one element per character: a code point in UTF-8 mode, a byte
      // otherwise.
      CharView view(s, utf8);
      for (size_t i = 0; i < view.size(); ++i)
        if (!add(view.Sub(i, i + 1))) break;
      return result;
    }
    size_t start = 0;
    while (true) {
      // Matching is by bytes. A trailing separator leaves a trailing empty element: "a," gives
      // ["a", ""].
      size_t at = s.find(sep, start);
      if (at == std::string::npos) {
        add(std::string_view(s).substr(start));
        break;
      }
      if (!add(std::string_view(s).substr(start, at - start))) break;
      start = at + sep.size();
    }
    return result;
  }
  // Below version 6 the separator is one character; longer ones never match.
  std::string sep = call.argc > 0 ? ToString(rt, call.args[0]) : ",";
  // A missing or undefined separator means ",", so "a,b".split() gives ["a", "b"] here but ["a,b"]
  // on the newer path.
  if (call.argc > 0 && call.args[0].IsUndefined()) sep = ",";
  if (sep.empty()) {
    add(s);
    return result;
  }
  if (sep.size() > 1) {
    add(s);
    return result;
  }
  size_t start = 0;
  while (true) {
    size_t at = s.find(sep[0], start);
    if (at == std::string::npos) {
      add(std::string_view(s).substr(start));
      break;
    }
    if (!add(std::string_view(s).substr(start, at - start))) break;
    start = at + 1;
  }
  return result;
}

}  // namespace

void StringNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  // The version decides both character counting and how fromCharCode encodes.
  bool utf8 = rt.RunningVersion() >= 6;

  if (call.minor == 0) {  // constructor
    std::string s = call.argc > 0 ? ToString(rt, call.args[0]) : std::string();
    if (!call.isConstructor) {
      call.result = ScriptValue::String(s);
      return;
    }
    ScriptObject* o = ThisObject(call);
    if (!o) return;
    o->objectClass = ObjectClass::String;
    o->nativeData = std::make_unique<BoxedPrimitive>(ScriptValue::String(s));
    double length = double(utf8 ? Utf8Length(s) : s.size());
    // The length counts characters in the same units as the methods below, and cannot be
    // enumerated or deleted.
    rt.SetMember(o, "length", ScriptValue::Number(length), false, DontEnum | DontDelete | NoInheritedSetter);
    return;
  }
  if (call.minor == 14) {  // String.fromCharCode
    std::string out;
    if (utf8) {
      std::u16string units;
      // Each code is cut to 16 bits, so 65601 (0x10041) gives 0x41.
      for (int i = 0; i < call.argc; ++i) units.push_back(char16_t(ToInt32(ToNumber(rt, call.args[i])) & 0xFFFF));
      for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        // A high surrogate directly followed by a low one is joined into one code point: 0xD83D,
        // 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Unpaired surrogates are encoded
        // alone.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
          c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
          ++i;
        }
        AppendUtf8(c, out);
      }
    } else {
      for (int i = 0; i < call.argc; ++i) {
        uint32_t c = ToInt32(ToNumber(rt, call.args[i])) & 0xFFFF;
        // Codes above 255 become two bytes, high first: 0x4142 gives "AB".
        if (c > 255) out.push_back(char(c >> 8));
        out.push_back(char(c & 0xFF));
      }
    }
    call.result = ScriptValue::String(out);
    return;
  }

  // Methods act on String objects and string receivers only.
  std::string s;
  // Any other receiver returns with call.result untouched.
  if (call.thisValue.IsString()) {
    s = std::string(call.thisValue.text());
  } else {
    ScriptObject* o = ThisObject(call);
    if (!o || o->objectClass != ObjectClass::String) return;
    const ScriptValue* p = BoxedValueOf(o);
    if (!p || !p->IsString()) return;
    s = std::string(p->text());
  }
  CharView view(s, utf8);
  size_t length = view.size();

  switch (call.minor) {
    case 1:
    case 2: call.result = ScriptValue::String(s); break;
    case 3:
    case 4: call.result = ScriptValue::String(CaseMapped(s, call.minor == 3, utf8)); break;
    case 5:
    case 6: {
      double i = IntArg(rt, call.arg(0));
      // IntArg truncates, so 1.9 reads character 1; an index outside the text gives "" or NaN.
      bool inside = i >= 0 && i < double(length);
      if (call.minor == 5)
        call.result = ScriptValue::String(inside ? view.Sub(size_t(i), size_t(i) + 1) : std::string_view());
      else
        call.result = ScriptValue::Number(inside ? double(view.CodeAt(size_t(i))) : std::nan(""));
      break;
    }
    case 7: {
      std::string out = s;
      for (int i = 0; i < call.argc; ++i) out += ToString(rt, call.args[i]);
      call.result = ScriptValue::String(out);
      break;
    }
    case 8: {  // indexOf
      if (call.argc < 1) {
        call.result = ScriptValue::Number(-1);
        break;
      }
      std::string needle = ToString(rt, call.args[0]);
      double from = call.argc > 1 ? IntArg(rt, call.args[1]) : 0;
      size_t start = Clamp(from, length);
      // A start beyond the text clamps to its end, where only an empty needle can match.
      size_t at = s.find(needle, view.Offset(start));
      // A match must start on a character boundary.
      while (at != std::string::npos && view.Offset(view.IndexOfOffset(at)) != at)
        at = s.find(needle, at + 1);
      call.result = ScriptValue::Number(at == std::string::npos ? -1.0 : double(view.IndexOfOffset(at)));
      break;
    }
    case 9: {  // lastIndexOf
      if (call.argc < 1) {
        call.result = ScriptValue::Number(-1);
        break;
      }
      std::string needle = ToString(rt, call.args[0]);
      CharView needleView(needle, utf8);
      double from = call.argc > 1 && !call.args[1].IsUndefined()
                        ? IntArg(rt, call.args[1])
                        : double(length) - double(needleView.size());
      double result = -1;
      if (from >= 0) {
        size_t last = Clamp(from, length);
        // i counts down from last to 0 inclusive without unsigned wrap. Example: "abcabc" with
        // "bc" starts at 4 and matches there at once.
        for (size_t i = last + 1; i-- > 0;) {
          size_t off = view.Offset(i);
          if (off + needle.size() <= s.size() && s.compare(off, needle.size(), needle) == 0) {
            result = double(i);
            break;
          }
        }
      }
      call.result = ScriptValue::Number(result);
      break;
    }
    case 10: {  // slice
      double a = IntArg(rt, call.arg(0));
      double b = call.argc > 1 && !call.args[1].IsUndefined() ? IntArg(rt, call.args[1]) : double(length);
      // Negative positions count from the end: "hello".slice(-3) makes a = 2 and gives "llo"; an
      // end at or before the start gives "".
      if (a < 0) a += double(length);
      if (b < 0) b += double(length);
      size_t ia = Clamp(a, length), ib = Clamp(b, length);
      call.result = ScriptValue::String(view.Sub(ia, ib));
      break;
    }
    case 11: {  // substring
      double a = IntArg(rt, call.arg(0));
      double b = call.argc > 1 && !call.args[1].IsUndefined() ? IntArg(rt, call.args[1]) : double(length);
      size_t ib = Clamp(b, length);
      // A start at or past the length gives "" whatever the end is; otherwise the bounds are
      // swapped when out of order, so "hello".substring(3, 1) gives "el".
      if (a < 0) a = 0;
      if (a >= double(length)) {
        call.result = ScriptValue::String("");
        break;
      }
      size_t ia = size_t(a);
      if (ia > ib) std::swap(ia, ib);
      call.result = ScriptValue::String(view.Sub(ia, ib));
      break;
    }
    case 12: call.result = SplitString(call, s, utf8); break;
    case 13: {  // substr
      double a = IntArg(rt, call.arg(0));
      // A negative start counts from the end but not below 0; a negative count gives "". Example:
      // "hello".substr(-3, 2) makes a = 2 and ib = 4, giving "ll".
      if (a < 0) a = std::max(0.0, a + double(length));
      double n = call.argc > 1 && !call.args[1].IsUndefined() ? IntArg(rt, call.args[1]) : double(length) - a;
      size_t ia = Clamp(a, length), ib = Clamp(a + n, length);
      call.result = ScriptValue::String(view.Sub(ia, ib));
      break;
    }
    default: break;
  }
}

}  // namespace vesper
