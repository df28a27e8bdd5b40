// Finds the menu bar's titles and an open menu's rows on a window's pixels, so tests click
// menu items where the window really drew them, whatever the font or the ImGui style.
// Which title and which row to pick comes from the menu model.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/menu_model.h"
#include "platform/headless/png_file.h"

namespace vesper::testing_support {

// A run of pixel rows or columns, both ends included.
struct PixelRun {
  int from = 0, to = 0;
  int middle() const { return (from + to) / 2; }
  int length() const { return to - from + 1; }
};

struct PixelBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // both corners included; empty when x1 < x0
  bool empty() const { return x1 < x0 || y1 < y0; }
};

inline const uint8_t* PixelAt(const RgbaImage& image, int x, int y) {
  return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
}

// Whether two pixels differ by more than `tolerance` in any colour channel.
inline bool PixelsDiffer(const uint8_t* a, const uint8_t* b, int tolerance) {
  for (int c = 0; c < 3; ++c) {
    if (std::abs(a[c] - b[c]) > tolerance) return true;
  }
  return false;
}

// Runs of the indexes 0..count-1 for which `marked` holds; gaps of up to `bridge`
// unmarked indexes inside a run are bridged.
template <typename F>
std::vector<PixelRun> MarkedRuns(int count, int bridge, F marked) {
  std::vector<PixelRun> runs;
  int gap = 0;
  for (int i = 0; i < count; ++i) {
    if (!marked(i)) {
      ++gap;
      continue;
    }
    if (!runs.empty() && gap <= bridge && runs.back().to == i - gap - 1) {
      runs.back().to = i;
    } else {
      runs.push_back({i, i});
    }
    gap = 0;
  }
  return runs;
}

// The `count` titles of a menu bar, left to right, in a grab of the bar: runs of columns
// with pixels unlike the bar's own colour (read at its right end, past every title),
// split where the count - 1 widest gaps are (letters of one title stand a few pixels
// apart, titles much further), whatever the font. Empty when there are fewer runs. The
// bar's two outermost pixels on each side may be its border.
inline std::vector<PixelRun> MenuTitles(const RgbaImage& bar, size_t count) {
  if (bar.width < 8 || bar.height < 6 || count == 0) return {};
  const uint8_t* background = PixelAt(bar, bar.width - 3, bar.height / 2);
  std::vector<PixelRun> marks = MarkedRuns(bar.width - 4, 0, [&](int i) {
    for (int y = 2; y < bar.height - 2; ++y) {
      if (PixelsDiffer(PixelAt(bar, i + 2, y), background, 60)) return true;
    }
    return false;
  });
  if (marks.size() < count) return {};
  // The gap before each run but the first, widest first; the first count - 1 split.
  std::vector<size_t> gaps;
  for (size_t i = 1; i < marks.size(); ++i) gaps.push_back(i);
  std::stable_sort(gaps.begin(), gaps.end(), [&](size_t a, size_t b) {
    return marks[a].from - marks[a - 1].to > marks[b].from - marks[b - 1].to;
  });
  std::vector<bool> startsTitle(marks.size(), false);
  startsTitle[0] = true;
  for (size_t i = 0; i + 1 < count; ++i) startsTitle[gaps[i]] = true;
  std::vector<PixelRun> titles;
  for (size_t i = 0; i < marks.size(); ++i) {
    PixelRun run{marks[i].from + 2, marks[i].to + 2};
    if (startsTitle[i]) {
      titles.push_back(run);
    } else {
      titles.back().to = run.to;
    }
  }
  return titles;
}

// The box around every pixel that differs between two grabs of the same area, from row
// `fromY` down.
inline PixelBox ChangedArea(const RgbaImage& before, const RgbaImage& after, int fromY) {
  PixelBox box{after.width, after.height, -1, -1};
  if (before.width != after.width || before.height != after.height) return PixelBox{};
  for (int y = fromY; y < after.height; ++y) {
    for (int x = 0; x < after.width; ++x) {
      if (!PixelsDiffer(PixelAt(before, x, y), PixelAt(after, x, y), 24)) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x);
      box.y1 = std::max(box.y1, y);
    }
  }
  return box;
}

// The rows of an open menu drawn inside `box`: runs of at least four pixel rows holding
// anything unlike the menu's background (text, a check mark, a submenu arrow). Thinner
// runs are separators and the menu's border.
inline std::vector<PixelRun> MenuRows(const RgbaImage& image, const PixelBox& box) {
  std::vector<PixelRun> rows;
  if (box.empty() || box.x1 - box.x0 < 8 || box.y1 - box.y0 < 8) return rows;
  const int left = box.x0 + 2, right = box.x1 - 2;
  const uint8_t* background = PixelAt(image, left, box.y0 + 2);
  for (const PixelRun& run : MarkedRuns(box.y1 - box.y0 + 1, 0, [&](int i) {
         for (int x = left; x <= right; ++x) {
           if (PixelsDiffer(PixelAt(image, x, box.y0 + i), background, 40)) return true;
         }
         return false;
       })) {
    if (run.length() >= 4) rows.push_back({box.y0 + run.from, box.y0 + run.to});
  }
  return rows;
}

// How the window lays out a menu of the model: one row per item, separators drawn as
// lines rather than rows, and Low, Medium and High as one Quality row. The row index of
// `command` (-1 when the menu has none) and the count of rows.
struct MenuRowIndex {
  int row = -1;
  int rows = 0;
};
inline MenuRowIndex RowOfCommand(const Popup& popup, int command) {
  MenuRowIndex index;
  for (const MenuItem& item : popup.items) {
    if (!item.present || item.separator()) continue;
    if (item.command == kCmdQualityMedium || item.command == kCmdQualityHigh) continue;
    if (item.command == command) index.row = index.rows;
    ++index.rows;
  }
  return index;
}

// The position of `title` among the menu bar's titles, or -1.
inline int TitleIndex(const std::string& title) {
  std::vector<Popup> menus = BuildMainMenu(PlayerMenuState{});
  for (size_t i = 0; i < menus.size(); ++i) {
    if (menus[i].title == title) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace vesper::testing_support
