// The host of a headless run: no window and no audio device. Timers are deadlines on a
// virtual clock that advances exactly one frame interval per frame tick, so every run of
// the same movie is the same.
#pragma once

#include <string>
#include <vector>

#include "core/platform_host.h"
#include "platform/headless/virtual_clock.h"

namespace vesper {

class HeadlessHost : public PlatformHost {
 public:
  explicit HeadlessHost(ClientSize client) : client_(client) {}

  VirtualClock& clock() { return clock_; }
  void set_client_size(ClientSize size) { client_ = size; }
  bool timers_running() const { return timersRunning_; }
  int frame_period_ms() const { return framePeriodMs_; }
  bool quit_requested() const { return quitRequested_; }
  int draws() const { return draws_; }

  bool StartTimers(int framePeriodMs, int caretPeriodMs) override;
  void StopTimers() override;
  void DrawDirtyNow() override { ++draws_; }
  void InvalidateWindow() override {}
  ClientSize GetClientSize() override { return client_; }
  void SetCursor(CursorKind kind) override {}
  void FillWindow(const RGBA& color) override {}
  // Nobody is there to answer: a script that runs too long is stopped.
  bool AskAbortSlowScript() override { return true; }
  void OpenUrlInBrowser(const std::string& url, const std::string& target) override {}
  void HostCommand(const std::string& command, const std::string& argument) override;

 private:
  VirtualClock clock_;
  ClientSize client_;
  bool timersRunning_ = false;
  int framePeriodMs_ = 0;
  bool quitRequested_ = false;
  int draws_ = 0;
};

}  // namespace vesper
