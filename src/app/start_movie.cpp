/*
 * Chooses and loads the movie a run starts with. `ChooseStartMovie` prefers the command-line
 * argument, then a movie appended to the executable, then the built-in demo. `LoadStartMovie`
 * feeds demo or appended bytes straight into level 0 and sends only paths and URLs through
 * `NetworkLoading`. `WindowTitleFor` derives the window title from the executable's file name.
 */
#include "app/start_movie.h"

#include "app/menu_model.h"
#include "base/diagnostics.h"
#include "resources/demo_movie.h"

namespace vesper {

StartMovie ChooseStartMovie(const std::string& movieArgument, const std::string& executable) {
  StartMovie s;
  if (!movieArgument.empty()) {
    s.kind = StartMovie::Kind::Url;
    s.url = movieArgument;
    return s;
  }
  if (std::optional<AppendedMovie> m = FindAppendedMovie(executable)) {
    s.kind = StartMovie::Kind::Appended;
    s.executable = executable;
    s.appended = *m;
    return s;
  }
  s.kind = StartMovie::Kind::Demo;
  return s;
}

Status LoadStartMovie(CorePlayer& player, NetworkLoading& loading, const StartMovie& start) {
  player.GetLevel(0, false);
  switch (start.kind) {
    case StartMovie::Kind::Demo: {
      std::vector<uint8_t> demo = BuiltInDemoMovie();
      player.PushLevelData(0, demo.data(), demo.size());
      player.FinishLevelData(0);
      return Status::Ok();
    }
    case StartMovie::Kind::Appended: {
      int64_t pushed = 0;
      // Bytes are pushed as they are read. The count that actually arrived is traced against the
      // expected length, and the load returns success whatever that count is.
      ReadAppendedMovie(start.executable, start.appended, [&](const uint8_t* data, size_t size) {
        player.PushLevelData(0, data, size);
        pushed += static_cast<int64_t>(size);
      });
      player.FinishLevelData(0);
      DiagTrace("Projector movie: %lld of %lld bytes, %d frames\n", static_cast<long long>(pushed),
                static_cast<long long>(start.appended.length), player.level0().frame_count());
      return Status::Ok();
    }
    case StartMovie::Kind::Url:
      break;
  }
  return loading.OpenStartMovie(start.url);
}

std::string WindowTitleFor(const std::string& executable) {
  size_t slash = executable.rfind('/');
  if (slash == std::string::npos) return kShortAppTitle;
  std::string name = executable.substr(slash + 1);
  // Only a trailing lowercase ".exe" with something before it is removed: "app.exe" becomes "app",
  // while a name of just ".exe" stays. An empty name, from a path ending in "/", gives the short
  // title.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  return name.empty() ? std::string(kShortAppTitle) : name;
}

}  // namespace vesper
