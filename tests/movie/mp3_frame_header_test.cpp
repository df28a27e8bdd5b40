// The MP3 frame header parser and the MP3 test of content sniffing.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "movie/content_sniff.h"
#include "movie/mp3_frame_header.h"

namespace vesper {
namespace {

struct HeaderCase {
  const char* name;
  uint8_t bytes[4];
  bool valid;
  int frameBytes, samples, version, layer, rate, channels, bitrate;
  bool crc;
};

class Mp3FrameHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Mp3FrameHeader, Parses) {
  const HeaderCase& c = GetParam();
  auto info = ParseMp3FrameHeader(c.bytes);
  ASSERT_EQ(info.has_value(), c.valid);
  if (!c.valid) return;
  EXPECT_EQ(info->frameBytes, c.frameBytes);
  EXPECT_EQ(info->frameBits, c.frameBytes * 8);
  EXPECT_EQ(info->samplesPerFrame, c.samples);
  EXPECT_EQ(info->version, c.version);
  EXPECT_EQ(info->layer, c.layer);
  EXPECT_EQ(info->sampleRate, c.rate);
  EXPECT_EQ(info->channels, c.channels);
  EXPECT_EQ(info->bitrate, c.bitrate);
  EXPECT_EQ(info->hasCrc, c.crc);
  EXPECT_FLOAT_EQ(info->durationMs, static_cast<float>(c.samples) * 1000.0f / c.rate);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, Mp3FrameHeader,
    ::testing::Values(
        HeaderCase{"mpeg1_l3_128k_44k_joint", {0xFF, 0xFB, 0x90, 0x64}, true, 417, 1152, 0, 3, 44100, 2, 128000, false},
        HeaderCase{"padded_mono", {0xFF, 0xFB, 0x92, 0xC4}, true, 418, 1152, 0, 3, 44100, 1, 128000, false},
        HeaderCase{"with_crc", {0xFF, 0xFA, 0x90, 0x64}, true, 417, 1152, 0, 3, 44100, 2, 128000, true},
        HeaderCase{"largest_l3_320k_32k_padded", {0xFF, 0xFB, 0xEA, 0x00}, true, 1441, 1152, 0, 3, 32000, 2, 320000, false},
        HeaderCase{"mpeg2_l3_64k_22k", {0xFF, 0xF3, 0x80, 0x00}, true, 208, 576, 1, 3, 22050, 2, 64000, false},
        HeaderCase{"mpeg25_l3_8k_8k", {0xFF, 0xE3, 0x18, 0xC4}, true, 72, 576, 2, 3, 8000, 1, 8000, false},
        HeaderCase{"mpeg1_l2_256k_48k", {0xFF, 0xFD, 0xC4, 0x00}, true, 768, 1152, 0, 2, 48000, 2, 256000, false},
        HeaderCase{"mpeg1_l1_32k_44k", {0xFF, 0xFF, 0x10, 0x00}, true, 32, 384, 0, 1, 44100, 2, 32000, false},
        HeaderCase{"mpeg2_l1_256k_24k", {0xFF, 0xF7, 0xE4, 0x00}, true, 512, 384, 1, 1, 24000, 2, 256000, false},
        HeaderCase{"reserved_version", {0xFF, 0xEB, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        HeaderCase{"reserved_layer", {0xFF, 0xF9, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        HeaderCase{"free_format", {0xFF, 0xFB, 0x00, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        HeaderCase{"bitrate_index_15", {0xFF, 0xFB, 0xF0, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        HeaderCase{"reserved_rate", {0xFF, 0xFB, 0x9C, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        HeaderCase{"no_sync_first_byte", {0xFE, 0xFB, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false},
        HeaderCase{"no_sync_second_byte", {0xFF, 0x1B, 0x90, 0x64}, false, 0, 0, 0, 0, 0, 0, 0, false}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// A 72-byte MPEG-2.5 frame (8 kbit/s at 8 kHz, mono) of silence-like zero bytes.
std::vector<uint8_t> Frame() {
  std::vector<uint8_t> f(72, 0);
  const uint8_t header[4] = {0xFF, 0xE3, 0x18, 0xC4};
  std::memcpy(f.data(), header, 4);
  return f;
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(Mp3Sniffing, NeedsAFrameConfirmedByTheNextHeaderOrTheEnd) {
  std::vector<uint8_t> id3 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 5, 0xFF, 0xFB, 0, 0, 0};
  std::vector<uint8_t> junk = {1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> cut = Frame();
  cut.resize(50);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool soundLoad;
    ContentKind kind;
  } cases[] = {
      {"two frames", Join({Frame(), Frame()}), true, ContentKind::Mp3},
      {"one frame, exactly", Frame(), true, ContentKind::Mp3},
      {"id3 prefix with a stray sync", Join({id3, Frame(), Frame()}), true, ContentKind::Mp3},
      {"frame then junk", Join({Frame(), junk}), true, ContentKind::Other},
      {"cut-off frame", cut, true, ContentKind::Other},
      {"frame, not a sound load", Join({Frame(), Frame()}), false, ContentKind::Other},
      {"riff", Join({{'R', 'I', 'F', 'F'}, Frame(), Frame()}), true, ContentKind::Other},
      {"three bytes", {0xFF, 0xE3, 0x18}, true, ContentKind::Unknown},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SniffContent(c.data.data(), c.data.size(), c.soundLoad), c.kind) << c.name;
  auto withId3 = Join({id3, Frame(), Frame()});
  EXPECT_EQ(FindConfirmedMp3Frame(withId3.data(), withId3.size()), id3.size());
}

}  // namespace
}  // namespace vesper
