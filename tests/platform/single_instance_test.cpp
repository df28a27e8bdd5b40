// The per-user socket through which a second player hands its movie to the first.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "platform/posix/single_instance.h"
#include "support/run_program.h"

namespace vesper {
namespace {

std::string PrivateDir(const std::string& name) {
  std::string dir = testing_support::TempPath(name);
  mkdir(dir.c_str(), 0700);
  chmod(dir.c_str(), 0700);
  return dir;
}

std::vector<std::string> WaitForRequests(SingleInstanceServer& server, size_t count) {
  std::vector<std::string> all;
  for (int i = 0; i < 200 && all.size() < count; ++i) {
    for (std::string& r : server.TakeRequests()) all.push_back(r);
    if (all.size() < count) usleep(10000);
  }
  return all;
}

TEST(SingleInstance, SecondPlayerHandsItsMovieOver) {
  std::string path = PrivateDir("si1") + "/player.sock";
  auto server = SingleInstanceServer::Listen(path);
  ASSERT_TRUE(server);
  EXPECT_FALSE(SingleInstanceServer::Listen(path));  // one listener at a time

  std::thread second([&] { EXPECT_TRUE(SendToRunningInstance(path, "/movies/a b.qmv")); });
  std::vector<std::string> got = WaitForRequests(*server, 1);
  second.join();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], "/movies/a b.qmv");

  EXPECT_TRUE(SendToRunningInstance(path, ""));  // just come to the front
  EXPECT_EQ(WaitForRequests(*server, 1), (std::vector<std::string>{""}));

  server.reset();  // the socket file goes with the server
  EXPECT_NE(access(path.c_str(), F_OK), 0);
  EXPECT_FALSE(SendToRunningInstance(path, "x"));
}

TEST(SingleInstance, ASocketLeftByADeadPlayerIsReplaced) {
  std::string path = PrivateDir("si2") + "/player.sock";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  unlink(path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);  // bound, never listened: what a crashed player leaves
  EXPECT_FALSE(SendToRunningInstance(path, "x"));
  auto server = SingleInstanceServer::Listen(path);
  ASSERT_TRUE(server);
  EXPECT_TRUE(SendToRunningInstance(path, "y"));
  EXPECT_EQ(WaitForRequests(*server, 1), (std::vector<std::string>{"y"}));
}

TEST(SingleInstance, RefusesFoldersOthersCanReach) {
  std::string open = testing_support::TempPath("si_open");
  mkdir(open.c_str(), 0777);
  chmod(open.c_str(), 0777);
  EXPECT_FALSE(SingleInstanceServer::Listen(open + "/player.sock"));
}

// Puts XDG_RUNTIME_DIR back as it was when it goes, and removes the shared fallback
// folder under /tmp when the test made it (rmdir: never a folder something else uses).
class RuntimeDirGuard {
 public:
  RuntimeDirGuard() {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) saved_ = old;
    fallbackExisted_ = access(fallback().c_str(), F_OK) == 0;
  }
  ~RuntimeDirGuard() {
    if (saved_) {
      setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    if (!fallbackExisted_) rmdir(fallback().c_str());
  }
  RuntimeDirGuard(const RuntimeDirGuard&) = delete;
  RuntimeDirGuard& operator=(const RuntimeDirGuard&) = delete;
  static std::string fallback() { return "/tmp/vesper-" + std::to_string(getuid()); }

 private:
  std::optional<std::string> saved_;
  bool fallbackExisted_ = false;
};

TEST(SingleInstance, SocketPathIsPrivateAndNamedSafely) {
  RuntimeDirGuard guard;
  std::string runtime = PrivateDir("si_runtime");
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  EXPECT_EQ(SingleInstanceSocketPath("my player/../x"), runtime + "/vesper/my_player_.._x.sock");
  struct stat st{};
  ASSERT_EQ(stat((runtime + "/vesper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A runtime folder others can write to is not used.
  std::string open = testing_support::TempPath("si_open_runtime");
  mkdir(open.c_str(), 0777);
  chmod(open.c_str(), 0777);
  setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
  EXPECT_EQ(SingleInstanceSocketPath("p"), RuntimeDirGuard::fallback() + "/p.sock");
}

}  // namespace
}  // namespace vesper
