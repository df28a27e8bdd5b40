// The bridge's questions to the interpreter: slash paths, target paths and frame
// references.

#include "script/clip/display_script_bridge.h"
#include "script/action_interpreter.h"

namespace vesper {

std::string DisplayScriptBridge::SlashPathOf(ScriptClip* clip) {
  if (!clip) return std::string();
  // Before SetInterpreter the runtime's own TargetPathOf answers, without the '/' separator being
  // passed; a null clip gives an empty string.
  return interpreter_ ? interpreter_->TargetPathOf(clip, '/') : rt_.TargetPathOf(clip);
}

ScriptClip* DisplayScriptBridge::ResolveClipPath(ScriptClip* from, std::string_view path) {
  // Without an interpreter or a starting clip nothing resolves.
  return interpreter_ && from ? interpreter_->ResolveTargetClip(from, path) : nullptr;
}

std::optional<DisplayScriptBridge::FrameTarget> DisplayScriptBridge::ResolveFrameOf(ScriptClip* from,
                                                                                   std::string_view frame) {
  if (!interpreter_ || !from) return std::nullopt;
  auto ref = interpreter_->ResolveFrame(frame, from);
  // An unresolved frame or clip gives no target; a resolved one keeps the interpreter's 0-based
  // frame.
  if (!ref) return std::nullopt;
  return FrameTarget{ref->clip, ref->frame};
}

}  // namespace vesper
