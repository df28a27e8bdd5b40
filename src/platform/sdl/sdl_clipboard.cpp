/*
 * Reads and writes the system clipboard as UTF-8 text through SDL.
 */
#include "platform/sdl/sdl_clipboard.h"

#include <SDL.h>

namespace vesper {

std::string SdlClipboard::GetText() {
  if (!SDL_HasClipboardText()) return {};
  char* text = SDL_GetClipboardText();  // never null; "" on failure
  std::string out = text ? text : "";
  // The text SDL returns is freed with SDL_free.
  SDL_free(text);
  return out;
}

void SdlClipboard::SetText(const std::string& utf8) { SDL_SetClipboardText(utf8.c_str()); }

}  // namespace vesper
