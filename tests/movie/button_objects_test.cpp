// Version-6 buttons as script objects on the display side: a frameless timeline that
// queued entries can target, a construction entry, handler calls for their transitions
// and key events; and the listener broadcasts pointer input makes, in order.

#include <gtest/gtest.h>

#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

// A host whose buttons' script objects handle the events in `buttons` and whose clips'
// objects handle those in `clips`; it records the listener broadcasts and the clip
// events queued by the time each broadcast happens.
struct ScriptingHost : RecordingHost {
  uint32_t buttons = 0;
  uint32_t clips = 0;
  std::vector<std::string> log;
  Stage* stage = nullptr;
  bool ScriptHandles(const TimelineReader& t, uint32_t event) override {
    bool button = t.node() && t.node()->kind() == CharacterKind::Button;
    return ((button ? buttons : clips) & event) != 0;
  }
  // The run takes everything queued.
  void RunActionsNow() override {
    RecordingHost::RunActionsNow();
    if (stage) stage->queues().clear();
  }
  void BroadcastListeners(std::string_view className, std::string_view event) override {
    log.push_back(std::string(className) + "." + std::string(event) + " after " +
                  std::to_string(stage ? stage->queues().frame.size() : 0) + " queued");
  }
};

struct ScriptedPlayer {
  std::vector<std::unique_ptr<LoadedMovie>> movies;
  ScriptingHost host;
  Stage stage{&host};
  ScriptedPlayer() { host.stage = &stage; }
  ~ScriptedPlayer() {
    for (auto& m : movies) stage.DetachLevel(*m);
  }
  TimelineReader& Start(const std::vector<uint8_t>& bytes) {
    auto m = std::make_unique<LoadedMovie>();
    m->PushBytes(bytes.data(), bytes.size());
    m->FinishLoading();
    movies.push_back(std::move(m));
    TimelineReader& t = stage.AttachLevel(*movies.back(), 0);
    t.Seek(0, false);
    return t;
  }
  DisplayNode* At(int depth) { return Stage::ChildAt(*Stage::ChildAt(stage.root(), 0), depth); }
};

// A button at 0..100 px with one record for every state, and a sprite beside it.
std::vector<uint8_t> ButtonAndSprite(int version) {
  MovieBuilder::Options options;
  options.version = version;
  MovieBuilder b(options);
  b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 100, 100)));
  std::vector<ButtonRecordSpec> records = {{0x0F, 1, 1, {}, {}}};
  b.Tag(TagCode::DefineButton2, DefineButton2(2, false, records, {}));
  TagStream sprite;
  sprite.ShowFrame().End();
  b.Tag(TagCode::DefineSprite, DefineSprite(3, sprite));
  PlaceObject2Spec button;
  button.depth = 1;
  button.id = 2;
  b.Tag(TagCode::PlaceObject2, PlaceObject2(button));
  PlaceObject2Spec clip;
  clip.depth = 2;
  clip.id = 3;
  b.Tag(TagCode::PlaceObject2, PlaceObject2(clip));
  b.ShowFrame();
  return b.Build();
}

TEST(ButtonObjectsTest, Version6ButtonsGetAFramelessTimelineAndConstruction) {
  for (int version : {5, 6}) {
    ScriptedPlayer p;
    p.Start(ButtonAndSprite(version));
    DisplayNode* button = p.At(1);
    ASSERT_NE(button, nullptr);
    if (version < 6) {
      EXPECT_EQ(button->timeline, nullptr);
      EXPECT_TRUE(p.stage.queues().construct.empty());
      continue;
    }
    ASSERT_NE(button->timeline, nullptr);
    TimelineReader& t = *button->timeline;
    EXPECT_EQ(t.Seek(3, true), kStepEnded);
    EXPECT_EQ(t.node(), button);
    // Never stepped by ticks.
    for (TimelineReader* stepped : p.stage.Timelines()) EXPECT_NE(stepped, &t);
    // The level root, the named button and the sprite each get a construction entry, in
    // placing order.
    const auto& construct = p.stage.queues().construct;
    ASSERT_EQ(construct.size(), 3u);
    EXPECT_EQ(construct[0].target, Stage::ChildAt(p.stage.root(), 0)->timeline);
    EXPECT_EQ(construct[1].target, &t);
    EXPECT_EQ(construct[1].kind, ActionEntryKind::Construct);
    EXPECT_EQ(construct[2].target, p.At(2)->timeline);
  }
}

TEST(ButtonObjectsTest, TransitionsAndKeysReachAHandlingButton) {
  ScriptedPlayer p;
  p.Start(ButtonAndSprite(6));
  p.stage.queues().clear();
  DisplayNode* button = p.At(1);
  p.host.buttons = kEventPress | kEventKeyDown | kEventMouseDown;
  p.host.clips = kEventKeyDown | kEventMouseDown;
  const Twips x = 50 * kTwipsPerPixel;
  p.stage.PointerMove(x, x, true);  // roll over: not handled
  EXPECT_TRUE(p.stage.queues().frame.empty());
  TimelineReader* root = Stage::ChildAt(p.stage.root(), 0)->timeline;
  p.stage.PointerPress(x, x);
  // Mouse down reaches the level root and the sprite (not the button); the press reaches
  // the button.
  const auto& frame = p.stage.queues().frame;
  ASSERT_EQ(frame.size(), 3u);
  EXPECT_EQ(frame[0].target, root);
  EXPECT_EQ(frame[1].target, p.At(2)->timeline);
  EXPECT_EQ(frame[1].event, int32_t(kEventMouseDown));
  EXPECT_EQ(frame[2].target, button->timeline);
  EXPECT_EQ(frame[2].kind, ActionEntryKind::Event);
  EXPECT_EQ(frame[2].event, int32_t(kEventPress));
  p.stage.queues().clear();
  // Key events reach buttons and sprites alike.
  p.stage.RaiseOnEveryClip(kEventKeyDown);
  ASSERT_EQ(frame.size(), 3u);
  EXPECT_EQ(frame[1].target, button->timeline);
  EXPECT_EQ(frame[2].target, p.At(2)->timeline);
}

// Listeners hear of a move after the clips' move handlers have run (the queue is run
// first), of presses and releases while the clips' handlers still wait in the queue.
TEST(ButtonObjectsTest, PointerBroadcastsComeAfterTheClipEvents) {
  ScriptedPlayer p;
  p.Start(ButtonAndSprite(6));
  p.stage.queues().clear();
  p.host.clips = kEventMouseMove | kEventMouseDown | kEventMouseUp;
  const Twips x = 300 * kTwipsPerPixel;
  p.stage.PointerMove(x, x, true);
  EXPECT_EQ(p.host.runNow, 1);
  p.stage.PointerPress(x, x);
  p.stage.PointerRelease(x, x);
  // The level root and the sprite handle each event.
  EXPECT_EQ(p.host.log, (std::vector<std::string>{"Mouse.onMouseMove after 0 queued",
                                                  "Mouse.onMouseDown after 2 queued",
                                                  "Mouse.onMouseUp after 4 queued"}));
}

}  // namespace
}  // namespace vesper
