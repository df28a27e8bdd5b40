// The embedded bootstrap: the build step's output must inflate to a movie whose first
// frame carries the class-building actions, and the bytes must stay put between calls.
#include <gtest/gtest.h>

#include "movie/bootstrap_actions.h"
#include "resources/bootstrap_movie.h"

namespace vesper {
namespace {

TEST(BootstrapMovieTest, InflatesToFirstFrameActions) {
  std::span<const uint8_t> movie = BootstrapMovie();
  ASSERT_GT(movie.size(), 2u);
  EXPECT_EQ(movie[0], 0x78);  // a zlib stream header, not a movie signature
  std::vector<std::vector<uint8_t>> bodies;
  ASSERT_TRUE(ExtractBootstrapActions(movie, bodies));
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_GT(bodies[0].size(), 1000u);  // the whole class library, not an empty block
  EXPECT_EQ(bodies[0].back(), 0x00);   // ends with End
  EXPECT_EQ(BootstrapMovie().data(), movie.data());
}

}  // namespace
}  // namespace vesper
