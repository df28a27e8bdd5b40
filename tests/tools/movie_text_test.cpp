// The movie text form: seeded random movies covering every tag and opcode dump and
// reassemble to identical bytes, and damaged movies are shown as far as they read.
#include <gtest/gtest.h>

#include "lib/movie_text.h"
#include "movie/movie_builder.h"
#include "movie/tag_table.h"
#include "tools/random_movie.h"

namespace vesper::tools {
namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(MovieText, RandomMoviesRoundTrip) {
  std::set<int> tags, opcodes;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    RandomMovieSource gen(seed);
    std::string source = gen.Build(seed % 5 == 0);
    tags.insert(gen.tagsUsed.begin(), gen.tagsUsed.end());
    opcodes.insert(gen.opcodesUsed.begin(), gen.opcodesUsed.end());
    MovieAssembly built = AssembleMovie(source);
    ASSERT_TRUE(built.ok) << "seed " << seed << ": " << built.error << "\n" << source;
    MovieDump dump = DumpMovie(built.bytes);
    // Bytes after the last tag that do not form a tag are the one problem a source can ask for.
    if (source.find("garbage") == std::string::npos) {
      EXPECT_TRUE(dump.ok()) << "seed " << seed << ": " << dump.problems.front();
    }
    // Every tag the source wrote field by field is dumped field by field too.
    EXPECT_LE(Count(dump.text, "raw ["), Count(source, "raw [")) << "seed " << seed << "\n" << dump.text;
    MovieAssembly again = AssembleMovie(dump.text);
    ASSERT_TRUE(again.ok) << "seed " << seed << ": " << again.error << "\n" << dump.text;
    ASSERT_EQ(again.bytes, built.bytes) << "seed " << seed << "\n" << source << "\n----\n" << dump.text;
  }
  for (int code = 0; code < 64; ++code) {
    if (NameOfTag(code)) EXPECT_TRUE(tags.count(code)) << "tag " << code << " never generated";
  }
  for (const ActionInfo& info : AllActions()) {
    EXPECT_TRUE(opcodes.count(info.code)) << info.name;
  }
}

}  // namespace
}  // namespace vesper::tools
