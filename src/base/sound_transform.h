// How loud a clip's (or the player's) sounds are and how their channels mix: five
// percentages. ll is the share of the left input heard on the left output, lr the share
// of the right input heard on the left, rl of the left input on the right, rr of the
// right input on the right.
#pragma once

#include <cstdint>

namespace vesper {

struct SoundTransform {
  int32_t volume = 100;
  int32_t ll = 100;
  int32_t lr = 0;
  int32_t rl = 0;
  int32_t rr = 100;

  bool IsIdentity() const { return volume == 100 && ll == 100 && lr == 0 && rl == 0 && rr == 100; }
  bool operator==(const SoundTransform&) const = default;
};

}  // namespace vesper
