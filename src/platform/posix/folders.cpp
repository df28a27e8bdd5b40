/*
 * Thin wrappers over getcwd and mkdir; MakeFolder counts EEXIST as success whatever kind of entry
 * already has the name.
 */
#include "platform/posix/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace vesper {

std::optional<std::string> WorkingFolder() {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return std::nullopt;
  return std::string(buf);
}

bool MakeFolder(const std::string& path, unsigned mode) {
  return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

}  // namespace vesper
