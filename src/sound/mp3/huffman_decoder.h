// Layer III Huffman decoding: the 32 pair tables (with their linbits) and the two
// quadruple tables.
#pragma once

#include <cstdint>

#include "sound/mp3/bit_reader.h"

namespace vesper::mp3 {

// Whether table `index` (0..31) can code values: 4 and 14 are not defined.
bool HuffmanTableExists(int index);

// Decodes one (x, y) pair with table `index` (an existing table other than 0), linbits
// and signs included. Values are at most kLargestQuantized in magnitude.
void DecodeHuffmanPair(BitReader& bits, int index, int& x, int& y);

// Decodes the code of one (v, w, x, y) quadruple: bit 3 is v, bit 0 is y, each 0 or 1.
// The sign bits of the non-zero values follow and are left to the caller. `tableB`
// selects the fixed 4-bit table.
int DecodeHuffmanQuad(BitReader& bits, bool tableB);

}  // namespace vesper::mp3
