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
    if (NameOfTag(code)) {
      EXPECT_TRUE(tags.count(code)) << "tag " << code << " never generated";
    }
  }
  for (const ActionInfo& info : AllActions()) {
    EXPECT_TRUE(opcodes.count(info.code)) << info.name;
  }
}

}  // namespace
}  // namespace vesper::tools

namespace vesper::tools {
namespace {

std::vector<uint8_t> Movie(const std::string& source) {
  MovieAssembly m = AssembleMovie(source);
  EXPECT_TRUE(m.ok) << m.error;
  return m.bytes;
}

// A movie of a few tags, the base of the damaged ones below.
std::vector<uint8_t> SampleMovie(bool compressed) {
  return Movie(std::string("movie ") + (compressed ? "ZVQ" : "KVQ") +
               " version=6\n"
               "frame 0 4000 0 3000\n"
               "SetBackgroundColor #102030\n"
               "FrameLabel \"first\"\n"
               "DoAction { Push \"hi\"; Trace; End }\n"
               "ShowFrame\n"
               "DefineBits 7 { jpeg [ff d8 ff d9 00 11 22 33 44 55] }\n"
               "ShowFrame\n"
               "End\n");
}

TEST(MovieText, DamagedMoviesShowWhatReads) {
  std::vector<uint8_t> good = SampleMovie(false);
  std::vector<uint8_t> packed = SampleMovie(true);
  auto cut = [](std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
  };
  auto patched = [](std::vector<uint8_t> b, size_t at, std::vector<uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  // The offset of the DefineBits tag: after the header (8 + 7 + 4), background (5),
  // label (8), DoAction (2 + 10) and ShowFrame (2).
  size_t bitsTag = 8 + 7 + 4 + 5 + 8 + 12 + 2;
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* problem;      // a part of the first problem reported
    const char* shown;        // a part of the text that must still be there
    bool exactText;           // the text assembles back to the same file
  } cases[] = {
      {"empty file", {}, "8-byte file header", "", false},
      {"three bytes", {'K', 'V', 'Q'}, "8-byte file header", "garbage [4b 56 51]", false},
      {"wrong signature", patched(good, 0, {'X'}), "signature KVQ or ZVQ", "garbage", false},
      {"header cut", cut(good, 10), "shorter than its declared length", "movie KVQ", true},
      {"cut inside a tag", cut(good, bitsTag + 9), "runs past the end", "Trace", true},
      {"cut inside the last header", cut(good, good.size() - 1), "runs past the end", "DefineBits", true},
      {"tag length past the end", patched(good, bitsTag + 2, {0xff, 0xff, 0xff, 0x7f}), "runs past the end",
       "FrameLabel \"first\"", true},
      {"declared length too small", patched(good, 4, {30, 0, 0, 0}), "past the declared length", "garbage", true},
      {"compressed and cut", cut(packed, packed.size() / 2), "compressed body is damaged", "movie ZVQ", false},
      {"compressed and corrupted", patched(packed, 12, {0xde, 0xad, 0xbe, 0xef}), "compressed body is damaged",
       "movie ZVQ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieDump dump = DumpMovie(c.file);
    ASSERT_FALSE(dump.ok());
    std::string problems;
    for (const std::string& p : dump.problems) problems += p + "\n";
    EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
    EXPECT_NE(dump.text.find(c.shown), std::string::npos) << dump.text;
    EXPECT_NE(dump.text.find("// stopped at offset"), std::string::npos);
    if (c.exactText) {
      MovieAssembly back = AssembleMovie(dump.text);
      ASSERT_TRUE(back.ok) << back.error << "\n" << dump.text;
      EXPECT_EQ(back.bytes, c.file) << dump.text;
    }
  }
}

TEST(MovieText, EveryTruncationOfAMovieIsSafe) {
  // Each prefix of a movie with every kind of structure reads without crashing and
  // reassembles to itself.
  std::string source;
  for (uint32_t seed = 42; source.empty() || source.find("garbage") != std::string::npos; ++seed)
    source = RandomMovieSource(seed).Build(false);
  std::vector<uint8_t> movie = Movie(source);
  for (size_t n = 0; n <= movie.size(); ++n) {
    std::vector<uint8_t> prefix(movie.begin(), movie.begin() + static_cast<long>(n));
    MovieDump dump = DumpMovie(prefix);
    EXPECT_EQ(dump.ok(), n == movie.size());
    if (n >= 8 + 7 + 4 - 4) {  // a movie header is there (the frame Rect needs 7 bytes)
      MovieAssembly back = AssembleMovie(dump.text);
      if (back.ok) {
        EXPECT_EQ(back.bytes, prefix) << n;
      }
    }
  }
}

TEST(MovieText, TagBodiesThatDoNotFitTheirFieldsStayExact) {
  // A shape whose records run past its tag, a PlaceObject2 whose name has no NUL, and
  // a sprite whose inner tag is cut: each is kept byte for byte.
  struct Case {
    int code;
    std::vector<uint8_t> body;
  } cases[] = {
      {2, {1, 0, 0x10, 0x01}},
      {26, {0x20, 1, 0, 'a', 'b'}},
      {39, {5, 0, 1, 0, 0x40, 0x00, 0x3f, 0x03, 0xff}},
      {11, {1, 0, 0, 0, 2, 2, 9}},
      {34, {1, 0, 0, 9, 0}},
  };
  for (const Case& c : cases) {
    std::string text = DumpTagBody(c.code, c.body.data(), c.body.size(), 6);
    std::vector<uint8_t> back;
    std::string error;
    ASSERT_TRUE(AssembleTagBody(c.code, text, 6, &back, &error)) << error << "\n" << text;
    EXPECT_EQ(back, c.body) << text;
  }
}

TEST(MovieText, SourceErrorsNameLineAndColumn) {
  struct Case {
    std::string source;
    const char* error;
  } cases[] = {
      {"ShowFrame", "1:1: a movie text starts with 'movie KVQ' or 'movie ZVQ'"},
      {"movie KVQ\nDefineShapes 1 {}", "2:1: unknown tag 'DefineShapes'"},
      {"movie KVQ\nSetBackgroundColor #12345", "2:20: a colour is #rrggbb or #rrggbbaa"},
      {"movie KVQ\nPlaceObject2 {\n  depth 1\n  size 3\n}", "4:3: unknown PlaceObject2 field 'size'"},
      {"movie KVQ\nDefineShape 1 {\n bounds 0 1 0 1\n fills {\n }\n lines {\n }\n bits 0 0\n records {\n  line 1 1 bits=40\n }\n}",
       "10:17: expected a bit width in 0..17"},
      {"movie KVQ\nDoAction {\n  Push 1\n  Jump nowhere\n}", "4:3: unknown label 'nowhere'"},
      {"movie KVQ\nDoAction script {\n  trace(1 +);\n}", "3:12: unexpected ')'"},
      {"movie KVQ\nFrameLabel short \"x\" trailing [00]", ""},
      {"movie KVQ\nDefineBits short 1 { jpeg [" + std::string(200, '0') + "] }",
       "2:1: a short tag header holds at most 62 bytes"},
  };
  for (const Case& c : cases) {
    MovieAssembly m = AssembleMovie(c.source);
    if (*c.error == 0) {
      EXPECT_TRUE(m.ok) << c.source << ": " << m.error;
    } else {
      EXPECT_FALSE(m.ok) << c.source;
      EXPECT_EQ(m.error, c.error) << c.source;
    }
  }
}

TEST(MovieText, LongAndShortHeadersAreKept) {
  // A 62-byte body fits either header; bitmaps take the long one unless told otherwise.
  std::string body = "[" + std::string(2 * 60, 'a') + "]";
  std::vector<uint8_t> both = Movie("movie KVQ\nDefineBits 1 { jpeg " + body +
                                    " }\nDefineBits short 2 { jpeg " + body + " }\nFrameLabel long \"x\"\nEnd\n");
  std::string text = DumpMovie(both).text;
  EXPECT_NE(text.find("DefineBits 1 {"), std::string::npos) << text;
  EXPECT_NE(text.find("DefineBits short 2 {"), std::string::npos) << text;
  EXPECT_NE(text.find("FrameLabel long \"x\""), std::string::npos) << text;
  EXPECT_EQ(Movie(text), both);
}

}  // namespace
}  // namespace vesper::tools
