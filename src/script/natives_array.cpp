// Array (major 252). Elements are the properties "0", "1", ...; the runtime keeps
// `length`. Loops over a script-given length stop at the elements that exist where the
// result allows it, and every loop honours the script-abort flag.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/script_heap.h"
#include "script/script_runtime.h"
#include "script/string_units.h"

namespace vesper {

namespace {

std::string IndexName(double i) { return std::to_string(uint64_t(i)); }

ScriptValue Element(ScriptRuntime& rt, ScriptObject* a, double i) {
  ScriptValue v;
  rt.GetMember(a, IndexName(i), v);
  return v;
}

void SetElement(ScriptRuntime& rt, ScriptObject* a, double i, const ScriptValue& v) {
  rt.SetMember(a, IndexName(i), v);
}

// The highest index + 1 among the elements that exist, capped by `length`: loops that
// read elements stop there instead of walking a huge script-given length.
double ExistingExtent(ScriptObject* a, double length) {
  double extent = 0;
  for (PropertyRecord* r = a->properties.first(); r; r = r->next) {
    const std::string& n = r->name;
    if (n.empty() || n.size() > 10 || (n.size() > 1 && n[0] == '0')) continue;
    if (!std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    double i = std::stod(n);
    if (i < length && i + 1 > extent) extent = i + 1;
  }
  return extent;
}

double ToIntegerArg(ScriptRuntime& rt, const ScriptValue& v) {
  return double(int32_t(ToInt32(ToNumber(rt, v))));
}

double Normalise(double v, double length) {
  if (v < 0) return std::max(v + length, 0.0);
  return std::min(v, length);
}

std::string Join(ScriptRuntime& rt, ScriptObject* a, const std::string& sep) {
  double length = rt.ArrayLength(a);
  double extent = ExistingExtent(a, length);
  std::string out;
  for (double i = 0; i < length && !rt.abortFlag; ++i) {
    // Past the longest string a script may hold the result is refused anyway (and the
    // refusal stops the scripts); stop building it.
    if (out.size() > ScriptHeap::kMaxStringBytes) break;
    if (i > 0) out += sep;
    if (i >= extent) {
      if (sep.empty()) break;  // missing elements are Undefined, the empty text
      out += ToString(rt, ScriptValue());
      continue;
    }
    out += ToString(rt, Element(rt, a, i));
  }
  return out;
}

// The comparator: a script function, or the string order of ActionStringLess for the
// running version.
class SortOrder {
 public:
  SortOrder(ScriptRuntime& rt, ScriptValue compare, std::string field)
      : rt_(rt), compare_(std::move(compare)), field_(std::move(field)) {}

  // True when a sorts before b.
  bool Less(const ScriptValue& a, const ScriptValue& b) {
    ScriptValue x = Key(a), y = Key(b);
    if (compare_.IsObject() && compare_.object()->IsFunction()) {
      ScriptValue args[2] = {x, y}, result;
      rt_.CallFunction(compare_, ScriptValue(), args, result);
      double n = ToNumber(rt_, result);
      return n < 0;
    }
    return CompareScriptStrings(ToString(rt_, x), ToString(rt_, y), rt_.RunningVersion() >= 6) < 0;
  }

 private:
  ScriptValue Key(const ScriptValue& v) {
    if (field_.empty()) return v;
    ScriptValue o = ToObject(rt_, v), out;
    if (o.IsObject()) rt_.GetMember(o.object(), field_, out);
    return out;
  }
  ScriptRuntime& rt_;
  ScriptValue compare_;
  std::string field_;
};

// Quicksort with the first element of a range as pivot; the smaller side by recursion,
// the larger by iteration, so the depth stays logarithmic. Works on a snapshot and every
// index is checked, so a comparator that changes the array or answers inconsistently
// only gives an odd order.
void QuickSort(ScriptRuntime& rt, std::vector<ScriptValue>& v, size_t lo, size_t hi, SortOrder& order) {
  while (hi > lo + 1 && !rt.abortFlag) {
    ScriptValue pivot = v[lo];
    size_t store = lo;
    for (size_t i = lo + 1; i < hi && !rt.abortFlag; ++i) {
      if (order.Less(v[i], pivot)) {
        ++store;
        std::swap(v[store], v[i]);
      }
    }
    std::swap(v[lo], v[store]);
    // [lo, store) < pivot, store = pivot, (store, hi) >= pivot
    size_t leftSize = store - lo, rightSize = hi - (store + 1);
    if (leftSize < rightSize) {
      QuickSort(rt, v, lo, store, order);
      lo = store + 1;
    } else {
      QuickSort(rt, v, store + 1, hi, order);
      hi = store;
    }
  }
}

void SortArray(ScriptRuntime& rt, ScriptObject* a, SortOrder order) {
  double length = rt.ArrayLength(a);
  double extent = ExistingExtent(a, length);
  std::vector<ScriptValue> items;
  items.reserve(size_t(extent));
  for (double i = 0; i < extent; ++i) items.push_back(Element(rt, a, i));
  // Slots past the existing elements are Undefined and stay at the end unsorted.
  QuickSort(rt, items, 0, items.size(), order);
  if (rt.abortFlag) return;
  for (size_t i = 0; i < items.size(); ++i) SetElement(rt, a, double(i), items[i]);
}

}  // namespace

void ArrayNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  if (call.minor == 0) {  // constructor
    ScriptObject* a = call.isConstructor ? ThisObject(call) : nullptr;
    ScriptValue made;
    if (!a) {
      a = rt.NewArray();
      made = ScriptValue::Object(a);
      rt.AttachClass(a, "Array");
    }
    a->objectClass = ObjectClass::Array;
    if (call.argc == 1 && call.args[0].IsNumber()) {
      rt.SetArrayLength(a, double(ToInt32(call.args[0].number())));
    } else {
      rt.SetArrayLength(a, 0);
      for (int i = 0; i < call.argc; ++i) SetElement(rt, a, double(i), call.args[i]);
    }
    if (call.isConstructor && made.IsObject()) call.thisValue = made;
    call.result = ScriptValue::Object(a);
    return;
  }
  ScriptObject* a = ThisObject(call);
  if (!a) return;
  ScriptValue hold = ScriptValue::Object(a);
  double length = rt.ArrayLength(a);

  switch (call.minor) {
    case 1: {  // push
      for (int i = 0; i < call.argc; ++i) SetElement(rt, a, length + i, call.args[i]);
      call.result = ScriptValue::Number(rt.ArrayLength(a));
      break;
    }
    case 2: {  // pop
      if (length <= 0) break;
      call.result = Element(rt, a, length - 1);
      rt.DeleteMember(a, IndexName(length - 1));
      rt.SetArrayLength(a, length - 1);
      break;
    }
    case 3: {  // concat
      ScriptObject* out = rt.NewArray();
      ScriptValue outValue = ScriptValue::Object(out);
      rt.AttachClass(out, "Array");
      double n = 0;
      double extent = ExistingExtent(a, length);
      for (double i = 0; i < extent; ++i) SetElement(rt, out, n++, Element(rt, a, i));
      n = length;
      rt.SetArrayLength(out, n);
      for (int k = 0; k < call.argc && !rt.abortFlag; ++k) {
        const ScriptValue& v = call.args[k];
        ScriptObject* o = v.IsObject() ? v.object() : (v.IsClip() ? rt.ResolveHandle(v.clip()) : nullptr);
        if (v.IsClip() && !o) continue;  // a dead reference contributes nothing
        if (o && o->objectClass == ObjectClass::Array) {
          double len = rt.ArrayLength(o), ext = ExistingExtent(o, len);
          for (double i = 0; i < ext; ++i) SetElement(rt, out, n + i, Element(rt, o, i));
          n += len;
          rt.SetArrayLength(out, n);
        } else {
          SetElement(rt, out, n++, v);
        }
      }
      call.result = outValue;
      break;
    }
    case 4: {  // shift
      if (length <= 0) {
        rt.SetArrayLength(a, 0);
        break;
      }
      call.result = Element(rt, a, 0);
      double extent = ExistingExtent(a, length);
      for (double i = 1; i < extent; ++i) SetElement(rt, a, i - 1, Element(rt, a, i));
      rt.SetArrayLength(a, length - 1);
      break;
    }
    case 5: {  // unshift
      int n = call.argc;
      if (n > 0) {
        double extent = ExistingExtent(a, length);
        rt.SetArrayLength(a, length + n);
        for (double i = extent; i-- > 0;) SetElement(rt, a, i + n, Element(rt, a, i));
        for (int k = 0; k < n; ++k) SetElement(rt, a, k, call.args[k]);
      }
      call.result = ScriptValue::Number(rt.ArrayLength(a));
      break;
    }
    case 6: {  // slice
      double start = call.argc > 0 && !call.args[0].IsUndefined() ? ToIntegerArg(rt, call.args[0]) : 0;
      double end = call.argc > 1 && !call.args[1].IsUndefined() ? ToIntegerArg(rt, call.args[1]) : length;
      start = Normalise(start, length);
      end = std::max(Normalise(end, length), start);
      ScriptObject* out = rt.NewArray();
      ScriptValue outValue = ScriptValue::Object(out);
      rt.AttachClass(out, "Array");
      double extent = std::min(end, ExistingExtent(a, length));
      for (double i = start; i < extent; ++i) SetElement(rt, out, i - start, Element(rt, a, i));
      rt.SetArrayLength(out, end - start);
      call.result = outValue;
      break;
    }
    case 7:
    case 9: {  // join, toString
      std::string sep = ",";
      if (call.minor == 7 && call.argc > 0 && !call.args[0].IsUndefined()) sep = ToString(rt, call.args[0]);
      call.result = ScriptValue::String(Join(rt, a, sep));
      break;
    }
    case 8: {  // splice
      if (call.argc == 0 || call.args[0].IsUndefined()) break;
      double start = Normalise(ToIntegerArg(rt, call.args[0]), length);
      double count = length - start;
      if (call.argc > 1) {
        if (call.args[1].IsUndefined()) break;
        count = ToIntegerArg(rt, call.args[1]);
        if (count < 0) break;
        count = std::min(count, length - start);
      }
      double extent = ExistingExtent(a, length);
      ScriptObject* removed = rt.NewArray();
      ScriptValue removedValue = ScriptValue::Object(removed);
      rt.AttachClass(removed, "Array");
      for (double i = start; i < start + count && i < extent; ++i)
        SetElement(rt, removed, i - start, Element(rt, a, i));
      rt.SetArrayLength(removed, count);
      std::vector<ScriptValue> tail;
      for (double i = start + count; i < extent; ++i) tail.push_back(Element(rt, a, i));
      double tailLength = length - (start + count);
      rt.SetArrayLength(a, start);
      double n = start;
      for (int k = 2; k < call.argc; ++k) SetElement(rt, a, n++, call.args[k]);
      for (const ScriptValue& v : tail) SetElement(rt, a, n++, v);
      rt.SetArrayLength(a, start + (call.argc > 2 ? call.argc - 2 : 0) + tailLength);
      call.result = removedValue;
      break;
    }
    case 10:
    case 12: {  // sort (compare), sortOn (field)
      if (call.minor == 12) {
        if (call.argc < 1) break;
        SortArray(rt, a, SortOrder(rt, ScriptValue(), ToString(rt, call.args[0])));
      } else {
        SortArray(rt, a, SortOrder(rt, call.arg(0), std::string()));
      }
      call.result = hold;
      break;
    }
    case 11: {  // reverse
      double extent = ExistingExtent(a, length);
      // Pairs past the existing elements hold two missing elements: nothing to exchange.
      for (double i = 0; i < extent && i < length - 1 - i && !rt.abortFlag; ++i) {
        ScriptValue x = Element(rt, a, i), y = Element(rt, a, length - 1 - i);
        SetElement(rt, a, i, y);
        SetElement(rt, a, length - 1 - i, x);
      }
      call.result = hold;
      break;
    }
    default: break;
  }
}

}  // namespace vesper
