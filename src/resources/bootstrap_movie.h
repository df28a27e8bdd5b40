// The bootstrap movie the globals initialiser runs in every new security domain.
#pragma once

#include <cstdint>
#include <span>

namespace vesper {

// The embedded bootstrap movie, zlib-compressed. Compressed once, on first use, and kept
// for the life of the process.
std::span<const uint8_t> BootstrapMovie();

}  // namespace vesper
