// Clip properties, duplication and removal, dragging, and trace.

#include "script/action_ops.h"
#include "script/conversions.h"

namespace vesper {

namespace {

constexpr int kLowestScriptDepth = 16384;
constexpr int kScriptDepthEnd = 1064960;
constexpr int kMaxCloneDepth = 2130706430;

ScriptClip* ResolveOrTarget(OpState& s, std::string_view path) {
  if (path.empty()) return s.target;
  return s.target ? s.in.ResolveTargetClip(s.target, path) : nullptr;
}

}  // namespace

// Pops the index (op[0]) and the target path (op[1]).
void OpGetProperty(OpState& s) {
  ScriptClip* clip = ResolveOrTarget(s, s.op[1].text);
  if (!clip) return;
  clip->GetClipProperty(SaturateTrunc32(s.op[0].number), s.result);
}

// Pops the value (op[0]), the index (op[1]) and the target path (op[2]).
void OpSetProperty(OpState& s) {
  ScriptClip* clip = ResolveOrTarget(s, s.op[2].text);
  if (clip) clip->SetClipProperty(SaturateTrunc32(s.op[1].number), s.op[0].value);
}

// Pops the depth (op[0]), the new name (op[1]) and the source path (op[2]).
void OpCloneSprite(OpState& s) {
  double depth = s.op[0].number;
  if (!(depth >= 0)) return;
  ScriptClip* source = ResolveOrTarget(s, s.op[2].text);
  if (!source || !source->Parent() || depth >= kMaxCloneDepth) return;
  s.in.stage().CloneSprite(source, s.op[1].text, SaturateTrunc32(depth));
}

void OpRemoveSprite(OpState& s) {
  ScriptClip* clip = ResolveOrTarget(s, s.op[0].text);
  if (!clip) return;
  int depth = s.in.stage().ClipDepth(clip);
  if (depth >= kLowestScriptDepth && depth < kScriptDepthEnd) s.in.stage().RemoveSprite(clip);
}

// Pops the target (op[0]), lockCenter (op[1]) and constrain (op[2]); a constrain of
// exactly 1 brings four more numbers: y2, x2, y1, x1.
void OpStartDrag(OpState& s) {
  std::optional<ActionStage::DragRect> rect;
  if (s.op[2].number == 1) {
    ScriptRuntime& rt = s.rt;
    ActionStage::DragRect r{};
    r.y2 = ToNumber(rt, s.in.Pop());
    r.x2 = ToNumber(rt, s.in.Pop());
    r.y1 = ToNumber(rt, s.in.Pop());
    r.x1 = ToNumber(rt, s.in.Pop());
    rect = r;
  }
  ScriptClip* clip = ResolveOrTarget(s, s.op[0].text);
  if (clip) s.in.stage().StartDrag(clip, s.op[1].number != 0, rect);
}

void OpEndDrag(OpState& s) { s.in.stage().EndDrag(); }

void OpTrace(OpState& s) { s.in.stage().Trace(s.op[0].text); }

}  // namespace vesper
