// The menus of the desktop player: command ids, the items of the menu bar and of the two
// context menus, and the rules that make items present, enabled and checked. The window
// code only draws what these functions return and sends the chosen id back.
#pragma once

#include <string>
#include <vector>

#include "platform/desktop_input.h"

namespace vesper {

enum MenuCommand : int {
  kCmdOpen = 40007, kCmdClose = 40008, kCmdPrint = 40009, kCmdCreateProjector = 40010,
  kCmdExit = 40011, kCmdClearUrlHistory = 40035,
  kCmdActualSize = 20046, kCmdShowAll = 20034, kCmdZoomIn = 20033, kCmdZoomOut = 20030,
  kCmdZoomInAtPoint = 20042, kCmdFullScreen = 20048, kCmdLeaveFullScreen = 20050,
  kCmdQualityLow = 20035, kCmdQualityMedium = 20036, kCmdQualityHigh = 20037,
  kCmdPlay = 20039, kCmdRewind = 20025, kCmdStepForward = 20040, kCmdStepBack = 20041,
  kCmdLoop = 20043, kCmdAboutMain = 20017, kCmdAbout = 20044, kCmdMovieNotLoaded = 20045,
  kCmdSettings = 20058, kCmdDeviceFonts = 20070,
  kCmdEditDelete = 57632, kCmdEditCopy = 57634, kCmdEditCut = 57635, kCmdEditPaste = 57637,
  kCmdEditSelectAll = 57642,
};

inline constexpr char kAboutItemText[] = "About Quillon Vesper Player 6...";
inline constexpr char kAppTitle[] = "Quillon Vesper Player 6";  // string 105
inline constexpr char kShortAppTitle[] = "Vesper Player";       // string 112

struct MenuItem {
  std::string label;  // "--...--" marks a separator
  int command = 0;    // 0 for separators and popups
  bool present = true;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;  // shown beside the label, e.g. "Ctrl+Enter"
  bool separator() const { return label.size() > 2 && label.compare(0, 2, "--") == 0; }
};

struct Popup {
  std::string title;
  std::vector<MenuItem> items;  // a "Quality" submenu is flattened under its own title
};

// Everything the enabled and checked rules look at.
struct PlayerMenuState {
  bool projector = false;
  bool movieLoaded = false;     // level 0 has a playable movie
  bool level0Complete = false;  // every byte of level 0 is present
  bool endTagRead = false;      // level 0's last frame has been reached and read
  int frameCount = 0;
  int currentFrame = 0;
  bool playing = false;
  bool looping = false;
  bool zoomed = false;
  bool noScale = false;
  int quality = 2;
  bool deviceFonts = false;  // static text drawn with installed faces
  bool fullScreen = false;
  bool showMenu = true;
  bool settingsAvailable = false;
  // Text focus: the edit context menu replaces the player's.
  bool textFocus = false;
  bool canCut = false, canCopy = false, canPaste = false, canDelete = false,
       canSelectAll = false;
};

// The 23 entries of the player context menu, in order, or the edit menu when a text
// field has focus (the first entry "--edit on--" is then present).
std::vector<MenuItem> BuildContextMenu(const PlayerMenuState& s);
std::vector<MenuItem> BuildEditMenu(const PlayerMenuState& s);

// File, View, Control, Help.
std::vector<Popup> BuildMainMenu(const PlayerMenuState& s);

// Keyboard shortcuts: the command for a key with control held (or for Escape, which
// needs none); 0 for none.
int AcceleratorCommand(AccelKey key, bool control);

}  // namespace vesper
