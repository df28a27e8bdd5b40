#include "script/random_generator.h"

#include <cmath>

namespace vesper {

namespace {

// Signed 32-bit arithmetic that wraps, done in unsigned to stay defined.
int32_t Scramble(uint32_t x) {
  uint32_t mixed = x ^ (x << 13);
  uint32_t shifted = uint32_t(int32_t(x) >> 21);
  return int32_t(mixed - shifted);
}

}  // namespace

uint32_t RandomGenerator::NextDraw() {
  uint32_t out = state_ & 1;
  state_ >>= 1;
  if (out) state_ ^= 0x48000000;
  uint32_t x = state_ * 71u;
  x = uint32_t(Scramble(x));
  uint32_t y = ((x * x * 15731u + 789221u) * x - 771171059u) & 0x7FFFFFFF;
  y = y + x;
  return uint32_t(Scramble(y)) & 0x7FFFFFFF;
}

double RandomGenerator::Next(double max) {
  if (!(max >= 1)) return 0;
  // max is at least 1 here; beyond 2^31 every draw is already below it.
  uint32_t draw = NextDraw();
  if (max >= 2147483648.0) return double(draw);
  uint32_t m = uint32_t(max);
  return double(draw % m);
}

}  // namespace vesper
