// The built-in natives called directly, without the bootstrap: tables of inputs and
// the values each method gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/number_format.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {
namespace {

// Each test gets a fresh runtime at version 6, with this fixture's environment and three boxing
// constructors installed on the global object. The helpers build a native function for a major and
// minor and call it with a chosen receiver, so each method is tested without the bootstrap.
class NativesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.natives = &env;
    rt.SetRunningVersion(6);
    global = rt.GlobalObject();
    // The boxing constructors ToObject uses.
    rt.SetMember(global, "String", (MakeConstructor(rt, 251, 0)));
    rt.SetMember(global, "Number", (MakeConstructor(rt, 106, 2)));
    rt.SetMember(global, "Array", (MakeConstructor(rt, 252, 0)));
  }

  // A new function object is made on every call. result starts default-constructed, so a native
  // that sets nothing leaves it as it was; the tests read that as Undefined for refused receivers.
  ScriptValue Call(uint32_t major, uint32_t minor, ScriptValue self, std::vector<ScriptValue> args) {
    ScriptValue fn = MakeNative(rt, major, minor);
    EXPECT_TRUE(fn.IsObject());
    ScriptValue result;
    rt.CallFunction(fn, self, args, result);
    return result;
  }
  std::string Str(const ScriptValue& v) { return ToString(rt, v); }
  static ScriptValue S(std::string_view s) { return ScriptValue::String(s); }
  static ScriptValue N(double d) { return ScriptValue::Number(d); }

  // Calls Array major 252, minor 0, as a plain function. A single number argument sets the length
  // instead of becoming an element, so MakeArray({N(3)}) gives three empty slots.
  ScriptValue MakeArray(std::vector<ScriptValue> items) {
    ScriptValue a;
    rt.CallFunction((MakeNative(rt, 252, 0)), ScriptValue(), items, a);
    return a;
  }
  // Joins through Array minor 7 with |, so empty elements and boundaries stay visible in the text.
  std::string Join(const ScriptValue& a) { return Str(Call(252, 7, a, {S("|")})); }

  ScriptRuntime rt;
  NativeEnvironment env;
  ScriptObject* global = nullptr;
};

TEST_F(NativesTest, DispatchTableHasEveryMajorAndRejectsOthers) {
  size_t count = 0;
  const uint32_t* majors = NativeMajors(count);
  EXPECT_EQ(count, 42u);
  for (size_t i = 0; i < count; ++i) EXPECT_NE(FindNativeDispatcher(majors[i]), nullptr) << majors[i];
  for (uint32_t missing : {0u, 6u, 13u, 99u, 108u, 2103u, 9999u}) EXPECT_EQ(FindNativeDispatcher(missing), nullptr);
  // A class not built yet answers Undefined.
  EXPECT_TRUE(Call(900, 0, ScriptValue(), {N(1)}).IsUndefined());
}

// One argument, or the unknown major 77, gives Undefined. The major may arrive as the string 252.
// The constructor built carries a prototype marked DontEnum and DontDelete, and that prototype's
// constructor member points back to it.
TEST_F(NativesTest, FactoryNeedsTwoArgumentsAndAKnownMajor) {
  ScriptObject* factory = rt.NewNativeFunction(&NativeFactory, 1);
  ScriptValue fv = ScriptValue::Object(factory), r;
  rt.CallFunction(fv, ScriptValue(), std::vector<ScriptValue>{N(252)}, r);
  EXPECT_TRUE(r.IsUndefined());
  rt.CallFunction(fv, ScriptValue(), std::vector<ScriptValue>{N(77), N(0)}, r);
  EXPECT_TRUE(r.IsUndefined());
  rt.CallFunction(fv, ScriptValue(), std::vector<ScriptValue>{S("252"), N(0)}, r);
  ASSERT_TRUE(r.IsObject());
  PropertyRecord* proto = r.object()->properties.Find("prototype");
  ASSERT_NE(proto, nullptr);
  EXPECT_EQ(proto->flags & (DontEnum | DontDelete), DontEnum | DontDelete);
  PropertyRecord* ctor = proto->value.object()->properties.Find("constructor");
  ASSERT_NE(ctor, nullptr);
  EXPECT_EQ(ctor->value.object(), r.object());
}

TEST_F(NativesTest, SetNativeNamesMinorsAndVersionFlags) {
  ScriptValue o = ScriptValue::Object(rt.NewObject());
  // Arguments are the target object, the major, a comma list of names and the first minor. Minors
  // count up from 5 across the list. A leading 6 is stripped from b and marks it V6Only, so a gets
  // 5 with no flags and b gets 6.
  Call(4, 0, ScriptValue(), {o, N(251), S("a,6b,c"), N(5)});
  PropertyRecord* a = o.object()->properties.Find("a");
  PropertyRecord* b = o.object()->properties.Find("b");
  PropertyRecord* c = o.object()->properties.Find("c");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->value.object()->nativeMinor, 5u);
  EXPECT_EQ(b->value.object()->nativeMinor, 6u);
  EXPECT_EQ(b->flags, V6Only);
  EXPECT_EQ(a->flags, 0);
  // An unknown major stores Undefined under the names.
  Call(4, 0, ScriptValue(), {o, N(31337), S("d")});
  ASSERT_NE(o.object()->properties.Find("d"), nullptr);
  EXPECT_TRUE(o.object()->properties.Find("d")->value.IsUndefined());
}

TEST_F(NativesTest, SetPropFlagsSetsClearsAndZeroesLength) {
  ScriptValue o = ScriptValue::Object(rt.NewObject());
  rt.SetNumber(o.object(), "x", 1);
  rt.SetNumber(o.object(), "y", 2);
  // Arguments are object, names, flags to set and flags to clear. Null names covers every member,
  // so both x and y get 7, which the check shows is DontEnum, DontDelete and ReadOnly together.
  Call(1, 0, ScriptValue(), {o, ScriptValue::Null(), N(7)});
  EXPECT_EQ(o.object()->properties.Find("x")->flags, DontEnum | DontDelete | ReadOnly);
  // Clear mask 4 takes ReadOnly off y again. The name absent matches nothing.
  Call(1, 0, ScriptValue(), {o, S("y,absent"), N(0x180 | 1), N(4)});
  EXPECT_EQ(o.object()->properties.Find("y")->flags, V6Only | DontEnum | DontDelete);  // low 8 bits of set
  // Setting and clearing nothing leaves x unchanged, yet the object ends up with a length member
  // of 0.
  Call(1, 0, ScriptValue(), {o, S("x"), N(0), N(0)});
  PropertyRecord* length = o.object()->properties.Find("length");
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length->value.number(), 0);
  EXPECT_EQ(o.object()->properties.Find("x")->flags, DontEnum | DontDelete | ReadOnly);
}

TEST_F(NativesTest, NumberToStringInRadixes) {
  struct Case {
    double value;
    int radix;
    const char* text;
  } cases[] = {{255, 16, "ff"},  {-255, 16, "-ff"},   {255.9, 2, "11111111"}, {35, 36, "z"},
               {0, 2, "0"},      {10, 10, "10"},      {0.5, 10, "0.5"},       {12, 1, "12"},
               {12, 37, "12"},   {NAN, 16, "NaN"},    {INFINITY, 2, "Infinity"},
               {4294967296.0, 16, "100000000"}};
  for (const Case& c : cases) {
    ScriptValue boxed;
    rt.CallFunction((MakeNative(rt, 106, 2)), ScriptValue(), std::vector<ScriptValue>{N(c.value)},
                    boxed, true);
    EXPECT_EQ(Str(Call(106, 1, boxed, {N(c.radix)})), c.text) << c.value << " r" << c.radix;
    EXPECT_EQ(Str(Call(106, 1, N(c.value), {N(c.radix)})), c.text);
  }
  // Methods of the wrong receiver class do nothing.
  EXPECT_TRUE(Call(106, 1, S("12"), {}).IsUndefined());
  // Minor 1 of major 107 still answers a boolean receiver with true, and its minor 2 gives
  // Undefined for an Undefined receiver.
  EXPECT_EQ(Str(Call(107, 1, ScriptValue::Boolean(true), {})), "true");
  EXPECT_TRUE(Call(107, 2, ScriptValue(), {}).IsUndefined());
}

TEST_F(NativesTest, ParseIntAndParseFloat) {
  struct Case {
    const char* text;
    double radix;  // 0: none
    double expected;
  } cases[] = {{"0x1A", 0, 26},  {"017", 0, 15},   {"019", 0, 19},    {"12abc", 0, 12},  {"abc", 0, NAN},
               {"  -42", 0, -42}, {"\t\n+7", 0, 7}, {"-0x10", 0, -16}, {"ff", 16, 255},  {"z", 36, 35},
               {"12", 1, NAN},   {"12", 37, NAN},  {"", 0, NAN},      {"0", 0, 0},       {"08", 0, 8},
               {"101", 2, 5},    {"2", 2, NAN}};
  // Unlike Number's toString, a radix of 1 or 37 gives NaN here. Leading tabs and newlines are
  // skipped, and a sign may precede 0x. 017 is octal, while 019 and 08 are decimal, and a digit
  // not valid in the radix, such as 2 in base 2, gives NaN.
  for (const Case& c : cases) {
    std::optional<double> radix;
    // A table radix of 0 leaves the optional empty, which makes the no-radix call.
    if (c.radix) radix = c.radix;
    double v = ParseIntText(c.text, radix);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(v)) << c.text;
    else
      EXPECT_EQ(v, c.expected) << c.text;
  }
  struct FloatCase {
    const char* text;
    double expected;
  } floats[] = {{"3.5abc", 3.5}, {"  -1e3x", -1000}, {".5", 0.5}, {"abc", NAN}, {"0x10", 0}, {"", NAN}};
  // parseFloat keeps the number at the start, so 0x10 reads only its leading 0. Text with no
  // number, including the empty string, is NaN.
  for (const FloatCase& c : floats) {
    double v = ParseFloatText(c.text);
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(v)) << c.text;
    else
      EXPECT_EQ(v, c.expected) << c.text;
  }
}

TEST_F(NativesTest, EscapeAndUnescape) {
  // Only ASCII letters and digits pass through. Every other byte, including each UTF-8 byte of é,
  // becomes % followed by two uppercase hex digits.
  EXPECT_EQ(EscapeText("a b+c/é"), "a%20b%2Bc%2F%C3%A9");
  EXPECT_EQ(EscapeText("AZaz09"), "AZaz09");
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a%20b", "a b"}, {"a+b", "a b"}, {"%41%4a", "AJ"}, {"x%", "x"},
               {"x%4", "x"},     {"x%G1y", "x1y"}, {"x%4Gy", "xy"},  {"%C3%A9", "é"}};
  // With the flag true, + becomes a space. A % with too few digits is dropped. A bad first hex
  // digit drops the % and that character, so %G1 keeps the 1, while a bad second digit drops all
  // three.
  for (const Case& c : cases) EXPECT_EQ(UnescapeText(c.in, true), c.out) << c.in;
  EXPECT_EQ(Str(Call(100, 0, ScriptValue(), {S(" ")})), "%20");
}

TEST_F(NativesTest, StringMethods) {
  struct Case {
    uint32_t minor;
    const char* self;
    std::vector<ScriptValue> args;
    const char* expected;  // ToString of the result
  } cases[] = {
      {3, "aBé", {}, "ABÉ"},
      {4, "AbÉ", {}, "abé"},
      {5, "hello", {N(1)}, "e"},
      {5, "hello", {N(5)}, ""},
      {5, "hello", {N(-1)}, ""},
      {6, "héllo", {N(1)}, "233"},
      {6, "hello", {N(9)}, "NaN"},
      {7, "a", {N(1), S("b"), ScriptValue()}, "a1b"},
      {8, "hello", {S("l")}, "2"},
      {8, "hello", {S("l"), N(3)}, "3"},
      {8, "hello", {S("z")}, "-1"},
      {8, "héllo", {S("llo")}, "2"},
      {9, "hello", {S("l")}, "3"},
      {9, "hello", {S("l"), N(2)}, "2"},
      {9, "hello", {S("l"), N(-1)}, "-1"},
      {10, "hello", {N(-3)}, "llo"},
      {10, "hello", {N(1), N(-1)}, "ell"},
      {10, "hello", {N(3), N(1)}, ""},
      {10, "hello", {N(-10), N(99)}, "hello"},
      {11, "hello", {N(5), N(2)}, ""},
      {11, "hello", {N(3), N(1)}, "el"},
      {11, "hello", {N(-2), N(2)}, "he"},
      {11, "hello", {N(1)}, "ello"},
      {13, "hello", {N(-3), N(2)}, "ll"},
      {13, "hello", {N(1)}, "ello"},
      {13, "hello", {N(1), N(-1)}, ""},
  };
  // Positions count characters at version 6: é has code 233, and llo is found at 2 in héllo.
  // Out-of-range indices give an empty string or NaN. Minors 10 and 13 count negative starts from
  // the end, while minor 11 treats them as 0 and swaps start and end. Minor 7 adds nothing for
  // Undefined.
  for (const Case& c : cases)
    EXPECT_EQ(Str(Call(251, c.minor, S(c.self), c.args)), c.expected) << c.minor << " " << c.self;
  // Minor 14 needs no receiver and builds text from character codes, including one above 255.
  EXPECT_EQ(Str(Call(251, 14, ScriptValue(), {N(104), N(0xE9), N(0x20AC)})), "hé€");
  EXPECT_TRUE(Call(251, 5, N(12), {N(0)}).IsUndefined());  // not a string receiver
}

TEST_F(NativesTest, StringMethodsBelowVersion6CountBytes) {
  rt.SetRunningVersion(5);
  // Below version 6 positions and codes are per byte. Index 1 of é is its second UTF-8 byte, 169,
  // and the code 0x4142 gives the two bytes of AB.
  EXPECT_EQ(Str(Call(251, 6, S("é"), {N(1)})), "169");
  EXPECT_EQ(Str(Call(251, 14, ScriptValue(), {N(0x4142), N(67)})), "ABC");
}

TEST_F(NativesTest, SplitByVersion) {
  struct Case {
    int version;
    const char* self;
    std::vector<ScriptValue> args;
    const char* joined;  // elements joined by "|"
    double length;
  } cases[] = {
      {6, "a,b", {}, "a,b", 1},          {5, "a,b", {}, "a|b", 2},
      {6, "aXXb", {S("XX")}, "a|b", 2},  {5, "aXXb", {S("XX")}, "aXXb", 1},
      {6, "abc", {S("")}, "a|b|c", 3},   {5, "abc", {S("")}, "abc", 1},
      {6, "", {S(",")}, "", 1},          {6, "", {}, "", 1},
      {6, "a,b,c", {S(","), N(2)}, "a|b", 2},
  };
  // At version 6, no separator keeps one element, while an empty or two-character separator
  // splits. At version 5, no separator splits at commas, and an empty or two-character separator
  // leaves the string whole. At version 6 an empty string gives one empty element, and a limit of
  // 2 keeps two elements.
  for (const Case& c : cases) {
    rt.SetRunningVersion(c.version);
    ScriptValue fnHold = MakeNative(rt, 251, 12);
    ScriptObject* fn = fnHold.object();
    // The call record is filled by hand rather than through CallFunction so that targetClip can be
    // set.
    NativeCall call;
    call.runtime = &rt;
    call.argc = int(c.args.size());
    call.args = c.args.data();
    call.minor = 12;
    call.thisValue = S(c.self);
    // Below version 6 the old rules apply only to calls made on behalf of a clip.
    static struct NoClip : ScriptClip {
      ClipKind Kind() const override { return ClipKind::Sprite; }
      ScriptObject* Object() override { return nullptr; }
      ScriptClip* Parent() override { return nullptr; }
      int LevelNumber() const override { return 0; }
      std::string_view Name() const override { return ""; }
      ScriptClip* FindChild(std::string_view) override { return nullptr; }
      int MovieVersion() const override { return 5; }
      bool IsMovieRoot() const override { return true; }
      SecurityOrigin* Origin() const override { return nullptr; }
      bool GetClipProperty(int, ScriptValue&) override { return false; }
      bool SetClipProperty(int, const ScriptValue&) override { return false; }
    } clip;
    call.targetClip = &clip;
    fn->native(call);
    ASSERT_TRUE(call.result.IsObject());
    EXPECT_EQ(rt.ArrayLength(call.result.object()), c.length) << c.self;
    EXPECT_EQ(Join(call.result), c.joined) << c.self << " v" << c.version;
  }
}

TEST_F(NativesTest, ArrayMethods) {
  ScriptValue a = MakeArray({N(1), N(2), N(3)});
  // One array runs through every step. Push 4, 5 returns 5. Minor 2 removes and returns 5, and
  // minor 4 removes and returns 1, leaving 2, 3, 4. Minor 5 puts x and y in front and returns the
  // new length.
  EXPECT_EQ(Str(Call(252, 1, a, {N(4), N(5)})), "5");
  EXPECT_EQ(Str(Call(252, 2, a, {})), "5");
  EXPECT_EQ(Str(Call(252, 4, a, {})), "1");
  EXPECT_EQ(Join(a), "2|3|4");
  EXPECT_EQ(Str(Call(252, 5, a, {S("x"), S("y")})), "5");
  EXPECT_EQ(Join(a), "x|y|2|3|4");
  EXPECT_EQ(Str(Call(252, 9, a, {})), "x,y,2,3,4");
  // Minor 6 copies without changing the array: -2 counts from the end, and a start past the end
  // gives nothing.
  EXPECT_EQ(Join(Call(252, 6, a, {N(-2)})), "3|4");
  EXPECT_EQ(Join(Call(252, 6, a, {N(1), N(-1)})), "y|2|3");
  EXPECT_EQ(Join(Call(252, 6, a, {N(3), N(1)})), "");
  // Minor 3 spreads the elements of an array argument and leaves a unchanged.
  EXPECT_EQ(Join(Call(252, 3, a, {MakeArray({N(7), N(8)}), N(9)})), "x|y|2|3|4|7|8|9");
  EXPECT_EQ(Join(a), "x|y|2|3|4");
  // Minor 8 removes two elements from index 1, returns them, and inserts p, q and r in their
  // place.
  EXPECT_EQ(Join(Call(252, 8, a, {N(1), N(2), S("p"), S("q"), S("r")})), "y|2");
  EXPECT_EQ(Join(a), "x|p|q|r|3|4");
  // A negative count or no arguments gives Undefined and removes nothing. A lone start of -2
  // removes from there to the end.
  EXPECT_TRUE(Call(252, 8, a, {N(1), N(-1)}).IsUndefined());
  EXPECT_TRUE(Call(252, 8, a, {}).IsUndefined());
  EXPECT_EQ(Join(Call(252, 8, a, {N(-2)})), "3|4");
  EXPECT_EQ(Join(a), "x|p|q|r");
  Call(252, 11, a, {});
  EXPECT_EQ(Join(a), "r|q|p|x");
  EXPECT_TRUE(Call(252, 2, MakeArray({}), {}).IsUndefined());
  ScriptValue sized = MakeArray({N(3)});
  EXPECT_EQ(rt.ArrayLength(sized.object()), 3);
  EXPECT_EQ(Join(sized), "||");
}

TEST_F(NativesTest, SortOrdersAndComparator) {
  ScriptValue a = MakeArray({N(10), N(9), N(1), S("b"), S("B"), N(100)});
  // Without a comparator, elements compare as strings, so 100 comes before 9 and B before b.
  Call(252, 10, a, {});
  EXPECT_EQ(Join(a), "1|10|100|9|B|b");
  // A comparator: descending numbers.
  struct Desc {
    // Returns the second argument minus the first, so the larger value sorts first.
    static void Compare(NativeCall& c) {
      c.result = ScriptValue::Number(ToNumber(*c.runtime, c.arg(1)) - ToNumber(*c.runtime, c.arg(0)));
    }
  };
  ScriptValue cmp = ScriptValue::Object(rt.NewNativeFunction(&Desc::Compare, 0));
  ScriptValue b = MakeArray({N(3), N(1), N(2), N(5), N(4)});
  Call(252, 10, b, {cmp});
  EXPECT_EQ(Join(b), "5|4|3|2|1");
  // sortOn a field.
  auto rec = [&](double k) {
    ScriptValue o = ScriptValue::Object(rt.NewObject());
    rt.SetNumber(o.object(), "k", k);
    return o;
  };
  ScriptValue c = MakeArray({rec(3), rec(1), rec(2)});
  Call(252, 12, c, {S("k")});
  std::string order;
  for (int i = 0; i < 3; ++i) {
    ScriptValue e, k;
    rt.GetMember(c.object(), std::to_string(i), e);
    rt.GetMember(e.object(), "k", k);
    order += Str(k);
  }
  EXPECT_EQ(order, "123");
}

// A comparator that empties and regrows the array and answers at random cannot break
// the sort: it works on a snapshot.
TEST_F(NativesTest, HostileComparatorKeepsTheArrayWhole) {
  // target is static because a plain function pointer cannot capture. The static n makes each
  // comparison set a new length of 0, 50 or 100 and answer -1, 0 or 1.
  static ScriptValue* target;
  struct Hostile {
    static void Compare(NativeCall& c) {
      ScriptRuntime& rt = *c.runtime;
      static int n = 0;
      rt.SetArrayLength(target->object(), (++n % 3) * 50);
      c.result = ScriptValue::Number((n * 7919) % 3 - 1);
    }
  };
  std::vector<ScriptValue> items;
  for (int i = 0; i < 40; ++i) items.push_back(N(i));
  ScriptValue a = MakeArray(items);
  target = &a;
  Call(252, 10, a, {ScriptValue::Object(rt.NewNativeFunction(&Hostile::Compare, 0))});
  double sum = 0;
  for (int i = 0; i < 40; ++i) {
    ScriptValue e;
    rt.GetMember(a.object(), std::to_string(i), e);
    sum += e.number();
  }
  // 0 through 39 sum to 780, so any element lost or doubled while the length changed would show
  // here.
  EXPECT_EQ(sum, 780);  // every element is still there exactly once
  target = nullptr;
}

TEST_F(NativesTest, HugeLengthsStopAtExistingElements) {
  ScriptValue a = MakeArray({S("1")});
  rt.SetArrayLength(a.object(), 4294967295.0);
  Call(252, 11, a, {});  // reverse: must not walk four billion pairs
  // The one element moves from index 0 to 4294967294, index 0 becomes empty, and the length stays.
  ScriptValue last, first;
  rt.GetMember(a.object(), "4294967294", last);
  rt.GetMember(a.object(), "0", first);
  EXPECT_TRUE(first.IsUndefined()) << Str(first);
  EXPECT_EQ(rt.ArrayLength(a.object()), 4294967295.0);
  EXPECT_EQ(Str(last), "1");
  ScriptValue fn = ScriptValue::Object(rt.NewNativeFunction(&ObjectNatives, 3));
  // Using that array as the argument list only has to return, with either Undefined or an object.
  ScriptValue r = Call(101, 11, fn, {ScriptValue(), a});  // apply with that array
  EXPECT_TRUE(r.IsUndefined() || r.IsObject());
}

TEST_F(NativesTest, MathTable) {
  struct Case {
    uint32_t minor;
    std::vector<ScriptValue> args;
    double expected;
  } cases[] = {
      {0, {N(-3)}, 3},         {1, {}, INFINITY},      {2, {}, -INFINITY},   {1, {N(2), N(1), N(-5)}, 1},
      {2, {N(2), N(NAN)}, NAN}, {10, {N(-2.5)}, -2},   {10, {N(2.5)}, 3},    {12, {N(-1.5)}, -2},
      {13, {N(1.2)}, 2},       {17, {N(2), N(10)}, 1024}, {9, {N(-1)}, NAN}, {5, {N(1), N(1)}, std::atan2(1, 1)},
      {0, {}, NAN},
  };
  // Results by minor for major 200. With no argument, minor 0 gives NaN, minor 1 Infinity and
  // minor 2 -Infinity. A NaN argument makes minor 2 NaN. Minor 10 rounds halves upward, so -2.5
  // gives -2 and 2.5 gives 3. Minors 12 and 13 round down and up, and minor 17 raises 2 to 10.
  for (const Case& c : cases) {
    double v = Call(200, c.minor, ScriptValue(), c.args).number();
    if (std::isnan(c.expected))
      EXPECT_TRUE(std::isnan(v)) << c.minor;
    else
      EXPECT_EQ(v, c.expected) << c.minor;
  }
  EXPECT_TRUE(Call(200, 18, ScriptValue(), {S("x")}).boolean());
  EXPECT_FALSE(Call(200, 19, ScriptValue(), {N(INFINITY)}).boolean());
  // This environment returns the same draw every time, so minor 11 must give a value between 0.99
  // and 1. env is put back afterwards.
  struct Draws : NativeEnvironment {
    uint32_t NextRandomDraw() override { return 0x7FFFFFFF; }
  } draws;
  rt.natives = &draws;
  double r = Call(200, 11, ScriptValue(), {}).number();
  EXPECT_GT(r, 0.99);
  EXPECT_LT(r, 1.0);
  rt.natives = &env;
}

TEST_F(NativesTest, ObjectMethods) {
  ScriptValue o = ScriptValue::Object(rt.NewObject());
  rt.SetNumber(o.object(), "own", 1);
  rt.SetMember(o.object(), "hidden", N(2), false, DontEnum);
  rt.SetMember(o.object(), "old", N(3), false, PreV6Only);
  // At version 6, minor 5 is true for an own member but false for a PreV6Only one and for a
  // missing name. Minor 7 is false for a DontEnum member.
  EXPECT_TRUE(Call(101, 5, o, {S("own")}).boolean());
  EXPECT_FALSE(Call(101, 5, o, {S("old")}).boolean());
  EXPECT_FALSE(Call(101, 5, o, {S("missing")}).boolean());
  EXPECT_TRUE(Call(101, 7, o, {S("own")}).boolean());
  EXPECT_FALSE(Call(101, 7, o, {S("hidden")}).boolean());
  ScriptValue child = ScriptValue::Object(rt.NewObject());
  rt.SetPrototype(child.object(), o);
  // Minor 6 is true when the argument has the receiver on its prototype chain, not the other way
  // round.
  EXPECT_TRUE(Call(101, 6, o, {child}).boolean());
  EXPECT_FALSE(Call(101, 6, child, {o}).boolean());
  EXPECT_EQ(Str(Call(101, 4, o, {})), "[object Object]");
  EXPECT_EQ(Str(Call(101, 4, (MakeNative(rt, 200, 0)), {})), "[type Function]");
  // call and apply: this is ToObject(first argument).
  ScriptValue abs = (MakeNative(rt, 200, 0));
  // Here the receiver is the function to run: call passes the remaining arguments, and apply
  // spreads the array.
  EXPECT_EQ(Call(101, 10, abs, {ScriptValue(), N(-4)}).number(), 4);
  EXPECT_EQ(Call(101, 11, abs, {ScriptValue(), MakeArray({N(-6), N(1)})}).number(), 6);
  ScriptValue upper = (MakeNative(rt, 251, 3));
  // The string abc is boxed through the String constructor installed in SetUp, and minor 3
  // upper-cases the boxed receiver.
  EXPECT_EQ(Str(Call(101, 10, upper, {S("abc")})), "ABC");
}

TEST_F(NativesTest, BroadcastMessageCallsEveryListener) {
  // seen is static because the listener is a plain function pointer; it is cleared at the end so a
  // rerun starts empty.
  static std::vector<double> seen;
  struct Listener {
    static void Hear(NativeCall& c) { seen.push_back(ToNumber(*c.runtime, c.arg(0))); }
  };
  ScriptValue hear = ScriptValue::Object(rt.NewNativeFunction(&Listener::Hear, 0));
  ScriptValue h1 = ScriptValue::Object(rt.NewObject()), h2 = ScriptValue::Object(rt.NewObject());
  ScriptObject* l1 = h1.object();
  ScriptObject* l2 = h2.object();
  rt.SetMember(l1, "onPing", hear);
  rt.SetMember(l2, "onPing", hear);
  ScriptValue b = ScriptValue::Object(rt.NewObject());
  rt.SetMember(b.object(), "_listeners", MakeArray({h1, h2, N(3)}));
  // Minor 12 calls the named method on each element of _listeners with the remaining arguments.
  // The number 3 in the list is passed over, so only the two objects hear 7.
  Call(101, 12, b, {S("onPing"), N(7)});
  EXPECT_EQ(seen, (std::vector<double>{7, 7}));
  seen.clear();
}

// Zones as POSIX TZ rules, so the tests need no zone files: UTC; New York with its
// daylight saving rule (second Sunday of March to first Sunday of November); India,
// half an hour off the hour and without daylight saving.
constexpr const char* kUtc = "UTC0";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kKolkata = "IST-5:30";

// Each instance sets TZ to its parameter and calls tzset before the base SetUp, so local time
// follows that rule. TearDown restores the previous TZ, or removes it if there was none.
class DateTest : public NativesTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    savedTz_ = old ? old : "";
    hadTz_ = old != nullptr;
    setenv("TZ", GetParam(), 1);
    tzset();
    NativesTest::SetUp();
  }
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", savedTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScriptValue NewDate(std::vector<ScriptValue> args) {
    ScriptValue hold = MakeConstructor(rt, 103, 256), d;
    rt.CallFunction(hold, ScriptValue(), args, d, true);
    return d;
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

TEST_P(DateTest, ComponentsAndStringInTheZone) {
  std::string zone = GetParam();
  struct Expect {
    const char* zone;
    const char* text;  // 2001-09-09 01:46:40 UTC, time value 1e12
    double offset;
  } expects[] = {{kUtc, "Sun Sep 9 01:46:40 GMT+0000 2001", 0},
                 {kNewYork, "Sat Sep 8 21:46:40 GMT-0400 2001", 240},
                 {kKolkata, "Sun Sep 9 07:16:40 GMT+0530 2001", -330}};
  // Only the entry for the current zone is checked. The offset is in minutes, positive west of
  // UTC: 240 in New York under daylight saving, and -330 in India. UTC hours stay 1, and minor 16
  // returns 1e12 in every zone.
  for (const Expect& e : expects) {
    if (zone != e.zone) continue;
    ScriptValue d = NewDate({N(1e12)});
    EXPECT_EQ(Str(Call(103, 19, d, {})), e.text);
    EXPECT_EQ(Call(103, 18, d, {}).number(), e.offset);
    EXPECT_EQ(Call(103, 133, d, {}).number(), 1);  // getUTCHours
    EXPECT_EQ(Call(103, 16, d, {}).number(), 1e12);
  }
  // Local components round-trip through the zone.
  ScriptValue d = NewDate({N(99), N(0), N(15), N(12), N(30)});
  // The two-digit year 99 means 1999. Minor 1 gives 99, and month 0 is January.
  EXPECT_EQ(Call(103, 0, d, {}).number(), 1999);
  EXPECT_EQ(Call(103, 1, d, {}).number(), 99);
  EXPECT_EQ(Call(103, 2, d, {}).number(), 0);
  EXPECT_EQ(Call(103, 3, d, {}).number(), 15);
  EXPECT_EQ(Call(103, 5, d, {}).number(), 12);
  EXPECT_EQ(Call(103, 6, d, {}).number(), 30);
  EXPECT_EQ(Call(103, 4, d, {}).number(), 5);  // a Friday
  Call(103, 10, d, {N(13)});                    // month 13 carries into 2000
  EXPECT_EQ(Call(103, 0, d, {}).number(), 2000);
  // Month 13 of 1999 lands in February 2000, month index 1.
  EXPECT_EQ(Call(103, 2, d, {}).number(), 1);
  Call(103, 137, d, {N(2010), N(5), N(1)});  // setUTCFullYear
  EXPECT_EQ(Call(103, 128, d, {}).number(), 2010);
  EXPECT_EQ(Call(103, 130, d, {}).number(), 5);
  // Both NaN and a time value of 9e15 print as Invalid Date.
  EXPECT_EQ(Str(Call(103, 19, NewDate({N(NAN)}), {})), "Invalid Date");
  EXPECT_EQ(Str(Call(103, 19, NewDate({N(9e15)}), {})), "Invalid Date");
  // Minor 257 needs no receiver and turns UTC fields into a time value. 70, 0, 1 is 0. 29 February
  // 2000 at 12:00 is 951825600000, which is 59 days and 12 hours after 946684800000.
  EXPECT_EQ(Call(103, 257, ScriptValue(), {N(70), N(0), N(1)}).number(), 0);
  EXPECT_EQ(Call(103, 257, ScriptValue(), {N(2000), N(1), N(29), N(12)}).number(), 951825600000.0);
  EXPECT_TRUE(Call(103, 0, ScriptValue::Object(rt.NewObject()), {}).IsUndefined());
}

INSTANTIATE_TEST_SUITE_P(Zones, DateTest, ::testing::Values(kUtc, kNewYork, kKolkata));

}  // namespace
}  // namespace vesper
