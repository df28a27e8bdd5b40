// Reducing colours to palette indexes for palette destinations (formats 0..3): nearest
// through the inverse table, ordered dither, or error diffusion; and the two-entry mixing
// patterns that approximate a flat colour.
#pragma once

#include <cstdint>

#include "render/pixel_format.h"

namespace vesper {

// Quantises n pixels of row y, starting at column x0, into palette indexes by the
// target's palette mode. Colour lanes are used as they are (palette destinations have no
// alpha).
void QuantizeToPalette(const PixelTarget& target, int y, int x0, int n, const Pixel64* src,
                       uint8_t* indexes);

// A palette for destinations whose owner supplies none, with its inverse table: black
// and white (1 bit); black, two greys and white (2 bits); the sixteen classic display
// colours (4 bits); a 6x6x6 colour cube and 40 greys (8 bits).
const DestPalette& DefaultPalette(PixelFormat format);

// The mixing pattern of an opaque colour on a palette destination.
SolidPattern MakePalettePattern(const PixelTarget& target, Pixel64 color);

}  // namespace vesper
