// A PlatformHost that records every call, for tests of the player core and of anything
// that talks to the host.
#pragma once

#include <string>
#include <vector>

#include "platform/platform_host.h"

namespace vesper {

// Stands in for the platform host by appending one text line per call, naming it and its
// arguments, to `calls` in call order, so a test can check the sequence or count entries.
// GetClientSize records nothing. The answers the host gives come from public fields that a test
// sets before driving the code: `client`, `timersAccepted` and `abortAnswer`.
class RecordingHost : public PlatformHost {
 public:
  std::vector<std::string> calls;
  ClientSize client{240, 268};
  bool timersAccepted = true;
  bool abortAnswer = false;
  int framePeriodMs = 0, caretPeriodMs = 0;

  bool StartTimers(int framePeriod, int caretPeriod) override {
    framePeriodMs = framePeriod;
    caretPeriodMs = caretPeriod;
    // For example, StartTimers(83, 500) records "StartTimers 83 500", and the periods stay
    // readable afterwards.
    calls.push_back("StartTimers " + std::to_string(framePeriod) + " " + std::to_string(caretPeriod));
    return timersAccepted;
  }
  void StopTimers() override { calls.push_back("StopTimers"); }
  void DrawDirtyNow() override { calls.push_back("DrawDirtyNow"); }
  void InvalidateWindow() override { calls.push_back("InvalidateWindow"); }
  ClientSize GetClientSize() override { return client; }
  void SetCursor(CursorKind kind) override {
    // The cursor kind is recorded as its integer value.
    calls.push_back("SetCursor " + std::to_string(static_cast<int>(kind)));
  }
  // Only the call is recorded, not the colour.
  void FillWindow(const RGBA& c) override { calls.push_back("FillWindow"); }
  bool AskAbortSlowScript() override {
    calls.push_back("AskAbortSlowScript");
    return abortAnswer;
  }
  void OpenUrlInBrowser(const std::string& url, const std::string& target) override {
    calls.push_back("OpenUrlInBrowser " + url + " " + target);
  }
  void HostCommand(const std::string& command, const std::string& argument) override {
    calls.push_back("HostCommand " + command + " " + argument);
  }
  void MovieSizeKnown(int width, int height) override {
    calls.push_back("MovieSizeKnown " + std::to_string(width) + "x" + std::to_string(height));
  }

  // Matches whole entries exactly, so Count("StartTimers") finds no "StartTimers 83 500" entry.
  int Count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
};

}  // namespace vesper
