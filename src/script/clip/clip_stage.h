// The player around the display tree, as the clip classes see it: the stage, the level-0
// movie, the action-run depth, the clock and the player settings that scripts read and
// write as clip properties. The player core implements it (core/player_clip_stage.h);
// nothing in this folder includes the core.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/player_service.h"
#include "base/tick.h"

namespace vesper {

class LoadedMovie;
class ScriptEventSink;
class Stage;
struct ActionEntry;

class ClipStage {
 public:
  virtual ~ClipStage() = default;

  virtual Stage& stage() = 0;
  virtual LoadedMovie& level0() = 0;
  // How many action runs are nested right now (0: no script is running).
  virtual int script_depth() const = 0;
  virtual void set_script_depth(int depth) = 0;
  virtual Tick Now() = 0;
  // The host's slow-script question: true when the user wants the script stopped.
  virtual bool AskAbortSlowScript() = 0;
  // Milliseconds of script time each 65,536 actions count for when the clock stands
  // still while scripts run (a virtual clock); 0 for a real clock.
  virtual int ScriptSliceMs() const = 0;
  // Registers (or, with nullptr, removes) the per-player service in `slot`.
  virtual void SetService(ServiceSlot slot, PlayerService* service) = 0;

  // Where the stage's queued actions go; an empty runner drops them.
  virtual void SetActionRunner(std::function<void(const ActionEntry&)> runner) = 0;
  // The script side's answers to the stage (handlers, listener broadcasts); none:
  // nothing handles.
  virtual void SetScriptEvents(ScriptEventSink* sink) = 0;
  // Clip events of a loaded movie's root: data (a frame arrived) and load (first frame
  // complete), queued with priority.
  virtual void RaiseDataEvent(LoadedMovie& movie) = 0;
  virtual void RaiseLoadEvent(LoadedMovie& movie) = 0;

  // Player settings. The high-quality level is 2 for best, 1 for high, 0 below.
  virtual int HighQualityLevel() const = 0;
  virtual std::string QualityName() const = 0;
  // Takes the named quality ("LOW", "AUTOHIGH", "BEST", ...); false (and nothing
  // changes) for other names.
  virtual bool SetQualityByName(std::string_view name) = 0;
  virtual bool focus_rect_shown() const = 0;
  virtual void set_focus_rect_shown(bool shown) = 0;
  virtual int sound_buffer_time() const = 0;  // seconds
  virtual void set_sound_buffer_time(int seconds) = 0;
  // The stop-all-sounds action.
  virtual void StopAllSounds() {}
};

}  // namespace vesper
