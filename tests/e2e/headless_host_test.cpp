// Options of the headless player that belong to the host: events, pixel formats,
// snapshots and per-frame images; and `vesper --register`.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "movie/movie_builder.h"
#include "platform/headless/png_file.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::RunProgram;
using testing_support::TempPath;
using testing_support::WriteFile;

// Builds a 30 by 20 pixel movie of three empty frames and writes it to the same temp path on every
// call. The snapshot test below relies on that 30 by 20 size.
std::string SmallMovie() {
  MovieBuilder::Options o;
  o.frame = Rect{0, 30 * kTwipsPerPixel, 0, 20 * kTwipsPerPixel};
  MovieBuilder b(o);
  b.ShowFrame().ShowFrame().ShowFrame();
  std::string path = TempPath("small.qmv");
  WriteFile(path, b.Build());
  return path;
}

// A well-formed events file plays with status 0. An unknown event kind or a missing events file
// both end with status 2.
TEST(HeadlessHost, EventsFilesAreCheckedAndPlayed) {
  std::string movie = SmallMovie();
  std::string good = TempPath("good.events");
  {
    std::FILE* f = std::fopen(good.c_str(), "w");
    // Each line starts with a number and an event kind, and then the arguments that kind takes.
    // The move, down, up, key, char and leave kinds all parse, so the run must exit 0.
    std::fputs("0 move 5 5\n1 down 5 5\n1 up 5 5\n2 key space\n2 char hi\n9 leave\n", f);
    std::fclose(f);
  }
  auto ok = RunProgram("vesper", "--headless --events " + good + " " + movie);
  EXPECT_EQ(ok.status, 0) << ok.output;

  std::string bad = TempPath("bad.events");
  {
    std::FILE* f = std::fopen(bad.c_str(), "w");
    std::fputs("0 move 5 5\n1 press 5 5\n", f);
    std::fclose(f);
  }
  auto r = RunProgram("vesper", "--headless --events " + bad + " " + movie);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.output.find("events line 2: unknown event kind 'press'"), std::string::npos) << r.output;
  auto missing = RunProgram("vesper", "--headless --events " + TempPath("nope.events") + " " + movie);
  EXPECT_EQ(missing.status, 2);
}

// The button fixture shows shape 1 when idle and shape 2 under the pointer.
TEST(HeadlessHost, PointerEventsDriveTheButtonsOfTheMovie) {
  std::string movie = std::string(VESPER_MOVIES_DIR) + "/button.qmv";
  struct Case {
    const char* events;
    const char* child;
  };
  // Each case pairs an events script with the child shape id expected under the button in the
  // dumped tree. The empty script leaves the button idle.
  const Case cases[] = {
      {"", "id=1 kind=shape"},
      {"0 move 60 60\n", "id=2 kind=shape"},                     // over the button
      {"0 move 60 60\n1 down 60 60\n", "id=2 kind=shape"},      // pressed
      {"0 move 60 60\n1 move 5 5\n", "id=1 kind=shape"},        // and off again
      {"0 move 60 60\n1 leave\n", "id=1 kind=shape"},
  };
  for (const Case& c : cases) {
    std::string events = TempPath("button.events");
    {
      std::FILE* f = std::fopen(events.c_str(), "w");
      std::fputs(c.events, f);
      std::fclose(f);
    }
    auto r = RunProgram("vesper", "--headless --frames 3 --dump-tree --events " + events + " " + movie);
    ASSERT_EQ(r.status, 0) << r.output;
    size_t button = r.output.find("kind=button");
    ASSERT_NE(button, std::string::npos) << r.output;
    size_t line = r.output.find('\n', button);
    // The child must start right after the button line. That is the newline, plus one, plus the 12
    // characters of "    depth=2 ". So if the button line's newline is at offset L, the match must
    // be at L + 13, and a match deeper in the output fails.
    EXPECT_EQ(r.output.find(c.child, line), line + 1 + std::string("    depth=2 ").size())
        << c.events << "\n" << r.output;
  }
}

TEST(HeadlessHost, SnapshotsInEveryPixelFormatAndSize) {
  std::string movie = SmallMovie();
  // Pixel formats 0 through 8 must all produce a readable PNG of the movie's 30 by 20 size. Format
  // 9 is checked below and must be refused with status 2.
  for (int format = 0; format <= 8; ++format) {
    std::string png = TempPath("fmt" + std::to_string(format) + ".png");
    // Removing the file first means a PNG left by an earlier run cannot make ReadPng succeed.
    unlink(png.c_str());
    auto r = RunProgram("vesper", "--headless --pixel-format " + std::to_string(format) +
                                      " --snapshot " + png + " " + movie);
    ASSERT_EQ(r.status, 0) << r.output;
    RgbaImage image;
    std::string error;
    ASSERT_TRUE(ReadPng(png, image, error)) << error;
    EXPECT_EQ(image.width, 30);
    EXPECT_EQ(image.height, 20);
  }
  std::string sized = TempPath("sized.png");
  ASSERT_EQ(RunProgram("vesper", "--headless --size 250x40 --snapshot " + sized + " " + movie).status, 0);
  RgbaImage image;
  std::string error;
  ASSERT_TRUE(ReadPng(sized, image, error));
  EXPECT_EQ(image.width, 250);  // the client width, not the 252-pixel buffer

  auto bad = RunProgram("vesper", "--headless --pixel-format 9 " + movie);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.output.find("--pixel-format"), std::string::npos);
}

TEST(HeadlessHost, PngPerDrawnFrame) {
  std::string dir = TempPath("frames");
  // The directory may already exist from an earlier run. Only the first frame's image is removed
  // beforehand.
  mkdir(dir.c_str(), 0755);
  unlink((dir + "/frame-00000.png").c_str());
  auto r = RunProgram("vesper", "--headless --frames 3 --png " + dir + " " + SmallMovie());
  ASSERT_EQ(r.status, 0) << r.output;
  for (int i = 0; i < 3; ++i) {
    char name[32];
    // Names count from zero and are padded to five digits, so three frames give frame-00000.png to
    // frame-00002.png.
    std::snprintf(name, sizeof name, "/frame-%05d.png", i);
    EXPECT_EQ(access((dir + name).c_str(), F_OK), 0) << name;
  }
}

TEST(Register, InstallsTheFileTypesForTheUser) {
  std::string home = TempPath("register_home");
  mkdir(home.c_str(), 0700);
  // Pointing the XDG data and config directories into a temp home keeps the registration out of
  // the real user's files. All paths read below sit under that home.
  std::string env = "XDG_DATA_HOME=" + home + "/data XDG_CONFIG_HOME=" + home + "/config ";
  // The player is started by its build path, so that path must appear in the desktop entry's Exec
  // line. Merging stderr puts any message into the failure output.
  std::string cmd = env + std::string(VESPER_BINARY_DIR) + "/vesper --register 2>&1";
  std::FILE* p = popen(cmd.c_str(), "r");
  char buf[512];
  std::string out;
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  // WEXITSTATUS is only meaningful for a normal exit. A crash shows here as whatever the macro
  // extracts.
  ASSERT_EQ(WEXITSTATUS(st), 0) << out;
  std::string mime = ReadText(home + "/data/mime/packages/vesper.xml");
  EXPECT_NE(mime.find("<glob pattern=\"*.qmv\"/>"), std::string::npos) << mime;
  EXPECT_NE(mime.find("<glob pattern=\"*.nmb\"/>"), std::string::npos) << mime;
  std::string desktop = ReadText(home + "/data/applications/vesper.desktop");
  EXPECT_NE(desktop.find("Exec=\"" + std::string(VESPER_BINARY_DIR) + "/vesper\" %u"), std::string::npos)
      << desktop;
  EXPECT_NE(desktop.find("MimeType=application/x-vesper-movie;"), std::string::npos);
  EXPECT_NE(ReadText(home + "/config/mimeapps.list").find("application/x-vesper-movie=vesper.desktop"),
            std::string::npos);
}

}  // namespace
}  // namespace vesper
