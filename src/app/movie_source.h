// Reads the movie a run starts with: a local file (or "file://" URL), in 64 KiB blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesper {

// Calls `sink` with each block of the file. Returns false with `error` set to one line
// when the file cannot be read.
bool ReadMovieFile(const std::string& pathOrUrl,
                   const std::function<void(const uint8_t*, size_t)>& sink, std::string& error);

// "file:///a/b" -> "/a/b"; other text is returned unchanged.
std::string FileUrlToPath(const std::string& url);

bool IsNetworkUrl(const std::string& s);

}  // namespace vesper
