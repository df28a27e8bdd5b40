/*
 * Parses layer III side information in stream order: main data offset, private bits, MPEG-1 scfsi,
 * then each granule's fields per channel. MPEG-1 (version 0) has two granules and wider fields;
 * other versions have one granule, and their preflag is set later by ReadScaleFactorsMpeg2.
 */
#include "sound/mp3/side_info.h"

namespace vesper::mp3 {

int SideInfoBytes(const Mp3FrameInfo& frame) {
  // MPEG-1 side info is 17 bytes mono, 32 stereo; the other versions 9 and 17.
  if (frame.version == 0) return frame.channels == 1 ? 17 : 32;
  return frame.channels == 1 ? 9 : 17;
}

void ReadSideInfo(BitReader& bits, const Mp3FrameInfo& frame, SideInfo& info) {
  bool mpeg1 = frame.version == 0;
  int channels = frame.channels;
  // Cleared so fields a branch does not read, such as region counts under window switching, stay
  // zero.
  info = SideInfo{};
  info.mainDataBegin = static_cast<int>(bits.Read(mpeg1 ? 9 : 8));
  // The private bits are read and dropped so the fields after them stay aligned.
  bits.Read(mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));  // private bits
  if (mpeg1)
    for (int ch = 0; ch < channels; ++ch) info.scfsi[ch] = static_cast<int>(bits.Read(4));
  int granules = mpeg1 ? 2 : 1;
  for (int gr = 0; gr < granules; ++gr) {
    for (int ch = 0; ch < channels; ++ch) {
      GranuleInfo& g = info.granules[gr][ch];
      g.part23Length = static_cast<int>(bits.Read(12));
      g.bigValues = static_cast<int>(bits.Read(9));
      g.globalGain = static_cast<int>(bits.Read(8));
      // MPEG-2 and 2.5 use a 9-bit field, split later into widths by ReadScaleFactorsMpeg2.
      g.scaleFactorCompress = static_cast<int>(bits.Read(mpeg1 ? 4 : 9));
      // A granule without bits has no scale factors, whatever the field says.
      if (g.part23Length == 0) g.scaleFactorCompress = 0;
      g.windowSwitching = bits.ReadBit() != 0;
      if (g.windowSwitching) {
        g.blockType = static_cast<int>(bits.Read(2));
        g.mixedBlock = bits.ReadBit() != 0;
        // Only two tables are coded here; the third stays 0.
        for (int r = 0; r < 2; ++r) g.tableSelect[r] = static_cast<int>(bits.Read(5));
        for (int w = 0; w < 3; ++w) g.subblockGain[w] = static_cast<int>(bits.Read(3));
      } else {
        for (int r = 0; r < 3; ++r) g.tableSelect[r] = static_cast<int>(bits.Read(5));
        g.region0Count = static_cast<int>(bits.Read(4));
        g.region1Count = static_cast<int>(bits.Read(3));
      }
      // Only MPEG-1 codes a preflag bit.
      if (mpeg1) g.preflag = bits.ReadBit() != 0;
      g.scaleFactorScale = bits.ReadBit() != 0;
      g.count1TableB = bits.ReadBit() != 0;
    }
  }
}

}  // namespace vesper::mp3
