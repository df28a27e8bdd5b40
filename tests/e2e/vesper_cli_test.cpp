// Runs the vesper program as users do and checks exit status, output and the log.
#include <gtest/gtest.h>

#include <string>

#include "movie/movie_builder.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::TempPath;
using testing_support::WriteFile;

testing_support::ProgramResult RunVesper(const std::string& args) {
  return testing_support::RunProgram("vesper", args);
}

TEST(VesperCli, PlaysAValidMovieHeadless) {
  for (bool compressed : {false, true}) {
    MovieBuilder::Options o;
    o.compressed = compressed;
    MovieBuilder b(o);
    b.SetBackgroundColor(RGBA{255, 0, 0, 255}).ShowFrame().ShowFrame().ShowFrame();
    std::string path = TempPath(compressed ? "valid_z.qmv" : "valid.qmv");
    WriteFile(path, b.Build());
    std::string log = TempPath("valid.log");
    auto r = RunVesper("--headless --frames 5 --log " + log + " " + path);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(ReadText(log), "Initializing core globals.\nLoadFile file://" + path +
                                 "\nMSG_NEW_STREAM async=0\nDestroying core globals.\n");
  }
}

TEST(VesperCli, UnreadableInputFailsWithOneLine) {
  std::string notMovie = TempPath("not_a_movie.qmv");
  WriteFile(notMovie, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'});
  std::string shortFile = TempPath("short.qmv");
  WriteFile(shortFile, {'K', 'V', 'Q', 6, 100, 0, 0, 0, 0x78});
  struct Case {
    std::string args;
    std::string mentions;
  };
  const Case cases[] = {
      {notMovie, "not a movie"},
      {shortFile, "not a movie"},
      {TempPath("missing.qmv"), "cannot open"},
      {"--frames x " + notMovie, "--frames"},
      {"--bogus", "unknown option"},
  };
  for (const Case& c : cases) {
    auto r = RunVesper("--headless " + c.args);
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    EXPECT_EQ(r.output.rfind("vesper: ", 0), 0u) << r.output;
  }
}

TEST(VesperCli, DemoMovieAndHelp) {
  auto demo = RunVesper("--headless --frames 3");
  EXPECT_EQ(demo.status, 0) << demo.output;
  auto help = RunVesper("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--headless"), std::string::npos);
}

}  // namespace
}  // namespace vesper
