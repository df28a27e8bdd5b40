// The menus as the window shows them: the model's flat item lists (menu_model.h) become
// menu trees, with the quality items in a "Quality" submenu and the context menu's
// labels and separators as users see them.
#pragma once

#include <vector>

#include "app/menu_model.h"
#include "platform/desktop_input.h"

namespace vesper {

// File, View, Control, Help, each an entry whose children are its items.
std::vector<MenuEntry> PresentMainMenu(const PlayerMenuState& s);

// The player's context menu, or the edit menu while a text field has focus.
std::vector<MenuEntry> PresentContextMenu(const PlayerMenuState& s);

}  // namespace vesper
