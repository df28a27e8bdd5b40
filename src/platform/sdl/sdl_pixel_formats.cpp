/*
 * Maps SDL's window pixel format to the player's off-screen buffer code, and maps that code to the
 * SDL texture format with the same memory layout.
 */
#include "platform/sdl/sdl_pixel_formats.h"

namespace vesper {

int BufferFormatForWindow(Uint32 windowFormat) {
  if (windowFormat == SDL_PIXELFORMAT_UNKNOWN || SDL_ISPIXELFORMAT_INDEXED(windowFormat) ||
      SDL_ISPIXELFORMAT_FOURCC(windowFormat)) {
    return 7;
  }
  switch (SDL_BYTESPERPIXEL(windowFormat)) {
    case 2: {
      int bpp = 0;
      Uint32 r = 0, g = 0, b = 0, a = 0;
      // Green in bits 5..10 (mask 0x07E0) marks 5-6-5. Other 16-bit layouts, and masks SDL cannot
      // give, fall to 5-5-5.
      if (SDL_PixelFormatEnumToMasks(windowFormat, &bpp, &r, &g, &b, &a) && g == 0x07E0) return 5;
      return 4;
    }
    case 3: return 6;
    default: return 7;
  }
}

Uint32 TextureFormatForBuffer(int bufferFormat) {
  switch (bufferFormat) {
    case 4: return SDL_PIXELFORMAT_RGB555;
    case 5: return SDL_PIXELFORMAT_RGB565;
    case 6: return SDL_PIXELFORMAT_BGR24;
    case 7: return SDL_PIXELFORMAT_RGB888;  // the fourth byte is not alpha
    case 8: return SDL_PIXELFORMAT_ARGB8888;
    default: return SDL_PIXELFORMAT_UNKNOWN;
  }
}

}  // namespace vesper
