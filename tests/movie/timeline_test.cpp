#include <gtest/gtest.h>

#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

Bytes Place2(int depth, uint16_t id, std::optional<std::string> name = std::nullopt) {
  PlaceObject2Spec s;
  s.depth = depth;
  s.id = id;
  s.name = name;
  return PlaceObject2(s);
}

// A sprite of `frames` frames with a DoAction marked 0x70 + frame in each.
TagStream CountingSprite(int frames) {
  TagStream t;
  for (int f = 0; f < frames; ++f) t.Tag(static_cast<int>(TagCode::DoAction), Mark(0x70 + f)).ShowFrame();
  t.End();
  return t;
}

// Frame f of the main timeline carries an action marked 0x10 + f.
MovieBuilder& MarkedFrame(MovieBuilder& b, int f) { return b.DoAction(Mark(0x10 + f)).ShowFrame(); }

// Going back replays from frame 0 into a rebuilt list: a sprite placed again at the same
// depth is the same node with its timeline state, a script-depth clip stays, a timeline
// clip not placed again goes, and only the target frame's actions are queued.
TEST(SeekTest, BackwardsSeekRebuildsKeepingWhatIsPlacedAgain) {
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(10, CountingSprite(5)))
      .Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 10, 10)))
      .Tag(TagCode::PlaceObject2, Place2(1, 10, "keeper"));
  MarkedFrame(b, 0);
  b.Tag(TagCode::PlaceObject2, Place2(3, 1));
  MarkedFrame(b, 1);
  MarkedFrame(b, 2);
  MarkedFrame(b, 3);
  Player p;
  TimelineReader& t = p.Start(b.Build());
  t.GotoFrame(3);
  DisplayNode* keeper = Stage::ChildAt(*p.Level(0), 1);
  ASSERT_NE(keeper, nullptr);
  keeper->timeline->GotoFrame(4);  // its own state: stopped at frame 4
  PlaceInfo scripted;
  scripted.character = keeper->character;
  scripted.depth = kFirstScriptDepth;
  scripted.flags = kPlaceCharacter;
  scripted.hasName = true;
  scripted.name = "scripted";
  DisplayNode* script = p.stage.PlaceNode(*p.Level(0), scripted);
  ASSERT_NE(script, nullptr);
  ASSERT_NE(Stage::ChildAt(*p.Level(0), 3), nullptr);
  p.stage.queues().frame.clear();

  t.GotoFrame(0);
  EXPECT_EQ(t.current_frame(), 0);
  EXPECT_EQ(Stage::ChildAt(*p.Level(0), 1), keeper);
  EXPECT_EQ(keeper->timeline->current_frame(), 4);
  EXPECT_FALSE(keeper->timeline->playing());
  EXPECT_EQ(Stage::ChildAt(*p.Level(0), kFirstScriptDepth), script);
  EXPECT_EQ(Stage::ChildAt(*p.Level(0), 3), nullptr);
  EXPECT_EQ(Marks(p.stage.queues().frame), std::vector<int>{0x10});

  // Forward again: only the target frame's actions.
  p.stage.queues().frame.clear();
  t.GotoFrame(2);
  EXPECT_EQ(Marks(p.stage.queues().frame), std::vector<int>{0x12});
  EXPECT_EQ(Stage::ChildAt(*p.Level(0), 1), keeper);
}

// Backwards from frame 3 to frame 1: frame 0 replays silently, frame 1 with actions.
TEST(SeekTest, ReplayedFramesQueueNothing) {
  MovieBuilder b;
  for (int f = 0; f < 4; ++f) MarkedFrame(b, f);
  Player p;
  TimelineReader& t = p.Start(b.Build());
  struct Case {
    int from, to;
    std::vector<int> marks;
  };
  for (const Case& c : {Case{0, 3, {0x13}}, Case{3, 1, {0x11}}, Case{1, 1, {}}, Case{2, 0, {0x10}}}) {
    t.GotoFrame(c.from);
    p.stage.queues().frame.clear();
    t.GotoFrame(c.to);
    EXPECT_EQ(Marks(p.stage.queues().frame), c.marks) << c.from << " -> " << c.to;
    EXPECT_EQ(t.current_frame(), c.to);
  }
}

TEST(TimelineTest, LoopingStopAndRewind) {
  struct Case {
    const char* what;
    int frames;
    bool looping;
    int ticks;
    int frameAfter;
    bool playingAfter;
  };
  const Case cases[] = {
      {"looping wraps to 0", 3, true, 3, 0, true},
      {"non-looping stops at its last frame", 3, false, 5, 2, false},
      {"looping one-frame timeline never replays", 1, true, 3, 0, false},
  };
  for (const Case& c : cases) {
    MovieBuilder b;
    for (int f = 0; f < c.frames; ++f) MarkedFrame(b, f);
    Player p;
    TimelineReader& t = p.Start(b.Build());
    t.set_looping(c.looping);
    p.stage.queues().frame.clear();
    for (int i = 0; i < c.ticks; ++i) p.Tick();
    EXPECT_EQ(t.current_frame(), c.frameAfter) << c.what;
    EXPECT_EQ(t.playing(), c.playingAfter) << c.what;
  }
  MovieBuilder b;
  for (int f = 0; f < 3; ++f) MarkedFrame(b, f);
  Player p;
  TimelineReader& t = p.Start(b.Build());
  t.set_looping(false);
  for (int i = 0; i < 4; ++i) p.Tick();
  t.Play(true);
  EXPECT_EQ(t.current_frame(), 0);
  EXPECT_TRUE(t.playing());
}

TEST(TimelineTest, StoppedTimelineStillGetsEnterFrame) {
  PlaceObject2Spec s;
  s.depth = 1;
  s.id = 10;
  s.clipActions = {{kEventEnterFrame, 0, Mark(0x55)}};
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(10, CountingSprite(3)))
      .Tag(TagCode::PlaceObject2, PlaceObject2(s))
      .ShowFrame();
  Player p;
  p.Start(b.Build());
  DisplayNode* clip = Stage::ChildAt(*p.Level(0), 1);
  clip->timeline->Stop();
  p.stage.queues().frame.clear();
  p.Tick();
  EXPECT_EQ(Marks(p.stage.queues().frame), std::vector<int>{0x55});
  EXPECT_EQ(clip->timeline->current_frame(), 0);
}

// A placed sprite enters its frame 0 at once; a sprite placed during a tick is not
// stepped again in that tick.
TEST(TimelineTest, NewSpriteEntersFrameZeroAtOnce) {
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(10, CountingSprite(3))).ShowFrame();
  b.Tag(TagCode::PlaceObject2, Place2(1, 10));
  MarkedFrame(b, 1);
  MarkedFrame(b, 2);
  Player p;
  TimelineReader& t = p.Start(b.Build());
  p.stage.queues().frame.clear();
  p.Tick();
  EXPECT_EQ(t.current_frame(), 1);
  DisplayNode* clip = Stage::ChildAt(*p.Level(0), 1);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->timeline->current_frame(), 0);
  EXPECT_EQ(Marks(p.stage.queues().frame), (std::vector<int>{0x70, 0x11}));
  p.Tick();
  EXPECT_EQ(clip->timeline->current_frame(), 1);
}

TEST(TimelineTest, InitActionsQueueOncePerSprite) {
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(10, CountingSprite(1)))
      .Tag(TagCode::DoInitAction, DoInitAction(10, Mark(0x66)))
      .Tag(TagCode::DoInitAction, DoInitAction(99, Mark(0x67)))  // no such sprite
      .ShowFrame()
      .ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  for (int i = 0; i < 5; ++i) p.Tick();  // loops back through frame 0 twice
  EXPECT_GT(t.current_frame(), -1);
  EXPECT_EQ(Marks(p.stage.queues().init), std::vector<int>{0x66});
}

TEST(TimelineTest, FindLabelFoldsAsciiCaseOnly) {
  MovieBuilder b;
  b.ShowFrame().FrameLabel("Intro").ShowFrame().FrameLabel("\xC3\x89t\xC3\xA9").ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  struct Case {
    std::string label;
    int from;
    int frame;
  };
  const Case cases[] = {
      {"intro", 0, 1}, {"INTRO", 1, 1}, {"intro", 2, -1},
      {"\xC3\x89t\xC3\xA9", 0, 2}, {"\xC3\xA9t\xC3\xA9", 0, -1}, {"missing", 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(t.FindLabel(c.label, c.from), c.frame) << c.label;
  t.GotoFrame(1);
  EXPECT_EQ(t.current_label(), "Intro");
}

TEST(TimelineTest, CallFrameQueuesThatFramesActionsAndRunsThem) {
  MovieBuilder b;
  for (int f = 0; f < 3; ++f) MarkedFrame(b, f);
  Player p;
  TimelineReader& t = p.Start(b.Build());
  p.stage.queues().frame.clear();
  t.CallFrame(2);
  EXPECT_EQ(Marks(p.stage.queues().frame), std::vector<int>{0x12});
  EXPECT_EQ(p.host.runNow, 1);
  EXPECT_EQ(t.current_frame(), 0);
  t.CallFrame(-1);
  EXPECT_EQ(p.host.runNow, 1);
}

// call(frame) in scripts: the DoAction bodies of one frame, in tag order, without moving
// the playhead or queueing anything.
TEST(TimelineTest, FrameActionRangesListThatFramesBodies) {
  MovieBuilder b;
  MarkedFrame(b, 0);
  b.DoAction(Mark(0x21)).DoAction(Mark(0x22)).ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  p.stage.queues().clear();
  const MovieBuffer& buffer = t.root_movie().buffer();
  auto marks = [&](int frame) {
    std::vector<int> out;
    for (const TimelineReader::ActionRange& a : t.FrameActionRanges(frame)) out.push_back(buffer.data()[a.pos]);
    return out;
  };
  EXPECT_EQ(marks(1), (std::vector<int>{0x21, 0x22}));
  EXPECT_EQ(marks(0), std::vector<int>{0x10});
  EXPECT_TRUE(marks(2).empty());
  EXPECT_TRUE(marks(-1).empty());
  EXPECT_EQ(t.current_frame(), 0);
  EXPECT_TRUE(p.stage.queues().empty());
}

// A running script takes what its own gotos queued: each entry with its queue, init
// first, the priority queue left for the frame loop, dead timelines' entries dropped.
// The frame loop then moves the priority entries, in order, in front of the frame entries.
TEST(TimelineTest, TakeActionQueuesReportsEachEntrysQueueAndLeavesPriorityToTheFrameLoop) {
  MovieBuilder b;
  MarkedFrame(b, 0);
  Player p;
  TimelineReader& t = p.Start(b.Build());
  ActionQueues& q = p.stage.queues();
  q.clear();
  ActionEntry e;
  e.target = &t;
  for (QueueId id : {QueueId::Frame, QueueId::Priority, QueueId::Construct, QueueId::Init, QueueId::Frame})
    p.stage.Queue(id, e);
  q.frame.back().targetSerial = t.serial() + 1000;  // a timeline that is gone
  std::vector<QueueId> taken;
  p.stage.TakeActionQueues([&](QueueId id, const ActionEntry&) { taken.push_back(id); });
  EXPECT_EQ(taken, (std::vector<QueueId>{QueueId::Init, QueueId::Construct, QueueId::Frame}));
  EXPECT_TRUE(q.init.empty() && q.construct.empty() && q.frame.empty());
  EXPECT_EQ(q.priority.size(), 1u);

  q.priority.front().event = 3;
  e.event = 4;
  p.stage.Queue(QueueId::Priority, e);
  for (int32_t event : {1, 2}) {
    e.event = event;
    p.stage.Queue(QueueId::Frame, e);
  }
  p.stage.MovePriorityToFront();
  std::vector<int32_t> order;
  p.stage.TakeActionQueues([&](QueueId, const ActionEntry& entry) { order.push_back(entry.event); });
  EXPECT_EQ(order, (std::vector<int32_t>{3, 4, 1, 2}));
  EXPECT_TRUE(q.priority.empty());
}

// The timeline list is walked while steps (and here a script answering an event) destroy
// timelines further down the list: those are skipped, never touched.
TEST(TimelineTest, StepSkipsTimelinesDestroyedDuringTheWalk) {
  struct RemovingHost : RecordingHost {
    Stage* stage = nullptr;
    DisplayNode* parent = nullptr;
    bool ScriptHandles(const TimelineReader& t, uint32_t event) override {
      if (event == kEventEnterFrame && parent && stage) {
        stage->RemoveNode(*parent, 1);  // the older sprite, stepped after this one
        parent = nullptr;
      }
      return false;
    }
  };
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(10, CountingSprite(3)))
      .Tag(TagCode::PlaceObject2, Place2(1, 10))
      .Tag(TagCode::PlaceObject2, Place2(2, 10))
      .ShowFrame()
      .ShowFrame();
  RemovingHost host;
  std::unique_ptr<LoadedMovie> movie = std::make_unique<LoadedMovie>();
  {
    Stage stage(&host);
    std::vector<uint8_t> bytes = b.Build();
    movie->PushBytes(bytes.data(), bytes.size());
    stage.AttachLevel(*movie, 0).Seek(0, false);
    host.stage = &stage;
    host.parent = Stage::ChildAt(stage.root(), 0);
    stage.StepTimelines();
    EXPECT_EQ(host.parent, nullptr);
    EXPECT_EQ(Stage::ChildAt(stage.root(), 0)->firstChild->depth, 2);
    EXPECT_EQ(stage.Timelines().size(), 2u);
    stage.RemoveNode(*Stage::ChildAt(stage.root(), 0), 2);
    std::vector<uint64_t> ran;
    stage.RunActionQueues([&](const ActionEntry& e) { ran.push_back(e.targetSerial); });
    for (uint64_t serial : ran) EXPECT_TRUE(stage.IsLive(serial));
  }
}

}  // namespace
}  // namespace vesper::testing
