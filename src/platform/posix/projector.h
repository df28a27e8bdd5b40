// Projectors: the player executable with a movie appended, followed by an 8-byte trailer
// (u32 0xFA123456, u32 movie length, both little-endian).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace vesper {

constexpr uint32_t kProjectorMagic = 0xFA123456;
constexpr int kProjectorTrailerBytes = 8;

struct AppendedMovie {
  int64_t offset = 0;  // where the movie starts in the file
  int64_t length = 0;  // as the trailer says; may exceed what the file holds
};

// The trailer of `path`, when it has one.
std::optional<AppendedMovie> FindAppendedMovie(const std::string& path);

// Reads the appended movie in blocks of at most 1024 bytes into `sink`; a read failure
// (or a length that runs past the file) ends the reading with what was read.
void ReadAppendedMovie(const std::string& path, const AppendedMovie& movie,
                       const std::function<void(const uint8_t*, size_t)>& sink);

// Writes `target` as a copy of `executable` (without any movie already appended to it)
// followed by `movie` and the trailer. The copy is written to a temporary file in the
// target's folder and renamed over the target, so a failure leaves no partial file; the
// target may not be the running executable itself.
Status WriteProjector(const std::string& executable, const uint8_t* movie, size_t movieSize,
                      const std::string& target);

// The file of the running program (/proc/self/exe resolved).
std::string RunningExecutablePath();

}  // namespace vesper
