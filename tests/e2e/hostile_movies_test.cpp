// Damaged and hostile movies played by `vesper --headless`: each one must neither crash
// nor hang the player nor take the machine's memory. Every case runs the real program
// (under the sanitizers in the test build) and checks what it printed and logged.
#include <gtest/gtest.h>

#include <string>

#include "movies/fixtures.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::RunCommand;
using testing_support::TempPath;

// Counts the lines of `text` that contain `part`.
int LinesWith(const std::string& text, const std::string& part) {
  int n = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (text.substr(start, end - start).find(part) != std::string::npos) ++n;
    start = end + 1;
  }
  return n;
}

// The player under a time limit (a hang fails instead of stalling the suite) and, under
// AddressSanitizer, a cap on what it may allocate, so a fault cannot take the machine.
testing_support::ProgramResult RunVesper(const std::string& args) {
  return RunCommand("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}malloc_limit_mb=3072\" timeout 120 " +
                    std::string(VESPER_BINARY_DIR) + "/vesper --headless " + args + " 2>&1");
}

// Character 65534 is the entry the player makes for a level's root. Movies that name it
// in a placement, a sprite, a button record or an export reach nothing: level 0 keeps one
// root node and the run ends cleanly.
TEST(HostileMovies, TheLevelRootIdIsNotAMovieCharacter) {
  for (const char* fixture : {"hostile_place_level_id", "hostile_level_id_tags"}) {
    auto r = RunVesper("--frames 3 --dump-tree " + FixtureMoviePath(fixture));
    EXPECT_EQ(r.status, 0) << fixture << "\n" << r.output;
    EXPECT_EQ(LinesWith(r.output, "kind=level"), 1) << fixture << "\n" << r.output;
    EXPECT_EQ(LinesWith(r.output, "id=65534"), 1) << fixture << "\n" << r.output;
  }
}

// A jump onto itself never ends. Headless runs count script work on the virtual clock,
// so the slow-script question comes after the same number of actions on any machine;
// "abort" stops the scripts and the run plays its frames to the end.
TEST(HostileMovies, AnEndlessLoopReachesTheSlowScriptQuestion) {
  std::string log = TempPath("endless.log");
  auto r = RunVesper("--trace --frames 3 --slow-script abort --log " + log + " " +
                     FixtureMoviePath("hostile_endless_jump"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "before the loop\n");
  EXPECT_EQ(LinesWith(ReadText(log), "slow-script question"), 1) << ReadText(log);
}

// A string doubled without end and a flood of kept objects: the string length limit and
// the script heap budget stop the scripts with one log line; the player plays on.
TEST(HostileMovies, ScriptsCannotTakeAllTheMemory) {
  struct Case {
    const char* fixture;
    const char* logMentions;
  };
  for (const Case& c : {Case{"hostile_string_doubling", "a string would be longer than"},
                        Case{"hostile_object_flood", "the script heap passed its budget"}}) {
    std::string log = TempPath(std::string(c.fixture) + ".log");
    auto r = RunVesper("--trace --frames 3 --log " + log + " " + FixtureMoviePath(c.fixture));
    EXPECT_EQ(r.status, 0) << c.fixture << "\n" << r.output;
    EXPECT_EQ(r.output, "start\n") << c.fixture;
    std::string text = ReadText(log);
    EXPECT_EQ(LinesWith(text, "Scripts aborted"), 1) << c.fixture << "\n" << text;
    EXPECT_EQ(LinesWith(text, c.logMentions), 1) << c.fixture << "\n" << text;
  }
}

}  // namespace
}  // namespace vesper
