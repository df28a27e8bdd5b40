// A clock that moves only when told to: headless runs advance it by exactly one frame
// interval per frame tick, so runs are deterministic.
#pragma once

#include "platform/clock.h"

namespace vesper {

class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(int64_t startMs = 0) : nowMs_(startMs) {}
  Tick Now() override { return MaskTick(nowMs_); }
  void Sleep(int ms) override { Advance(ms); }
  void Advance(int64_t ms) { nowMs_ += ms; }

 private:
  int64_t nowMs_;
};

}  // namespace vesper
