// Movies that load other movies, variables and commands from scripts, played by
// `vesper --headless --trace` from a local HTTP server: loads into a clip and a level
// with their progress and events, variables into a clip, host commands and browser
// requests, "asfunction:" calls, and the sandbox between movies of two domains
// (127.0.0.1 and localhost name the same server but are different domains).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "lib/movie_text.h"
#include "render/jpeg_test_encoder.h"
#include "servers/test_server.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::RunProgram;
using testing_support::TempPath;
using testing_support::TestServer;
using testing_support::WriteFile;

// Assembles a movie from its text form; `body` follows a version-6 header.
std::vector<uint8_t> Movie(const std::string& body) {
  std::string text =
      "movie KVQ version=6\nframe 0 4000 0 3000\nrate 12.0\n" + body;
  tools::MovieAssembly m = tools::AssembleMovie(text);
  EXPECT_TRUE(m.ok) << m.error << "\n" << text;
  return m.bytes;
}

// Lines of `output` that start with `prefix`, in order.
std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < output.size()) {
    size_t end = output.find('\n', pos);
    if (end == std::string::npos) end = output.size();
    std::string line = output.substr(pos, end - pos);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

// Headless runs wait at most one frame interval per tick for network messages, so a
// movie that needs its loads ends the run itself (a host command) once they are there;
// this only bounds a run whose movie never gets that far.
constexpr int kFrameCap = 600;

class ScriptLoading : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = ::testing::TempDir() + "vesper_e2e_loading_" + std::to_string(getpid());
    std::system(("mkdir -p " + root_).c_str());
    http_ = new TestServer("http_server.py", {"--root", root_});
  }
  static void TearDownTestSuite() {
    delete http_;
    http_ = nullptr;
  }
  static void Serve(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(root_ + "/" + name, bytes);
  }
  static testing_support::ProgramResult Play(const std::string& movie, int frames,
                                             const std::string& extra = "") {
    return RunProgram("vesper", "--headless --trace --frames " + std::to_string(frames) + " " +
                                    extra + " '" + http_->Url("http", "/files/" + movie) + "'");
  }
  static inline std::string root_;
  static inline TestServer* http_ = nullptr;
};

// The holder clip is replaced by the loaded movie, keeps its name, place and clip
// events, and sees its data and load events; the loaded movie's frames run with the
// holder as their clip. The movie arrives in two parts (300 bytes, a pause, the rest),
// so its root reads part of its bytes first. Level 1 and the variables load too.
TEST_F(ScriptLoading, MoviesAndVariablesLoadIntoClipsAndLevels) {
  ASSERT_TRUE(http_->ok());
  std::string pad(1500, 'p');
  std::vector<uint8_t> child = Movie(
      "DoAction script { trace(\"child frame 1 in \" + this._name); }\n"
      "ShowFrame\n"
      "DoAction script { var pad = \"" + pad + "\"; trace(\"child frame 2\"); _level0.childDone = true; stop(); }\n"
      "ShowFrame\nShowFrame\nEnd\n");
  Serve("child.qmv", child);
  std::vector<uint8_t> level = Movie(
      "DoAction script { trace(\"level 1 frame 1\"); _level0.levelRan = true; stop(); }\nShowFrame\nEnd\n");
  Serve("level.qmv", level);
  Serve("vars.txt", {'g', 'r', 'e', 'e', 't', 'i', 'n', 'g', '=', 'h', 'i', '+', 'y', 'o', 'u',
                     '%', '2', '1', '&', 'c', 'o', 'u', 'n', 't', '=', '3'});
  Serve("host.qmv", Movie(R"(
DefineSprite 1 frames=1 {
  ShowFrame
  End
}
PlaceObject2 {
  depth 1
  id 1
  name "holder"
  matrix translate 1000 600
  clipactions reserved=0 all=0x00000101 {
    event 0x00000001 script { trace("holder load " + this._name + " " + this._totalframes); }
    event 0x00000100 script {
      trace("holder data " + this._bytesLoaded + " of " + this._bytesTotal);
      if (this._bytesLoaded == this._bytesTotal) _level0.allData = true;
    }
  }
}
PlaceObject2 {
  depth 2
  id 1
  name "vars"
}
DoAction script {
  if (!started) {
    started = true;
    loadMovie("/slow/child.qmv?first=300&delay=0.5", "holder");
    loadMovieNum("/files/level.qmv", 1);
    loadVariables("/files/vars.txt", "vars");
  }
  if (!varsShown && vars.count != undefined) {
    varsShown = true;
    trace("vars " + vars.greeting + " " + vars.count);
  }
  var l = _level1;
  if (!levelShown && l._bytesTotal > 0 && l._bytesLoaded == l._bytesTotal) {
    levelShown = true;
    trace("level 1 loaded " + l._bytesLoaded);
  }
  // Every line the test looks for has been traced by now.
  if (!quitting && varsShown && levelShown && levelRan && childDone && allData) {
    quitting = true;
    getURL("HQCommand:quit");
  }
}
ShowFrame
ShowFrame
End
)"));
  // The movie ends the run once everything has arrived; the frame count only bounds it.
  auto r = Play("host.qmv", kFrameCap, "--dump-tree");
  EXPECT_EQ(r.status, 0) << r.output;
  const std::string size = std::to_string(child.size());
  // The placed sprite's own load event, then the loaded movie's.
  EXPECT_EQ(LinesStartingWith(r.output, "holder load"),
            (std::vector<std::string>{"holder load holder 1", "holder load holder 3"}))
      << r.output;
  std::vector<std::string> data = LinesStartingWith(r.output, "holder data");
  ASSERT_GE(data.size(), 2u) << r.output;
  EXPECT_EQ(data.front(), "holder data 300 of " + size) << r.output;
  EXPECT_EQ(data.back(), "holder data " + size + " of " + size) << r.output;
  EXPECT_NE(r.output.find("child frame 1 in holder\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("child frame 2\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("vars hi you! 3\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("level 1 frame 1\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("level 1 loaded " + std::to_string(level.size()) + "\n"), std::string::npos)
      << r.output;
  // The loaded movie's root sits where the holder was, under its name.
  EXPECT_NE(r.output.find("depth=1 id=65533 kind=movie name=holder matrix=65536,0,0,65536,1000,600"),
            std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("depth=1 id=65534 kind=level"), std::string::npos) << r.output;
}

// While a movie is on its way into a clip, the clip standing in for it keeps its name
// and place but has no frames or drop target to report; once the movie is there they
// read as numbers again.
TEST_F(ScriptLoading, AClipWaitingForItsMovieReportsNoFrames) {
  ASSERT_TRUE(http_->ok());
  Serve("late.qmv", Movie("DoAction script { stop(); }\nShowFrame\nShowFrame\nEnd\n"));
  Serve("waiting_host.qmv", Movie(R"(
DefineSprite 1 frames=1 {
  ShowFrame
  End
}
PlaceObject2 {
  depth 1
  id 1
  name "waiting"
  matrix translate 400 200
}
DoAction script {
  if (!started) {
    started = true;
    trace("before " + waiting._totalframes);
    loadMovie("/slow/late.qmv?first=0&delay=1", "waiting");
  } else if (!seenWaiting && typeof waiting._totalframes == "undefined") {
    seenWaiting = true;
    trace("waiting " + typeof waiting._currentframe + " " + typeof waiting._framesloaded + " " +
          typeof waiting._droptarget + " " + waiting._name + " " + waiting._x);
  } else if (seenWaiting && !seenLoaded && waiting._totalframes == 2) {
    seenLoaded = true;
    trace("loaded " + waiting._currentframe + " " + waiting._framesloaded + " " + waiting._name);
    getURL("HQCommand:quit");
  }
}
ShowFrame
ShowFrame
End
)"));
  auto r = Play("waiting_host.qmv", kFrameCap);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("before 1\nwaiting undefined undefined undefined waiting 20\n"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("loaded 1 2 waiting\n"), std::string::npos) << r.output;
}

// A host command reaches the headless host, which ends the run; an address for a
// browser window is handed to the host (and only logged there); an "asfunction:" URL
// calls the script function with the text after the comma.
TEST_F(ScriptLoading, HostCommandsBrowserWindowsAndScriptFunctions) {
  ASSERT_TRUE(http_->ok());
  Serve("commands.qmv", Movie(R"(
DoAction script {
  function greet(s) { trace("greet " + s); }
  if (count == undefined) {
    count = 0;
    getURL("http://example.invalid/page.html", "_blank");
    getURL("asfunction:greet,hello there");
  }
  count++;
  trace("frame " + count);
  if (count == 3) getURL("HQCommand:quit");
}
ShowFrame
ShowFrame
End
)"));
  std::string log = TempPath("script_loading_commands.log");
  auto r = Play("commands.qmv", 20, "--log " + log);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "frame 1\ngreet hello there\nframe 2\nframe 3\n");
  std::string text = ReadText(log);
  EXPECT_NE(text.find("[Security] HQCommand permitted: quit\n"), std::string::npos) << text;
  EXPECT_NE(text.find("HostCommand quit"), std::string::npos) << text;
  EXPECT_NE(text.find("OpenUrlInBrowser http://example.invalid/page.html"), std::string::npos) << text;
}

// A movie from http://127.0.0.1 loads a movie from http://localhost into level 1. It
// cannot read that movie's variables until the other movie allows its domain, and never
// loads variables from the other domain, not even through a redirect; the other movie
// cannot read back, as the grant goes one way. A picture from the other domain is open
// to every script, even from a domain that allows nobody. The movie ends the run once
// it has seen all it waits for, and a slow load from its own domain, asked for after the
// refused ones, has arrived: by then the refused loads have had their answers.
TEST_F(ScriptLoading, MoviesOfTwoDomainsMeetOnlyWhereOneAllowsTheOther) {
  ASSERT_TRUE(http_->ok());
  const std::string other = "http://localhost:" + std::to_string(http_->port()) + "/files/";
  // A third name of the same server, and so a third domain, that allows nobody.
  const std::string third = "http://127.1:" + std::to_string(http_->port()) + "/files/";
  Serve("other.qmv", Movie(R"(
DoAction script {
  if (n == undefined) {
    n = 0;
    secret = 42;
  }
  n++;
  if (n == 4) {
    trace("other sees " + _level0.mine);
    trace("other allows " + System.security.allowDomain("127.0.0.1"));
  }
}
ShowFrame
ShowFrame
End
)"));
  Serve("vars.txt", {'g', 'r', 'e', 'e', 't', 'i', 'n', 'g', '=', 'h', 'i'});
  Serve("pic.jpg", EncodeJpeg(MakePicture(8, 8, 3, 1)));
  Serve("main.qmv", Movie(R"(
DefineSprite 1 frames=1 {
  ShowFrame
  End
}
PlaceObject2 {
  depth 1
  id 1
  name "near"
}
PlaceObject2 {
  depth 2
  id 1
  name "far"
}
PlaceObject2 {
  depth 3
  id 1
  name "moved"
}
PlaceObject2 {
  depth 4
  id 1
  name "pic"
}
PlaceObject2 {
  depth 5
  id 1
  name "sentinel"
}
DoAction script {
  if (!started) {
    started = true;
    mine = "m";
    loadMovieNum(")" + other + R"(other.qmv", 1);
    loadVariables("/files/vars.txt", "near");
    loadVariables(")" + other + R"(vars.txt", "far");
    loadVariables("/redirect?to=)" + other + R"(vars.txt", "moved");
    loadMovie(")" + third + R"(pic.jpg", "pic");
    loadVariables("/slow/vars.txt?first=0&delay=1", "sentinel");
  }
  var seen = typeof _level1 + " " + _level1.secret;
  if (seen != last) {
    trace("main sees " + seen);
    last = seen;
  }
  if (!done && seen == "movieclip 42" && near.greeting != undefined &&
      sentinel.greeting != undefined && pic._width > 0) {
    done = true;
    trace("vars near " + near.greeting + " far " + far.greeting + " moved " + moved.greeting);
    pic.note = "n";
    trace("picture " + pic._totalframes + " " + pic.note);
    getURL("HQCommand:quit");
  }
}
ShowFrame
ShowFrame
End
)"));
  auto r = Play("main.qmv", kFrameCap);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output,
            // Version 6 writes undefined as the empty text.
            "main sees undefined \n"
            "main sees movieclip \n"
            "other sees \n"
            "other allows true\n"
            "main sees movieclip 42\n"
            "vars near hi far  moved \n"
            "picture 1 n\n")
      << r.output;
}

// Imports name their library by a network address: the library loads through the URL
// streams and the importer plays its imported sprite once it is there. A version-6
// movie imports only from its own domain, also through a redirect; refused, it plays on
// without the library. The importer's first frame waits for the import either way, and
// ends the run.
TEST_F(ScriptLoading, ImportsLoadTheirLibrariesFromTheNetwork) {
  ASSERT_TRUE(http_->ok());
  Serve("lib.qmv", Movie(R"(
DefineSprite 1 frames=1 {
  DoAction script { trace("star in " + this._name); }
  ShowFrame
  End
}
ExportAssets {
  asset 1 "Star"
}
ShowFrame
End
)"));
  auto importer = [](const std::string& url) {
    return Movie(R"(
ImportAssets {
  url ")" + url + R"("
  asset 5 "Star"
}
PlaceObject2 {
  depth 1
  id 5
  name "star"
}
DoAction script { trace("main frame 1"); stop(); getURL("HQCommand:quit"); }
ShowFrame
ShowFrame
End
)");
  };
  Serve("imports_near.qmv", importer("lib.qmv"));
  const std::string far = "http://localhost:" + std::to_string(http_->port()) + "/files/lib.qmv";
  Serve("imports_far.qmv", importer(far));
  Serve("imports_redirected.qmv", importer("/redirect?to=" + far));
  auto near = Play("imports_near.qmv", kFrameCap);
  EXPECT_EQ(near.status, 0) << near.output;
  EXPECT_EQ(near.output, "star in star\nmain frame 1\n");
  for (const char* refused : {"imports_far.qmv", "imports_redirected.qmv"}) {
    auto r = Play(refused, kFrameCap);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "main frame 1\n") << refused;
  }
}

}  // namespace
}  // namespace vesper
