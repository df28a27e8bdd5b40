// The layer III decoder against mpg123 on files lame makes from sox signals.
#include <cstdio>

#include <gtest/gtest.h>

#include "sound/mp3/mp3_test_files.h"

namespace vesper {
namespace {

using namespace mp3_testing;

// The limited-accuracy bound of the MPEG audio compliance tests: an RMS error of at most
// 2^-11 / sqrt(12) of full scale, 4.62 units of 16-bit output.
constexpr double kRmsBound = 32768.0 / 2048.0 / 3.4641016151377544;

constexpr const char* kSweep = "synth 1.2 sine 20-10000 vol -20dB";
constexpr const char* kStereoSweeps = "synth 1.2 sine 20-10000 sine 10000-20 vol -20dB";
// Noise switched on and off four times a second: the attacks make the encoder use short
// blocks.
constexpr const char* kBursts = "synth 1.2 whitenoise synth square amod 4 vol 0.5";

struct DecodeCase {
  const char* name;
  int rate;
  int channels;
  const char* signal;
  const char* encoding;  // lame options
  bool expectShortBlocks;
  // Features lame never writes, switched on in its output: the intensity bit of
  // joint-stereo frames, the mixed-block flag of short-block granules.
  bool setIntensity = false;
  bool setMixed = false;
};

class DecoderVsMpg123 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecoderVsMpg123, MatchesWithinTheAccuracyBound) {
  const DecodeCase& c = GetParam();
  std::string path = MakeMp3(c.name, c.rate, c.channels, c.signal, c.encoding);
  ASSERT_FALSE(path.empty());
  auto bytes = ReadBytes(path);
  auto header = ParseMp3FrameHeader(bytes.data() + FindConfirmedMp3Frame(bytes.data(), bytes.size()));
  ASSERT_TRUE(header);
  ASSERT_EQ(header->sampleRate, c.rate);
  ASSERT_EQ(header->channels, c.channels);
  FeatureCount features = WalkFrames(bytes, c.setIntensity, c.setMixed);
  if (c.expectShortBlocks) {
    EXPECT_GT(features.shortGranules, 0);
  }
  if (c.setIntensity) {
    EXPECT_GT(features.intensityFrames, 0);
  }
  if (c.setMixed) {
    EXPECT_GT(features.mixedGranules, 0);
  }
  if (c.setIntensity || c.setMixed) testing_support::WriteFile(path, bytes);

  auto reference = ReferenceDecode(path);
  auto ours = CoreDecode(bytes, c.channels);
  ASSERT_EQ(ours.size(), reference.size());
  double rms = RmsDifference(ours, reference);
  std::printf(
      "[ figures  ] %s: %d frames (mid/side %d, intensity %d; granules: short %d, mixed %d, "
      "start/stop %d), rms difference %.3f (bound %.2f)\n",
      c.name, features.frames, features.midSideFrames, features.intensityFrames,
      features.shortGranules, features.mixedGranules, features.startStopGranules, rms,
      kRmsBound);
  EXPECT_LE(rms, kRmsBound);
}

INSTANTIATE_TEST_SUITE_P(
    Layer3, DecoderVsMpg123,
    ::testing::Values(
        DecodeCase{"mpeg1_44k_joint_128", 44100, 2, kStereoSweeps, "-m j -b 128", false},
        DecodeCase{"mpeg1_48k_stereo_320", 48000, 2, kStereoSweeps, "-m s -b 320", false},
        DecodeCase{"mpeg1_32k_mono_32", 32000, 1, kSweep, "-m m -b 32 --resample 32", false},
        DecodeCase{"mpeg1_44k_joint_vbr_bursts", 44100, 2, kBursts, "-m j -V 2", true},
        DecodeCase{"mpeg2_22k_joint_64", 22050, 2, kStereoSweeps, "-m j -b 64", false},
        DecodeCase{"mpeg2_24k_stereo_160_bursts", 24000, 2, kBursts, "-m s -b 160", true},
        DecodeCase{"mpeg2_16k_mono_8", 16000, 1, kSweep, "-m m -b 8 --resample 16", false},
        DecodeCase{"mpeg25_8k_mono_8", 8000, 1, kSweep, "-m m -b 8", false},
        DecodeCase{"mpeg25_11k_joint_32_bursts", 11025, 2, kBursts, "-m j -b 32", true},
        DecodeCase{"mpeg25_12k_stereo_64", 12000, 2, kStereoSweeps, "-m s -b 64", false},
        DecodeCase{"mpeg2_22k_intensity", 22050, 2, kStereoSweeps, "-m j -b 48", false, true},
        DecodeCase{"mpeg25_11k_intensity_bursts", 11025, 2, kBursts, "-m j -b 24 --resample 11.025", true, true},
        DecodeCase{"mpeg1_44k_mixed_blocks", 44100, 2, kBursts, "-m j -b 128", true, false,
                   true},
        DecodeCase{"mpeg2_24k_mixed_blocks", 24000, 2, kBursts, "-m s -b 96", true, false, true},
        DecodeCase{"mpeg1_32k_intensity", 32000, 2, kStereoSweeps, "-m j -b 64 --resample 32", false, true}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace vesper
