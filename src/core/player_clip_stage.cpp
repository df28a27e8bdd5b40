/*
 * Implements ClipStage by forwarding each call to the CorePlayer it holds: to the player itself,
 * its host, its clock or its display stage. It keeps no state of its own, so every answer reflects
 * the player at the time of the call.
 */
#include "core/player_clip_stage.h"

#include "core/core_player.h"
#include "core/display_stage.h"

namespace vesper {

Stage& PlayerClipStage::stage() { return player_.display_stage().stage(); }
LoadedMovie& PlayerClipStage::level0() { return player_.level0(); }
int PlayerClipStage::script_depth() const { return player_.script_depth(); }
void PlayerClipStage::set_script_depth(int depth) { player_.set_script_depth(depth); }
Tick PlayerClipStage::Now() { return player_.clock().Now(); }
bool PlayerClipStage::AskAbortSlowScript() { return player_.host().AskAbortSlowScript(); }
int PlayerClipStage::ScriptSliceMs() const { return player_.host().ScriptSliceMs(); }

void PlayerClipStage::SetService(ServiceSlot slot, PlayerService* service) {
  player_.SetService(slot, service);
}

void PlayerClipStage::SetActionRunner(std::function<void(const ActionEntry&)> runner) {
  player_.display_stage().set_action_runner(std::move(runner));
}

void PlayerClipStage::SetScriptEvents(ScriptEventSink* sink) {
  player_.display_stage().set_script_events(sink);
}

void PlayerClipStage::RaiseDataEvent(LoadedMovie& movie) { player_.display_stage().RaiseDataEvent(movie); }
void PlayerClipStage::RaiseLoadEvent(LoadedMovie& movie) { player_.display_stage().RaiseLoadEvent(movie); }

int PlayerClipStage::HighQualityLevel() const {
  // High quality reads as 2 when the player's best flag is set and 1 otherwise; any other quality
  // reads as 0.
  if (player_.quality() != kQualityHigh) return 0;
  return player_.best() ? 2 : 1;
}

std::string PlayerClipStage::QualityName() const { return player_.GetQualityName(); }
bool PlayerClipStage::SetQualityByName(std::string_view name) {
  // An unknown name is rejected here, so the player's quality stays as it was and the caller gets
  // false.
  if (!QualityFromName(name)) return false;
  player_.SetQualityByName(name);
  return true;
}
bool PlayerClipStage::focus_rect_shown() const { return player_.focus_rect_shown(); }
void PlayerClipStage::set_focus_rect_shown(bool shown) { player_.set_focus_rect_shown(shown); }
int PlayerClipStage::sound_buffer_time() const { return player_.sound_buffer_time(); }
void PlayerClipStage::set_sound_buffer_time(int seconds) { player_.set_sound_buffer_time(seconds); }
void PlayerClipStage::StopAllSounds() { player_.display_stage().StopAllSounds(); }

}  // namespace vesper
