// The loader with the real fetchers against a local HTTP server: a slow movie starts on
// its first frame, a 404 reaches its target as status then failure, and queued requests
// travel the whole way.
#include <gtest/gtest.h>

#include <chrono>

#include "core/core_player.h"
#include "core/url_loader.h"
#include "movie/movie_builder.h"
#include "platform/curl/curl_fetcher.h"
#include "platform/headless/virtual_clock.h"
#include "platform/posix/file_fetcher.h"
#include "servers/test_server.h"
#include "support/recording_host.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::TestServer;

// Only the status and data callbacks are logged; these are the two the network tests compare.
struct Target : StreamTargetObject {
  std::vector<std::string> calls;
  void OnHttpStatus(int s) override { calls.push_back("status " + std::to_string(s)); }
  void OnData(const std::string* text) override {
    calls.push_back(text ? "data " + *text : std::string("data undefined"));
  }
};

// 5000 bytes per frame makes the three-frame movie large enough that its transfer is still under
// way when the loader first drains.
std::vector<uint8_t> Movie(int frames) {
  MovieBuilder b;
  for (int i = 0; i < frames; ++i) {
    b.Tag(TagCode::DefineShape, std::vector<uint8_t>(5000, 3), TagForm::Long);
    b.ShowFrame();
  }
  return b.Build();
}

class NetworkLoading : public ::testing::Test {
 protected:
  NetworkLoading() : player(host, clock), loader(player, files, network, queue) {}

  // Runs once for the suite: it makes a per-process directory, writes movie.qmv there and starts
  // the server script rooted at it. Each test that needs the server checks ok() before relying on
  // it.
  static void SetUpTestSuite() {
    root_ = ::testing::TempDir() + "vesper_net_loading_" + std::to_string(getpid());
    std::system(("mkdir -p " + root_).c_str());
    testing_support::WriteFile(root_ + "/movie.qmv", Movie(3));
    server_ = new TestServer("http_server.py", {"--root", root_});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // Drains stream messages until `done` or ten seconds pass.
  template <typename F>
  void DrainUntil(F done) {
    // Each pass waits up to 50 ms for a message and then drains, so done is checked again at least
    // every 50 ms. A timeout returns quietly and leaves the failure to the caller's expectations.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      queue.WaitForMessage(std::chrono::milliseconds(50));
      loader.DrainMessages();
    }
  }

  RecordingHost host;
  VirtualClock clock;
  CorePlayer player;
  StreamMessageQueue queue;
  PosixFileFetcher files;
  CurlUrlFetcher network;
  UrlLoader loader;
  static inline std::string root_;
  static inline TestServer* server_ = nullptr;
};

TEST_F(NetworkLoading, SlowMovieStartsOnItsFirstFrame) {
  ASSERT_TRUE(server_->ok());
  size_t firstFrame = Movie(1).size() - 2;  // up to the first ShowFrame
  std::string url = server_->Url("http", "/slow/movie.qmv?first=" + std::to_string(firstFrame) +
                                             "&delay=1.5");
  // The query gives the server's /slow path the first-frame cut and a delay, so the player starts
  // from the first frame while the stream is still live.
  int id = loader.LoadFile(url, UrlTarget::Level(0), std::nullopt, std::nullopt, 0, UrlRequester{});
  DrainUntil([&] { return player.started(); });
  EXPECT_TRUE(player.started());
  EXPECT_FALSE(player.level0().complete());
  EXPECT_NE(loader.FindStream(id), nullptr);
  DrainUntil([&] { return loader.FindStream(id) == nullptr; });
  EXPECT_TRUE(player.level0().complete());
  EXPECT_EQ(player.level0().frame_count(), 3);
  EXPECT_EQ(loader.LevelUrl(0), url);
  EXPECT_EQ(player.level0().final_url(), url);
}

TEST_F(NetworkLoading, RedirectedMovieKnowsWhereItCameFrom) {
  // The user name and password in the URL must not appear in either URL the level records: url()
  // is the requested address without them, and final_url() is where the redirect ended.
  std::string requested = "http://user:pw@127.0.0.1:" + std::to_string(server_->port()) +
                          "/redirect?to=/files/movie.qmv";
  int id = loader.LoadFile(requested, UrlTarget::Level(1), std::nullopt, std::nullopt, 0,
                           UrlRequester{});
  DrainUntil([&] { return loader.FindStream(id) == nullptr; });
  LoadedMovie* level1 = player.FindLevel(1);
  ASSERT_NE(level1, nullptr);
  EXPECT_TRUE(level1->complete());
  EXPECT_EQ(level1->url(), server_->Url("http", "/redirect?to=/files/movie.qmv"));
  EXPECT_EQ(level1->final_url(), server_->Url("http", "/files/movie.qmv"));
}

TEST_F(NetworkLoading, NotFoundReportsItsStatusThenFails) {
  auto target = std::make_shared<Target>();
  GetUrlRequest r;
  r.url = server_->Url("http", "/status/404");
  r.targetObject = target;
  r.flags = kStreamVariables;
  loader.QueueURL(r);
  loader.Poll(0);
  // rfind(..., 0) == 0 is a prefix test, so waiting stops at the first data delivery, whether it
  // succeeds or fails.
  DrainUntil([&] { return !target->calls.empty() && target->calls.back().rfind("data", 0) == 0; });
  EXPECT_EQ(target->calls, (std::vector<std::string>{"status 404", "data undefined"}));
}

TEST_F(NetworkLoading, PostedVariablesComeBackWithTheHeadersTheServerSaw) {
  auto target = std::make_shared<Target>();
  GetUrlRequest r;
  r.url = server_->Url("http", "/echo");
  r.targetObject = target;
  r.flags = kStreamVariables;
  std::string body = "name=Ann";
  r.postData = std::vector<uint8_t>(body.begin(), body.end());
  loader.GetURL(r);
  DrainUntil([&] { return target->calls.size() >= 2; });
  ASSERT_EQ(target->calls.size(), 2u);
  const std::string& echoed = target->calls[1];
  EXPECT_NE(echoed.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos);
  // 8 is the length of "name=Ann"; the echoed text carries the headers the server saw and ends
  // with the posted body.
  EXPECT_NE(echoed.find("Content-length: 8\n"), std::string::npos);
  EXPECT_EQ(echoed.substr(echoed.size() - body.size()), body);
}

TEST_F(NetworkLoading, DestroyingTheLoaderJoinsItsWorkers) {
  // The server's pause is longer than the 8-second bound, so the timing check passes only if Reset
  // cancels and joins the worker instead of waiting out the transfer.
  std::string url = server_->Url("http", "/slow/movie.qmv?first=10&delay=20");
  auto start = std::chrono::steady_clock::now();
  loader.LoadFile(url, UrlTarget::Level(2), std::nullopt, std::nullopt, 0, UrlRequester{});
  DrainUntil([&] { return player.FindLevel(2) != nullptr; });
  // The transfer is under way, its worker stalled in the server's pause: there is
  // something for the reset to cancel and join.
  ASSERT_NE(player.FindLevel(2), nullptr);
  ASSERT_EQ(network.ActiveTransfers(), 1);
  ASSERT_EQ(loader.live_streams(), 1u);
  loader.Reset();
  EXPECT_EQ(network.ActiveTransfers(), 0);
  EXPECT_EQ(loader.live_streams(), 0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
}

}  // namespace
}  // namespace vesper
