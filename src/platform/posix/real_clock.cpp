/*
 * Turns the monotonic clock into millisecond ticks and sleeps for whole milliseconds, resuming the
 * sleep when interrupted.
 */
#include "platform/posix/real_clock.h"

#include <time.h>

namespace vesper {

Tick RealClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return MaskTick(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

void RealClock::Sleep(int ms) {
  if (ms <= 0) return;
  timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep writes the unslept remainder back into ts, so each retry continues the sleep rather
  // than restarting it.
  while (nanosleep(&ts, &ts) != 0) {
  }
}

}  // namespace vesper
