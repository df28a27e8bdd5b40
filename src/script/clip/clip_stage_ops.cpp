// The display-tree side of the clip opcodes (CloneSprite, RemoveSprite, StartDrag,
// EndDrag) and of the clip methods that share them.

#include <cmath>

#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "script/clip/clip_stage.h"
#include "script/clip/display_script_bridge.h"

namespace vesper {

namespace {

// Script pixels become twips with the fraction cut off before scaling, so 10.7 px converts as 10
// px. NaN (the only value for which t == t is false) gives 0, and results outside the 32-bit range
// clamp to INT32_MAX or INT32_MIN.
Twips PixelsToTwips(double pixels) {
  double t = std::trunc(pixels) * kTwipsPerPixel;
  if (!(t == t)) return 0;
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return Twips(t);
}

}  // namespace

int DisplayScriptBridge::ClipDepth(ScriptClip* clip) {
  DisplayNode* node = NodeOf(clip);
  return node ? node->depth : 0;
}

bool DisplayScriptBridge::CloneSprite(ScriptClip* source, std::string_view name, int depth) {
  DisplayNode* node = NodeOf(source);
  // A clip with no parent, or the root of a loaded movie (a main timeline), is neither duplicated
  // nor removed; RemoveSprite applies the same test.
  if (!node || !node->parent || (node->timeline && node->timeline->is_main())) return false;
  bool made = player_.stage().DuplicateClip(*node, std::string(name), depth) != nullptr;
  ForwardQueuedActions();  // the copy's init actions preempt the running block
  return made;
}

void DisplayScriptBridge::RemoveSprite(ScriptClip* clip) {
  DisplayNode* node = NodeOf(clip);
  if (!node || !node->parent || (node->timeline && node->timeline->is_main())) return;
  player_.stage().RemoveNode(*node->parent, node->depth);
  ForwardQueuedActions();
}

void DisplayScriptBridge::StartDrag(ScriptClip* clip, bool lockCenter, std::optional<DragRect> rect) {
  DisplayNode* node = NodeOf(clip);
  if (!node) return;
  std::optional<Rect> bounds;
  if (rect) {
    // Each DragRect coordinate is converted on its own, and no ordering of the minimum and maximum
    // edges is enforced here.
    bounds = Rect{PixelsToTwips(rect->x1), PixelsToTwips(rect->x2), PixelsToTwips(rect->y1),
                  PixelsToTwips(rect->y2)};
  }
  drag_.Start(*node, lockCenter, bounds);
}

void DisplayScriptBridge::EndDrag() {
  DisplayNode* node = drag_.Stop();
  // The drop target is recorded only when the stopped node still maps to a live script face.
  ClipScriptState* state = node ? StateOf(ClipForNode(node)) : nullptr;
  if (!state) return;
  Stage& stage = player_.stage();
  // The hit test uses the current pointer position and is also given the dragged node. The clip
  // found is stored as a slash path, or as an empty string when no clip is under the pointer.
  ScriptClip* under = ClipForNode(ClipUnderPoint(stage, stage.pointer_x(), stage.pointer_y(), node));
  state->dropTarget = under ? SlashPathOf(under) : std::string();
}

}  // namespace vesper
