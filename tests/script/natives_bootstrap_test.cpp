// The bootstrap script run through the interpreter by the globals initialiser, and the
// classes it builds seen from version-5 and version-6 scripts.

#include "script/bootstrap_fixture.h"

namespace vesper::testing {
namespace {

// Each trace call adds one segment to the expected text, separated by |. The third segment is 0
// because none of the globals the bootstrap defines shows up in a for-in over _global.
// Object.prototype ends every prototype chain, so its own __proto__ reads as undefined.
TEST_F(BootstrapTest, ClassesAndGlobalsByVersion) {
  MakeLevel0(6);
  EXPECT_EQ(RunScript(R"(
    trace(typeof Object + typeof Function + typeof Number + typeof String + typeof Array + typeof Date);
    trace(typeof Math + typeof ZxBroadcaster + typeof setInterval + typeof System + typeof Accessibility);
    var n = 0; for (var k in _global) n++; trace(n);
    var o = {a: 1}; trace(o.hasOwnProperty("a") + " " + o.hasOwnProperty("b"));
    trace(Object.prototype.isPrototypeOf(o));
    trace(String.prototype.__proto__ == Object.prototype);
    trace(Function.prototype.__proto__ == Object.prototype);
    trace(typeof Object.prototype.__proto__);
  )"), "functionfunctionfunctionfunctionfunctionfunction|objectfunctionfunctionobjectobject|0|true false|true|true|true|undefined");
}

// At version 5, watch, hasOwnProperty, setInterval and System read as undefined. valueOf, toString
// and Math.abs stay functions.
TEST_F(BootstrapTest, Version5SeesOnlyItsNames) {
  MakeLevel0(5);
  EXPECT_EQ(RunScript(R"(
    var o = new Object();
    trace(typeof o.valueOf); trace(typeof o.toString); trace(typeof o.watch); trace(typeof o.hasOwnProperty);
    trace(typeof setInterval); trace(typeof System); trace(typeof Math.abs);
  )"), "function|function|undefined|undefined|undefined|undefined|function");
}

// The expected text pins several edge cases. 017 reads as octal (15), but 019, with a digit octal
// lacks, reads as decimal. substring(5, 2) swaps its bounds to give llo, and split with no
// separator keeps one element at version 6. Math.round(-2.5) is -2, and the two-digit year 99
// means 1999. Boolean() traces as an empty segment, and the second broadcast prints nothing
// because the listener was removed.
TEST_F(BootstrapTest, CoreMethodsThroughScripts) {
  MakeLevel0(6);
  EXPECT_EQ(RunScript(R"(
    trace(parseInt("0x1A") + " " + parseInt("017") + " " + parseInt("019") + " " + parseInt("12abc") + " " + parseInt("abc"));
    trace(escape("a b") + " " + unescape("a%20b+c"));
    trace((255).toString(16) + " " + new Number(8).toString(2));
    trace("hello".slice(-3) + " " + "hello".substring(5, 2) + "|" + "a,b".split().length + " " + "aXXb".split("XX").length);
    var a = [3, 1, 2]; a.sort(); trace(a.join("-"));
    a.sort(function (x, y) { return y - x; }); trace(a.join("-"));
    trace(Math.min() + " " + Math.round(-2.5) + " " + Math.max(1, 4));
    trace(new Date(99, 0).getFullYear());
    trace(isNaN("x") + " " + isFinite(1));
    var b = {}; ZxBroadcaster.initialize(b);
    var l = {onHi: function (v) { trace("hi " + v); }};
    b.addListener(l); b.broadcastMessage("onHi", 5); b.removeListener(l); b.broadcastMessage("onHi", 6);
    trace(Math.abs.call(null, -3) + " " + Math.max.apply(null, [2, 9]));
    trace(new Boolean(false).toString() + " " + Boolean());
    var p = new System.Product("x"); trace(p.isRunning());
  )"), "26 15 19 12 NaN|a%20b a b c|ff 1000|llo |1 2|1-2-3|3-2-1|Infinity -2 4|1999|true true|hi 5|3 9|false |false");
}

// The default order of sort and sortOn is the string comparison of the running version:
// from version 6 UTF-16 code units, so U+1F600 (a surrogate pair) comes before U+FF61,
// whose UTF-8 bytes sort first; below version 6 the bytes decide.
TEST_F(BootstrapTest, DefaultSortOrderIsTheStringComparisonOfTheVersion) {
  const std::string halfwidth = "\xEF\xBD\xA1";  // U+FF61
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
  // The hex escapes put the exact UTF-8 bytes into the script source, so both strings reach the
  // interpreter as the characters named in the comments above.
  const std::string script = "var h = \"" + halfwidth + "\", e = \"" + emoji + "\";\n" + R"(
    var a = [h, "b", e, "a"]; a.sort();
    trace((a[0] == "a") + " " + (a[1] == "b") + " " + (a[2] == e) + " " + (a[3] == h));
    var o = [{k: h}, {k: e}, {k: "z"}]; o.sortOn("k");
    trace((o[0].k == "z") + " " + (o[1].k == e) + " " + (o[2].k == h));
  )";
  MakeLevel0(6);
  EXPECT_EQ(RunScript(script), "true true true true|true true true");
}

// At version 5 the halfwidth character, whose UTF-8 bytes sort first, comes ahead of the emoji;
// the version 6 test above expects the opposite.
TEST_F(BootstrapTest, DefaultSortOrderBelowVersionSixIsByBytes) {
  const std::string halfwidth = "\xEF\xBD\xA1";
  const std::string emoji = "\xF0\x9F\x98\x80";
  MakeLevel0(5);
  EXPECT_EQ(RunScript("var h = \"" + halfwidth + "\", e = \"" + emoji + "\";\n" + R"(
    var a = [e, h, "a"]; a.sort();
    trace((a[0] == "a") + " " + (a[1] == h) + " " + (a[2] == e));
  )"), "true true true");
}

// With no separator, version 5 splits at commas, and it leaves a two-character separator unsplit.
// This is the reverse of the version 6 results in CoreMethodsThroughScripts.
TEST_F(BootstrapTest, Version5StringRules) {
  MakeLevel0(5);
  EXPECT_EQ(RunScript(R"(
    trace("a,b".split().length + " " + "aXXb".split("XX").length);
  )"), "2 1");
}

// Arrays that natives make are Arrays: their methods come from Array.prototype.
TEST_F(BootstrapTest, ArraysMadeByNativesHaveArrayMethods) {
  // The last segment checks that a single numeric argument still builds an Array, and that split's
  // result passes instanceof Array.
  EXPECT_EQ(RunScript(R"(
    trace("a,b".split(",").join("-") + " " + "abc".split("").join("-") + " " + "a,b,c".split(",", 2).join("+"));
    trace([1].concat([2], 3).join("") + " " + [1, 2, 3].slice(1).join("") + " " + [1, 2, 3].splice(0, 2).join(""));
    trace(Array(1, 2).join("+") + " " + (Array(3) instanceof Array) + " " + ("x".split("") instanceof Array));
  )"), "a-b a-b-c a+b|123 23 12|1+2 true true");
}

TEST_F(BootstrapTest, CorruptBootstrapLeavesOnlyTheInitialGlobals) {
  // Flipping a byte in the middle and cutting the last three bytes corrupts the bootstrap. The
  // expected text shows ZXnative, Object, Function and NaN still defined, Array and Math not, and
  // plain arithmetic still running.
  blob[blob.size() / 2] ^= 0x55;
  blob.resize(blob.size() - 3);
  MakeLevel0(6);
  EXPECT_EQ(RunScript(R"(
    trace(typeof ZXnative + typeof Object + typeof Function + typeof NaN + typeof Array + typeof Math);
    trace(1 + 2);
  )"), "functionfunctionfunctionnumberundefinedundefined|3");
}

TEST_F(BootstrapTest, IntervalsFireInOrderAndClear) {
  MakeLevel0(6);
  intervals.SetFramePeriod(100);
  std::string ids = RunScript(R"(
    var count = 0;
    var first = setInterval(function () { trace("a"); }, 50);
    var second = setInterval({tick: function (x) { trace("b" + x); count++; if (count == 2) clearInterval(second); }}, "tick", 100, 7);
    trace(first + " " + second);
    var third = setInterval(function () { trace("u"); updateAfterEvent(); }, 300);
  )");
  EXPECT_EQ(ids, "1 2");
  EXPECT_EQ(intervals.FastCount(), 1u);
  int redraws = 0;
  intervals.redrawNow = [&] { ++redraws; };
  std::string fired;
  // The 50 interval fires once per Service call, even when a gap holds two of its periods, as from
  // 100 to 200. The b interval fires at 100 and 200 and clears itself on its second call. The 300
  // interval fires only at 300, where updateAfterEvent asks for the single redraw.
  for (Tick t : {50, 100, 200, 300, 400}) {
    intervals.Service(t, false);
    fired += TakeTrace() + ";";
  }
  EXPECT_EQ(fired, "a;a|b7;a|b7;a|u;a;");
  EXPECT_EQ(redraws, 1);
  intervals.Service(450, true);  // between frames only fast intervals
  EXPECT_EQ(TakeTrace(), "a");
  // Ids keep counting after a clear: three were issued, so the next is 4 even though the second
  // was cleared.
  EXPECT_EQ(RunScript("trace(setInterval(function () {}, 10));"), "4");
}

}  // namespace
}  // namespace vesper::testing
