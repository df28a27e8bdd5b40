// The script class Sound: natives of major 500 (minors 0-16, and 32 the "id3" getter).
#pragma once

#include <cstdint>

#include "base/sound_transform.h"

namespace vesper {

class LoadedMovie;
class ScriptRuntime;
class SoundMixer;
class SoundObjectData;
struct NativeCall;

// What a Sound object acts on.
struct SoundTarget {
  SoundTransform* transform = nullptr;  // the transform its volume and pan methods use
  uint64_t timelineSerial = 0;          // the timeline that starts and owns its sounds
  LoadedMovie* movie = nullptr;         // where attachSound finds exported sounds
};

class SoundScriptHost {
 public:
  virtual ~SoundScriptHost() = default;
  virtual SoundMixer& mixer() = 0;
  // The target clip when the object has a target path (false when the path names no
  // clip), else the main movie with the player's global transform.
  virtual bool ResolveTarget(NativeCall& call, const SoundObjectData& data, SoundTarget& out) = 0;
};

constexpr uint32_t kSoundMajor = 500;

void RegisterSoundNatives(ScriptRuntime& runtime, SoundScriptHost& host);
void UnregisterSoundNatives(ScriptRuntime& runtime);
// One native call (exposed for the registration and for tests).
void CallSoundMethod(SoundScriptHost& host, NativeCall& call);

}  // namespace vesper
