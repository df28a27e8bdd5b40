#include "sound/mp3/spectrum.h"

#include <algorithm>
#include <cstring>

#include "sound/mp3/huffman_decoder.h"

namespace vesper::mp3 {

namespace {

bool IsShort(const GranuleInfo& g) { return g.windowSwitching && g.blockType == 2; }

// sign(q) * |q|^(4/3) * 2^(quarterSteps / 4), Q23.
int32_t Dequantize(int q, int quarterSteps) {
  if (q == 0) return 0;
  const FixedTables& t = GetFixedTables();
  int magnitude = std::min(q < 0 ? -q : q, kLargestQuantized);
  int whole = quarterSteps >> 2;  // floor division
  int fraction = quarterSteps & 3;
  // pow43 is Q13 and quarterPow2 Q30: the product is Q43, 20 bits above Q23.
  int64_t product = int64_t{t.pow43[magnitude]} * t.quarterPow2[fraction];
  int shift = 20 - whole;
  int64_t value;
  if (shift >= 63) {
    value = 0;
  } else if (shift > 0) {
    value = (product + (int64_t{1} << (shift - 1))) >> shift;
  } else {
    value = int64_t{1} << 40;  // product >= 2^43 already: saturates below
  }
  int32_t result = ClampSample(value);
  return q < 0 ? -result : result;
}

}  // namespace

int FirstShortLine(const GranuleInfo& granule, const ScaleFactorBands& bands, bool mpeg1) {
  return granule.mixedBlock ? bands.longStart[MixedLongBands(mpeg1)] : 0;
}

bool DecodeQuantized(BitReader& bits, const GranuleInfo& granule, int version,
                     const ScaleFactorBands& bands, int quantized[kGranuleLines]) {
  std::memset(quantized, 0, sizeof(int) * kGranuleLines);
  if (bits.overrun()) return false;  // the scale factors took more than the granule has
  if (granule.bigValues > kGranuleLines / 2) return false;
  if (granule.windowSwitching && granule.blockType == 0) return false;
  int bigEnd = granule.bigValues * 2;
  int region1, region2;
  if (granule.windowSwitching) {
    // Short blocks: three short bands; otherwise eight long bands, the long part of a
    // mixed block counting as long only in MPEG-2.5.
    bool shortRegions = IsShort(granule) && !(granule.mixedBlock && version == 2);
    region1 = shortRegions ? 3 * bands.shortStart[3] : bands.longStart[8];
    region2 = kGranuleLines;
  } else {
    region1 = bands.longStart[std::min(granule.region0Count + 1, 22)];
    region2 = bands.longStart[std::min(granule.region0Count + granule.region1Count + 2, 22)];
  }
  int bounds[3] = {std::min(region1, bigEnd), std::min(std::max(region1, region2), bigEnd),
                   bigEnd};
  int line = 0;
  for (int region = 0; region < 3; ++region) {
    int table = granule.tableSelect[region];
    if (line < bounds[region] && !HuffmanTableExists(table)) return false;
    for (; line < bounds[region]; line += 2) {
      if (table == 0) continue;  // all zero
      DecodeHuffmanPair(bits, table, quantized[line], quantized[line + 1]);
    }
  }
  if (bits.overrun()) return false;
  // Count1 region: quadruples until the granule's bits or the lines run out. A value
  // counts only when its whole code and its sign bit start inside the granule; the
  // rest of a quadruple cut off there stays zero.
  while (line + 4 <= kGranuleLines && bits.position() < bits.limit()) {
    int pattern = DecodeHuffmanQuad(bits, granule.count1TableB);
    for (int i = 0; i < 4; ++i) {
      if (!((pattern >> (3 - i)) & 1)) continue;
      if (bits.position() >= bits.limit()) return true;
      quantized[line + i] = bits.ReadBit() ? -1 : 1;
    }
    line += 4;
  }
  return true;
}

void Requantize(const int quantized[kGranuleLines], const GranuleInfo& granule,
                const ScaleFactors& factors, const ScaleFactorBands& bands, bool mpeg1,
                int32_t lines[kGranuleLines]) {
  int base = granule.globalGain - 210;
  int multiplier = granule.scaleFactorScale ? 4 : 2;  // quarter steps per scale factor step
  int longEnd = kGranuleLines;
  int shortStartBand = 13;
  if (IsShort(granule)) {
    longEnd = FirstShortLine(granule, bands, mpeg1);
    shortStartBand = granule.mixedBlock ? 3 : 0;
  }
  for (int sfb = 0; sfb < 22 && bands.longStart[sfb] < longEnd; ++sfb) {
    int pre = granule.preflag ? kPretab[sfb] : 0;
    int steps = base - multiplier * (factors.longBand[sfb] + pre);
    int end = std::min<int>(bands.longStart[sfb + 1], longEnd);
    for (int i = bands.longStart[sfb]; i < end; ++i) lines[i] = Dequantize(quantized[i], steps);
  }
  if (!IsShort(granule)) return;
  for (int i = longEnd; i < 3 * bands.shortStart[shortStartBand]; ++i) lines[i] = 0;
  for (int sfb = shortStartBand; sfb < 13; ++sfb) {
    int width = bands.shortStart[sfb + 1] - bands.shortStart[sfb];
    int start = 3 * bands.shortStart[sfb];
    for (int w = 0; w < 3; ++w) {
      int steps = base - 8 * granule.subblockGain[w] - multiplier * factors.shortBand[sfb][w];
      for (int j = 0; j < width; ++j) {
        int i = start + w * width + j;
        lines[i] = Dequantize(quantized[i], steps);
      }
    }
  }
}

void ReorderShortBlocks(const GranuleInfo& granule, const ScaleFactorBands& bands,
                        int32_t lines[kGranuleLines]) {
  if (!IsShort(granule)) return;
  int firstBand = granule.mixedBlock ? 3 : 0;
  int32_t reordered[kGranuleLines];
  for (int sfb = firstBand; sfb < 13; ++sfb) {
    int width = bands.shortStart[sfb + 1] - bands.shortStart[sfb];
    int start = 3 * bands.shortStart[sfb];
    for (int w = 0; w < 3; ++w)
      for (int j = 0; j < width; ++j) reordered[start + 3 * j + w] = lines[start + w * width + j];
  }
  int from = 3 * bands.shortStart[firstBand];
  std::memcpy(lines + from, reordered + from, sizeof(int32_t) * (kGranuleLines - from));
}

}  // namespace vesper::mp3
