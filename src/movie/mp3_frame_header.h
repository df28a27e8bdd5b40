// The 4-byte MPEG audio frame header: the one parser behind MP3 detection, the sound
// file converters and the layer III decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vesper {

// Everything the header says about its frame.
struct Mp3FrameInfo {
  int frameBytes = 0;       // whole frame, header included
  int frameBits = 0;        // frameBytes * 8
  int samplesPerFrame = 0;  // per channel: 384, 1152 or 576
  int version = 0;          // 0 = MPEG-1, 1 = MPEG-2, 2 = MPEG-2.5
  int layer = 0;            // 1, 2 or 3
  int bitrate = 0;          // bits per second
  int sampleRateIndex = 0;  // 0..2 within the version
  int sampleRate = 0;       // Hz
  int channels = 0;         // 1 for mono, else 2
  int channelMode = 0;      // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  int modeExtension = 0;    // joint stereo: bit 1 mid/side, bit 0 intensity
  bool hasCrc = false;      // a 16-bit CRC follows the header
  float durationMs = 0;     // samplesPerFrame * 1000 / sampleRate
};

// The header at `p` (4 bytes readable), or nothing for a bad sync word, a reserved
// version, layer, sample rate or bitrate index, or free format.
std::optional<Mp3FrameInfo> ParseMp3FrameHeader(const uint8_t* p);

// Offset of the first frame at or after `from` that is confirmed: it ends exactly at the
// end of the data, or another valid header starts where it ends. `size` when none.
size_t FindConfirmedMp3Frame(const uint8_t* data, size_t size, size_t from = 0);

}  // namespace vesper
