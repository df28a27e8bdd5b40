/*
 * Stands in for a window. Timers are only flagged, draws go to an off-screen buffer made at the
 * client size, and host commands are traced and then dispatched back into the private
 * HostCommandTarget methods.
 */
#include "platform/headless/headless_host.h"

#include "base/diagnostics.h"
#include "platform/headless/png_file.h"

namespace vesper {

bool HeadlessHost::StartTimers(int framePeriodMs, int caretPeriodMs) {
  timersRunning_ = true;
  framePeriodMs_ = framePeriodMs;
  return true;
}

void HeadlessHost::StopTimers() { timersRunning_ = false; }

void HeadlessHost::set_client_size(ClientSize size) {
  client_ = size;
  buffer_.reset();  // made again at the new size on the next draw
  invalid_ = true;
}

OffscreenBuffer* HeadlessHost::EnsureBuffer() {
  if (!buffer_) {
    buffer_ = OffscreenBuffer::Create(client_.width, client_.height, pixelFormat_);
    // The white fill means a snapshot taken before any paint is white rather than the buffer's
    // zeroed bytes.
    if (buffer_) buffer_->Fill(RGBA{255, 255, 255, 255});
  }
  return buffer_.get();
}

void HeadlessHost::DrawDirtyNow() {
  ++draws_;
  OffscreenBuffer* buffer = EnsureBuffer();
  if (buffer && painter_) painter_(*buffer);
  invalid_ = false;
}

void HeadlessHost::FillWindow(const RGBA& color) {
  if (OffscreenBuffer* buffer = EnsureBuffer()) buffer->Fill(color);
}

Status HeadlessHost::WriteSnapshot(const std::string& path) {
  // Drawing first when invalid makes the PNG show the latest state. The client size is passed
  // because the buffer is rounded up to a multiple of 4 pixels wide.
  if (invalid_) DrawDirtyNow();
  const OffscreenBuffer* buffer = EnsureBuffer();
  if (!buffer) return Error{"there is no window to take a snapshot of (empty client area)"};
  std::string error;
  if (!WritePng(path, *buffer, client_.width, client_.height, error)) return Error{error};
  return Status::Ok();
}

void HeadlessHost::OpenUrlInBrowser(const std::string& url, const std::string& target) {
  DiagTrace("OpenUrlInBrowser %s\n", url.c_str());
}

void HeadlessHost::HostCommand(const std::string& command, const std::string& argument) {
  DiagTrace("HostCommand %s %s\n", command.c_str(), argument.c_str());
  DispatchHostCommand(*this, command, argument);
}

void HeadlessHost::SetAllowScale(bool allow) {
  if (player_) player_->SetAllowScale(allow);
}

void HeadlessHost::ExecProgram(const std::string& name) {
  // A program that cannot be started is only traced.
  if (Status started = ExecFromHqCommandFolder(executableDir_, name); !started.ok()) {
    DiagTrace("exec: %s\n", started.error().what.c_str());
  }
}

}  // namespace vesper
