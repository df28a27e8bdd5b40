// The display stage's side of script events: handler questions and listener broadcasts
// go to the installed ScriptEventSink; key input raises the clips' key events.
#include "core/core_player.h"
#include "core/display_stage.h"
#include "movie/timeline_reader.h"

namespace vesper {

namespace {
// Control+q (player code 113) closes the player, as the host's quit command does.
constexpr int kQuitKeyCode = 113;
}  // namespace

bool DisplayStage::ScriptHandles(const TimelineReader& timeline, uint32_t event) {
  return scriptEvents_ && scriptEvents_->Handles(timeline, event);
}

bool DisplayStage::TakeEntryNow(const ActionEntry& entry) {
  if (!runner_ || !ActionsRunning()) return false;
  runner_(entry);
  return true;
}

void DisplayStage::BroadcastListeners(std::string_view className, std::string_view event) {
  if (scriptEvents_) scriptEvents_->BroadcastToListeners(className, event);
}

void DisplayStage::BroadcastStageResize() { BroadcastListeners("Stage", "onResize"); }

void DisplayStage::StartTagSound(TimelineReader& timeline, MoviePos body, MoviePos bodyEnd) {
  if (sounds_) sounds_->StartTagSound(timeline, body, bodyEnd);
}

void DisplayStage::StartButtonSound(const CharacterDef& button, const std::shared_ptr<CharacterDef>& sound,
                                    MoviePos info, MoviePos infoEnd) {
  if (sounds_) sounds_->StartButtonSound(button, sound, info, infoEnd);
}

void DisplayStage::StopAllSounds() {
  if (sounds_) sounds_->StopAllSounds();
}

void DisplayStage::SetLevelVariable(LoadedMovie& level, const std::string& name,
                                    const std::string& value) {
  TimelineReader* t = level.main_timeline();
  if (t && scriptEvents_) scriptEvents_->SetLevelVariable(*t, name, value);
}

void DisplayStage::KeyInput(const KeyEvent& event) {
  if (event.down()) {
    // A movie that failed cannot take keys: the player closes instead.
    if (player_.fatal_error() || ((event.flags & kKeyControl) && event.code == kQuitKeyCode)) {
      player_.host().HostCommand("quit", "");
      return;
    }
  }
  keyboard_.Record(event);
  if (event.down()) {
    stage_.RaiseOnEveryClip(kEventKeyDown);
    BroadcastListeners("Key", "onKeyDown");
  } else {
    stage_.RaiseOnEveryClip(kEventKeyUp);
    BroadcastListeners("Key", "onKeyUp");
  }
}

}  // namespace vesper
