/*
 * Converts one block in place through three independent stages, each of which updates the MixBlock
 * fields it changes, so the next stage sees the current layout. First comes rate, by repeated
 * halving or doubling until rateShift matches the output. Then comes 8/16-bit size, then channel
 * count. Halving raises rateShift, so a larger shift means fewer frames: going from shift 0 to
 * shift 2 halves twice and leaves frames/4.
 */
#include "sound/mix_convert.h"

#include <cstring>

namespace vesper {

namespace {

// Sample access by size; 8-bit samples are unsigned, 16-bit signed.
template <typename S>
S* Samples(uint8_t* p) {
  return reinterpret_cast<S*>(p);
}

template <typename S>
S Average(S a, S b);
template <>
uint8_t Average(uint8_t a, uint8_t b) { return uint8_t((int(a) + int(b)) >> 1); }
template <>
int16_t Average(int16_t a, int16_t b) { return int16_t((int(a) + int(b)) / 2); }

template <typename S>
void Halve(MixBlock& b) {
  S* s = Samples<S>(b.data);
  // An odd frame count drops the last frame (5 frames give 2). Mono takes every other sample
  // without averaging.
  const int out = b.frames / 2;
  if (b.stereo) {
    for (int i = 0; i < out; ++i) {
      s[2 * i] = Average(s[4 * i], s[4 * i + 2]);
      s[2 * i + 1] = Average(s[4 * i + 1], s[4 * i + 3]);
    }
  } else {
    for (int i = 0; i < out; ++i) s[i] = s[2 * i];
  }
  b.frames = out;
}

// From the end, so that no input frame is overwritten before it is read.
template <typename S>
void Double(MixBlock& b, const uint8_t* previous) {
  S* s = Samples<S>(b.data);
  const int ch = b.stereo ? 2 : 1;
  S prev[2];
  std::memcpy(prev, previous, sizeof(S) * ch);
  for (int i = b.frames - 1; i >= 0; --i) {
    for (int c = ch - 1; c >= 0; --c) {
      const S cur = s[i * ch + c];
      // Each input frame i becomes two frames: 2i+1 is the frame itself, and 2i is its average
      // with frame i-1. For example, [a, b] with previous p becomes [avg(p,a), a, avg(a,b), b].
      const S before = i > 0 ? s[(i - 1) * ch + c] : prev[c];
      s[(2 * i + 1) * ch + c] = cur;
      s[(2 * i) * ch + c] = Average(before, cur);
    }
  }
  b.frames *= 2;
}

void Widen(MixBlock& b) {
  const int n = b.frames * (b.stereo ? 2 : 1);
  int16_t* out = Samples<int16_t>(b.data);
  // Sample i of the 16-bit result covers bytes 2i and 2i+1, past byte i, so walking down reads
  // each byte before it is overwritten. For example, 0 becomes -32768, 128 becomes 0 and 255
  // becomes 32512.
  for (int i = n - 1; i >= 0; --i) out[i] = int16_t((int(b.data[i]) - 128) * 256);
  b.sixteen = true;
}

void Narrow(MixBlock& b) {
  const int n = b.frames * (b.stereo ? 2 : 1);
  const int16_t* in = Samples<int16_t>(b.data);
  // Byte i lies inside int16 i/2, which has already been read, so walking up is in-place safe. For
  // example, 0 becomes 128 and 32767 becomes 255.
  for (int i = 0; i < n; ++i) b.data[i] = uint8_t((in[i] >> 8) + 128);
  b.sixteen = false;
}

template <typename S>
void ToMono(MixBlock& b) {
  S* s = Samples<S>(b.data);
  // Output frame i only overwrites samples at indices up to 2i, which have already been read.
  for (int i = 0; i < b.frames; ++i) s[i] = Average(s[2 * i], s[2 * i + 1]);
  b.stereo = false;
}

template <typename S>
void ToStereo(MixBlock& b) {
  S* s = Samples<S>(b.data);
  for (int i = b.frames - 1; i >= 0; --i) s[2 * i] = s[2 * i + 1] = s[i];
  b.stereo = true;
}

}  // namespace

void ConvertBlock(MixBlock& b, SoundFormat output, const uint8_t* previous) {
  const int outShift = output.rate_shift();
  // Rate runs first so that `previous`, which is in the block's starting format, matches the
  // samples Double reads.
  while (b.rateShift < outShift) {
    b.sixteen ? Halve<int16_t>(b) : Halve<uint8_t>(b);
    ++b.rateShift;
  }
  while (b.rateShift > outShift) {
    b.sixteen ? Double<int16_t>(b, previous) : Double<uint8_t>(b, previous);
    --b.rateShift;
  }
  if (!b.sixteen && output.sixteen_bit()) Widen(b);
  if (b.sixteen && !output.sixteen_bit()) Narrow(b);
  if (b.stereo && !output.stereo()) b.sixteen ? ToMono<int16_t>(b) : ToMono<uint8_t>(b);
  if (!b.stereo && output.stereo()) b.sixteen ? ToStereo<int16_t>(b) : ToStereo<uint8_t>(b);
}

}  // namespace vesper
