/*
 * Checks LoadedMovie's incremental loading. Bytes pushed in chunks of any size, compressed or
 * plain, must produce the same state as a single push. Frames are reported loaded one ShowFrame at
 * a time, the header waits for its whole frame rect, and the frame rate becomes an interval in
 * milliseconds. It also covers bad headers, declared lengths that are too short or too large, zlib
 * streams that overrun or are damaged, and Reset. LoadEvents counts listener callbacks, and
 * StateOf takes a comparable snapshot of everything a load exposes.
 */
#include "movie/loaded_movie.h"

#include <gtest/gtest.h>

#include <random>

#include "movie/movie_builder.h"

namespace vesper {
namespace {

// Counts what a load reports.
struct LoadEvents : MovieLoadListener {
  // One counter per callback; each test compares them with how often a callback is expected.
  int headers = 0, frames = 0, pastEnd = 0;
  void OnMovieHeaderParsed(LoadedMovie&) override { ++headers; }
  void OnFrameLoaded(LoadedMovie&) override { ++frames; }
  void OnPastEnd(LoadedMovie&) override { ++pastEnd; }
};

// The tag bodies are 40, 90 and 140 bytes filled with the frame index, so frame boundaries fall at
// uneven offsets. `rate` is frames per second in 8.8 fixed point: 0x0C00 is 12.
std::vector<uint8_t> ThreeFrameMovie(bool compressed, uint16_t rate = 0x0C00) {
  MovieBuilder::Options o;
  o.compressed = compressed;
  o.frameRate = rate;
  MovieBuilder b(o);
  b.SetBackgroundColor(RGBA{10, 20, 30, 255});
  for (int i = 0; i < 3; ++i) {
    b.Tag(99, std::vector<uint8_t>(40 + i * 50, static_cast<uint8_t>(i)));  // skipped code
    b.ShowFrame();
  }
  return b.Build();
}

// Defaulted equality compares every field, including the loaded bytes.
struct LoadState {
  int error;
  bool headerParsed;
  int lastLoadedFrame;
  MoviePos present;
  int frameCount;
  int intervalMs;
  std::vector<uint8_t> body;
  bool operator==(const LoadState&) const = default;
};

LoadState StateOf(const LoadedMovie& m) {
  // Copies the first bytes_present bytes of the buffer, which for a compressed file are the
  // inflated bytes. That is why compressed and plain loads can compare equal.
  const uint8_t* d = m.buffer().data();
  return LoadState{m.error(), m.header_parsed(), m.last_loaded_frame(), m.bytes_present(),
                   m.frame_count(), m.frame_interval_ms(),
                   std::vector<uint8_t>(d, d + m.bytes_present())};
}

void PushInChunks(LoadedMovie& m, const std::vector<uint8_t>& bytes, size_t chunk) {
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    // The last chunk may be shorter than `chunk`; min keeps the copy inside `bytes`.
    m.PushBytes(bytes.data() + i, std::min(chunk, bytes.size() - i));
  }
}

TEST(LoadedMovie, EveryChunkSizeGivesTheSameState) {
  const std::vector<uint8_t> plain = ThreeFrameMovie(false);
  LoadedMovie reference;
  reference.PushBytes(plain.data(), plain.size());
  LoadState expected = StateOf(reference);
  ASSERT_EQ(expected.lastLoadedFrame, kAllFramesLoaded);
  ASSERT_EQ(expected.frameCount, 3);
  // The buffer holds the whole plain file, header included.
  EXPECT_EQ(expected.body, plain);

  for (bool compressed : {false, true}) {
    const std::vector<uint8_t> file = ThreeFrameMovie(compressed);
    // Every chunk size from 1 byte to the whole file must reach the single-push state, with
    // exactly one header callback and no past-end callback.
    for (size_t chunk = 1; chunk <= file.size(); ++chunk) {
      LoadedMovie m;
      LoadEvents events;
      m.set_listener(&events);
      PushInChunks(m, file, chunk);
      m.FinishLoading();
      ASSERT_EQ(StateOf(m), expected) << "compressed " << compressed << " chunk " << chunk;
      ASSERT_EQ(events.headers, 1);
      ASSERT_EQ(events.pastEnd, 0);
      ASSERT_TRUE(m.compressed() == compressed);
    }
  }
}

TEST(LoadedMovie, FramesBecomeLoadedOneByOne) {
  const std::vector<uint8_t> file = ThreeFrameMovie(false);
  LoadedMovie m;
  LoadEvents events;
  m.set_listener(&events);
  std::vector<int> seen;
  for (uint8_t byte : file) {
    m.PushBytes(&byte, 1);
    // Records each new value of last_loaded_frame as the file arrives one byte at a time.
    if (seen.empty() || seen.back() != m.last_loaded_frame()) seen.push_back(m.last_loaded_frame());
  }
  // Before the header: -1; one frame after another; 16000 once the End tag completes
  // the file.
  EXPECT_EQ(seen, (std::vector<int>{-1, 0, 1, 2, kAllFramesLoaded}));
  // One callback per ShowFrame; completing the file at End changes the frame number without
  // another frame callback.
  EXPECT_EQ(events.frames, 3);
}

TEST(LoadedMovie, OneCompleteFrameOfThreeReportsZero) {
  std::vector<uint8_t> file = ThreeFrameMovie(false);
  LoadedMovie full;
  full.PushBytes(file.data(), file.size());
  // Cut the file just after the first ShowFrame.
  size_t cut = 0;
  // Loads ever longer prefixes until frame 0 is complete; `cut` is the shortest such prefix.
  for (size_t i = 1; i <= file.size(); ++i) {
    LoadedMovie m;
    m.PushBytes(file.data(), i);
    if (m.last_loaded_frame() == 0) {
      cut = i;
      break;
    }
  }
  ASSERT_GT(cut, 0u);
  LoadedMovie m;
  m.PushBytes(file.data(), cut);
  // Finishing a truncated file keeps the frames already complete and does not promote it to fully
  // loaded.
  m.FinishLoading();
  EXPECT_EQ(m.last_loaded_frame(), 0);
  EXPECT_EQ(full.last_loaded_frame(), kAllFramesLoaded);
}

TEST(LoadedMovie, HeaderParsedAtTwentyOneBytes) {
  // A 550 x 400 frame needs 15-bit fields: the header is exactly 21 bytes.
  const std::vector<uint8_t> file = ThreeFrameMovie(false);
  LoadedMovie m;
  // 8 file header bytes, then a 9-byte Rect (5 + 4 x 15 = 65 bits), then 2 bytes of rate and 2 of
  // frame count: 8 + 9 + 4 = 21.
  m.PushBytes(file.data(), 20);
  EXPECT_FALSE(m.header_parsed());
  m.PushBytes(file.data() + 20, 1);
  EXPECT_TRUE(m.header_parsed());
  // 550 x 400 in twips, 20 per pixel.
  EXPECT_EQ(m.frame_rect(), (Rect{0, 11000, 0, 8000}));
  EXPECT_EQ(m.first_tag_position(), 21);
}

TEST(LoadedMovie, WideFrameRectWaitsForItsBytes) {
  MovieBuilder::Options o;
  // Values of ±2^29 need 31-bit signed fields: 5 + 4 x 31 = 129 bits rounds up to 17 bytes, so the
  // header needs 29 bytes.
  o.frame = Rect{-(1 << 29), 1 << 29, -(1 << 29), 1 << 29};  // 31-bit fields
  MovieBuilder b(o);
  b.ShowFrame();
  std::vector<uint8_t> file = b.Build();
  LoadedMovie m;
  m.PushBytes(file.data(), 21);
  EXPECT_FALSE(m.header_parsed()) << "the Rect alone takes 17 bytes";
  m.PushBytes(file.data() + 21, file.size() - 21);
  ASSERT_TRUE(m.header_parsed());
  EXPECT_EQ(m.frame_rect(), o.frame);
  EXPECT_EQ(m.frame_count(), 1);
}

TEST(LoadedMovie, FrameRateToInterval) {
  struct Case {
    uint16_t rate;
    int intervalMs;
  };
  // The interval is 1000 divided by the frames per second, truncated: 12 fps gives 83, 30 gives
  // 33, 1 gives 1000, and 0xFFFF (about 256 fps) gives 3. A zero rate gives 1 instead of dividing
  // by zero.
  const Case cases[] = {{0, 1}, {0x0C00, 83}, {0x1E00, 33}, {0x0100, 1000}, {0xFFFF, 3}};
  for (const Case& c : cases) {
    std::vector<uint8_t> file = ThreeFrameMovie(false, c.rate);
    LoadedMovie m;
    m.PushBytes(file.data(), file.size());
    EXPECT_EQ(m.frame_interval_ms(), c.intervalMs) << "rate " << c.rate;
    EXPECT_EQ(m.frame_rate_fixed(), c.rate << 8);
  }
}

TEST(LoadedMovie, BadFileHeaders) {
  struct Case {
    std::vector<uint8_t> bytes;
    int error;
  };
  // Only the "KVQ" signature is accepted here, and a declared length of 7 is rejected while 8 is
  // accepted. With 7 bytes the length field is incomplete, so no error is set yet.
  const Case cases[] = {
      {{'A', 'B', 'C', 6, 100, 0, 0, 0}, kMovieErrorBadHeader},
      {{'K', 'V', 'X', 6, 100, 0, 0, 0}, kMovieErrorBadHeader},
      {{'K', 'V', 'Q', 6, 7, 0, 0, 0}, kMovieErrorBadHeader},
      {{'Z', 'V', 'Q', 6, 0, 0, 0, 0}, kMovieErrorBadHeader},
      {{'K', 'V', 'Q', 6, 8, 0, 0, 0}, 0},
      {{'K', 'V', 'Q', 6, 100, 0, 0}, 0},  // only 7 bytes so far: nothing decided
  };
  for (const Case& c : cases) {
    LoadedMovie m;
    m.PushBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(m.error(), c.error);
    // Error text is present exactly when an error code is set.
    EXPECT_EQ(m.error_text().empty(), c.error == 0);
    EXPECT_FALSE(m.header_parsed());
  }
}

TEST(LoadedMovie, BytesPastTheDeclaredLengthAreIgnored) {
  std::vector<uint8_t> file = ThreeFrameMovie(false);
  const size_t length = file.size();
  // The 500 appended bytes would be read as tags if the loader went past the declared length.
  file.insert(file.end(), 500, 0x3F);  // junk that would read as huge tags
  LoadedMovie m;
  LoadEvents events;
  m.set_listener(&events);
  PushInChunks(m, file, 7);
  EXPECT_EQ(m.bytes_present(), static_cast<MoviePos>(length));
  EXPECT_EQ(m.last_loaded_frame(), kAllFramesLoaded);
  EXPECT_EQ(events.pastEnd, 0);
}

TEST(LoadedMovie, HugeDeclaredLengthPlaysWhatArrives) {
  for (bool compressed : {false, true}) {
    MovieBuilder::Options o;
    o.compressed = compressed;
    // About 4 GiB is promised, but only two frames arrive.
    o.declaredLength = 0xFFFFFFF0u;
    MovieBuilder b(o);
    b.ShowFrame().ShowFrame();
    std::vector<uint8_t> file = b.Build();
    LoadedMovie m;
    m.PushBytes(file.data(), file.size());
    m.FinishLoading();
    EXPECT_EQ(m.error(), 0);
    EXPECT_EQ(m.last_loaded_frame(), 1) << "two complete frames, the file never completes";
    // Memory grows with the bytes that arrive, not with the declared length.
    EXPECT_LT(m.buffer().capacity(), 1 << 20) << "nothing allocated for the promise";
  }
}

TEST(LoadedMovie, CompressedInputLongerThanTheBodyStillInflates) {
  // Random bytes do not compress: the zlib stream is longer than the declared length.
  std::mt19937 rng(7);
  std::vector<uint8_t> noise(20000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  MovieBuilder::Options o;
  o.compressed = true;
  MovieBuilder b(o);
  b.Tag(99, noise).ShowFrame();
  std::vector<uint8_t> file = b.Build();
  o.compressed = false;
  MovieBuilder plainBuilder(o);
  plainBuilder.Tag(99, noise).ShowFrame();
  std::vector<uint8_t> plain = plainBuilder.Build();
  // The compressed stream is longer than the body it inflates to, so inflating must continue past
  // the declared length of input.
  ASSERT_GT(file.size(), plain.size());
  LoadedMovie m;
  PushInChunks(m, file, 1000);
  EXPECT_EQ(m.bytes_present(), static_cast<MoviePos>(plain.size()));
  EXPECT_EQ(m.last_loaded_frame(), kAllFramesLoaded);
}

TEST(LoadedMovie, CorruptZlibKeepsCompleteFrames) {
  std::vector<uint8_t> file = ThreeFrameMovie(true);
  std::vector<uint8_t> whole = ThreeFrameMovie(false);
  // Damage the end of the zlib stream: earlier frames stay playable.
  for (size_t i = file.size() - 6; i < file.size(); ++i) file[i] ^= 0xA5;
  LoadedMovie m;
  m.PushBytes(file.data(), file.size());
  m.FinishLoading();
  EXPECT_EQ(m.error(), 0);
  // Damage can shorten the body but never lengthens it beyond the plain file.
  EXPECT_LT(m.bytes_present(), static_cast<MoviePos>(whole.size()) + 1);
  EXPECT_GE(m.last_loaded_frame(), 0);
}

TEST(LoadedMovie, ResetForgetsEverything) {
  std::vector<uint8_t> file = ThreeFrameMovie(true);
  LoadedMovie m;
  m.PushBytes(file.data(), file.size());
  m.Reset();
  // -1 means the length is unknown again, as before any header.
  EXPECT_EQ(m.file_length(), -1);
  EXPECT_EQ(m.last_loaded_frame(), -1);
  EXPECT_FALSE(m.header_parsed());
  // After Reset the same object loads a complete movie from scratch.
  m.PushBytes(file.data(), file.size());
  EXPECT_EQ(m.last_loaded_frame(), kAllFramesLoaded);
}

}  // namespace
}  // namespace vesper
