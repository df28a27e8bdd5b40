// A loaded JPEG file shown as a movie: one frame whose single shape is filled with the
// image at one pixel per 20 twips.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesper {

// The one-frame movie (version 6, 12 frames a second) that shows `jpeg`; nothing when the
// image header cannot be read. Sides are capped at 2880 pixels.
std::optional<std::vector<uint8_t>> WrapJpegAsMovie(const uint8_t* jpeg, size_t size);

}  // namespace vesper
