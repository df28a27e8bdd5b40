/*
 * Registers the Color, MovieClip and drawing native majors for each player as closures over the
 * bridge, and unregisters them by registering empty handlers under the same majors.
 */
#include "script/clip/clip_natives.h"

#include "script/clip/color_methods.h"
#include "script/clip/drawing_methods.h"
#include "script/clip/movieclip_methods.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {
constexpr uint32_t kColorMajor = 700;
constexpr uint32_t kMovieClipMajor = 900;
constexpr uint32_t kDrawingMajor = 901;
}  // namespace

void RegisterClipNatives(ScriptRuntime& runtime, DisplayScriptBridge& bridge) {
  // The lambdas capture the bridge by reference, so UnregisterClipNatives must run before the
  // bridge is destroyed.
  runtime.nativeRegistry.Register(kColorMajor, [&bridge](NativeCall& call) { CallColorMethod(bridge, call); });
  runtime.nativeRegistry.Register(kMovieClipMajor,
                                  [&bridge](NativeCall& call) { CallMovieClipMethod(bridge, call); });
  runtime.nativeRegistry.Register(kDrawingMajor,
                                  [&bridge](NativeCall& call) { CallDrawingMethod(bridge, call); });
}

void UnregisterClipNatives(ScriptRuntime& runtime) {
  runtime.nativeRegistry.Register(kColorMajor, {});
  runtime.nativeRegistry.Register(kMovieClipMajor, {});
  runtime.nativeRegistry.Register(kDrawingMajor, {});
}

}  // namespace vesper
