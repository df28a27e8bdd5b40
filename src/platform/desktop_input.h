// What a desktop shell reports to the player's window logic, and the menus it shows: pointer,
// focus, key and text input in client pixels (below the menu bar), and menu trees whose
// chosen item comes back as its command number. No windowing system's types appear here.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vesper {

// The keys that can be shortcuts, whatever the keyboard layout calls them.
enum class AccelKey { A, C, V, X, Enter, Left, Right, Escape };

struct DesktopKey {
  bool down = false;
  int virtualKey = 0;               // the player's virtual-key number, 0 for none
  std::optional<AccelKey> accel;    // set when the key can be a shortcut
  bool shift = false, control = false, capsLock = false, numLock = false;
};

enum class PointerButton { Left, Right };

// Events arrive on the thread that runs the shell's loop, in the order the user made them.
// Presses over a menu or dialog, and keys and text while one is open, are not reported.
class DesktopInputSink {
 public:
  virtual ~DesktopInputSink() = default;
  virtual void PointerPressed(PointerButton button, bool touch, int x, int y) = 0;
  // The left button only; reported even over a menu, so a drag always ends.
  virtual void PointerReleased(int x, int y) = 0;
  // `overUi`: the pointer is over a menu or dialog, or one is open.
  virtual void PointerMoved(int x, int y, bool overUi) = 0;
  virtual void PointerLeftWindow() = 0;
  virtual void FocusChanged(bool lost) = 0;
  virtual void KeyChanged(const DesktopKey& key) = 0;
  virtual void TextEntered(const std::string& utf8) = 0;
};

// One entry of a menu: a separator, a submenu (children) or an item with a command.
struct MenuEntry {
  std::string label;
  std::string accelerator;  // shown beside the label, e.g. "Ctrl+Enter"
  int command = 0;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  std::vector<MenuEntry> children;
};

}  // namespace vesper
