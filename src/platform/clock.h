// The millisecond clock the player runs on.
#pragma once

#include <cstdint>

#include "base/tick.h"

namespace vesper {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds masked to 31 bits.
  virtual Tick Now() = 0;
  // Waits `ms` milliseconds (a virtual clock just advances).
  virtual void Sleep(int ms) = 0;
};

}  // namespace vesper
