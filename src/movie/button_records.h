// The records and condition actions of DefineButton and DefineButton2 bodies, and the
// sound slots of DefineButtonSound.
#pragma once

#include <cstdint>
#include <vector>

#include "base/records.h"
#include "movie/character_def.h"

namespace vesper {

enum ButtonRecordFlag : uint8_t {
  kButtonRecordUp = 0x01,
  kButtonRecordOver = 0x02,
  kButtonRecordDown = 0x04,
  kButtonRecordHitTest = 0x08,
};

struct ButtonRecord {
  uint8_t flags = 0;
  uint16_t id = 0;
  uint16_t layer = 0;  // added to the button's depth
  Matrix matrix;
  ColorXform colorXform;
};

struct ButtonCondAction {
  uint16_t conditions = 0;  // bit i: transition i; bits 9..15: key code
  MoviePos actions = 0;
  MoviePos length = 0;
};

struct ButtonSoundSlot {
  uint16_t soundId = 0;  // 0 = no sound
  MoviePos info = -1;    // SoundInfo record
  MoviePos infoEnd = -1;
};

std::vector<ButtonRecord> ReadButtonRecords(const CharacterDef& button);
// DefineButton2: the condition-action records. DefineButton: one record holding the
// release actions (conditions = transition 3).
std::vector<ButtonCondAction> ReadButtonActions(const CharacterDef& button);
// The four DefineButtonSound slots; empty when the button has none.
std::vector<ButtonSoundSlot> ReadButtonSounds(const CharacterDef& button);

// Record flags shown in each state (idle, over, down, out-down).
uint8_t ButtonStateFlags(uint8_t state);

}  // namespace vesper
