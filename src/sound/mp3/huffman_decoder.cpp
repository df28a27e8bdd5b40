/*
 * Builds binary decoding trees from the code tables the first time a table is asked for, using
 * function-local statics. It maps the 32 pair-table indices to a tree plus linbits, and decodes
 * pairs, with linbits escapes and signs, and quadruples.
 */
#include "sound/mp3/huffman_decoder.h"

#include <vector>

#include "sound/mp3/huffman_codes.h"

namespace vesper::mp3 {

namespace {

// A binary decoding tree per code table. Node 0 is the root; a node's child for bit b is
// children[b]: > 0 an inner node, <= 0 a leaf holding value -child. Every table is a
// complete prefix code, so each walk ends at a leaf within 19 bits.
struct HuffmanTree {
  std::vector<int16_t> children[2];

  template <size_t N>
  explicit HuffmanTree(const HuffmanCode (&codes)[N]) {
    NewNode();
    for (const HuffmanCode& code : codes) {
      int node = 0;
      for (int bit = code.length - 1; bit > 0; --bit) {
        int b = (code.code >> bit) & 1;
        if (children[b][node] == kEmpty) children[b][node] = static_cast<int16_t>(NewNode());
        node = children[b][node];
      }
      children[code.code & 1][node] = static_cast<int16_t>(-code.value);
    }
  }

  int Decode(BitReader& bits) const {
    int node = 0;
    for (;;) {
      int child = children[bits.ReadBit()][node];
      // A child never filled in (kEmpty) yields value 0.
      if (child <= 0 || child == kEmpty) return child == kEmpty ? 0 : -child;
      node = child;
    }
  }

 private:
  static constexpr int16_t kEmpty = INT16_MAX;
  int NewNode() {
    children[0].push_back(kEmpty);
    children[1].push_back(kEmpty);
    return static_cast<int>(children[0].size()) - 1;
  }
};

struct PairTable {
  const HuffmanTree* tree;  // null: table 0, 4 or 14
  int linbits;
};

const PairTable& PairTableFor(int index) {
  static const HuffmanTree t1(kHuffmanTable1), t2(kHuffmanTable2), t3(kHuffmanTable3),
      t5(kHuffmanTable5), t6(kHuffmanTable6), t7(kHuffmanTable7), t8(kHuffmanTable8),
      t9(kHuffmanTable9), t10(kHuffmanTable10), t11(kHuffmanTable11), t12(kHuffmanTable12),
      t13(kHuffmanTable13), t15(kHuffmanTable15), t16(kHuffmanTable16), t24(kHuffmanTable24);
  // Indices 16..23 share tree 16 and 24..31 share tree 24, differing only in linbits. Masking with
  // 31 keeps any index inside the array.
  static const PairTable tables[32] = {
      {nullptr, 0}, {&t1, 0},  {&t2, 0},  {&t3, 0},   {nullptr, 0}, {&t5, 0},   {&t6, 0},
      {&t7, 0},     {&t8, 0},  {&t9, 0},  {&t10, 0},  {&t11, 0},    {&t12, 0},  {&t13, 0},
      {nullptr, 0}, {&t15, 0}, {&t16, 1}, {&t16, 2},  {&t16, 3},    {&t16, 4},  {&t16, 6},
      {&t16, 8},    {&t16, 10}, {&t16, 13}, {&t24, 4}, {&t24, 5},   {&t24, 6},  {&t24, 7},
      {&t24, 8},    {&t24, 9}, {&t24, 11}, {&t24, 13},
  };
  return tables[index & 31];
}

int ReadSign(BitReader& bits, int magnitude) {
  // A sign bit is present only for a non-zero magnitude, and 1 means negative.
  return magnitude != 0 && bits.ReadBit() ? -magnitude : magnitude;
}

}  // namespace

// Table 0 has no tree but counts, since DecodeHuffmanPair gives zeros for it.
bool HuffmanTableExists(int index) { return index == 0 || PairTableFor(index).tree != nullptr; }

void DecodeHuffmanPair(BitReader& bits, int index, int& x, int& y) {
  const PairTable& table = PairTableFor(index);
  if (!table.tree) {
    x = y = 0;
    return;
  }
  int value = table.tree->Decode(bits);
  // The high nibble is x and the low one is y. A 15 escapes to linbits extra bits, so 13 linbits
  // reach 15 + 8191 = 8206. The reading order is x's extension, x's sign, y's extension, y's sign.
  int a = value >> 4, b = value & 15;
  if (a == 15 && table.linbits) a += static_cast<int>(bits.Read(table.linbits));
  x = ReadSign(bits, a);
  if (b == 15 && table.linbits) b += static_cast<int>(bits.Read(table.linbits));
  y = ReadSign(bits, b);
}

int DecodeHuffmanQuad(BitReader& bits, bool tableB) {
  static const HuffmanTree quadA(kHuffmanTableQuadA);
  // Table B is the 4 bits inverted: 1010 gives 0101, and 0000 gives all four values set.
  return tableB ? static_cast<int>(bits.Read(4)) ^ 15 : quadA.Decode(bits);
}

}  // namespace vesper::mp3
