/*
 * Builds the menu bar and the context menus as plain item lists from a PlayerMenuState snapshot,
 * and maps shortcut keys to command ids. Each builder sets present, enabled and checked from the
 * state fields alone, so calling it again after the state changes gives the updated menu.
 * Separators are items whose label starts with "--" and whose command is 0. Labels are also what
 * KeepOnly matches on, so renaming an item changes which entries survive.
 */
#include "app/menu_model.h"

namespace vesper {

namespace {

MenuItem Item(const char* label, int command, bool enabled = true, bool checked = false,
              const char* accel = "") {
  MenuItem m;
  m.label = label;
  m.command = command;
  m.enabled = enabled;
  m.checked = checked;
  m.accelerator = accel;
  return m;
}

MenuItem Sep(const char* label) { return Item(label, 0); }

// Hides every item whose label is not listed, without removing it, so positions in the list keep
// their meaning.
void KeepOnly(std::vector<MenuItem>& items, std::initializer_list<const char*> labels) {
  for (MenuItem& m : items) {
    bool keep = false;
    for (const char* l : labels) keep |= m.label == l;
    m.present = keep;
  }
}

// Forward stays enabled until the end tag of level 0 has been read.
bool ForwardEnabled(const PlayerMenuState& s) { return !s.endTagRead; }

}  // namespace

std::vector<MenuItem> BuildContextMenu(const PlayerMenuState& s) {
  // Play and Loop are enabled only with two or more frames, and below, single-frame movies lose
  // the playback group.
  const bool multi = s.frameCount >= 2;
  std::vector<MenuItem> m = {
      Item("--edit on--", 0),
      Item("Zoom In", kCmdZoomInAtPoint, s.movieLoaded),
      Item("Zoom Out", kCmdZoomOut, s.zoomed),
      Item("100%", kCmdActualSize, s.movieLoaded, s.noScale),
      Item("Show All", kCmdShowAll, s.movieLoaded, !s.zoomed && !s.noScale),
      Sep("--sep0a--"),
      Item("Full Screen", kCmdFullScreen, s.level0Complete && !s.fullScreen, s.fullScreen),
      Sep("--sep0--"),
      Item("High", kCmdQualityHigh, true, s.quality == 2),
      Item("Med", kCmdQualityMedium, true, s.quality == 1),
      Item("Low", kCmdQualityLow, true, s.quality == 0),
      Sep("--sep1--"),
      Item("Play", kCmdPlay, multi, s.playing),
      Item("Loop", kCmdLoop, multi, s.looping),
      Sep("--sep2--"),
      Item("Rewind", kCmdRewind, s.currentFrame >= 1),
      Item("Forward", kCmdStepForward, ForwardEnabled(s)),
      Item("Back", kCmdStepBack, s.currentFrame >= 1),
      Item("Movie Not Loaded...", kCmdMovieNotLoaded, false),
      Sep("--sep3--"),
      Item("Settings...", kCmdSettings, s.settingsAvailable),
      Sep("--sep5--"),
      Item(kAboutItemText, kCmdAbout),
  };
  // These indexes count from the list above (0 is the edit marker, 18 is "Movie Not Loaded..."),
  // so inserting an item before them would hide the wrong entry.
  m[0].present = false;
  m[18].present = false;  // "Movie Not Loaded..." only without a movie
  // The cases are checked in order: text focus, then no movie, then a hidden menu. Each returns
  // early, so only one applies.
  if (s.textFocus) {
    // Leaves only the "--edit on--" marker present, turning it back on after the line above hid
    // it.
    KeepOnly(m, {"--edit on--"});
    return m;
  }
  if (!s.movieLoaded) {
    // The about item is matched through its text constant, so it survives whatever that text says.
    KeepOnly(m, {"Movie Not Loaded...", kAboutItemText});
    return m;
  }
  if (!s.showMenu) {
    KeepOnly(m, {"Settings...", kAboutItemText});
    return m;
  }
  // A single-frame movie loses the playback group, including the separators around it, and keeps
  // the rest.
  if (!multi) {
    for (MenuItem& item : m) {
      for (const char* l : {"--sep1--", "Play", "Loop", "--sep2--", "Rewind", "Forward", "Back"}) {
        if (item.label == l) item.present = false;
      }
    }
  }
  return m;
}

std::vector<MenuItem> BuildEditMenu(const PlayerMenuState& s) {
  return {
      Item("Cut", kCmdEditCut, s.canCut, false, "Ctrl+X"),
      Item("Copy", kCmdEditCopy, s.canCopy, false, "Ctrl+C"),
      Item("Paste", kCmdEditPaste, s.canPaste, false, "Ctrl+V"),
      Item("Delete", kCmdEditDelete, s.canDelete),
      Item("Select All", kCmdEditSelectAll, s.canSelectAll, false, "Ctrl+A"),
  };
}

std::vector<Popup> BuildMainMenu(const PlayerMenuState& s) {
  const bool multi = s.frameCount >= 2;
  // Close and Create Projector need a non-projector run with level 0 fully loaded.
  const bool closable = !s.projector && s.level0Complete;
  return {
      {"File",
       {Item("Open...", kCmdOpen, !s.projector), Item("Close", kCmdClose, closable),
        Item("Print...", kCmdPrint, false),
        Item("Create Projector...", kCmdCreateProjector, closable),
        Item("Clear URL History", kCmdClearUrlHistory, !s.projector), Sep("--sepf--"),
        Item("Exit", kCmdExit)}},
      {"View",
       {Item("100%", kCmdActualSize, s.movieLoaded, s.noScale),
        Item("Show All", kCmdShowAll, s.movieLoaded, !s.zoomed && !s.noScale),
        Item("Zoom In", kCmdZoomIn, s.movieLoaded), Item("Zoom Out", kCmdZoomOut, s.zoomed),
        Item("Full Screen", kCmdFullScreen, s.level0Complete && !s.fullScreen, s.fullScreen),
        Sep("--sepv--"), Item("Low", kCmdQualityLow, true, s.quality == 0),
        Item("Medium", kCmdQualityMedium, true, s.quality == 1),
        Item("High", kCmdQualityHigh, true, s.quality == 2), Sep("--sepf--"),
        Item("Device Fonts", kCmdDeviceFonts, true, s.deviceFonts)}},
      {"Control",
       {Item("Play", kCmdPlay, multi, s.playing, "Ctrl+Enter"),
        Item("Rewind", kCmdRewind, s.currentFrame >= 1),
        Item("Step Forward", kCmdStepForward, ForwardEnabled(s), false, "Ctrl+Right"),
        Item("Step Back", kCmdStepBack, s.currentFrame >= 1, false, "Ctrl+Left"),
        Item("Loop", kCmdLoop, multi, s.looping), Sep("--sepc--"),
        Item("Settings...", kCmdSettings, s.settingsAvailable)}},
      {"Help", {Item(kAboutItemText, kCmdAboutMain)}},
  };
}

int AcceleratorCommand(AccelKey key, bool control) {
  // Escape maps to leaving full screen whether or not control is held; every other shortcut needs
  // control.
  if (key == AccelKey::Escape) return kCmdLeaveFullScreen;
  if (!control) return 0;
  switch (key) {
    case AccelKey::A: return kCmdEditSelectAll;
    case AccelKey::C: return kCmdEditCopy;
    case AccelKey::V: return kCmdEditPaste;
    case AccelKey::X: return kCmdEditCut;
    case AccelKey::Enter: return kCmdPlay;
    case AccelKey::Left: return kCmdStepBack;
    case AccelKey::Right: return kCmdStepForward;
    default: return 0;
  }
}

}  // namespace vesper
