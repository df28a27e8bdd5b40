// Compiles the script language (a small JavaScript-like language) into action records.
//
// The language: numbers, strings, true/false/null/undefined; var; assignment and
// compound assignment; the arithmetic, bitwise, comparison, logical, typeof, delete,
// instanceof and conditional operators; if, while, do, for, for-in, break, continue,
// return, switch, with; functions and closures (DefineFunction2 from version 6, with
// registers for locals that no inner function can see; DefineFunction below); object
// and array literals; new; method calls; this.
//
// Global functions with an opcode of their own compile to that opcode: trace, play,
// stop, nextFrame, prevFrame, gotoAndPlay, gotoAndStop, toggleHighQuality,
// stopAllSounds, getURL (url, window, "GET"/"POST"), loadMovie, loadMovieNum,
// loadVariables, loadVariablesNum, getTimer, random, int, chr, ord, mbchr, mbord,
// length, mblength, substring, mbsubstring, getProperty, setProperty, eval, set,
// targetPath, duplicateMovieClip, removeMovieClip, startDrag, stopDrag, call,
// Number-free conversions toNumber/toString aside. Statements tellTarget(path) { }
// and ifFrameLoaded(frame) { } wrap SetTarget and WaitForFrame.
// Exact opcodes where the language has no syntax:
//   __op(Name, e1, e2, ...)  pushes e1, e2, ... and emits the operand-less opcode Name;
//                             as an expression it is the value the opcode leaves
//   __asm("Push 1", "Trace")  assembles the given lines in place (a statement)
//   __getURL2(url, window, flags)   GetURL2 with exact flags
//   __gotoFrame2(frame, flags[, bias])
// Slash paths and level targets are strings: eval("/a/b:x"), tellTarget("_level1") { }.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/action_program.h"
#include "lib/text_lexer.h"

namespace vesper::tools {

struct ScriptOptions {
  int version = 6;          // DefineFunction2 and strict operators from 6; pools from 5
  bool constantPool = true;  // strings go through one ConstantPool at the start
  bool appendEnd = false;    // finish with an End record
  SourcePos start;           // position of the first character, for error messages
};

// Appends the compiled records to `out`. Errors are "line:col: message".
bool CompileScriptInto(std::string_view source, const ScriptOptions& options,
                       ActionProgram* out, std::string* error);

struct ScriptResult {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;
};

ScriptResult CompileScript(std::string_view source, const ScriptOptions& options = {});

}  // namespace vesper::tools
