#include "app/movie_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vesper {

std::string FileUrlToPath(const std::string& url) {
  const std::string prefix = "file://";
  if (url.compare(0, prefix.size(), prefix) != 0) return url;
  return url.substr(prefix.size());
}

bool IsNetworkUrl(const std::string& s) {
  for (const char* scheme : {"http://", "https://", "ftp://"}) {
    if (s.compare(0, std::strlen(scheme), scheme) == 0) return true;
  }
  return false;
}

bool ReadMovieFile(const std::string& pathOrUrl,
                   const std::function<void(const uint8_t*, size_t)>& sink, std::string& error) {
  std::string path = FileUrlToPath(pathOrUrl);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "cannot open '" + path + "': " + std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> block(64 * 1024);
  for (;;) {
    size_t n = std::fread(block.data(), 1, block.size(), f);
    if (n > 0) sink(block.data(), n);
    // A short read means end of file or a read error; `ferror` below tells the two apart. The
    // bytes of that last block have already gone to the sink either way.
    if (n < block.size()) break;
  }
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    error = "cannot read '" + path + "'";
    return false;
  }
  return true;
}

}  // namespace vesper
