// Decodes whole layer III frames: side information, the bit reservoir, and per
// granule scale factors, Huffman data, requantisation, stereo, the hybrid filter and
// the synthesis filter bank.
#pragma once

#include <cstdint>

#include "movie/mp3_frame_header.h"
#include "sound/mp3/hybrid_filter.h"
#include "sound/mp3/scale_factors.h"
#include "sound/mp3/side_info.h"
#include "sound/mp3/synthesis_filter.h"

namespace vesper::mp3 {

inline constexpr int kMaxFrameSamples = 1152;  // per channel

class FrameDecoder {
 public:
  // Decodes the layer III frame `frame` (all frame.frameBytes bytes) into
  // frame.samplesPerFrame samples per channel, channels interleaved as the frame has
  // them. Returns the samples per channel written: 0 when the frame's main data begins
  // before the data the reservoir holds (its data still joins the reservoir) or when the
  // frame is too short for its side information. A granule that cannot be decoded
  // (see DecodeQuantized; also block type 0 with window switching anywhere in the frame)
  // and the rest of its frame come out silent, and the filters keep the state of the
  // last granule decoded.
  int Decode(const Mp3FrameInfo& info, const uint8_t* frame, int16_t* out);
  // Forgets the reservoir and the filter histories.
  void Reset();

 private:
  // False, with nothing changed but the scale factors, for an undecodable granule.
  bool DecodeGranule(const Mp3FrameInfo& info, int granule, const uint8_t* mainData,
                     size_t mainDataBits, size_t& bitPosition, int16_t* out);

  static constexpr int kReservoirKeep = 511;  // the largest main_data_begin
  static constexpr int kLargestMainData = 1441;  // bytes of the largest layer III frame
  static constexpr int kReservoirSize = kReservoirKeep + kLargestMainData;
  uint8_t reservoir_[kReservoirSize] = {};
  int reservoirBytes_ = 0;
  SideInfo side_;
  ScaleFactors factors_[2];
  HybridFilter hybrid_[2];
  SynthesisFilter synthesis_[2];
  int32_t lines_[2][576] = {};
  int32_t subbandSamples_[kSlots][kSubbands] = {};
};

}  // namespace vesper::mp3
