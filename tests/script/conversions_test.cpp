/*
 * Checks the script value conversions against the runtime held by the fixture: numbers, strings,
 * booleans, 32-bit integers, type names, abstract equality, relational comparison and boxing. Many
 * results depend on the running version, so each test sets it with rt.SetRunningVersion before the
 * call it checks. Objects come from MakeObject and MakeNative, and their valueOf and toString
 * members are set through rt.SetMember, so the conversions reach them as native calls that store
 * into NativeCall::result.
 */
#include "script/conversions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "script/script_runtime.h"
#include "script_test_support.h"

namespace vesper {
namespace {

using testing::MakeNative;
using testing::MakeObject;

// gtest builds a new fixture for each TEST_F, so a running version or member set in one test never
// carries into another.
class ConversionsTest : public ::testing::Test {
 protected:
  ScriptRuntime rt;
};

TEST_F(ConversionsTest, ToNumberOfEveryKindInBothModes) {
  // One value with its expected number under version 6 (v6) and under version 4 (v4).
  struct Case {
    ScriptValue value;
    double v6;  // NaN = NaN
    double v4;
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {ScriptValue::Number(2.5), 2.5, 2.5},
      {ScriptValue::Boolean(true), 1, 1},
      {ScriptValue::Boolean(false), 0, 0},
      {ScriptValue::String(""), nan, 0},
      {ScriptValue::String("12px"), nan, 12},
      {ScriptValue::String("0x10"), nan, 0},
      {ScriptValue::String(" 42"), 42, 42},
      {ScriptValue::String("1e3"), 1000, 1000},
      {ScriptValue::Null(), 0, 0},
      {ScriptValue::Undefined(), 0, 0},
      {MakeObject(rt), nan, 0},  // no valueOf: the start value
  };
  for (const Case& c : cases) {
    // Each value is converted twice, with the version switched between the calls. For example
    // "12px" gives NaN under 6 but 12 under 4, and "0x10" gives 0 under 4 rather than a hex value.
    rt.SetRunningVersion(6);
    double a = ToNumber(rt, c.value);
    rt.SetRunningVersion(4);
    double b = ToNumber(rt, c.value);
    // NaN never compares equal, so a NaN expectation is checked with isnan instead of EXPECT_EQ.
    if (std::isnan(c.v6)) EXPECT_TRUE(std::isnan(a)) << testing::Str(rt, c.value);
    else EXPECT_EQ(a, c.v6) << testing::Str(rt, c.value);
    // No v4 expectation in the table is NaN, so a plain equality check is enough here.
    EXPECT_EQ(b, c.v4) << testing::Str(rt, c.value);
  }
  rt.SetRunningVersion(4);
  // The third argument asks for the raw conversion. Under version 4, where the table shows "" and
  // objects turning into 0, the raw form keeps NaN for a non-numeric string and for undefined.
  EXPECT_TRUE(std::isnan(ToNumber(rt, ScriptValue::String("x"), true))) << "raw keeps NaN";
  EXPECT_TRUE(std::isnan(ToNumber(rt, ScriptValue(), true)));
}

// Undefined prints as the empty string, and objects print as a class tag. Booleans print as words
// in versions 5 and 6 but as "1" and "0" in version 4.
TEST_F(ConversionsTest, ToStringOfEveryKind) {
  rt.SetRunningVersion(6);
  EXPECT_EQ(ToString(rt, ScriptValue()), "");
  EXPECT_EQ(ToString(rt, ScriptValue::Null()), "null");
  EXPECT_EQ(ToString(rt, ScriptValue::Boolean(true)), "true");
  EXPECT_EQ(ToString(rt, ScriptValue::Number(0.1)), "0.1");
  EXPECT_EQ(ToString(rt, MakeObject(rt)), "[type Object]");
  EXPECT_EQ(ToString(rt, MakeNative(rt, [](NativeCall&) {})), "[type Function]");
  rt.SetRunningVersion(5);
  EXPECT_EQ(ToString(rt, ScriptValue::Boolean(false)), "false");
  rt.SetRunningVersion(4);
  EXPECT_EQ(ToString(rt, ScriptValue::Boolean(true)), "1");
  EXPECT_EQ(ToString(rt, ScriptValue::Boolean(false)), "0");
}

TEST_F(ConversionsTest, ObjectsConvertThroughTheirMethods) {
  ScriptValue obj = MakeObject(rt);
  // The natives store their result in c.result. valueOf answers 7 and toString answers "seven".
  rt.SetMember(obj.object(), "valueOf", MakeNative(rt, [](NativeCall& c) { c.result = ScriptValue::Number(7); }));
  rt.SetMember(obj.object(), "toString", MakeNative(rt, [](NativeCall& c) { c.result = ScriptValue::String("seven"); }));
  EXPECT_EQ(ToNumber(rt, obj), 7);
  EXPECT_EQ(ToString(rt, obj), "seven");
  ScriptValue prim;
  // ASSERT is used because prim is read right after. With the Default hint a plain object goes
  // through valueOf, giving 7.
  ASSERT_TRUE(ToPrimitive(rt, obj, PrimitiveHint::Default, prim));
  EXPECT_EQ(prim.number(), 7);

  // A Date-class object prefers toString; a toString that returns no string is ignored.
  obj.object()->objectClass = ObjectClass::Date;
  // Once the class is Date, the same Default hint goes through toString instead and yields
  // "seven".
  ASSERT_TRUE(ToPrimitive(rt, obj, PrimitiveHint::Default, prim));
  EXPECT_EQ(prim.text(), "seven");
  rt.SetMember(obj.object(), "toString", MakeNative(rt, [](NativeCall& c) { c.result = ScriptValue::Number(3); }));
  // valueOf still answers 7, yet ToString does not fall back to it: the result is the class tag.
  EXPECT_EQ(ToString(rt, obj), "[type Object]");

  // valueOf returning an object: the conversion fails.
  ScriptValue self = MakeObject(rt);
  // valueOf hands back the object itself, so no primitive can be reached.
  rt.SetMember(self.object(), "valueOf", MakeNative(rt, [](NativeCall& c) { c.result = c.thisValue; }));
  EXPECT_FALSE(ToPrimitive(rt, self, PrimitiveHint::Number, prim));
  // When ToPrimitive fails, ToNumber gives NaN.
  EXPECT_TRUE(std::isnan(ToNumber(rt, self)));

  // A String-class object gives its boxed text without a call.
  ScriptValue boxed = MakeObject(rt);
  boxed.object()->objectClass = ObjectClass::String;
  // The String class together with a BoxedPrimitive in nativeData is what lets ToString read
  // "inside" directly. No toString member was set on this object.
  boxed.object()->nativeData = std::make_unique<BoxedPrimitive>(ScriptValue::String("inside"));
  EXPECT_EQ(ToString(rt, boxed), "inside");
}

// Strings become booleans through their number. "false" and "abc" are NaN and so false, "0" is
// false and "2" is true. NaN and -0 are false, and any object is true.
TEST_F(ConversionsTest, ToBooleanGoesThroughNumbersForStrings) {
  struct Case {
    ScriptValue value;
    bool expected;
  };
  const Case cases[] = {
      {ScriptValue::String("false"), false}, {ScriptValue::String("2"), true},
      {ScriptValue::String("0"), false},     {ScriptValue::String("abc"), false},
      {ScriptValue::Number(std::nan("")), false}, {ScriptValue::Number(-0.0), false},
      {ScriptValue::Number(0.5), true},      {ScriptValue::Null(), false},
      {ScriptValue(), false},                {MakeObject(rt), true},
  };
  for (const Case& c : cases) EXPECT_EQ(ToBoolean(rt, c.value), c.expected) << testing::Str(rt, c.value);
}

// ToInt32 truncates toward zero and then wraps modulo 2^32, returning the bit pattern as uint32_t.
// For example -1.9 becomes -1, then 0xFFFFFFFF. 4294967297.5 becomes 4294967297, then 1.
// -4294967297 plus 2·2^32 gives 4294967295. NaN and Infinity give 0.
TEST_F(ConversionsTest, ToInt32WrapsAndTruncates) {
  struct Case {
    double in;
    uint32_t out;
  };
  const Case cases[] = {
      {0, 0},           {1.9, 1},           {-1.9, 0xFFFFFFFF},       {-1, 0xFFFFFFFF},
      {4294967296.0, 0}, {4294967297.5, 1}, {-4294967297.0, 0xFFFFFFFF}, {1e300, uint32_t(std::fmod(1e300, 4294967296.0))},
      {std::nan(""), 0}, {INFINITY, 0},      {2147483648.0, 0x80000000},
  };
  for (const Case& c : cases) EXPECT_EQ(ToInt32(c.in), c.out) << c.in;
}

// A null C string becomes undefined under version 5 but the empty string under version 6. Non-null
// text is kept as given.
TEST_F(ConversionsTest, NullCStringsDependOnTheVersion) {
  EXPECT_TRUE(ScriptValue::StringFromC(nullptr, 5).IsUndefined());
  EXPECT_EQ(ScriptValue::StringFromC(nullptr, 6).text(), "");
  EXPECT_EQ(ScriptValue::StringFromC("abc", 5).text(), "abc");
}

// TypeOf returns a C string, hence EXPECT_STREQ. Null reports "null" rather than "object".
TEST_F(ConversionsTest, TypeOfNames) {
  EXPECT_STREQ(TypeOf(rt, ScriptValue::Number(1)), "number");
  EXPECT_STREQ(TypeOf(rt, ScriptValue::Boolean(true)), "boolean");
  EXPECT_STREQ(TypeOf(rt, ScriptValue::String("")), "string");
  EXPECT_STREQ(TypeOf(rt, MakeObject(rt)), "object");
  EXPECT_STREQ(TypeOf(rt, MakeNative(rt, [](NativeCall&) {})), "function");
  EXPECT_STREQ(TypeOf(rt, ScriptValue::Null()), "null");
  EXPECT_STREQ(TypeOf(rt, ScriptValue()), "undefined");
}

TEST_F(ConversionsTest, AbstractEqualityAcrossKinds) {
  ScriptValue obj = MakeObject(rt);
  // valueOf answers 1, which lets obj equal both 1 and true in the cases below.
  rt.SetMember(obj.object(), "valueOf", MakeNative(rt, [](NativeCall& c) { c.result = ScriptValue::Number(1); }));
  struct Case {
    ScriptValue a, b;
    bool equal;
  };
  // Notable cases: "" is NaN and so differs from 0. true and "1" both become 1. null equals
  // undefined but not 0. Two distinct objects differ even though each would convert to 1, so
  // objects compare by identity.
  const Case cases[] = {
      {ScriptValue::Number(1), ScriptValue::Number(1), true},
      {ScriptValue::Number(std::nan("")), ScriptValue::Number(std::nan("")), false},
      {ScriptValue::Number(INFINITY), ScriptValue::Number(INFINITY), true},
      {ScriptValue::String("a"), ScriptValue::String("A"), false},
      {ScriptValue::String("a"), ScriptValue::String("a"), true},
      {ScriptValue::Null(), ScriptValue(), true},
      {ScriptValue(), ScriptValue(), true},
      {ScriptValue::Null(), ScriptValue::Number(0), false},
      {ScriptValue::Number(10), ScriptValue::String("1e1"), true},
      {ScriptValue::String(""), ScriptValue::Number(0), false},  // "" is NaN here
      {ScriptValue::Boolean(true), ScriptValue::Number(1), true},
      {ScriptValue::Boolean(true), ScriptValue::String("1"), true},
      {ScriptValue::Boolean(false), ScriptValue::String("x"), false},
      {obj, ScriptValue::Number(1), true},
      {obj, ScriptValue::Boolean(true), true},
      {obj, obj, true},
      {obj, MakeObject(rt), false},
      {ScriptValue::String("1"), ScriptValue::Null(), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AbstractEquals(rt, c.a, c.b), c.equal) << testing::Str(rt, c.a) << " == " << testing::Str(rt, c.b);
    // Every pair is also checked with its operands swapped, so any asymmetry in AbstractEquals
    // shows up.
    EXPECT_EQ(AbstractEquals(rt, c.b, c.a), c.equal) << testing::Str(rt, c.b) << " == " << testing::Str(rt, c.a);
  }
}

TEST_F(ConversionsTest, RelationalComparison) {
  struct Case {
    ScriptValue a, b;
    CompareResult result;
  };
  // CompareResult is three-way. Undefined comes out when a side becomes NaN, as "a" does against
  // 9. Two strings compare as unsigned bytes ("10" < "9", 'B' 0x42 < 'a' 0x61), while a string
  // against a number compares numerically.
  const Case cases[] = {
      {ScriptValue::Number(1), ScriptValue::Number(2), CompareResult::Less},
      {ScriptValue::Number(2), ScriptValue::Number(1), CompareResult::NotLess},
      {ScriptValue::String("10"), ScriptValue::String("9"), CompareResult::Less},  // bytewise
      {ScriptValue::String("10"), ScriptValue::Number(9), CompareResult::NotLess},  // numeric
      {ScriptValue::String("a"), ScriptValue::Number(9), CompareResult::Undefined},
      {ScriptValue::String("B"), ScriptValue::String("a"), CompareResult::Less},
      {ScriptValue::String("\xC3"), ScriptValue::String("a"), CompareResult::NotLess},  // unsigned bytes
      {ScriptValue(), ScriptValue::Number(1), CompareResult::Less},  // undefined is 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(CompareLess(rt, c.a, c.b), c.result) << testing::Str(rt, c.a) << " < " << testing::Str(rt, c.b);
}

// ToObject boxes a number through the global "Number" constructor. The result is the object the
// constructor received as thisValue, and its prototype is the constructor's "prototype" member.
TEST_F(ConversionsTest, ToObjectBoxesThroughTheGlobalConstructors) {
  ScriptObject* global = rt.GlobalObject();
  // A Number constructor that boxes its argument, as the built-in class does.
  ScriptValue ctor = MakeNative(rt, [](NativeCall& c) {
    ScriptObject* self = c.thisValue.object();
    self->objectClass = ObjectClass::Number;
    // c.arg(0) is the primitive being boxed, so the BoxedPrimitive holds 4 in the check below.
    self->nativeData = std::make_unique<BoxedPrimitive>(ScriptValue::Number(ToNumber(*c.runtime, c.arg(0))));
  });
  ScriptValue proto = MakeObject(rt);
  rt.SetMember(ctor.object(), "prototype", proto);
  rt.SetMember(global, "Number", ctor);

  ScriptValue boxed = ToObject(rt, ScriptValue::Number(4));
  ASSERT_TRUE(boxed.IsObject());
  EXPECT_EQ(boxed.object()->objectClass, ObjectClass::Number);
  // BoxedValueOf reads back the value stored in nativeData by the constructor.
  EXPECT_EQ(BoxedValueOf(boxed.object())->number(), 4);
  EXPECT_EQ(rt.GetPrototype(boxed.object()), proto.object());
  // No String constructor is registered, so boxing a string gives Null. Null and undefined never
  // box at all.
  EXPECT_TRUE(ToObject(rt, ScriptValue::String("no String class")).IsNull());
  EXPECT_TRUE(ToObject(rt, ScriptValue::Null()).IsNull());
  EXPECT_TRUE(ToObject(rt, ScriptValue()).IsNull());
}

}  // namespace
}  // namespace vesper
