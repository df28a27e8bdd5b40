// The window's pixel format as SDL reports it, mapped to the off-screen buffer's format
// (the player's codes 0..8), and the texture format that shows such a buffer unchanged.
#pragma once

#include <SDL.h>

namespace vesper {

// 5 (5-6-5) for 16-bit windows with a 6-bit green field, 4 (5-5-5) for other 16-bit
// ones, 6 for 3 bytes a pixel, 7 for 4 bytes a pixel. Palette and unknown formats give 7:
// SDL's renderers draw true-colour textures only and leave the colour mapping of a
// palette display to the display server.
int BufferFormatForWindow(Uint32 windowFormat);

// The texture format whose memory layout is the buffer format's: 4 RGB555, 5 RGB565,
// 6 BGR24 (B, G, R bytes), 7 RGB888 (B, G, R, unused), 8 ARGB8888 (B, G, R, A): 32-bit
// words on a little-endian machine. SDL_PIXELFORMAT_UNKNOWN for the palette formats 0..3.
Uint32 TextureFormatForBuffer(int bufferFormat);

}  // namespace vesper
