/*
 * Carries out the remaining MovieClip natives against the display tree. CallMovieClipMethod turns
 * the call's this object into its live timeline and node, gathers them with the stage in a
 * MethodContext and dispatches on the minor number; a dead or missing clip leaves the result
 * untouched. Depths from scripts are offset by kScriptDepthBase before the stage sees them and
 * shifted back when reported. Geometry crosses between script pixels and stage twips at a factor
 * of 20, and other clips may be named by reference or by a target path resolved through the
 * bridge.
 */
#include "script/clip/movieclip_methods.h"

#include <cmath>
#include <string>

#include "base/matrix_math.h"
#include "base/saturating.h"
#include "movie/clip_geometry.h"
#include "movie/export_import.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "script/clip/clip_stage.h"
#include "script/clip/display_script_bridge.h"
#include "script/clip_names.h"
#include "script/conversions.h"
#include "script/native_table.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// The reverse of the factor of 20 used when pixels go in: 2100 twips read back as 105 pixels.
constexpr double kPixelsPerTwip = 0.05;
// Import aliases may name aliases in turn; a longer chain than this is a loop.
constexpr int kMaxAliasSteps = 64;

// Built once per call in CallMovieClipMethod; clip is the face the call came through and node its
// live display node.
struct MethodContext {
  DisplayScriptBridge& bridge;
  NativeCall& call;
  ScriptRuntime& rt;
  ScriptClip* clip;
  TimelineReader& timeline;
  DisplayNode& node;
  Stage& stage;
};

// A script depth: the number plus kScriptDepthBase, or none for NaN.
std::optional<int64_t> ScriptDepth(ScriptRuntime& rt, const ScriptValue& v) {
  double d = ToNumber(rt, v);
  if (std::isnan(d)) return std::nullopt;
  // The shift is done in 64 bits, so a saturated INT32_MAX depth plus the base does not overflow
  // and is later rejected by the range checks.
  return int64_t(SaturateTrunc32(d)) + kScriptDepthBase;
}

// A clip named by a value: a clip reference, or a target path from the calling clip.
ScriptClip* ClipNamedBy(MethodContext& m, const ScriptValue& v) {
  // Tried in order: a clip handle, then an object that carries a clip, then the value's string as
  // a path.
  if (v.IsClip()) return m.rt.ResolveHandleClip(v.clip());
  if (v.IsObject() && v.object()->clip) return v.object()->clip;
  // Paths start from the call's target clip when one is set, otherwise from the clip the method
  // was called on.
  ScriptClip* from = m.call.targetClip ? m.call.targetClip : m.clip;
  return m.bridge.ResolveClipPath(from, ToString(m.rt, v));
}

// Copies an init object's properties onto a new clip: clip property names (_x ...) go
// through the property table, everything else becomes a member.
void CopyInitObject(MethodContext& m, const ScriptValue& initValue, ScriptClip* target) {
  // The init value is converted with ToObject, so a primitive initializer is accepted but usually
  // brings no enumerable names.
  ScriptValue init = ToObject(m.rt, initValue);
  ScriptObject* to = target ? target->Object() : nullptr;
  if (!init.IsObject() || !to) return;
  // Keeps the new clip's object referenced while members are read and set, which may run script.
  ScriptValue holdTarget = ScriptValue::Object(to);
  for (const std::string& name : m.rt.EnumerateNames(init.object())) {
    ScriptValue v;
    if (!m.rt.GetMember(init.object(), name, v)) continue;
    // Clip property names go through SetClipProperty so that, for instance, _x moves the clip
    // rather than adding a member called _x.
    if (int index = ClipPropertyIndex(name); index >= 0) target->SetClipProperty(index, v);
    else m.rt.SetMember(to, name, v);
  }
}

void AttachMovie(MethodContext& m) {
  NativeCall& call = m.call;
  if (call.argc < 3) return;
  std::optional<int64_t> depth = ScriptDepth(m.rt, call.args[2]);
  const int version = m.timeline.version();
  // The same depth rule as createEmptyMovieClip: version 6 and later refuse depths below the
  // script range.
  if (!depth || (version >= 6 && *depth < 0) || *depth >= kDepthLimit) return;
  std::string exportName = ToString(m.rt, call.args[0]);
  std::shared_ptr<CharacterDef> def = FindExport(m.timeline.root_movie(), exportName);
  if (version >= 6) {
    // Only version 6 and later follow import aliases, at most 64 steps; older movies see the alias
    // itself and are refused below.
    for (int i = 0; def && def->kind == CharacterKind::ImportAlias && i < kMaxAliasSteps; ++i) def = def->aliasOf;
  }
  // An alias still unresolved after 64 steps is treated as a loop and nothing is attached.
  if (!def || def->kind == CharacterKind::ImportAlias) return;
  PlaceInfo info;
  info.character = def;
  info.depth = int32_t(*depth);
  info.flags = kPlaceCharacter | kPlaceName;
  info.hasName = true;
  info.name = ToString(m.rt, call.args[1]);
  info.source = &m.timeline;
  info.version = version;
  DisplayNode* placed = m.stage.PlaceNode(m.node, info);
  // The init object is copied only when the node was placed and has a face.
  if (placed && call.argc > 3) CopyInitObject(m, call.args[3], m.bridge.ClipForNode(placed));
}

void SwapDepths(MethodContext& m) {
  NativeCall& call = m.call;
  // A clip without a parent has no siblings to swap with.
  if (call.argc < 1 || !m.node.parent) return;
  int64_t other = 0;
  // A number names a depth; any other value names a clip, which must be a sibling.
  if (call.args[0].IsNumber()) {
    std::optional<int64_t> d = ScriptDepth(m.rt, call.args[0]);
    if (!d) return;
    other = *d;
  } else {
    DisplayNode* target = m.bridge.NodeOf(ClipNamedBy(m, call.args[0]));
    if (!target || target->parent != m.node.parent) return;
    other = target->depth;
  }
  auto inRange = [](int64_t d) { return d >= 0 && d < kDepthLimit; };
  // Both depths must lie in 0..kDepthLimit, so a clip at a negative depth never swaps.
  if (!inRange(m.node.depth) || !inRange(other)) return;
  m.stage.SwapDepths(*m.node.parent, m.node.depth, *m.node.parent, int32_t(other));
}

// localToGlobal / globalToLocal: the object's x and y members, in pixels.
void ConvertPoint(MethodContext& m, bool toGlobal) {
  if (m.call.argc < 1 || !m.call.args[0].IsObject()) return;
  ScriptObject* pt = m.call.args[0].object();
  ScriptValue xv, yv;
  if (!m.rt.GetMember(pt, "x", xv) || !m.rt.GetMember(pt, "y", yv)) return;
  double x = ToNumber(m.rt, xv), y = ToNumber(m.rt, yv);
  if (std::isnan(x) || std::isnan(y)) return;
  Matrix toStage = NodeToStage(m.node);
  Matrix mapping = toStage;
  // globalToLocal needs the inverse; a singular matrix, as from a zero scale, leaves the point
  // unchanged.
  if (!toGlobal && !InvertMatrix(toStage, mapping)) return;
  // Clip at x = 100 pixels: localToGlobal maps x = 5 to 100 twips, then 2100, read back as 105.
  Twips tx = SaturateTrunc32(x * 20), ty = SaturateTrunc32(y * 20);
  m.rt.SetMember(pt, "x", ScriptValue::Number(mapping.MapX(tx, ty) * kPixelsPerTwip));
  m.rt.SetMember(pt, "y", ScriptValue::Number(mapping.MapY(tx, ty) * kPixelsPerTwip));
}

bool Contains(const Rect& r, Twips x, Twips y) {
  // Edges count as inside; an empty rectangle contains nothing.
  return !r.IsEmpty() && x >= r.xmin && x <= r.xmax && y >= r.ymin && y <= r.ymax;
}

bool Intersect(const Rect& a, const Rect& b) {
  // Touching edges count as an intersection; an empty rectangle intersects nothing.
  return !a.IsEmpty() && !b.IsEmpty() && a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax &&
         b.ymin <= a.ymax;
}

void HitTest(MethodContext& m) {
  NativeCall& call = m.call;
  // The clip's bounds in stage twips, used both for point tests and for clip-against-clip tests.
  Rect own = SubtreeBounds(m.node, NodeToStage(m.node));
  if (call.argc >= 2) {
    double x = ToNumber(m.rt, call.args[0]), y = ToNumber(m.rt, call.args[1]);
    if (std::isnan(x) || std::isnan(y)) {
      call.result = ScriptValue::Boolean(false);
      return;
    }
    Twips sx = SaturateTrunc32(x * 20), sy = SaturateTrunc32(y * 20);
    // A true third argument tests the clip's drawn content instead of its bounding box.
    bool shape = call.argc > 2 && ToBoolean(m.rt, call.args[2]);
    call.result = ScriptValue::Boolean(shape ? m.stage.ContentContains(m.node, sx, sy) : Contains(own, sx, sy));
  } else if (call.argc == 1) {
    DisplayNode* other = m.bridge.NodeOf(ClipNamedBy(m, call.args[0]));
    // An unresolved clip leaves the result unset rather than false.
    if (!other) return;
    // Both boxes are compared in stage coordinates, so the two clips may have any parents.
    call.result = ScriptValue::Boolean(Intersect(own, SubtreeBounds(*other, NodeToStage(*other))));
  }
}

void GetBounds(MethodContext& m) {
  NativeCall& call = m.call;
  DisplayNode* space = &m.node;
  if (call.argc > 0 && !call.args[0].IsUndefined()) {
    space = m.bridge.NodeOf(ClipNamedBy(m, call.args[0]));
    if (!space) return;
  }
  // With no argument or undefined, the bounds stay in the clip's own coordinates.
  Matrix toSpace;  // identity: the clip's own coordinates
  if (space != &m.node) {
    Matrix fromStage;
    if (!InvertMatrix(NodeToStage(*space), fromStage)) return;
    // Maps the clip's coordinates to the stage, then the stage into the target clip's coordinates.
    toSpace = Concat(NodeToStage(m.node), fromStage);
  }
  Rect r = SubtreeBounds(m.node, toSpace);
  ScriptObject* out = m.rt.NewObject();
  call.result = ScriptValue::Object(out);
  m.rt.AttachClass(out, "Object");
  m.rt.SetMember(out, "xMin", ScriptValue::Number(r.xmin * kPixelsPerTwip));
  m.rt.SetMember(out, "xMax", ScriptValue::Number(r.xmax * kPixelsPerTwip));
  m.rt.SetMember(out, "yMin", ScriptValue::Number(r.ymin * kPixelsPerTwip));
  m.rt.SetMember(out, "yMax", ScriptValue::Number(r.ymax * kPixelsPerTwip));
}

// The clip's mask link: each clip has at most one mask and masks at most one clip.
void SetMask(MethodContext& m) {
  NativeCall& call = m.call;
  if (call.argc < 1) return;
  DisplayNode* mask = nullptr;
  if (!call.args[0].IsNullOrUndefined()) {
    mask = m.bridge.NodeOf(ClipNamedBy(m, call.args[0]));
    // Masking a clip with itself, or with a clip that cannot be found, changes nothing and leaves
    // the result unset.
    if (!mask || mask == &m.node) return;
  }
  bool changed = false;
  // A mask that already masks another clip is first taken from it, which keeps one masked clip per
  // mask.
  if (mask && mask->scriptMaskUsers > 0) {
    // Undo the mask's earlier link, wherever in the tree the masked clip is.
    std::vector<DisplayNode*> stack{&m.stage.root()};
    while (!stack.empty()) {
      DisplayNode* n = stack.back();
      stack.pop_back();
      // This clip's own link is left for the check below, so setting the same mask again reports
      // no change.
      if (n->scriptMask == mask && n != &m.node) {
        m.stage.SetScriptMask(*n, nullptr);
        m.stage.host().InvalidateNode(*n);
        changed = true;
      }
      for (DisplayNode* c = n->firstChild; c; c = c->next) stack.push_back(c);
    }
  }
  if (m.node.scriptMask != mask) {
    m.stage.SetScriptMask(m.node, mask);
    m.stage.host().InvalidateNode(m.node);
    changed = true;
  }
  // True when any link was made or removed; null or undefined clears this clip's mask.
  call.result = ScriptValue::Boolean(changed);
}

void GotoAnd(MethodContext& m, bool play) {
  if (m.call.argc < 1) return;
  // The frame reference may name another clip, as in "/a:3", so the jump may move a different
  // timeline.
  auto ref = m.bridge.ResolveFrameOf(m.clip, ToString(m.rt, m.call.args[0]));
  if (ref) m.bridge.GotoFrame(ref->clip, ref->frame, play);
}

void DuplicateMovieClip(MethodContext& m) {
  NativeCall& call = m.call;
  // The main timeline and parentless clips cannot be duplicated.
  if (call.argc < 2 || !m.node.parent || m.timeline.is_main()) return;
  std::optional<int64_t> depth = ScriptDepth(m.rt, call.args[1]);
  // Unlike attachMovie, a negative depth is refused for every version.
  if (!depth || *depth < 0 || *depth >= kDepthLimit) return;
  DisplayNode* copy = m.stage.DuplicateClip(m.node, ToString(m.rt, call.args[0]), int32_t(*depth));
  ScriptClip* clip = m.bridge.ClipForNode(copy);
  if (!clip) return;
  if (call.argc > 2) CopyInitObject(m, call.args[2], clip);
  // Only scripts running at version 6 or later get the new clip as the result.
  if (m.rt.RunningVersion() >= 6) call.result = m.rt.ClipValue(clip->Object());
}

void StartDrag(MethodContext& m) {
  NativeCall& call = m.call;
  bool lock = call.argc > 0 && ToBoolean(m.rt, call.args[0]);
  std::optional<ActionStage::DragRect> rect;
  if (call.argc > 1 && !call.args[1].IsUndefined()) {
    // Each bound is truncated to a whole pixel through ToInt32 before becoming a double.
    auto pixels = [&](int i) { return double(int32_t(ToInt32(ToNumber(m.rt, call.arg(i))))); };
    rect = ActionStage::DragRect{pixels(1), pixels(2), pixels(3), pixels(4)};
  }
  m.bridge.StartDrag(m.clip, lock, rect);
}

}  // namespace

void CallMovieClipMethod(DisplayScriptBridge& bridge, NativeCall& call) {
  ScriptObject* self = ThisObject(call);
  ScriptClip* clip = self ? self->clip : nullptr;
  TimelineReader* timeline = bridge.LiveTimeline(clip);
  DisplayNode* node = timeline ? timeline->node() : nullptr;
  if (!node) return;
  MethodContext m{bridge, call, *call.runtime, clip, *timeline, *node, bridge.player().stage()};
  ScriptValue holdSelf = ScriptValue::Object(self);
  switch (call.minor) {
    case kAttachMovie: AttachMovie(m); break;
    case kSwapDepths: SwapDepths(m); break;
    case kLocalToGlobal: ConvertPoint(m, true); break;
    case kGlobalToLocal: ConvertPoint(m, false); break;
    case kHitTest: HitTest(m); break;
    case kGetBounds: GetBounds(m); break;
    case kGetBytesTotal: {
      const LoadedMovie& movie = timeline->root_movie();
      // The main timeline reports its file's length; any other clip reports the body length of its
      // sprite definition.
      double total = timeline->is_main() ? double(movie.file_length()) : double(node->character->sprite.bodyLength);
      call.result = ScriptValue::Number(total);
      break;
    }
    // Reports the bytes present for the clip's root movie, whichever clip is asked.
    case kGetBytesLoaded: call.result = ScriptValue::Number(double(timeline->root_movie().bytes_present())); break;
    case kAttachAudio:
      // No microphone or stream objects exist yet, so there is never a source to attach;
      // any argument leaves the clip without one.
      break;
    case kAttachVideo: break;  // Video objects implement it; clips ignore it
    // Undoes the script depth offset, so a clip attached at depth 5 reports 5.
    case kGetDepth: call.result = ScriptValue::Number(double(node->depth) - kScriptDepthBase); break;
    case kSetMask: SetMask(m); break;
    case kPlay: bridge.SetPlaying(clip, true); break;
    case kStop: bridge.SetPlaying(clip, false); break;
    case kNextFrame: bridge.GotoFrame(clip, bridge.CurrentFrame(clip) + 1, false); break;
    case kPrevFrame:
      // At the first frame there is nothing before it, so nothing happens.
      if (int frame = bridge.CurrentFrame(clip); frame > 0) bridge.GotoFrame(clip, frame - 1, false);
      break;
    case kGotoAndPlay: GotoAnd(m, true); break;
    case kGotoAndStop: GotoAnd(m, false); break;
    case kDuplicateMovieClip: DuplicateMovieClip(m); break;
    case kRemoveMovieClip:
      // Only clips in the range from kScriptDepthBase up to kRemovableDepthEnd can be removed.
      if (node->depth >= kScriptDepthBase && node->depth < kRemovableDepthEnd) bridge.RemoveSprite(clip);
      break;
    case kStartDrag: StartDrag(m); break;
    case kStopDrag: bridge.EndDrag(); break;
    case kTabIndexGet:
      // -1 means unset, and the getter then leaves the result undefined.
      if (node->tabIndex >= 0) call.result = ScriptValue::Number(node->tabIndex);
      break;
    case kTabIndexSet:
      if (call.argc < 1) break;
      // Null or undefined clears the index; any negative number is also stored as -1.
      node->tabIndex = call.args[0].IsNullOrUndefined() ? -1 : int32_t(ToInt32(ToNumber(*call.runtime, call.args[0])));
      if (node->tabIndex < 0) node->tabIndex = -1;
      break;
    default: break;
  }
}

}  // namespace vesper
