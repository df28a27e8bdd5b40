// The script compiler: small programs and their disassembly, and errors with positions.
#include <gtest/gtest.h>

#include "lib/action_text.h"
#include "lib/script_compiler.h"

namespace vesper::tools {
namespace {

// Compiles the source and disassembles the bytes, or returns "ERROR " plus the message, so each
// test compares a single string. The empty indent affects only top-level lines; function and with
// bodies still indent by two spaces, as the expectations show.
std::string Compile(const std::string& source, int version, bool pool = false) {
  ScriptOptions options;
  options.version = version;
  options.constantPool = pool;
  ScriptResult r = CompileScript(source, options);
  if (!r.ok) return "ERROR " + r.error;
  ActionTextOptions text;
  text.indent = "";
  return DisassembleActions(r.bytes, text);
}

// One program with its target version and the exact disassembly expected from Compile.
struct ProgramCase {
  int version;
  const char* source;
  const char* disassembly;
};

// Labels are numbered in order of appearance, and operands are pushed before their operator. For
// example, x = 1 + 2 * 3 pushes "x" 1 2 3, then applies Multiply before Add2. Version 5 shows
// DefineFunction and a StackSwap before Less2 for '>'. Version 4 shows Add and Equals.
const ProgramCase kPrograms[] = {
{6, R"(x = 1 + 2 * 3;)", R"(Push "x" 1 2 3
Multiply
Add2
SetVariable
)"},
{6, R"(var s = 'a' + "b";)", R"(Push "s" "a" "b"
Add2
DefineLocal
)"},
{6, R"(if (a < b) trace(1); else trace(2);)", R"(Push "a"
GetVariable
Push "b"
GetVariable
Less2
Not
If L1
Push 1
Trace
Jump L2
L1:
Push 2
Trace
L2:
)"},
{6, R"(while (i != 3) i++;)", R"(L1:
Push "i"
GetVariable
Push 3
Equals2
If L2
Push "i" "i"
GetVariable
Increment
SetVariable
Jump L1
L2:
)"},
{6, R"(do { n -= 1; } while (n);)", R"(L1:
Push "n" "n"
GetVariable
Push 1
Subtract
SetVariable
Push "n"
GetVariable
If L1
)"},
{6, R"(for (i = 0; i < 3; ++i) { if (i) continue; else break; })", R"(Push "i" 0
SetVariable
L1:
Push "i"
GetVariable
Push 3
Less2
Not
If L4
Push "i"
GetVariable
Not
If L2
Jump L3
Jump L3
L2:
Jump L4
L3:
Push "i" "i"
GetVariable
Increment
SetVariable
Jump L1
L4:
)"},
{6, R"(for (k in o) trace(k);)", R"(Push "o"
GetVariable
Enumerate2
L1:
StoreRegister 0
Push null
Equals2
If L3
Push "k" r:0
SetVariable
Push "k"
GetVariable
Trace
Jump L1
L2:
Push null
Equals2
Not
If L2
L3:
)"},
{6, R"(switch (v) { case 1: a(); default: b(); break; })", R"(Push "v"
GetVariable
StoreRegister 0
Pop
Push r:0 1
StrictEquals
If L1
Jump L2
L1:
Push 0 "a"
CallFunction
Pop
L2:
Push 0 "b"
CallFunction
Pop
Jump L3
L3:
)"},
{6, R"(o.m(1, 'x');)", R"(Push "x" 1 2 "o"
GetVariable
Push "m"
CallMethod
Pop
)"},
{6, R"(o[k] = new Date();)", R"(Push "o"
GetVariable
Push "k"
GetVariable
Push 0 "Date"
NewObject
SetMember
)"},
{6, R"(x = y = 2;)", R"(Push "x" 2
PushDuplicate
Push "y"
StackSwap
SetVariable
SetVariable
)"},
{6, R"(a.b += 1;)", R"(Push "a"
GetVariable
StoreRegister 0
Pop
Push r:0 "b" r:0 "b"
GetMember
Push 1
Add2
SetMember
)"},
{6, R"(t = x++;)", R"(Push "t" "x"
GetVariable
ToNumber
Push "x" "x"
GetVariable
Increment
SetVariable
SetVariable
)"},
{6, R"(f = function (a) { return a & 0xFF; };)", R"(Push "f"
DefineFunction2 "" (r:1 "a") registers=2 flags=0x002a end=L1  // suppress this, suppress arguments, suppress super
  Push r:1 255
  BitAnd
  Return
L1:
SetVariable
)"},
// super(...) calls the super object with an empty method name.
{6, R"(function B(a) { super(a, 2); })", R"(DefineFunction2 "B" (r:1 "a") registers=2 flags=0x000a end=L1  // suppress this, suppress arguments
  Push 2 r:1 2 "super"
  GetVariable
  Push ""
  CallMethod
  Pop
L1:
)"},
{6, R"(function g() { return arguments.length + this.n; })", R"(DefineFunction2 "g" () registers=3 flags=0x0025 end=L1  // preload this, preload arguments, suppress super
  Push r:2 "length"
  GetMember
  Push r:1 "n"
  GetMember
  Add2
  Return
L1:
)"},
{5, R"(function g(a) { var b = a; return b; })", R"(DefineFunction "g" ("a") end=L1
  Push "b" "a"
  GetVariable
  DefineLocal
  Push "b"
  GetVariable
  Return
L1:
)"},
{5, R"(c = a > b;)", R"(Push "c" "a"
GetVariable
Push "b"
GetVariable
StackSwap
Less2
SetVariable
)"},
{4, R"(c = a + b == d;)", R"(Push "c" "a"
GetVariable
Push "b"
GetVariable
Add
Push "d"
GetVariable
Equals
SetVariable
)"},
{6, R"(r = a === b || c !== d && !e;)", R"(Push "r" "a"
GetVariable
Push "b"
GetVariable
StrictEquals
PushDuplicate
If L1
Pop
Push "c"
GetVariable
Push "d"
GetVariable
StrictEquals
Not
PushDuplicate
Not
If L1
Pop
Push "e"
GetVariable
Not
L1:
SetVariable
)"},
{6, R"(b = x >>> 2 << 1 >> 3 ^ ~y | z % 2 / 4 - 1;)", R"(Push "b" "x"
GetVariable
Push 2
BitURShift
Push 1
BitLShift
Push 3
BitRShift
Push "y"
GetVariable
Push -1
BitXor
BitXor
Push "z"
GetVariable
Push 2
Modulo
Push 4
Divide
Push 1
Subtract
BitOr
SetVariable
)"},
{6, R"(q = typeof u; delete o.p; delete v; w = void 0; z = o instanceof C;)", R"(Push "q" "u"
GetVariable
TypeOf
SetVariable
Push "o"
GetVariable
Push "p"
Delete
Pop
Push "v"
Delete2
Pop
Push "w" 0
Pop
Push undefined
SetVariable
Push "z" "o"
GetVariable
Push "C"
GetVariable
InstanceOf
SetVariable
)"},
{6, R"(with (o) { p = 1; })", R"(Push "o"
GetVariable
With end=L1
  Push "p" 1
  SetVariable
L1:
)"},
{6, R"(a = [1, [2], {k: 'v'}];)", R"(Push "a" "k" "v" 1
InitObject
Push 2 1
InitArray
Push 1 3
InitArray
SetVariable
)"},
{6, R"(gotoAndStop(2); gotoAndPlay('end'); gotoAndPlay(n);)", R"(GotoFrame 1
GotoLabel "end"
Play
Push "n"
GetVariable
GotoFrame2 play
)"},
{6, R"(getURL('u'); getURL(u, '_self', 'GET'); loadMovie('m.qmv', '/t'); loadVariablesNum('v.txt', 0, 'POST');)", R"(GetURL "u" ""
Push "u"
GetVariable
Push "_self"
GetURL2 get
Push "m.qmv" "/t"
GetURL2 target
Push "v.txt" "_level0"
GetURL2 post variables
)"},
{6, R"(tellTarget('/clip') { play(); })", R"(SetTarget "/clip"
Play
SetTarget ""
)"},
{6, R"(ifFrameLoaded(10) { nextFrame(); })", R"(WaitForFrame 9 1
NextFrame
)"},
{6, R"(x = eval('_root/a:b'); set('_level1/c', 3);)", R"(Push "x" "_root/a:b"
GetVariable
SetVariable
Push "_level1/c" 3
SetVariable
)"},
{6, R"(setProperty('/m', 0, getProperty('', 0) + 10);)", R"(Push "/m" 0 "" 0
GetProperty
Push 10
Add2
SetProperty
)"},
// A property named by its identifier is its index, not a variable.
{6, R"(setProperty('/m', _alpha, getProperty('', _CurrentFrame)); getProperty('', _zz);)", R"(Push "/m" 6 "" 4
GetProperty
SetProperty
Push "" "_zz"
GetVariable
GetProperty
Pop
)"},
{6, R"(duplicateMovieClip('/m', 'copy', 16384); removeMovieClip('/copy'); startDrag('/m', 1);)", R"(Push "/m" "copy" 16384
CloneSprite
Push "/copy"
RemoveSprite
Push 0 1 "/m"
StartDrag
)"},
{6, R"(__op(StringAdd, 'a', 'b'); x = __op(StringLength, 'abc');)", R"(Push "a" "b"
StringAdd
Pop
Push "x" "abc"
StringLength
SetVariable
)"},
{6, R"(__asm('Push 1', 'Pop'); __getURL2('u', 'w', 0x81); __gotoFrame2('f', 3, 2);)", R"(Push 1
Pop
Push "u" "w"
GetURL2 get variables
Push "f"
GotoFrame2 play bias=2
)"},
{6, R"(n = -1.5 + 1e3 + 4294967296;)", R"(Push "n" -1.5 1000
Add2
Push 4294967296.0
Add2
SetVariable
)"},
{6, R"(x = a ? b : c;)", R"(Push "x" "a"
GetVariable
Not
If L1
Push "b"
GetVariable
Jump L2
L1:
Push "c"
GetVariable
L2:
SetVariable
)"},
};

// Each case reports its version and source on failure, and the loop continues through the
// remaining cases.
TEST(ScriptCompiler, ProgramsCompileToKnownActions) {
  for (const ProgramCase& c : kPrograms) {
    EXPECT_EQ(Compile(c.source, c.version), c.disassembly) << "version " << c.version << ": " << c.source;
  }
}

// The first function's register count of 2 covers w in register 1, while v stays a named variable.
// The with case shows registers=0 and flags 0 on the function.
TEST(ScriptCompiler, ClosuresKeepCapturedVariablesOutOfRegisters) {
  // `v` is seen by the inner function, so it lives on the activation; `w` does not and
  // gets a register.
  EXPECT_EQ(Compile("function outer(v) { var w = 2; return function () { return v; }; }", 6),
            "DefineFunction2 \"outer\" (\"v\") registers=2 flags=0x002a end=L2  // suppress this, suppress arguments, suppress super\n"
            "  Push 2\n"
            "  StoreRegister 1\n"
            "  Pop\n"
            "  DefineFunction2 \"\" () registers=1 flags=0x002a end=L1  // suppress this, suppress arguments, suppress super\n"
            "    Push \"v\"\n"
            "    GetVariable\n"
            "    Return\n"
            "L1:\n"
            "  Return\n"
            "L2:\n");
  // `with` makes every name dynamic: no registers at all.
  EXPECT_EQ(Compile("function f(a) { with (a) { b = 1; } }", 6),
            "DefineFunction2 \"f\" (\"a\") registers=0 flags=0x0000 end=L1\n"
            "  Push \"a\"\n"
            "  GetVariable\n"
            "  With end=L1\n"
            "    Push \"b\" 1\n"
            "    SetVariable\n"
            "L1:\n");
}

// Pool entries follow first use, so the repeated strings reuse c:0 and c:1. Asking for a pool at
// version 4 yields plain string pushes.
TEST(ScriptCompiler, ConstantPoolHoldsEveryString) {
  EXPECT_EQ(Compile("a = 'b'; a = 'b';", 6, true),
            "ConstantPool \"a\" \"b\"\n"
            "Push c:0 c:1  // \"a\", \"b\"\n"
            "SetVariable\n"
            "Push c:0 c:1  // \"a\", \"b\"\n"
            "SetVariable\n");
  // Version 4 has no constant pools.
  EXPECT_EQ(Compile("a = 1;", 4, true), "Push \"a\" 1\nSetVariable\n");
}

// Returning from inside for-in must first pop the remaining enumerated names up to the null
// marker. The expected text shows the value stored in register 3, the drain loop at L2, and only
// then the Return.
TEST(ScriptCompiler, ReturnInsideForInDrainsTheNames) {
  std::string text = Compile("function f(o) { for (var k in o) { return k; } }", 6);
  EXPECT_NE(text.find("Return"), std::string::npos);
  // The value is parked in a register while the enumeration is drained.
  EXPECT_NE(text.find("StoreRegister 3\n  Pop\nL2:\n  Push null\n  Equals2\n  Not\n  If L2\n  Push r:3\n  Return"),
            std::string::npos)
      << text;
}

// Positions are line:column, counted from 1. For example, in "x = (1 + ;" the ';' is the tenth
// character, which gives 1:10.
TEST(ScriptCompiler, ErrorsNameLineAndColumn) {
  struct Case {
    const char* source;
    const char* error;
  } cases[] = {
      {"x = (1 + ;", "1:10: unexpected ';'"},
      {"if (x) {\n  y = 3 +* 2;\n}", "2:10: unexpected '*'"},
      {"return 1", "1:1: 'return' outside a function"},
      {"a = 1;\n  break;", "2:3: 'break' outside a loop"},
      {"while (1) { function f() { continue; } }", "1:28: 'continue' outside a loop"},
      {"var s = \"abc", "1:9: unterminated string"},
      {"f(1, 2", "1:7: expected ',' but the script ends"},
      {"1 = 2;", "1:1: cannot assign to this expression"},
      {"x = 1 2;", "1:7: expected ';' before '2'"},
      {"trace(1, 2);", "1:6: trace takes 1 argument"},
      {"getURL('u', 'w', 'PUT');", "1:18: the method must be the string \"GET\" or \"POST\""},
      {"__op(Push, 1);", "1:6: __op takes opcodes without inline operands; use __asm for Push"},
      {"__op(Fly);", "1:6: unknown action 'Fly'"},
      {"__asm('Jump nowhere');", "1:6: unknown label 'nowhere'"},
      {"x = 'a' in o;", "1:9: the 'in' operator has no opcode; use a for-in loop"},
      {"switch (x) { default: default: }", "1:23: a second 'default' in one switch"},
      {"x = 0x;", "1:5: bad hexadecimal number"},
      {"x = #;", "1:5: unexpected character '#'"},
      {"a.b.c = 1 +\n\n   (2 * ", "3:9: unexpected end of the script"},
  };
  // Every case compiles at version 6, and the source is printed on a mismatch.
  for (const Case& c : cases) EXPECT_EQ(Compile(c.source, 6), std::string("ERROR ") + c.error) << c.source;
}

// Each of the five inputs must stop with a "nested too deep" error: 5000 parentheses, 50000 '+'
// operands, 50000 member accesses, 5000 nested if statements and 100000 '!' operators.
TEST(ScriptCompiler, HostileNestingIsAnError) {
  // Deep parentheses, long operator and member chains and deep statement nesting stop
  // with an error instead of exhausting the stack.
  for (const std::string& source :
       {"x = " + std::string(5000, '(') + "1" + std::string(5000, ')') + ";",
        "x = a" + [] {
          std::string s;
          // Appending "+a" 50000 times builds one long left-associative operator chain.
          for (int i = 0; i < 50000; ++i) s += "+a";
          return s;
        }() + ";",
        "x = a" + [] {
          std::string s;
          for (int i = 0; i < 50000; ++i) s += ".b";
          return s;
        }() + ";",
        [] {
          std::string s;
          for (int i = 0; i < 5000; ++i) s += "if (a) ";
          return s + "x();";
        }(),
        "x = " + std::string(100000, '!') + "a;"}) {
    // The failure message shows only the first 200 characters, because the inputs are very long.
    std::string result = Compile(source, 6);
    EXPECT_NE(result.find("nested too deep"), std::string::npos) << result.substr(0, 200);
  }
  // Ordinary nesting is well within the bound.
  EXPECT_EQ(Compile("x = ((((((((((1))))))))));", 6), "Push \"x\" 1\nSetVariable\n");
}

TEST(ScriptCompiler, ErrorPositionsCountFromTheBlockStart) {
  ScriptOptions options;
  options.start = SourcePos{10, 5};
  ScriptResult r = CompileScript("x = 1;\ny = ;", options);
  EXPECT_EQ(r.error, "11:5: unexpected ';'");
}

}  // namespace
}  // namespace vesper::tools
