// The desktop player's window: an SDL window whose client area (below the menu bar)
// shows the off-screen buffer through a streaming texture; the frame and caret timers as
// deadlines the main loop waits for; cursors, full screen and the host commands.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/error.h"
#include "platform/offscreen_buffer.h"
#include "platform/platform_host.h"
#include "platform/posix/host_commands.h"
#include "platform/posix/real_clock.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Cursor;

namespace vesper {

class DesktopWindow : public PlatformHost, public HostCommandTarget {
 public:
  // Fails with SDL's reason when SDL's video cannot start or the window or its renderer
  // cannot be made.
  static Result<std::unique_ptr<DesktopWindow>> Create(const std::string& title, int width,
                                                       int height);
  ~DesktopWindow() override;

  void set_player(HostedPlayer* player) { player_ = player; }
  void set_painter(WindowPainter painter) { painter_ = std::move(painter); }
  void set_executable_dir(std::string dir) { executableDir_ = std::move(dir); }
  // The shell answers the slow-script question (a modal loop of its own).
  void set_question_handler(std::function<bool()> ask) { askSlowScript_ = std::move(ask); }

  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  RealClock& clock() { return clock_; }

  // Height of the menu bar above the client area, 0 while it is hidden.
  void set_menu_bar_height(int h) { menuBarHeight_ = h; }
  bool menu_visible() const { return showMenu_ && !fullScreen_; }
  int client_top() const { return menu_visible() ? menuBarHeight_ : 0; }
  bool full_screen() const { return fullScreen_; }
  bool trap_all_keys() const { return trapAllKeys_; }
  bool show_menu() const { return showMenu_; }
  bool quit_requested() const { return quitRequested_; }
  void RequestQuit() { quitRequested_ = true; }
  // The window was resized or the menu bar appeared or went: the buffer is made again.
  void ClientAreaChanged();
  // Resizes the window so that the client area has this size (not in full screen).
  void SetClientSize(int width, int height);

  // Timers: milliseconds until the next deadline (-1 when no timer runs), and whether
  // each timer is due now (a due timer is re-armed).
  int MillisUntilNextTimer();
  bool TakeFrameTimer();
  bool TakeCaretTimer();

  // Draws the buffer (and then `overlay`, the menus and dialogs) and shows the result.
  void Present(const std::function<void()>& overlay);
  const OffscreenBuffer* buffer() const { return buffer_.get(); }
  // Whether something was drawn into the buffer since the last call.
  bool TakeRedrawNeeded() { return textureStale_ || invalid_ || presentsToSettle_ > 0; }

  // PlatformHost
  bool StartTimers(int framePeriodMs, int caretPeriodMs) override;
  void StopTimers() override;
  void DrawDirtyNow() override;
  void InvalidateWindow() override { invalid_ = true; }
  ClientSize GetClientSize() override;
  void SetCursor(CursorKind kind) override;
  void FillWindow(const RGBA& color) override;
  bool AskAbortSlowScript() override;
  void OpenUrlInBrowser(const std::string& url, const std::string& target) override;
  void HostCommand(const std::string& command, const std::string& argument) override;

  // HostCommandTarget
  void Quit() override { quitRequested_ = true; }
  void SetFullScreen(bool on) override;
  void SetAllowScale(bool allow) override;
  void SetSoftInputPanel(bool raised) override;
  void ExecProgram(const std::string& name) override;
  void SetShowMenu(bool show) override;
  void SetTrapAllKeys(bool trap) override { trapAllKeys_ = trap; }

 private:
  DesktopWindow() = default;
  OffscreenBuffer* EnsureBuffer();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  int textureW_ = 0, textureH_ = 0;
  bool textureStale_ = true;
  // SDL's X11 renderers lose the first presents after the window changes size: the GL
  // drawable keeps its old size until the next buffer swap, and the software framebuffer
  // shows nothing for two presents. A still movie asks for no further frame, so after a
  // size change the same picture is presented this many times.
  static constexpr int kPresentsAfterResize = 3;
  int presentsToSettle_ = kPresentsAfterResize;
  std::unique_ptr<OffscreenBuffer> buffer_;
  int bufferFormat_ = 7;  // the player's pixel format code, from the window's depth
  SDL_Cursor* cursors_[5] = {};
  RealClock clock_;
  HostedPlayer* player_ = nullptr;
  WindowPainter painter_;
  std::function<bool()> askSlowScript_;
  std::string executableDir_;
  int menuBarHeight_ = 0;
  bool timersRunning_ = false;
  int framePeriodMs_ = 0, caretPeriodMs_ = 0;
  Tick nextFrame_ = 0, nextCaret_ = 0;
  bool invalid_ = true;
  bool fullScreen_ = false;
  bool showMenu_ = true;
  bool trapAllKeys_ = false;
  bool quitRequested_ = false;
};

}  // namespace vesper
