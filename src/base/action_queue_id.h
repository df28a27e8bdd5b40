// The action queues, in the order they run: the four the display stage fills (init,
// construct, frame, priority) and the interpreter's own private queue for nested runs.
#pragma once

#include <cstdint>

namespace vesper {

enum class QueueId : uint8_t { Init = 0, Construct = 1, Frame = 2, Priority = 3, Private = 4 };

}  // namespace vesper
