// The menus as drawn: quality submenus, context labels and collapsed separators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/menu_presentation.h"

namespace vesper {
namespace {

// "-" for a separator, "Name{a,b}" for a submenu, "*" after a checked label.
std::string Outline(const std::vector<MenuEntry>& entries) {
  std::string out;
  for (const MenuEntry& e : entries) {
    if (!out.empty()) out += ",";
    // A separator emits only "-" and skips label, check mark and children.
    if (e.separator) {
      out += "-";
      continue;
    }
    out += e.label;
    if (e.checked) out += "*";
    // Recursion nests submenus, giving strings such as Quality{High,Medium*,Low}.
    if (!e.children.empty()) out += "{" + Outline(e.children) + "}";
  }
  return out;
}

// Unlike the model tests' baseline, quality is 1, so Medium is the checked quality, and noScale
// stays off, so Show All is checked.
PlayerMenuState Playing() {
  PlayerMenuState s;
  s.movieLoaded = s.level0Complete = true;
  s.frameCount = 10;
  s.currentFrame = 3;
  s.playing = true;
  s.quality = 1;
  return s;
}

// The default state shows only the not-loaded entry and About. In the playing state, the
// High/Med/Low items become one Quality submenu and hidden entries leave no doubled separators.
// Text focus replaces the whole menu with the five edit entries, where Cut is disabled and Copy is
// enabled.
TEST(MenuPresentation, ContextMenusAsDrawn) {
  EXPECT_EQ(Outline(PresentContextMenu(PlayerMenuState{})), "Movie not loaded...,About...");
  EXPECT_EQ(Outline(PresentContextMenu(Playing())),
            "Zoom In,Zoom Out,100%,Show All*,-,Full Screen,-,Quality{High,Medium*,Low},-,Play*,"
            "Loop,-,Rewind,Forward,Back,-,Settings...,-,About...");
  PlayerMenuState editing = Playing();
  editing.textFocus = true;
  editing.canCopy = true;
  std::vector<MenuEntry> edit = PresentContextMenu(editing);
  EXPECT_EQ(Outline(edit), "Cut,Copy,Paste,Delete,Select All");
  EXPECT_TRUE(edit[1].enabled);
  EXPECT_FALSE(edit[0].enabled);
  EXPECT_EQ(edit[1].accelerator, "Ctrl+C");
}

// The View popup lists quality from Low to High, the reverse of the context menu, and ends with
// Device Fonts. That item is checked and enabled when deviceFonts is set. Play is the first item
// of the third popup and carries an accelerator.
TEST(MenuPresentation, MainMenuGroupsTheQualityItems) {
  std::vector<MenuEntry> bar = PresentMainMenu(Playing());
  ASSERT_EQ(bar.size(), 4u);
  EXPECT_EQ(bar[1].label, "View");
  EXPECT_EQ(Outline(bar[1].children),
            "100%,Show All*,Zoom In,Zoom Out,Full Screen,-,Quality{Low,Medium*,High},-,Device Fonts");
  PlayerMenuState deviceFonts = Playing();
  deviceFonts.deviceFonts = true;
  const std::vector<MenuEntry> withDeviceFonts = PresentMainMenu(deviceFonts);
  const MenuEntry& item = withDeviceFonts[1].children.back();
  EXPECT_EQ(item.command, kCmdDeviceFonts);
  EXPECT_TRUE(item.checked);
  EXPECT_TRUE(item.enabled);
  const MenuEntry& play = bar[2].children[0];
  EXPECT_EQ(play.command, kCmdPlay);
  EXPECT_EQ(play.accelerator, "Ctrl+Enter");
}

}  // namespace
}  // namespace vesper
