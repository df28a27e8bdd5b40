// One player per user and program name: a second start hands its movie to the running
// player through a Unix socket that only the same user can reach (the folder is private
// and every peer's credentials are checked).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vesper {

// $XDG_RUNTIME_DIR/vesper/<name>.sock when that is a private folder of this user, else
// /tmp/vesper-<uid>/<name>.sock (created 0700). `name` is the window title; characters
// other than letters, digits, "-", "_" and "." become "_".
std::string SingleInstanceSocketPath(const std::string& name);

class SingleInstanceServer {
 public:
  ~SingleInstanceServer();
  // Listens on `path`. Returns null when another player already listens there (or the
  // socket cannot be made); a socket left behind by a dead player is replaced.
  static std::unique_ptr<SingleInstanceServer> Listen(const std::string& path);

  int fd() const { return fd_; }
  // Accepts waiting connections without blocking and returns the movie addresses sent by
  // peers of this user; other peers are dropped unread.
  std::vector<std::string> TakeRequests();

 private:
  explicit SingleInstanceServer(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
};

// Sends `movie` (may be empty: just come to the front) to the player listening on
// `path`. False when none answers.
bool SendToRunningInstance(const std::string& path, const std::string& movie);

}  // namespace vesper
