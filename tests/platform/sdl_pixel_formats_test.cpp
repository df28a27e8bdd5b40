// The off-screen buffer's format follows the window's depth, and each buffer format is
// shown through a texture of the same memory layout.
#include <gtest/gtest.h>

#include "platform/offscreen_buffer.h"
#include "platform/sdl/sdl_pixel_formats.h"

namespace vesper {
namespace {

TEST(SdlPixelFormats, BufferFormatFollowsTheWindowDepth) {
  struct Case {
    Uint32 window;
    int buffer;
  };
  const Case cases[] = {
      {SDL_PIXELFORMAT_RGB565, 5},   {SDL_PIXELFORMAT_BGR565, 5},
      {SDL_PIXELFORMAT_RGB555, 4},   {SDL_PIXELFORMAT_ARGB1555, 4},
      {SDL_PIXELFORMAT_RGB444, 4},   {SDL_PIXELFORMAT_RGB24, 6},
      {SDL_PIXELFORMAT_BGR24, 6},    {SDL_PIXELFORMAT_RGB888, 7},
      {SDL_PIXELFORMAT_ARGB8888, 7}, {SDL_PIXELFORMAT_ABGR8888, 7},
      // Palette and unknown displays: SDL renders true colour there.
      {SDL_PIXELFORMAT_INDEX8, 7},   {SDL_PIXELFORMAT_INDEX1MSB, 7},
      {SDL_PIXELFORMAT_UNKNOWN, 7},  {SDL_PIXELFORMAT_YV12, 7},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BufferFormatForWindow(c.window), c.buffer) << SDL_GetPixelFormatName(c.window);
  }
}

// A buffer pixel, read through the texture format's masks, gives back the colour the
// buffer holds: the two layouts agree byte for byte.
TEST(SdlPixelFormats, TextureFormatHasTheBufferLayout) {
  const RGBA colour{0xC8, 0x64, 0x28, 255};
  for (int format : {4, 5, 6, 7, 8}) {
    std::unique_ptr<OffscreenBuffer> buffer = OffscreenBuffer::Create(4, 1, format);
    ASSERT_TRUE(buffer);
    buffer->Fill(colour);
    const RGBA expected = buffer->PixelAt(1, 0);
    Uint32 texture = TextureFormatForBuffer(format);
    ASSERT_NE(texture, static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN)) << format;
    SDL_PixelFormat* pf = SDL_AllocFormat(texture);
    ASSERT_TRUE(pf);
    EXPECT_EQ(pf->BytesPerPixel * 8, BitsPerPixel(format)) << format;
    const uint8_t* p = buffer->Row(0) + pf->BytesPerPixel;
    Uint32 word = 0;
    for (int i = 0; i < pf->BytesPerPixel; ++i) word |= static_cast<Uint32>(p[i]) << (8 * i);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(word, pf, &r, &g, &b);
    // SDL widens 5- and 6-bit fields its own way; within one step of the buffer's.
    EXPECT_NEAR(r, expected.r, 7) << format;
    EXPECT_NEAR(g, expected.g, 7) << format;
    EXPECT_NEAR(b, expected.b, 7) << format;
    SDL_FreeFormat(pf);
  }
  for (int format : {0, 1, 2, 3}) {
    EXPECT_EQ(TextureFormatForBuffer(format), static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN));
  }
}

}  // namespace
}  // namespace vesper
