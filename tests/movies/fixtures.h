// Movie fixtures assembled at build time from tests/movies/*.qmvs (see
// tools/CMakeLists.txt, vesper_add_movies). Every test program gets VESPER_MOVIES_DIR.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vesper {

// The path of the built fixture `name` (without extension).
inline std::string FixtureMoviePath(const std::string& name) {
  return std::string(VESPER_MOVIES_DIR) + "/" + name + ".qmv";
}

// The bytes of the built fixture `name`; empty when it does not exist.
inline std::vector<uint8_t> LoadFixtureMovie(const std::string& name) {
  std::ifstream in(FixtureMoviePath(name), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vesper
