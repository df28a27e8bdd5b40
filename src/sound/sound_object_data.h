// The native record of a script Sound object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/script_object.h"

namespace vesper {

struct CharacterDef;

class SoundObjectData final : public NativePayload {
 public:
  std::string targetPath;   // empty: the player's sounds
  bool hasTarget = false;
  // The attached sound (found by export name, possibly in another movie) and that
  // movie's lifetime: both are checked before every use.
  std::weak_ptr<CharacterDef> attached;
  std::weak_ptr<const void> attachedMovieAlive;
  uint32_t position = 0;    // 44k samples into the sound, kept by the mixer
};

// The record of a Sound object, or null for any other value.
inline SoundObjectData* SoundDataOf(const ScriptValue& v) {
  if (!v.IsObject() || !v.object()) return nullptr;
  return dynamic_cast<SoundObjectData*>(v.object()->nativeData.get());
}

}  // namespace vesper
