#include "movie/content_sniff.h"

#include <cstring>

namespace vesper {

namespace {

// Bitrates in kbit/s by [table][index]; tables: MPEG-1 layer I, II, III; MPEG-2/2.5
// layer I; MPEG-2/2.5 layers II and III.
constexpr int kBitrates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

}  // namespace

int Mp3FrameLength(const uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return 0;
  int versionBits = (p[1] >> 3) & 3;  // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
  int layerBits = (p[1] >> 1) & 3;    // 3 = layer I, 2 = II, 1 = III
  int bitrateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  int padding = (p[2] >> 1) & 1;
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
      rateIndex == 3)
    return 0;
  bool mpeg1 = versionBits == 3;
  int layer = 4 - layerBits;
  int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
  int bitrate = kBitrates[table][bitrateIndex] * 1000;
  int rate = kSampleRates[rateIndex] >> (mpeg1 ? 0 : versionBits == 2 ? 1 : 2);
  if (layer == 1) return (12 * bitrate / rate + padding) * 4;
  int k = (layer == 3 && !mpeg1) ? 72 : 144;
  return k * bitrate / rate + padding;
}

ContentKind SniffContent(const uint8_t* data, size_t size, bool soundLoad) {
  if (size >= 3 && (std::memcmp(data, "KVQ", 3) == 0 || std::memcmp(data, "ZVQ", 3) == 0))
    return ContentKind::Movie;
  if (size >= 2 && data[0] == '<' && data[1] == '?') return ContentKind::Text;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ContentKind::Jpeg;
  if (size < 4) return ContentKind::Unknown;
  if (!soundLoad || std::memcmp(data, "RIFF", 4) == 0) return ContentKind::Other;
  for (size_t i = 0; i + 4 <= size; ++i) {
    int length = Mp3FrameLength(data + i);
    if (length <= 0) continue;
    size_t next = i + static_cast<size_t>(length);
    if (next == size) return ContentKind::Mp3;
    if (next + 4 <= size && Mp3FrameLength(data + next) > 0) return ContentKind::Mp3;
  }
  return ContentKind::Other;
}

}  // namespace vesper
