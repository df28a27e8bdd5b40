// The desktop player on a virtual X display: its window shows the movie, the menu bar,
// zoom, pointer and key input, and the hand-over of a movie from a second start to the
// running player.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "desktop_session.h"
#include "menu_locator.h"
#include "movie/movie_builder.h"
#include "movies/fixtures.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::DesktopSession;
using testing_support::MenuRowIndex;
using testing_support::PixelBox;
using testing_support::PixelRun;
using testing_support::ReadText;
using testing_support::TempPath;
using testing_support::WriteFile;

std::string MakeMovie(const std::string& name, int w, int h) {
  MovieBuilder::Options o;
  o.frame = Rect{0, w * kTwipsPerPixel, 0, h * kTwipsPerPixel};
  MovieBuilder b(o);
  b.SetBackgroundColor(RGBA{40, 90, 200, 255});
  for (int i = 0; i < 5; ++i) b.ShowFrame();
  std::string path = TempPath(name);
  WriteFile(path, b.Build());
  return path;
}

bool WaitForText(const std::string& path, const std::string& text, int ms) {
  for (int i = 0; i < ms / 50; ++i) {
    if (ReadText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

#define REQUIRE_DISPLAY(session) \
  if (!(session).ok()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps)"

// A player showing the input fixture (250 x 150 pixels, see tests/movies/desktop_input.qmvs):
// its window, and the height of the menu bar above the client area.
struct FixtureWindow {
  pid_t pid = -1;
  Window window = 0;
  int menu = 0;
  bool ok() const { return window != 0 && menu > 0; }
};

constexpr int kFixtureW = 250, kFixtureH = 150;
const RGBA kBackground{0x20, 0x40, 0x80, 255};
const RGBA kButton{0xe0, 0xc0, 0x20, 255};
const RGBA kGreenMarker{0x20, 0xc0, 0x40, 255};
const RGBA kRedMarker{0xe0, 0x20, 0x20, 255};

// The player's window once it is `width` pixels wide (the client area takes the movie's
// size; the menu bar only adds height), and its height then; 0 when that does not
// happen within 15 seconds. Every window of the title is looked at each time: SDL may
// make its window anew for the display's pixel format, and the first one found may be
// gone.
Window WaitForPlayerWindow(DesktopSession& session, int width, int& height) {
  for (int i = 0; i < 150; ++i) {
    std::istringstream ids(session.Xdotool("search --name '^vesper$'").output);
    unsigned long id = 0;
    while (ids >> id) {
      int shown = 0;
      if (session.Size(static_cast<Window>(id), shown, height) && shown == width) {
        return static_cast<Window>(id);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

FixtureWindow StartFixture(DesktopSession& session, const std::vector<std::string>& options = {}) {
  FixtureWindow f;
  std::vector<std::string> args = options;
  args.push_back(FixtureMoviePath("desktop_input"));
  f.pid = session.StartPlayer(args);
  int height = 0;
  f.window = WaitForPlayerWindow(session, kFixtureW, height);
  if (f.window) f.menu = height - kFixtureH;
  return f;
}

RGBA PixelOf(const RgbaImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
  return RGBA{p[0], p[1], p[2], 255};
}

bool Near(const RGBA& a, const RGBA& b, int tolerance = 2) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

// Grabs the client area until `done` holds for it, for up to `ms`; the last grab stays in
// `screen` (and is written next to the test's files when `done` never held).
bool WaitForClient(DesktopSession& session, const FixtureWindow& f, RgbaImage& screen,
                   const std::function<bool(const RgbaImage&)>& done, int ms,
                   const std::string& failureName) {
  for (int i = 0; i < ms / 100; ++i) {
    if (session.Grab(f.window, 0, f.menu, kFixtureW, kFixtureH, screen) && done(screen)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string error;
  if (!screen.pixels.empty()) WritePngRgba(TempPath(failureName), screen, error);
  return false;
}

// Pixels of the button's colour along the row through the middle of the client area
// (edge pixels are partly covered, so the count may be a pixel or two short).
int ButtonWidthOnMiddleRow(const RgbaImage& image) {
  int n = 0;
  for (int x = 0; x < image.width; ++x) n += Near(PixelOf(image, x, image.height / 2), kButton, 8);
  return n;
}

bool ShowsFixtureFrame1(const RgbaImage& image) {
  return Near(PixelOf(image, 25, 25), kBackground) && Near(PixelOf(image, 125, 75), kButton) &&
         std::abs(ButtonWidthOnMiddleRow(image) - 60) <= 2;
}

// Opens the menu titled `title` and clicks its item for `command`, finding the title and
// the row on the window's pixels; `menu` is the height of the menu bar. False, with the
// last grab kept next to the test's files, when the bar or the open menu does not show
// the titles and rows the menu model says it has.
bool ClickMenuItem(DesktopSession& session, Window w, int menu, const std::string& title,
                   int command, const std::string& failureName) {
  int width = 0, height = 0;
  if (menu <= 0 || !session.Size(w, width, height)) return false;
  const std::vector<Popup> model = BuildMainMenu(PlayerMenuState{});
  const int titleIndex = testing_support::TitleIndex(title);
  if (titleIndex < 0) return false;
  const MenuRowIndex item = testing_support::RowOfCommand(model[titleIndex], command);
  if (item.row < 0) return false;
  const std::string id = std::to_string(w);
  // The pointer first comes to rest where it clicks, so the window sees it there before
  // the button goes down.
  auto clickAt = [&](int x, int y) {
    session.Xdotool("mousemove --window " + id + " " + std::to_string(x) + " " + std::to_string(y));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.Xdotool("click 1");
  };
  // A click on the empty end of the bar closes a menu left open by an earlier attempt;
  // the pointer then rests there, away from the titles and the menus.
  clickAt(width - 3, menu / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string error;
  RgbaImage bar, before, after;
  if (!session.Grab(w, 0, 0, width, menu, bar) || !session.Grab(w, 0, 0, width, height, before)) {
    return false;
  }
  std::vector<PixelRun> titles = testing_support::MenuTitles(bar, model.size());
  if (titles.size() != model.size()) {
    WritePngRgba(TempPath(failureName + "_bar.png"), bar, error);
    return false;
  }
  clickAt(titles[titleIndex].middle(), menu / 2);
  PixelBox box;
  std::vector<PixelRun> rows;
  for (int i = 0; i < 30 && static_cast<int>(rows.size()) != item.rows; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!session.Grab(w, 0, 0, width, height, after)) continue;
    box = testing_support::ChangedArea(before, after, menu);
    rows = testing_support::MenuRows(after, box);
  }
  if (static_cast<int>(rows.size()) != item.rows) {
    if (!after.pixels.empty()) WritePngRgba(TempPath(failureName + "_menu.png"), after, error);
    return false;
  }
  clickAt((box.x0 + box.x1) / 2, rows[item.row].middle());
  return true;
}

TEST(DesktopHost, WindowShowsTheMovieLikeTheHeadlessSnapshot) {
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  FixtureWindow f = StartFixture(session);
  ASSERT_TRUE(f.ok());
  EXPECT_GT(f.menu, 10);
  EXPECT_LT(f.menu, 40);
  std::string snapshot = TempPath("window_snapshot.png");
  auto r = testing_support::RunProgram(
      "vesper", "--headless --snapshot " + snapshot + " " + FixtureMoviePath("desktop_input"));
  ASSERT_EQ(r.status, 0) << r.output;
  RgbaImage headless;
  std::string error;
  ASSERT_TRUE(ReadPng(snapshot, headless, error)) << error;
  ASSERT_EQ(headless.width, kFixtureW);
  ASSERT_EQ(headless.height, kFixtureH);
  // Same pixels within 2 per channel, everywhere, once the window has been drawn. The
  // client area is 250 pixels wide and the buffer rows 252: a wrong row pitch shears
  // the button.
  int worst = 255;
  RgbaImage screen;
  WaitForClient(
      session, f, screen,
      [&](const RgbaImage& s) {
        worst = 0;
        for (size_t i = 0; i < s.pixels.size(); ++i) {
          if (i % 4 != 3) worst = std::max(worst, std::abs(s.pixels[i] - headless.pixels[i]));
        }
        return worst <= 2;
      },
      10000, "window_screen.png");
  EXPECT_LE(worst, 2);
  session.Stop(f.pid);
}

TEST(DesktopHost, ASixteenBitDisplayGetsTheRenderersOwnSixteenBitPicture) {
  // On a 5-6-5 display the buffer is 5-6-5 too: the window shows exactly the colours of a
  // headless run in that format, dithered gradients included (a 32-bit picture reduced
  // by the display would differ there).
  DesktopSession session(16);
  REQUIRE_DISPLAY(session);
  const std::string movie = FixtureMoviePath("shapes");
  pid_t p = session.StartPlayer({movie});
  int height = 0;
  Window w = WaitForPlayerWindow(session, 400, height);
  ASSERT_NE(w, 0u);
  const int menu = height - 300;
  std::string snapshot = TempPath("sixteen_bit_snapshot.png");
  auto r = testing_support::RunProgram(
      "vesper", "--headless --pixel-format 5 --snapshot " + snapshot + " " + movie);
  ASSERT_EQ(r.status, 0) << r.output;
  RgbaImage headless;
  std::string error;
  ASSERT_TRUE(ReadPng(snapshot, headless, error)) << error;
  ASSERT_EQ(headless.width, 400);
  auto to565 = [](const uint8_t* p) { return (p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3; };
  int differing = -1;
  RgbaImage screen;
  for (int attempt = 0; attempt < 100 && differing != 0; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!session.Grab(w, 0, menu, 400, 300, screen)) continue;
    differing = 0;
    for (size_t i = 0; i < screen.pixels.size(); i += 4)
      differing += to565(&screen.pixels[i]) != to565(&headless.pixels[i]);
  }
  EXPECT_EQ(differing, 0);
  if (differing != 0) WritePngRgba(TempPath("sixteen_bit_screen.png"), screen, error);
  session.Stop(p);
}

TEST(DesktopHost, APaletteDisplayPlaysWithoutAWindowAndSaysSo) {
  // SDL has no renderer for 8-bit (palette) displays, so there is no palette to realise:
  // the player says why it has no window and plays the movie headless.
  DesktopSession session(8);
  REQUIRE_DISPLAY(session);
  std::string output = TempPath("palette_display.txt");
  pid_t p = session.StartPlayer({FixtureMoviePath("desktop_input")}, output);
  EXPECT_EQ(DesktopSession::WaitExit(p, 20000), 0);
  EXPECT_NE(ReadText(output).find("vesper: cannot open a window ("), std::string::npos)
      << ReadText(output);
}

TEST(DesktopHost, AResizedWindowShowsTheMovieAgain) {
  // A new buffer at the new size, the view applied again, and the picture presented: the
  // movie stands still, so nothing else would draw it.
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  FixtureWindow f = StartFixture(session);
  ASSERT_TRUE(f.ok());
  RgbaImage screen;
  ASSERT_TRUE(WaitForClient(session, f, screen, ShowsFixtureFrame1, 10000, "resize_before.png"));
  session.Xdotool("windowsize --sync " + std::to_string(f.window) + " " +
                  std::to_string(kFixtureW + 100) + " " + std::to_string(kFixtureH + 100 + f.menu));
  // At 100% the movie keeps its size, centred in the larger client area.
  RgbaImage big;
  auto centred = [&](const RgbaImage& s) {
    int width = 0;
    for (int x = 0; x < s.width; ++x) width += Near(PixelOf(s, x, 125), kButton, 8);
    return std::abs(width - 60) <= 2 && Near(PixelOf(s, 175, 125), kButton) &&
           Near(PixelOf(s, 10, 10), kBackground) && Near(PixelOf(s, 340, 240), kBackground);
  };
  bool shown = false;
  for (int i = 0; i < 50 && !shown; ++i) {
    if (session.Grab(f.window, 0, f.menu, kFixtureW + 100, kFixtureH + 100, big)) shown = centred(big);
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::string error;
  if (!shown && !big.pixels.empty()) WritePngRgba(TempPath("resize_after.png"), big, error);
  EXPECT_TRUE(shown);
  session.Stop(f.pid);
}

TEST(DesktopHost, ViewZoomInShowsTheMovieBigger) {
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  FixtureWindow f = StartFixture(session);
  ASSERT_TRUE(f.ok());
  RgbaImage screen;
  ASSERT_TRUE(WaitForClient(session, f, screen, ShowsFixtureFrame1, 10000, "zoom_before.png"));
  const std::string id = std::to_string(f.window);
  // View, Zoom In, found on the screen. A slow start may miss clicks.
  bool zoomed = false;
  for (int attempt = 0; attempt < 4 && !zoomed; ++attempt) {
    if (!ClickMenuItem(session, f.window, f.menu, "View", kCmdZoomIn, "zoom_menu")) continue;
    // Away from the picture, so the screen shows the movie alone.
    session.Xdotool("mousemove --window " + id + " 240 " + std::to_string(f.menu + 140));
    zoomed = WaitForClient(
        session, f, screen, [](const RgbaImage& s) { return ButtonWidthOnMiddleRow(s) > 70; }, 3000,
        "zoom_after.png");
  }
  ASSERT_TRUE(zoomed);
  // Zoom In halves the view around its centre: the 60 x 40 button becomes 120 x 80 about
  // the same centre, and the marker corner leaves the picture.
  EXPECT_TRUE(WaitForClient(
      session, f, screen,
      [](const RgbaImage& s) {
        return std::abs(ButtonWidthOnMiddleRow(s) - 120) <= 3 && Near(PixelOf(s, 125, 75), kButton) &&
               Near(PixelOf(s, 68, 75), kButton) && Near(PixelOf(s, 182, 75), kButton) &&
               Near(PixelOf(s, 125, 38), kButton) && Near(PixelOf(s, 125, 112), kButton) &&
               Near(PixelOf(s, 125, 30), kBackground);
      },
      3000, "zoom_after.png"))
      << "button width on the middle row: " << ButtonWidthOnMiddleRow(screen);
  session.Stop(f.pid);
}

TEST(DesktopHost, AClickOnAButtonRunsItsActions) {
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  FixtureWindow f = StartFixture(session);
  ASSERT_TRUE(f.ok());
  RgbaImage screen;
  ASSERT_TRUE(WaitForClient(session, f, screen, ShowsFixtureFrame1, 10000, "click_before.png"));
  // The button's release action jumps to frame 3, which shows the red marker.
  const std::string id = std::to_string(f.window);
  bool red = false;
  for (int attempt = 0; attempt < 3 && !red; ++attempt) {
    session.Xdotool("mousemove --window " + id + " 125 " + std::to_string(f.menu + 75));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.Xdotool("click 1");
    red = WaitForClient(
        session, f, screen, [](const RgbaImage& s) { return Near(PixelOf(s, 25, 25), kRedMarker); },
        3000, "click_after.png");
  }
  EXPECT_TRUE(red);
  session.Stop(f.pid);
}

TEST(DesktopHost, KeysReachThePlayer) {
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  std::string log = TempPath("keys.log");
  FixtureWindow f = StartFixture(session, {"--log", log});
  ASSERT_TRUE(f.ok());
  RgbaImage screen;
  ASSERT_TRUE(WaitForClient(session, f, screen, ShowsFixtureFrame1, 10000, "keys_before.png"));
  const std::string id = std::to_string(f.window);
  session.Xdotool("mousemove --window " + id + " 240 " + std::to_string(f.menu + 140));
  session.Xdotool("windowfocus --sync " + id);
  // A letter arrives as a key down with the layout's code, the typed character, and a
  // key up; F2 as a named key. A window that has only just appeared may miss the first
  // keys: send them again until the first one is seen.
  bool seen = false;
  for (int attempt = 0; attempt < 3 && !seen; ++attempt) {
    session.Xdotool("key --window " + id + " k F2");
    seen = WaitForText(log, "KeyInput down code 107 flags 16 script 75", 3000);
  }
  EXPECT_TRUE(seen) << ReadText(log);
  EXPECT_TRUE(WaitForText(log, "CharInput 107", 2000)) << ReadText(log);
  EXPECT_TRUE(WaitForText(log, "KeyInput up code 107 flags 0 script 75", 2000)) << ReadText(log);
  EXPECT_TRUE(WaitForText(log, "KeyInput down code 42 flags 24 script 113", 2000)) << ReadText(log);
  // Ctrl+Right is the Step Forward accelerator: the stopped movie shows frame 2 (the green
  // marker), and the key does not also go to the movie. Keys reach the window by now, so
  // it is sent once: a second step would pass frame 2.
  session.Xdotool("key --window " + id + " ctrl+Right");
  EXPECT_TRUE(WaitForClient(
      session, f, screen, [](const RgbaImage& s) { return Near(PixelOf(s, 25, 25), kGreenMarker); },
      5000, "keys_after.png"));
  EXPECT_EQ(ReadText(log).find("KeyInput down code 2 "), std::string::npos);
  session.Stop(f.pid);
}

TEST(DesktopHost, AKeyPressReachesTheMovie) {
  // The fixture's Key listener jumps to the frame with the red marker when "R" goes down.
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  FixtureWindow f = StartFixture(session);
  ASSERT_TRUE(f.ok());
  RgbaImage screen;
  ASSERT_TRUE(WaitForClient(session, f, screen, ShowsFixtureFrame1, 10000, "keymovie_before.png"));
  const std::string id = std::to_string(f.window);
  session.Xdotool("mousemove --window " + id + " 240 " + std::to_string(f.menu + 140));
  session.Xdotool("windowfocus --sync " + id);
  bool red = false;
  for (int attempt = 0; attempt < 3 && !red; ++attempt) {
    session.Xdotool("key --window " + id + " r");
    red = WaitForClient(
        session, f, screen, [](const RgbaImage& s) { return Near(PixelOf(s, 25, 25), kRedMarker); },
        3000, "keymovie_after.png");
  }
  EXPECT_TRUE(red);
  session.Stop(f.pid);
}

TEST(DesktopHost, MenusUseARealFaceAndViewTogglesDeviceFonts) {
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  std::string log = TempPath("device_fonts.log");
  FixtureWindow f = StartFixture(session, {"--log", log, "--device-fonts"});
  ASSERT_TRUE(f.ok());
  // The menu bar's face comes from fontconfig, not ImGui's built-in bitmap font.
  EXPECT_TRUE(WaitForText(log, "UI font /", 3000)) << ReadText(log);
  EXPECT_NE(ReadText(log).find("LiberationSans"), std::string::npos) << ReadText(log);
  RgbaImage screen;
  ASSERT_TRUE(WaitForClient(session, f, screen, ShowsFixtureFrame1, 10000, "device_fonts_before.png"));
  // Started with --device-fonts: the View item turns them off.
  bool toggled = false;
  for (int attempt = 0; attempt < 4 && !toggled; ++attempt) {
    if (!ClickMenuItem(session, f.window, f.menu, "View", kCmdDeviceFonts, "device_fonts_menu")) continue;
    toggled = WaitForText(log, "DeviceFonts 0", 3000);
  }
  EXPECT_TRUE(toggled) << ReadText(log);
  session.Stop(f.pid);
}

TEST(DesktopHost, ASecondStartHandsItsMovieToTheRunningPlayer) {
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  std::string first = MakeMovie("first.qmv", 100, 80);
  std::string second = MakeMovie("second.qmv", 100, 80);
  std::string log = TempPath("handover.log");
  pid_t p = session.StartPlayer({"--log", log, first});
  ASSERT_NE(session.FindWindow("vesper"), 0u);
  ASSERT_TRUE(WaitForText(log, "LoadFile " + first, 5000)) << ReadText(log);

  pid_t again = session.StartPlayer({second});
  EXPECT_EQ(DesktopSession::WaitExit(again, 10000), 0);  // handed over and left
  EXPECT_TRUE(WaitForText(log, "LoadFile " + second, 5000)) << ReadText(log);
  EXPECT_EQ(DesktopSession::WaitExit(p, 0), -1);  // the first one still runs
  session.Stop(p);
}

TEST(DesktopHost, ExitFromTheFileMenuEndsThePlayer) {
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  std::string movie = MakeMovie("menu.qmv", 300, 200);
  pid_t p = session.StartPlayer({movie});
  int height = 0;
  Window w = WaitForPlayerWindow(session, 300, height);
  ASSERT_NE(w, 0u);
  const int menu = height - 200;
  // File, Exit, found on the screen. A slow start may miss the first clicks: try a few
  // times.
  int status = -1;
  for (int attempt = 0; attempt < 4 && status < 0; ++attempt) {
    if (!ClickMenuItem(session, w, menu, "File", kCmdExit, "file_menu")) continue;
    status = DesktopSession::WaitExit(p, 3000);
  }
  EXPECT_EQ(status, 0);
  if (status < 0) session.Stop(p);
}

}  // namespace
}  // namespace vesper
