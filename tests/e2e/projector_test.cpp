// Projectors made from the real player program: they play their movie with no
// arguments; a trailer that lies about the length leaves the player empty but running.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "movie/movie_builder.h"
#include "platform/posix/projector.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::RunProgram;
using testing_support::TempPath;

// The player binary in the build tree. It is the base that each projector is built on, and the
// liar test reads it whole as bytes.
std::string VesperPath() { return std::string(VESPER_BINARY_DIR) + "/vesper"; }

// Runs a program given by its full path.
testing_support::ProgramResult RunPath(const std::string& path, const std::string& args) {
  // Merging stderr into the captured output makes messages show in failure text. The status
  // becomes -1 when the program did not exit normally, for example when a signal killed it.
  std::string cmd = path + " " + args + " 2>&1";
  testing_support::ProgramResult r;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(ProjectorE2E, PlaysItsAppendedMovieWithNoArguments) {
  // Both passes build the same three-frame green movie. The expected log line always uses the
  // uncompressed size, whichever form was built first.
  for (bool compressed : {false, true}) {
    MovieBuilder::Options o;
    o.compressed = compressed;
    MovieBuilder b(o);
    b.SetBackgroundColor(RGBA{0, 128, 0, 255}).ShowFrame().ShowFrame().ShowFrame();
    std::vector<uint8_t> movie = b.Build();
    // Create Projector writes the movie as the player holds it: uncompressed.
    std::vector<uint8_t> plain = movie;
    // The uncompressed twin is rebuilt from the same tags, so plain has the bytes the player would
    // hold.
    if (compressed) {
      MovieBuilder::Options u = o;
      u.compressed = false;
      MovieBuilder p(u);
      p.SetBackgroundColor(RGBA{0, 128, 0, 255}).ShowFrame().ShowFrame().ShowFrame();
      plain = p.Build();
    }
    std::string projector = TempPath(compressed ? "proj_z" : "proj");
    Status written = WriteProjector(VesperPath(), plain.data(), plain.size(), projector);
    ASSERT_TRUE(written.ok()) << written.error().what;
    std::string log = TempPath("proj.log");
    auto r = RunPath(projector, "--headless --log " + log);
    EXPECT_EQ(r.status, 0) << r.output;
    // The line reports the bytes read, then the bytes the trailer claims, then the frame count.
    // For an intact projector both sizes equal plain.size(), for example "N of N bytes, 3 frames".
    std::string expected = "Projector movie: " + std::to_string(plain.size()) + " of " +
                           std::to_string(plain.size()) + " bytes, 3 frames\n";
    EXPECT_NE(ReadText(log).find(expected), std::string::npos) << ReadText(log);

    // A command-line movie still wins over the appended one.
    std::string other = TempPath("other.qmv");
    MovieBuilder ob;
    ob.ShowFrame();
    testing_support::WriteFile(other, ob.Build());
    auto r2 = RunPath(projector, "--headless --log " + log + " " + other);
    EXPECT_EQ(r2.status, 0) << r2.output;
    // When a movie is given on the command line, the log from this run has no projector line at
    // all.
    EXPECT_EQ(ReadText(log).find("Projector movie"), std::string::npos);
  }
}

TEST(ProjectorE2E, ATrailerLongerThanTheFileLeavesThePlayerEmptyButRunning) {
  std::string exe = ReadText(VesperPath());
  std::string liar = TempPath("liar_projector");
  {
    std::string bytes = exe;
    // Eight bytes are appended as a trailer after the whole executable. The log line expected
    // below shows the length the player takes from them, which is far beyond the file's size.
    const char trailer[] = {0x56, 0x34, 0x12, static_cast<char>(0xFA), 0x00, 0x00, 0x00, 0x7F};
    bytes.append(trailer, 8);
    std::FILE* f = std::fopen(liar.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // The written copy must be executable so that popen can run it.
    chmod(liar.c_str(), 0755);
  }
  std::string log = TempPath("liar.log");
  auto r = RunPath(liar, "--headless --frames 5 --log " + log);
  EXPECT_EQ(r.status, 0) << r.output;
  // Nothing is loaded and no frames exist, yet the player still runs its five ticks and exits 0.
  EXPECT_NE(ReadText(log).find("Projector movie: 0 of 2130706432 bytes, 0 frames"), std::string::npos)
      << ReadText(log);
}

}  // namespace
}  // namespace vesper
