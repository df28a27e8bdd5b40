// The host of a headless run: no window and no audio device. Timers are deadlines on a
// virtual clock that advances exactly one frame interval per frame tick, so every run of
// the same movie is the same. The window is an off-screen buffer of the client size in
// any pixel format; its contents can be written as PNG.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/headless/virtual_clock.h"
#include "platform/offscreen_buffer.h"
#include "platform/platform_host.h"
#include "platform/posix/host_commands.h"

namespace vesper {


class HeadlessHost : public PlatformHost, private HostCommandTarget {
 public:
  // Script time, in milliseconds, that each 65,536 actions count for (--help says so):
  // an endless script reaches the 20-second slow-script question after about 26 million
  // actions.
  static constexpr int kScriptSliceMs = 50;

  // An empty client size means: take level 0's frame size once it is known.
  explicit HeadlessHost(ClientSize client, int pixelFormat = 7)
      : client_(client), pixelFormat_(pixelFormat), sizeFromMovie_(client.empty()) {}

  void set_player(HostedPlayer* player) { player_ = player; }
  void set_painter(WindowPainter painter) { painter_ = std::move(painter); }
  void set_slow_script_answer(bool abort) { abortSlowScripts_ = abort; }
  void set_executable_dir(std::string dir) { executableDir_ = std::move(dir); }

  VirtualClock& clock() { return clock_; }
  void set_client_size(ClientSize size);
  bool timers_running() const { return timersRunning_; }
  int frame_period_ms() const { return framePeriodMs_; }
  bool quit_requested() const { return quitRequested_; }
  int draws() const { return draws_; }
  // The window contents; null before the first draw.
  const OffscreenBuffer* buffer() const { return buffer_.get(); }
  // Creates the buffer at the client size when missing (filled white).
  OffscreenBuffer* EnsureBuffer();
  Status WriteSnapshot(const std::string& path);

  bool StartTimers(int framePeriodMs, int caretPeriodMs) override;
  void StopTimers() override;
  void DrawDirtyNow() override;
  void InvalidateWindow() override { invalid_ = true; }
  ClientSize GetClientSize() override { return client_; }
  void SetCursor(CursorKind kind) override { cursor_ = kind; }
  void FillWindow(const RGBA& color) override;
  bool AskAbortSlowScript() override { return abortSlowScripts_; }
  // The virtual clock stands still while scripts run; their work counts instead, the
  // same on every machine.
  int ScriptSliceMs() const override { return kScriptSliceMs; }
  // Nobody is there to read it: the address is only traced.
  void OpenUrlInBrowser(const std::string& url, const std::string& target) override;
  void HostCommand(const std::string& command, const std::string& argument) override;
  // Without a size of its own the window takes the movie's before its first frame runs,
  // so scripts of that frame already see the stage and screen size.
  void MovieSizeKnown(int width, int height) override {
    if (sizeFromMovie_) set_client_size(ClientSize{width, height});
  }
  CursorKind cursor() const { return cursor_; }

 private:
  // HostCommandTarget: window-only commands have nothing to change here.
  void Quit() override { quitRequested_ = true; }
  void SetFullScreen(bool on) override {}
  void SetAllowScale(bool allow) override;
  void SetSoftInputPanel(bool raised) override {}
  void ExecProgram(const std::string& name) override;
  void SetShowMenu(bool show) override {}
  void SetTrapAllKeys(bool trap) override {}

  VirtualClock clock_;
  ClientSize client_;
  int pixelFormat_;
  bool sizeFromMovie_;
  HostedPlayer* player_ = nullptr;
  WindowPainter painter_;
  std::unique_ptr<OffscreenBuffer> buffer_;
  std::string executableDir_;
  bool timersRunning_ = false;
  int framePeriodMs_ = 0;
  bool quitRequested_ = false;
  bool abortSlowScripts_ = true;
  bool invalid_ = true;
  int draws_ = 0;
  CursorKind cursor_ = CursorKind::Arrow;
};

}  // namespace vesper
