// Starting other programs: always an argument vector through posix_spawn, never a shell.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vesper {

// Starts `program` (a path) with `args` (argv[1..]) in the background, with the player's
// environment; the error says why it could not be started. Finished
// children are collected by ReapChildren.
Status SpawnProgram(const std::string& program, const std::vector<std::string>& args);

// Collects every finished child started by SpawnProgram, without waiting.
void ReapChildren();

// Opens `address` with the desktop's opener (xdg-open), the address as one argument.
Status OpenWithDesktop(const std::string& address);

}  // namespace vesper
