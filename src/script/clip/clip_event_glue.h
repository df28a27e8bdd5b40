// The script side of clip events for one player: which clips' objects handle an event
// (their event masks and prototypes), the construction step of clip objects (their
// class, then onLoad), the listener broadcasts of the global Mouse, Key, Stage and
// Selection objects, and the variables the player sets on level roots ($version).
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "movie/script_event_sink.h"
#include "script/script_value.h"

namespace vesper {

class ClipStage;
class DisplayScriptBridge;
class ScriptClip;
class ScriptRuntime;

class ClipEventGlue final : public ScriptEventSink {
 public:
  ClipEventGlue(ClipStage& player, ScriptRuntime& runtime, DisplayScriptBridge& bridge);
  ~ClipEventGlue() override;
  ClipEventGlue(const ClipEventGlue&) = delete;
  ClipEventGlue& operator=(const ClipEventGlue&) = delete;

  // ScriptEventSink
  bool Handles(const TimelineReader& timeline, uint32_t events) override;
  void BroadcastToListeners(std::string_view className, std::string_view event) override;
  void SetLevelVariable(TimelineReader& level, std::string_view name, std::string_view value) override;

  // The same broadcast with arguments.
  void Broadcast(std::string_view className, std::string_view event, std::span<const ScriptValue> args);
  // The keyboard focus moved: the Selection listeners get onSetFocus with the old and the
  // new focus object (Null where there is none).
  void BroadcastFocusChange(ScriptClip* oldFocus, ScriptClip* newFocus);
  // The construction step of a ConstructQueue entry without actions.
  void Construct(ScriptClip* clip);
  // Gives level roots the variables set before their movies could take them.
  void FlushLevelVariables();
  // Runs what listeners queued in the interpreter itself (constructions of clips they
  // made), once a broadcast made outside any run is over.
  void SetDrain(std::function<void()> drain) { drain_ = std::move(drain); }

 private:
  struct PendingVariable {
    TimelineReader* level;
    uint64_t serial;
    std::string name;
    std::string value;
  };
  // `this` becomes an instance of `constructor`, which then runs on it.
  void RunConstructorOn(ScriptObject* object, const ScriptValue& constructor);

  ClipStage& player_;
  ScriptRuntime& rt_;
  DisplayScriptBridge& bridge_;
  std::vector<PendingVariable> pending_;
  std::function<void()> drain_;
};

}  // namespace vesper
