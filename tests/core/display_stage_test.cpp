// The display stage as the player core drives it.
#include <gtest/gtest.h>

#include "core/core_player.h"
#include "core/display_stage.h"
#include "movie/display_fixture.h"
#include "platform/headless/virtual_clock.h"
#include "support/recording_host.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

// The player's own display stage is used here, with no driver replaced. Tick advances the clock by
// one frame interval after each tick, so the next tick is always due.
struct CoreRig {
  vesper::RecordingHost host;
  VirtualClock clock{1000};
  CorePlayer player{host, clock};
  Stage& stage() { return player.display_stage().stage(); }
  DisplayNode* Level0() { return Stage::ChildAt(stage().root(), 0); }
  void Load(const std::vector<uint8_t>& bytes) {
    player.GetLevel(0, false);
    player.PushLevelData(0, bytes.data(), bytes.size());
    player.FinishLevelData(0);
  }
  void Tick() {
    player.Tick(true);
    clock.Advance(player.level0().frame_interval_ms());
  }
};

// Frame 0 defines shape 1 and sets the background colour. Frame 1 places the shape at depth 3, and
// frame 2 changes nothing.
std::vector<uint8_t> ThreeFrames() {
  PlaceObject2Spec s;
  s.depth = 3;
  s.id = 1;
  MovieBuilder b;
  b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 10, 10)))
      .SetBackgroundColor({1, 2, 3, 255})
      .ShowFrame()
      .Tag(TagCode::PlaceObject2, PlaceObject2(s))
      .ShowFrame()
      .ShowFrame();
  return b.Build();
}

TEST(DisplayStageTest, PlayerStartsStepsAndSeeksLevelZero) {
  CoreRig rig;
  rig.Load(ThreeFrames());
  ASSERT_TRUE(rig.player.started());
  ASSERT_NE(rig.Level0(), nullptr);
  EXPECT_EQ(rig.stage().background(), (RGBA{1, 2, 3, 255}));
  // One tick enters frame 1, whose PlaceObject2 puts the shape at depth 3.
  rig.Tick();
  TimelineReader* t = rig.player.level0().main_timeline();
  EXPECT_EQ(t->current_frame(), 1);
  EXPECT_NE(Stage::ChildAt(*rig.Level0(), 3), nullptr);
  rig.player.StepBack();  // a backwards seek through a rebuild
  EXPECT_EQ(t->current_frame(), 0);
  EXPECT_FALSE(t->playing());
  EXPECT_EQ(Stage::ChildAt(*rig.Level0(), 3), nullptr);
  // A second StepBack at frame 0 stays there, and the timeline stays stopped across the next tick.
  rig.player.StepBack();
  EXPECT_EQ(t->current_frame(), 0);
  rig.Tick();
  EXPECT_EQ(t->current_frame(), 0) << "stopped";
  rig.player.Play();
  rig.Tick();
  EXPECT_EQ(t->current_frame(), 1);
  rig.player.GotoFrame(2);
  EXPECT_EQ(t->current_frame(), 2);
  EXPECT_TRUE(rig.stage().queues().empty()) << "runs drain the queues";
}

// Loading another movie into level 0 empties the old tree, rewinds to frame 0 and drops the old
// background to priority 0.
TEST(DisplayStageTest, ResetClearsTheTreeAndAWeakBackground) {
  CoreRig rig;
  rig.Load(ThreeFrames());
  rig.Tick();
  rig.Load(MovieBuilder().ShowFrame().Build());
  EXPECT_EQ(rig.Level0()->firstChild, nullptr);
  EXPECT_EQ(rig.stage().background_priority(), 0);  // the old movie's colour is forgotten
  EXPECT_EQ(rig.player.level0().main_timeline()->current_frame(), 0);
}

}  // namespace
}  // namespace vesper::testing
