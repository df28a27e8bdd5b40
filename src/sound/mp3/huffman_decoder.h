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

// Decodes one (v, w, x, y) quadruple, signs included; `tableB` selects the fixed
// 4-bit table.
void DecodeHuffmanQuad(BitReader& bits, bool tableB, int values[4]);

}  // namespace vesper::mp3
