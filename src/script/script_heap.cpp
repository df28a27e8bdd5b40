#include "script/script_heap.h"

#include <atomic>
#include <cstdint>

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

// Each thread gathers its charges and releases and moves them to the shared count once
// they reach kFlushBytes either way: scripts make and drop small objects by the million,
// and one shared atomic update each cost more than the allocation. The budget is thus
// checked at most kFlushBytes late; InUse is exact for the calling thread.
constexpr int64_t kFlushBytes = 64 * 1024;

struct PendingBytes {
  int64_t bytes = 0;
  void Flush() {
    if (bytes == 0) return;
    size_t now = inUse.fetch_add(size_t(bytes), std::memory_order_relaxed) + size_t(bytes);
    if (bytes > 0 && now > ScriptHeap::kBudgetBytes) Raise(ScriptHeap::Limit::Budget);
    bytes = 0;
  }
  ~PendingBytes() { Flush(); }  // a thread that ends leaves its count behind
};
thread_local PendingBytes pending;
}  // namespace

void ScriptHeap::Charge(size_t bytes) {
  pending.bytes += int64_t(bytes);
  if (pending.bytes >= kFlushBytes) pending.Flush();
}

void ScriptHeap::Release(size_t bytes) {
  pending.bytes -= int64_t(bytes);
  if (pending.bytes <= -kFlushBytes) pending.Flush();
}

bool ScriptHeap::AllowString(size_t bytes) {
  if (bytes <= kMaxStringBytes) return true;
  Raise(Limit::StringLength);
  return false;
}

size_t ScriptHeap::InUse() {
  pending.Flush();
  return inUse.load(std::memory_order_relaxed);
}

bool ScriptHeap::OverrunRaised() { return overrun.load(std::memory_order_relaxed) != 0; }

ScriptHeap::Limit ScriptHeap::TakeOverrun() {
  return static_cast<Limit>(overrun.exchange(0, std::memory_order_relaxed));
}

}  // namespace vesper
