/*
 * Starts helper programs without a shell and records each child's process id in a mutex-guarded
 * list, so that ReapChildren can later collect the ones that have exited. OpenWithDesktop is a
 * SpawnProgram call on the first executable xdg-open it finds.
 */
#include "platform/posix/process_launch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

extern char** environ;

namespace vesper {

namespace {
std::mutex g_childrenMutex;
std::vector<pid_t> g_children;
}  // namespace

Status SpawnProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // argv[0] is the program path itself; the vector ends with the null pointer that posix_spawn
  // requires.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return Error{"cannot start '" + program + "': " + std::strerror(rc)};
  std::lock_guard<std::mutex> lock(g_childrenMutex);
  g_children.push_back(pid);
  return Status::Ok();
}

void ReapChildren() {
  std::lock_guard<std::mutex> lock(g_childrenMutex);
  for (auto it = g_children.begin(); it != g_children.end();) {
    int status = 0;
    pid_t r = waitpid(*it, &status, WNOHANG);
    // A child that has exited (waitpid returns its id) or that waitpid no longer knows (negative
    // result) leaves the list; 0 means it is still running.
    if (r == *it || r < 0) {
      it = g_children.erase(it);
    } else {
      ++it;
    }
  }
}

Status OpenWithDesktop(const std::string& address) {
  for (const char* dir : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"}) {
    if (access(dir, X_OK) == 0) return SpawnProgram(dir, {address});
  }
  return Error{"xdg-open is not installed"};
}

}  // namespace vesper
