/*
 * Builds a painter closure that describes the host's off-screen buffer as a `BitmapTarget` and has
 * the player's display stage draw into it. The closure holds the player by reference, so the
 * player must outlive it.
 */
#include "app/stage_painter.h"

#include "core/core_player.h"
#include "core/display_stage.h"
#include "render/paint_backend.h"
#include "render/palette_output.h"

namespace vesper {

WindowPainter MakeStagePainter(CorePlayer& player) {
  return [&player](OffscreenBuffer& buffer) {
    BitmapTarget target;
    target.base = buffer.Row(0);
    target.stride = buffer.stride();
    target.width = buffer.width();
    target.height = buffer.height();
    target.format = static_cast<PixelFormat>(buffer.format());
    // Formats ordered at or below `Palette8` count as palette formats. All 256 palette entries of
    // the buffer are rewritten on every paint, each fully opaque.
    if (target.format <= PixelFormat::Palette8) {
      // The renderer draws palette formats with the default palette of their depth.
      const DestPalette& p = DefaultPalette(target.format);
      for (int i = 0; i < 256; ++i) {
        const PaletteEntry& e = p.entries[i];
        buffer.palette()[static_cast<size_t>(i)] = RGBA{e.r, e.g, e.b, 255};
      }
    }
    return player.display_stage().Draw(target);
  };
}

}  // namespace vesper
