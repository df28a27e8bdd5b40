// The movie played when vesper is started without one.
#pragma once

#include <cstdint>
#include <vector>

namespace vesper {

std::vector<uint8_t> BuiltInDemoMovie();

}  // namespace vesper
