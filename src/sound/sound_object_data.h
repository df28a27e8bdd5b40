// The native record of a script Sound object.
#pragma once

#include <cstdint>
#include <string>

#include "script/script_object.h"

namespace vesper {

class SoundObjectData final : public NativePayload {
 public:
  std::string targetPath;   // empty: the player's sounds
  bool hasTarget = false;
  int attachedId = -1;      // sound character id in the target's movie, -1 when none
  uint32_t position = 0;    // 44k samples into the sound, kept by the mixer
};

// The record of a Sound object, or null for any other value.
inline SoundObjectData* SoundDataOf(const ScriptValue& v) {
  if (!v.IsObject() || !v.object()) return nullptr;
  return dynamic_cast<SoundObjectData*>(v.object()->nativeData.get());
}

}  // namespace vesper
