// A virtual X display (Xvfb) for end-to-end tests of the desktop player: starts it,
// starts players on it with a private runtime and config folder, finds their windows
// with xdotool and reads window pixels with Xlib.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/png_file.h"
#include "support/run_program.h"

extern char** environ;

namespace vesper::testing_support {

class DesktopSession {
 public:
  // `depth`: bits per pixel of the virtual screen (8, 16 or 24).
  explicit DesktopSession(int depth = 24) {
    // A window that goes away while it is read is a failed read, not the end of the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0) return;
    for (int n = 91; n < 130 && xvfb_ <= 0; ++n) {
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
      display_ = ":" + std::to_string(n);
      xvfb_ = Spawn({"/usr/bin/Xvfb", display_, "-nolisten", "tcp", "-screen", "0", "1024x768x" + std::to_string(depth)},
                    {}, "/dev/null");
      for (int i = 0; i < 100 && !x_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int st = 0;
        if (waitpid(xvfb_, &st, WNOHANG) == xvfb_) {
          xvfb_ = -1;  // display taken after all: try the next one
          break;
        }
        // Two sessions started together may both try this number: only connect once the
        // lock file names our own server, so we never talk to the other session's display.
        if (LockOwner(n) == xvfb_) x_ = XOpenDisplay(display_.c_str());
      }
    }
    home_ = TempPath("desktop_home_" + std::to_string(getpid()));
    mkdir(home_.c_str(), 0700);
    mkdir((home_ + "/run").c_str(), 0700);
    mkdir((home_ + "/config").c_str(), 0700);
  }

  ~DesktopSession() {
    for (pid_t p : players_) Stop(p);
    if (x_) XCloseDisplay(x_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
  }

  bool ok() const { return x_ != nullptr; }

  std::vector<std::string> Env() const {
    std::vector<std::string> env = {"DISPLAY=" + display_, "XDG_RUNTIME_DIR=" + home_ + "/run",
                                    "XDG_CONFIG_HOME=" + home_ + "/config", "HOME=" + home_,
                                    "ASAN_OPTIONS=detect_leaks=0"};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return env;
  }
  // More NAME=VALUE entries for the players started from now on.
  std::vector<std::string> extraEnv;

  // Starts the program at `path` with `args`; output goes to `outputFile`.
  pid_t StartProgram(const std::string& path, const std::vector<std::string>& args,
                     const std::string& outputFile = "/dev/null") {
    std::vector<std::string> argv = {path};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_t p = Spawn(argv, Env(), outputFile);
    if (p > 0) players_.push_back(p);
    return p;
  }
  pid_t StartPlayer(const std::vector<std::string>& args, const std::string& outputFile = "/dev/null") {
    return StartProgram(std::string(VESPER_BINARY_DIR) + "/vesper", args, outputFile);
  }

  // Waits up to `ms` for the process to end; its exit status, or -1 when it did not.
  static int WaitExit(pid_t p, int ms) {
    for (int i = 0; i < ms / 20; ++i) {
      int st = 0;
      if (waitpid(p, &st, WNOHANG) == p) return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

  void Stop(pid_t p) {
    if (WaitExit(p, 0) >= 0) return;
    kill(p, SIGTERM);
    if (WaitExit(p, 3000) < 0) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
  }

  // The window whose title is exactly `title`, waiting up to `ms`; 0 when none.
  Window FindWindow(const std::string& title, int ms = 15000) {
    for (int i = 0; i < ms / 100; ++i) {
      ProgramResult r = Xdotool("search --name '^" + title + "$'");
      unsigned long id = std::strtoul(r.output.c_str(), nullptr, 10);
      if (id != 0) return static_cast<Window>(id);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
  }

  ProgramResult Xdotool(const std::string& args) {
    return RunCommand("DISPLAY=" + display_ + " /usr/bin/xdotool " + args + " 2>/dev/null");
  }

  // Window size in pixels.
  bool Size(Window w, int& width, int& height) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x_, w, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
  }

  // The pixels of a rectangle of the window, each channel widened to 8 bits by repeating
  // its top bits (a 5-bit 31 becomes 255).
  bool Grab(Window w, int x, int y, int width, int height, RgbaImage& out) {
    XSync(x_, False);
    XImage* img = XGetImage(x_, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
    if (!img) return false;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int yy = 0; yy < height; ++yy) {
      for (int xx = 0; xx < width; ++xx) {
        unsigned long p = XGetPixel(img, xx, yy);
        uint8_t* d = &out.pixels[(static_cast<size_t>(yy) * width + xx) * 4];
        d[0] = Channel(p, img->red_mask);
        d[1] = Channel(p, img->green_mask);
        d[2] = Channel(p, img->blue_mask);
        d[3] = 255;
      }
    }
    XDestroyImage(img);
    return true;
  }

  const std::string& home() const { return home_; }

 private:
  static uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0, bits = 0;
    while (!((mask >> shift) & 1)) ++shift;
    while ((mask >> (shift + bits)) & 1) ++bits;
    unsigned v = static_cast<unsigned>((pixel & mask) >> shift);
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    unsigned wide = 0;
    for (int filled = 0; filled < 8; filled += bits) wide = (wide << bits) | v;
    int total = ((8 + bits - 1) / bits) * bits;
    return static_cast<uint8_t>(wide >> (total - 8));
  }

  // The server pid written in the display's lock file, or -1.
  static pid_t LockOwner(int display) {
    std::ifstream lock("/tmp/.X" + std::to_string(display) + "-lock");
    long pid = -1;
    if (!(lock >> pid)) return -1;
    return static_cast<pid_t>(pid);
  }

  static pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
                     const std::string& outputFile) {
    // The given variables replace any of the same name.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      std::string name = entry.substr(0, entry.find('=') + 1);
      bool replaced = false;
      for (const std::string& x : extraEnv) replaced |= x.compare(0, name.size(), name) == 0;
      if (!replaced) env.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }

  std::string display_;
  pid_t xvfb_ = -1;
  Display* x_ = nullptr;
  std::string home_;
  std::vector<pid_t> players_;
};

}  // namespace vesper::testing_support
