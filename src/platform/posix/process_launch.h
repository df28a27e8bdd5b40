// Starting other programs: always an argument vector through posix_spawn, never a shell.
#pragma once

#include <string>
#include <vector>

namespace vesper {

// Starts `program` (a path) with `args` (argv[1..]) in the background, with the player's
// environment. Returns false with `error` set when it could not be started. Finished
// children are collected by ReapChildren.
bool SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                  std::string& error);

// Collects every finished child started by SpawnProgram, without waiting.
void ReapChildren();

// Opens `address` with the desktop's opener (xdg-open), the address as one argument.
bool OpenWithDesktop(const std::string& address, std::string& error);

}  // namespace vesper
