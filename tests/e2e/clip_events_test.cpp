// Clip events, handler methods, listeners and the capabilities object end to end:
// `vesper --headless --trace` with injected pointer and key events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "movies/fixtures.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::RunProgram;

std::string WriteEvents(const std::string& name, const char* text) {
  std::string path = testing_support::TempPath(name);
  std::FILE* f = std::fopen(path.c_str(), "w");
  EXPECT_NE(f, nullptr);
  if (f) {
    std::fputs(text, f);
    std::fclose(f);
  }
  return path;
}

// Sets an environment variable for the programs a test starts, and puts it back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The watcher clip logs every event it gets through handler methods set by the main
// timeline; the version-6 button logs its roll, press and release events; the Ball class
// is registered for the sprite's export name and runs before the clip's onLoad; a button
// reference is an object, not a movie clip. Mouse listeners hear of presses at once,
// before the clips' queued handlers run, but of moves after them; Key
// listeners are called in the order they were added. Removing the watcher waits for its
// onUnload, which runs before the rest of that frame's actions.
TEST(ClipEventsEndToEnd, HandlersListenersAndClassesInOrder) {
  std::string events = WriteEvents("clip_events.events",
                                   "0 move 5 5\n0 down 5 5\n0 up 5 5\n"
                                   "1 key tab\n"
                                   "2 move 110 10\n2 down 110 10\n2 up 110 10\n"
                                   "3 move 300 140\n"
                                   "3 move 10 110\n3 down 10 110\n3 move 300 140\n"
                                   "3 move 10 110\n3 up 10 110\n");
  auto r = RunProgram("vesper", "--headless --trace --frames 4 --events " + events + " " +
                                    FixtureMoviePath("clip_events"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "version WINCE 6,0,82,0\n"
            "frame 0 object movieclip\n"
            // 0 move: the clips' handlers run before the listeners hear of it
            "watcher onMouseMove\n"
            "Mouse listener 1 move\n"
            // 0 down, 0 up
            "Mouse listener 1 down\n"
            "Mouse listener 2 down\n"
            "watcher onMouseDown\n"
            "watcher onMouseUp\n"
            // tick 0: the Ball clip b1 is placed and constructed
            "Ball constructed b1 true\n"
            "watcher enterFrame 1\n"
            "frame 1\n"
            "Ball onLoad b1\n"
            // 1 key tab: Tab is player key 18, script code 9, character 9
            "Key listener 2 down\n"
            "Key listener 1 down true\n"
            "watcher onKeyDown 9 9\n"
            "Key listener 1 up false\n"
            "watcher onKeyUp 9\n"
            // tick 1
            "watcher enterFrame 2\n"
            "frame 2\n"
            // 2 move, down, up over the button
            "watcher onMouseMove\n"
            "Mouse listener 1 move\n"
            "btn onRollOver\n"
            "Mouse listener 1 down\n"
            "Mouse listener 2 down\n"
            "watcher onMouseDown\n"
            "btn onPress depth -16382\n"
            "watcher onMouseUp\n"
            "btn onRelease\n"
            // tick 2: the watcher is removed
            "watcher onUnload watcher\n"
            "frame 3 watcher\n"
            // 3 move away, out of the window: no clip is told, the listener is
            "Mouse listener 1 move\n"
            "btn onRollOut\n"
            // 3: the Ball clip acts as a button (its class handles pointer events):
            // onto it, press, drag off and back, release
            "Mouse listener 1 move\n"
            "Mouse listener 1 down\n"
            "Mouse listener 2 down\n"
            "Mouse listener 1 move\n"
            "Ball onDragOut b1\n"
            "Mouse listener 1 move\n"
            "Ball onRelease b1\n"
            // tick 3
            "frame 4 undefined movieclip\n");
}

// The capabilities object with the server string, exactly; the language comes from the
// locale of the environment and the screen from the window (the movie's 200 x 150).
TEST(ClipEventsEndToEnd, CapabilitiesAndPlayerObjects) {
  ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  auto r = RunProgram("vesper", "--headless --trace --frames 1 --size 300x200 " +
                                    FixtureMoviePath("capabilities"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&DEB=f&V=WINCE%206%2C0%2C82%2C0"
            "&M=Quillon Windows CE&R=300x200&DP=72&COL=color&AR=1.0&I=point&OS=Windows CE&L=de\n"
            "WINCE 6,0,82,0|Quillon Windows CE|Windows CE|de|300x200|72|32|true false false|"
            "number boolean string\n"
            "WINCE 6,0,82,0\n"
            "0 0 false\n"
            "1 0 0\n"
            "300x200 noScale []\n"
            "showAll [TL] 200x150\n"
            "onResize 300x200\n"
            "showMenu false\n");
}

// Version 5: the clip-action records run (every frame, and on the key), the handler
// methods never do.
TEST(ClipEventsEndToEnd, Version5ClipsGetNoHandlerCalls) {
  std::string events = WriteEvents("clip_events_v5.events", "1 keydown a\n");
  auto r = RunProgram("vesper", "--headless --trace --frames 2 --events " + events + " " +
                                    FixtureMoviePath("clip_events_v5"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "clip action enterFrame\nclip action keyDown 65\nclip action enterFrame\n");
}

// attachMovie and duplicateMovieClip of a registered class: each clip is constructed
// before the script's next action, so the script can call the class's methods at once;
// the constructor sees attachMovie's init object (the duplicate has none, and undefined
// prints as empty text in version 6); onLoad follows the block. Inside a function (a
// Mouse listener) the construction waits until the listener has returned.
TEST(ClipEventsEndToEnd, ClipsMadeByScriptsAreConstructedAtOnce) {
  std::string events = WriteEvents("attach_class.events", "0 down 5 5\n");
  auto r = RunProgram("vesper", "--headless --trace --frames 1 --events " + events + " " +
                                    FixtureMoviePath("attach_class"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            "Dot constructed d1 x=5\n"
            "attached d1 hello from d1\n"
            "Dot constructed d2 x=\n"
            "duplicated hello from d2\n"
            "end of block\n"
            "Dot onLoad d1\n"
            "Dot onLoad d2\n"
            "listener attached undefined\n"
            "Dot constructed d3 x=7\n"
            "Dot onLoad d3\n");
}

// A prototype cycle on a clip's object: the handler lookup of the first enter-frame
// event gives up after 256 steps and aborts the scripts, so no later frame's actions run;
// the player keeps playing its frames.
TEST(ClipEventsEndToEnd, PrototypeCycleAbortsInsteadOfHanging) {
  auto r = RunProgram("vesper", "--headless --trace --frames 3 " + FixtureMoviePath("clip_events_cycle"));
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "cycle set\n");
}

}  // namespace
}  // namespace vesper
