#include "app/player_app.h"

#include <fstream>
#include <memory>
#include <ostream>

#include "app/demo_movie.h"
#include "app/headless_host.h"
#include "app/movie_source.h"
#include "core/core_player.h"
#include "core/diagnostics.h"
#include "movie/display_stage.h"
#include "movie/display_tree_dump.h"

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

// Loads the starting movie into level 0. Returns false with `error` set when there is
// no movie to play at all.
bool LoadStartMovie(CorePlayer& player, const CommandLine& cl, std::string& error) {
  player.GetLevel(0, false);
  if (cl.movie.empty()) {
    std::vector<uint8_t> demo = BuiltInDemoMovie();
    player.PushLevelData(0, demo.data(), demo.size());
    player.FinishLevelData(0);
    return true;
  }
  if (IsNetworkUrl(cl.movie)) {
    error = "cannot open '" + cl.movie + "': network addresses are not supported yet";
    return false;
  }
  // Imports resolve relative to the movie's own location.
  player.level0().characters().url = FileUrlToPath(cl.movie);
  bool ok = ReadMovieFile(
      cl.movie, [&](const uint8_t* data, size_t size) { player.PushLevelData(0, data, size); },
      error);
  if (!ok) return false;
  player.FinishLevelData(0);
  const LoadedMovie& movie = player.level0();
  if (movie.error() != 0) {
    error = "'" + cl.movie + "' is " + movie.error_text();
    return false;
  }
  if (!movie.header_parsed()) {
    error = "'" + cl.movie + "' is not a movie: it ends before the movie header";
    return false;
  }
  return true;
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

  std::string error;
  if (!LoadStartMovie(player, cl, error)) {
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
    player.Tick(true);
    host.clock().Advance(movie.frame_interval_ms());
  }
  if (cl.dumpTree) DumpDisplayTree(player.display_stage().stage(), out);
  return 0;
}

}  // namespace vesper
