/*
 * Checks how CorePlayer paces frames, picks quality, orders levels and resets its services. It
 * runs against a RecordingHost, a VirtualClock that starts at 1000 ms, and a FakeStage that stands
 * in for the display stage. Each movie is built with MovieBuilder from a frame rate and a count of
 * empty frames, then pushed into level 0. The player starts from that data and calls back into the
 * stage on each tick. The host's recorded calls and the stage's counters and event list are what
 * the tests assert on.
 */
#include "core/core_player.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/diagnostics.h"
#include "core/core_globals.h"
#include "movie/movie_builder.h"
#include "platform/headless/virtual_clock.h"
#include "support/list_ends.h"
#include "support/recording_host.h"

namespace vesper {
namespace {

using testing_support::FirstOf;
using testing_support::LastOf;

// A stage whose timeline is a frame counter; stepping can take (virtual) time.
class FakeStage : public StageDriver {
 public:
  // Runs inside each step, so a test can advance the virtual clock here to make a frame take real
  // time.
  std::function<void()> onStep;
  int steps = 0;
  int queueRuns = 0;
  int buttonChecks = 0;
  int current = 0;
  bool playing = true;
  bool looping = false;
  // Seeks to a frame at or beyond this count are refused with 1 and leave the current frame alone;
  // the default is large enough that every seek succeeds.
  int loadedFrames = 1 << 30;  // frames that can be entered
  std::vector<int> seeks;
  std::vector<std::string> events;

  void StepTimelines() override {
    ++steps;
    // The frame counter moves only while playing, so Stop, StepForward and StepBack are visible in
    // current.
    if (playing) ++current;
    if (onStep) onStep();
  }
  void MovePriorityQueue() override { events.push_back("priority"); }
  void RunActionQueues() override { ++queueRuns; }
  void TrackButtonsUnderPointer() override { ++buttonChecks; }
  // Every requested frame is logged, refused or not, so tests can check what the player asked for
  // as well as where it ended up.
  int SeekLevel0(int frame) override {
    seeks.push_back(frame);
    if (frame >= loadedFrames) return 1;
    current = frame;
    return 0;
  }
  void SetLevel0Playing(bool p) override { playing = p; }
  bool Level0Playing() const override { return playing; }
  int Level0CurrentFrame() const override { return current; }
  void SetLevel0Looping(bool l) override { looping = l; }
  bool Level0Looping() const override { return looping; }
  void OnLevelCreated(LoadedMovie&) override { events.push_back("created"); }
  void OnLevelDestroyed(LoadedMovie&) override { events.push_back("destroyed"); }
  void SetLevelVariable(LoadedMovie&, const std::string& name, const std::string& value) override {
    events.push_back(name + "=" + value);
  }
  void BroadcastStageResize() override { events.push_back("onResize"); }
};

// Each frame holds nothing but its ShowFrame tag, so the frame count and the frame rate are the
// only things the player can react to.
std::vector<uint8_t> Movie(uint16_t rate, int frames, bool compressed = false) {
  MovieBuilder::Options o;
  o.frameRate = rate;
  o.compressed = compressed;
  MovieBuilder b(o);
  for (int i = 0; i < frames; ++i) b.ShowFrame();
  return b.Build();
}

// host and clock are declared before player, so they are built first and still exist when the
// player's constructor takes them.
struct Rig {
  RecordingHost host;
  // Starting at 1000 rather than 0 means a due time of 1000 shows that a tick is due at once, not
  // that nothing was set.
  VirtualClock clock{1000};
  FakeStage stage;
  CorePlayer player{host, clock};
  Rig() { player.set_stage_driver(&stage); }
  // The data is pushed without FinishLevelData, so these tests rely on the player starting as soon
  // as the first frame is in.
  void Load(const std::vector<uint8_t>& file) {
    player.GetLevel(0, false);
    player.PushLevelData(0, file.data(), file.size());
  }
};

// The rate is 8.8 fixed point: 0x0C00 is 12 fps, so 1000/12 gives 83 ms and a tenth gives 8.
// 0xC800 is 200 fps, giving 5 ms, and a tenth of that rounds down to 0, which is raised to 1. A
// rate of 0 yields an interval of 1 rather than a division by zero.
TEST(CorePlayerTimers, PeriodIsATenthOfTheIntervalAndNeverZero) {
  struct Case {
    uint16_t rate;
    int interval;
    int period;
  };
  const Case cases[] = {{0x0C00, 83, 8}, {0xC800, 5, 1}, {0, 1, 1}, {0x0100, 1000, 100}};
  for (const Case& c : cases) {
    Rig rig;
    rig.Load(Movie(c.rate, 2));
    ASSERT_TRUE(rig.player.started());
    EXPECT_EQ(rig.player.level0().frame_interval_ms(), c.interval);
    EXPECT_EQ(rig.host.framePeriodMs, c.period);
    EXPECT_EQ(rig.host.caretPeriodMs, 400);
    EXPECT_TRUE(rig.player.timers_running());
    EXPECT_EQ(rig.player.next_frame_time(), 1000) << "the first timer tick is due at once";
  }
}

// Here the host refuses the timers; the movie still starts, but timers_running stays false.
TEST(CorePlayerTimers, RefusedTimerLeavesThemStopped) {
  Rig rig;
  rig.host.timersAccepted = false;
  rig.Load(Movie(0x0C00, 2));
  EXPECT_TRUE(rig.player.started());
  EXPECT_FALSE(rig.player.timers_running());
}

// Each step takes 200 ms, yet the next due time is the tick's start plus 83 (1083), not its end
// (1200).
TEST(CorePlayerTick, SlowTickAdvancesOneFrameAndCountsFromItsStart) {
  Rig rig;
  rig.Load(Movie(0x0C00, 10));
  rig.stage.onStep = [&] { rig.clock.Advance(200); };
  const Tick start = rig.clock.Now();
  rig.player.Tick(true);
  EXPECT_EQ(rig.stage.steps, 1);
  EXPECT_EQ(rig.player.next_frame_time(), start + 83);
  // 200 ms later the next tick is due but again advances only one frame.
  rig.player.Tick(true);
  EXPECT_EQ(rig.stage.steps, 2);
}

TEST(CorePlayerTick, TicksBeforeTheDueTimeOnlyPoll) {
  Rig rig;
  rig.Load(Movie(0x0C00, 10));
  rig.player.Tick(true);
  ASSERT_EQ(rig.stage.steps, 1);
  // Ten polls of 8 ms each reach 1080, which is still before the due time of 1083.
  for (int t = 0; t < 80; t += 8) {
    rig.clock.Advance(8);
    rig.player.Tick(true);
  }
  EXPECT_EQ(rig.stage.steps, 1) << "80 ms after the first frame nothing is due";
  rig.clock.Advance(3);
  rig.player.Tick(true);
  EXPECT_EQ(rig.stage.steps, 2);
  // A tick the host makes without its timer always advances.
  rig.player.Tick(false);
  EXPECT_EQ(rig.stage.steps, 3);
}

// 0x7FFFFFFF - 40 plus 83 passes the 31-bit limit by 43, so the due time wraps to 42.
TEST(CorePlayerTick, SurvivesTheClockWrap) {
  RecordingHost host;
  VirtualClock clock(0x7FFFFFFF - 40);  // 40 ms before the 31-bit tick wraps
  FakeStage stage;
  CorePlayer player(host, clock);
  player.set_stage_driver(&stage);
  std::vector<uint8_t> file = Movie(0x0C00, 10);
  player.GetLevel(0, false);
  player.PushLevelData(0, file.data(), file.size());
  player.Tick(true);
  ASSERT_EQ(stage.steps, 1);
  EXPECT_LT(player.next_frame_time(), 100) << "the due time wrapped";
  // After 50 ms the clock wraps to 9. That is below 42 in wrap-aware order, so nothing steps.
  clock.Advance(50);
  player.Tick(true);
  EXPECT_EQ(stage.steps, 1) << "not yet due although the raw value is smaller";
  // Another 40 ms brings the clock to 49, which is past 42, so the frame is due.
  clock.Advance(40);
  player.Tick(true);
  EXPECT_EQ(stage.steps, 2);
}

TEST(CorePlayerTick, NothingTicksBeforeStartOrDuringActions) {
  Rig rig;
  rig.stage.loadedFrames = 0;
  // The first frame never completes: no start, no timers, no steps.
  std::vector<uint8_t> file = Movie(0x0C00, 3);
  rig.player.GetLevel(0, false);
  // Only the first 22 bytes arrive, so the player has nothing to start from.
  rig.player.PushLevelData(0, file.data(), 22);
  rig.player.Tick(true);
  EXPECT_FALSE(rig.player.started());
  EXPECT_EQ(rig.host.Count("StartTimers 8 400"), 0);
  EXPECT_EQ(rig.stage.steps, 0);

  Rig busy;
  busy.Load(Movie(0x0C00, 3));
  // With a nonzero script depth, a tick is a no-op even though the movie has started and the frame
  // is due.
  busy.player.set_script_depth(1);
  busy.player.Tick(true);
  EXPECT_EQ(busy.stage.steps, 0);
}

// The fatal error is acted on at the next tick. The host is asked to quit, the player resets, and
// the flag is cleared, so the error is handled only once. A file_length of -1 shows that level 0
// holds no data.
TEST(CorePlayerTick, FatalErrorAsksTheHostToQuitAndResets) {
  Rig rig;
  rig.Load(Movie(0x0C00, 3));
  rig.player.RaiseFatalError();
  rig.player.Tick(true);
  EXPECT_EQ(rig.host.Count("HostCommand quit "), 1);
  EXPECT_FALSE(rig.player.started());
  EXPECT_FALSE(rig.player.fatal_error());
  EXPECT_EQ(rig.player.level0().file_length(), -1);
}

// The pacer always reports a stream three frames past timelineFrame, which stays 0. With a service
// in the SoundMixer slot, one tick steps the timelines three times to reach it.
TEST(CorePlayerTick, StreamSoundAheadAdvancesEveryTimeline) {
  struct Pacer : StreamPacer {
    std::optional<PacingStream> FindPacingStream() override {
      return PacingStream{timelineFrame + 3, timelineFrame, 0, 3};
    }
    int timelineFrame = 0;
  } pacer;
  // An empty service whose only job is to fill the SoundMixer slot.
  struct Mixer : PlayerService {
  } mixer;
  Rig rig;
  rig.Load(Movie(0x0C00, 20));
  rig.player.set_stream_pacer(&pacer);
  rig.player.SetService(ServiceSlot::SoundMixer, &mixer);
  rig.player.Tick(true);
  EXPECT_EQ(rig.stage.steps, 3);
}

TEST(LatencyRingTest, AnAverageOutOfRangeClearsTheRing) {
  // The average leaves out the largest sample, so a lone positive sample averages to 0,
  // which is out of range: the ring clears itself and adds no frames.
  LatencyRing ring;
  EXPECT_EQ(ring.Record(40, 83, 1152, 3), 0);
  // Every one of the five slots reads 0 after the clear, not just the slot that was written.
  for (int s : {0, 1, 2, 3, 4}) EXPECT_EQ(ring.samples()[s], 0);
  // Samples that are not positive are kept.
  LatencyRing early;
  EXPECT_EQ(early.Record(-7, 83, 1152, 3), 0);
  EXPECT_EQ(early.samples()[0], -7);
}

// With 100 ms steps against an 83 ms interval, every tick is slow. Quality holds at 2 for four
// ticks and falls to 0 on the fifth.
TEST(CorePlayerQuality, AutoQualityDropsAtTheFifthSlowTickAndReturnsLater) {
  Rig rig;
  rig.Load(Movie(0x0C00, 100));
  rig.player.SetQualityByName("autohigh");
  ASSERT_TRUE(rig.player.auto_quality());
  int slowMs = 100;
  rig.stage.onStep = [&] { rig.clock.Advance(slowMs); };
  std::vector<int> qualities;
  for (int i = 0; i < 5; ++i) {
    rig.player.Tick(false);
    qualities.push_back(rig.player.quality());
  }
  EXPECT_EQ(qualities, (std::vector<int>{2, 2, 2, 2, 0}));
  slowMs = 0;
  int switchBack = 0;
  // Numbering resumes at 6, so switchBack counts all ticks since loading, not only the fast ones.
  for (int i = 6; i <= 40 && !switchBack; ++i) {
    rig.player.Tick(false);
    if (rig.player.quality() == 2) switchBack = i;
  }
  // More than 10 ticks after the change, and fast ticks above a third of all ticks.
  EXPECT_EQ(switchBack, 16);
}

// Under AUTOMEDIUM, slow ticks leave quality at 1, but fast ticks can still raise it to 2 within
// 40 ticks.
TEST(CorePlayerQuality, AutoMediumCanOnlyGoUp) {
  Rig rig;
  rig.Load(Movie(0x0C00, 100));
  rig.player.SetQualityByName("AUTOMEDIUM");
  rig.stage.onStep = [&] { rig.clock.Advance(200); };
  for (int i = 0; i < 20; ++i) rig.player.Tick(false);
  EXPECT_EQ(rig.player.quality(), 1) << "slow ticks never lower medium";
  rig.stage.onStep = nullptr;
  for (int i = 0; i < 40 && rig.player.quality() == 1; ++i) rig.player.Tick(false);
  EXPECT_EQ(rig.player.quality(), 2);
}

// Names are matched without regard to case. Auto names set the same level as the plain names and
// report the plain name. An unknown or empty name changes nothing, which is why quality is set to
// 1 first.
TEST(CorePlayerQuality, NamesTable) {
  struct Case {
    const char* name;
    bool known;
    int quality;
    bool autoQ;
    bool best;
    const char* shownAs;
  };
  const Case cases[] = {
      {"LOW", true, 0, false, false, "LOW"},         {"medium", true, 1, false, false, "MEDIUM"},
      {"High", true, 2, false, false, "HIGH"},       {"AUTOLOW", true, 0, true, false, "LOW"},
      {"AutoMedium", true, 1, true, false, "MEDIUM"}, {"autohigh", true, 2, true, false, "HIGH"},
      {"best", true, 2, false, true, "BEST"},        {"ultra", false, 0, false, false, ""},
      {"", false, 0, false, false, ""},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.player.SetQuality(1);
    rig.player.SetQualityByName(c.name);
    if (!c.known) {
      EXPECT_EQ(rig.player.quality(), 1) << c.name << " is ignored";
      continue;
    }
    EXPECT_EQ(rig.player.quality(), c.quality) << c.name;
    EXPECT_EQ(rig.player.auto_quality(), c.autoQ) << c.name;
    EXPECT_EQ(rig.player.best(), c.best) << c.name;
    EXPECT_STREQ(rig.player.GetQualityName(), c.shownAs);
  }
}

// A new level goes right after level 0, so 5 ends up ahead of 3. A reserved number is refused
// unless the third argument is true, and a negative number is always refused.
TEST(CorePlayerLevels, NewLevelsFollowLevelZero) {
  Rig rig;
  ASSERT_NE(rig.player.GetLevel(3, false), nullptr);
  ASSERT_NE(rig.player.GetLevel(5, false), nullptr);
  EXPECT_EQ(rig.player.LevelOrder(), (std::vector<int>{0, 5, 3}));
  EXPECT_EQ(rig.player.GetLevel(kFirstReservedLevel, false), nullptr);
  EXPECT_NE(rig.player.GetLevel(kFirstReservedLevel, false, true), nullptr);
  EXPECT_EQ(rig.player.GetLevel(-1, false), nullptr);
  rig.player.UnloadLevel(5);
  // The reserved level was also inserted right after 0, ahead of 5, so removing 5 leaves it
  // between 0 and 3.
  EXPECT_EQ(rig.player.LevelOrder(), (std::vector<int>{0, kFirstReservedLevel, 3}));
  rig.player.ResetAll();
  EXPECT_EQ(rig.player.LevelOrder(), (std::vector<int>{0}));
}

// Creating a level sets $version on it as the stage's last event. The load event fires once, even
// though an empty push and a finish follow the full data.
TEST(CorePlayerLevels, NewLevelGetsVersionAndLoadEvent) {
  Rig rig;
  LoadedMovie* level = rig.player.GetLevel(2, false);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(LastOf(rig.stage.events), "$version=WINCE 6,0,82,0");
  std::vector<uint8_t> file = Movie(0x0C00, 2);
  int loadEvents = 0;
  struct Counting : FakeStage {
    int* loads;
    void RaiseLoadEvent(LoadedMovie&) override { ++*loads; }
  };
  Counting stage;
  stage.loads = &loadEvents;
  rig.player.set_stage_driver(&stage);
  rig.player.PushLevelData(2, file.data(), file.size());
  rig.player.PushLevelData(2, file.data(), 0);
  rig.player.FinishLevelData(2);
  EXPECT_EQ(loadEvents, 1) << "announced once";
  // Counting was declared after rig, so it is destroyed first; the player is pointed back at the
  // rig's stage before that happens.
  rig.player.set_stage_driver(&rig.stage);
}

// MovieSizeKnown is sent once, for level 0, and a second movie loaded into level 1 does not repeat
// it.
TEST(CorePlayerLevels, MovieSizeIsReportedForLevelZeroOnly) {
  Rig rig;
  rig.Load(Movie(0x0C00, 1));
  EXPECT_EQ(rig.host.Count("MovieSizeKnown 550x400"), 1);
  std::vector<uint8_t> file = Movie(0x0C00, 1);
  rig.player.GetLevel(1, false);
  rig.player.PushLevelData(1, file.data(), file.size());
  EXPECT_EQ(rig.host.Count("MovieSizeKnown 550x400"), 1);
}

TEST(CorePlayerStart, CompressedAndPlainMoviesStartOnTheirFirstFrame) {
  for (bool compressed : {false, true}) {
    std::vector<uint8_t> file = Movie(0x0C00, 3, compressed);
    Rig rig;
    rig.player.GetLevel(0, false);
    size_t i = 0;
    // Feeding the movie one byte at a time finds the earliest point at which it starts, compressed
    // or not.
    for (; i < file.size() && !rig.player.started(); ++i) rig.player.PushLevelData(0, &file[i], 1);
    EXPECT_TRUE(rig.player.started()) << compressed;
    EXPECT_LT(i, file.size()) << "started before the whole file arrived";
    EXPECT_EQ(FirstOf(rig.stage.seeks), 0);
    EXPECT_GE(rig.stage.queueRuns, 1) << "starting runs the action queues";
  }
}

// Play on the last of the five frames starts again from 0, unless looping has been turned on, in
// which case it plays on from frame 4.
TEST(CorePlayerControl, TimelineCommandsOnLevelZero) {
  Rig rig;
  rig.Load(Movie(0x0C00, 5));
  rig.player.StepBack();
  EXPECT_EQ(LastOf(rig.stage.seeks), 0) << "StepBack at frame 0 stays at 0";
  rig.player.StepForward();
  EXPECT_EQ(rig.stage.current, 1);
  EXPECT_FALSE(rig.stage.playing);
  rig.player.GotoFrame(4);
  rig.player.Play();
  EXPECT_EQ(rig.stage.current, 0) << "play at the last frame starts again";
  EXPECT_TRUE(rig.stage.playing);
  rig.player.ToggleLoop();
  rig.player.GotoFrame(4);
  rig.player.Play();
  EXPECT_EQ(rig.stage.current, 4) << "a looping movie plays on";
  rig.player.Stop();
  EXPECT_FALSE(rig.stage.playing);
}

// Under noScale, the stage takes the host's client area. Another ApplyView with an unchanged size
// raises no onResize. A new client size raises one and ends with DrawDirtyNow. Switching to
// kShowAll uses the movie's 550-wide frame and ends with InvalidateWindow.
TEST(CorePlayerView, StageSizeAndResize) {
  Rig rig;
  rig.Load(Movie(0x0C00, 2));
  EXPECT_EQ(rig.player.stage_width(), 240) << "noScale: the client area";
  EXPECT_EQ(rig.player.stage_height(), 268);
  EXPECT_TRUE(rig.player.smoothing_suppressed()) << "more than one frame";
  size_t resizes = std::count(rig.stage.events.begin(), rig.stage.events.end(), "onResize");
  rig.player.ApplyView(2);
  EXPECT_EQ(std::count(rig.stage.events.begin(), rig.stage.events.end(), "onResize"), resizes)
      << "same size: no event";
  rig.host.client = {300, 200};
  rig.player.ApplyView(1);
  EXPECT_EQ(std::count(rig.stage.events.begin(), rig.stage.events.end(), "onResize"), resizes + 1);
  EXPECT_EQ(LastOf(rig.host.calls), "DrawDirtyNow");
  rig.player.set_scale_mode(kShowAll);
  rig.player.ApplyView(2);
  EXPECT_EQ(rig.player.stage_width(), 550) << "scaled: the movie's frame size";
  EXPECT_EQ(LastOf(rig.host.calls), "InvalidateWindow");
  rig.player.SetQualityByName("BEST");
  EXPECT_FALSE(rig.player.smoothing_suppressed());
}

// ResetAll resets the services in the order shown, and shared objects are flushed just before
// their reset.
TEST(CorePlayerServices, ResetAllOrder) {
  struct Recorder : PlayerService {
    std::vector<std::string>* log;
    std::string name;
    void Reset() override { log->push_back(name + ".reset"); }
    void Flush() override { log->push_back(name + ".flush"); }
  };
  std::vector<std::string> log;
  const std::pair<ServiceSlot, const char*> slots[] = {
      {ServiceSlot::IntervalTimers, "timers"}, {ServiceSlot::Camera, "camera"},
      {ServiceSlot::Microphone, "mic"},        {ServiceSlot::SharedObjects, "so"},
      {ServiceSlot::NetConnections, "net"},    {ServiceSlot::Settings, "settings"},
      {ServiceSlot::LocalConnections, "lc"},   {ServiceSlot::NetProtocol, "protocol"},
  };
  std::vector<std::unique_ptr<Recorder>> recorders;
  Rig rig;
  for (auto [slot, name] : slots) {
    recorders.push_back(std::make_unique<Recorder>());
    recorders.back()->log = &log;
    recorders.back()->name = name;
    rig.player.SetService(slot, recorders.back().get());
  }
  rig.player.ResetAll();
  EXPECT_EQ(log, (std::vector<std::string>{"timers.reset", "camera.reset", "mic.reset",
                                           "so.flush", "so.reset", "net.reset", "settings.reset",
                                           "lc.reset", "protocol.reset"}));
  for (auto [slot, name] : slots) rig.player.SetService(slot, nullptr);
}

// Core globals are counted per player. They are initialized when the first player is built and
// destroyed with the last one, so each message is logged once even with two players.
TEST(CoreGlobals, CountedAcrossPlayersAndLogged) {
  std::vector<std::string> lines;
  SetDiagnosticSink([&](std::string_view t) { lines.emplace_back(t); });
  {
    RecordingHost host;
    VirtualClock clock;
    auto first = std::make_unique<CorePlayer>(host, clock);
    CorePlayer second(host, clock);
    EXPECT_EQ(CoreGlobalsUsers(), 2);
    first.reset();
    EXPECT_EQ(CoreGlobalsUsers(), 1);
  }
  SetDiagnosticSink({});
  EXPECT_EQ(lines, (std::vector<std::string>{"Initializing core globals.\n",
                                             "Destroying core globals.\n"}));
}

// Differences are taken modulo 2^31: 0 minus 0x7FFFFFFF is 1, and 100 minus 0x7FFFFF00 is 0xFF + 1
// + 100. TickBefore is true just when that difference is negative.
TEST(TickArithmetic, ComparisonsSurviveTheWrap) {
  struct Case {
    Tick a, b;
    int32_t diff;
  };
  const Case cases[] = {{10, 5, 5},
                        {5, 10, -5},
                        {0, 0x7FFFFFFF, 1},
                        {0x7FFFFFFF, 0, -1},
                        {100, 0x7FFFFF00, 100 + 0x100}};
  for (const Case& c : cases) {
    EXPECT_EQ(TickDiff(c.a, c.b), c.diff);
    EXPECT_EQ(TickBefore(c.a, c.b), c.diff < 0);
  }
  // 0x7FFFFFF0 + 0x20 is 0x80000010, and only the low 31 bits are kept, giving 0x10.
  EXPECT_EQ(TickAdd(0x7FFFFFF0, 0x20), 0x10);
}

}  // namespace
}  // namespace vesper
