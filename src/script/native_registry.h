// Natives that a subsystem registers for its major numbers when a player starts: the
// clip classes (MovieClip, Color) now, and text, sound, video, net and persist as they
// arrive. The engine's native table routes those majors here; a major with nothing
// registered answers Undefined, so the bootstrap can build every class before (or
// without) the subsystem behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace vesper {

struct NativeCall;

// One class's natives: picks the method by call.minor.
using NativeMethod = std::function<void(NativeCall&)>;

class NativeRegistry {
 public:
  // Makes `method` the routine of `major`, replacing an earlier one; an empty method
  // removes it. False (and nothing registered) for a major the native table keeps for
  // the engine's own classes or does not know.
  bool Register(uint32_t major, NativeMethod method);
  // Runs the routine of call.major; with none the result stays Undefined.
  void Dispatch(NativeCall& call) const;

 private:
  // A few entries per player: looked up linearly.
  std::vector<std::pair<uint32_t, NativeMethod>> methods_;
};

}  // namespace vesper
