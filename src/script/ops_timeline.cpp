// Timeline and player control, target switching and branches.

#include "script/action_ops.h"

namespace vesper {

namespace {

// An empty path clears the target override. Any other path resolves from the entry clip, not the
// current target, using version-4 syntax. A path that fails still sets targetSet, with an
// undefined target.
void SetTargetPath(OpState& s, std::string_view path) {
  if (path.empty()) {
    s.ctx.targetSet = false;
    s.ctx.target.Clear();
    return;
  }
  ScriptClip* from = s.in.EntryClip(s.ctx);
  ScriptClip* clip = from ? s.in.ResolveTargetClip(from, path, kTargetVersion4Syntax) : nullptr;
  s.ctx.targetSet = true;
  s.ctx.target = clip ? ScriptValue::Object(clip->Object()) : ScriptValue();
}

void SkipIfNotLoaded(OpState& s, ScriptClip* clip, int frame, int skip) {
  if (!clip) return;
  // Frames are zero-based, so frame 4 needs 5 frames loaded. Until then skipCount is set to the
  // operand's count of actions to skip.
  if (s.in.stage().FramesLoaded(clip) < int64_t(frame) + 1) s.ctx.skipCount = skip;
}

}  // namespace

void OpEnd(OpState& s) { s.finish = true; }

void OpNextFrame(OpState& s) {
  if (s.target) s.in.stage().GotoFrame(s.target, s.in.stage().CurrentFrame(s.target) + 1, false);
}

void OpPrevFrame(OpState& s) {
  if (!s.target) return;
  int frame = s.in.stage().CurrentFrame(s.target);
  // At frame 0 nothing happens.
  if (frame > 0) s.in.stage().GotoFrame(s.target, frame - 1, false);
}

void OpPlay(OpState& s) {
  if (s.target) s.in.stage().SetPlaying(s.target, true);
}

void OpStop(OpState& s) {
  if (s.target) s.in.stage().SetPlaying(s.target, false);
}

void OpToggleQuality(OpState& s) { s.in.stage().ToggleQuality(); }

void OpStopSounds(OpState& s) { s.in.stage().StopSounds(); }

void OpGotoFrame(OpState& s) {
  if (s.operandLength < 2 || !s.target) return;
  s.in.stage().GotoFrame(s.target, ActionU16(s.operands), false);
}

void OpWaitForFrame(OpState& s) {
  if (s.operandLength < 3) return;
  // Operands are a u16 frame number followed by a one-byte skip count.
  SkipIfNotLoaded(s, s.target, ActionU16(s.operands), s.operands[2]);
}

void OpGotoLabel(OpState& s) {
  if (!s.target) return;
  size_t pos = 0;
  std::string_view label;
  if (!ReadActionString(s.operands, s.operandLength, &pos, &label)) return;
  if (auto frame = s.in.stage().FindLabel(s.target, label)) s.in.stage().GotoFrame(s.target, *frame, false);
}

void OpWaitForFrame2(OpState& s) {
  if (s.operandLength < 1) return;
  // The frame comes from the stack, and the skip count is the operand byte.
  if (auto ref = s.in.ResolveFrame(s.op[0].text, s.target)) SkipIfNotLoaded(s, ref->clip, ref->frame, s.operands[0]);
}

void OpGotoFrame2(OpState& s) {
  if (s.operandLength < 1) return;
  uint8_t flags = s.operands[0];
  int bias = 0;
  // With the bias flag, a u16 at operands[1..2] is added to the resolved frame. A missing bias
  // makes the action do nothing.
  if (flags & kGotoFrame2Bias) {
    if (s.operandLength < 3) return;
    bias = ActionU16(s.operands + 1);
  }
  auto ref = s.in.ResolveFrame(s.op[0].text, s.target);
  if (!ref) return;
  s.in.stage().GotoFrame(ref->clip, ref->frame + bias, flags & kGotoFrame2Play);
}

void OpCall(OpState& s) {
  auto ref = s.in.ResolveFrame(s.op[0].text, s.target);
  if (!ref) return;
  // The frame's action bodies run as a new call context. A frame with no actions does nothing.
  std::vector<ActionBytes> bodies = s.in.stage().FrameActions(ref->clip, ref->frame);
  if (bodies.empty()) return;
  if (s.in.PushFrameCallContext(ref->clip, std::move(bodies))) s.suspend = true;
}

void OpSetTarget(OpState& s) {
  size_t pos = 0;
  std::string_view path;
  // An unreadable operand counts as an empty path, which clears the target.
  if (!ReadActionString(s.operands, s.operandLength, &pos, &path)) path = {};
  SetTargetPath(s, path);
}

void OpSetTarget2(OpState& s) { SetTargetPath(s, s.op[0].text); }

void OpJump(OpState& s) {
  if (s.operandLength < 2) return;
  // The signed 16-bit offset is counted from the start of the next action.
  s.BranchTo(int64_t(s.next) + ActionS16(s.operands));
}

void OpIf(OpState& s) {
  if (s.operandLength < 2) return;
  if (s.op[0].flag) s.BranchTo(int64_t(s.next) + ActionS16(s.operands));
}

// No behaviour; its descriptor pushes a number.
void OpReserved38(OpState& s) { s.number = 0; }

}  // namespace vesper
