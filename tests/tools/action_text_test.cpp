// The action assembler and disassembler: exact round trips over every opcode and over
// arbitrary bytes, the spelling of operands, and assembler errors with positions.
#include <gtest/gtest.h>

#include <random>

#include "lib/action_text.h"
#include "script/action_opcodes.h"

namespace vesper::tools {
namespace {

// Fails the test without stopping it when the text does not assemble, and still returns whatever
// bytes came back, so the caller's comparison also shows the mismatch.
std::vector<uint8_t> Assemble(const std::string& text) {
  ActionBytesResult r = AssembleActions(text);
  EXPECT_TRUE(r.ok) << r.error << "\n" << text;
  return r.bytes;
}

// Disassembles and reassembles, and requires identical bytes. The disassembler must therefore
// spell every input, including malformed or cut records, in a form the assembler turns back into
// exactly those bytes. ASSERT_TRUE returns only from this helper, not from the calling test.
void ExpectRoundTrip(const std::vector<uint8_t>& bytes) {
  std::string text = DisassembleActions(bytes);
  ActionBytesResult back = AssembleActions(text);
  ASSERT_TRUE(back.ok) << back.error << "\n" << text;
  EXPECT_EQ(back.bytes, bytes) << text;
}

// Every table entry must be reachable by code, by name and by name with an "Action" prefix, and
// each lookup must return a pointer to that same entry.
TEST(ActionOpcodes, TableIsConsistent) {
  for (const ActionInfo& info : AllActions()) {
    EXPECT_EQ(FindAction(info.code), &info) << info.name;
    EXPECT_EQ(FindActionByName(info.name), &info);
    EXPECT_EQ(FindActionByName(std::string("Action") + info.name), &info);
    // Codes below 0x80 carry no operands.
    if (info.code < 0x80) {
      EXPECT_EQ(info.layout, ActionOperandLayout::None) << info.name;
    }
  }
  // 0x01 has no entry, so the code lookup gives nullptr for unknown codes.
  EXPECT_EQ(FindAction(0x01), nullptr);
  EXPECT_EQ(static_cast<int>(ActionCode::ActionPush), 0x96);
  EXPECT_EQ(DescriptorOperandKind(FindAction(0x4F)->descriptor, 0), 4);  // SetMember: value
  EXPECT_EQ(DescriptorOperandKind(FindAction(0x4F)->descriptor, 1), 3);  // name
  EXPECT_EQ(DescriptorResultKind(FindAction(0x0E)->descriptor), 1);     // Equals: boolean
}

TEST(ActionOpcodes, RecordReaderStopsAtTheEnd) {
  // A record is a code byte, then, for codes of 0x80 and up, a little-endian 16-bit length and
  // that many operand bytes. Here Push says 2, so next is 3 + 2 = 5. The 0x00 at offset 5 is a
  // lone code, and offset 6 equals the size, which gives EndOfData.
  const uint8_t ok[] = {0x96, 0x02, 0x00, 0x05, 0x01, 0x00};
  ActionRecord r;
  ASSERT_EQ(ReadActionRecord(ok, sizeof ok, 0, &r), ActionReadStatus::Ok);
  EXPECT_EQ(r.operandLength, 2u);
  EXPECT_EQ(r.next, 5u);
  ASSERT_EQ(ReadActionRecord(ok, sizeof ok, 5, &r), ActionReadStatus::Ok);
  EXPECT_EQ(ReadActionRecord(ok, sizeof ok, 6, &r), ActionReadStatus::EndOfData);
  // The length says 5, but only one operand byte follows. In noLength the length field itself is
  // cut. Both give Truncated, not EndOfData.
  const uint8_t longer[] = {0x96, 0x05, 0x00, 0x05};
  EXPECT_EQ(ReadActionRecord(longer, sizeof longer, 0, &r), ActionReadStatus::Truncated);
  const uint8_t noLength[] = {0x96, 0x05};
  EXPECT_EQ(ReadActionRecord(noLength, sizeof noLength, 0, &r), ActionReadStatus::Truncated);
}

TEST(ActionOpcodes, PushItemsOfEveryType) {
  std::vector<uint8_t> ops = Assemble(
      "Push \"s\" float:1.5 null undefined r:2 true 1.0 -7 c:3 c16:300 type:12");
  // Skips the Push record's 3-byte header (code and length) so the reader sees only the items.
  ASSERT_GT(ops.size(), 3u);
  PushItemReader reader(ops.data() + 3, ops.size() - 3);
  PushItem it;
  std::vector<int> types;
  while (reader.Next(&it)) types.push_back(it.type);
  EXPECT_FALSE(reader.truncated());
  // Types come back in text order. "1.0" has a fraction and becomes type 6, a double, while "-7"
  // becomes type 7, an integer; types 10 and 11 are not written.
  EXPECT_EQ(types, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}));
  // Type 6 is two little-endian words, the high word first: 1.0 is 00 00 f0 3f 00 00 00 00.
  const uint8_t one[] = {6, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0};
  PushItemReader r1(one, sizeof one);
  ASSERT_TRUE(r1.Next(&it));
  EXPECT_EQ(it.d, 1.0);
  // Type 7 needs four value bytes but only two follow, so Next fails and truncated() tells this
  // apart from a clean end.
  const uint8_t cut[] = {7, 1, 2};
  PushItemReader r2(cut, sizeof cut);
  EXPECT_FALSE(r2.Next(&it));
  EXPECT_TRUE(r2.truncated());
}

// In "L: Jump L" the offset counts from the end of the 5-byte Jump, so 0 - 5 = -5 = FB FF. In "If
// L\nL:" it is 0, and "With end=E" covers the one Play byte. GotoFrame2 "stop" is flags 0, while
// "play bias=5" is flags 3 with two bias bytes.
TEST(ActionText, AssemblesToKnownBytes) {
  struct Case {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"Play\nStop\nEnd", {0x06, 0x07, 0x00}},
      {"GotoFrame 4", {0x81, 2, 0, 4, 0}},
      {"WaitForFrame 3 2", {0x8A, 3, 0, 3, 0, 2}},
      {"GotoLabel \"a\"", {0x8C, 2, 0, 'a', 0}},
      {"GetURL \"u\" \"w\"", {0x83, 4, 0, 'u', 0, 'w', 0}},
      {"GetURL2 post target variables", {0x9A, 1, 0, 0xC2}},
      {"GotoFrame2 play bias=5", {0x9F, 3, 0, 3, 5, 0}},
      {"GotoFrame2 stop", {0x9F, 1, 0, 0}},
      {"StoreRegister 3", {0x87, 1, 0, 3}},
      {"ConstantPool \"a\" \"bc\"", {0x88, 7, 0, 2, 0, 'a', 0, 'b', 'c', 0}},
      {"L: Jump L", {0x99, 2, 0, 0xFB, 0xFF}},
      {"If L\nL:", {0x9D, 2, 0, 0, 0}},
      {"Jump +7", {0x99, 2, 0, 7, 0}},
      {"With end=E\nPlay\nE:", {0x94, 2, 0, 1, 0, 0x06}},
      {"DefineFunction \"f\" (\"a\") end=E\nPlay\nE:",
       {0x9B, 8, 0, 'f', 0, 1, 0, 'a', 0, 1, 0, 0x06}},
      {"DefineFunction2 \"\" (r:1 \"a\", \"b\") registers=2 flags=0x0005 size=0",
       {0x8E, 14, 0, 0, 2, 0, 2, 5, 0, 1, 'a', 0, 0, 'b', 0, 0, 0}},
      {"Push 1", {0x96, 5, 0, 7, 1, 0, 0, 0}},
      {"Push doublebits:0x3ff0000000000000", {0x96, 9, 0, 6, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0}},
      {"op 0x9c [01 02]\nop 0x02", {0x9C, 2, 0, 1, 2, 0x02}},
      {"bytes [96 05]", {0x96, 0x05}},
  };
  // Each case is checked in both directions: the text must give these bytes, and the bytes must
  // round trip.
  for (const Case& c : cases) {
    EXPECT_EQ(Assemble(c.text), c.bytes) << c.text;
    ExpectRoundTrip(c.bytes);
  }
}

// Labels are renamed L1, L2, L3 in byte order, not by name or by first reference: out is
// referenced first but becomes L3. With bodies are indented, and a constant-pool push gets its
// string as a comment.
TEST(ActionText, DisassemblyNamesLabelsAndBlocks) {
  std::vector<uint8_t> bytes = Assemble(
      "ConstantPool \"x\"\n"
      "top: Push c:0\n"
      "GetVariable\n"
      "If out\n"
      "With end=done\n"
      "Play\n"
      "done: Jump top\n"
      "out: End\n");
  EXPECT_EQ(DisassembleActions(bytes),
            "  ConstantPool \"x\"\n"
            "  L1:\n"
            "  Push c:0  // \"x\"\n"
            "  GetVariable\n"
            "  If L3\n"
            "  With end=L2\n"
            "    Play\n"
            "  L2:\n"
            "  Jump L1\n"
            "  L3:\n"
            "  End\n");
}

TEST(ActionText, OperandsOfAnotherShapeStayExact) {
  // A GotoFrame with three operand bytes, a branch into the middle of a record, a
  // function whose header runs past its operands, and a record cut short at the end.
  std::vector<std::vector<uint8_t>> cases = {
      {0x81, 3, 0, 1, 2, 3},
      {0x99, 2, 0, 1, 0, 0x96, 2, 0, 5, 1},
      {0x9B, 3, 0, 'f', 0, 9},
      {0x06, 0x96, 9, 0, 7},
      {0x9F, 1, 0, 2},
      {0x96, 3, 0, 0, 'a', 'b'},
  };
  for (const auto& c : cases) ExpectRoundTrip(c);
  // cases[3] is Play followed by a Push that declares 9 operand bytes but has one, so it is
  // printed as a raw bytes block.
  EXPECT_NE(DisassembleActions(cases[3]).find("bytes [96 09 00 07]"), std::string::npos);
}

TEST(ActionText, RandomBytesRoundTrip) {
  // A fixed seed makes any failing round reproducible.
  std::mt19937 rng(1234);
  std::vector<uint8_t> codes;
  for (const ActionInfo& info : AllActions()) codes.push_back(info.code);
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes;
    int records = static_cast<int>(rng() % 12);
    for (int i = 0; i < records; ++i) {
      // Three codes in four come from the table; the rest are any byte, which includes unknown
      // codes.
      uint8_t code = rng() % 4 ? codes[rng() % codes.size()] : static_cast<uint8_t>(rng());
      bytes.push_back(code);
      if (code >= 0x80) {
        size_t len = rng() % 10;
        bytes.push_back(static_cast<uint8_t>(len));
        bytes.push_back(0);
        // Two operand bytes in three fall in 0..11, which covers most push item type codes, so
        // readers meet partly valid items as well as noise.
        for (size_t k = 0; k < len; ++k) bytes.push_back(rng() % 3 ? static_cast<uint8_t>(rng() % 12) : static_cast<uint8_t>(rng()));
      }
    }
    // One byte string in four ends with a lone code of 0x80 or more that has no length field.
    if (rng() % 4 == 0) bytes.push_back(static_cast<uint8_t>(0x80 | rng()));
    ExpectRoundTrip(bytes);
  }
}

TEST(ActionText, SpecialNumbersRoundTrip) {
  // NaN, infinities and negative zero in both float widths, and floats that need all
  // their digits.
  std::vector<uint8_t> bytes = {0x96, 0, 0};
  auto add = [&](std::initializer_list<uint8_t> item) { bytes.insert(bytes.end(), item); };
  add({1, 0x00, 0x00, 0xC0, 0x7F});                    // float NaN
  add({1, 0x00, 0x00, 0x80, 0xFF});                    // float -inf
  add({1, 0x00, 0x00, 0x00, 0x80});                    // float -0
  add({1, 0xCD, 0xCC, 0xCC, 0x3D});                    // float 0.1
  add({6, 0x00, 0x00, 0xF8, 0x7F, 0, 0, 0, 0});        // double NaN
  add({6, 0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0});        // double -0
  add({6, 0x9A, 0x99, 0xB9, 0x3F, 0x9A, 0x99, 0x99, 0x99});  // double 0.1
  add({6, 0x00, 0x00, 0xF0, 0x41, 0, 0, 0, 0});        // 2^32 as a double
  // Four 5-byte floats and four 9-byte doubles make 56 operand bytes, which fits the low length
  // byte, so the high byte stays 0. The round trip must keep NaN bits and the sign of zero.
  bytes[1] = static_cast<uint8_t>(bytes.size() - 3);
  ExpectRoundTrip(bytes);
}

TEST(ActionText, ErrorsNameLineAndColumn) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"Play\nFly", "2:1: unknown action 'Fly'"},
      {"GotoFrame 70000", "1:11: expected a frame number (0..65535)"},
      {"Jump nowhere", "1:1: unknown label 'nowhere'"},
      {"L:\nL:", "2:1: label 'L' is defined twice"},
      {"Push 1 zebra", "1:8: unknown push item 'zebra'"},
      {"Push 4294967296", "1:6: integer out of range; write it with a fraction to push a double"},
      {"Stop 3", "1:6: unexpected '3' at the end of the record"},
      {"With end=L\nL:\nPlay\nJump L", ""},
      {"L:\nWith end=L", "2:1: label 'L' must follow the record within 65535 bytes"},
      {"GotoLabel \"a", "1:11: unterminated string"},
      {"op 0x06 [01]", "1:4: codes below 0x80 have no operands"},
  };
  for (const Case& c : cases) {
    ActionBytesResult r = AssembleActions(c.text);
    // An empty expected error means the text must assemble. A With end label may also be a Jump
    // target earlier in the code. Errors take the form "line:column: message".
    if (*c.error == 0) {
      EXPECT_TRUE(r.ok) << c.text << ": " << r.error;
    } else {
      EXPECT_FALSE(r.ok) << c.text;
      EXPECT_EQ(r.error, c.error) << c.text;
    }
  }
}

TEST(ActionText, FarBranchesAreRefused) {
  std::string text = "Jump far\n";
  // 33000 one-byte Play records put the label beyond +32767, the largest signed 16-bit offset, so
  // the forward Jump is refused at its own position.
  for (int i = 0; i < 33000; ++i) text += "Play\n";
  text += "far:\n";
  ActionBytesResult r = AssembleActions(text);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "1:1: branch to 'far' is too far");
}

}  // namespace
}  // namespace vesper::tools
