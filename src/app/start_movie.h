// The movie a run starts with: the command line's path or URL, else the movie appended to
// the executable (a projector), else the built-in demo movie.
#pragma once

#include <string>

#include "app/network_loading.h"
#include "base/error.h"
#include "core/core_player.h"
#include "platform/posix/projector.h"

namespace vesper {

struct StartMovie {
  enum class Kind { Url, Appended, Demo };
  Kind kind = Kind::Demo;
  std::string url;         // Kind::Url
  std::string executable;  // Kind::Appended: the file the movie is appended to
  AppendedMovie appended;
};

// `movieArgument` is the command line's movie (quotes already stripped), or empty.
StartMovie ChooseStartMovie(const std::string& movieArgument, const std::string& executable);

// Opens the movie into level 0 (resetting the player); paths and URLs go through
// `loading`. Fails, in one line, when a named movie cannot be read at all; a projector
// whose appended movie is unreadable leaves the player empty and succeeds.
Status LoadStartMovie(CorePlayer& player, NetworkLoading& loading, const StartMovie& start);

// The window title: the executable's file name without its folder (and without an
// ".exe" ending); the short application title when there is none.
std::string WindowTitleFor(const std::string& executable);

}  // namespace vesper
