// Which menu items exist, are enabled and are checked, in each state of the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/menu_model.h"

namespace vesper {
namespace {

// Keeps only items marked present, in menu order, so tests compare exactly what is shown.
std::vector<std::string> PresentLabels(const std::vector<MenuItem>& items) {
  std::vector<std::string> out;
  for (const MenuItem& m : items) {
    if (m.present) out.push_back(m.label);
  }
  return out;
}

// Returns the first item with the label. On a miss it records a non-fatal failure and returns a
// default-constructed static item, so the caller's checks still run against default fields.
const MenuItem& Find(const std::vector<MenuItem>& items, const std::string& label) {
  for (const MenuItem& m : items) {
    if (m.label == label) return m;
  }
  static MenuItem none;
  ADD_FAILURE() << "no item " << label;
  return none;
}

// The baseline state: a loaded, complete movie of 10 frames, playing at frame 3 with noScale set.
// Every other field keeps PlayerMenuState's default.
PlayerMenuState Playing() {
  PlayerMenuState s;
  s.movieLoaded = s.level0Complete = true;
  s.frameCount = 10;
  s.currentFrame = 3;
  s.playing = true;
  s.noScale = true;
  return s;
}

// BuildContextMenu returns all 23 entries whether or not they are present. Separators and the edit
// marker are ordinary entries with "--" labels, and a few entries are checked for their command
// ids.
TEST(ContextMenu, HasTheTwentyThreeEntriesInOrder) {
  std::vector<MenuItem> m = BuildContextMenu(Playing());
  ASSERT_EQ(m.size(), 23u);
  const char* labels[] = {"--edit on--", "Zoom In", "Zoom Out", "100%", "Show All", "--sep0a--",
                          "Full Screen", "--sep0--", "High", "Med", "Low", "--sep1--", "Play",
                          "Loop", "--sep2--", "Rewind", "Forward", "Back", "Movie Not Loaded...",
                          "--sep3--", "Settings...", "--sep5--", kAboutItemText};
  for (size_t i = 0; i < 23; ++i) EXPECT_EQ(m[i].label, labels[i]);
  EXPECT_EQ(Find(m, "Zoom In").command, 20042);
  EXPECT_EQ(Find(m, "Movie Not Loaded...").command, 20045);
  EXPECT_EQ(Find(m, "Settings...").command, 20058);
  EXPECT_EQ(Find(m, kAboutItemText).command, 20044);
}

// With nothing loaded, only the disabled "Movie Not Loaded..." and About are present. showMenu
// false leaves Settings and About. A single-frame movie drops the playback items and their
// separators but keeps zooming. Text focus hides everything except the edit marker, and the real
// items then come from BuildEditMenu.
TEST(ContextMenu, WhatIsPresentInEachState) {
  PlayerMenuState none;  // nothing loaded
  EXPECT_EQ(PresentLabels(BuildContextMenu(none)),
            (std::vector<std::string>{"Movie Not Loaded...", kAboutItemText}));
  EXPECT_FALSE(Find(BuildContextMenu(none), "Movie Not Loaded...").enabled);

  PlayerMenuState hidden = Playing();
  hidden.showMenu = false;
  EXPECT_EQ(PresentLabels(BuildContextMenu(hidden)),
            (std::vector<std::string>{"Settings...", kAboutItemText}));

  PlayerMenuState single = Playing();
  single.frameCount = 1;
  std::vector<std::string> labels = PresentLabels(BuildContextMenu(single));
  for (const char* gone : {"Play", "Loop", "Rewind", "Forward", "Back", "--sep1--", "--sep2--"}) {
    EXPECT_EQ(std::count(labels.begin(), labels.end(), gone), 0) << gone;
  }
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Zoom In"), 1);

  PlayerMenuState text = Playing();
  text.textFocus = true;
  text.canCopy = true;
  EXPECT_EQ(PresentLabels(BuildContextMenu(text)), (std::vector<std::string>{"--edit on--"}));
  std::vector<MenuItem> edit = BuildEditMenu(text);
  EXPECT_EQ(Find(edit, "Copy").command, 57634);
  EXPECT_TRUE(Find(edit, "Copy").enabled);
  // Paste stays disabled in this state even though copying is allowed.
  EXPECT_FALSE(Find(edit, "Paste").enabled);
}

// From frame 3, Rewind and Forward are enabled. At frame 0 with the end tag read, Rewind, Back and
// Forward are all disabled. Show All is checked only when noScale is off and the view is not
// zoomed, and quality 0 checks Low.
TEST(ContextMenu, EnabledAndCheckedRules) {
  PlayerMenuState s = Playing();
  std::vector<MenuItem> m = BuildContextMenu(s);
  EXPECT_TRUE(Find(m, "Zoom In").enabled);
  EXPECT_FALSE(Find(m, "Zoom Out").enabled);  // not zoomed
  EXPECT_TRUE(Find(m, "100%").checked);       // noScale
  EXPECT_FALSE(Find(m, "Show All").checked);
  EXPECT_TRUE(Find(m, "High").checked);
  EXPECT_FALSE(Find(m, "Low").checked);
  EXPECT_TRUE(Find(m, "Play").checked);
  EXPECT_FALSE(Find(m, "Loop").checked);
  EXPECT_TRUE(Find(m, "Rewind").enabled);
  EXPECT_TRUE(Find(m, "Forward").enabled);
  EXPECT_FALSE(Find(m, "Settings...").enabled);

  s.currentFrame = 0;
  s.zoomed = true;
  s.noScale = false;
  s.quality = 0;
  s.looping = true;
  s.endTagRead = true;
  m = BuildContextMenu(s);
  EXPECT_FALSE(Find(m, "Rewind").enabled);
  EXPECT_FALSE(Find(m, "Back").enabled);
  EXPECT_FALSE(Find(m, "Forward").enabled);
  EXPECT_TRUE(Find(m, "Zoom Out").enabled);
  EXPECT_FALSE(Find(m, "Show All").checked);  // zoomed
  EXPECT_TRUE(Find(m, "Low").checked);
  EXPECT_TRUE(Find(m, "Loop").checked);
  s.zoomed = false;
  EXPECT_TRUE(Find(BuildContextMenu(s), "Show All").checked);
}

TEST(MainMenu, FileItemsFollowProjectorAndLoadState) {
  // The first popup is File; the lambda rebuilds the menu for each state passed in.
  auto file = [](const PlayerMenuState& s) { return BuildMainMenu(s)[0].items; };
  PlayerMenuState s = Playing();
  EXPECT_TRUE(Find(file(s), "Open...").enabled);
  EXPECT_TRUE(Find(file(s), "Close").enabled);
  EXPECT_TRUE(Find(file(s), "Create Projector...").enabled);
  EXPECT_FALSE(Find(file(s), "Print...").enabled);
  // An incomplete level 0 disables Close, Create Projector and, in the second popup, Full Screen.
  s.level0Complete = false;
  EXPECT_FALSE(Find(file(s), "Close").enabled);
  EXPECT_FALSE(Find(file(s), "Create Projector...").enabled);
  EXPECT_FALSE(Find(BuildMainMenu(s)[1].items, "Full Screen").enabled);
  s = Playing();
  // In projector mode, opening, clearing history, closing and creating a projector are all
  // disabled.
  s.projector = true;
  EXPECT_FALSE(Find(file(s), "Open...").enabled);
  EXPECT_FALSE(Find(file(s), "Clear URL History").enabled);
  EXPECT_FALSE(Find(file(s), "Close").enabled);
  EXPECT_FALSE(Find(file(s), "Create Projector...").enabled);

  std::vector<Popup> menu = BuildMainMenu(Playing());
  ASSERT_EQ(menu.size(), 4u);
  EXPECT_EQ(menu[0].title, "File");
  EXPECT_EQ(menu[3].items[0].command, 20017);
  // Labels are collected across all four popups, so a label repeated in a later popup overwrites
  // the earlier id. The main menu's Zoom In id differs from the context menu's.
  std::map<std::string, int> ids;
  for (const Popup& p : menu) {
    for (const MenuItem& m : p.items) ids[m.label] = m.command;
  }
  EXPECT_EQ(ids["Open..."], 40007);
  EXPECT_EQ(ids["Exit"], 40011);
  EXPECT_EQ(ids["Clear URL History"], 40035);
  EXPECT_EQ(ids["Zoom In"], 20033);
  EXPECT_EQ(ids["Zoom Out"], 20030);
  EXPECT_EQ(ids["Step Back"], 20041);
}

// With the second argument false, only Escape maps to a command; A and Left give 0.
TEST(MainMenu, Accelerators) {
  EXPECT_EQ(AcceleratorCommand(AccelKey::A, true), 57642);
  EXPECT_EQ(AcceleratorCommand(AccelKey::C, true), 57634);
  EXPECT_EQ(AcceleratorCommand(AccelKey::V, true), 57637);
  EXPECT_EQ(AcceleratorCommand(AccelKey::X, true), 57635);
  EXPECT_EQ(AcceleratorCommand(AccelKey::Enter, true), 20039);
  EXPECT_EQ(AcceleratorCommand(AccelKey::Left, true), 20041);
  EXPECT_EQ(AcceleratorCommand(AccelKey::Right, true), 20040);
  EXPECT_EQ(AcceleratorCommand(AccelKey::Escape, false), 20050);
  EXPECT_EQ(AcceleratorCommand(AccelKey::A, false), 0);
  EXPECT_EQ(AcceleratorCommand(AccelKey::Left, false), 0);
}

}  // namespace
}  // namespace vesper
