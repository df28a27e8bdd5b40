// Runs the vesper program as users do and checks exit status, output and the log.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "movie/movie_builder.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::TempPath;
using testing_support::WriteFile;

// Every case in this file runs the program through this helper, and each checks only the returned
// status and output text.
testing_support::ProgramResult RunVesper(const std::string& args) {
  return testing_support::RunProgram("vesper", args);
}

TEST(VesperCli, PlaysAValidMovieHeadless) {
  for (bool compressed : {false, true}) {
    MovieBuilder::Options o;
    o.compressed = compressed;
    MovieBuilder b(o);
    // Asks for five frames of a three-frame movie; the run is still expected to exit with status 0
    // and print nothing.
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
  // Starts like a movie header but ends after nine bytes, so it must be refused like plain text.
  WriteFile(shortFile, {'K', 'V', 'Q', 6, 100, 0, 0, 0, 0x78});
  struct Case {
    std::string args;
    std::string mentions;
  };
  // Each entry's args follow "--headless", and its second string must appear somewhere in the
  // output.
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
    // rfind from position 0 finds the prefix only at the start: every error message must begin
    // with "vesper: ".
    EXPECT_EQ(r.output.rfind("vesper: ", 0), 0u) << r.output;
  }
}

TEST(VesperCli, DemoMovieAndHelp) {
  // No movie path is given here, and the run must still succeed.
  auto demo = RunVesper("--headless --frames 3");
  EXPECT_EQ(demo.status, 0) << demo.output;
  auto help = RunVesper("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.output.find("--headless"), std::string::npos);
}

// The --events file format is written where users look: `vesper --help` and the README
// name every line kind, and the example that --help gives plays as it stands.
TEST(VesperCli, EventsFileFormatIsDocumented) {
  auto help = RunVesper("--help");
  ASSERT_EQ(help.status, 0);
  std::ifstream readmeFile(std::string(VESPER_SOURCE_DIR) + "/README.md");
  std::stringstream readme;
  readme << readmeFile.rdbuf();
  for (const char* kind : {"down X Y", "move X Y", "up X Y", "leave", "keydown KEY", "keyup KEY",
                           "key KEY", "char TEXT", "#"}) {
    EXPECT_NE(help.output.find(kind), std::string::npos) << kind << "\n" << help.output;
    EXPECT_NE(readme.str().find(kind), std::string::npos) << kind;
  }
  // The example: the indented lines that start with a frame number after "Example:".
  size_t at = help.output.find("Example:");
  ASSERT_NE(at, std::string::npos) << help.output;
  std::istringstream lines(help.output.substr(at));
  std::string line, example;
  // Skips the "Example:" line itself, so only the lines after it are read.
  std::getline(lines, line);
  int count = 0;
  while (std::getline(lines, line)) {
    size_t first = line.find_first_not_of(' ');
    // The example ends at the first line that is blank, indented fewer than four spaces, or not
    // led by a digit.
    if (first == std::string::npos || first < 4 || !std::isdigit(static_cast<unsigned char>(line[first]))) break;
    // The indentation is stripped, so the events file holds the lines as a user would type them.
    example += line.substr(first) + "\n";
    ++count;
  }
  EXPECT_GE(count, 5) << help.output;
  std::string events = TempPath("help_example.events");
  {
    std::ofstream f(events);
    f << example;
  }
  MovieBuilder b;
  b.ShowFrame().ShowFrame();
  std::string movie = TempPath("events_example.qmv");
  WriteFile(movie, b.Build());
  // Only the exit status is checked: every line of the help's example must be accepted by
  // --events.
  auto played = RunVesper("--headless --frames 8 --events " + events + " " + movie);
  EXPECT_EQ(played.status, 0) << example << played.output;
}

}  // namespace
}  // namespace vesper
