// The one-byte sound format of the movie file, also used for the mixer's output format:
// codec in bits 7..4, rate code in 3..2, 16-bit flag in bit 1, stereo flag in bit 0.
// Positions everywhere in the sound code are "44k samples": sample frames at 44100 Hz;
// a count at a sound's own rate is the 44k count >> its rate shift.
#pragma once

#include <cstdint>

namespace vesper {

enum SoundCodec : int {
  kCodecPcmNative = 0,  // the platform's byte order (little-endian here)
  kCodecAdpcm = 1,
  kCodecMp3 = 2,
  kCodecPcmLittle = 3,
  kCodecSpeech8k = 5,
  kCodecSpeech = 6,
};

constexpr int kSoundRates[4] = {5512, 11025, 22050, 44100};
constexpr int kSoundRateShifts[4] = {3, 2, 1, 0};

struct SoundFormat {
  uint8_t bits = 0;

  static constexpr SoundFormat Make(int codec, int rateCode, bool sixteen, bool stereo) {
    return SoundFormat{uint8_t((codec & 15) << 4 | (rateCode & 3) << 2 | (sixteen ? 2 : 0) | (stereo ? 1 : 0))};
  }
  constexpr int codec() const { return bits >> 4; }
  constexpr int rate_code() const { return (bits >> 2) & 3; }
  constexpr int rate() const { return kSoundRates[rate_code()]; }
  constexpr int rate_shift() const { return kSoundRateShifts[rate_code()]; }
  constexpr bool sixteen_bit() const { return bits & 2; }
  constexpr bool stereo() const { return bits & 1; }
  constexpr int channels() const { return stereo() ? 2 : 1; }
  // ADPCM and MP3 decoders always produce 16-bit samples, whatever the size bit says.
  constexpr bool decodes_sixteen_bit() const {
    return sixteen_bit() || codec() == kCodecAdpcm || codec() == kCodecMp3 || codec() >= kCodecSpeech8k;
  }
  // Bytes of one decoded sample frame (one sample per channel).
  constexpr int decoded_frame_bytes() const { return channels() * (decodes_sixteen_bit() ? 2 : 1); }
  // The format decoded samples are in: uncompressed PCM with the decoded sample size.
  constexpr SoundFormat decoded() const { return Make(0, rate_code(), decodes_sixteen_bit(), stereo()); }
  constexpr bool operator==(const SoundFormat&) const = default;
};

}  // namespace vesper
