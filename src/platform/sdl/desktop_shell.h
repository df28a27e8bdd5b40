// The desktop window's input and overlay: SDL events turned into DesktopInputSink calls,
// and Dear ImGui drawing the menu bar, the context menu, the dialogs and modal questions
// over the movie. Everything runs on the main thread; the shell lives inside the window's
// lifetime.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop_input.h"

namespace vesper {

class DesktopDialogs;
class DesktopWindow;

struct ScreenMode {
  int width = 0, height = 0, bitsPerPixel = 0;
};

// The desktop's display mode, or nothing when SDL cannot tell.
std::optional<ScreenMode> DesktopScreenMode();

class DesktopShell {
 public:
  // Starts ImGui on the window and sets the window's menu bar height. `uiFontPath` is a
  // TrueType face for menus and dialogs, loaded at the display's scale; empty (or a file
  // ImGui cannot read) keeps ImGui's built-in bitmap font.
  DesktopShell(DesktopWindow& window, DesktopDialogs& dialogs, const std::string& uiFontPath = {});
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // The face the menus draw with, or empty for ImGui's built-in font.
  const std::string& ui_font_path() const { return uiFontPath_; }

  // Whether a menu, the context menu or a dialog is open: input then goes to it.
  bool ui_active() const;

  // Waits up to `waitMs` for events and delivers all that are queued. Quit, resize and
  // expose requests go to the window. True when any event arrived.
  bool DispatchEvents(int waitMs, DesktopInputSink& sink);

  // The context menu opens at the next Render.
  void OpenContextMenu() { openContext_ = true; }

  // One frame: the movie, then the menu bar (while the window shows it), the context menu
  // (while open) and the dialogs; the window is shown. A chosen entry's command goes to
  // `onCommand` during the frame.
  void Render(const std::vector<MenuEntry>& menuBar, const std::vector<MenuEntry>& contextMenu,
              const std::function<void(int)>& onCommand);

  // Asks `question` in a modal box with Yes and No until answered; a quit request answers
  // Yes and asks the window to quit.
  bool AskYesNo(const char* title, const char* question);

  void RaiseWindow();
  // Whether the pointer is over the window's client area.
  bool PointerInClient() const;
  // While captured, the pointer's moves and release reach the window outside it too.
  void CapturePointer(bool on);
  void StartTextInput();

 private:
  void Frame(const std::function<void()>& draw);
  void DrawEntries(const std::vector<MenuEntry>& entries, const std::function<void(int)>& onCommand);

  DesktopWindow& window_;
  DesktopDialogs& dialogs_;
  bool openContext_ = false;
  bool contextOpen_ = false;
  bool menuOpen_ = false;
  std::string uiFontPath_;
};

}  // namespace vesper
