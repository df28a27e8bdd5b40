// The desktop player on a virtual X display: its window, the menu bar, and the hand-over
// of a movie from a second start to the running player.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "desktop_session.h"
#include "movie/movie_builder.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::DesktopSession;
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

TEST(DesktopHost, WindowShowsTheMovieLikeTheHeadlessSnapshot) {
  DesktopSession session;
  REQUIRE_DISPLAY(session);
  std::string movie = MakeMovie("window.qmv", 200, 150);
  pid_t p = session.StartPlayer({movie});
  Window w = session.FindWindow("vesper");
  ASSERT_NE(w, 0u);
  // The client area takes the movie's size; the menu bar sits above it.
  int width = 0, height = 0;
  for (int i = 0; i < 150 && width != 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    session.Size(w, width, height);
  }
  EXPECT_EQ(width, 200);
  int menu = height - 150;
  EXPECT_GT(menu, 10);
  EXPECT_LT(menu, 40);
  std::string snapshot = TempPath("window_snapshot.png");
  auto r = testing_support::RunProgram("vesper", "--headless --snapshot " + snapshot + " " + movie);
  ASSERT_EQ(r.status, 0) << r.output;
  RgbaImage headless;
  std::string error;
  ASSERT_TRUE(ReadPng(snapshot, headless, error)) << error;
  ASSERT_EQ(headless.width, 200);
  ASSERT_EQ(headless.height, 150);
  // Same pixels within 2 per channel, everywhere, once the window has been drawn.
  RgbaImage screen;
  int worst = 255;
  for (int attempt = 0; attempt < 100 && worst > 2; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!session.Grab(w, 0, menu, 200, 150, screen)) continue;
    worst = 0;
    for (size_t i = 0; i < screen.pixels.size(); ++i) {
      if (i % 4 == 3) continue;
      worst = std::max(worst, std::abs(screen.pixels[i] - headless.pixels[i]));
    }
  }
  EXPECT_LE(worst, 2);
  if (worst > 2) WritePngRgba(TempPath("window_screen.png"), screen, error);
  session.Stop(p);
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
  Window w = session.FindWindow("vesper");
  ASSERT_NE(w, 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  std::string id = std::to_string(w);
  // "File" is the first title of the menu bar; "Exit" is its seventh row (after Open,
  // Close, Print, Create Projector, Clear URL History and a separator).
  // A slow start may miss the first clicks: try a few times.
  int status = -1;
  for (int attempt = 0; attempt < 4 && status < 0; ++attempt) {
    session.Xdotool("mousemove --window " + id + " 14 8 click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    RgbaImage menu;
    if (session.Grab(w, 0, 0, 300, 160, menu)) {
      std::string error;
      WritePngRgba(TempPath("file_menu.png"), menu, error);  // kept for a look when this fails
    }
    // Rows of the default ImGui style: bar 19 px, popup padding 8, rows 17 px, separator 5.
    session.Xdotool("mousemove --window " + id + " 40 123");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    session.Xdotool("click 1");
    status = DesktopSession::WaitExit(p, 3000);
  }
  EXPECT_EQ(status, 0);
  if (status < 0) session.Stop(p);
}

}  // namespace
}  // namespace vesper
