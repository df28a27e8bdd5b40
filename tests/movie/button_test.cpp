#include <gtest/gtest.h>

#include "movie/button_records.h"
#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

constexpr uint16_t kUp = 1, kOver = 2, kDown = 3, kHit = 4;

// A DefineButton2 whose condition record for transition i is marked base + i.
Bytes MarkedButton(uint16_t id, bool menu, int base) {
  std::vector<ButtonRecordSpec> records = {
      {kButtonRecordUp, kUp, 1, {}, {}},
      {kButtonRecordOver, kOver, 2, {}, {}},
      {kButtonRecordDown, kDown, 3, {}, {}},
      {kButtonRecordHitTest, kHit, 4, {}, {}},
  };
  std::vector<ButtonCondActionSpec> actions;
  for (int i = 0; i < 9; ++i) actions.push_back({static_cast<uint16_t>(1u << i), Mark(static_cast<uint8_t>(base + i))});
  return DefineButton2(id, menu, records, actions);
}

Bytes PlaceAt(uint16_t id, int depth, int xPixels) {
  PlaceObject2Spec s;
  s.depth = depth;
  s.id = id;
  s.matrix = Translate(xPixels * kTwipsPerPixel, 0);
  return PlaceObject2(s);
}

MovieBuilder& Shapes(MovieBuilder& b) {
  for (uint16_t id : {kUp, kOver, kDown, kHit}) b.Tag(TagCode::DefineShape, DefineShape(id, Box(0, 0, 100, 100)));
  return b;
}

// Button A at x 0..100 (marks 0x10 + i), B at 200..300 (0x20 + i), track-as-menu C at
// 400..500 (0x30 + i).
std::vector<uint8_t> ThreeButtons() {
  MovieBuilder b;
  Shapes(b)
      .Tag(TagCode::DefineButton2, MarkedButton(20, false, 0x10))
      .Tag(TagCode::DefineButton2, MarkedButton(21, false, 0x20))
      .Tag(TagCode::DefineButton2, MarkedButton(22, true, 0x30))
      .Tag(TagCode::PlaceObject2, PlaceAt(20, 10, 0))
      .Tag(TagCode::PlaceObject2, PlaceAt(21, 20, 200))
      .Tag(TagCode::PlaceObject2, PlaceAt(22, 30, 400))
      .ShowFrame();
  return b.Build();
}

// Which record children a button shows, by layer.
std::vector<int> ShownLayers(DisplayNode& button) {
  std::vector<int> layers;
  for (DisplayNode* c = button.firstChild; c; c = c->next) layers.push_back(c->depth - button.depth);
  return layers;
}

// A pointer walk through all nine transitions; each step lists the actions it queues and
// the state of the tracked button afterwards.
TEST(ButtonTrackingTest, PointerSequenceThroughEveryTransition) {
  enum Op { Move, Press, Release, Leave };
  struct Step {
    const char* what;
    Op op;
    int x;  // pixels
    std::vector<int> marks;
    int trackedDepth;  // -1: nothing tracked
    uint8_t state;
  };
  const Step steps[] = {
      {"onto A", Move, 50, {0x10}, 10, kButtonOver},
      {"press on A", Press, 50, {0x12}, 10, kButtonDown},
      {"drag off A", Move, 150, {0x14}, 10, kButtonOutDown},
      {"drag back onto A", Move, 60, {0x15}, 10, kButtonDown},
      {"release on A", Release, 60, {0x13}, 10, kButtonOver},
      {"press again", Press, 60, {0x12}, 10, kButtonDown},
      {"drag off again", Move, 150, {0x14}, 10, kButtonOutDown},
      {"release outside", Release, 150, {0x16}, -1, kButtonIdle},
      {"onto A", Move, 50, {0x10}, 10, kButtonOver},
      {"straight from A to B", Move, 250, {0x11, 0x20}, 20, kButtonOver},
      {"off B", Move, 150, {0x21}, -1, kButtonIdle},
      {"press on nothing", Press, 150, {}, -1, kButtonIdle},
      {"slide onto menu C", Move, 450, {0x37}, 30, kButtonDown},
      {"slide off menu C", Move, 150, {0x38}, -1, kButtonIdle},
      {"slide onto plain B", Move, 250, {}, -1, kButtonIdle},
      {"release on B", Release, 250, {0x20}, 20, kButtonOver},
      {"leave the window", Leave, 0, {0x21}, -1, kButtonIdle},
  };
  Player p;
  p.Start(ThreeButtons());
  p.stage.queues().frame.clear();
  for (const Step& s : steps) {
    const Twips x = s.x * kTwipsPerPixel, y = 50 * kTwipsPerPixel;
    switch (s.op) {
      case Move: p.stage.PointerMove(x, y, true); break;
      case Press: p.stage.PointerPress(x, y); break;
      case Release: p.stage.PointerRelease(x, y); break;
      case Leave: p.stage.PointerLeave(); break;
    }
    EXPECT_EQ(Marks(p.stage.queues().frame), s.marks) << s.what;
    DisplayNode* t = p.stage.tracked_button();
    EXPECT_EQ(t ? t->depth : -1, s.trackedDepth) << s.what;
    EXPECT_EQ(p.stage.tracked_state(), s.state) << s.what;
    for (const auto& e : p.stage.queues().frame) EXPECT_EQ(e.target, p.movies[0]->main_timeline());
    p.stage.queues().frame.clear();
  }
}

// The shown children follow the state; dragging out keeps the pressed look, and leaving
// out-down removes the pressed children it still shows.
TEST(ButtonDisplayTest, ChildrenFollowTheState) {
  Player p;
  p.Start(ThreeButtons());
  DisplayNode& a = *Stage::ChildAt(*p.Level(0), 10);
  EXPECT_EQ(ShownLayers(a), std::vector<int>{1});
  const Twips y = 50 * kTwipsPerPixel;
  struct Step {
    const char* what;
    int op;  // 0 move, 1 press, 2 release
    int x;
    std::vector<int> layers;
  };
  const Step steps[] = {
      {"over", 0, 50, {2}},      {"down", 1, 50, {3}},          {"out-down", 0, 150, {3}},
      {"release outside", 2, 150, {1}}, {"over again", 0, 50, {2}},
  };
  for (const Step& s : steps) {
    const Twips x = s.x * kTwipsPerPixel;
    if (s.op == 0) p.stage.PointerMove(x, y, true);
    if (s.op == 1) p.stage.PointerPress(x, y);
    if (s.op == 2) p.stage.PointerRelease(x, y);
    EXPECT_EQ(ShownLayers(a), s.layers) << s.what;
  }
}

TEST(ButtonTrackingTest, DisabledButtonShowsUpAndRunsNothing) {
  Player p;
  p.Start(ThreeButtons());
  p.stage.queues().frame.clear();
  DisplayNode& a = *Stage::ChildAt(*p.Level(0), 10);
  a.enabled = false;
  p.stage.PointerMove(50 * kTwipsPerPixel, 50 * kTwipsPerPixel, true);
  p.stage.PointerPress(50 * kTwipsPerPixel, 50 * kTwipsPerPixel);
  EXPECT_TRUE(p.stage.queues().frame.empty());
  EXPECT_EQ(p.stage.tracked_button(), nullptr);
  EXPECT_EQ(ShownLayers(a), std::vector<int>{1});
}

// The first button form runs its actions on release only and takes its colour
// transforms from DefineButtonCxform; sound slots start their sounds.
TEST(ButtonTest, FirstFormCxformAndSounds) {
  ColorXform tint;
  tint.flags = ColorXform::kHasAdd;
  tint.gAdd = 99;
  ButtonSoundSpec slots[4] = {{0, 0}, {40, 0}, {41, 0}, {77, 0}};  // 77 is not a sound
  MovieBuilder b;
  Shapes(b)
      .Tag(TagCode::DefineSound, DefineSound(40, Bytes(8, 0x80)))
      .Tag(TagCode::DefineShape, DefineShape(41, Box(0, 0, 1, 1)))
      .Tag(TagCode::DefineButton,
           DefineButton(20,
                        {{kButtonRecordUp | kButtonRecordOver | kButtonRecordDown, kUp, 1, {}, {}},
                         {kButtonRecordHitTest, kHit, 2, {}, {}}},
                        Mark(0x42)))
      .Tag(TagCode::DefineButtonCxform, DefineButtonCxform(20, {tint, ColorXform{}}))
      .Tag(TagCode::DefineButtonSound, DefineButtonSound(20, slots))
      .Tag(TagCode::PlaceObject2, PlaceAt(20, 10, 0))
      .ShowFrame();
  Player p;
  p.Start(b.Build());
  p.stage.queues().frame.clear();
  DisplayNode& button = *Stage::ChildAt(*p.Level(0), 10);
  EXPECT_EQ(button.firstChild->colorXform.gAdd, 99);
  const Twips x = 50 * kTwipsPerPixel;
  p.stage.PointerMove(x, x, true);     // 0: slot 1, sound 40
  p.stage.PointerPress(x, x);          // 2: slot 2, not a sound
  EXPECT_TRUE(p.stage.queues().frame.empty());
  p.stage.PointerRelease(x, x);        // 3: release actions; slot 3 undefined
  EXPECT_EQ(Marks(p.stage.queues().frame), std::vector<int>{0x42});
  EXPECT_EQ(p.host.soundsStarted, std::vector<uint16_t>{40});
}

TEST(ButtonRecordsTest, TruncatedBodiesEndTheLists) {
  MovieBuilder b;
  Bytes body = MarkedButton(20, false, 0x10);
  body.resize(body.size() - 30);  // cuts into the condition records
  Shapes(b).Tag(TagCode::DefineButton2, body).ShowFrame();
  Player p;
  p.Start(b.Build());
  std::shared_ptr<CharacterDef> def = p.movies[0]->characters().dictionary.Find(20);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(ReadButtonRecords(*def).size(), 4u);
  std::vector<ButtonCondAction> actions = ReadButtonActions(*def);
  ASSERT_FALSE(actions.empty());
  for (const auto& a : actions) EXPECT_LE(a.actions + a.length, def->dataEnd);
}

// A rebuild that re-creates the tracked button keeps its state.
TEST(ButtonTrackingTest, RebuildKeepsTheTrackedButton) {
  MovieBuilder b;
  Shapes(b).Tag(TagCode::DefineButton2, MarkedButton(20, false, 0x10))
      .Tag(TagCode::PlaceObject2, PlaceAt(20, 10, 0))
      .ShowFrame()
      .ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  t.GotoFrame(1);
  DisplayNode* a = Stage::ChildAt(*p.Level(0), 10);
  p.stage.PointerMove(50 * kTwipsPerPixel, 50 * kTwipsPerPixel, true);
  ASSERT_EQ(p.stage.tracked_button(), a);
  t.GotoFrame(0);
  EXPECT_EQ(Stage::ChildAt(*p.Level(0), 10), a);
  EXPECT_EQ(p.stage.tracked_button(), a);
  EXPECT_EQ(p.stage.tracked_state(), kButtonOver);
}

}  // namespace
}  // namespace vesper::testing
