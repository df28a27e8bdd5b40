/*
 * Keeps the headless host's timer and quit state as plain flags that the run loop reads back;
 * nothing here waits or draws.
 */
#include "app/headless_host.h"

#include "core/diagnostics.h"

namespace vesper {

bool HeadlessHost::StartTimers(int framePeriodMs, int caretPeriodMs) {
  timersRunning_ = true;
  framePeriodMs_ = framePeriodMs;
  return true;
}

void HeadlessHost::StopTimers() { timersRunning_ = false; }

void HeadlessHost::HostCommand(const std::string& command, const std::string& argument) {
  DiagTrace("HostCommand %s %s\n", command.c_str(), argument.c_str());
  // Any other command is only traced.
  if (command == "quit") quitRequested_ = true;
}

}  // namespace vesper
