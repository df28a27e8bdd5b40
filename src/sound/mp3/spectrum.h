// One granule of one channel from Huffman codes to requantised spectral lines.
#pragma once

#include <cstdint>

#include "sound/mp3/bit_reader.h"
#include "sound/mp3/layer3_tables.h"
#include "sound/mp3/scale_factors.h"
#include "sound/mp3/side_info.h"

namespace vesper::mp3 {

inline constexpr int kGranuleLines = 576;

// Decodes the Huffman data that runs from the reader's position to its limit (the end of
// the granule) into 576 quantised values. False for a granule that cannot be decoded
// (scale factors or big values past the granule's bits, big_values over 288, an
// undefined table in use, block type 0 with window switching): the caller silences it.
bool DecodeQuantized(BitReader& bits, const GranuleInfo& granule, int version,
                     const ScaleFactorBands& bands, int quantized[kGranuleLines]);

// Requantises into Q23 lines. Short blocks stay in coding order: per band, window 0's
// lines, then window 1's, then window 2's.
void Requantize(const int quantized[kGranuleLines], const GranuleInfo& granule,
                const ScaleFactors& factors, const ScaleFactorBands& bands, bool mpeg1,
                int32_t lines[kGranuleLines]);

// Short-block bands from coding order to interleaved order (line 3 * k + w of a subband
// is window w's value k).
void ReorderShortBlocks(const GranuleInfo& granule, const ScaleFactorBands& bands,
                        int32_t lines[kGranuleLines]);

// First line of the short bands in a short-block granule (0 unless mixed).
int FirstShortLine(const GranuleInfo& granule, const ScaleFactorBands& bands, bool mpeg1);

}  // namespace vesper::mp3
