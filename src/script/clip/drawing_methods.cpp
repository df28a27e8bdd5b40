/*
 * Carries out the MovieClip drawing natives on the display node behind the calling clip.
 * CallDrawingMethod turns the call's this object into a live timeline and node, bundles them with
 * the bridge and runtime in a DrawContext, and dispatches on the call's minor number. The drawing
 * calls convert script pixels to twips with saturation and append to the node's DrawingCommands,
 * which is made on the first call that needs it; clear acts only on a list that already exists.
 * createEmptyMovieClip instead places a new empty sprite node under the clip and returns its
 * script object.
 */
#include "script/clip/drawing_methods.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "base/saturating.h"
#include "movie/drawing_commands.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "script/clip/clip_stage.h"
#include "script/clip/display_script_bridge.h"
#include "script/clip/movieclip_methods.h"
#include "script/conversions.h"
#include "script/native_table.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// The dictionary id of clips made by createEmptyMovieClip. Such entries belong to their
// node and are never in a movie's dictionary.
constexpr uint16_t kScriptEmptyClipId = 0xFFFB;
// 20 twips make one pixel, so 1.5 pixels become 30 twips.
constexpr double kTwipsPerPixel = 20;
// Line thickness is clamped to 0..255 pixels before conversion, so at most 5100 twips reach
// LineStyle.
constexpr double kMaxThicknessPixels = 255;

// References only, built per call in CallDrawingMethod; it must not outlive that call.
struct DrawContext {
  DisplayScriptBridge& bridge;
  NativeCall& call;
  ScriptRuntime& rt;
  TimelineReader& timeline;
  DisplayNode& node;
};

// The caller checks argc first; this reads args[i] unchecked.
double Arg(DrawContext& d, int i) { return ToNumber(d.rt, d.call.args[i]); }

// Pixels to twips by saturation: NaN gives 0, huge values stick at the int32 ends.
Twips PixelsToTwips(double pixels) { return SaturateTrunc32(pixels * kTwipsPerPixel); }

// A percentage from a script value, clamped to 0..100 (NaN gives 0).
int Percent(double v) { return std::clamp(SaturateTrunc32(v), 0, 100); }

// Makes the command list on first use, so even a fill-off or line-off call leaves the node with an
// empty list.
DrawingCommands& Commands(DisplayNode& node) {
  if (!node.drawing) node.drawing = std::make_unique<DrawingCommands>();
  return *node.drawing;
}

void CreateEmptyMovieClip(DrawContext& d) {
  NativeCall& call = d.call;
  // Both the name and the depth are needed; with fewer arguments the result stays as it was.
  if (call.argc < 2) return;
  const double depthNumber = Arg(d, 1);
  // A NaN depth cannot be placed, so nothing happens.
  if (std::isnan(depthNumber)) return;
  // Script depths are shifted into the script range: a depth of 5 becomes 5 + kScriptDepthBase,
  // computed in 64 bits so the sum cannot overflow.
  const int64_t depth = int64_t(SaturateTrunc32(depthNumber)) + kScriptDepthBase;
  const int version = d.timeline.version();
  // Movies of version 6 and later reject depths below the script range; older ones accept them,
  // and no version accepts kDepthLimit or above.
  if ((version >= 6 && depth < 0) || depth >= kDepthLimit) return;
  auto entry = std::make_shared<CharacterDef>();
  // The new sprite belongs to the movie at the root of the calling timeline, marked as made at run
  // time.
  entry->owner = &d.timeline.root_movie();
  entry->id = kScriptEmptyClipId;
  entry->runtime = true;
  entry->kind = CharacterKind::Sprite;
  PlaceInfo info;
  info.character = std::move(entry);
  info.depth = int32_t(depth);
  info.flags = kPlaceCharacter | kPlaceName;
  info.hasName = true;
  info.name = ToString(d.rt, call.args[0]);
  info.source = &d.timeline;
  info.version = version;
  // PlaceNode may return no node; ClipForNode then gives no face and the result is left unset.
  DisplayNode* placed = d.bridge.player().stage().PlaceNode(d.node, info);
  ScriptClip* clip = d.bridge.ClipForNode(placed);
  if (clip) call.result = d.rt.ClipValue(clip->Object());
}

void BeginFill(DrawContext& d) {
  NativeCall& call = d.call;
  DrawingCommands& commands = Commands(d.node);
  // An absent or undefined colour turns the fill off rather than filling black.
  if (call.argc < 1 || call.args[0].IsUndefined()) {
    commands.FillOff();
    return;
  }
  // The colour's low 24 bits are the RGB; the cast keeps any higher bits as they are.
  const uint32_t rgb = ToInt32(Arg(d, 0));
  // A missing or undefined alpha means opaque; 150 clamps to 100 and -5 to 0.
  const int alpha = call.argc > 1 && !call.args[1].IsUndefined() ? Percent(Arg(d, 1)) : 100;
  commands.BeginFill(rgb, alpha);
}

void LineStyle(DrawContext& d) {
  NativeCall& call = d.call;
  DrawingCommands& commands = Commands(d.node);
  if (call.argc < 1 || call.args[0].IsUndefined()) {
    commands.LinesOff();
    return;
  }
  double thickness = Arg(d, 0);
  // NaN becomes 0 rather than reaching the clamp, whose result on NaN would not be a thickness.
  thickness = std::isnan(thickness) ? 0 : std::clamp(thickness, 0.0, kMaxThicknessPixels);
  // A missing colour draws black lines.
  const uint32_t rgb = call.argc > 1 ? ToInt32(Arg(d, 1)) : 0;
  const int alpha = call.argc > 2 && !call.args[2].IsUndefined() ? Percent(Arg(d, 2)) : 100;
  // A thickness of 3 pixels is recorded as 60 twips.
  commands.LineStyle(PixelsToTwips(thickness), rgb, alpha);
}

// A member of a script object, or nothing when it does not exist.
std::optional<ScriptValue> Member(DrawContext& d, ScriptObject* o, std::string_view name) {
  ScriptValue v;
  // A member that reads as undefined counts as absent, the same as one that does not exist.
  if (!o || !d.rt.GetMember(o, name, v) || v.IsUndefined()) return std::nullopt;
  return v;
}

std::optional<double> NumberMember(DrawContext& d, ScriptObject* o, std::string_view name) {
  auto v = Member(d, o, name);
  if (!v) return std::nullopt;
  return ToNumber(d.rt, *v);
}

// Up to `limit` entries of an array-like object, each a number truncated to an integer.
std::optional<std::vector<int32_t>> IntegerEntries(DrawContext& d, const ScriptValue& v, size_t& length) {
  // Fails unless the value is an object with a length member; length is reported through the out
  // parameter even when it exceeds the number of entries read.
  if (!v.IsObject()) return std::nullopt;
  auto n = NumberMember(d, v.object(), "length");
  if (!n) return std::nullopt;
  // Negative or NaN lengths become 0.
  length = size_t(std::max(0, SaturateTrunc32(*n)));
  std::vector<int32_t> out;
  // At most kMaxStops entries are read, so a longer array still fills the fixed gradient arrays
  // without overrun.
  const size_t used = std::min<size_t>(length, DrawGradient::kMaxStops);
  for (size_t i = 0; i < used; ++i) {
    ScriptValue e;
    // A missing entry reads as its default value and is converted like any other.
    d.rt.GetMember(v.object(), std::to_string(i), e);
    out.push_back(SaturateTrunc32(ToNumber(d.rt, e)));
  }
  return out;
}

// 16.16 from a double, truncated with saturation.
Fixed16 Fixed(double v) { return SaturateTrunc32(v); }

// The gradient matrix from the script's matrix object: the a b d e g h form, or the box
// form (rotation applied before the scale). Nothing for anything else.
std::optional<Matrix> GradientMatrix(DrawContext& d, const ScriptValue& value) {
  if (!value.IsObject()) return std::nullopt;
  ScriptObject* o = value.object();
  Matrix m;
  if (auto type = Member(d, o, "matrixType")) {
    // Any matrixType other than "box" rejects the matrix, and the a..h form is then not tried.
    if (ToString(d.rt, *type) != "box") return std::nullopt;
    auto x = NumberMember(d, o, "x"), y = NumberMember(d, o, "y"), w = NumberMember(d, o, "w"),
         h = NumberMember(d, o, "h"), r = NumberMember(d, o, "r");
    if (!x || !y || !w || !h || !r) return std::nullopt;
    // Scales in 16.16: the gradient square is 1638.4 pixels wide.
    const int64_t sx = Fixed(*w * 40), sy = Fixed(*h * 40);
    // The angle in 16.16 degrees, then its cosine and sine in 16.16.
    const double degrees = Fixed(*r * 180 / std::numbers::pi * 65536) / 65536.0;
    // With r = 0 the cosine is 65536 (1.0) and the sine 0, so a = sx, d = sy, b = c = 0.
    const int64_t cos16 = std::llround(std::cos(degrees * std::numbers::pi / 180) * 65536);
    const int64_t sin16 = std::llround(std::sin(degrees * std::numbers::pi / 180) * 65536);
    auto product = [](int64_t a, int64_t b) {
      // The product of two 16.16 values is shifted back to 16.16 and clamped to int32 so a huge
      // scale cannot wrap.
      return int32_t(std::clamp<int64_t>((a * b) >> 16, INT32_MIN, INT32_MAX));
    };
    m.a = product(sx, cos16);
    m.b = product(sy, sin16);
    m.c = -product(sx, sin16);
    m.d = product(sy, cos16);
    // The box form translates to the box centre: x = 10, w = 100 puts tx at 60 pixels, 1200 twips.
    m.tx = PixelsToTwips(*x + *w / 2);
    m.ty = PixelsToTwips(*y + *h / 2);
    return m;
  }
  auto a = NumberMember(d, o, "a"), b = NumberMember(d, o, "b"), dd = NumberMember(d, o, "d"),
       e = NumberMember(d, o, "e"), g = NumberMember(d, o, "g"), h = NumberMember(d, o, "h");
  if (!a || !b || !dd || !e || !g || !h) return std::nullopt;
  // The same 16.16 scaling as the box form, so a = 1638.4 maps the gradient square onto 1638.4
  // pixels.
  m.a = Fixed(*a * 40);
  m.b = Fixed(*b * 40);
  m.c = Fixed(*dd * 40);
  m.d = Fixed(*e * 40);
  m.tx = PixelsToTwips(*g);
  m.ty = PixelsToTwips(*h);
  return m;
}

void BeginGradientFill(DrawContext& d) {
  NativeCall& call = d.call;
  // As with beginFill, an absent or undefined type turns the gradient fill off.
  if (call.argc < 1 || call.args[0].IsUndefined()) {
    Commands(d.node).GradientFillOff();
    return;
  }
  // Apart from turning it off, a gradient fill needs exactly five arguments.
  if (call.argc != 5) return;
  DrawGradient g;
  const std::string type = ToString(d.rt, call.args[0]);
  if (type == "linear") g.type = 0x10;
  else if (type == "radial") g.type = 0x12;
  else return;
  size_t colorCount = 0, alphaCount = 0, ratioCount = 0;
  auto colors = IntegerEntries(d, call.args[1], colorCount);
  auto alphas = IntegerEntries(d, call.args[2], alphaCount);
  auto ratios = IntegerEntries(d, call.args[3], ratioCount);
  // A gradient without stops has no colour to paint: nothing is recorded.
  if (!colors || !alphas || !ratios || colorCount != alphaCount || colorCount != ratioCount ||
      colorCount == 0)
    return;
  auto matrix = GradientMatrix(d, call.args[4]);
  if (!matrix) return;
  g.matrix = *matrix;
  // colors holds at most kMaxStops entries, so the count fits the stop arrays.
  g.count = uint8_t(colors->size());
  for (size_t i = 0; i < colors->size(); ++i) {
    const int32_t ratio = (*ratios)[i];
    // Commands is not touched before this loop, so a cancelled call leaves the node's commands as
    // they were.
    if (ratio < 0 || ratio > 255) return;  // the whole call is cancelled
    const uint32_t c = uint32_t((*colors)[i]);
    const int alpha = std::clamp((*alphas)[i], 0, 100);
    g.ratios[i] = uint8_t(ratio);
    // The colour splits into bytes, 0xFF8000 giving 255, 128, 0; alpha 50 gives 127.5, stored as
    // 127.
    g.colors[i] = RGBA{uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(alpha * 0.01 * 255)};
  }
  Commands(d.node).BeginGradientFill(g);
}

}  // namespace

void CallDrawingMethod(DisplayScriptBridge& bridge, NativeCall& call) {
  ScriptObject* self = ThisObject(call);
  ScriptClip* clip = self ? self->clip : nullptr;
  // A face made elsewhere or a dead timeline gives no timeline, so the call returns with its
  // result unchanged.
  TimelineReader* timeline = bridge.LiveTimeline(clip);
  DisplayNode* node = timeline ? timeline->node() : nullptr;
  if (!node) return;
  // Keeps a reference to the clip's object for the whole call while the handlers convert arguments
  // and read members through the runtime.
  ScriptValue holdSelf = ScriptValue::Object(self);
  DrawContext d{bridge, call, *call.runtime, *timeline, *node};
  switch (call.minor) {
    case kCreateEmptyMovieClip: CreateEmptyMovieClip(d); break;
    case kBeginFill: BeginFill(d); break;
    case kBeginGradientFill: BeginGradientFill(d); break;
    case kMoveTo:
      // Each coordinate is converted on its own; NaN saturates to 0 twips.
      if (call.argc >= 2) Commands(*node).MoveTo(PixelsToTwips(Arg(d, 0)), PixelsToTwips(Arg(d, 1)));
      break;
    case kLineTo:
      if (call.argc >= 2) Commands(*node).LineTo(PixelsToTwips(Arg(d, 0)), PixelsToTwips(Arg(d, 1)));
      break;
    case kCurveTo:
      if (call.argc >= 4)
        Commands(*node).CurveTo(PixelsToTwips(Arg(d, 0)), PixelsToTwips(Arg(d, 1)),
                                PixelsToTwips(Arg(d, 2)), PixelsToTwips(Arg(d, 3)));
      break;
    case kLineStyle: LineStyle(d); break;
    case kEndFill: Commands(*node).EndFill(); break;
    case kClear:
      // Unlike the other commands, clear never creates the list.
      if (node->drawing) node->drawing->Clear();
      break;
    default: break;
  }
}

}  // namespace vesper
