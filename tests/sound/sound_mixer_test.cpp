// The mixer against a device that plays every queued buffer at once: the exact samples
// it produces for each conversion, loop, point, envelope and transform, the channel
// limit and sync bits, and the device's idle close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "sound/sound_mixer.h"
#include "sound/sound_transform_math.h"

namespace vesper {
namespace {

// Stands in for the audio device. Queue appends each buffer's bytes to `played` at once, and
// TakeFinished reports every queued index as done on its next call, so each Service sees all
// earlier buffers as free to refill.
class InstantOutput final : public AudioOutput {
 public:
  explicit InstantOutput(AudioFormat f = {}) : format(f) {}
  // Besides an exact match, three formats are accepted depending on the device. A {22050, 16, 2}
  // device, for example, accepts 22050/16/1 and 22050/16/2 but not 44100/16/1, whose rate differs.
  // A device whose bits are 8 accepts none of the three.
  bool Supports(const AudioFormat& f) const override {
    if (f == AudioFormat{22050, 16, 1}) return format.bits == 16;
    if (f == AudioFormat{22050, 16, 2}) return format.bits == 16 && format.channels == 2;
    if (f == AudioFormat{44100, 16, 1}) return format.rate == 44100 && format.bits == 16;
    return f == format;
  }
  // With `refuse` set, Open fails and neither `open` nor `opens` changes, so `opens` counts only
  // successful opens.
  bool Open(const AudioFormat&) override {
    if (refuse) return false;
    open = true;
    ++opens;
    return true;
  }
  void Close() override {
    open = false;
    ++closes;
  }
  bool is_open() const override { return open; }
  void Queue(int index, const uint8_t* data, size_t bytes) override {
    played.insert(played.end(), data, data + bytes);
    pending.push_back(index);
  }
  // Appends to `out` rather than replacing it, then empties `pending` so no index is reported
  // twice.
  void TakeFinished(std::vector<int>& out) override {
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
  }

  AudioFormat format;
  bool open = false;
  bool refuse = false;
  int opens = 0, closes = 0;
  std::vector<int> pending;
  std::vector<uint8_t> played;
  // Reads `played` as native-endian 16-bit samples; an odd trailing byte is dropped by the
  // division.
  std::vector<int16_t> Samples16() const {
    std::vector<int16_t> s(played.size() / 2);
    std::memcpy(s.data(), played.data(), s.size() * 2);
    return s;
  }
};

// The clock always reads 0. Every clip-chain query succeeds and hands back `chain`, so a test sets
// one transform for all channels that ask.
class TestHost final : public SoundMixerHost {
 public:
  Tick Now() override { return 0; }
  bool FocusLost() override { return focusLost; }
  bool focusLost = false;
  // Always returns true and overwrites `t` with `chain`.
  bool ClipChainTransform(const SoundChannel&, SoundTransform& t) override {
    t = chain;
    return true;
  }
  SoundTransform chain;
};

// A sound's bytes and its movie's lifetime token.
struct TestSound {
  // `source.buffer` points at this member, so a TestSound must stay where it was built. That is
  // why the nine sounds below live behind unique_ptr.
  MovieBuffer buffer;
  // The token copied into each channel's movieAlive; resetting it stands for the sound's movie
  // going away.
  std::shared_ptr<const int> alive = std::make_shared<const int>(0);
  SoundSource source;

  TestSound(SoundFormat format, std::vector<uint8_t> bytes, uint32_t frames = 0) {
    buffer = MovieBuffer::FromBytes(bytes);
    source.format = format;
    source.buffer = &buffer;
    source.length = uint32_t(bytes.size());
    // An explicit frame count lets a test promise more frames than the bytes hold. With 0 the
    // count comes from the byte length.
    source.sampleCount = frames ? frames : uint32_t(bytes.size()) / uint32_t(format.decoded_frame_bytes());
  }
  // Each call builds a fresh channel sharing this sound's source and token, so several copies of
  // one sound can play at once. `transforms` sets hasVolumeSource.
  std::unique_ptr<SoundChannel> Channel(SoundInfo info = {}, bool transforms = false) const {
    auto ch = std::make_unique<SoundChannel>();
    ch->source = source;
    ch->movieAlive = alive;
    ch->info = info;
    ch->hasVolumeSource = transforms;
    return ch;
  }
};

// Little-endian, two bytes per sample; -200 (0xFF38) becomes 0x38, 0xFF.
std::vector<uint8_t> Le16(std::initializer_list<int> samples) {
  std::vector<uint8_t> b;
  for (int s : samples) {
    b.push_back(uint8_t(s & 0xFF));
    b.push_back(uint8_t((s >> 8) & 0xFF));
  }
  return b;
}

// Clamped to the vector's size, so a short output fails the comparison instead of being read past
// its end.
std::vector<int16_t> Head(const std::vector<int16_t>& s, size_t n) {
  return std::vector<int16_t>(s.begin(), s.begin() + std::min(n, s.size()));
}

// Rate code 3 is the 44100 Hz rate in these tests, with 16-bit samples and one channel.
constexpr SoundFormat kMono16At44 = SoundFormat::Make(kCodecPcmLittle, 3, true, false);

TEST(SoundMixer, ChoosesTheOutputFormatByCapabilities) {
  struct Case {
    AudioFormat device;
    int rate, bits, channels, bufferLength, periodMs;
  } cases[] = {
      {{44100, 16, 2}, 44100, 16, 2, 2048, 23},
      {{22050, 16, 2}, 22050, 16, 2, 4096, 46},
      {{44100, 16, 1}, 44100, 16, 1, 4096, 46},
      {{44100, 8, 2}, 44100, 8, 2, 4096, 46},
  };
  for (const Case& c : cases) {
    InstantOutput out(c.device);
    TestHost host;
    SoundMixer mixer(out, host);
    // The chosen format follows Supports: a {44100, 16, 1} device rejects 22050/16/2 and takes
    // 44100/16/1.
    EXPECT_EQ(ToAudioFormat(mixer.output_format()), (AudioFormat{c.rate, c.bits, c.channels}));
    EXPECT_EQ(mixer.buffer_length(), c.bufferLength);
    EXPECT_EQ(mixer.service_period_ms(), c.periodMs);
  }
}

struct ConversionCase {
  const char* name;
  AudioFormat device;
  SoundFormat sound;
  std::vector<uint8_t> bytes;
  std::vector<int16_t> expected16;  // for 16-bit output
  std::vector<uint8_t> expected8;   // for 8-bit output
};

class MixerConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(MixerConversionTest, ProducesTheExactSamples) {
  const ConversionCase& c = GetParam();
  InstantOutput out(c.device);
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound sound(c.sound, c.bytes);
  ASSERT_TRUE(mixer.StartChannel(sound.Channel()));
  mixer.Service();
  // The 32 samples skipped after the expected ones leave room for the doubling's ramp; only what
  // follows must be silent.
  if (c.device.bits == 16) {
    std::vector<int16_t> got = out.Samples16();
    EXPECT_EQ(Head(got, c.expected16.size()), c.expected16);
    // After the sound (and the doubling's ramp down from its last frame): silence, not
    // the scratch's old samples.
    for (size_t i = c.expected16.size() + 32; i < c.expected16.size() + 96; ++i) ASSERT_EQ(got[i], 0) << i;
  } else {
    std::vector<uint8_t> got(out.played.begin(), out.played.begin() + c.expected8.size());
    EXPECT_EQ(got, c.expected8);
    // 128 is the 8-bit midpoint, so the byte after the sound must be silence.
    EXPECT_EQ(out.played[c.expected8.size()], 128);
  }
}

// In "halved" the averages truncate toward zero: (100 + 301) / 2 = 200, (-100 - 301) / 2 = -200,
// then 60 and 70. In "tomono", (-7 + 0) / 2 gives -3. In "mono8at22" the unsigned bytes widen as
// (138 - 128) << 8 = 2560 and 148 to 5120, and the frame between them is 3840.
INSTANTIATE_TEST_SUITE_P(
    Formats, MixerConversionTest,
    ::testing::Values(
        // 16-bit mono at the output rate: copied to both sides.
        ConversionCase{"mono16", {44100, 16, 2}, kMono16At44, Le16({100, -200, 300}),
                       {100, 100, -200, -200, 300, 300}, {}},
        // 22050 Hz 8-bit mono: doubled (the first frame stands in for the one before),
        // widened to 16 bits, then copied to both sides.
        ConversionCase{"mono8at22", {44100, 16, 2}, SoundFormat::Make(kCodecPcmLittle, 2, false, false), {138, 148},
                       {2560, 2560, 2560, 2560, 3840, 3840, 5120, 5120}, {}},
        // 11025 Hz 16-bit: doubled twice.
        ConversionCase{"mono16at11", {44100, 16, 2}, SoundFormat::Make(kCodecPcmLittle, 1, true, false), Le16({400, 800}),
                       {400, 400, 400, 400, 400, 400, 400, 400, 500, 500, 600, 600, 700, 700, 800, 800}, {}},
        // 5512 Hz: doubled three times (8 output frames per input frame).
        ConversionCase{"mono16at5", {44100, 16, 2}, SoundFormat::Make(kCodecPcmLittle, 0, true, false), Le16({800}),
                       {800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800, 800}, {}},
        // 44100 Hz stereo into a 22050 Hz output: adjacent frames averaged.
        ConversionCase{"halved", {22050, 16, 2}, SoundFormat::Make(kCodecPcmLittle, 3, true, true),
                       Le16({100, -100, 301, -301, 50, 60, 70, 81}), {200, -200, 60, 70}, {}},
        // Stereo into a mono output: left and right averaged.
        ConversionCase{"tomono", {44100, 16, 1}, SoundFormat::Make(kCodecPcmLittle, 3, true, true),
                       Le16({100, 300, -7, 0}), {200, -3}, {}},
        // 16-bit into an 8-bit output: (s >> 8) + 128.
        ConversionCase{"to8bit", {44100, 8, 2}, kMono16At44, Le16({256, -256, 32767}), {}, {129, 129, 127, 127, 255, 255}}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

struct PlayCase {
  const char* name;
  SoundInfo info;
  std::vector<int16_t> expected;  // left samples of a mono sound in a stereo output
};

// Builds SoundInfo from an in point, an out point and a loop count, leaving its other fields at
// their defaults.
SoundInfo Info(uint32_t in, uint32_t out, int loops) {
  SoundInfo i;
  i.inPoint = in;
  i.outPoint = out;
  i.loops = loops;
  return i;
}

class MixerPlayTest : public ::testing::TestWithParam<PlayCase> {};

// Takes the even, left samples of the stereo output. Two zeros are appended to the expected values
// so that silence must follow the sound.
TEST_P(MixerPlayTest, PlaysTheRightSamples) {
  const PlayCase& c = GetParam();
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound sound(kMono16At44, Le16({1, 2, 3, 4}));
  ASSERT_TRUE(mixer.StartChannel(sound.Channel(c.info)));
  mixer.Service();
  std::vector<int16_t> got = out.Samples16();
  std::vector<int16_t> left;
  for (size_t i = 0; i < c.expected.size() + 2; ++i) left.push_back(got[2 * i]);
  std::vector<int16_t> expected = c.expected;
  expected.push_back(0);
  expected.push_back(0);
  EXPECT_EQ(left, expected);
}

// Loop counts 0 and 1 both play once. The out point is exclusive, so (1, 3) plays frames 1 and 2.
// An in point applies to every pass: (2, none, 2) plays 3, 4 twice.
INSTANTIATE_TEST_SUITE_P(
    Points, MixerPlayTest,
    ::testing::Values(PlayCase{"once", Info(0, kNoOutPoint, 0), {1, 2, 3, 4}},
                      PlayCase{"loop1", Info(0, kNoOutPoint, 1), {1, 2, 3, 4}},
                      PlayCase{"loop3", Info(0, kNoOutPoint, 3), {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}},
                      PlayCase{"inout", Info(1, 3, 0), {2, 3}},
                      PlayCase{"inoutloops", Info(2, kNoOutPoint, 2), {3, 4, 3, 4}}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

TEST(SoundMixer, InPointAtOrPastTheOutPointStartsNothing) {
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound sound(kMono16At44, Le16({1, 2, 3, 4}));
  // An in point equal to the out point, or at the sound's 4-frame end, starts nothing. The device
  // is then never opened.
  EXPECT_FALSE(mixer.StartChannel(sound.Channel(Info(3, 3, 0))));
  EXPECT_FALSE(mixer.StartChannel(sound.Channel(Info(4, kNoOutPoint, 0))));
  EXPECT_FALSE(out.open);
}

TEST(SoundMixer, ShortDataEndsEachPassWithSilence) {
  // The sample count promises 100 frames, the data holds 3: each of the two passes plays
  // the 3, and nothing loops on after the data.
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound sound(kMono16At44, Le16({5, 6, 7}), 100);
  ASSERT_TRUE(mixer.StartChannel(sound.Channel(Info(0, kNoOutPoint, 2))));
  mixer.Service();
  std::vector<int16_t> got = out.Samples16();
  std::vector<int16_t> left;
  for (int i = 0; i < 10; ++i) left.push_back(got[size_t(2 * i)]);
  EXPECT_EQ(left, (std::vector<int16_t>{5, 6, 7, 5, 6, 7, 0, 0, 0, 0}));
  // After both passes the channel has ended, even though 97 promised frames were never played.
  EXPECT_EQ(mixer.active_channels(), 0);
}

TEST(SoundMixer, AnEmptySoundEndsInsteadOfLoopingOn) {
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  // Fifty frames are promised but no bytes exist. Even with 65535 loops, one Service must end the
  // channel, because no pass makes progress.
  TestSound sound(kMono16At44, {}, 50);
  ASSERT_TRUE(mixer.StartChannel(sound.Channel(Info(0, kNoOutPoint, 65535))));
  mixer.Service();
  EXPECT_EQ(mixer.active_channels(), 0);
}

TEST(SoundMixer, EnvelopeLevels) {
  struct Case {
    const char* name;
    std::vector<EnvelopePoint> points;
    // Each point is {position, left level, right level}, with 32768 as full. At half level 16384,
    // 1000 × 16384 / 32768 = 500. In the ramp, position 1 of 4 gives 8192, so 250.
    std::vector<int16_t> expectedLeft, expectedRight;
  } cases[] = {
      // One point holds its levels for the whole sound.
      {"one", {{2, 16384, 0}}, {500, 500, 500, 500}, {0, 0, 0, 0}},
      // A ramp from 0 to full over 4 samples, then full.
      {"ramp", {{0, 0, 32768}, {4, 32768, 32768}}, {0, 250, 500, 750}, {1000, 1000, 1000, 1000}},
      // Points at one position or out of order step to the later level; no division.
      {"same", {{0, 0, 0}, {0, 32768, 16384}}, {1000, 1000, 1000, 1000}, {500, 500, 500, 500}},
      {"backwards", {{3, 0, 0}, {1, 32768, 32768}}, {0, 0, 0, 1000}, {0, 0, 0, 1000}},
  };
  for (const Case& c : cases) {
    InstantOutput out;
    TestHost host;
    SoundMixer mixer(out, host);
    TestSound sound(kMono16At44, Le16({1000, 1000, 1000, 1000}));
    SoundInfo info;
    // Points are stored in the given order, including the out-of-order case, with envelopeCount
    // counting them.
    for (const EnvelopePoint& p : c.points) info.envelope[size_t(info.envelopeCount++)] = p;
    ASSERT_TRUE(mixer.StartChannel(sound.Channel(info)));
    mixer.Service();
    std::vector<int16_t> got = out.Samples16();
    std::vector<int16_t> l, r;
    for (int i = 0; i < 4; ++i) {
      l.push_back(got[size_t(2 * i)]);
      r.push_back(got[size_t(2 * i + 1)]);
    }
    EXPECT_EQ(l, c.expectedLeft) << c.name;
    EXPECT_EQ(r, c.expectedRight) << c.name;
  }
}

TEST(SoundMixer, TransformsSaturateInsteadOfWrapping) {
  struct Case {
    const char* name;
    SoundTransform clip, global;
    // A transform is {volume, ll, lr, rl, rr} in percent. In "volume50", 20000 × 50 / 100 = 10000.
    // In "swap", lr and rl at 100 send the right input to the left side, so the output is -20000,
    // 20000.
    std::vector<int16_t> expected;  // left, right of the first frame
  } cases[] = {
      {"identity", {}, {}, {20000, -20000}},
      {"volume50", {50, 100, 0, 0, 100}, {}, {10000, -10000}},
      {"loud", {1000, 100, 0, 0, 100}, {}, {32767, -32768}},
      // setPan(150): ll = -50, the left turns over.
      {"pan150", {100, -50, 0, 0, 100}, {}, {-10000, -20000}},
      // Swapped sides through lr and rl.
      {"swap", {100, 0, 100, 100, 0}, {}, {-20000, 20000}},
      // Clip and global combined: 1000 × 1000 would overflow 32 bits without care.
      {"nested", {1000, 100, 0, 0, 100}, {1000, 100, 0, 0, 100}, {32767, -32768}},
      {"extreme", {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}, {INT32_MAX, 100, 0, 0, 100},
       {32767, -32768}},
  };
  for (const Case& c : cases) {
    InstantOutput out;
    TestHost host;
    host.chain = c.clip;
    SoundMixer mixer(out, host);
    // global_transform returns a reference, so this assignment sets the mixer's own transform.
    mixer.global_transform() = c.global;
    TestSound sound(SoundFormat::Make(kCodecPcmLittle, 3, true, true), Le16({20000, -20000}));
    // `true` sets hasVolumeSource, so the host's `chain` is asked for and applied to this channel.
    ASSERT_TRUE(mixer.StartChannel(sound.Channel({}, true)));
    mixer.Service();
    EXPECT_EQ(Head(out.Samples16(), 2), c.expected) << c.name;
  }
}

TEST(SoundMixer, EightBitOutputIgnoresVolumeAndPan) {
  InstantOutput out({44100, 8, 2});
  TestHost host;
  // Volume 10 with ll at 0 would quieten and silence the left of a 16-bit output. Here the
  // unsigned bytes 200 and 50 must pass through unchanged.
  host.chain = {10, 0, 0, 0, 100};
  SoundMixer mixer(out, host);
  TestSound sound(SoundFormat::Make(kCodecPcmLittle, 3, false, true), {200, 50});
  ASSERT_TRUE(mixer.StartChannel(sound.Channel({}, true)));
  mixer.Service();
  EXPECT_EQ(out.played[0], 200);
  EXPECT_EQ(out.played[1], 50);
}

TEST(SoundMixer, SumsAndSaturates) {
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound a(kMono16At44, Le16({30000, -5}));
  TestSound b(kMono16At44, Le16({30000, 7}));
  ASSERT_TRUE(mixer.StartChannel(a.Channel()));
  ASSERT_TRUE(mixer.StartChannel(b.Channel()));
  mixer.Service();
  // 30000 + 30000 saturates at 32767, while -5 + 7 = 2. Each mono value appears on both sides.
  EXPECT_EQ(Head(out.Samples16(), 4), (std::vector<int16_t>{32767, 32767, 2, 2}));
}

TEST(SoundMixer, EightBitSumsAroundTheMiddle) {
  InstantOutput out({44100, 8, 2});
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound a(SoundFormat::Make(kCodecPcmLittle, 3, false, false), {138, 250});
  TestSound b(SoundFormat::Make(kCodecPcmLittle, 3, false, false), {148, 250});
  TestSound c(SoundFormat::Make(kCodecPcmLittle, 3, false, false), {100, 10});
  for (const TestSound* s : {&a, &b, &c}) ASSERT_TRUE(mixer.StartChannel(s->Channel()));
  mixer.Service();
  // 138 + 148 + 100 - 256 = 130; 250 + 250 + 10 - 256 = 254.
  EXPECT_EQ(out.played[0], 130);
  // Index 2 is the left byte of the second stereo frame.
  EXPECT_EQ(out.played[2], 254);
}

TEST(SoundMixer, ANinthSoundIsRefusedAndTheEightPlayOn) {
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  std::vector<std::unique_ptr<TestSound>> sounds;
  for (int i = 0; i < 9; ++i) sounds.push_back(std::make_unique<TestSound>(kMono16At44, Le16({1, 1, 1, 1})));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(mixer.StartChannel(sounds[size_t(i)]->Channel()));
  // Eight channels are the limit, so the ninth start fails.
  EXPECT_FALSE(mixer.StartChannel(sounds[8]->Channel()));
  // A refused start with the stop bit still stops the copies of its sound.
  SoundInfo stop;
  stop.sync = kSyncStop;
  EXPECT_FALSE(mixer.StartChannel(sounds[0]->Channel(stop)));
  // The stop request removed the one playing copy of sounds[0], leaving seven.
  EXPECT_EQ(mixer.active_channels(), 7);
  mixer.Service();
  // The seven remaining channels, each sample 1, sum to 7.
  EXPECT_EQ(out.Samples16()[0], 7);
}

TEST(SoundMixer, SyncBits) {
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound sound(kMono16At44, Le16({1, 2}));
  TestSound other(kMono16At44, Le16({3, 4}));
  SoundInfo noMultiple;
  noMultiple.sync = kSyncNoMultiple;
  ASSERT_TRUE(mixer.StartChannel(sound.Channel(noMultiple)));
  // With kSyncNoMultiple, a source that is already playing is refused. A different source is still
  // accepted.
  EXPECT_FALSE(mixer.StartChannel(sound.Channel(noMultiple)));
  EXPECT_TRUE(mixer.StartChannel(other.Channel(noMultiple)));
  // A start without the bit plays a second copy of the sound.
  EXPECT_TRUE(mixer.StartChannel(sound.Channel()));
  EXPECT_EQ(mixer.active_channels(), 3);
  SoundInfo stop;
  stop.sync = kSyncStop;
  // A stop start removes both copies of `sound` and does not itself play, so only `other` remains.
  EXPECT_FALSE(mixer.StartChannel(sound.Channel(stop)));
  EXPECT_EQ(mixer.active_channels(), 1);
  EXPECT_TRUE(mixer.IsPlaying(other.source));
  EXPECT_FALSE(mixer.IsPlaying(sound.source));
}

TEST(SoundMixer, ClosesWhenIdleAndReopensForTheNextSound) {
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound sound(kMono16At44, Le16({1, 2}));
  ASSERT_TRUE(mixer.StartChannel(sound.Channel()));
  EXPECT_EQ(out.opens, 1);
  int services = 0;
  // The cap of 100 keeps a mixer that never closes from looping forever. The checks below require
  // the close within 10 services.
  while (mixer.device_open() && services < 100) {
    mixer.Service();
    ++services;
  }
  EXPECT_FALSE(mixer.device_open());
  // The device closes only once the idle count has passed the number of buffers.
  EXPECT_GT(mixer.idle_count(), mixer.buffer_count());
  EXPECT_LE(services, 10);
  ASSERT_TRUE(mixer.StartChannel(sound.Channel()));
  // Restarting after the close opens the device a second time.
  EXPECT_EQ(out.opens, 2);
  EXPECT_TRUE(mixer.device_open());
}

TEST(SoundMixer, WithoutFocusSoundsGoOnSilently) {
  InstantOutput out;
  TestHost host;
  host.focusLost = true;
  SoundMixer mixer(out, host);
  // Twelve buffers long: the first service's two passes fill eight.
  TestSound sound(kMono16At44, std::vector<uint8_t>(2 * 2048 * 12, 0x11));
  ASSERT_TRUE(mixer.StartChannel(sound.Channel()));
  mixer.Service();
  for (int16_t s : out.Samples16()) ASSERT_EQ(s, 0);
  // Focus back: the sound is heard from where it had got to, not from its start.
  host.focusLost = false;
  out.played.clear();
  // After the silent first service, this service must play the sound's remaining samples, not
  // restart it.
  mixer.Service();
  ASSERT_FALSE(out.played.empty());
  EXPECT_EQ(out.Samples16()[0], 0x1111);
  // Only the last four buffers' worth was left to hear.
  const std::vector<int16_t> heard = out.Samples16();
  // Four buffers of 2048 frames, each frame on two sides: 2 × 4 × 2048 = 16384 samples.
  EXPECT_EQ(std::count(heard.begin(), heard.end(), int16_t(0x1111)), 2 * 4 * 2048);
}

TEST(SoundMixer, NoDeviceStopsTheSounds) {
  InstantOutput out;
  out.refuse = true;
  TestHost host;
  SoundMixer mixer(out, host);
  TestSound sound(kMono16At44, Le16({1, 2}));
  // Even when the device refuses to open, StartChannel reports success. The channel is then
  // dropped, so none is active.
  EXPECT_TRUE(mixer.StartChannel(sound.Channel()));
  EXPECT_EQ(mixer.active_channels(), 0);
}

TEST(SoundMixer, ASoundWhoseMovieWentAwayStopsUnheard) {
  InstantOutput out;
  TestHost host;
  SoundMixer mixer(out, host);
  auto sound = std::make_unique<TestSound>(kMono16At44, Le16({9, 9, 9, 9}));
  ASSERT_TRUE(mixer.StartChannel(sound->Channel()));
  // Resetting the token before the first Service means the channel is dropped without a sample
  // heard.
  sound->alive.reset();
  mixer.Service();
  EXPECT_EQ(out.Samples16()[0], 0);
  EXPECT_EQ(mixer.active_channels(), 0);
}

TEST(SoundTransformMath, PanAndCombination) {
  SoundTransform t;
  // A positive pan lowers the left share: 100 - 150 = -50, and PanOf gives 50. A negative pan
  // lowers rr instead, as -30 gives 70.
  SetPan(t, 150);
  EXPECT_EQ(t.ll, -50);
  EXPECT_EQ(PanOf(t), 50);
  SetPan(t, -30);
  EXPECT_EQ(t.rr, 70);
  EXPECT_EQ(PanOf(t), -30);
  // Extremes neither overflow nor flip: abs() of a large negative share in 64 bits.
  SetPan(t, INT32_MIN);
  EXPECT_EQ(t.rr, INT32_MIN + 100);
  EXPECT_EQ(PanOf(t), int64_t(2147483548) - 100);
  t.ll = INT32_MIN;
  EXPECT_EQ(PanOf(t), 100 - int64_t(2147483648LL));
  // Combining multiplies each matching field and divides by 100: volume 50 × 50 / 100 = 25, ll 100
  // × 80 / 100 = 80, rr 100 × 60 / 100 = 60.
  SoundTransform a{50, 100, 0, 0, 100}, b{50, 80, 0, 0, 60};
  EXPECT_EQ(CombineTransforms(a, b), (SoundTransform{25, 80, 0, 0, 60}));
}

}  // namespace
}  // namespace vesper
