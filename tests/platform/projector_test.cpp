// Writing projectors and finding the movie appended to an executable.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix/projector.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::TempPath;
using testing_support::WriteFile;

// Gathers the movie through the callback and checks that each block handed over is at most 1 KiB.
std::vector<uint8_t> ReadAll(const std::string& path, const AppendedMovie& m) {
  std::vector<uint8_t> out;
  ReadAppendedMovie(path, m, [&](const uint8_t* d, size_t n) {
    EXPECT_LE(n, 1024u);  // read in blocks of at most 1 KiB
    out.insert(out.end(), d, d + n);
  });
  return out;
}

TEST(Projector, WritesPlayerMovieAndTrailerAndReadsThemBack) {
  std::string exe = TempPath("fake_player");
  WriteFile(exe, std::vector<uint8_t>(5000, 0xAB));
  std::vector<uint8_t> movie(3000);
  // The byte pattern from i * 7 varies, so a misplaced or dropped byte changes the comparison.
  for (size_t i = 0; i < movie.size(); ++i) movie[i] = static_cast<uint8_t>(i * 7);
  std::string out = TempPath("projector1");
  Status written = WriteProjector(exe, movie.data(), movie.size(), out);
  ASSERT_TRUE(written.ok()) << written.error().what;

  std::string bytes = ReadText(out);
  // The file holds 5000 player bytes, 3000 movie bytes and an 8-byte trailer, so the trailer
  // starts at offset 8000.
  ASSERT_EQ(bytes.size(), 5000u + 3000u + 8u);
  const uint8_t* t = reinterpret_cast<const uint8_t*>(bytes.data()) + 8000;
  EXPECT_EQ(std::vector<uint8_t>(t, t + 8),
            (std::vector<uint8_t>{0x56, 0x34, 0x12, 0xFA, 0xB8, 0x0B, 0, 0}));
  struct stat st{};
  stat(out.c_str(), &st);
  // The written projector must be executable by its owner.
  EXPECT_TRUE(st.st_mode & S_IXUSR);

  std::optional<AppendedMovie> found = FindAppendedMovie(out);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->offset, 5000);
  EXPECT_EQ(found->length, 3000);
  EXPECT_EQ(ReadAll(out, *found), movie);

  // A projector made from a projector carries only the new movie.
  std::vector<uint8_t> second(10, 0x11);
  std::string out2 = TempPath("projector2");
  ASSERT_TRUE(WriteProjector(out, second.data(), second.size(), out2).ok());
  std::optional<AppendedMovie> found2 = FindAppendedMovie(out2);
  ASSERT_TRUE(found2);
  // An offset of 5000 shows the new file starts from the first player's own 5000 bytes; the
  // earlier movie and trailer are left out.
  EXPECT_EQ(found2->offset, 5000);
  EXPECT_EQ(ReadAll(out2, *found2), second);
}

TEST(Projector, NoTrailerOrABadOne) {
  std::string plain = TempPath("plain_exe");
  WriteFile(plain, std::vector<uint8_t>(100, 1));
  // A file without a trailer, a file shorter than a trailer, and a missing file each give no
  // result.
  EXPECT_FALSE(FindAppendedMovie(plain));
  std::string tiny = TempPath("tiny_exe");
  WriteFile(tiny, {0x56, 0x34, 0x12});
  EXPECT_FALSE(FindAppendedMovie(tiny));
  EXPECT_FALSE(FindAppendedMovie(TempPath("no_such_file")));

  // A length longer than the file: found, but there is nothing to read.
  std::string liar = TempPath("liar_exe");
  std::vector<uint8_t> bytes(64, 2);
  std::vector<uint8_t> trailer = {0x56, 0x34, 0x12, 0xFA, 0x00, 0x10, 0x00, 0x00};
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  WriteFile(liar, bytes);
  std::optional<AppendedMovie> m = FindAppendedMovie(liar);
  ASSERT_TRUE(m);
  // The stored length exceeds the 64 bytes before the trailer, so the computed offset goes
  // negative and ReadAll receives nothing.
  EXPECT_LT(m->offset, 0);
  EXPECT_TRUE(ReadAll(liar, *m).empty());
}

TEST(Projector, NeverReplacesTheRunningProgramAndLeavesNoPartialFile) {
  std::string exe = TempPath("fake_player2");
  WriteFile(exe, std::vector<uint8_t>(100, 3));
  std::vector<uint8_t> movie(10, 4);
  Status overExe = WriteProjector(exe, movie.data(), movie.size(), exe);
  // Writing over the player's own path is refused, with an error naming the running player, and
  // the player keeps its 100 bytes.
  ASSERT_FALSE(overExe.ok());
  EXPECT_NE(overExe.error().what.find("running player"), std::string::npos) << overExe.error().what;
  EXPECT_EQ(ReadText(exe).size(), 100u);

  std::string badTarget = TempPath("no_such_dir/out");
  EXPECT_FALSE(WriteProjector(exe, movie.data(), movie.size(), badTarget).ok());
  // A zero-length movie is refused.
  EXPECT_FALSE(WriteProjector(exe, movie.data(), 0, TempPath("empty_movie")).ok());
  EXPECT_FALSE(WriteProjector(TempPath("missing_player"), movie.data(), movie.size(),
                              TempPath("from_missing")).ok());
  // After the failed write from a missing player, no output file is left behind.
  EXPECT_NE(access(TempPath("from_missing").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace vesper
