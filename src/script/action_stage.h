#pragma once
// ActionStage: what the interpreter needs from the player and its display tree. The
// stage (display tree, timelines, URL queue, sound, drag) implements it; every operation
// has a do-nothing default so the interpreter runs in tests without a display tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/tick.h"
#include "script/script_host.h"
#include "script/script_runtime.h"
#include "script/script_trace.h"

namespace vesper {

// A request handed to the player's pending URL queue by GetURL and GetURL2.
struct UrlRequest {
  std::string url;
  std::string window;  // window name, "_levelN", or a target clip's slash path
  std::string body;    // POST variables; empty otherwise
  uint8_t flags = 0;   // GetURL2 flags (bit 7 variables, bit 6 target clip, bits 0-5 method)
};

// The action bytes of one DoAction tag, kept alive by whoever owns the movie.
struct ActionBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

class ActionStage {
 public:
  virtual ~ActionStage() = default;

  // The 31-bit millisecond tick of the player's clock.
  virtual Tick Now() = 0;
  // The tick the player started at (GetTime counts from it).
  virtual Tick StartTick() { return 0; }
  // The slow-script question with its text; true means abort.
  virtual bool AskAbortSlowScript(std::string_view question) { return false; }
  // Milliseconds of script time that every 65,536 actions count for, on top of the clock,
  // when the clock stands still while scripts run (a virtual clock); 0 on a real clock.
  virtual int ScriptSliceMs() { return 0; }
  // Text from the trace action (and later the trace function); by default the
  // process-wide trace sink (--trace).
  virtual void Trace(std::string_view text) { ScriptTrace(text); }

  // ---- timelines (frames count from 0)
  virtual void GotoFrame(ScriptClip* clip, int frame, bool play) {}
  virtual void SetPlaying(ScriptClip* clip, bool playing) {}
  virtual int CurrentFrame(ScriptClip* clip) { return 0; }
  virtual int FramesLoaded(ScriptClip* clip) { return 0; }
  virtual std::optional<int> FindLabel(ScriptClip* clip, std::string_view label) {
    return std::nullopt;
  }
  // The DoAction bodies of one frame of a clip's timeline (ActionCall).
  virtual std::vector<ActionBytes> FrameActions(ScriptClip* clip, int frame) { return {}; }

  // A ConstructQueue entry without actions: construct the clip (its class, onLoad ...).
  virtual void ConstructClip(ScriptClip* clip) {}

  // ---- player
  virtual void ToggleQuality() {}
  virtual void StopSounds() {}
  virtual void QueueUrlRequest(UrlRequest request) {}

  // ---- clips
  // False once the clip has left the display tree (its face may outlive it until the
  // run ends); its queued entries are then cancelled.
  virtual bool ClipAlive(ScriptClip* clip) { return true; }
  // The instance names of the clip's named display children (sprites, buttons, edit
  // texts, videos) in display order; enumerating a clip pushes them.
  virtual std::vector<std::string> ChildNames(ScriptClip* clip) { return {}; }
  virtual int ClipDepth(ScriptClip* clip) { return 0; }
  virtual bool CloneSprite(ScriptClip* source, std::string_view name, int depth) { return false; }
  virtual void RemoveSprite(ScriptClip* clip) {}
  struct DragRect {
    double x1, y1, x2, y2;
  };
  virtual void StartDrag(ScriptClip* clip, bool lockCenter, std::optional<DragRect> rect) {}
  virtual void EndDrag() {}

  // End of an outermost run: text fields bound to these variable paths show the new
  // values.
  virtual void RefreshBoundFields(const std::vector<ScriptRuntime::ChangedVariable>& changed) {}
};

}  // namespace vesper
