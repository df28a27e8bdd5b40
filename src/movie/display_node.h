// One node of the display tree. Children form a singly linked list in ascending depth
// order. Nodes belong to their Stage, which creates and destroys them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/records.h"
#include "base/sound_transform.h"
#include "movie/character_def.h"
#include "movie/drawing_commands.h"

namespace vesper {

class LoadedMovie;
class Stage;
class TimelineReader;

// Depths placed by tags lie in [0, kFirstScriptDepth); script-made clips use
// kFirstScriptDepth and up; clips waiting for their unload handlers sit at -(depth + 1).
constexpr int32_t kFirstScriptDepth = 16384;

// Button display states.
constexpr uint8_t kButtonIdle = 1;
constexpr uint8_t kButtonOver = 2;     // pointer over, not pressed
constexpr uint8_t kButtonDown = 3;     // pointer over, pressed
constexpr uint8_t kButtonOutDown = 4;  // pressed, pointer outside

struct DisplayNode {
  Stage* stage = nullptr;
  DisplayNode* parent = nullptr;
  DisplayNode* next = nullptr;  // next sibling, higher depth
  DisplayNode* firstChild = nullptr;
  std::shared_ptr<CharacterDef> character;
  int32_t depth = 0;
  uint16_t ratio = 0;
  bool hasName = false;
  std::string name;

  // The timeline of this node: owned for sprites; a level root's timeline belongs to its
  // movie. Nodes without one sit in the timeline of the clip that holds them.
  TimelineReader* timeline = nullptr;
  std::unique_ptr<TimelineReader> ownedTimeline;

  Matrix matrix;
  // Counts the display list's matrix changes (place, move, rebuild), so a clip object's
  // stored transform knows when to take its values from the matrix again.
  uint32_t matrixVersion = 0;
  ColorXform colorXform;
  SoundTransform soundTransform;  // this clip's sounds and those of the clips inside it
  Rect drawnBounds;  // last drawn area, for dirty regions

  bool scriptDetached = false;  // moved by a script: the timeline no longer moves it
  bool drawn = false;
  bool visible = true;
  bool constructed = false;
  bool removing = false;
  uint16_t clipDepth = 0;  // non-zero: masks the siblings up to this depth

  // Buttons: the current display state. Scripts may override the two properties.
  uint8_t buttonState = kButtonIdle;
  uint8_t buttonShownFlags = 0;  // record flags whose children are shown now
  bool enabled = true;
  std::optional<bool> trackAsMenu;

  // Keyboard navigation settings scripts give a node: tab index (-1 unset) and the focus
  // rectangle (-1 inherit the player's, 0 off, 1 on).
  int32_t tabIndex = -1;
  int8_t focusRect = -1;

  // Script masking (setMask): the clip whose content limits this one, and how many clips
  // use this one as their mask.
  DisplayNode* scriptMask = nullptr;
  int scriptMaskUsers = 0;
  // A clip named by a pointer target's "hitArea" property.
  DisplayNode* hitArea = nullptr;

  // What scripts drew on this clip; shown below its children. Made on the first command.
  std::unique_ptr<DrawingCommands> drawing;

  // A loaded-movie root shows a movie loaded into a clip and keeps it alive (the loader
  // holds it too while bytes arrive); the movie leaves the stage with the node.
  std::shared_ptr<LoadedMovie> loadedMovie;

  // Rebuild in progress on this node: the children before the replay started.
  DisplayNode* rebuildOld = nullptr;
  bool rebuilding = false;

  CharacterKind kind() const { return character ? character->kind : CharacterKind::Shape; }
  bool IsSpriteLike() const {
    return character && (character->kind == CharacterKind::Sprite ||
                         character->kind == CharacterKind::LoadedMovieRoot ||
                         character->kind == CharacterKind::LevelRoot);
  }
  // The version of the movie that defined the character (6 when there is none).
  int CharacterVersion() const;
};

}  // namespace vesper
