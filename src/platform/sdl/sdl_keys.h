// SDL key symbols to the virtual-key numbers the player's key tables use.
#pragma once

#include <SDL.h>

namespace vesper {

// 0 for keys the player has no number for.
int VirtualKeyFromSdl(SDL_Keycode sym);

// Modifier state from SDL's key modifiers.
struct SdlModifiers {
  bool shift, control, capsLock, numLock;
};
SdlModifiers ModifiersFromSdl(Uint16 mod);

}  // namespace vesper
