// Scripts in movies run by `vesper --headless --trace`: the bootstrap's classes, the
// interpreter over the display tree's timelines, intervals on the virtual clock, and the
// depth limit. Each case names a fixture (tests/movies) and the trace lines it must print.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "movies/fixtures.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;

struct TraceCase {
  const char* fixture;
  int frames;
  const char* expected;
};

class ScriptRunTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(ScriptRunTest, PrintsTheTraceLines) {
  const TraceCase& c = GetParam();
  auto r = RunProgram("vesper", "--headless --trace --frames " + std::to_string(c.frames) + " " +
                                    FixtureMoviePath(c.fixture));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Movies, ScriptRunTest,
    ::testing::Values(
        // Frame 0: arithmetic, strings, a closure, Array and String methods from the
        // bootstrap, and a 150 ms interval. The clock moves 100 ms a frame and a slow
        // interval is serviced once a tick, so it fires at 200, 400 and 600 ms and is
        // then cleared; frame 7 stops the movie, so frame 0 never runs again.
        TraceCase{"script_run_v6", 10,
                  "sum 14 3.5 Infinity\nconcat ab12 3\nclosure 12\nsort 1,2,3\nupper ABC\n"
                  "interval id 1\ntick 1 at 200\ntick 2 at 400\nframe 7 ticks 2\ntick 3 at 600\n"},
        // Version 4: division by zero is an error text, not a number.
        TraceCase{"script_run_v4", 1, "#ERROR#\n2\n5\n"},
        // gotoAndStop to a label two frames on: the goto is immediate, the labelled
        // frame's actions run, the skipped frame's do not, and the stop holds.
        TraceCase{"script_goto", 6, "start 1 of 4\nafter goto 3\nat done 3\n"},
        // A named child sprite: reached by name, its parent, its own timeline stopped and
        // sent to a label (whose frame actions are queued, so they run with the child as
        // their timeline after the block that sent it), and after its removal neither the
        // name nor a kept reference reaches a clip.
        TraceCase{"script_child_clip", 5,
                  "child mc 3 true\nmoved to 2\ninner frame 2 of mc\nafter removal undefined undefined\n"},
        // A kept reference loses its clip at the removal itself, in the same block, then
        // reaches the new clip attached under the old name; a goto that removes a clip
        // does the same.
        TraceCase{"script_kept_reference", 3,
                  "removed undefined [] undefined undefined\nnew true _level0.dd undefined undefined\n"
                  "write kept\ngoto undefined [] undefined\n"},
        // Endless recursion stops at the context limit: the top level and 255 calls fill
        // the 256 contexts a run may hold. The rest of that block does not run, and the
        // player finishes its frames.
        TraceCase{"script_deep_recursion", 3,
                  "depth 64\ndepth 128\ndepth 192\ndepth 251\ndepth 252\ndepth 253\ndepth 254\n"
                  "depth 255\n"}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.fixture); });

// Button actions and clip-action records run through the interpreter: the button
// fixture traces on press and release, its watcher clip on load and on every frame.
// Pointer events arrive before the tick of their frame.
TEST(ScriptRunButtons, PressAndReleaseActionsRun) {
  std::string events = testing_support::TempPath("script_buttons.events");
  {
    std::FILE* f = std::fopen(events.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("0 move 60 60\n1 down 60 60\n2 up 60 60\n", f);
    std::fclose(f);
  }
  auto r = RunProgram("vesper", "--headless --trace --frames 4 --events " + events + " " +
                                    FixtureMoviePath("button"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "load\nframe\npress\nframe\nrelease\nframe\nframe\n");
}

}  // namespace
}  // namespace vesper
