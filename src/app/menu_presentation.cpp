/*
 * Turns the model's flat menu item lists into `MenuEntry` trees for the window. `PresentMainMenu`
 * walks each popup from `BuildMainMenu`, keeps its separators, and folds the three quality items
 * that start at the low-quality command into one "Quality" submenu. `PresentContextMenu` picks the
 * context or edit list and passes it through `PresentContextItems`, which rewrites labels with
 * `ContextLabel`, starts the quality submenu at the "High" item and drops redundant separators.
 * Both paths skip items whose `present` flag is false.
 */
#include "app/menu_presentation.h"

#include <string>

namespace vesper {

namespace {

constexpr size_t kQualityItems = 3;

// Only these three labels change for the context menu; for example "Med" becomes "Medium", and
// every other label passes through unchanged.
std::string ContextLabel(const std::string& label) {
  if (label == "Med") return "Medium";
  if (label == "Movie Not Loaded...") return "Movie not loaded...";
  if (label == kAboutItemText) return "About...";
  return label;
}

MenuEntry EntryFor(const MenuItem& item, bool contextLabels) {
  MenuEntry entry;
  entry.label = contextLabels ? ContextLabel(item.label) : item.label;
  entry.accelerator = item.accelerator;
  entry.command = item.command;
  entry.enabled = item.enabled;
  entry.checked = item.checked;
  return entry;
}

// The quality group starts at `first` and holds the next three items, whether present or
// not; their accelerators are not shown.
MenuEntry QualitySubmenu(const std::vector<MenuItem>& items, size_t first, bool contextLabels) {
  MenuEntry submenu;
  submenu.label = "Quality";
  // The group stops at the end of the list, so a group near the end holds fewer than three
  // entries. Items inside the group are taken whether or not they are present.
  for (size_t j = first; j < items.size() && j < first + kQualityItems; ++j) {
    MenuEntry entry = EntryFor(items[j], contextLabels);
    entry.accelerator.clear();
    submenu.children.push_back(std::move(entry));
  }
  return submenu;
}

MenuEntry Separator() {
  MenuEntry entry;
  entry.separator = true;
  return entry;
}

// Context menus drop a separator that follows another or opens the menu.
std::vector<MenuEntry> PresentContextItems(const std::vector<MenuItem>& items) {
  std::vector<MenuEntry> entries;
  // Starting at true drops any separator that comes before the first shown item. A separator that
  // ends the list after an item is still kept.
  bool lastWasSeparator = true;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItem& item = items[i];
    if (!item.present) continue;
    if (item.separator()) {
      if (!lastWasSeparator) entries.push_back(Separator());
      lastWasSeparator = true;
      continue;
    }
    lastWasSeparator = false;
    if (item.command == kCmdQualityHigh && item.label == "High") {
      entries.push_back(QualitySubmenu(items, i, true));
      // Skips the two other quality items, which the submenu already holds. Together with the
      // loop's `++i`, `i` lands just past the group.
      i += kQualityItems - 1;
      continue;
    }
    entries.push_back(EntryFor(item, true));
  }
  return entries;
}

}  // namespace

std::vector<MenuEntry> PresentMainMenu(const PlayerMenuState& s) {
  std::vector<MenuEntry> bar;
  for (const Popup& popup : BuildMainMenu(s)) {
    MenuEntry menu;
    menu.label = popup.title;
    const std::vector<MenuItem>& items = popup.items;
    for (size_t i = 0; i < items.size(); ++i) {
      const MenuItem& item = items[i];
      if (!item.present) continue;
      if (item.separator()) {
        menu.children.push_back(Separator());
        continue;
      }
      // In the main menu the group is found by the low-quality command, while the context menu
      // looks for the high one.
      if (item.command == kCmdQualityLow) {
        menu.children.push_back(QualitySubmenu(items, i, false));
        i += kQualityItems - 1;
        continue;
      }
      menu.children.push_back(EntryFor(item, false));
    }
    bar.push_back(std::move(menu));
  }
  return bar;
}

std::vector<MenuEntry> PresentContextMenu(const PlayerMenuState& s) {
  std::vector<MenuItem> items = BuildContextMenu(s);
  // When the first context item is present, the edit menu's items are shown instead. An empty
  // context list gives an empty menu.
  if (!items.empty() && items.front().present) return PresentContextItems(BuildEditMenu(s));
  return PresentContextItems(items);
}

}  // namespace vesper
