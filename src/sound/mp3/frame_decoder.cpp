/*
 * Decodes one layer III frame. Side information is read from just after the header. The frame's
 * main data is appended to a reservoir, and decoding starts mainDataBegin bytes before it. Each
 * granule and channel then goes through scale factors, Huffman data, requantisation, joint stereo,
 * short-block reordering, the hybrid filter and synthesis. The reservoir, scale factors and filter
 * states carry over between calls until Reset.
 */
#include "sound/mp3/frame_decoder.h"

#include <algorithm>
#include <cstring>

#include "sound/mp3/layer3_tables.h"
#include "sound/mp3/spectrum.h"
#include "sound/mp3/stereo.h"

namespace vesper::mp3 {

void FrameDecoder::Reset() {
  reservoirBytes_ = 0;
  for (int ch = 0; ch < 2; ++ch) {
    factors_[ch] = ScaleFactors{};
    hybrid_[ch].Reset();
    synthesis_[ch].Reset();
  }
}

int FrameDecoder::Decode(const Mp3FrameInfo& info, const uint8_t* frame, int16_t* out) {
  int headerBytes = 4 + (info.hasCrc ? 2 : 0);  // the CRC is not checked
  int sideBytes = SideInfoBytes(info);
  if (info.layer != 3 || info.frameBytes < headerBytes + sideBytes) return 0;
  BitReader sideBits(frame + headerBytes, static_cast<size_t>(sideBytes));
  ReadSideInfo(sideBits, info, side_);

  int mainBytes = std::min(info.frameBytes - headerBytes - sideBytes, kLargestMainData);
  // Keeping at most 511 old bytes leaves room for any main data, capped at 1441, in the fixed
  // buffer. For example, 900 held bytes keep bytes 389..899.
  if (reservoirBytes_ > kReservoirKeep) {
    std::memmove(reservoir_, reservoir_ + reservoirBytes_ - kReservoirKeep, kReservoirKeep);
    reservoirBytes_ = kReservoirKeep;
  }
  // The main data starts mainDataBegin bytes before this frame's own bytes. For example, with 300
  // bytes held and mainDataBegin 100, start is 200. When start would be negative, the frame still
  // appends its bytes for later frames.
  bool missingData = side_.mainDataBegin > reservoirBytes_;
  int start = reservoirBytes_ - side_.mainDataBegin;
  std::memcpy(reservoir_ + reservoirBytes_, frame + headerBytes + sideBytes,
              static_cast<size_t>(mainBytes));
  reservoirBytes_ += mainBytes;
  if (missingData) return 0;

  const uint8_t* mainData = reservoir_ + start;
  size_t mainDataBits = static_cast<size_t>(reservoirBytes_ - start) * 8;
  size_t bitPosition = 0;
  // MPEG-1 frames carry two granules of 576 lines, the others one, so the result is 1152 or 576.
  int granules = info.version == 0 ? 2 : 1;
  int granuleSamples = kGranuleLines * info.channels;
  bool usable = true;
  for (int gr = 0; gr < granules; ++gr)
    for (int ch = 0; ch < info.channels; ++ch) {
      const GranuleInfo& g = side_.granules[gr][ch];
      if (g.windowSwitching && g.blockType == 0) usable = false;
    }
  for (int gr = 0; gr < granules; ++gr) {
    int16_t* granuleOut = out + gr * granuleSamples;
    // Once one granule fails, the short-circuit skips decoding of the later ones and only zeroes
    // them, so the filter states are left untouched.
    usable = usable && DecodeGranule(info, gr, mainData, mainDataBits, bitPosition, granuleOut);
    if (!usable) std::fill(granuleOut, granuleOut + granuleSamples, 0);
  }
  return granules * kGranuleLines;
}

bool FrameDecoder::DecodeGranule(const Mp3FrameInfo& info, int granule,
                                 const uint8_t* mainData, size_t mainDataBits,
                                 size_t& bitPosition, int16_t* out) {
  bool mpeg1 = info.version == 0;
  // The row order is version then rate, as kScaleFactorBands lists them.
  const ScaleFactorBands& bands = kScaleFactorBands[info.version * 3 + info.sampleRateIndex];
  JointStereo joint;
  if (info.channelMode == 1) {
    joint.midSide = (info.modeExtension & 2) != 0;
    joint.intensity = (info.modeExtension & 1) != 0;
  }
  int channels = info.channels;
  for (int ch = 0; ch < channels; ++ch) {
    GranuleInfo& g = side_.granules[granule][ch];
    // The next channel starts part23Length bits on however many bits this one used, so a short
    // read never shifts it.
    size_t start = bitPosition;
    size_t end = start + static_cast<size_t>(g.part23Length);
    bitPosition = end;
    BitReader bits(mainData, mainDataBits / 8);
    bits.Seek(start);
    // The limit makes over-long reads return zero bits instead of the next channel's data.
    bits.Limit(end);
    if (mpeg1) ReadScaleFactorsMpeg1(bits, g, side_.scfsi[ch], granule == 1, factors_[ch]);
    else ReadScaleFactorsMpeg2(bits, g, joint.intensity && ch == 1, factors_[ch]);
    int quantized[kGranuleLines];
    // A granule whose bits run past its own length or past the data is silent.
    if (end > mainDataBits || !DecodeQuantized(bits, g, info.version, bands, quantized)) return false;
    Requantize(quantized, g, factors_[ch], bands, mpeg1, lines_[ch]);
  }
  // Joint stereo needs both channels requantised and uses the right channel's granule information.
  if (channels == 2 && (joint.midSide || joint.intensity))
    ApplyJointStereo(joint, side_.granules[granule][1], factors_[1], bands, mpeg1, lines_[0],
                     lines_[1]);
  for (int ch = 0; ch < channels; ++ch) {
    const GranuleInfo& g = side_.granules[granule][ch];
    ReorderShortBlocks(g, bands, lines_[ch]);
    hybrid_[ch].Run(g, lines_[ch], subbandSamples_);
    // Synthesis writes at offset ch with stride `channels`, interleaving the output.
    synthesis_[ch].Run(subbandSamples_, out + ch, channels);
  }
  return true;
}

}  // namespace vesper::mp3
