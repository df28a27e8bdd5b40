// The desktop player: one window with the menu bar, context menus and dialogs, pointer
// and key input, one player per user and program name.
#pragma once

#include <iosfwd>
#include <optional>

#include "app/command_line.h"

namespace vesper {

// Whether an X11 or Wayland display is named in the environment.
bool DisplayAvailable();

// Runs the desktop player to the end. Returns nothing when no window can be opened (no
// display, or SDL's video fails): the caller then runs headless.
std::optional<int> RunDesktop(const CommandLine& cl, std::ostream& out, std::ostream& err);

}  // namespace vesper
