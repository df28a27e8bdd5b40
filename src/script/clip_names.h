#pragma once
// Names the object model treats specially on clip objects.

#include <string_view>

namespace vesper {

// Clip event names; the index is the event number of action entries. Indices 0..16 take
// part in an object's event mask; 17 and 18 are text-field events delivered by broadcast.
inline constexpr std::string_view kClipEventNames[] = {
    "onLoad",    "onEnterFrame", "onUnload",         "onMouseMove", "onMouseDown",
    "onMouseUp", "onKeyDown",    "onKeyUp",          "onData",      "onInitialize",
    "onPress",   "onRelease",    "onReleaseOutside", "onRollOver",  "onRollOut",
    "onDragOver", "onDragOut",   "onChanged",        "onScroller",
};
inline constexpr int kMaskedClipEvents = 17;

// Clip property names ("_" + name), by property index.
inline constexpr std::string_view kClipPropertyNames[] = {
    "_x",          "_y",         "_xscale",   "_yscale",       "_currentframe", "_totalframes",
    "_alpha",      "_visible",   "_width",    "_height",       "_rotation",     "_target",
    "_framesloaded", "_name",    "_droptarget", "_url",        "_highquality",  "_focusrect",
    "_soundbuftime", "_quality", "_xmouse",   "_ymouse",
};

// Index of a masked clip event name (ASCII case ignored), or -1.
int MaskedClipEventIndex(std::string_view name);
// Index of a clip property name (ASCII case ignored), or -1.
int ClipPropertyIndex(std::string_view name);

}  // namespace vesper
