// MovieClip methods (major 900): attaching, duplicating and removing clips, depths,
// coordinates, hit tests, bounds, byte counts, masks, timeline control, dragging and the
// tabIndex accessor pair. Each does nothing (and returns Undefined) on a missing clip or
// with missing arguments.
#pragma once

#include <cstdint>

namespace vesper {

class DisplayScriptBridge;
struct NativeCall;

enum MovieClipMinor : uint32_t {
  kAttachMovie = 0,
  kSwapDepths = 1,
  kLocalToGlobal = 2,
  kGlobalToLocal = 3,
  kHitTest = 4,
  kGetBounds = 5,
  kGetBytesTotal = 6,
  kGetBytesLoaded = 7,
  kAttachAudio = 8,
  kAttachVideo = 9,
  kGetDepth = 10,
  kSetMask = 11,
  kPlay = 12,
  kStop = 13,
  kNextFrame = 14,
  kPrevFrame = 15,
  kGotoAndPlay = 16,
  kGotoAndStop = 17,
  kDuplicateMovieClip = 18,
  kRemoveMovieClip = 19,
  kStartDrag = 20,
  kStopDrag = 21,
  kTabIndexGet = 200,
  kTabIndexSet = 201,
};

// Script depths: methods add kScriptDepthBase to the depths scripts give; removal only
// takes clips in [kScriptDepthBase, kRemovableDepthEnd); no depth reaches kDepthLimit.
constexpr int64_t kScriptDepthBase = 16384;
constexpr int64_t kRemovableDepthEnd = 1064960;
constexpr int64_t kDepthLimit = 2130706430;

void CallMovieClipMethod(DisplayScriptBridge& bridge, NativeCall& call);

}  // namespace vesper
