// Damaged and hostile MP3 data: the core never reads outside its buffers, silences what
// it cannot decode, and is back in step two frames later.
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "sound/mp3/mp3_test_files.h"

namespace vesper {
namespace {

using namespace mp3_testing;

constexpr int kFrameSamples = 1152;  // MPEG-1, mono
constexpr size_t kTarget = 10;       // the frame the side-information cases change

// Bit offsets in the side information of an MPEG-1 mono frame (after the 4-byte header),
// granule 0: part2_3_length, big_values, window switching, then table_select[0].
constexpr size_t kMainDataBegin = 0, kPart23 = 18, kBigValues = 30, kWindowSwitching = 51,
                 kTableSelect0 = 52;

const std::vector<uint8_t>& MonoFile(int rate) {
  static std::map<int, std::vector<uint8_t>> files;
  auto& file = files[rate];
  if (file.empty()) {
    std::string name = "hostile_mono_" + std::to_string(rate);
    file = ReadBytes(MakeMp3(name, rate, 1, "synth 1 sine 20-10000 vol -10dB",
                             "-m m -b 128 --resample " + std::to_string(rate / 1000.0)));
  }
  return file;
}

const std::vector<uint8_t>& StereoFile() {
  static std::vector<uint8_t> file =
      ReadBytes(MakeMp3("hostile_stereo", 44100, 2, "synth 0.5 sine 300 sine 500", "-m s -b 128"));
  return file;
}

std::vector<int16_t> Frames(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  from = std::min(from * kFrameSamples, pcm.size());
  to = std::min(to * kFrameSamples, pcm.size());
  return {pcm.begin() + static_cast<std::ptrdiff_t>(from), pcm.begin() + static_cast<std::ptrdiff_t>(to)};
}

struct SideInfoCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&, size_t sideInfoBit)> damage;
  bool targetSilent;
};

TEST(Mp3HostileData, DamagedSideInformationSilencesOrPassesAndRecovers) {
  const auto& clean = MonoFile(44100);
  ASSERT_FALSE(clean.empty());
  auto offsets = FrameOffsets(clean);
  ASSERT_GT(offsets.size(), kTarget + 4);
  size_t side = (offsets[kTarget] + 4) * 8;
  ASSERT_EQ(GetBits(clean, side + kWindowSwitching, 1), 0u) << "the target granule is long";
  ASSERT_GT(GetBits(clean, side + kBigValues, 9), 0u);
  auto reference = CoreDecode(clean, 1);
  ASSERT_EQ(reference.size(), offsets.size() * kFrameSamples);

  const SideInfoCase cases[] = {
      // Main data in this frame only, and a first granule of 4095 bits: more than a
      // 128 kbit/s frame holds.
      {"part2_3_length past the data",
       [](auto& b, size_t s) {
         SetBits(b, s + kMainDataBegin, 9, 0);
         SetBits(b, s + kPart23, 12, 4095);
       },
       true},
      {"big_values over 288", [](auto& b, size_t s) { SetBits(b, s + kBigValues, 9, 400); }, true},
      {"table 4", [](auto& b, size_t s) { SetBits(b, s + kTableSelect0, 5, 4); }, true},
      {"table 14", [](auto& b, size_t s) { SetBits(b, s + kTableSelect0, 5, 14); }, true},
      {"block type 0 with window switching",
       [](auto& b, size_t s) { SetBits(b, s + kWindowSwitching, 3, 0b100); }, true},
      // Every Huffman bit read as count1 quadruples: far more than 576 lines' worth.
      {"count1 past 576 lines", [](auto& b, size_t s) { SetBits(b, s + kBigValues, 9, 0); }, false},
  };
  for (const SideInfoCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto damaged = clean;
    c.damage(damaged, side);
    auto pcm = CoreDecode(damaged, 1);
    ASSERT_EQ(pcm.size(), reference.size());
    EXPECT_EQ(Frames(pcm, 0, kTarget), Frames(reference, 0, kTarget));
    if (c.targetSilent) {
      EXPECT_EQ(Frames(pcm, kTarget, kTarget + 1), std::vector<int16_t>(kFrameSamples, 0));
    }
    EXPECT_EQ(Frames(pcm, kTarget + 2, offsets.size()), Frames(reference, kTarget + 2, offsets.size()));
  }
}

TEST(Mp3HostileData, MainDataBeforeTheReservoirGivesNoOutputForThatFrame) {
  auto damaged = MonoFile(44100);
  auto offsets = FrameOffsets(damaged);
  SetBits(damaged, (offsets[0] + 4) * 8 + kMainDataBegin, 9, 511);
  auto reference = CoreDecode(MonoFile(44100), 1);
  auto pcm = CoreDecode(damaged, 1);
  ASSERT_EQ(pcm.size(), reference.size() - kFrameSamples);
  // Frame 1 lacks frame 0's overlap; from frame 2 on the output is the same.
  EXPECT_EQ(Frames(pcm, 1, offsets.size() - 1), Frames(reference, 2, offsets.size()));
}

TEST(Mp3HostileData, StreamChangesJunkAndCutsKeepTheFormat) {
  const auto& mono = MonoFile(44100);
  const auto& other = MonoFile(48000);
  const auto& stereo = StereoFile();
  ASSERT_FALSE(mono.empty() || other.empty() || stereo.empty());
  auto reference = CoreDecode(mono, 1);
  size_t monoFrames = FrameOffsets(mono).size();
  size_t stereoFrames = FrameOffsets(stereo).size();

  auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // Layer II: a valid header with a frame of zeros, skipped by its length.
  std::vector<uint8_t> layer2(768, 0);
  layer2[0] = 0xFF, layer2[1] = 0xFD, layer2[2] = 0xC4, layer2[3] = 0xC0;
  std::vector<uint8_t> junk = {'I', 'D', '3', 0xFF, 0xFB, 0x12, 0xFF, 0xFF, 0x00, 0x01};
  auto offsets = FrameOffsets(mono);
  std::vector<uint8_t> firstHalf(mono.begin(), mono.begin() + static_cast<std::ptrdiff_t>(offsets[20]));
  std::vector<uint8_t> secondHalf(mono.begin() + static_cast<std::ptrdiff_t>(offsets[20]), mono.end());
  auto cut = mono;
  cut.resize(offsets.back() + 100);

  // The rate changes: frames of the second rate are skipped.
  EXPECT_EQ(CoreDecode(join({mono, other}), 1), reference);
  // Junk before the first frame, and a layer II frame between two frames.
  EXPECT_EQ(CoreDecode(join({junk, firstHalf, layer2, secondHalf}), 1), reference);
  // A cut-off last frame is dropped.
  EXPECT_EQ(CoreDecode(cut, 1), Frames(reference, 0, monoFrames - 1));
  // Byte-sized pieces decode the same as whole data.
  EXPECT_EQ(CoreDecode(mono, 1, 1), reference);
  // The channel count changes: output keeps the channel count it was made with.
  auto mixedMono = CoreDecode(join({mono, stereo}), 1);
  EXPECT_EQ(mixedMono.size(), (monoFrames + stereoFrames) * kFrameSamples);
  EXPECT_EQ(Frames(mixedMono, 0, monoFrames), reference);
  auto doubled = CoreDecode(mono, 2);
  ASSERT_EQ(doubled.size(), 2 * reference.size());
  for (size_t i = 0; i < reference.size(); ++i) {
    ASSERT_EQ(doubled[2 * i], reference[i]);
    ASSERT_EQ(doubled[2 * i + 1], reference[i]);
  }
}

}  // namespace
}  // namespace vesper
