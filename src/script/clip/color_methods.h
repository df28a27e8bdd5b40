// Color (major 700): setRGB, setTransform, getRGB and getTransform on the colour transform
// of the clip named by the object's `target` property. The term arithmetic is separate
// from the path resolution so it can be checked on its own.
#pragma once

#include <optional>

#include "base/records.h"

namespace vesper {

class DisplayScriptBridge;
struct NativeCall;

// Bit 0 when a multiplier differs from 256, bit 1 when an add term is non-zero.
void RecomputeColorFlags(ColorXform& c);
// setRGB: the three multipliers become 0 and the adds take the colour's bytes; alpha
// stays.
void ApplyColorRGB(ColorXform& c, int32_t rgb);
// getRGB: (rAdd << 16) | (gAdd << 8) | bAdd from the signed terms.
double ColorRGBOf(const ColorXform& c);

// One channel's setTransform members: the multiplier in percent ("ra") and the add term
// ("rb"), each absent when the object has no such property.
struct ChannelChange {
  std::optional<double> percent;
  std::optional<double> offset;
};
// setTransform for r, g, b, a (in that order); every term is stored truncated to 16 bits.
void ApplyColorTransform(ColorXform& c, const ChannelChange (&rgba)[4]);

// The native behind Color.prototype's four methods.
void CallColorMethod(DisplayScriptBridge& bridge, NativeCall& call);

}  // namespace vesper
