// Programs in the script language run by the interpreter: variables and paths,
// functions and closures, With, SetTarget, and the clip and timeline opcodes.

#include "script/interp_fixture.h"

namespace vesper::testing {
namespace {

TEST_F(InterpTest, TimelineVariablesAndPaths) {
  EXPECT_EQ(RunScript("x = 1; y = x + 1; trace(y);"), "2");
  // Variables live on the clip whose actions set them.
  RunScript("count = 5;", mc);
  EXPECT_EQ(RunScript("trace(count); trace(mc.count); trace(eval('/mc:count')); trace(_root.mc.count);"),
            "|5|5|5");
  EXPECT_EQ(RunScript("mc.inner.deep = 'd'; trace(eval('mc.inner.deep')); trace(eval('/mc/inner:deep'));"), "d|d");
  EXPECT_EQ(RunScript("trace(_parent.mc.count);", inner), "");
  EXPECT_EQ(RunScript("trace(_parent.count); trace(_root.mc.inner._parent.count);", inner), "5|5");
  EXPECT_EQ(RunScript("trace(eval('/missing:x')); trace(typeof eval('/mc'));"), "|movieclip");
}

TEST_F(InterpTest, SetTargetRedirectsVariablesAndFrames) {
  EXPECT_EQ(RunScript("tellTarget('/mc') { v = 3; stop(); } trace(v); trace(mc.v);"), "|3");
  EXPECT_EQ(stage.events, std::vector<std::string>{"stop mc"});
  stage.events.clear();
  // A missing clip: writes reach no clip and frame opcodes do nothing.
  EXPECT_EQ(RunScript("tellTarget('/nothing') { w = 4; play(); } trace(w);"), "");
  EXPECT_TRUE(stage.events.empty());
}

TEST_F(InterpTest, FunctionsAndRecursion) {
  EXPECT_EQ(RunScript(R"(
    function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
    trace(fib(15));
    function noReturn() { var a = 1; }
    trace(typeof noReturn());
    function args() { return arguments.length + ':' + arguments[1]; }
    trace(args('a', 'b', 'c'));
    function missing(a, b) { return typeof b; }
    trace(missing(1));
  )"), "610|undefined|3:b|undefined");
  EXPECT_EQ(in.StackDepth(), 0u);
}

TEST_F(InterpTest, ConstructorsAndMethods) {
  EXPECT_EQ(RunScript(R"(
    function Point(x, y) { this.x = x; this.y = y; return 99; }
    Point.prototype.sum = function() { return this.x + this.y; };
    var p = new Point(2, 3);
    trace(typeof p); trace(p.sum()); trace(p instanceof Point);
    trace(p.constructor == Point);
  )"), "object|5|true|true");
}

TEST_F(InterpTest, SuperCallsTheBaseConstructorAndMethods) {
  // Both ways of making a subclass record the base as the subclass prototype's
  // __constructor__: super(...) runs it on the new object, super.m() finds the base's m.
  EXPECT_EQ(RunScript(R"(
    function Base(v) { this.v = v; }
    Base.prototype.describe = function() { return 'base ' + this.v; };
    function ByNew(v, w) { super(v); this.w = w; }
    ByNew.prototype = new Base();
    ByNew.prototype.describe = function() { return super.describe() + ' new ' + this.w; };
    function ByLink(v) { super(v + 1); }
    ByLink.prototype.__proto__ = Base.prototype;
    ByLink.prototype.__constructor__ = Base;
    var a = new ByNew(1, 2);
    var b = new ByLink(5);
    trace(a.describe()); trace(b.describe()); trace(b instanceof Base);
  )"), "base 1 new 2|base 6|true");
}

TEST_F(InterpTest, ClosuresCaptureScopeFromVersion6) {
  const char* program = R"(
    function counter() { var n = 0; return function() { n = n + 1; return n; }; }
    var c = counter(); c(); c();
    trace(c()); trace(n);
  )";
  EXPECT_EQ(RunScript(program), "3|");
  // Version 5 resolves names in the scope of the call, not of the definition: the inner
  // function counts in a timeline variable.
  MakeLevel0(5);
  EXPECT_EQ(RunScript(program), "3|3");
}

TEST_F(InterpTest, FunctionRegistersPreloadInOrder) {
  // Preload this, arguments, _root, _global into registers 1..4; the parameter goes to 5.
  ActionBuilder b;
  b.Set("tag", S("root"));
  b.DefineFunction2("f", 6, 0x0001 | 0x0004 | 0x0040 | 0x0100, {{5, "p"}}, [](ActionBuilder& f) {
    f.Push({Reg(1), S("tag")}).Op(0x4E).Trace();           // this.tag
    f.Push({Reg(2), S("length")}).Op(0x4E).Trace();        // arguments.length
    f.Push({Reg(3)}).Op(0x45).Trace();                     // targetPath(_root)
    f.Push({Reg(4)}).Op(0x44).Trace();                     // typeof _global
    f.Push({Reg(5)}).Trace();                              // p
    f.Push({S("p")}).Op(0x1C).Op(0x44).Trace();            // not a local property
    f.Push({S("x")}).StoreRegister(9).Op(0x17);            // beyond the count: ignored
    f.Push({Reg(9)}).Op(0x44).Trace();
  });
  // root.f("arg")
  b.Push({S("arg"), I(1), S("this")}).Op(0x1C).Push({S("f")}).Op(0x52).Op(0x17);
  EXPECT_EQ(Run(b), "root|1|_level0|object|arg|undefined|undefined");
}

}  // namespace
}  // namespace vesper::testing
