/*
 * An SDL window that shows the player's picture below an optional menu bar. The player paints into
 * an off-screen buffer that is made on demand at the client size and dropped on each client-area
 * change; Present uploads it to a streaming texture only when it changed, copies it under the menu
 * bar and draws the overlay last. The frame and caret timers are deadlines the main loop waits for
 * through MillisUntilNextTimer and then claims with the Take methods. Host commands arrive through
 * HostCommand and come back to the HostCommandTarget overrides; those that move or resize the
 * client area go through ClientAreaChanged.
 */
#include "platform/sdl/desktop_window.h"

#include <SDL.h>

#include <algorithm>

#include "base/diagnostics.h"
#include "platform/posix/process_launch.h"
#include "platform/sdl/sdl_pixel_formats.h"

namespace vesper {

Result<std::unique_ptr<DesktopWindow>> DesktopWindow::Create(const std::string& title, int width,
                                                             int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return Error{SDL_GetError()};
  }
  std::unique_ptr<DesktopWindow> w(new DesktopWindow);
  // The window is never smaller than 160 by 120 pixels.
  w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                std::max(width, 160), std::max(height, 120),
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  // With no window there is no renderer either, so both failures take the same error path;
  // dropping `w` then runs the destructor, which frees what was made and stops the video
  // subsystem.
  if (w->window_) w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  if (!w->renderer_) {
    // On a palette (8-bit) display SDL has no renderer at all.
    return Error{SDL_GetError()};
  }
  // The buffer follows the display's depth, so a 16-bit display shows the renderer's own
  // 16-bit colours.
  w->bufferFormat_ = BufferFormatForWindow(SDL_GetWindowPixelFormat(w->window_));
  // Kinds 1 to 4; kind 0 hides the pointer.
  w->cursors_[1] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  // Slot 0 stays null, since kind 0 hides the pointer.
  w->cursors_[2] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_HAND);
  w->cursors_[3] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_SIZEALL);
  w->cursors_[4] = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_IBEAM);
  return w;
}

// The texture goes before the renderer that made it, and the renderer before the window.
DesktopWindow::~DesktopWindow() {
  for (SDL_Cursor* c : cursors_) {
    if (c) SDL_FreeCursor(c);
  }
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

ClientSize DesktopWindow::GetClientSize() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  // The menu bar is taken from the window's height; a window shorter than the bar yields 0, not a
  // negative height.
  h -= client_top();
  return ClientSize{std::max(0, w), std::max(0, h)};
}

void DesktopWindow::SetClientSize(int width, int height) {
  if (fullScreen_ || width <= 0 || height <= 0) return;
  // The menu bar is added back, so 640 by 480 gives a window 640 by 502 under a 22-pixel bar.
  SDL_SetWindowSize(window_, width, height + client_top());
  ClientAreaChanged();
}

void DesktopWindow::ClientAreaChanged() {
  // The next EnsureBuffer makes a buffer at the new size; invalid_ makes the next Present draw it,
  // and the settle count repeats that picture.
  buffer_.reset();
  invalid_ = true;
  presentsToSettle_ = kPresentsAfterResize;
  if (player_) player_->ApplyView(2);
}

// ---- Timers: deadlines the main loop waits for ----

bool DesktopWindow::StartTimers(int framePeriodMs, int caretPeriodMs) {
  // Periods below 1 ms are raised to 1.
  framePeriodMs_ = std::max(1, framePeriodMs);
  caretPeriodMs_ = std::max(1, caretPeriodMs);
  Tick now = clock_.Now();
  // The first deadlines fall one period after the start.
  nextCaret_ = TickAdd(now, caretPeriodMs_);
  nextFrame_ = TickAdd(now, framePeriodMs_);
  timersRunning_ = true;
  return true;
}

void DesktopWindow::StopTimers() { timersRunning_ = false; }

int DesktopWindow::MillisUntilNextTimer() {
  if (!timersRunning_) return -1;
  Tick now = clock_.Now();
  // The nearer deadline wins, e.g. frame due in 12 ms and caret in 300 gives 12; an overdue
  // deadline gives 0.
  int wait = std::min(TickDiff(nextFrame_, now), TickDiff(nextCaret_, now));
  return std::max(0, wait);
}

bool DesktopWindow::TakeFrameTimer() {
  Tick now = clock_.Now();
  if (!timersRunning_ || TickBefore(now, nextFrame_)) return false;
  // A late loop does not queue up missed periods.
  nextFrame_ = TickAdd(now, framePeriodMs_);
  return true;
}

bool DesktopWindow::TakeCaretTimer() {
  Tick now = clock_.Now();
  if (!timersRunning_ || TickBefore(now, nextCaret_)) return false;
  nextCaret_ = TickAdd(now, caretPeriodMs_);
  return true;
}

// ---- Drawing ----

OffscreenBuffer* DesktopWindow::EnsureBuffer() {
  // Returns null when the buffer cannot be made; DrawDirtyNow and FillWindow then do nothing.
  if (buffer_) return buffer_.get();
  ClientSize c = GetClientSize();
  buffer_ = OffscreenBuffer::Create(c.width, c.height, bufferFormat_);
  if (!buffer_) return nullptr;
  // A new buffer starts white and must be uploaded.
  buffer_->Fill(RGBA{255, 255, 255, 255});
  textureStale_ = true;
  if (player_) player_->ApplyView(0);  // the whole stage is drawn into the new buffer
  return buffer_.get();
}

void DesktopWindow::DrawDirtyNow() {
  OffscreenBuffer* buffer = EnsureBuffer();
  if (!buffer) return;
  // The painter reports whether it drew; an invalidated window is uploaded again even when nothing
  // was drawn.
  if (painter_ && painter_(*buffer)) textureStale_ = true;
  if (invalid_) textureStale_ = true;
  invalid_ = false;
}

void DesktopWindow::FillWindow(const RGBA& color) {
  if (OffscreenBuffer* buffer = EnsureBuffer()) {
    buffer->Fill(color);
    textureStale_ = true;
  }
}

void DesktopWindow::Present(const std::function<void()>& overlay) {
  // A pending invalidation is drawn before presenting, so the picture is current.
  if (invalid_) DrawDirtyNow();
  SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
  // White shows wherever the buffer does not cover the window.
  SDL_RenderClear(renderer_);
  if (buffer_) {
    // A texture is made again only when the buffer's size differs from it, and a new one is always
    // filled.
    if (!texture_ || textureW_ != buffer_->width() || textureH_ != buffer_->height()) {
      if (texture_) SDL_DestroyTexture(texture_);
      texture_ = SDL_CreateTexture(renderer_, TextureFormatForBuffer(buffer_->format()),
                                   SDL_TEXTUREACCESS_STREAMING, buffer_->width(), buffer_->height());
      // The buffer is the whole picture: copied, never blended over the clear colour.
      if (texture_) SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
      textureW_ = buffer_->width();
      textureH_ = buffer_->height();
      textureStale_ = true;
    }
    if (texture_ && textureStale_) {
      // The whole buffer is uploaded row by row using the buffer's stride.
      SDL_UpdateTexture(texture_, nullptr, buffer_->Row(0), buffer_->stride());
      textureStale_ = false;
    }
    if (texture_) {
      ClientSize c = GetClientSize();
      // The copy is cut to what both the client area and the texture hold, e.g. a 800 by 600
      // texture in a 800 by 578 client area copies 800 by 578, placed below the menu bar.
      SDL_Rect src{0, 0, std::min(c.width, textureW_), std::min(c.height, textureH_)};
      SDL_Rect dst{0, client_top(), src.w, src.h};
      SDL_RenderCopy(renderer_, texture_, &src, &dst);
    }
  }
  if (overlay) overlay();
  SDL_RenderPresent(renderer_);
  // TakeRedrawNeeded stays true until this count reaches 0, so the same picture is shown three
  // times after a size change.
  if (presentsToSettle_ > 0) --presentsToSettle_;
}

void DesktopWindow::SetCursor(CursorKind kind) {
  int k = static_cast<int>(kind);
  if (k == 0) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  SDL_ShowCursor(SDL_ENABLE);
  // Kinds above 4 show the pointer but leave its shape unchanged.
  if (k >= 1 && k <= 4 && cursors_[k]) SDL_SetCursor(cursors_[k]);
}

bool DesktopWindow::AskAbortSlowScript() {
  // With no question handler the script is aborted.
  bool abort = askSlowScript_ ? askSlowScript_() : true;
  textureStale_ = true;  // the buffer goes to the window again
  return abort;
}

void DesktopWindow::OpenUrlInBrowser(const std::string& url, const std::string& target) {
  std::string address = BrowserAddress(url, "", player_ ? player_->EffectiveVersion() : 6);
  // A refused address is only traced; nothing opens.
  if (!IsAllowedBrowserAddress(address)) {
    DiagTrace("OpenUrlInBrowser refused %s\n", address.c_str());
    return;
  }
  Status opened = OpenWithDesktop(address);
  if (!opened) DiagTrace("OpenUrlInBrowser: %s\n", opened.error().what.c_str());
}

void DesktopWindow::HostCommand(const std::string& command, const std::string& argument) {
  DiagTrace("HostCommand %s %s\n", command.c_str(), argument.c_str());
  // Dispatching calls back the HostCommandTarget overrides of this window.
  DispatchHostCommand(*this, command, argument);
}

// ---- Host commands ----

void DesktopWindow::SetFullScreen(bool on) {
  // A repeated request changes nothing, so the buffer is not made again.
  if (on == fullScreen_) return;
  fullScreen_ = on;
  // Full screen takes the desktop's resolution, and menu_visible then reports false, so client_top
  // becomes 0.
  SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  ClientAreaChanged();
}

void DesktopWindow::SetAllowScale(bool allow) {
  if (player_) player_->SetAllowScale(allow);
}

void DesktopWindow::SetSoftInputPanel(bool raised) {
  // A desktop has a real keyboard and SDL's text input stays on for the whole run, so
  // there is no panel to raise or lower.
  DiagTrace("SoftInputPanel %d\n", raised ? 1 : 0);
}

void DesktopWindow::ExecProgram(const std::string& name) {
  // A program that cannot start is only traced.
  if (Status started = ExecFromHqCommandFolder(executableDir_, name); !started.ok()) {
    DiagTrace("exec: %s\n", started.error().what.c_str());
  }
}

void DesktopWindow::SetShowMenu(bool show) {
  // Showing or hiding the bar moves client_top, hence the client-area change.
  if (show == showMenu_) return;
  showMenu_ = show;
  ClientAreaChanged();
}

}  // namespace vesper
