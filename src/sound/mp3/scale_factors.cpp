/*
 * Reads layer III scale factors from the bit reader into a ScaleFactors struct. MPEG-1 takes two
 * field widths from kScaleFactorLengths by scaleFactorCompress, and in the second granule skips
 * band groups that scfsi marks, so the caller must pass the struct still holding granule 0's
 * values. MPEG-2 splits scaleFactorCompress into up to four widths and a partition table case,
 * reads the factors in coding order, then spreads them over long and short bands.
 */
#include "sound/mp3/scale_factors.h"

#include "sound/mp3/layer3_tables.h"

namespace vesper::mp3 {

namespace {

// Mixed blocks count as short here too; callers check mixedBlock separately.
bool IsShort(const GranuleInfo& g) { return g.windowSwitching && g.blockType == 2; }

}  // namespace

void ReadScaleFactorsMpeg1(BitReader& bits, const GranuleInfo& granule, int scfsi,
                           bool secondGranule, ScaleFactors& factors) {
  // The low four bits index one of 16 rows, so the lookup stays in range whatever the field holds.
  int slen1 = kScaleFactorLengths[granule.scaleFactorCompress & 15][0];
  int slen2 = kScaleFactorLengths[granule.scaleFactorCompress & 15][1];
  if (IsShort(granule)) {
    int firstShort = 0;
    // A mixed block codes long bands 0-7 with slen1 first; its short bands then start at band 3.
    if (granule.mixedBlock) {
      for (int sfb = 0; sfb < 8; ++sfb) factors.longBand[sfb] = static_cast<int>(bits.Read(slen1));
      firstShort = 3;
    }
    for (int sfb = firstShort; sfb < 12; ++sfb)
      for (int w = 0; w < 3; ++w)
        factors.shortBand[sfb][w] = static_cast<int>(bits.Read(sfb < 6 ? slen1 : slen2));
    // Band 12 has no coded factor, so each window's entry is zeroed.
    for (int w = 0; w < 3; ++w) factors.shortBand[12][w] = 0;
    return;
  }
  // Band groups 0-5, 6-10, 11-15, 16-20; scfsi bit 3 is group 0.
  static constexpr int kGroupStart[5] = {0, 6, 11, 16, 21};
  for (int group = 0; group < 4; ++group) {
    // Group 0 is scfsi bit 3: with scfsi = 0b1000 in granule 1, bands 0-5 are not read and keep
    // granule 0's values. Granule 0 always reads every group.
    bool reuse = secondGranule && ((scfsi >> (3 - group)) & 1);
    if (reuse) continue;
    int length = group < 2 ? slen1 : slen2;
    for (int sfb = kGroupStart[group]; sfb < kGroupStart[group + 1]; ++sfb)
      factors.longBand[sfb] = static_cast<int>(bits.Read(length));
  }
  // Band 21 has no coded factor.
  factors.longBand[21] = 0;
}

void ReadScaleFactorsMpeg2(BitReader& bits, GranuleInfo& granule, bool intensityRight,
                           ScaleFactors& factors) {
  int lengths[4] = {};
  int tableCase = 0;
  int sfc = granule.scaleFactorCompress;
  // Preflag is cleared here and set only in the third non-intensity branch.
  granule.preflag = false;
  if (!intensityRight) {
    if (sfc < 400) {
      // For example sfc = 100: 100 >> 4 = 6 gives widths 1 and 1, and 100 & 15 = 4 gives widths 1
      // and 0.
      lengths[0] = (sfc >> 4) / 5, lengths[1] = (sfc >> 4) % 5;
      lengths[2] = (sfc & 15) >> 2, lengths[3] = sfc & 3;
    } else if (sfc < 500) {
      sfc -= 400;
      lengths[0] = (sfc >> 2) / 5, lengths[1] = (sfc >> 2) % 5, lengths[2] = sfc & 3;
      tableCase = 1;
    } else {
      sfc -= 500;
      lengths[0] = sfc / 3, lengths[1] = sfc % 3;
      granule.preflag = true;
      tableCase = 2;
    }
  } else {
    // The right channel of an intensity frame uses half the field.
    int isc = sfc >> 1;
    if (isc < 180) {
      lengths[0] = isc / 36, lengths[1] = (isc % 36) / 6, lengths[2] = (isc % 36) % 6;
      tableCase = 3;
    } else if (isc < 244) {
      isc -= 180;
      lengths[0] = (isc % 64) >> 4, lengths[1] = (isc % 16) >> 2, lengths[2] = isc % 4;
      tableCase = 4;
    } else {
      isc -= 244;
      lengths[0] = isc / 3, lengths[1] = isc % 3;
      tableCase = 5;
    }
  }
  // Kind 0 is long, 1 short, 2 mixed; with tableCase it picks the row of partition band counts.
  int kind = IsShort(granule) ? (granule.mixedBlock ? 2 : 1) : 0;
  const uint8_t* partitions = kScaleFactorPartitions[kind][tableCase];

  // The factors in coding order.
  int values[39] = {};
  int count = 0;
  // Reading stops at 39 values so the array cannot overflow.
  for (int p = 0; p < 4; ++p)
    for (int i = 0; i < partitions[p] && count < 39; ++i, ++count)
      values[count] = static_cast<int>(bits.Read(lengths[p]));

  // Cleared first so bands with no coded value stay zero.
  factors = ScaleFactors{};
  int next = 0;
  // Past the coded values the target keeps its zero, but next still advances.
  auto take = [&](int& value) {
    if (next < count) value = values[next];
    ++next;
  };
  if (kind == 0) {
    for (int sfb = 0; sfb < 21; ++sfb) take(factors.longBand[sfb]);
    return;
  }
  int firstShort = 0;
  if (kind == 2) {
    // MPEG-2 mixed blocks code six long bands before the short bands from band 3.
    for (int sfb = 0; sfb < MixedLongBands(false); ++sfb)
      take(factors.longBand[sfb]);
    firstShort = 3;
  }
  for (int sfb = firstShort; sfb < 12; ++sfb)
    for (int w = 0; w < 3; ++w) take(factors.shortBand[sfb][w]);
}

}  // namespace vesper::mp3
