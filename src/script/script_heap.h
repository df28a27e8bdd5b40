#pragma once
// The script heap: what the scripts of every player in the process hold in objects,
// property records and strings, counted in bytes. Two limits keep a hostile script from
// taking the machine's memory:
//  - a string is at most kMaxStringBytes long: a longer one is refused (the value that
//    would have held it stays Undefined);
//  - the heap has a budget of kBudgetBytes: an allocation that passes it still succeeds,
//    so no caller has to cope with a missing object, but it raises an overrun.
// Either raises an overrun; the interpreter takes it at the next action boundary and
// aborts the scripts the way its other limits do, and natives that loop stop early while
// one is raised.

#include <cstddef>

namespace vesper {

class ScriptHeap {
 public:
  static constexpr size_t kMaxStringBytes = size_t{16} << 20;  // 16 MiB
  static constexpr size_t kBudgetBytes = size_t{256} << 20;     // 256 MiB

  enum class Limit { None, StringLength, Budget };

  static void Charge(size_t bytes);
  static void Release(size_t bytes);
  // False, raising an overrun, when a string of `bytes` would be too long.
  static bool AllowString(size_t bytes);
  static size_t InUse();
  // Whether an overrun is raised and not yet taken.
  static bool OverrunRaised();
  // The limit passed since the last call (None when none was), clearing the overrun.
  static Limit TakeOverrun();
};

}  // namespace vesper
