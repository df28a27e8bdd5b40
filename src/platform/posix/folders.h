// Folders of the running process.
#pragma once

#include <optional>
#include <string>

namespace vesper {

// The working folder; none when it cannot be read (removed, or its path too long).
std::optional<std::string> WorkingFolder();
// Creates one folder with permissions `mode` less the umask; an existing one is left as
// it is. False when the folder could not be made.
bool MakeFolder(const std::string& path, unsigned mode = 0755);

}  // namespace vesper
