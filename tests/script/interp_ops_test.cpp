// Opcode groups, one table each, with the cases where behaviour switches by version.

#include <cmath>
#include <random>

#include "script/action_opcodes.h"
#include "script/interp_fixture.h"

namespace vesper::testing {
namespace {

struct ExprCase {
  int version;
  std::vector<Item> pushes;  // pushed in order (the last is on top)
  std::vector<uint8_t> ops;  // run after the pushes; the top value is traced
  std::string expected;
};

class OpTable : public InterpTest {
 protected:
  void Check(const std::vector<ExprCase>& cases) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const ExprCase& c = cases[i];
      MakeLevel0(c.version);
      ActionBuilder b;
      for (const Item& it : c.pushes) b.Push({it});
      for (uint8_t op : c.ops) b.Op(op);
      b.Trace();
      EXPECT_EQ(Run(b), c.expected) << "case " << i << " (version " << c.version << ")";
    }
  }
};

constexpr uint8_t kAdd = 0x0A, kSub = 0x0B, kMul = 0x0C, kDiv = 0x0D, kMod = 0x3F, kInc = 0x50,
                  kDec = 0x51, kToInt = 0x18, kEq = 0x0E, kLess = 0x0F, kAnd = 0x10, kOr = 0x11,
                  kNot = 0x12, kBitAnd = 0x60, kBitOr = 0x61, kBitXor = 0x62, kShl = 0x63, kShr = 0x64,
                  kUShr = 0x65, kAdd2 = 0x47, kLess2 = 0x48, kGreater = 0x67, kEq2 = 0x49,
                  kStrictEq = 0x66, kTypeOf = 0x44, kToNumber = 0x4A, kToString = 0x4B;

TEST_F(OpTable, Arithmetic) {
  double inf = INFINITY, nan = NAN;
  Check({
      {5, {N(7), N(2)}, {kAdd}, "9"},
      {5, {N(7), N(2)}, {kSub}, "5"},
      {5, {N(7), N(2)}, {kMul}, "14"},
      {5, {N(7), N(2)}, {kDiv}, "3.5"},
      {4, {N(1), N(0)}, {kDiv}, "#ERROR#"},
      {5, {N(1), N(0)}, {kDiv}, "Infinity"},
      {6, {N(-1), N(0)}, {kDiv}, "-Infinity"},
      {6, {N(1), N(-0.0)}, {kDiv}, "Infinity"},  // the divisor's sign is ignored
      {6, {N(0), N(0)}, {kDiv}, "NaN"},
      {6, {N(nan), N(0)}, {kDiv}, "NaN"},
      {6, {N(7), N(3)}, {kMod}, "1"},
      {6, {N(-7), N(3)}, {kMod}, "-1"},
      {6, {N(7), N(0)}, {kMod}, "NaN"},
      {6, {N(41)}, {kInc}, "42"},
      {6, {N(41)}, {kDec}, "40"},
      {6, {N(16777217)}, {kToInt}, "16777216"},
      {6, {N(-3.9)}, {kToInt}, "-3"},
      {6, {N(nan)}, {kToInt}, "0"},
      {6, {N(inf)}, {kToInt}, "2147483648"},  // saturates, then single precision
      {6, {N(-1e300)}, {kToInt}, "-2147483648"},
      // Numbers from strings: strict from version 5, lenient below.
      {5, {S("12px"), N(1)}, {kAdd}, "NaN"},
      {4, {S("12px"), N(1)}, {kAdd}, "13"},
      {4, {S(""), N(1)}, {kAdd}, "1"},
      {5, {S(""), N(1)}, {kAdd}, "NaN"},
  });
}

TEST_F(OpTable, LogicAndBits) {
  Check({
      {5, {N(1), N(1)}, {kEq}, "true"},
      {4, {N(1), N(1)}, {kEq}, "1"},  // version-4 booleans print as 1/0
      {5, {N(NAN), N(NAN)}, {kEq}, "false"},
      {5, {N(1), N(2)}, {kLess}, "true"},
      {5, {Bool(true), N(0)}, {kAnd}, "false"},
      {5, {Bool(false), S("1")}, {kOr}, "true"},
      {5, {S("abc")}, {kNot}, "true"},  // "abc" converts to NaN: false
      {5, {S("false")}, {kNot}, "true"},
      {5, {S("2")}, {kNot}, "false"},
      {6, {N(12), N(10)}, {kBitAnd}, "8"},
      {6, {N(12), N(3)}, {kBitOr}, "15"},
      {6, {N(12), N(10)}, {kBitXor}, "6"},
      {6, {N(1), N(31)}, {kShl}, "-2147483648"},
      {6, {N(1), N(33)}, {kShl}, "2"},  // shift counts use their low 5 bits
      {6, {N(-1), N(0)}, {kShr}, "-1"},
      {6, {N(-16), N(2)}, {kShr}, "-4"},
      {6, {N(-1), N(0)}, {kUShr}, "4294967295"},
      {6, {N(4294967296.0 + 5), N(0)}, {kBitOr}, "5"},
      {6, {N(NAN), N(1)}, {kBitOr}, "1"},
  });
}

TEST_F(OpTable, GenericComparisonAndAddition) {
  Check({
      {6, {S("1"), N(2)}, {kAdd2}, "12"},
      {6, {Null(), N(1)}, {kAdd2}, "1"},
      {6, {Undef(), N(1)}, {kAdd2}, "1"},
      {6, {N(1), Bool(true)}, {kAdd2}, "2"},
      {6, {S("a"), Bool(true)}, {kAdd2}, "atrue"},
      {5, {S("a"), Undef()}, {kAdd2}, "a"},
      {6, {N(1), N(2)}, {kLess2}, "true"},
      {6, {N(NAN), N(2)}, {kLess2}, ""},  // Undefined prints as the empty string
      {6, {N(NAN), N(2)}, {kLess2, kTypeOf}, "undefined"},
      {6, {S("abc"), S("abd")}, {kLess2}, "true"},
      {6, {S("10"), S("9")}, {kLess2}, "true"},  // two strings compare as text
      {6, {S("10"), N(9)}, {kLess2}, "false"},
      {6, {N(3), N(2)}, {kGreater}, "true"},
      {6, {Undef(), Null()}, {kEq2}, "true"},
      {6, {S("10"), N(10)}, {kEq2}, "true"},
      {6, {Bool(true), N(1)}, {kEq2}, "true"},
      {6, {Bool(true), S("1")}, {kEq2}, "true"},
      {6, {N(NAN), N(NAN)}, {kEq2}, "false"},
      {5, {Undef(), Null()}, {kEq2}, "true"},
      {6, {S("10"), N(10)}, {kStrictEq}, "false"},
      {6, {N(10), N(10)}, {kStrictEq}, "true"},
      {6, {Null(), Undef()}, {kStrictEq}, "false"},
      {6, {S("2")}, {kToNumber}, "2"},
      {6, {Bool(true)}, {kToString, kTypeOf}, "string"},
      {6, {Null()}, {kTypeOf}, "null"},
      {6, {N(1)}, {kTypeOf}, "number"},
  });
}

TEST_F(OpTable, Strings) {
  constexpr uint8_t kStrEq = 0x13, kStrLess = 0x29, kStrGreater = 0x68, kStrAdd = 0x21, kStrLen = 0x14,
                    kMBLen = 0x31, kExtract = 0x15, kMBExtract = 0x35, kOrd = 0x32, kMBOrd = 0x36,
                    kChr = 0x33, kMBChr = 0x37;
  const std::string e_acute = "\xC3\xA9";          // U+00E9
  const std::string halfwidth = "\xEF\xBD\xA1";    // U+FF61
  const std::string emoji = "\xF0\x9F\x98\x80";    // U+1F600, a surrogate pair in UTF-16
  Check({
      {6, {S("ab"), S("ab")}, {kStrEq}, "true"},
      {6, {S("ab"), S("AB")}, {kStrEq}, "false"},
      {6, {S("a"), S("b")}, {kStrLess}, "true"},
      {6, {S("b"), S("a")}, {kStrGreater}, "true"},
      {6, {S("ab"), S("abc")}, {kStrLess}, "true"},
      // From version 6 the order is by UTF-16 units: U+FF61 sorts after the surrogate of
      // U+1F600, although its UTF-8 bytes sort before.
      {6, {S(halfwidth), S(emoji)}, {kStrGreater}, "true"},
      {5, {S(halfwidth), S(emoji)}, {kStrLess}, "true"},
      {6, {S("ab"), S("cd")}, {kStrAdd}, "abcd"},
      {6, {N(1), N(2)}, {kStrAdd}, "12"},
      {5, {S("x" + e_acute)}, {kStrLen}, "3"},
      {6, {S("x" + e_acute)}, {kStrLen}, "2"},
      {5, {S("x" + e_acute)}, {kMBLen}, "3"},
      {6, {S(emoji)}, {kMBLen}, "1"},
      {6, {S("\xFF" "a")}, {kStrLen}, "2"},  // a stray byte counts as one character
      {6, {S("hello"), N(2), N(3)}, {kExtract}, "ell"},
      {6, {S("hello"), N(0), N(2)}, {kExtract}, "he"},
      {6, {S("hello"), N(4), N(-1)}, {kExtract}, "lo"},
      {6, {S("hello"), N(4), N(99)}, {kExtract}, "lo"},
      {6, {S("hello"), N(9), N(2)}, {kExtract}, ""},
      {6, {S(e_acute + "b" + e_acute), N(2), N(2)}, {kExtract}, "b" + e_acute},
      {5, {S(e_acute + "b"), N(2), N(2)}, {kMBExtract}, "\xA9" "b"},
      {6, {S("A")}, {kOrd}, "65"},
      {5, {S(e_acute)}, {kOrd}, "195"},
      {6, {S(e_acute)}, {kOrd}, "233"},
      {6, {S(e_acute)}, {kMBOrd}, "233"},
      {6, {S("")}, {kOrd}, "0"},
      {6, {N(65)}, {kChr}, "A"},
      {5, {N(321)}, {kChr}, "A"},  // one byte: code AND 255
      {6, {N(233)}, {kChr}, e_acute},
      {6, {N(0x10041)}, {kChr}, "A"},  // code AND 0xFFFF
      {5, {N(0x4142)}, {kMBChr}, "AB"},
      {5, {N(65)}, {kMBChr}, "A"},
  });
}

TEST_F(InterpTest, PushItemTypes) {
  ActionBuilder b;
  // Type 6 is two little-endian words, the high word first: 00 00 F0 3F 00 00 00 00 is 1.0.
  b.Record(0x96, {6, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0}).Trace();
  b.Push({F(2.5f)}).Trace();
  b.Push({I(-7)}).Trace();
  b.Push({Bool(true)}).Trace();
  b.Push({Null()}).Trace();
  b.Push({Undef()}).Op(0x44).Trace();
  // An unknown type byte pushes nothing; the next byte is read as a type.
  b.Record(0x96, {0xEE, 7, 5, 0, 0, 0}).Trace();
  // A string item without its NUL is dropped, earlier items stay.
  b.Push({S("kept")}).Record(0x96, {7, 1, 0, 0, 0, 0, 'x'}).Trace().Trace();
  EXPECT_EQ(Run(b), "1|2.5|-7|true|null|undefined|5|1|kept");
}

// The interpreter decodes push items in place; PushItemReader (the tools' reading) is the
// reference. Seeded random operands, mostly valid item types, some truncated or unknown.
TEST_F(InterpTest, PushDecodingMatchesReader) {
  std::mt19937 random(17);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> operands(random() % 48);
    for (uint8_t& b : operands) b = uint8_t(random() % 3 == 0 ? random() % 12 : random() % 256);
    std::vector<std::string> expected;
    PushItemReader reader(operands.data(), operands.size());
    PushItem item;
    while (reader.Next(&item)) {
      ScriptValue v;
      switch (item.type) {
        case 0: v = ScriptValue::String(item.text); break;
        case 1: v = ScriptValue::Number(double(item.f)); break;
        case 2: v = ScriptValue::Null(); break;
        case 5: v = ScriptValue::Boolean(item.u != 0); break;
        case 6: v = ScriptValue::Number(item.d); break;
        case 7: v = ScriptValue::Number(double(item.i)); break;
        case 3:
        case 4:  // registers of a fresh run are empty
        case 8:
        case 9: break;  // no constant pool in force
        default: continue;
      }
      expected.push_back(ToString(rt, v));
    }
    ActionBuilder b;
    b.Record(0x96, operands);
    for (size_t i = 0; i < expected.size(); ++i) b.Trace();
    Queue(QueueId::Frame, b);
    in.RunActions();
    std::vector<std::string> traced(stage.traces.rbegin(), stage.traces.rend());
    stage.traces.clear();
    ASSERT_EQ(traced, expected) << "round " << round;
  }
}

TEST_F(InterpTest, ConstantPool) {
  ActionBuilder b;
  b.ConstantPool({"x", "hello"}).Push({Const(0), Const(1)}).Op(0x1D).Push({Const(0)}).Op(0x1C).Trace();
  b.Push({Const(7)}).Op(0x44).Trace();  // out of range: Undefined
  b.Record(0x96, {9, 1, 0}).Trace();    // 16-bit index
  EXPECT_EQ(Run(b), "hello|undefined|hello");
  // Without a pool in force a constant is Undefined.
  ActionBuilder c;
  c.Push({Const(0)}).Op(0x44).Trace();
  EXPECT_EQ(Run(c), "undefined");
}

TEST_F(InterpTest, StackShuffles) {
  ActionBuilder b;
  b.Push({S("a"), S("b")}).Op(0x4D).Trace().Trace();  // swap: a on top
  b.Push({S("d")}).Op(0x4C).Trace().Trace();          // duplicate
  b.Push({S("below"), S("x")}).Op(0x17).Trace();      // pop
  b.Op(0x17).Op(0x17).Op(0x44).Trace();               // popping an empty stack gives Undefined
  EXPECT_EQ(Run(b), "a|b|d|d|below|undefined");
}

TEST_F(InterpTest, GlobalRegisters) {
  ActionBuilder b;
  b.Push({S("r0")}).StoreRegister(0).Trace();  // not popped: traced from the stack
  b.Push({Reg(0)}).Trace();
  b.Push({S("r3")}).StoreRegister(3).Op(0x17);  // fused with the Pop
  b.Push({Reg(3)}).Trace();
  b.Push({S("nowhere")}).StoreRegister(4).Op(0x17);  // only four global registers
  b.Push({Reg(4)}).Op(0x44).Trace();
  b.Push({S("last")}).Trace();
  EXPECT_EQ(Run(b), "r0|r0|r3|undefined|last");
  EXPECT_EQ(in.StackDepth(), 0u);
}

TEST_F(InterpTest, BranchesAndFusion) {
  ActionBuilder b;
  // for (i = 0; i < 5; i++) trace(i)
  b.Set("i", N(0)).Label("top");
  b.Get("i").Push({N(5)}).Op(kLess2).Op(kNot).If("done");
  b.TraceVar("i");
  b.Get("i").Op(kInc).SetFromStack("i").Jump("top").Label("done");
  // Equals feeding Not then If: the branch is taken on the inverted result.
  b.Push({N(1), N(2)}).Op(kEq).Op(kNot).If("skip").TraceValue(S("not skipped")).Label("skip");
  // Less2 with NaN gives Undefined, which branches as false.
  b.Push({N(NAN), N(1)}).Op(kLess2).If("never").TraceValue(S("nan is not less")).Label("never");
  EXPECT_EQ(Run(b), "0|1|2|3|4|nan is not less");
  EXPECT_EQ(in.StackDepth(), 0u);
}

}  // namespace
}  // namespace vesper::testing
