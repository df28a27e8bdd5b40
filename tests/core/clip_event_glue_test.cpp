// The script side of clip events in a whole player (core, display stage, scripting) on a
// recording host: the Selection listeners' focus broadcast, and what the listener
// objects' natives ask of the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/core_player.h"
#include "core/player_scripting.h"
#include "movies/fixtures.h"
#include "platform/headless/virtual_clock.h"
#include "script/clip/clip_event_glue.h"
#include "script/clip/display_script_bridge.h"
#include "script/script_trace.h"
#include "support/recording_host.h"

namespace vesper {
namespace {

// A player started on a fixture movie; the script traces are collected.
struct ScriptedPlayer {
  RecordingHost host;
  VirtualClock clock;
  CorePlayer player{host, clock};
  PlayerScripting scripting{player};
  std::vector<std::string> traces;

  explicit ScriptedPlayer(const std::string& fixture) {
    SetScriptTraceSink([this](std::string_view text) { traces.emplace_back(text); });
    std::vector<uint8_t> movie = LoadFixtureMovie(fixture);
    EXPECT_FALSE(movie.empty()) << fixture;
    player.GetLevel(0, false);
    player.PushLevelData(0, movie.data(), movie.size());
    player.FinishLevelData(0);
  }
  ~ScriptedPlayer() { SetScriptTraceSink({}); }

  ScriptClip* Child(std::string_view name) {
    ScriptClip* root = scripting.bridge().LevelRoot(0);
    return root ? root->FindChild(name) : nullptr;
  }
  bool Called(const std::string& call) const {
    return std::find(host.calls.begin(), host.calls.end(), call) != host.calls.end();
  }
};

TEST(ClipEventGlueTest, SelectionListenersHearFocusChanges) {
  ScriptedPlayer p("selection_listener");
  ASSERT_EQ(p.traces, std::vector<std::string>{"ready"});
  ScriptClip* field = p.Child("field");
  ASSERT_NE(field, nullptr);
  p.scripting.events().BroadcastFocusChange(nullptr, field);
  p.scripting.events().BroadcastFocusChange(field, nullptr);
  EXPECT_EQ(p.traces, (std::vector<std::string>{"ready", "focus null -> _level0.field",
                                                "focus _level0.field -> null"}));
}

TEST(ClipEventGlueTest, MouseAndStageNativesTellTheHost) {
  ScriptedPlayer p("capabilities");
  ASSERT_FALSE(p.traces.empty());
  // Mouse.hide twice, then Mouse.show; Stage.showMenu = false.
  EXPECT_TRUE(p.Called("SetCursor 0"));
  EXPECT_TRUE(p.Called("SetCursor 1"));
  EXPECT_TRUE(p.Called("HostCommand showmenu false"));
  // The screen is the host's client area.
  EXPECT_NE(p.traces.front().find("&R=240x268&"), std::string::npos) << p.traces.front();
}

}  // namespace
}  // namespace vesper
