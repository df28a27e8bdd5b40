// The clip property table (_x, _y, _xscale ... _ymouse, indexes 0-21) on the display
// tree: what GetProperty/SetProperty and the "_x"-style names of clip objects read and
// write. Positions are in pixels (twips x 0.05), scales in percent, rotation in degrees.
#pragma once

#include "script/script_value.h"

namespace vesper {

class DisplayScriptBridge;
class ScriptClip;

// Property indexes.
enum ClipProperty : int {
  kPropX = 0,
  kPropY = 1,
  kPropXScale = 2,
  kPropYScale = 3,
  kPropCurrentFrame = 4,
  kPropTotalFrames = 5,
  kPropAlpha = 6,
  kPropVisible = 7,
  kPropWidth = 8,
  kPropHeight = 9,
  kPropRotation = 10,
  kPropTarget = 11,
  kPropFramesLoaded = 12,
  kPropName = 13,
  kPropDropTarget = 14,
  kPropUrl = 15,
  kPropHighQuality = 16,
  kPropFocusRect = 17,
  kPropSoundBufTime = 18,
  kPropQuality = 19,
  kPropXMouse = 20,
  kPropYMouse = 21,
};

// False when the clip is gone or the index names no property.
bool GetClipPropertyOf(DisplayScriptBridge& bridge, ScriptClip* clip, int index, ScriptValue& out);
// Writes of NaN, to read-only properties and to gone clips are ignored (false). Every
// effective write marks the node as moved by script, so its timeline leaves it alone.
bool SetClipPropertyOf(DisplayScriptBridge& bridge, ScriptClip* clip, int index, const ScriptValue& value);

}  // namespace vesper
