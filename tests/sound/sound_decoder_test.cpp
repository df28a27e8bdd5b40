// The PCM and ADPCM decoders: ADPCM against the tests' own reference reader for every
// code width and channel count across several block headers, skipping (whole blocks by
// arithmetic and the rest decoded) against decoding and dropping, and the end of data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "sound/adpcm_decoder.h"
#include "sound/pcm_decoder.h"
#include "sound/sound_decoder.h"
#include "sound/adpcm_codec.h"

namespace vesper {
namespace {

using testing_support::DecodeAdpcmReference;
using testing_support::EncodeAdpcm;

// 9000 frames: past the block headers at samples 4097 and 8193 of each channel.
constexpr int kFrames = 9000;

std::vector<int16_t> TestSignal(int channels, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<int16_t> s;
  for (int f = 0; f < kFrames; ++f) {
    for (int c = 0; c < channels; ++c) {
      double v = 12000 * std::sin(f * (0.01 + 0.013 * c)) + double(int(random() % 2001) - 1000);
      s.push_back(int16_t(v));
    }
  }
  return s;
}

SoundSource SourceFor(const MovieBuffer& buffer, SoundFormat format, uint32_t frames) {
  SoundSource s;
  s.format = format;
  s.sampleCount = frames;
  s.buffer = &buffer;
  s.offset = 0;
  s.length = uint32_t(buffer.present);
  return s;
}

std::vector<int16_t> ReadAll(SoundDecoder& d, int channels, int piece) {
  std::vector<int16_t> out;
  std::vector<int16_t> chunk(size_t(piece) * size_t(channels));
  for (;;) {
    int got = d.Read(reinterpret_cast<uint8_t*>(chunk.data()), piece);
    out.insert(out.end(), chunk.begin(), chunk.begin() + got * channels);
    if (got < piece) break;
  }
  return out;
}

struct AdpcmCase {
  int bits;
  int channels;
};

class AdpcmDecoderTest : public ::testing::TestWithParam<AdpcmCase> {};

TEST_P(AdpcmDecoderTest, MatchesTheReferenceAcrossBlockHeaders) {
  const AdpcmCase c = GetParam();
  const std::vector<uint8_t> data = EncodeAdpcm(TestSignal(c.channels, uint32_t(c.bits)), c.channels, c.bits);
  const std::vector<int16_t> reference = DecodeAdpcmReference(data, c.channels);
  // The last byte's spare bits may read as one more code: the sample count, not the
  // decoder, says where a sound ends.
  ASSERT_GE(reference.size(), size_t(kFrames) * size_t(c.channels));
  MovieBuffer buffer = MovieBuffer::FromBytes(data);
  AdpcmDecoder d;
  d.SetSource(SourceFor(buffer, SoundFormat::Make(kCodecAdpcm, 3, true, c.channels == 2), kFrames));
  // Odd piece sizes so that reads straddle the block headers.
  EXPECT_EQ(ReadAll(d, c.channels, 333), reference);
  EXPECT_EQ(d.Read(nullptr, 10), 0);
  // Reset goes back to the start.
  d.Reset();
  EXPECT_EQ(ReadAll(d, c.channels, 4096), reference);
}

TEST_P(AdpcmDecoderTest, SkippingEqualsDecodingAndDiscarding) {
  const AdpcmCase c = GetParam();
  const std::vector<uint8_t> data = EncodeAdpcm(TestSignal(c.channels, 7), c.channels, c.bits);
  const std::vector<int16_t> reference = DecodeAdpcmReference(data, c.channels);
  MovieBuffer buffer = MovieBuffer::FromBytes(data);
  // In points before, at and past a block boundary; 8192 skips two whole blocks.
  for (int skip : {1, 100, 4095, 4096, 4097, 5000, 8192, 8500}) {
    AdpcmDecoder d;
    d.SetSource(SourceFor(buffer, SoundFormat::Make(kCodecAdpcm, 3, true, c.channels == 2), kFrames));
    ASSERT_EQ(d.Read(nullptr, skip), skip);
    std::vector<int16_t> rest = ReadAll(d, c.channels, 1000);
    std::vector<int16_t> expected(reference.begin() + skip * c.channels, reference.end());
    EXPECT_EQ(rest, expected) << "skip " << skip;
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, AdpcmDecoderTest,
                         ::testing::Values(AdpcmCase{2, 1}, AdpcmCase{3, 1}, AdpcmCase{4, 1}, AdpcmCase{5, 1},
                                           AdpcmCase{2, 2}, AdpcmCase{3, 2}, AdpcmCase{4, 2}, AdpcmCase{5, 2}));

TEST(AdpcmDecoder, TwoBitCodesUseTheirIndexTable) {
  // Width 2, header sample 1000 with index 10 (step 19), then codes 01 (+), 11 (-), 00.
  testing_support::BitWriter w;
  w.Put(0, 2);
  w.Put(1000, 16);
  w.Put(10, 6);
  w.Put(1, 2);  // diff = 19 + 9 = 28 → 1028, index 12 (step 23)
  w.Put(3, 2);  // diff = 23 + 11 = 34 → 994, index 14 (step 28)
  w.Put(0, 2);  // diff = 14 → 1008, index 13
  MovieBuffer buffer = MovieBuffer::FromBytes(w.bytes);
  AdpcmDecoder d;
  d.SetSource(SourceFor(buffer, SoundFormat::Make(kCodecAdpcm, 0, false, false), 4));
  int16_t out[8] = {};
  ASSERT_EQ(d.Read(reinterpret_cast<uint8_t*>(out), 4), 4);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[1], 1028);
  EXPECT_EQ(out[2], 994);
  EXPECT_EQ(out[3], 1008);
}

TEST(AdpcmDecoder, StopsAtTheDataEnd) {
  // Empty data, a lone width field, and a header cut short produce nothing.
  for (std::vector<uint8_t> data : {std::vector<uint8_t>{}, std::vector<uint8_t>{0xC0}, std::vector<uint8_t>{0xC0, 1, 2}}) {
    MovieBuffer buffer = MovieBuffer::FromBytes(data);
    AdpcmDecoder d;
    d.SetSource(SourceFor(buffer, SoundFormat::Make(kCodecAdpcm, 3, true, true), 100000));
    int16_t out[8];
    EXPECT_EQ(d.Read(reinterpret_cast<uint8_t*>(out), 4), 0);
    EXPECT_EQ(d.Read(nullptr, 100000), 0);
  }
}

TEST(PcmDecoder, CopiesWholeFramesAndStopsAtTheEnd) {
  // Stereo 16-bit: 5 bytes hold one whole frame only.
  MovieBuffer buffer = MovieBuffer::FromBytes({1, 2, 3, 4, 5});
  PcmDecoder d;
  d.SetSource(SourceFor(buffer, SoundFormat::Make(kCodecPcmLittle, 3, true, true), 100));
  uint8_t out[8] = {};
  EXPECT_EQ(d.Read(out, 2), 1);
  EXPECT_EQ(std::memcmp(out, "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(d.Read(out, 2), 0);
  d.Reset();
  EXPECT_EQ(d.Read(nullptr, 5), 1);
}

TEST(SoundDecoderFactory, PicksByCodec) {
  EXPECT_NE(MakeSoundDecoder(SoundFormat::Make(kCodecPcmNative, 0, false, false)), nullptr);
  EXPECT_NE(MakeSoundDecoder(SoundFormat::Make(kCodecPcmLittle, 0, false, false)), nullptr);
  EXPECT_NE(MakeSoundDecoder(SoundFormat::Make(kCodecAdpcm, 0, false, false)), nullptr);
  for (int codec : {4, 7, 15}) EXPECT_EQ(MakeSoundDecoder(SoundFormat::Make(codec, 0, false, false)), nullptr);
}

}  // namespace
}  // namespace vesper
