// The machine's monotonic clock.
#pragma once

#include "platform/clock.h"

namespace vesper {

class RealClock final : public Clock {
 public:
  Tick Now() override;
  void Sleep(int ms) override;
};

}  // namespace vesper
