// Layer III side information: where each granule's main data is and how to decode it.
#pragma once

#include <cstdint>

#include "movie/mp3_frame_header.h"
#include "sound/mp3/bit_reader.h"

namespace vesper::mp3 {

struct GranuleInfo {
  int part23Length = 0;  // bits of scale factors and Huffman data
  int bigValues = 0;     // pairs in the big-values region
  int globalGain = 0;
  int scaleFactorCompress = 0;
  bool windowSwitching = false;
  int blockType = 0;  // 0 normal, 1 start, 2 short, 3 stop
  bool mixedBlock = false;
  int tableSelect[3] = {};
  int subblockGain[3] = {};
  int region0Count = 0;
  int region1Count = 0;
  bool preflag = false;
  bool scaleFactorScale = false;
  bool count1TableB = false;
};

struct SideInfo {
  int mainDataBegin = 0;  // bytes back into the reservoir
  int scfsi[2] = {};      // MPEG-1: per channel, 4 bits (band groups 0-5, 6-10, 11-15, 16-20)
  GranuleInfo granules[2][2];  // [granule][channel]
};

// Bytes of side information for the frame's version and channel count.
int SideInfoBytes(const Mp3FrameInfo& frame);

// Reads the side information; values are checked where they are used (the granule
// decoder turns a granule with impossible values into silence).
void ReadSideInfo(BitReader& bits, const Mp3FrameInfo& frame, SideInfo& info);

}  // namespace vesper::mp3
