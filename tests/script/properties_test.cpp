// Property semantics of the object model: names, flags, prototypes, accessors, watches,
// __resolve, arrays and enumeration.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/conversions.h"
#include "script/script_runtime.h"
#include "script_test_support.h"

namespace vesper {
namespace {

using testing::Get;
using testing::MakeNative;
using testing::MakeObject;

// State the native callbacks below report into.
struct CallLog {
  // Each entry is the tag passed to LogCall followed by every argument converted with ToString,
  // separated by spaces.
  std::vector<std::string> lines;
  // The this value of the most recent logged call, which lets tests check which object a getter,
  // setter or watch ran on.
  ScriptValue lastThis;
  // Ends every entry with a semicolon, so the entries {"set 5", "get"} join to "set 5;get;" and an
  // empty log joins to "".
  std::string Join() const {
    std::string s;
    for (const auto& l : lines) s += l + ";";
    return s;
  }
};
// The native callbacks capture nothing, so they reach the current test's log through this pointer.
// The fixture sets it on construction and resets it to null on destruction, so LogCall may only
// run inside a Props test.
CallLog* gLog = nullptr;

// Appends one entry to the log and records c.thisValue; dereferences gLog without a check.
void LogCall(NativeCall& c, const char* what) {
  std::string line = what;
  for (int i = 0; i < c.argc; ++i) line += " " + ToString(*c.runtime, c.args[i]);
  gLog->lines.push_back(line);
  gLog->lastThis = c.thisValue;
}

class Props : public ::testing::Test {
 protected:
  Props() { gLog = &log; }
  // Clearing lastThis in the destructor body releases the recorded value before the held objects
  // and the runtime are destroyed.
  ~Props() override {
    log.lastThis.Clear();
    gLog = nullptr;
  }
  // The fixture keeps the new object alive by holding its value in held, so the returned raw
  // pointer stays valid for the rest of the test.
  ScriptObject* New() {
    held.push_back(MakeObject(rt));
    return held.back().object();
  }
  ScriptRuntime rt;
  CallLog log;
  std::vector<ScriptValue> held;
};

// A later spelling updates the existing record instead of adding one, so "FOO" overwrites the
// value of "Foo" while enumeration still shows "Foo".
TEST_F(Props, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  ScriptObject* o = New();
  rt.SetNumber(o, "Foo", 1);
  rt.SetNumber(o, "bar", 2);
  rt.SetNumber(o, "FOO", 3);
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "foo").number(), 3);
  EXPECT_EQ(rt.EnumerateNames(o), (std::vector<std::string>{"Foo", "bar"}));
  EXPECT_FALSE(rt.SetNumber(o, "", 1)) << "empty names fail";
}

TEST_F(Props, FlagsGuardAssignmentDeletionAndEnumeration) {
  ScriptObject* o = New();
  // ForceWrite and NoInheritedSetter only steer this call; the stored record keeps ReadOnly alone,
  // as the next check shows.
  rt.SetMember(o, "fixed", ScriptValue::Number(1), false, ReadOnly | ForceWrite | NoInheritedSetter);
  rt.SetMember(o, "kept", ScriptValue::Number(2), false, DontDelete);
  rt.SetMember(o, "hidden", ScriptValue::Number(3), false, DontEnum);
  PropertyRecord* r = o->properties.Find("fixed");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->flags, ReadOnly) << "request bits are never stored";

  // A refused write returns null and leaves the stored 1 in place.
  EXPECT_EQ(rt.SetMember(o, "fixed", ScriptValue::Number(9)), nullptr);
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "fixed").number(), 1);
  // ForceWrite passes ReadOnly for this single call; the flag itself stays on the record.
  EXPECT_NE(rt.SetMember(o, "fixed", ScriptValue::Number(9), false, ForceWrite), nullptr);
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "fixed").number(), 9);

  // DontDelete and a missing name both give false, while lookup for deletion ignores case, so
  // "HIDDEN" removes "hidden".
  EXPECT_FALSE(rt.DeleteMember(o, "kept"));
  EXPECT_FALSE(rt.DeleteMember(o, "absent"));
  EXPECT_TRUE(rt.DeleteMember(o, "HIDDEN"));
  EXPECT_TRUE(Get(rt, ScriptValue::Object(o), "hidden").IsUndefined());
  // Enumeration lists the remaining names in the order they were first added.
  EXPECT_EQ(rt.EnumerateNames(o), (std::vector<std::string>{"fixed", "kept"}));
}

TEST_F(Props, VersionFlagsHideAndRevealProperties) {
  ScriptObject* proto = New();
  ScriptObject* o = New();
  rt.SetPrototype(o, ScriptValue::Object(proto));
  rt.SetMember(proto, "watch", ScriptValue::Number(1), false, V6Only);
  rt.SetMember(proto, "old", ScriptValue::Number(2), false, PreV6Only);
  ScriptValue out;
  // At running version 6 the V6Only name is found through the prototype and the PreV6Only name is
  // not; at version 5 the reverse holds.
  rt.SetRunningVersion(6);
  EXPECT_TRUE(rt.GetMember(o, "watch", out));
  EXPECT_FALSE(rt.GetMember(o, "old", out));
  EXPECT_EQ(rt.EnumerateNames(o), (std::vector<std::string>{"watch"}));
  rt.SetRunningVersion(5);
  EXPECT_FALSE(rt.GetMember(o, "watch", out));
  EXPECT_TRUE(rt.GetMember(o, "old", out));
  // A version-5 script that assigns the name makes it visible to all.
  rt.SetNumber(proto, "watch", 5);
  // After the version-5 assignment, "watch" is found even though the running version is still 5,
  // and it reads the new value.
  EXPECT_TRUE(rt.GetMember(o, "watch", out));
  EXPECT_EQ(out.number(), 5);
  // Any assignment clears PreV6Only.
  rt.SetRunningVersion(6);
  rt.SetNumber(proto, "old", 3);
  EXPECT_TRUE(rt.GetMember(o, "old", out));
}

// base plus 255 further objects makes a chain of 256, which a lookup from cur must walk in full to
// reach "deep".
TEST_F(Props, PrototypeChainsAreConsultedUpTo256Steps) {
  ScriptObject* base = New();
  rt.SetNumber(base, "deep", 42);
  ScriptObject* cur = base;
  for (int i = 0; i < 255; ++i) {
    ScriptObject* next = New();
    rt.SetPrototype(next, ScriptValue::Object(cur));
    cur = next;
  }
  ScriptValue out;
  EXPECT_TRUE(rt.GetMember(cur, "deep", out)) << "256 objects are within the limit";
  EXPECT_EQ(out.number(), 42);
  EXPECT_FALSE(rt.abortFlag);

  // One more link makes 257 objects: the lookup fails and sets abortFlag. The flag stays set until
  // the test clears it by hand.
  ScriptObject* tooDeep = New();
  rt.SetPrototype(tooDeep, ScriptValue::Object(cur));
  EXPECT_FALSE(rt.GetMember(tooDeep, "deep", out));
  EXPECT_TRUE(rt.abortFlag);
  rt.abortFlag = false;

  // A prototype cycle ends at the limit instead of spinning.
  ScriptObject* a = New();
  ScriptObject* b = New();
  rt.SetPrototype(a, ScriptValue::Object(b));
  rt.SetPrototype(b, ScriptValue::Object(a));
  // With a and b as each other's prototypes, lookup stops at the limit and raises abortFlag.
  EXPECT_FALSE(rt.GetMember(a, "nothing", out));
  EXPECT_TRUE(rt.abortFlag);
  rt.abortFlag = false;
  // Enumeration walks the same chain and hits the same limit.
  rt.EnumerateNames(a);
  EXPECT_TRUE(rt.abortFlag);
  rt.abortFlag = false;

  // Version-4 scripts do not look at prototypes at all.
  rt.SetRunningVersion(4);
  ScriptObject* child = New();
  rt.SetPrototype(child, ScriptValue::Object(base));
  // The same chain that answered at version 6 gives nothing at version 4.
  EXPECT_FALSE(rt.GetMember(child, "deep", out));
}

TEST_F(Props, GettersAndSettersRunWithTheReentryGuard) {
  ScriptObject* o = New();
  ScriptValue getter = MakeNative(rt, [](NativeCall& c) {
    LogCall(c, "get");
    // Reading its own property sees the stored value, not a second getter call.
    ScriptValue stored;
    c.runtime->GetMember(c.thisValue.object(), "size", stored);
    c.result = ScriptValue::Number(ToNumber(*c.runtime, stored) + 100);
  });
  ScriptValue setter = MakeNative(rt, [](NativeCall& c) {
    LogCall(c, "set");
    // Writing its own property stores without calling the setter again.
    c.runtime->SetMember(c.thisValue.object(), "size", ScriptValue::Number(ToNumber(*c.runtime, c.arg(0)) * 2));
  });
  // Adding an accessor also marks the object with kHoldsAccessors.
  EXPECT_TRUE(rt.AddProperty(o, "size", getter, setter));
  EXPECT_TRUE(o->flags & kHoldsAccessors);
  // The setter receives 5 and stores 5 * 2 = 10 through its own SetMember. The assignment then
  // stores its own 5 over that, so the getter reads 5 and returns 5 + 100 = 105.
  rt.SetNumber(o, "size", 5);
  EXPECT_EQ(log.Join(), "set 5;");
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "size").number(), 105) << "stored 5 (assignment wins after setter)";
  EXPECT_EQ(log.Join(), "set 5;get;");

  // AddProperty rejects an empty name and a getter or setter that is a number, but accepts a null
  // setter.
  EXPECT_FALSE(rt.AddProperty(o, "", getter, setter));
  EXPECT_FALSE(rt.AddProperty(o, "x", ScriptValue::Number(1), setter));
  EXPECT_FALSE(rt.AddProperty(o, "x", getter, ScriptValue::Number(1)));
  EXPECT_TRUE(rt.AddProperty(o, "readonlyish", getter, ScriptValue::Null()));
}

TEST_F(Props, InheritedSettersTakeAssignmentsWithoutMakingOwnProperties) {
  ScriptObject* proto = New();
  ScriptObject* o = New();
  rt.SetPrototype(o, ScriptValue::Object(proto));
  ScriptValue getter = MakeNative(rt, [](NativeCall& c) { c.result = ScriptValue::String("got"); });
  ScriptValue setter = MakeNative(rt, [](NativeCall& c) { LogCall(c, "set"); });
  rt.AddProperty(proto, "prop", getter, setter);
  // The inherited setter handles the assignment with this set to o, and no own "prop" record is
  // created.
  rt.SetNumber(o, "prop", 7);
  EXPECT_EQ(log.Join(), "set 7;");
  EXPECT_EQ(gLog->lastThis.object(), o) << "the setter's this is the assigned object";
  EXPECT_EQ(o->properties.Find("prop"), nullptr);
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "prop").text(), "got");
  // NoInheritedSetter makes an own property.
  rt.SetMember(o, "prop", ScriptValue::Number(8), false, NoInheritedSetter);
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "prop").number(), 8);
}

TEST_F(Props, WatchCallbacksDecideTheStoredValue) {
  ScriptObject* proto = New();
  ScriptObject* o = New();
  rt.SetPrototype(o, ScriptValue::Object(proto));
  rt.SetNumber(proto, "level", 1);
  // A watch callback receives the name as written, the old value, the new value and the user data.
  // Its result is what gets stored, replacing the -1 assigned inside it.
  ScriptValue cb = MakeNative(rt, [](NativeCall& c) {
    LogCall(c, "watch");
    // Assigning the watched name inside the callback does not call it again.
    c.runtime->SetNumber(c.thisValue.object(), c.arg(0).text(), -1);
    c.result = ScriptValue::Number(ToNumber(*c.runtime, c.arg(2)) * 10);
  });
  EXPECT_TRUE(rt.Watch(o, "level", cb, ScriptValue::String("data")));
  rt.SetNumber(o, "level", 2);
  // The old value 1 is read through the prototype; the new value 2 becomes 2 * 10 = 20.
  EXPECT_EQ(log.Join(), "watch level 1 2 data;") << "old value comes from the prototype";
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "level").number(), 20);
  // The callback receives "LEVEL" as written at the assignment, the old 20 and the new 3, so the
  // stored value is 30.
  rt.SetNumber(o, "LEVEL", 3);
  EXPECT_EQ(log.lines.back(), "watch LEVEL 20 3 data");
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "level").number(), 30);

  // Unwatch ignores case. A second call finds no watch and returns false, and later assignments
  // store unchanged.
  EXPECT_TRUE(rt.Unwatch(o, "Level"));
  EXPECT_FALSE(rt.Unwatch(o, "level"));
  rt.SetNumber(o, "level", 4);
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "level").number(), 4);
  // Watch rejects a callback that is not a function and an empty name.
  EXPECT_FALSE(rt.Watch(o, "x", ScriptValue::Number(1), ScriptValue()));
  EXPECT_FALSE(rt.Watch(o, "", cb, ScriptValue()));
}

// Callbacks that delete or replace the property they run for: the engine must not touch
// the freed record afterwards (AddressSanitizer checks this).
TEST_F(Props, CallbacksThatRemoveTheirOwnPropertyAreSafe) {
  ScriptObject* o = New();
  // Watch calls pass four arguments, so argc tells a watch call apart from a getter or setter
  // call.
  ScriptValue deleter = MakeNative(rt, [](NativeCall& c) {
    // A watch callback gets the name first; getters and setters act on "p".
    std::string name = c.argc == 4 ? std::string(c.arg(0).text()) : "p";
    c.runtime->DeleteMember(c.thisValue.object(), name);
    c.result = ScriptValue::Number(1);
  });
  ScriptValue replacer = MakeNative(rt, [](NativeCall& c) {
    // Replaces the accessor (freeing the function that is running) and deletes the record.
    ScriptValue g = MakeNative(*c.runtime, [](NativeCall& d) { d.result = ScriptValue::Number(2); });
    c.runtime->AddProperty(c.thisValue.object(), "p", g, ScriptValue::Null());
    c.runtime->DeleteMember(c.thisValue.object(), "p");
  });

  // The getter deletes "p" while it runs, yet its result 1 is still returned and the record stays
  // gone.
  rt.AddProperty(o, "p", deleter, ScriptValue::Null());
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "p").number(), 1);
  EXPECT_EQ(o->properties.Find("p"), nullptr);

  // When the setter deletes the record, the assignment does not recreate it.
  rt.AddProperty(o, "p", deleter, deleter);
  rt.SetNumber(o, "p", 5);
  EXPECT_EQ(o->properties.Find("p"), nullptr) << "the setter's deletion stands";

  rt.AddProperty(o, "p", deleter, replacer);
  rt.SetNumber(o, "p", 5);
  EXPECT_EQ(o->properties.Find("p"), nullptr);

  // "w" has no record before the assignment; the callback deletes it, and it is still absent
  // afterwards.
  rt.Watch(o, "w", deleter, ScriptValue());
  rt.SetNumber(o, "w", 3);
  EXPECT_EQ(o->properties.Find("w"), nullptr);

  // The object itself loses its last holder inside the callback.
  ScriptValue alone = MakeObject(rt);
  ScriptObject* a = alone.object();
  rt.SetMember(a, "self", alone);
  alone.Clear();
  ScriptValue dropSelf = MakeNative(rt, [](NativeCall& c) { c.runtime->DeleteMember(c.thisValue.object(), "self"); });
  rt.Watch(a, "x", dropSelf, ScriptValue());
  rt.SetNumber(a, "x", 1);
}

TEST_F(Props, ResolveAnswersMissingNames) {
  ScriptObject* proto = New();
  ScriptObject* o = New();
  rt.SetPrototype(o, ScriptValue::Object(proto));
  ScriptValue resolver = MakeNative(rt, [](NativeCall& c) {
    LogCall(c, "resolve");
    c.result = ScriptValue::String("made:" + std::string(c.arg(0).text()));
  });
  // __resolve is placed on the prototype and is found through the chain, with this set to the
  // object asked.
  rt.SetMember(proto, "__resolve", resolver);
  rt.SetNumber(o, "real", 1);
  ScriptValue out;
  EXPECT_TRUE(rt.GetMember(o, "real", out));
  // Names that exist are answered without calling the resolver.
  EXPECT_TRUE(log.lines.empty());
  EXPECT_TRUE(rt.GetMember(o, "ghost", out));
  EXPECT_EQ(out.text(), "made:ghost");
  EXPECT_EQ(gLog->lastThis.object(), o);
  // Passing false as the last argument turns off the __resolve fallback for this lookup.
  EXPECT_FALSE(rt.GetMember(o, "ghost", out, false)) << "not when the caller forbids it";
  rt.DeleteMember(proto, "__resolve");
  EXPECT_FALSE(rt.GetMember(o, "ghost", out));
  // Deleting __resolve also empties the prototype's resolveCache.
  EXPECT_EQ(proto->resolveCache, nullptr);
}

TEST_F(Props, ArraysKeepTheirLengthWithoutWrapping) {
  ScriptValue arr = ScriptValue::Object(rt.NewArray());
  ScriptObject* a = arr.object();
  rt.SetString(a, "0", "x");
  // Index "4" makes the length 4 + 1 = 5.
  rt.SetString(a, "4", "y");
  EXPECT_EQ(rt.ArrayLength(a), 5);
  rt.SetString(a, "name", "z");
  // Neither "name" nor "07" (leading zero) counts as an index, so the length stays 5.
  rt.SetString(a, "07", "not an index");
  EXPECT_EQ(rt.ArrayLength(a), 5);
  // Lowering the length to 1 deletes index 4, but keeps index 0 and the non-index names.
  rt.SetNumber(a, "length", 1);
  EXPECT_EQ(rt.ArrayLength(a), 1);
  EXPECT_EQ(a->properties.Find("4"), nullptr);
  EXPECT_NE(a->properties.Find("0"), nullptr);
  EXPECT_NE(a->properties.Find("name"), nullptr);
  // "length" cannot be deleted and does not appear in enumeration.
  EXPECT_FALSE(rt.DeleteMember(a, "length"));
  EXPECT_EQ(rt.EnumerateNames(a), (std::vector<std::string>{"0", "name", "07"}));

  // 4294967294 is the largest index, so the length becomes 4294967294 + 1 = 4294967295.
  rt.SetString(a, "4294967294", "last");
  EXPECT_EQ(rt.ArrayLength(a), 4294967295.0);
  rt.SetString(a, "4294967295", "beyond");  // not an index: the length stays
  EXPECT_EQ(rt.ArrayLength(a), 4294967295.0);
  rt.SetNumber(a, "length", -1);  // ToInt32(-1) is the largest length, reached at once
  EXPECT_EQ(rt.ArrayLength(a), 4294967295.0);
  // Length 0 removes the index 4294967294 but keeps "4294967295", which never was an index.
  rt.SetNumber(a, "length", 0);
  EXPECT_EQ(rt.ArrayLength(a), 0);
  EXPECT_EQ(a->properties.Find("4294967294"), nullptr);
  EXPECT_NE(a->properties.Find("4294967295"), nullptr);
}

// Handler names set bits in eventMask, and the match ignores case. Deleting "onenterframe" clears
// bit 1, so bit 10 is what "ONPRESS" left. "onion" only shares the prefix and sets no bit.
TEST_F(Props, EventMaskFollowsHandlerNames) {
  ScriptObject* o = New();
  rt.SetNumber(o, "onEnterFrame", 1);
  rt.SetNumber(o, "ONPRESS", 1);
  rt.SetNumber(o, "onChanged", 1);  // broadcast event: not in the mask
  rt.SetNumber(o, "onion", 1);
  EXPECT_EQ(o->eventMask, (1u << 1) | (1u << 10));
  rt.DeleteMember(o, "onenterframe");
  EXPECT_EQ(o->eventMask, 1u << 10);
}

// A wrapper with superTarget set to self starts its lookup at the prototype of self's prototype.
// "name" therefore comes from grand ("base"), skipping proto's "mine".
TEST_F(Props, SuperLooksTwoLevelsUpWithTheWrappedThis) {
  ScriptObject* grand = New();
  ScriptObject* proto = New();
  ScriptObject* self = New();
  rt.SetPrototype(proto, ScriptValue::Object(grand));
  rt.SetPrototype(self, ScriptValue::Object(proto));
  rt.SetString(proto, "name", "mine");
  rt.SetString(grand, "name", "base");
  ScriptValue getter = MakeNative(rt, [](NativeCall& c) { LogCall(c, "get"); });
  rt.AddProperty(grand, "g", getter, ScriptValue::Null());
  ScriptObject* wrapper = New();
  wrapper->superTarget = ScriptValue::Object(self);
  EXPECT_EQ(Get(rt, ScriptValue::Object(wrapper), "name").text(), "base");
  Get(rt, ScriptValue::Object(wrapper), "g");
  // The getter found two levels up runs with this set to self, not the wrapper.
  EXPECT_EQ(gLog->lastThis.object(), self);
}

TEST_F(Props, AssignmentsCopyStringsByReference) {
  ScriptObject* o = New();
  ScriptValue s = ScriptValue::String("shared");
  rt.SetMember(o, "a", s);
  rt.SetMember(o, "b", s);
  // Both members and s point to the same string object.
  EXPECT_EQ(Get(rt, ScriptValue::Object(o), "a").string(), s.string());
  // Replacing a value by one of its own members is safe.
  ScriptObject* inner = New();
  rt.SetNumber(inner, "n", 1);
  ScriptValue v = ScriptValue::Object(inner);
  // Dropping the fixture's hold on inner, then v.Clear, leaves the "inner" slot of o as its only
  // holder.
  held.pop_back();
  rt.SetMember(o, "inner", v);
  v.Clear();
  ScriptValue& slot = o->properties.Find("inner")->value;
  PropertyRecord* n = slot.object()->properties.Find("n");
  // The slot is overwritten with a value owned by the object the slot itself holds. The source
  // must be taken before the old value is released, or n would be read after inner is gone.
  slot = n->value;
  EXPECT_EQ(slot.number(), 1);
}

}  // namespace
}  // namespace vesper
