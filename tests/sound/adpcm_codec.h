// The tests' own ADPCM writer and a plain reference reader, written from the format's
// description alone: the writer picks each code by trying every code and keeping the one
// whose decoded sample lands closest, so the reader and the player's decoder are checked
// against a stream with every code width, both channel counts and several block headers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sound/adpcm_tables.h"

namespace vesper::testing_support {

class BitWriter {
 public:
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (fill_ == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() |= uint8_t(0x80 >> fill_);
      fill_ = (fill_ + 1) & 7;
    }
  }
  std::vector<uint8_t> bytes;

 private:
  int fill_ = 0;
};

struct AdpcmState {
  int sample = 0;
  int index = 0;
};

// One code step, as the format defines it.
inline int StepCode(AdpcmState& s, uint32_t code, int bits) {
  const uint32_t sign = 1u << (bits - 1);
  int step = kAdpcmSteps[s.index];
  int diff = 0;
  for (uint32_t mask = 1u << (bits - 2); mask; mask >>= 1) {
    if (code & mask) diff += step;
    step >>= 1;
  }
  diff += step;
  s.sample = std::clamp(s.sample + ((code & sign) ? -diff : diff), -32768, 32767);
  s.index = std::clamp(s.index + AdpcmIndexTable(bits)[code & ~sign], 0, kAdpcmStepCount - 1);
  return s.sample;
}

// Interleaved input samples (frames × channels) to an ADPCM stream.
inline std::vector<uint8_t> EncodeAdpcm(const std::vector<int16_t>& in, int channels, int bits) {
  BitWriter w;
  w.Put(uint32_t(bits - 2), 2);
  AdpcmState st[2];
  const size_t frames = in.size() / size_t(channels);
  for (size_t f = 0; f < frames; ++f) {
    const bool header = (f % kAdpcmBlockSamples) == 0;
    for (int c = 0; c < channels; ++c) {
      const int target = in[f * size_t(channels) + size_t(c)];
      if (header) {
        st[c].sample = target;
        st[c].index = std::min(63, st[c].index);
        w.Put(uint16_t(int16_t(target)), 16);
        w.Put(uint32_t(st[c].index), 6);
        continue;
      }
      uint32_t best = 0;
      int bestError = 1 << 30;
      for (uint32_t code = 0; code < (1u << bits); ++code) {
        AdpcmState trial = st[c];
        const int e = std::abs(StepCode(trial, code, bits) - target);
        if (e < bestError) {
          bestError = e;
          best = code;
        }
      }
      StepCode(st[c], best, bits);
      w.Put(best, bits);
    }
  }
  return w.bytes;
}

// The reference reader: bit by bit, whole stream, no skipping.
inline std::vector<int16_t> DecodeAdpcmReference(const std::vector<uint8_t>& data, int channels) {
  size_t pos = 0;
  const size_t end = data.size() * 8;
  auto bit = [&]() { return (data[pos >> 3] >> (7 - (pos & 7))) & 1; };
  auto take = [&](int n, uint32_t& v) {
    if (pos + size_t(n) > end) return false;
    v = 0;
    for (int i = 0; i < n; ++i, ++pos) v = v << 1 | uint32_t(bit());
    return true;
  };
  std::vector<int16_t> out;
  uint32_t width;
  if (!take(2, width)) return out;
  const int bits = int(width) + 2;
  AdpcmState st[2];
  for (uint32_t n = 1;; ++n) {
    const bool header = (n & 0xFFF) == 1;
    if (pos + size_t(channels) * size_t(header ? 22 : bits) > end) break;
    for (int c = 0; c < channels; ++c) {
      uint32_t v;
      if (header) {
        take(16, v);
        st[c].sample = int16_t(uint16_t(v));
        take(6, v);
        st[c].index = std::min<int>(int(v), kAdpcmStepCount - 1);
        out.push_back(int16_t(st[c].sample));
      } else {
        take(bits, v);
        out.push_back(int16_t(StepCode(st[c], v, bits)));
      }
    }
  }
  return out;
}

}  // namespace vesper::testing_support
