// One run of the player from a parsed command line: the desktop player when a display is
// there, the headless player otherwise (or when asked).
#pragma once

#include <iosfwd>

#include "app/command_line.h"

namespace vesper {

// Returns the process exit status; on failure one line goes to `err`.
int RunPlayer(const CommandLine& cl, std::ostream& out, std::ostream& err);

// The headless player alone.
int RunHeadless(const CommandLine& cl, std::ostream& out, std::ostream& err);

}  // namespace vesper
