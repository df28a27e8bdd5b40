#pragma once
// The player's random number generator: a 31-bit shift register whose state is
// scrambled by an integer noise function on every draw.

#include <cstdint>

namespace vesper {

class RandomGenerator {
 public:
  bool seeded() const { return seeded_; }
  // Seeds with the low 31 bits of a tick count.
  void Seed(uint32_t tick) {
    state_ = tick & 0x7FFFFFFF;
    seeded_ = true;
  }
  // The next value in [0, 2^31).
  uint32_t NextDraw();
  // An integer in [0, max); 0 when max < 1.
  double Next(double max);

 private:
  uint32_t state_ = 0;
  bool seeded_ = false;
};

}  // namespace vesper
