// The stage's four action queues. Entries only name what to run; the interpreter that
// runs them consumes the queues in the order init, construct, frame, after the priority
// queue has been moved in front of the frame queue.
#pragma once

#include <cstdint>
#include <deque>

#include "movie/movie_buffer.h"

namespace vesper {

class LoadedMovie;
class TimelineReader;

// Clip event bits (clip-action records and script handlers).
enum ClipEvent : uint32_t {
  kEventLoad = 0x1,
  kEventEnterFrame = 0x2,
  kEventUnload = 0x4,
  kEventMouseMove = 0x8,
  kEventMouseDown = 0x10,
  kEventMouseUp = 0x20,
  kEventKeyDown = 0x40,
  kEventKeyUp = 0x80,
  kEventData = 0x100,
  kEventInitialize = 0x200,
  kEventPress = 0x400,
  kEventRelease = 0x800,
  kEventReleaseOutside = 0x1000,
  kEventRollOver = 0x2000,
  kEventRollOut = 0x4000,
  kEventDragOver = 0x8000,
  kEventDragOut = 0x10000,
  kEventKeyPress = 0x20000,
};
// The events that make a clip a pointer target.
constexpr uint32_t kPointerTargetEvents = 0x3FC00;

enum class ActionEntryKind : uint8_t {
  Actions,    // run the bytecode at [pos, pos + length) with `target` as this timeline
  Event,      // call the target's script handler for `event` (no bytecode of its own)
  Construct,  // attach the class and run the constructor of `target`'s clip
};

struct ActionEntry {
  ActionEntryKind kind = ActionEntryKind::Actions;
  LoadedMovie* movie = nullptr;  // whose buffer holds the bytecode
  MoviePos pos = -1;
  MoviePos length = 0;
  // The target may be destroyed while the entry waits: consumers check `targetSerial`
  // (Stage::IsLive) before they touch it.
  TimelineReader* target = nullptr;
  uint64_t targetSerial = 0;
  int32_t event = -1;  // the clip event that queued it, -1 for a plain action block
  bool drag = false;   // button transitions 7 and 8 raise their event with the drag flag
};

struct ActionQueues {
  std::deque<ActionEntry> init;
  std::deque<ActionEntry> construct;
  std::deque<ActionEntry> frame;
  std::deque<ActionEntry> priority;

  bool empty() const { return init.empty() && construct.empty() && frame.empty() && priority.empty(); }
  void clear() {
    init.clear();
    construct.clear();
    frame.clear();
    priority.clear();
  }
};

}  // namespace vesper
