// The 31-bit millisecond tick: every clock value the player compares is
// (system milliseconds & 0x7FFFFFFF), which wraps about every 24.8 days. Comparisons
// look at the masked difference, never at raw values, so they survive the wrap as long
// as the two ticks are less than 2^30 ms (about 12.4 days) apart.
#pragma once

#include <cstdint>

namespace vesper {

using Tick = int32_t;  // milliseconds, always in [0, 0x7FFFFFFF]

constexpr uint32_t kTickMask = 0x7FFFFFFF;

constexpr Tick MaskTick(int64_t ms) { return static_cast<Tick>(static_cast<uint64_t>(ms) & kTickMask); }

// a - b as a signed distance in milliseconds, correct across the wrap.
constexpr int32_t TickDiff(Tick a, Tick b) {
  uint32_t d = (static_cast<uint32_t>(a) - static_cast<uint32_t>(b)) & kTickMask;
  return d >= 0x40000000u ? static_cast<int32_t>(static_cast<int64_t>(d) - 0x80000000LL)
                          : static_cast<int32_t>(d);
}

constexpr bool TickBefore(Tick a, Tick b) { return TickDiff(a, b) < 0; }

constexpr Tick TickAdd(Tick t, int32_t ms) {
  return static_cast<Tick>((static_cast<uint32_t>(t) + static_cast<uint32_t>(ms)) & kTickMask);
}

}  // namespace vesper
