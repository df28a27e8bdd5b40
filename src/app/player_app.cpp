#include "app/player_app.h"

#include <fstream>
#include <memory>
#include <ostream>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <unistd.h>

#include "app/demo_movie.h"
#include "app/headless_host.h"
#include "core/core_player.h"
#include "core/diagnostics.h"
#include "core/url_components.h"
#include "core/url_loader.h"
#include "platform/curl/curl_fetcher.h"
#include "platform/posix/file_fetcher.h"
#include "platform/posix/posix_sockets.h"

namespace vesper {

namespace {

// Routes diagnostic texts to the --log file for the life of a run.
class LogFile {
 public:
  explicit LogFile(const std::string& path) {
    if (path.empty()) return;
    file_ = std::make_shared<std::ofstream>(path, std::ios::binary | std::ios::trunc);
    if (!*file_) {
      file_.reset();
      return;
    }
    auto file = file_;
    SetDiagnosticSink([file](std::string_view text) {
      file->write(text.data(), static_cast<std::streamsize>(text.size()));
      file->flush();
    });
  }
  ~LogFile() {
    if (file_) SetDiagnosticSink({});
  }
  bool failed(const std::string& path) const { return !path.empty() && !file_; }

 private:
  std::shared_ptr<std::ofstream> file_;
};

// The URL a movie argument stands for: URLs as they are, local paths as "file://" URLs
// with an absolute path.
std::string MovieArgumentUrl(const std::string& arg) {
  if (!UrlScheme(arg).empty() && ParseUrl(arg).kind != UrlKind::None) return arg;
  if (!arg.empty() && arg.front() == '/') return LocalPathToFileUrl(arg);
  char cwd[4096];
  std::string base = getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
  return LocalPathToFileUrl(base + "/" + arg);
}

// Everything that loads from outside: fetchers, the queue their workers post to, and the
// loader on the main thread. Members are destroyed in reverse: the loader first, then
// the fetchers (joining every worker), then the queue.
struct Loading {
  explicit Loading(CorePlayer& player, CurlFetcherOptions options)
      : network(std::move(options)), loader(player, files, network, queue) {}
  StreamMessageQueue queue;
  PosixFileFetcher files;
  CurlUrlFetcher network;
  UrlLoader loader;
};

// Loads the starting movie into level 0 and waits until it starts playing or its stream
// ends. Returns false with `error` set when there is no movie to play at all.
bool LoadStartMovie(CorePlayer& player, Loading& loading, const CommandLine& cl,
                    std::string& error) {
  if (cl.movie.empty()) {
    player.GetLevel(0, false);
    std::vector<uint8_t> demo = BuiltInDemoMovie();
    player.PushLevelData(0, demo.data(), demo.size());
    player.FinishLevelData(0);
    return true;
  }
  const std::string url = MovieArgumentUrl(cl.movie);
  const std::string shown = StripUrlCredentials(cl.movie);
  if (ParseUrl(url).kind == UrlKind::File) {
    std::optional<std::string> path = FileUrlToLocalPath(url);
    if (!path) {
      error = "cannot open '" + shown + "': not a local file address";
      return false;
    }
    FILE* f = std::fopen(path->c_str(), "rb");
    if (!f) {
      error = "cannot open '" + *path + "': " + std::strerror(errno);
      return false;
    }
    std::fclose(f);
  }
  StreamOutcome outcome;
  bool ended = false;
  loading.loader.set_outcome_observer([&](const StreamOutcome& o) {
    outcome = o;
    ended = true;
  });
  int id = loading.loader.LoadFile(url, UrlTarget::Level(0), std::nullopt, std::nullopt, 0,
                                   UrlRequester{});
  while (id != 0 && !ended && !player.started()) {
    loading.queue.WaitForMessage(std::chrono::milliseconds(100));
    loading.loader.DrainMessages();
  }
  loading.loader.set_outcome_observer({});
  const LoadedMovie& movie = player.level0();
  if (movie.error() != 0) {
    error = "'" + shown + "' is " + movie.error_text();
    return false;
  }
  if (movie.header_parsed()) return true;
  if (id == 0 || (ended && !outcome.success && outcome.bytesReceived == 0)) {
    error = "cannot open '" + shown + "'";
    if (outcome.httpStatus != 0) error += ": HTTP status " + std::to_string(outcome.httpStatus);
    return false;
  }
  error = "'" + shown + "' is not a movie: it ends before the movie header";
  return false;
}

}  // namespace

int RunPlayer(const CommandLine& cl, std::ostream& out, std::ostream& err) {
  LogFile log(cl.logPath);
  if (log.failed(cl.logPath)) {
    err << "vesper: cannot write the log file '" << cl.logPath << "'\n";
    return 2;
  }
  ClientSize client{cl.width.value_or(0), cl.height.value_or(0)};
  HeadlessHost host(client);
  CorePlayer player(host, host.clock());
  if (!cl.quality.empty()) player.SetQualityByName(cl.quality);
  CurlFetcherOptions fetchOptions;
  if (const char* ca = std::getenv("SSL_CERT_FILE")) fetchOptions.caFile = ca;
  Loading loading(player, fetchOptions);
  PosixSocketService sockets;

  std::string error;
  if (!LoadStartMovie(player, loading, cl, error)) {
    err << "vesper: " << error << "\n";
    return 1;
  }
  LoadedMovie& movie = player.level0();
  if (!cl.width) {
    host.set_client_size(
        ClientSize{movie.frame_rect().WidthPixels(), movie.frame_rect().HeightPixels()});
    player.ApplyView(2);
  }
  // Without --frames a headless run plays the movie's frames once.
  int frames = cl.frames.value_or(std::max(1, movie.frame_count()));
  for (int i = 0; i < frames && !host.quit_requested(); ++i) {
    // While a stream is still arriving, give it up to one frame of real time, so that
    // the virtual clock does not run far ahead of a slow server.
    if (loading.loader.live_streams() > 0) {
      loading.queue.WaitForMessage(std::chrono::milliseconds(movie.frame_interval_ms()));
    }
    loading.loader.DrainMessages();
    sockets.PollAll();
    player.Tick(true);
    host.clock().Advance(movie.frame_interval_ms());
  }
  return 0;
}

}  // namespace vesper
