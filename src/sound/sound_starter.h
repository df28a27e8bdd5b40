// Starting an event sound from a tag, a button transition or a script.
#pragma once

#include <cstdint>
#include <memory>

#include "script/script_value.h"
#include "sound/sound_info.h"
#include "sound/sound_source.h"

namespace vesper {

struct CharacterDef;
class SoundMixer;

struct SoundStart {
  uint64_t ownerSerial = 0;         // the starting timeline; 0 for none
  uint64_t volumeSourceSerial = 0;  // whose clip chain's transforms apply
  bool hasVolumeSource = false;
  ScriptValue soundObject;          // the Sound that started it, else Undefined
};

// The sound character's data as a source; nothing when `def` is not a sound of a
// loaded movie.
bool SourceOf(const CharacterDef& def, SoundSource& out);

// Returns whether the sound was linked into the mixer.
bool StartEventSound(SoundMixer& mixer, const std::shared_ptr<CharacterDef>& def, const SoundInfo& info,
                     const SoundStart& start);

}  // namespace vesper
