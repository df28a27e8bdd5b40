// qmv-dump and qmv-asm as programs: help, exit status, and the text fixtures of
// tests/movies, each of which dumps and reassembles to the bytes built from it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lib/movie_text.h"
#include "movies/fixtures.h"

namespace vesper::tools {
namespace {

// status stays -1 when the command cannot be started or does not exit normally.
struct ProgramRun {
  int status = -1;
  std::string out;
};

// Runs a command line of our own (paths from the build) and collects standard output.
ProgramRun Command(const std::string& command) {
  // stderr is sent to /dev/null, so out holds standard output only. The exit code is read from
  // pclose through WIFEXITED and WEXITSTATUS.
  ProgramRun r;
  FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// VESPER_BINARY_DIR comes from the build, so the tests run the tools just built.
const std::string kDump = std::string(VESPER_BINARY_DIR) + "/qmv-dump";
const std::string kAsm = std::string(VESPER_BINARY_DIR) + "/qmv-asm";

// The process id in the name keeps test processes that run at once from sharing a file.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("vesper-tools-" + std::to_string(getpid()) + "-" + name)).string();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Help exits 0. A missing argument, an unknown option and an unreadable file each exit 2.
TEST(Programs, HelpAndUsage) {
  for (const std::string& tool : {kDump, kAsm}) {
    ProgramRun help = Command(tool + " --help");
    EXPECT_EQ(help.status, 0) << tool;
    EXPECT_NE(help.out.find("usage:"), std::string::npos) << tool;
    EXPECT_EQ(Command(tool).status, 2) << tool;
    EXPECT_EQ(Command(tool + " --frobnicate x").status, 2) << tool;
  }
  EXPECT_EQ(Command(kDump + " /nonexistent/movie.qmv").status, 2);
}

// Every .qmvs source in tests/movies is dumped from its built movie. The dump must contain no "raw
// [" block, meaning every tag is shown field by field, and must reassemble to the same bytes.
TEST(Programs, FixturesRoundTrip) {
  std::filesystem::path sources = std::filesystem::path(VESPER_SOURCE_DIR) / "tests" / "movies";
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sources)) {
    if (entry.path().extension() != ".qmvs") continue;
    std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    std::vector<uint8_t> built = LoadFixtureMovie(name);
    ASSERT_FALSE(built.empty()) << FixtureMoviePath(name);
    ProgramRun dump = Command(kDump + " " + FixtureMoviePath(name));
    EXPECT_EQ(dump.status, 0);
    EXPECT_EQ(dump.out.find("raw ["), std::string::npos) << dump.out;
    MovieAssembly again = AssembleMovie(dump.out);
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.bytes, built);
    ++count;
  }
  // Requires at least six fixtures, so an empty or misplaced directory cannot pass silently.
  EXPECT_GE(count, 6);
}

// Dropping the last 20 bytes makes the dump exit 1, but the tags read before the cut still reach
// standard output.
TEST(Programs, DumpOfADamagedMovieFailsButPrints) {
  std::vector<uint8_t> movie = LoadFixtureMovie("shapes");
  ASSERT_GT(movie.size(), 40u);
  movie.resize(movie.size() - 20);
  std::string path = TempPath("cut.qmv");
  WriteFile(path, movie);
  ProgramRun dump = Command(kDump + " " + path);
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.out.find("DefineShape 1 {"), std::string::npos) << dump.out;
  std::filesystem::remove(path);
}

// However a movie is damaged, qmv-dump names the problem on one line of standard error
// (the text keeps every problem as a comment) and exits with 1.
TEST(Programs, DumpOfADamagedMovieNamesItsProblemOnOneLine) {
  std::vector<uint8_t> movie = LoadFixtureMovie("shapes");
  ASSERT_GT(movie.size(), 40u);
  // Rewrites the 32-bit little-endian declared file length at bytes 4..7.
  auto declare = [](std::vector<uint8_t> m, uint32_t length) {
    for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return m;
  };
  std::vector<uint8_t> cut(movie.begin(), movie.end() - 20);
  std::vector<uint8_t> tail = movie;
  // Eight bytes are appended and the declared length is size + 4, so four of them lie inside the
  // declared length and four beyond it.
  tail.insert(tail.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"cut short", cut},
      // The declared length ends inside a tag and bytes follow it.
      {"declared length inside a tag", declare(movie, static_cast<uint32_t>(movie.size() - 30))},
      {"bytes after the end", declare(tail, static_cast<uint32_t>(movie.size() + 4))},
      {"header only", std::vector<uint8_t>(movie.begin(), movie.begin() + 10)},
  };
  for (const Case& c : cases) {
    std::string path = TempPath("damaged.qmv");
    WriteFile(path, c.bytes);
    // 2>&1 first points stderr at the pipe, then >/dev/null drops stdout, so the pipe carries only
    // the error text.
    FILE* p = popen((kDump + " " + path + " 2>&1 >/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string err;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) err.append(buf, n);
    int status = pclose(p);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1) << c.what;
    // Exactly one newline means the problem is reported on a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ":\n" << err;
    // rfind from position 0 is a prefix test on the message.
    EXPECT_EQ(err.rfind("qmv-dump: " + path + ": offset ", 0), 0u) << c.what << ":\n" << err;
    std::filesystem::remove(path);
  }
}

TEST(Programs, AssemblesCompressedAndScriptMovies) {
  std::string source = TempPath("hello.qmvs"), movie = TempPath("hello.qmv");
  std::string text = "movie KVQ\nDoAction script { trace(\"x\"); }\nShowFrame\nEnd\n";
  WriteFile(source, std::vector<uint8_t>(text.begin(), text.end()));
  // --compress gives a ZVQ movie, and its dump must start with the ZVQ header line that shows
  // level 9.
  ASSERT_EQ(Command(kAsm + " " + source + " -o " + movie + " --compress").status, 0);
  ProgramRun dump = Command(kDump + " " + movie);
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.out.rfind("movie ZVQ version=6 level=9\n", 0), 0u) << dump.out;

  std::string script = TempPath("s.js");
  std::string program = "var a = 1;\ntrace(a +);\n";
  WriteFile(script, std::vector<uint8_t>(program.begin(), program.end()));
  // A script with a syntax error exits 1. Without -o a good script prints its actions as text, and
  // with -o it is built into a movie whose dump contains Trace.
  ProgramRun bad = Command(kAsm + " --script " + script + " 2>&1");
  EXPECT_EQ(bad.status, 1);
  program = "trace(1);\n";
  WriteFile(script, std::vector<uint8_t>(program.begin(), program.end()));
  ProgramRun good = Command(kAsm + " --script " + script);
  EXPECT_EQ(good.status, 0);
  EXPECT_EQ(good.out, "  Push 1\n  Trace\n  End\n");
  ASSERT_EQ(Command(kAsm + " --script " + script + " -o " + movie).status, 0);
  EXPECT_NE(Command(kDump + " " + movie).out.find("Trace"), std::string::npos);
  // The temporary files are removed only when no ASSERT stopped the test earlier.
  for (const std::string& p : {source, movie, script}) std::filesystem::remove(p);
}

}  // namespace
}  // namespace vesper::tools
