#include "sound/adpcm_decoder.h"

#include <algorithm>

#include "sound/adpcm_tables.h"

namespace vesper {

void AdpcmDecoder::Reset() {
  bitPos_ = 0;
  bitEnd_ = uint64_t(source_.available()) * 8;
  codeBits_ = 0;
  sampleNumber_ = 0;
  sample_[0] = sample_[1] = 0;
  index_[0] = index_[1] = 0;
  ended_ = false;
}

bool AdpcmDecoder::ReadBits(int n, uint32_t& value) {
  if (bitPos_ + uint64_t(n) > bitEnd_) return false;
  // The data may have moved since the last read; take the pointer afresh.
  const uint8_t* data = source_.bytes();
  // Assemble the (at most 3) bytes covering the field, most significant bit first.
  const uint64_t first = bitPos_ >> 3;
  const uint64_t last = (bitPos_ + uint64_t(n) - 1) >> 3;
  uint32_t acc = 0;
  for (uint64_t i = first; i <= last; ++i) acc = acc << 8 | data[i];
  const int spare = int((last + 1) * 8 - (bitPos_ + uint64_t(n)));
  value = (acc >> spare) & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1));
  bitPos_ += uint64_t(n);
  return true;
}

int AdpcmDecoder::Decode(int16_t* out, int count) {
  const int channels = source_.format.channels();
  if (codeBits_ == 0) {
    uint32_t width;
    if (!ReadBits(2, width)) {
      ended_ = true;
      return 0;
    }
    codeBits_ = int(width) + 2;
  }
  const int bits = codeBits_;
  const uint32_t sign = 1u << (bits - 1);
  const uint32_t top = 1u << (bits - 2);
  const int8_t* indexTable = AdpcmIndexTable(bits);
  // A frame's codes all fit or the data has ended: the frame is not produced.
  const int frameCodeBits = bits * channels;
  const int frameHeaderBits = 22 * channels;
  int produced = 0;
  while (produced < count) {
    const bool header = ((sampleNumber_ + 1) & 0xFFF) == 1;
    if (bitPos_ + uint64_t(header ? frameHeaderBits : frameCodeBits) > bitEnd_) {
      ended_ = true;
      break;
    }
    for (int c = 0; c < channels; ++c) {
      uint32_t v;
      if (header) {
        ReadBits(16, v);
        sample_[c] = int16_t(uint16_t(v));
        ReadBits(6, v);
        index_[c] = std::min(int(v), kAdpcmStepCount - 1);
      } else {
        uint32_t code;
        ReadBits(bits, code);
        int step = kAdpcmSteps[index_[c]];
        int diff = 0;
        for (uint32_t mask = top; mask; mask >>= 1, step >>= 1) {
          if (code & mask) diff += step;
        }
        diff += step;
        sample_[c] += (code & sign) ? -diff : diff;
        sample_[c] = std::clamp(sample_[c], -32768, 32767);
        index_[c] = std::clamp(index_[c] + indexTable[code & ~sign], 0, kAdpcmStepCount - 1);
      }
      if (out) *out++ = int16_t(sample_[c]);
    }
    ++sampleNumber_;
    ++produced;
  }
  return produced;
}

int AdpcmDecoder::Skip(int count) {
  const int channels = source_.format.channels();
  int skipped = 0;
  // Whole blocks are passed over by arithmetic once the width is known and the next
  // sample opens a block.
  if (codeBits_ == 0 && count > 0) {
    uint32_t width;
    if (!ReadBits(2, width)) return 0;
    codeBits_ = int(width) + 2;
  }
  const uint64_t blockBits = AdpcmBlockBits(codeBits_) * uint64_t(channels);
  while (count - skipped >= kAdpcmBlockSamples && (sampleNumber_ & 0xFFF) == 0 && bitPos_ + blockBits <= bitEnd_) {
    bitPos_ += blockBits;
    sampleNumber_ += kAdpcmBlockSamples;
    skipped += kAdpcmBlockSamples;
  }
  // The rest is decoded and dropped, a scratch's worth at a time.
  int16_t scratch[1024];
  const int piece = channels == 2 ? 512 : 1024;
  while (skipped < count && !ended_) {
    const int want = std::min(piece, count - skipped);
    const int got = Decode(scratch, want);
    skipped += got;
    if (got < want) break;
  }
  return skipped;
}

int AdpcmDecoder::Read(uint8_t* out, int count) {
  if (count <= 0 || ended_) return 0;
  if (!out) return Skip(count);
  return Decode(reinterpret_cast<int16_t*>(out), count);
}

}  // namespace vesper
