// Pointer, key and text input from the host reach the stage with the current view, the
// action queues run after each, and a fatal movie error turns the next pointer event
// into a request to quit.
#include <gtest/gtest.h>

#include "app/key_translation.h"
#include "core/core_player.h"
#include "movie/movie_builder.h"
#include "platform/headless/virtual_clock.h"
#include "support/recording_host.h"

namespace vesper {
namespace {

// Records every forwarded input as a string and counts RunActionQueues calls. The other stage
// callbacks are no-ops. PointerTargetAt answers true only for x below 10, so the player's
// forwarding of hit tests can be seen.
class InputStage : public StageDriver {
 public:
  std::vector<std::string> events;
  int queueRuns = 0;
  ViewParams lastView;
  void StepTimelines() override {}
  void MovePriorityQueue() override {}
  void RunActionQueues() override { ++queueRuns; }
  void TrackButtonsUnderPointer() override {}
  int SeekLevel0(int) override { return 0; }
  void SetLevel0Playing(bool) override {}
  bool Level0Playing() const override { return false; }
  int Level0CurrentFrame() const override { return 0; }
  void SetLevel0Looping(bool) override {}
  bool Level0Looping() const override { return false; }
  void PointerInput(PointerAction action, int x, int y, const ViewParams& view) override {
    // Indexed by the PointerAction value, so the order must follow that enum.
    static const char* kNames[] = {"down", "move", "up", "leave", "capture-lost"};
    events.push_back(std::string(kNames[static_cast<int>(action)]) + " " + std::to_string(x) +
                     "," + std::to_string(y));
    lastView = view;
  }
  void KeyInput(const KeyEvent& e) override {
    events.push_back("key " + std::to_string(e.code) + (e.down() ? " down " : " up ") +
                     std::to_string(e.scriptKeyCode));
  }
  void CharInput(unsigned char c) override { events.push_back(std::string("char ") + char(c)); }
  void TextEditCommand(int command) override { events.push_back("edit " + std::to_string(command)); }
  bool PointerTargetAt(int x, int y, const ViewParams&) override { return x < 10; }
};

// Attaches the recording stage before loading. It then pushes a two-frame movie into level 0 and
// finishes it, so each test starts with a loaded movie.
struct Fixture {
  RecordingHost host;
  VirtualClock clock;
  InputStage stage;
  CorePlayer player{host, clock};
  Fixture() {
    player.set_stage_driver(&stage);
    MovieBuilder b;
    b.ShowFrame().ShowFrame();
    std::vector<uint8_t> movie = b.Build();
    player.GetLevel(0, false);
    player.PushLevelData(0, movie.data(), movie.size());
    player.FinishLevelData(0);
  }
};

TEST(PlayerInput, ReachesTheStageAndRunsTheQueues) {
  Fixture f;
  f.player.SetQuality(1);
  // Captured after setup so that only the runs caused by the inputs below are counted.
  int runs = f.stage.queueRuns;
  f.player.PointerMove(5, 6);
  f.player.PointerDown(5, 6);
  f.player.PointerUp(7, 8);
  f.player.PointerLeave();
  f.player.PointerDown(1, 1);
  f.player.PointerCaptureLost();
  f.player.KeyInput(*TranslateVirtualKey(37, true, {}));
  f.player.CharInput('x');
  f.player.TextEditCommand(10);
  // leave and capture-lost carry the last pointer position (7,8 and then 1,1). Left arrow (37)
  // reaches the stage as code 1 with script code 37.
  EXPECT_EQ(f.stage.events,
            (std::vector<std::string>{"move 5,6", "down 5,6", "up 7,8", "leave 7,8", "down 1,1",
                                      "capture-lost 1,1", "key 1 down 37", "char x", "edit 10"}));
  // Nine inputs each run the action queues once.
  EXPECT_EQ(f.stage.queueRuns - runs, 9);
  EXPECT_EQ(f.stage.lastView.quality, 1);
  EXPECT_EQ(f.stage.lastView.client.width, 240);
  // Losing capture clears the pressed state left by the earlier PointerDown.
  EXPECT_FALSE(f.player.pointer_down());
  EXPECT_TRUE(f.player.PointerTargetAt(3, 50));
  EXPECT_FALSE(f.player.PointerTargetAt(30, 50));
}

TEST(PlayerInput, AfterAFatalErrorAPointerEventAsksToQuit) {
  Fixture f;
  f.player.RaiseFatalError();
  // Clearing the recorded calls leaves only what PointerDown itself sends to the host.
  f.host.calls.clear();
  // The pointer event is not delivered. It produces exactly one quit command and clears the fatal
  // flag.
  f.player.PointerDown(1, 2);
  EXPECT_EQ(f.host.Count("HostCommand quit "), 1);
  EXPECT_TRUE(f.stage.events.empty());
  EXPECT_FALSE(f.player.fatal_error());
}

TEST(PlayerInput, NothingRunsWhileAScriptIsRunning) {
  Fixture f;
  // With a script depth of 1, input is still passed to the stage but the action queues are not
  // run.
  f.player.set_script_depth(1);
  int runs = f.stage.queueRuns;
  f.player.KeyInput(*TranslateVirtualKey('A', true, {}));
  EXPECT_EQ(f.stage.queueRuns, runs);
  EXPECT_EQ(f.stage.events.size(), 1u);  // delivered; the running script's caller drains
}

}  // namespace
}  // namespace vesper
