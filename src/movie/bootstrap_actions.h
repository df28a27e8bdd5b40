// The bootstrap movie as the player embeds it: a zlib-compressed one-frame movie whose
// DoAction blocks build the script classes. This takes its action blocks out for the
// script engine, which runs them (InitializeGlobals) without reading movies itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vesper {

// The largest inflated bootstrap accepted; anything bigger is treated as corrupt.
constexpr size_t kMaxBootstrapMovieBytes = 1 << 20;

// Inflates a zlib-compressed movie and returns the DoAction bodies of its first frame.
// False (and nothing) when the stream or the movie is damaged.
bool ExtractBootstrapActions(std::span<const uint8_t> compressed, std::vector<std::vector<uint8_t>>& bodies);

}  // namespace vesper
