/*
 * Decodes the 4-byte MPEG audio frame header into frame size, rates, duration and channel layout.
 * It also finds a frame start by checking that another header, or the end of the data, follows
 * where the frame ends. ParseMp3FrameHeader rejects the version, layer, bitrate and rate codes it
 * cannot use before any table lookup, so every index into the tables stays in range.
 */
#include "movie/mp3_frame_header.h"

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

std::optional<Mp3FrameInfo> ParseMp3FrameHeader(const uint8_t* p) {
  // The sync word is eleven set bits: all of byte 0 and the top three bits of byte 1.
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
  int versionBits = (p[1] >> 3) & 3;  // 3 = MPEG-1, 2 = MPEG-2, 0 = MPEG-2.5
  int layerBits = (p[1] >> 1) & 3;    // 3 = layer I, 2 = II, 1 = III
  int bitrateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
      rateIndex == 3)
    return std::nullopt;
  Mp3FrameInfo info;
  info.version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
  info.layer = 4 - layerBits;
  info.hasCrc = (p[1] & 1) == 0;
  info.sampleRateIndex = rateIndex;
  // MPEG-2 halves the base rate and MPEG-2.5 quarters it, so index 0 gives 44100, 22050 or 11025
  // Hz.
  info.sampleRate = kSampleRates[rateIndex] >> info.version;
  bool mpeg1 = info.version == 0;
  int table = mpeg1 ? info.layer - 1 : (info.layer == 1 ? 3 : 4);
  info.bitrate = kBitrates[table][bitrateIndex] * 1000;
  int padding = (p[2] >> 1) & 1;
  info.channelMode = p[3] >> 6;
  info.modeExtension = (p[3] >> 4) & 3;
  info.channels = info.channelMode == 3 ? 1 : 2;
  if (info.layer == 1) {
    info.frameBytes = (12 * info.bitrate / info.sampleRate + padding) * 4;
    info.samplesPerFrame = 384;
  } else {
    int k = (info.layer == 3 && !mpeg1) ? 72 : 144;
    // Integer division truncates. MPEG-1 layer III at 128000 bit/s and 44100 Hz gives 144 * 128000
    // / 44100 = 417, plus the padding bit.
    info.frameBytes = k * info.bitrate / info.sampleRate + padding;
    info.samplesPerFrame = (info.layer == 3 && !mpeg1) ? 576 : 1152;
  }
  info.frameBits = info.frameBytes * 8;
  info.durationMs = static_cast<float>(info.samplesPerFrame) * 1000.0f /
                    static_cast<float>(info.sampleRate);
  return info;
}

size_t FindConfirmedMp3Frame(const uint8_t* data, size_t size, size_t from) {
  // The scan moves one byte at a time, and a valid header alone does not end it; the frame must
  // also be confirmed.
  for (size_t i = from; i + 4 <= size; ++i) {
    auto frame = ParseMp3FrameHeader(data + i);
    if (!frame) continue;
    size_t next = i + static_cast<size_t>(frame->frameBytes);
    if (next == size) return i;
    if (next + 4 <= size && ParseMp3FrameHeader(data + next)) return i;
  }
  return size;
}

}  // namespace vesper
