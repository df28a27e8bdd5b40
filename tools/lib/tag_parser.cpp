/*
 * Reads the movie text form token by token and writes the matching tag bytes through a
 * MovieWriter, for the field codecs to build on. Every helper returns false on failure and stores
 * a "line:col" message in the shared error string, so callers chain them with && and return at the
 * first false. The record readers (Rect, Matrix, Cxform) first read all values, then pick the
 * smallest bit width that holds them unless `bits=N` follows, and write a bit-packed record
 * aligned to bytes on both sides. Actions turns either action text or a `script` block into
 * encoded action bytes using the parser's movie version.
 */
#include "lib/tag_parser.h"

#include <cmath>

#include "lib/action_text.h"
#include "lib/movie_text_common.h"
#include "lib/script_compiler.h"

namespace vesper::tools {

// Only the first failure is kept, so errors that follow from it cannot replace it; returning false
// lets callers write `return Fail(...)`.
bool TagParser::Fail(SourcePos pos, const std::string& message) {
  if (error_->empty()) *error_ = FormatError(pos, message);
  return false;
}

// A lexer error token carries its own message, which takes the place of the caller's expectation.
bool TagParser::FailAt(const Token& t, const std::string& message) {
  if (t.kind == TokenKind::Error) return Fail(t.pos, t.text);
  return Fail(t.pos, message);
}

// A '}' also counts as a line end so a block's last field may close on the same line; nothing is
// consumed, which leaves the newline or '}' for Closing.
bool TagParser::AtLineEnd() {
  const Token& t = Peek();
  return t.kind == TokenKind::Newline || t.kind == TokenKind::End || t.IsPunct('}');
}

bool TagParser::LineEnd() {
  if (AtLineEnd()) return true;
  const Token& t = Peek();
  return FailAt(t, "unexpected '" + t.text + "' at the end of the line");
}

bool TagParser::Word(const char* word) {
  Token t = Next();
  if (!t.IsIdent(word)) return FailAt(t, std::string("expected '") + word + "'");
  return true;
}

bool TagParser::Punct(char c) {
  Token t = Next();
  if (!t.IsPunct(c)) return FailAt(t, std::string("expected '") + c + "'");
  return true;
}

// The token must be an integer number within lo..hi inclusive; a real or an out-of-range value
// fails with the range in the message.
bool TagParser::Int(int64_t lo, int64_t hi, int64_t* v, const char* what) {
  Token t = Next();
  if (t.kind != TokenKind::Number || !t.isInteger || t.integer < lo || t.integer > hi)
    return FailAt(t, std::string("expected ") + what + " in " + std::to_string(lo) + ".." + std::to_string(hi));
  *v = t.integer;
  return true;
}

bool TagParser::Real(double* v) {
  Token t = Next();
  if (t.kind != TokenKind::Number) return FailAt(t, "expected a number");
  *v = t.number;
  return true;
}

bool TagParser::KeyInt(const char* key, int64_t lo, int64_t hi, int64_t* v) {
  Token t = Next();
  if (!t.IsIdent(key)) return FailAt(t, std::string("expected ") + key + "=");
  return Punct('=') && Int(lo, hi, v, key);
}

// Without the `bits` word nothing is consumed; N may be anything from 0 to maximum, even below the
// minimal width, and a width that is too small is reported later when Signed or Unsigned writes a
// value that does not fit.
bool TagParser::OptionalBits(int minimal, int maximum, int* bits) {
  *bits = minimal;
  if (!Peek().IsIdent("bits")) return true;
  Next();
  int64_t v;
  if (!Punct('=') || !Int(0, maximum, &v, "a bit width")) return false;
  *bits = static_cast<int>(v);
  return true;
}

bool TagParser::Str(std::string* s) {
  Token t = Next();
  if (t.kind != TokenKind::String) return FailAt(t, "expected a string");
  *s = t.text;
  return true;
}

bool TagParser::CString(MovieWriter& w) {
  Token t = Next();
  if (t.kind != TokenKind::String) return FailAt(t, "expected a string");
  // A NUL inside the text is rejected at the string's position before anything is written.
  if (t.text.find('\0') != std::string::npos) return Fail(t.pos, "this string cannot hold a NUL byte");
  w.String(t.text);
  return true;
}

bool TagParser::HexBytes(MovieWriter& w) {
  Token t = Next();
  if (t.kind != TokenKind::Hex) return FailAt(t, "expected [hex bytes]");
  w.Bytes(t.bytes);
  return true;
}

bool TagParser::Color(MovieWriter& w, bool alpha) {
  Token t = Next();
  if (t.kind != TokenKind::Color) return FailAt(t, "expected a colour #rrggbb");
  if (!alpha && t.text.size() == 8) return Fail(t.pos, "this colour has no alpha; write #rrggbb");
  // Each byte is two hex digits of the token text from offset i: #ff8000 gives 255, 128, 0, and
  // with alpha a fourth byte of 255, since only eight-digit colours carry their own alpha.
  auto byte = [&](size_t i) { return static_cast<uint32_t>(std::stoul(t.text.substr(i, 2), nullptr, 16)); };
  w.U8(byte(0));
  w.U8(byte(2));
  w.U8(byte(4));
  if (alpha) w.U8(t.text.size() == 8 ? byte(6) : 255);
  return true;
}

bool TagParser::Fixed16(int32_t* v) {
  double d;
  if (!Real(&d)) return false;
  // 16.16 fixed point: 1.5 becomes 98304; a scaled value outside the int32 range fails at the
  // lexer's current position.
  double scaled = std::round(d * 65536.0);
  if (scaled < INT32_MIN || scaled > INT32_MAX) return Fail(lex_.pos(), "fixed-point value out of range");
  *v = static_cast<int32_t>(scaled);
  return true;
}

bool TagParser::Signed(MovieWriter& w, int64_t v, int bits, SourcePos pos) {
  if (!FitsSigned(v, bits)) return Fail(pos, std::to_string(v) + " does not fit in " + std::to_string(bits) + " bits");
  w.SignedBits(static_cast<int32_t>(v), bits);
  return true;
}

bool TagParser::Unsigned(MovieWriter& w, int64_t v, int bits, SourcePos pos) {
  if (!FitsUnsigned(v, bits)) return Fail(pos, std::to_string(v) + " does not fit in " + std::to_string(bits) + " bits");
  w.Bits(static_cast<uint32_t>(v), bits);
  return true;
}

bool TagParser::Open() {
  Token t = Next();
  if (!t.IsPunct('{')) return FailAt(t, "expected '{'");
  return true;
}

bool TagParser::Closing() {
  // Only a '}' is consumed; any other token is left for Field to read.
  lex_.SkipNewlines();
  if (Peek().IsPunct('}')) {
    Next();
    return true;
  }
  return false;
}

bool TagParser::Field(std::string* name, SourcePos* pos) {
  lex_.SkipNewlines();
  Token t = Next();
  if (t.kind != TokenKind::Ident) return FailAt(t, "expected a field name");
  *name = t.text;
  *pos = t.pos;
  return true;
}

bool TagParser::Trailing(MovieWriter& w) {
  // Each `trailing [hex]` line appends its bytes in order until the block closes; any other field
  // name fails.
  while (!Closing()) {
    std::string name;
    SourcePos pos;
    if (!Field(&name, &pos)) return false;
    if (name != "trailing") return Fail(pos, "unexpected field '" + name + "'");
    if (!HexBytes(w) || !LineEnd()) return false;
  }
  return true;
}

bool TagParser::Rect(MovieWriter& w) {
  int64_t v[4];
  // The position is taken before the first number so any width error points at the start of the
  // rectangle.
  SourcePos pos = Peek().pos;
  for (int64_t& x : v) {
    if (!Int(INT32_MIN, INT32_MAX, &x, "a coordinate")) return false;
  }
  int bits;
  // One width serves all four coordinates; it goes in 5 bits before them, and FlushBits on both
  // sides aligns the record to whole bytes.
  if (!OptionalBits(SignedWidth({v[0], v[1], v[2], v[3]}), 31, &bits)) return false;
  w.FlushBits();
  w.Bits(static_cast<uint32_t>(bits), 5);
  for (int64_t x : v) {
    if (!Signed(w, x, bits, pos)) return false;
  }
  w.FlushBits();
  return true;
}

bool TagParser::Matrix(MovieWriter& w) {
  SourcePos pos = Peek().pos;
  if (!Word("matrix")) return false;
  w.FlushBits();
  // Scale and rotate each write a presence bit: 0 when the word is absent, otherwise 1, a 5-bit
  // width and two 16.16 values, with an optional `bits=` after each part.
  for (const char* part : {"scale", "rotate"}) {
    if (!Peek().IsIdent(part)) {
      w.Bits(0, 1);
      continue;
    }
    Next();
    int32_t a, b;
    int bits;
    if (!Fixed16(&a) || !Fixed16(&b) || !OptionalBits(SignedWidth({a, b}), 31, &bits)) return false;
    w.Bits(1, 1);
    w.Bits(static_cast<uint32_t>(bits), 5);
    if (!Signed(w, a, bits, pos) || !Signed(w, b, bits, pos)) return false;
  }
  // Translate is always written, as 0 0 when its word is absent, with its own width.
  int64_t tx = 0, ty = 0;
  if (Peek().IsIdent("translate")) {
    Next();
    if (!Int(INT32_MIN, INT32_MAX, &tx) || !Int(INT32_MIN, INT32_MAX, &ty)) return false;
  }
  int bits;
  if (!OptionalBits(SignedWidth({tx, ty}), 31, &bits)) return false;
  w.Bits(static_cast<uint32_t>(bits), 5);
  if (!Signed(w, tx, bits, pos) || !Signed(w, ty, bits, pos)) return false;
  w.FlushBits();
  return true;
}

bool TagParser::Cxform(MovieWriter& w, bool alpha) {
  SourcePos pos = Peek().pos;
  if (!Word("cxform")) return false;
  int terms = alpha ? 4 : 3;
  bool has[2] = {false, false};
  int64_t v[2][4] = {};
  // `none` leaves both parts absent, so both presence bits are written as 0.
  if (Peek().IsIdent("none")) {
    Next();
  } else {
    for (int part = 0; part < 2; ++part) {
      if (!Peek().IsIdent(part == 0 ? "mul" : "add")) continue;
      Next();
      has[part] = true;
      for (int i = 0; i < terms; ++i) {
        if (!Int(-32768, 32767, &v[part][i], "a colour term")) return false;
      }
    }
    if (!has[0] && !has[1]) return Fail(pos, "expected mul, add or none after cxform");
  }
  int minimal = 0;
  for (int part = 0; part < 2; ++part) {
    // The width is the largest minimal width among the terms present, and 0 when neither part is
    // present.
    for (int i = 0; has[part] && i < terms; ++i) minimal = std::max(minimal, SignedWidth({v[part][i]}));
  }
  int bits;
  if (!OptionalBits(minimal, 15, &bits)) return false;
  w.FlushBits();
  // The add bit is written before the mul bit, while the values follow in mul then add order: 3
  // terms each, or 4 with alpha, all sharing the 4-bit width.
  w.Bits(has[1], 1);
  w.Bits(has[0], 1);
  w.Bits(static_cast<uint32_t>(bits), 4);
  for (int part = 0; part < 2; ++part) {
    for (int i = 0; has[part] && i < terms; ++i) {
      if (!Signed(w, v[part][i], bits, pos)) return false;
    }
  }
  w.FlushBits();
  return true;
}

bool TagParser::Actions(MovieWriter& w, bool scriptShorthand) {
  // The raw text up to the closing '}' is compiled with the parser's version, a start position
  // that places compiler errors in the file, and appendEnd set; the compiler and encoder write
  // their errors into the same error string directly.
  if (scriptShorthand && Peek().IsIdent("script")) {
    Next();
    Token open = Next();
    if (!open.IsPunct('{')) return FailAt(open, "expected '{' after script");
    std::string text;
    SourcePos start;
    if (!lex_.RawBlock(&text, &start)) return Fail(open.pos, "missing '}' at the end of the script");
    ScriptOptions options;
    options.version = version_;
    options.start = start;
    options.appendEnd = true;
    ActionProgram program;
    if (!CompileScriptInto(text, options, &program, error_)) return false;
    std::vector<uint8_t> bytes;
    if (!program.Encode(&bytes, error_)) return false;
    w.Bytes(bytes);
    return true;
  }
  // Otherwise the '{' block is read as action text from the same lexer, so reading goes on right
  // after the block.
  if (!Open()) return false;
  ActionTextOptions options;
  options.version = version_;
  ActionProgram program;
  if (!ParseActionBlock(lex_, true, options, &program, error_)) return false;
  std::vector<uint8_t> bytes;
  if (!program.Encode(&bytes, error_)) return false;
  w.Bytes(bytes);
  return true;
}

}  // namespace vesper::tools
