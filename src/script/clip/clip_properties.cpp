/*
 * Reads and writes numbered clip properties for script through the bridge. Both functions resolve
 * the clip's live timeline, node and script state. Reads of player-wide and timeline properties
 * need only the timeline, while geometry also needs the node and state. Writes convert the value
 * once, change the node's matrix, colour or visibility, then mark the node script-detached and
 * invalidate it. In version-4 mode scale and rotation come directly from the matrix; otherwise
 * they come from the clip's stored transform.
 */
#include "script/clip/clip_properties.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/saturating.h"
#include "movie/character_def.h"
#include "movie/clip_geometry.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "script/clip/clip_script_state.h"
#include "script/clip/clip_stage.h"
#include "script/clip/color_methods.h"
#include "script/clip/display_script_bridge.h"
#include "script/conversions.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// One twip is a twentieth of a pixel; writes multiply by 20 to go back.
constexpr double kPixelsPerTwip = 0.05;

// An empty rect measures 0; for example, xmin 0 and xmax 200 twips give 10 pixels.
double WidthPixels(const Rect& r) { return r.IsEmpty() ? 0 : (double(r.xmax) - r.xmin) * kPixelsPerTwip; }
double HeightPixels(const Rect& r) { return r.IsEmpty() ? 0 : (double(r.ymax) - r.ymin) * kPixelsPerTwip; }

// The pointer in the node's own coordinates, in twips.
bool PointerInNode(Stage& stage, const DisplayNode& node, Twips& x, Twips& y) {
  Matrix inverse;
  // A matrix that cannot be inverted, such as one with zero scale, leaves x and y unchanged and
  // reports failure.
  if (!InvertMatrix(NodeToStage(node), inverse)) return false;
  x = inverse.MapX(stage.pointer_x(), stage.pointer_y());
  y = inverse.MapY(stage.pointer_x(), stage.pointer_y());
  return true;
}

// _framesloaded: for a movie's root, the last complete frame (-1 before the first) until
// the file is complete, then the frame count; other clips have every frame.
int FramesLoadedProperty(TimelineReader& t) {
  if (!t.is_main()) return t.frame_count();
  const LoadedMovie& movie = t.root_movie();
  int last = movie.last_loaded_frame();
  // For example, with frame 3 of 10 as the last complete frame the result is 3, capped at the
  // frame count, and -1 before any frame.
  if (last == kAllFramesLoaded) return movie.frame_count();
  return std::min(last, movie.frame_count());
}

// Width or height written: scale the clip so its bounds (in its parent) get that size,
// measured against the same clip at 100% with its stored rotation.
void ScaleToSize(DisplayNode& node, StoredTransform& st, double size, bool width) {
  // now is the current size in the parent; plain is the same clip at scale 100 with its stored
  // rotation.
  Rect now = SubtreeBounds(node, node.matrix);
  StoredTransform unit = st;
  unit.xscale = unit.yscale = 100;
  Matrix m = node.matrix;
  unit.ApplyTo(m);
  Rect plain = SubtreeBounds(node, m);
  double w1 = WidthPixels(plain), h1 = HeightPixels(plain);
  double wx = width ? size : WidthPixels(now);
  double hy = width ? HeightPixels(now) : size;
  // The new scale is target size over unscaled size; for example, a plain width of 50 px and a
  // target of 100 px give xscale 200. The other axis is recomputed so it keeps its current size,
  // and a zero unscaled size gives scale 0.
  st.xscale = w1 == 0 ? 0 : wx / w1 * 100;
  st.yscale = h1 == 0 ? 0 : hy / h1 * 100;
  st.ApplyTo(node.matrix);
}

// Drops the keyboard focus when it sits in the hidden subtree.
void ForgetFocusUnder(Stage& stage, const DisplayNode& hidden) {
  // Walks up from the focus through its parents, so focus anywhere under the hidden node is
  // cleared.
  for (DisplayNode* f = stage.focus; f; f = f->parent) {
    if (f == &hidden) {
      stage.focus = nullptr;
      return;
    }
  }
}

}  // namespace

bool GetClipPropertyOf(DisplayScriptBridge& bridge, ScriptClip* clip, int index, ScriptValue& out) {
  TimelineReader* t = bridge.LiveTimeline(clip);
  if (!t) return false;
  DisplayNode* node = t->node();
  ClipScriptState* state = bridge.StateOf(clip);
  ClipStage& player = bridge.player();
  ScriptRuntime& rt = bridge.runtime();
  const bool v4 = rt.Version4Mode();
  auto number = [&](double v) {
    out = ScriptValue::Number(v);
    return true;
  };
  // A clip standing in for a movie that is still loading has no frames or drop target
  // to report yet.
  const bool loadingPlaceholder = node && node->character && node->character->runtime &&
                                  node->character->id == kEmptyClipId;
  if (loadingPlaceholder && (index == kPropCurrentFrame || index == kPropTotalFrames ||
                             index == kPropFramesLoaded || index == kPropDropTarget)) {
    out = ScriptValue::Undefined();
    return true;
  }
  switch (index) {
    // current_frame is zero-based and can be negative before the first frame, so both -1 and 0
    // report 1.
    case kPropCurrentFrame: return number(std::max(t->current_frame(), 0) + 1);
    case kPropTotalFrames: return number(t->frame_count());
    case kPropFramesLoaded: return number(FramesLoadedProperty(*t));
    case kPropName: out = ScriptValue::String(clip->Name()); return true;
    case kPropTarget: out = ScriptValue::String(bridge.SlashPathOf(clip)); return true;
    case kPropDropTarget: out = ScriptValue::String(state ? state->dropTarget : std::string()); return true;
    case kPropUrl: out = ScriptValue::String(t->root_movie().url()); return true;
    case kPropHighQuality: return number(player.HighQualityLevel());
    case kPropFocusRect:
      // From version 6, a non-root clip reports its own focus rect: Null when it is unset
      // (negative), otherwise a boolean. Other clips report the player-wide setting as 1 or 0.
      if (rt.RunningVersion() >= 6 && !t->is_main() && node) {
        out = node->focusRect < 0 ? ScriptValue::Null() : ScriptValue::Boolean(node->focusRect != 0);
        return true;
      }
      return number(player.focus_rect_shown() ? 1 : 0);
    case kPropSoundBufTime: return number(player.sound_buffer_time());
    case kPropQuality: out = ScriptValue::String(player.QualityName()); return true;
    default: break;
  }
  // The properties below need both the display node and the script state.
  if (!node || !state) return false;
  switch (index) {
    case kPropX: return number(node->matrix.tx * kPixelsPerTwip);
    case kPropY: return number(node->matrix.ty * kPixelsPerTwip);
    // Version-4 mode reads scale and rotation from the matrix columns; later versions read the
    // stored transform.
    case kPropXScale: return number(v4 ? MatrixXScaleV4(node->matrix) : state->TransformOf(*node).xscale);
    case kPropYScale: return number(v4 ? MatrixYScaleV4(node->matrix) : state->TransformOf(*node).yscale);
    // aMul is in 256ths, so 128 reads as 50.
    case kPropAlpha: return number(node->colorXform.aMul * 100.0 / 256.0);
    case kPropVisible: out = ScriptValue::Boolean(node->visible); return true;
    case kPropWidth: return number(WidthPixels(SubtreeBounds(*node, node->matrix)));
    case kPropHeight: return number(HeightPixels(SubtreeBounds(*node, node->matrix)));
    case kPropRotation:
      return number(v4 ? ColumnAngleDegrees(node->matrix.a, node->matrix.b)
                       : NormalizedRotation(state->TransformOf(*node).rotation));
    case kPropXMouse:
    case kPropYMouse: {
      Twips x = 0, y = 0;
      // If the node's matrix cannot be inverted, the pointer reads as 0,0.
      PointerInNode(player.stage(), *node, x, y);
      return number((index == kPropXMouse ? x : y) * kPixelsPerTwip);
    }
    default: return false;
  }
}

bool SetClipPropertyOf(DisplayScriptBridge& bridge, ScriptClip* clip, int index, const ScriptValue& value) {
  TimelineReader* t = bridge.LiveTimeline(clip);
  DisplayNode* node = t ? t->node() : nullptr;
  ClipScriptState* state = bridge.StateOf(clip);
  if (!node || !state) return false;
  ClipStage& player = bridge.player();
  ScriptRuntime& rt = bridge.runtime();
  Stage& stage = player.stage();
  const bool v4 = rt.Version4Mode();

  // Properties that do not take a number.
  switch (index) {
    case kPropName:
      bridge.RenameClip(clip, ToString(rt, value));
      node->scriptDetached = true;
      return true;
    case kPropQuality: {
      std::string name = ToString(rt, value);
      if (!player.SetQualityByName(name)) return false;  // not a quality: nothing changes
      node->scriptDetached = true;
      return true;
    }
    case kPropFocusRect:
      if (rt.RunningVersion() >= 6 && !t->is_main()) {
        // Null or Undefined stores -1, which reads back as Null; any other value stores 1 or 0.
        node->focusRect = value.IsNullOrUndefined() ? int8_t(-1) : int8_t(ToBoolean(rt, value) ? 1 : 0);
      } else {
        player.set_focus_rect_shown(ToBoolean(rt, value));
      }
      node->scriptDetached = true;
      return true;
    default: break;
  }

  const double v = ToNumber(rt, value);
  // A value that converts to NaN changes nothing and reports failure.
  if (std::isnan(v)) return false;
  Matrix& m = node->matrix;
  switch (index) {
    // Pixels become twips, so _x = 12.5 gives tx 250.
    case kPropX: m.tx = SaturateTrunc32(v * 20); break;
    case kPropY: m.ty = SaturateTrunc32(v * 20); break;
    case kPropXScale:
    case kPropYScale:
      if (v4) {
        if (index == kPropXScale) SetMatrixXScaleV4(m, v);
        else SetMatrixYScaleV4(m, v);
        // In version-4 mode the matrix changes directly and the stored transform is rebuilt from
        // it; otherwise the stored value changes and the matrix is rebuilt from it.
        state->transform = StoredTransform::FromMatrix(m);
      } else {
        StoredTransform& st = state->TransformOf(*node);
        (index == kPropXScale ? st.xscale : st.yscale) = v;
        st.ApplyTo(m);
      }
      state->KeepTransformFor(*node);
      break;
    case kPropRotation:
      if (v4) {
        SetMatrixRotationV4(m, v);
        state->transform = StoredTransform::FromMatrix(m);
      } else {
        StoredTransform& st = state->TransformOf(*node);
        st.rotation = v;
        st.ApplyTo(m);
      }
      state->KeepTransformFor(*node);
      break;
    case kPropAlpha:
      // Percent becomes 256ths, clamped to int16, so _alpha 50 gives aMul 128.
      node->colorXform.aMul = int16_t(std::clamp<int32_t>(SaturateTrunc32(v * 2.56), -32768, 32767));
      RecomputeColorFlags(node->colorXform);
      break;
    case kPropVisible:
      node->visible = v != 0;
      // Hiding a clip drops any keyboard focus held in its subtree.
      if (!node->visible) ForgetFocusUnder(stage, *node);
      break;
    case kPropWidth:
    case kPropHeight:
      // A negative size is refused and nothing changes.
      if (v < 0) return false;
      ScaleToSize(*node, state->TransformOf(*node), v, index == kPropWidth);
      state->KeepTransformFor(*node);
      break;
    case kPropHighQuality:
      // 0 selects LOW, values above 1.5 select BEST, and anything else selects HIGH, so 1 gives
      // HIGH.
      player.SetQualityByName(v == 0 ? "LOW" : v > 1.5 ? "BEST" : "HIGH");
      break;
    case kPropSoundBufTime: player.set_sound_buffer_time(SaturateTrunc32(v)); break;
    default: return false;  // read-only
  }
  // Every numeric write that reaches here marks the node script-detached and invalidates it.
  node->scriptDetached = true;
  stage.host().InvalidateNode(*node);
  return true;
}

}  // namespace vesper
