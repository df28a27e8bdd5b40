// Request dispatch, the stream protocol and what each kind of target receives, with the
// local-file fetcher and a scripted stand-in for the network worker.
#include "core/url_loader.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <set>

#include "core/core_player.h"
#include "movie/movie_builder.h"
#include "platform/headless/virtual_clock.h"
#include "platform/posix/file_fetcher.h"
#include "render/jpeg_test_encoder.h"
#include "support/list_ends.h"
#include "support/recording_host.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::LastOf;
using testing_support::TempPath;
using testing_support::WriteFile;

// Plays the network worker's part: the test posts each event when it chooses.
struct ScriptedNetwork : UrlFetcher {
  // Maps each stream id to the StreamEvents sink the loader passed to Start; a test drives a
  // stream by calling methods on that sink, standing in for the worker thread.
  std::map<int, StreamEvents*> started;
  std::map<int, FetchRequest> requests;
  // Ids the loader asked to stop; tests check membership to confirm a stream was cancelled when it
  // was destroyed, replaced or swept away by a reset.
  std::set<int> cancelled;
  // Always accepts and fetches nothing, so no event reaches the loader until the test calls the
  // stored sink. Because std::map is ordered, LastNetworkId reads the largest key as the latest
  // stream.
  bool Start(int id, const FetchRequest& r, StreamEvents& events) override {
    started[id] = &events;
    requests[id] = r;
    return true;
  }
  void Cancel(int id) override { cancelled.insert(id); }
  // at() throws std::out_of_range for an id that was never started, so a test that wrongly expects
  // a network stream fails at once instead of dereferencing a null sink.
  StreamEvents& operator[](int id) { return *started.at(id); }
};

// Each callback is logged as one string in calls, so a test checks a whole delivery sequence,
// order included, with a single vector comparison; sound sets what IsSound reports.
struct Target : StreamTargetObject {
  std::vector<std::string> calls;
  bool sound = false;
  void OnHttpStatus(int s) override { calls.push_back("status " + std::to_string(s)); }
  void SetBytesLoaded(int64_t n) override { calls.push_back("loaded " + std::to_string(n)); }
  void SetBytesTotal(int64_t n) override { calls.push_back("total " + std::to_string(n)); }
  // A null text is how the loader signals failure and is logged as "data undefined"; an empty body
  // still arrives as a string and is logged as "data " with nothing after it.
  void OnData(const std::string* text) override {
    calls.push_back(text ? "data " + *text : std::string("data undefined"));
  }
  bool IsSound() const override { return sound; }
  void OnSoundLoad(bool ok) override { calls.push_back(ok ? "onLoad true" : "onLoad false"); }
};

// Failure descriptions are logged word for word, so the failure test can compare them against
// "HTTP: Status 500" and "HTTP: Failed"; response bytes are logged only as "bytes".
struct Remoting : RemotingCall {
  std::vector<std::string> calls;
  void OnResponseBytes(const uint8_t*, size_t n) override { calls.push_back("bytes"); }
  void OnResponseComplete() override { calls.push_back("complete"); }
  void OnFailed(const std::string& d) override { calls.push_back(d); }
};

// Stands in for the display list: existing decides which paths name a clip, levels gives the level
// a path is the root of (-1 if none), calls logs each replacement and delivery in order, and
// placed keeps the last movie put into a clip so its frames can be inspected.
struct Clips : ClipLoadHooks {
  std::set<std::string> existing;
  std::map<std::string, int> levels;
  std::vector<std::string> calls;
  std::shared_ptr<LoadedMovie> placed;
  bool ClipExists(const std::string& p) override { return existing.count(p) > 0; }
  int ClipLevel(const std::string& p) override { return levels.count(p) ? levels[p] : -1; }
  void ReplaceWithEmptyClip(const std::string& p) override { calls.push_back("empty " + p); }
  bool ReplaceWithMovie(const std::string& p, std::shared_ptr<LoadedMovie> m) override {
    calls.push_back("movie " + p);
    placed = std::move(m);
    return true;
  }
  void DeliverVariables(const std::string& p, const std::string& text) override {
    calls.push_back("vars " + p + " " + text);
  }
  // Repeated data events collapse into one "data" entry, so the expected sequence does not depend
  // on how many chunks the movie arrived in.
  void RaiseDataEvent(LoadedMovie&) override {
    if (calls.empty() || calls.back() != "data") calls.push_back("data");
  }
  void RaiseLoadEvent(LoadedMovie&) override { calls.push_back("load"); }
};

// The three flags let a test refuse host commands, requests or the final-URL check. AllowFinalUrl
// logs the URL it was asked about, so a test can see exactly which URL the loader checked.
struct Script : ScriptLoadHooks {
  bool hostCommands = true;
  bool allowRequests = true;
  bool allowFinal = true;
  std::vector<std::string> calls;
  bool HostCommandsPermitted(const std::string&, const UrlRequester&) override { return hostCommands; }
  bool AllowRequest(const std::string&, uint32_t, const UrlRequester&) override { return allowRequests; }
  bool AllowFinalUrl(const std::string& url, uint32_t, const UrlRequester&) override {
    calls.push_back("final " + url);
    return allowFinal;
  }
  void CallAsFunction(const std::string& n, const std::string& a, const UrlRequester&) override {
    calls.push_back("call " + n + "(" + a + ")");
  }
  void DeliverLevelVariables(LoadedMovie&, const std::string& text) override {
    calls.push_back("level vars " + text);
  }
};

// Each frame is a 2000-byte long-form DefineShape tag followed by ShowFrame, so a stream can be
// cut well inside a frame; the fill byte i makes each frame's bytes differ.
std::vector<uint8_t> Movie(int frames, bool compressed = false) {
  MovieBuilder::Options o;
  o.compressed = compressed;
  MovieBuilder b(o);
  for (int i = 0; i < frames; ++i) {
    b.Tag(TagCode::DefineShape, std::vector<uint8_t>(2000, static_cast<uint8_t>(i)), TagForm::Long);
    b.ShowFrame();
  }
  return b.Build();
}

std::vector<uint8_t> Jpeg(int w, int h) { return EncodeJpeg(MakePicture(w, h, 3, 7)); }

// Files are named per process: ctest runs tests in parallel processes.
std::string Unique(const std::string& name) { return TempPath(std::to_string(getpid()) + "_" + name); }

std::string FileWith(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = Unique(name);
  WriteFile(path, bytes);
  return "file://" + path;
}

std::string FileWith(const std::string& name, const std::string& text) {
  return FileWith(name, std::vector<uint8_t>(text.begin(), text.end()));
}

class UrlLoaderTest : public ::testing::Test {
 protected:
  // The loader is declared last, so the player, fetchers, queue and hooks it is given already
  // exist when it is built and are destroyed after it. Both hooks point at fixture members that
  // outlive every test.
  UrlLoaderTest() : player(host, clock), loader(player, files, network, queue) {
    loader.set_clip_hooks(&clips);
    loader.set_script_hooks(&script);
  }

  // Flags default to 0, a plain movie load with no variables, clip path or other stream bits.
  GetUrlRequest Request(const std::string& url, const std::string& target, uint32_t flags = 0) {
    GetUrlRequest r;
    r.url = url;
    r.targetName = target;
    r.flags = flags;
    return r;
  }
  // The id of the stream the last request started on the scripted network.
  int LastNetworkId() const { return network.started.empty() ? 0 : network.started.rbegin()->first; }

  RecordingHost host;
  VirtualClock clock;
  CorePlayer player;
  StreamMessageQueue queue;
  PosixFileFetcher files;
  ScriptedNetwork network;
  Clips clips;
  Script script;
  UrlLoader loader;
};

// None of these requests may open a stream. Print URLs do nothing visible, HQCommand matches in
// any case and reaches the host only when HostCommandsPermitted agrees, a named browser window
// opens in the browser, and script schemes go to the browser only when permitted. The empty target
// leaves a trailing space after "javascript:go()".
TEST_F(UrlLoaderTest, DispatchOfRequestsThatLoadNothing) {
  player.GetLevel(0, false);
  struct Case {
    std::string url, target;
    bool hostCommands;
    std::string expectedCall;  // last host call, or "" for none
  };
  const Case cases[] = {
      {"print:#bframe", "_level0", true, ""},
      {"PrintAsBitmap:x", "", true, ""},
      {"HQCommand:fullscreen", "true", true, "HostCommand fullscreen true"},
      {"hqcommand:quit", "", false, ""},
      {"http://example.org/page.html", "_blank", true, "OpenUrlInBrowser http://example.org/page.html _blank"},
      {"javascript:alert(1)", "", false, ""},
      {"vbscript:x", "_self", false, ""},
      {"javascript:go()", "", true, "OpenUrlInBrowser javascript:go() "},
  };
  for (const Case& c : cases) {
    // Clearing per case makes LastOf see only this case's host call; value_or("") turns "no call"
    // into the empty expectation.
    host.calls.clear();
    script.hostCommands = c.hostCommands;
    loader.GetURL(Request(c.url, c.target));
    EXPECT_EQ(LastOf(host.calls).value_or(""), c.expectedCall) << c.url;
    EXPECT_EQ(loader.live_streams(), 0u);
    EXPECT_TRUE(network.started.empty());
  }
}

// A local movie into _level3 loads completely within GetURL and records its URL for the level.
// Level 0 stays in the order list without being loaded. An empty URL then unloads level 3, and the
// trailing slash in "_level3/" still names it.
TEST_F(UrlLoaderTest, LevelTargetLoadsAndEmptyUrlUnloads) {
  std::string url = FileWith("level3.qmv", Movie(2));
  loader.GetURL(Request(url, "_level3"));
  LoadedMovie* level3 = player.FindLevel(3);
  ASSERT_NE(level3, nullptr);
  EXPECT_TRUE(level3->complete());
  EXPECT_EQ(level3->frame_count(), 2);
  EXPECT_EQ(player.LevelOrder(), (std::vector<int>{0, 3}));
  EXPECT_EQ(loader.LevelUrl(3), url);
  EXPECT_EQ(loader.live_streams(), 0u);

  loader.GetURL(Request("", "_level3/"));
  EXPECT_EQ(player.FindLevel(3), nullptr);
  // "_level" needs digits and nothing else to name a level.
  loader.GetURL(Request(url, "_level3x"));
  loader.GetURL(Request(url, "_level"));
  EXPECT_EQ(player.LevelOrder(), (std::vector<int>{0}));
}

TEST_F(UrlLoaderTest, MovieStartsAsSoonAsItsFirstFrameIsComplete) {
  std::vector<uint8_t> movie = Movie(3);
  // Where frame 0 ends: the same movie cut after its first ShowFrame, less the End tag.
  size_t firstFrame = Movie(1).size() - 2;
  // An http URL goes to the scripted network, so the test feeds every event of the stream by hand,
  // in the order a worker would post them.
  int id = loader.LoadFile("http://127.0.0.1/m.qmv", UrlTarget::Level(0), std::nullopt,
                           std::nullopt, 0, UrlRequester{});
  ASSERT_EQ(id, LastNetworkId());
  StreamEvents& worker = network[id];
  worker.OnHttpStatus(id, 200);
  worker.OnNewStream(id);
  worker.OnCheckFinalUrl(id, "http://127.0.0.1/m.qmv");
  worker.OnContentLength(id, static_cast<int64_t>(movie.size()));
  // This write stops one byte short of the end of frame 0, so after draining the player must still
  // be waiting.
  worker.OnWrite(id, movie.data(), firstFrame - 1);
  loader.DrainMessages();
  EXPECT_FALSE(player.started());
  // The single missing byte completes frame 0, and the player starts even though the movie is
  // still incomplete; this pins the start to the exact frame boundary.
  worker.OnWrite(id, movie.data() + firstFrame - 1, 1);
  loader.DrainMessages();
  EXPECT_TRUE(player.started());
  EXPECT_FALSE(player.level0().complete());
  worker.OnWrite(id, movie.data() + firstFrame, movie.size() - firstFrame);
  // Only the remaining bytes plus the close complete level 0 and retire the stream.
  worker.OnClose(id);
  loader.DrainMessages();
  EXPECT_TRUE(player.level0().complete());
  EXPECT_EQ(loader.live_streams(), 0u);
}

// After OnDestroy the stream is gone: the later write and close for the same id, and events for id
// 9999, which was never issued, are dropped while draining. Level 2 keeps its first 100 bytes, and
// the loader cancels the fetch it ended.
TEST_F(UrlLoaderTest, MessagesForAFinishedStreamAreDropped) {
  std::vector<uint8_t> movie = Movie(2);
  int id = loader.LoadFile("http://h/m.qmv", UrlTarget::Level(2), std::nullopt, std::nullopt, 0,
                           UrlRequester{});
  StreamEvents& worker = network[id];
  worker.OnHttpStatus(id, 200);
  worker.OnNewStream(id);
  // A length of -1 means unknown, so the loader cannot know the movie is short.
  worker.OnContentLength(id, -1);
  worker.OnWrite(id, movie.data(), 100);
  worker.OnDestroy(id);
  // What a worker might still post after its stream ended, and ids never issued.
  worker.OnWrite(id, movie.data() + 100, 100);
  worker.OnClose(id);
  worker.OnNewStream(9999);
  worker.OnWrite(9999, movie.data(), 10);
  loader.DrainMessages();
  LoadedMovie* level2 = player.FindLevel(2);
  ASSERT_NE(level2, nullptr);
  EXPECT_EQ(level2->bytes_present(), 100);  // a partial movie stays as far as it loaded
  EXPECT_FALSE(level2->complete());
  EXPECT_EQ(loader.live_streams(), 0u);
  EXPECT_TRUE(network.cancelled.count(id));
}

TEST_F(UrlLoaderTest, ANewLoadIntoALevelStopsWhatWasLoadingThere) {
  std::vector<uint8_t> movie = Movie(2);
  // Each start opens a stream into the level and posts a status, the new stream and 50 bytes, then
  // drains so the level exists with those bytes.
  auto start = [&](int level) {
    int id = loader.LoadFile("http://h/" + std::to_string(level) + ".qmv", UrlTarget::Level(level),
                             std::nullopt, std::nullopt, 0, UrlRequester{});
    network[id].OnHttpStatus(id, 200);
    network[id].OnNewStream(id);
    network[id].OnWrite(id, movie.data(), 50);
    loader.DrainMessages();
    return id;
  };
  int first = start(2);
  // The second load cancels the first stream and drops it from FindStream; level 2 then holds the
  // second stream's 50 bytes.
  int second = start(2);  // the same level again: the first stream stops
  EXPECT_TRUE(network.cancelled.count(first));
  EXPECT_EQ(loader.FindStream(first), nullptr);
  EXPECT_EQ(player.FindLevel(2)->bytes_present(), 50);
  int other = start(5);
  start(0);  // level 0 resets the player: levels 2 and 5 and their streams are gone
  EXPECT_TRUE(network.cancelled.count(second));
  EXPECT_TRUE(network.cancelled.count(other));
  EXPECT_EQ(player.LevelOrder(), (std::vector<int>{0}));
  // Only level 0's own stream from the last start is still live.
  EXPECT_EQ(loader.live_streams(), 1u);
}

// Variable text reaches a target object unparsed, whatever it looks like: XML, content that starts
// like a movie, and text that stops at the first NUL (12 bytes written, "a=1&b=2" delivered). The
// object hears total, then loaded, then data, and gets no loaded call for an empty file.
TEST_F(UrlLoaderTest, TextForVariablesAndXmlReachesObjectsAsText) {
  struct Case {
    std::string content;
    std::string delivered;
  };
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><a b=\"1\"/>", "<?xml version=\"1.0\"?><a b=\"1\"/>"},
      {"KVQ\x06looks like a movie", "KVQ\x06looks like a movie"},
      {std::string("a=1&b=2\0tail", 12), "a=1&b=2"},
      {"", ""},
  };
  for (const Case& c : cases) {
    auto target = std::make_shared<Target>();
    // Every case writes to the same vars.txt; this works because each load finishes before the
    // next case writes the file again.
    GetUrlRequest r = Request(FileWith("vars.txt", c.content), "", kStreamVariables);
    r.targetObject = target;
    loader.GetURL(r);
    std::string size = std::to_string(c.content.size());
    std::vector<std::string> expected = {"total " + size};
    if (!c.content.empty()) expected.push_back("loaded " + size);
    expected.push_back("data " + c.delivered);
    EXPECT_EQ(target->calls, expected);
  }
  // None of the variable loads created a level.
  EXPECT_EQ(player.LevelOrder(), (std::vector<int>{0}));
}

// Variables for a level go to the script hooks, and level 4 is created to receive them. With
// kStreamClipPath, the target is a clip path and the text goes to that clip.
TEST_F(UrlLoaderTest, VariablesForLevelsAndClips) {
  loader.GetURL(Request(FileWith("v1.txt", "x=1"), "_level4", kStreamVariables));
  EXPECT_EQ(script.calls, (std::vector<std::string>{"level vars x=1"}));
  EXPECT_NE(player.FindLevel(4), nullptr);
  clips.existing.insert("_root.box");
  loader.GetURL(Request(FileWith("v2.txt", "y=2"), "_root.box", kStreamVariables | kStreamClipPath));
  EXPECT_EQ(clips.calls, (std::vector<std::string>{"vars _root.box y=2"}));
}

// Each kind of target learns of failure in its own way: an object gets "data undefined" (after the
// status, when there is one), a sound object gets onLoad(false), and a remoting call gets a
// description that names the status when there is one.
TEST_F(UrlLoaderTest, EveryKindOfTargetHearsOfFailure) {
  // A 404: the status first, then the failure.
  auto target = std::make_shared<Target>();
  int id = loader.LoadFile("http://h/x.txt", UrlTarget::Object(target), std::nullopt, std::nullopt,
                           kStreamVariables, UrlRequester{});
  network[id].OnHttpStatus(id, 404);
  network[id].OnDestroy(id);
  loader.DrainMessages();
  EXPECT_EQ(target->calls, (std::vector<std::string>{"status 404", "data undefined"}));

  // A missing local file.
  auto missing = std::make_shared<Target>();
  loader.LoadFile("file://" + Unique("no_such_file.txt"), UrlTarget::Object(missing),
                  std::nullopt, std::nullopt, kStreamVariables, UrlRequester{});
  EXPECT_EQ(missing->calls, (std::vector<std::string>{"data undefined"}));

  // A sound object.
  auto sound = std::make_shared<Target>();
  sound->sound = true;
  int sid = loader.LoadFile("http://h/s.mp3", UrlTarget::Object(sound), std::nullopt, std::nullopt,
                            kStreamSound | kStreamLibrary, UrlRequester{});
  network[sid].OnDestroy(sid);
  loader.DrainMessages();
  EXPECT_EQ(sound->calls, (std::vector<std::string>{"onLoad false"}));

  // Remoting calls: with and without a status.
  for (int status : {500, 0}) {
    UrlTarget t;
    auto call = std::make_shared<Remoting>();
    t.remoting = call;
    // Remoting posts a one-byte body. A status of 0 means the loop posts none, which gives the
    // "HTTP: Failed" description.
    int rid = loader.LoadFile("http://h/gateway", t, std::vector<uint8_t>{1}, std::nullopt,
                              kStreamRemoting, UrlRequester{});
    if (status) network[rid].OnHttpStatus(rid, status);
    network[rid].OnDestroy(rid);
    loader.DrainMessages();
    EXPECT_EQ(call->calls, std::vector<std::string>{status ? "HTTP: Status 500" : "HTTP: Failed"});
  }
}

TEST_F(UrlLoaderTest, NetworkMoviesNeverReadLocalFiles) {
  UrlRequester fromWeb{6, "http://example.org/m.qmv"};
  auto target = std::make_shared<Target>();
  std::string local = FileWith("secret.txt", "password=1");
  loader.LoadFile(local, UrlTarget::Object(target), std::nullopt, std::nullopt, kStreamVariables,
                  fromWeb);
  EXPECT_EQ(target->calls, (std::vector<std::string>{"data undefined"}));
  // Nor by way of a redirect that ends at a file.
  auto redirected = std::make_shared<Target>();
  int id = loader.LoadFile("http://example.org/r", UrlTarget::Object(redirected), std::nullopt,
                           std::nullopt, kStreamVariables, fromWeb);
  network[id].OnHttpStatus(id, 200);
  network[id].OnNewStream(id);
  network[id].OnCheckFinalUrl(id, local);
  // One byte of body is written so there is data the loader has to hold back, not merely an empty
  // delivery.
  network[id].OnWrite(id, reinterpret_cast<const uint8_t*>("x"), 1);
  network[id].OnClose(id);
  loader.DrainMessages();
  EXPECT_EQ(LastOf(redirected->calls), "data undefined");
  // A local movie may.
  auto ok = std::make_shared<Target>();
  loader.LoadFile(local, UrlTarget::Object(ok), std::nullopt, std::nullopt, kStreamVariables,
                  UrlRequester{6, "file:///home/m.qmv"});
  EXPECT_EQ(LastOf(ok->calls), "data password=1");
}

// The final-URL check is given the redirect's host and path but the query that was requested (q=1,
// not z=2). Its answer alone decides whether the body or a failure reaches the target.
TEST_F(UrlLoaderTest, FinalUrlIsCheckedWithTheRequestedQuery) {
  UrlRequester requester{6, "http://a.example/m.qmv"};
  for (bool allowed : {true, false}) {
    script.allowFinal = allowed;
    script.calls.clear();
    auto target = std::make_shared<Target>();
    int id = loader.LoadFile("http://a.example/x?q=1", UrlTarget::Object(target), std::nullopt,
                             std::nullopt, kStreamVariables, requester);
    network[id].OnHttpStatus(id, 200);
    network[id].OnNewStream(id);
    network[id].OnCheckFinalUrl(id, "http://b.example/y?z=2");
    network[id].OnContentLength(id, 1);
    network[id].OnWrite(id, reinterpret_cast<const uint8_t*>("v"), 1);
    network[id].OnClose(id);
    loader.DrainMessages();
    EXPECT_EQ(script.calls, std::vector<std::string>{"final http://b.example/y?q=1"});
    EXPECT_EQ(LastOf(target->calls), allowed ? "data v" : "data undefined");
  }
}

// A JPEG loaded into a level becomes a one-frame movie whose frame rect is in twips, 20 per pixel:
// 32 x 24 pixels gives {0, 640, 0, 480}.
TEST_F(UrlLoaderTest, JpegIntoALevelIsAOneFrameMovie) {
  loader.GetURL(Request(FileWith("photo.jpg", Jpeg(32, 24)), "_level1"));
  LoadedMovie* level1 = player.FindLevel(1);
  ASSERT_NE(level1, nullptr);
  EXPECT_EQ(level1->error(), 0);
  EXPECT_EQ(level1->frame_count(), 1);
  EXPECT_EQ(level1->frame_rect(), (Rect{0, 32 * 20, 0, 24 * 20}));
  EXPECT_TRUE(level1->complete());
  // A file that only claims to be a JPEG shows nothing.
  loader.GetURL(Request(FileWith("bad.jpg", std::vector<uint8_t>{0xFF, 0xD8, 0x00, 0x01}), "_level2"));
  ASSERT_NE(player.FindLevel(2), nullptr);
  EXPECT_FALSE(player.FindLevel(2)->header_parsed());
}

// Unloading a clip under a level 0 below version 6 leaves the empty clip; the empty
// address does not become level 0's own movie loaded into it.
TEST_F(UrlLoaderTest, UnloadingAClipLoadsNothing) {
  clips.existing.insert("_root.photo");
  player.level0().set_url("http://h/main.qmv");
  ASSERT_LT(player.level0().version(), 6);
  // An empty URL with kStreamClipPath only empties the clip: there is no ReplaceWithMovie call and
  // no fetch.
  loader.GetURL(Request("", "_root.photo", kStreamClipPath));
  EXPECT_EQ(clips.calls, (std::vector<std::string>{"empty _root.photo"}));
  EXPECT_TRUE(network.started.empty());
  EXPECT_EQ(loader.live_streams(), 0u);
}

// MP3 files need the sound decoder, which the player does not have yet: a sound
// object's load of one ends in onLoad(false).
TEST_F(UrlLoaderTest, Mp3SoundLoadsFailCleanly) {
  std::vector<uint8_t> mp3;
  // Two identical 417-byte frames, each a three-byte header followed by zeros.
  for (int f = 0; f < 2; ++f) {
    std::vector<uint8_t> frame(417, 0);  // MPEG-1 layer III, 128 kbit/s, 44.1 kHz
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    mp3.insert(mp3.end(), frame.begin(), frame.end());
  }
  auto sound = std::make_shared<Target>();
  sound->sound = true;
  loader.LoadFile(FileWith("sound.mp3", mp3), UrlTarget::Object(sound), std::nullopt, std::nullopt,
                  kStreamSound | kStreamLibrary, UrlRequester{});
  // LastOf is only meaningful when something was delivered, so an empty log fails here instead.
  ASSERT_FALSE(sound->calls.empty());
  EXPECT_EQ(LastOf(sound->calls), "onLoad false");
  EXPECT_EQ(loader.live_streams(), 0u);
}

// A JPEG into a clip first empties the clip, then places the one-frame movie, then raises data and
// load. 10 x 20 pixels is {0, 200, 0, 400} in twips.
TEST_F(UrlLoaderTest, JpegIntoAClipReplacesTheClip) {
  clips.existing.insert("_root.photo");
  loader.GetURL(Request(FileWith("clip.jpg", Jpeg(10, 20)), "_root.photo", kStreamClipPath));
  EXPECT_EQ(clips.calls, (std::vector<std::string>{"empty _root.photo", "movie _root.photo",
                                                   "data", "load"}));
  ASSERT_TRUE(clips.placed);
  EXPECT_EQ(clips.placed->frame_count(), 1);
  EXPECT_EQ(clips.placed->frame_rect(), (Rect{0, 200, 0, 400}));

  // A path that names no clip is dropped without a fetch.
  clips.calls.clear();
  loader.GetURL(Request("http://h/x.jpg", "_root.nothing", kStreamClipPath));
  EXPECT_TRUE(clips.calls.empty());
  EXPECT_TRUE(network.started.empty());

  // A clip that is a level's root: the level is unloaded and the load goes there.
  player.GetLevel(6, false);
  clips.existing.insert("_level6");
  clips.levels["_level6"] = 6;
  loader.GetURL(Request(FileWith("l6.qmv", Movie(1)), "_level6", kStreamClipPath));
  ASSERT_NE(player.FindLevel(6), nullptr);
  EXPECT_TRUE(player.FindLevel(6)->complete());
}

// QueueURL only defers the request: nothing runs until Poll, and one Poll empties the queue. The
// asfunction call splits at the first comma into a name and an argument, so "onPick,item 3,more"
// becomes onPick("item 3,more"), and it runs even though requests are refused; the refused data
// load answers its target with failure.
TEST_F(UrlLoaderTest, PendingQueueRunsOncePerPoll) {
  auto refused = std::make_shared<Target>();
  GetUrlRequest call = Request("asfunction:onPick,item 3,more", "");
  GetUrlRequest load = Request("http://h/data.txt", "", kStreamVariables);
  load.targetObject = refused;
  loader.QueueURL(call);
  loader.QueueURL(load);
  EXPECT_TRUE(script.calls.empty());
  script.allowRequests = false;
  loader.Poll(0);
  EXPECT_EQ(script.calls, std::vector<std::string>{"call onPick(item 3,more)"});
  EXPECT_EQ(refused->calls, std::vector<std::string>{"data undefined"});
  EXPECT_EQ(loader.pending_count(), 0u);

  // Requests still queued when the player goes are answered as failed.
  auto late = std::make_shared<Target>();
  load.targetObject = late;
  loader.QueueURL(load);
  // Reset answers requests that are still queued with failure instead of dropping them silently.
  loader.Reset();
  EXPECT_EQ(late->calls, std::vector<std::string>{"data undefined"});
}

// A product download delivers the whole body in one SetData call, with position and length both
// equal to its size. A missing file gives an empty body with position and length of -1, and level
// 0 receives none of the bytes.
TEST_F(UrlLoaderTest, ProductDownloadGetsTheWholeBody) {
  struct Download : ProductDownloadTarget {
    std::vector<uint8_t> data;
    int64_t position = 0, length = 0;
    void SetData(std::vector<uint8_t> b) override { data = std::move(b); }
    void SetPosition(int64_t p) override { position = p; }
    void SetLength(int64_t l) override { length = l; }
  };
  struct WithDownload : Script {
    Download download;
    ProductDownloadTarget* ProductDownload() override { return &download; }
  } withDownload;
  // withDownload is local to this test, so the loader is pointed back at the fixture's script
  // before the test returns, leaving no hook to a destroyed object.
  loader.set_script_hooks(&withDownload);
  std::vector<uint8_t> body(70000);
  // i * 13 truncated to a byte gives a pattern that changes at every position, so a reordered or
  // shifted body fails the comparison.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i * 13);
  loader.LoadFile(FileWith("setup.bin", body), UrlTarget::Level(0), std::nullopt, std::nullopt,
                  kStreamProductDownload, UrlRequester{});
  EXPECT_EQ(withDownload.download.data, body);
  EXPECT_EQ(withDownload.download.position, 70000);
  EXPECT_EQ(withDownload.download.length, 70000);
  loader.LoadFile("file://" + Unique("gone.bin"), UrlTarget::Level(0), std::nullopt,
                  std::nullopt, kStreamProductDownload, UrlRequester{});
  EXPECT_TRUE(withDownload.download.data.empty());
  EXPECT_EQ(withDownload.download.position, -1);
  EXPECT_EQ(withDownload.download.length, -1);
  EXPECT_EQ(player.level0().bytes_present(), 0);
  loader.set_script_hooks(&script);
}

// A server's claimed length only sizes the first block, and never past kMaxInitialBytes. Growth
// traced: Expect(100) plus 100 bytes gives a capacity of 100. One more byte needs more room and
// grows by max(100/5, 1) = 20 to reach 120. Adding 50 then needs 151, so it grows by max(120/5,
// 50) = 50 to reach 170.
TEST(StreamPrebuffer, ExpectedLengthOnlySizesTheFirstBlockUpToACap) {
  StreamPrebuffer b;
  b.Expect(int64_t{1} << 40);  // a server's claim
  uint8_t bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_TRUE(b.Append(bytes, sizeof bytes));
  EXPECT_LE(b.capacity(), StreamPrebuffer::kMaxInitialBytes);
  // Growth by a fifth or by the incoming block, whichever is more.
  StreamPrebuffer g;
  g.Expect(100);
  std::vector<uint8_t> block(100, 7);
  ASSERT_TRUE(g.Append(block.data(), 100));
  EXPECT_EQ(g.capacity(), 100u);
  ASSERT_TRUE(g.Append(block.data(), 1));
  EXPECT_EQ(g.capacity(), 120u);
  ASSERT_TRUE(g.Append(block.data(), 50));
  EXPECT_EQ(g.capacity(), 170u);
  EXPECT_EQ(g.size(), 151u);
  // Past the limit the bytes are refused, never silently skipped.
  EXPECT_FALSE(g.Append(block.data(), StreamPrebuffer::kMaxPrebufferBytes));
  EXPECT_EQ(g.size(), 151u);
}

}  // namespace
}  // namespace vesper
