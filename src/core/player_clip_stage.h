// The display-stage adapter: one player's display stage and settings behind the clip
// classes' ClipStage interface.
#pragma once

#include "script/clip/clip_stage.h"

namespace vesper {

// Only referenced through a reference member, so a forward declaration is enough here.
class CorePlayer;

// Final adapter whose only state is the player reference; the clip classes reach the player only
// through this interface.
class PlayerClipStage final : public ClipStage {
 public:
  explicit PlayerClipStage(CorePlayer& player) : player_(player) {}

  Stage& stage() override;
  LoadedMovie& level0() override;
  int script_depth() const override;
  void set_script_depth(int depth) override;
  Tick Now() override;
  bool AskAbortSlowScript() override;
  int ScriptSliceMs() const override;
  void SetService(ServiceSlot slot, PlayerService* service) override;
  void SetActionRunner(std::function<void(const ActionEntry&)> runner) override;
  void SetScriptEvents(ScriptEventSink* sink) override;
  void RaiseDataEvent(LoadedMovie& movie) override;
  void RaiseLoadEvent(LoadedMovie& movie) override;
  int HighQualityLevel() const override;
  std::string QualityName() const override;
  bool SetQualityByName(std::string_view name) override;
  bool focus_rect_shown() const override;
  void set_focus_rect_shown(bool shown) override;
  int sound_buffer_time() const override;
  void set_sound_buffer_time(int seconds) override;
  void StopAllSounds() override;

 private:
  // Not owned: the CorePlayer must outlive this adapter, because every method dereferences it.
  CorePlayer& player_;
};

}  // namespace vesper
