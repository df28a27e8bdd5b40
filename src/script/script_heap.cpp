#include "script/script_heap.h"

#include <atomic>

namespace vesper {

namespace {
// Script values are made on the player's thread; the counts are atomic only because
// several players (tests, a projector's probe) may run in one process.
std::atomic<size_t> inUse{0};
std::atomic<int> overrun{0};

void Raise(ScriptHeap::Limit kind) {
  int none = 0;
  overrun.compare_exchange_strong(none, static_cast<int>(kind), std::memory_order_relaxed);
}
}  // namespace

void ScriptHeap::Charge(size_t bytes) {
  size_t now = inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  if (now > kBudgetBytes) Raise(Limit::Budget);
}

void ScriptHeap::Release(size_t bytes) { inUse.fetch_sub(bytes, std::memory_order_relaxed); }

bool ScriptHeap::AllowString(size_t bytes) {
  if (bytes <= kMaxStringBytes) return true;
  Raise(Limit::StringLength);
  return false;
}

size_t ScriptHeap::InUse() { return inUse.load(std::memory_order_relaxed); }

bool ScriptHeap::OverrunRaised() { return overrun.load(std::memory_order_relaxed) != 0; }

ScriptHeap::Limit ScriptHeap::TakeOverrun() {
  return static_cast<Limit>(overrun.exchange(0, std::memory_order_relaxed));
}

}  // namespace vesper
