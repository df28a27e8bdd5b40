#include <cmath>
#include <functional>
#include <map>

#include "lib/action_text.h"
#include "lib/movie_text.h"
#include "lib/movie_text_common.h"
#include "lib/script_compiler.h"
#include "lib/text_lexer.h"
#include "movie/movie_builder.h"
#include "movie/tag_table.h"

namespace vesper::tools {

namespace {

int TagCodeByName(const std::string& name) {
  for (int code = 0; code < 64; ++code) {
    const char* n = NameOfTag(code);
    if (n && name == n) return code;
  }
  return -1;
}

class MovieParser {
 public:
  MovieParser(TextLexer& lex, int version, std::string* error) : lex_(lex), version_(version), error_(error) {}

  bool Movie(MovieAssembly* result);
  bool TagBody(int code, MovieWriter& w);

  // Reads tag lines until a '}' (nested) or the end of the text.
  bool TagList(MovieWriter& out, bool nested, int* showFrames);

 private:
  // ---- tokens ----
  bool Fail(SourcePos pos, const std::string& message) {
    if (error_->empty()) *error_ = FormatError(pos, message);
    return false;
  }
  bool FailAt(const Token& t, const std::string& message) {
    if (t.kind == TokenKind::Error) return Fail(t.pos, t.text);
    return Fail(t.pos, message);
  }
  const Token& Peek() { return lex_.Peek(); }
  Token Next() { return lex_.Next(); }
  bool AtLineEnd() {
    const Token& t = Peek();
    return t.kind == TokenKind::Newline || t.kind == TokenKind::End || t.IsPunct('}');
  }
  bool LineEnd() {
    if (AtLineEnd()) return true;
    const Token& t = Peek();
    return FailAt(t, "unexpected '" + t.text + "' at the end of the line");
  }
  bool Word(const char* word) {
    Token t = Next();
    if (!t.IsIdent(word)) return FailAt(t, std::string("expected '") + word + "'");
    return true;
  }
  bool Punct(char c) {
    Token t = Next();
    if (!t.IsPunct(c)) return FailAt(t, std::string("expected '") + c + "'");
    return true;
  }
  bool Int(int64_t lo, int64_t hi, int64_t* v, const char* what = "a number") {
    Token t = Next();
    if (t.kind != TokenKind::Number || !t.isInteger || t.integer < lo || t.integer > hi)
      return FailAt(t, std::string("expected ") + what + " in " + std::to_string(lo) + ".." + std::to_string(hi));
    *v = t.integer;
    return true;
  }
  bool Real(double* v) {
    Token t = Next();
    if (t.kind != TokenKind::Number) return FailAt(t, "expected a number");
    *v = t.number;
    return true;
  }
  bool KeyInt(const char* key, int64_t lo, int64_t hi, int64_t* v) {
    Token t = Next();
    if (!t.IsIdent(key)) return FailAt(t, std::string("expected ") + key + "=");
    return Punct('=') && Int(lo, hi, v, key);
  }
  // `bits=N` when present, else the minimal width.
  bool OptionalBits(int minimal, int maximum, int* bits) {
    *bits = minimal;
    if (!Peek().IsIdent("bits")) return true;
    Next();
    int64_t v;
    if (!Punct('=') || !Int(0, maximum, &v, "a bit width")) return false;
    *bits = static_cast<int>(v);
    return true;
  }
  bool Str(std::string* s) {
    Token t = Next();
    if (t.kind != TokenKind::String) return FailAt(t, "expected a string");
    *s = t.text;
    return true;
  }
  bool CString(MovieWriter& w) {
    Token t = Next();
    if (t.kind != TokenKind::String) return FailAt(t, "expected a string");
    if (t.text.find('\0') != std::string::npos) return Fail(t.pos, "this string cannot hold a NUL byte");
    w.String(t.text);
    return true;
  }
  bool HexBytes(MovieWriter& w) {
    Token t = Next();
    if (t.kind != TokenKind::Hex) return FailAt(t, "expected [hex bytes]");
    w.Bytes(t.bytes);
    return true;
  }
  bool Color(MovieWriter& w, bool alpha) {
    Token t = Next();
    if (t.kind != TokenKind::Color) return FailAt(t, "expected a colour #rrggbb");
    if (!alpha && t.text.size() == 8) return Fail(t.pos, "this colour has no alpha; write #rrggbb");
    auto byte = [&](size_t i) { return static_cast<uint32_t>(std::stoul(t.text.substr(i, 2), nullptr, 16)); };
    w.U8(byte(0));
    w.U8(byte(2));
    w.U8(byte(4));
    if (alpha) w.U8(t.text.size() == 8 ? byte(6) : 255);
    return true;
  }
  bool Fixed16(int32_t* v) {
    double d;
    if (!Real(&d)) return false;
    double scaled = std::round(d * 65536.0);
    if (scaled < INT32_MIN || scaled > INT32_MAX) return Fail(lex_.pos(), "fixed-point value out of range");
    *v = static_cast<int32_t>(scaled);
    return true;
  }
  bool Signed(MovieWriter& w, int64_t v, int bits, SourcePos pos) {
    if (!FitsSigned(v, bits)) return Fail(pos, std::to_string(v) + " does not fit in " + std::to_string(bits) + " bits");
    w.SignedBits(static_cast<int32_t>(v), bits);
    return true;
  }
  bool Unsigned(MovieWriter& w, int64_t v, int bits, SourcePos pos) {
    if (!FitsUnsigned(v, bits)) return Fail(pos, std::to_string(v) + " does not fit in " + std::to_string(bits) + " bits");
    w.Bits(static_cast<uint32_t>(v), bits);
    return true;
  }
  // Block fields: '{', then lines until '}'.
  bool Open() {
    Token t = Next();
    if (!t.IsPunct('{')) return FailAt(t, "expected '{'");
    return true;
  }
  // Skips blank lines; true when the next token closes the block (consumed).
  bool Closing() {
    lex_.SkipNewlines();
    if (Peek().IsPunct('}')) {
      Next();
      return true;
    }
    return false;
  }
  bool Field(std::string* name, SourcePos* pos) {
    lex_.SkipNewlines();
    Token t = Next();
    if (t.kind != TokenKind::Ident) return FailAt(t, "expected a field name");
    *name = t.text;
    *pos = t.pos;
    return true;
  }

  // ---- records ----
  bool Rect(MovieWriter& w) {
    int64_t v[4];
    SourcePos pos = Peek().pos;
    for (int64_t& x : v) {
      if (!Int(INT32_MIN, INT32_MAX, &x, "a coordinate")) return false;
    }
    int bits;
    if (!OptionalBits(SignedWidth({v[0], v[1], v[2], v[3]}), 31, &bits)) return false;
    w.FlushBits();
    w.Bits(static_cast<uint32_t>(bits), 5);
    for (int64_t x : v) {
      if (!Signed(w, x, bits, pos)) return false;
    }
    w.FlushBits();
    return true;
  }

  bool Matrix(MovieWriter& w) {
    SourcePos pos = Peek().pos;
    if (!Word("matrix")) return false;
    w.FlushBits();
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

  bool Cxform(MovieWriter& w, bool alpha) {
    SourcePos pos = Peek().pos;
    if (!Word("cxform")) return false;
    int terms = alpha ? 4 : 3;
    bool has[2] = {false, false};
    int64_t v[2][4] = {};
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
      for (int i = 0; has[part] && i < terms; ++i) minimal = std::max(minimal, SignedWidth({v[part][i]}));
    }
    int bits;
    if (!OptionalBits(minimal, 15, &bits)) return false;
    w.FlushBits();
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

  // ---- shapes ----
  // "fills [wide] { ... }" / "lines [wide] { ... }"
  bool StyleArray(MovieWriter& w, bool fills, bool alpha, bool morph) {
    if (!Word(fills ? "fills" : "lines")) return false;
    bool wide = false;
    if (Peek().IsIdent("wide")) {
      Next();
      wide = true;
    }
    if (!Open()) return false;
    MovieWriter items;
    int count = 0;
    while (!Closing()) {
      if (!(fills ? FillStyle(items, alpha, morph) : LineStyle(items, alpha, morph)) || !LineEnd()) return false;
      ++count;
    }
    if (count > 65535) return Fail(lex_.pos(), "more than 65535 styles");
    if (wide || count >= 255) {
      w.U8(255);
      w.U16(static_cast<uint32_t>(count));
    } else {
      w.U8(static_cast<uint32_t>(count));
    }
    w.Bytes(items.bytes());
    return true;
  }

  bool TypeOverride(int* type) {
    if (!Peek().IsIdent("type")) return true;
    Next();
    int64_t v;
    if (!Punct('=') || !Int(0, 255, &v, "a style type")) return false;
    *type = static_cast<int>(v);
    return true;
  }

  bool FillStyle(MovieWriter& w, bool alpha, bool morph) {
    lex_.SkipNewlines();
    Token t = Next();
    if (t.kind != TokenKind::Ident) return FailAt(t, "expected a fill style");
    int type;
    enum { Solid, Gradient, Bitmap } kind;
    if (t.text == "solid") kind = Solid, type = 0;
    else if (t.text == "linear") kind = Gradient, type = 0x10;
    else if (t.text == "radial") kind = Gradient, type = 0x12;
    else if (t.text == "gradient") kind = Gradient, type = 0x10;
    else if (t.text == "bitmap") kind = Bitmap, type = 0x40;
    else if (t.text == "clipped") kind = Bitmap, type = 0x41;
    else if (t.text == "bitmapfill") kind = Bitmap, type = 0x40;
    else return Fail(t.pos, "unknown fill style '" + t.text + "'");
    if (!TypeOverride(&type)) return false;
    bool ok = kind == Gradient ? (type & 0x10) : kind == Bitmap ? ((type & 0x40) && !(type & 0x10))
                                                                : !(type & 0x50);
    if (!ok) return Fail(t.pos, "type " + std::to_string(type) + " is not a " + t.text + " style");
    w.U8(static_cast<uint32_t>(type));
    if (kind == Solid) return Color(w, alpha) && (!morph || Color(w, alpha));
    if (kind == Bitmap) {
      int64_t id;
      return Int(0, 65535, &id, "a character id") && (w.U16(static_cast<uint32_t>(id)), true) && Matrix(w) &&
             (!morph || Matrix(w));
    }
    if (!Matrix(w) || (morph && !Matrix(w)) || !Word("stops")) return false;
    MovieWriter stops;
    int count = 0;
    while (!AtLineEnd()) {
      int64_t ratio;
      for (int end = 0; end < (morph ? 2 : 1); ++end) {
        if (!Int(0, 255, &ratio, "a ratio")) return false;
        stops.U8(static_cast<uint32_t>(ratio));
        if (!Color(stops, alpha)) return false;
      }
      ++count;
    }
    if (count > 255) return Fail(t.pos, "more than 255 gradient stops");
    w.U8(static_cast<uint32_t>(count));
    w.Bytes(stops.bytes());
    return true;
  }

  bool LineStyle(MovieWriter& w, bool alpha, bool morph) {
    int64_t width;
    lex_.SkipNewlines();
    if (!Int(0, 65535, &width, "a line width")) return false;
    w.U16(static_cast<uint32_t>(width));
    if (morph) {
      if (!Int(0, 65535, &width, "a line width")) return false;
      w.U16(static_cast<uint32_t>(width));
    }
    return Color(w, alpha) && (!morph || Color(w, alpha));
  }

  bool IndexBits(MovieWriter& w, int* fillBits, int* lineBits) {
    lex_.SkipNewlines();
    int64_t f, l;
    if (!Word("bits") || !Int(0, 15, &f, "fill index bits") || !Int(0, 15, &l, "line index bits")) return false;
    w.FlushBits();
    w.Bits(static_cast<uint32_t>(f), 4);
    w.Bits(static_cast<uint32_t>(l), 4);
    *fillBits = static_cast<int>(f);
    *lineBits = static_cast<int>(l);
    return LineEnd();
  }

  bool Edge(MovieWriter& w, const std::string& kind, SourcePos pos) {
    int values = kind == "curve" ? 4 : kind == "line" ? 2 : 1;
    int64_t v[4] = {};
    for (int i = 0; i < values; ++i) {
      if (!Int(INT32_MIN, INT32_MAX, &v[i], "an edge delta")) return false;
    }
    int bits;
    if (!OptionalBits(EdgeWidth({v[0], v[1], v[2], v[3]}), 17, &bits)) return false;
    if (bits < 2) return Fail(pos, "edges are at least 2 bits wide");
    if (bits > 17) return Fail(pos, "an edge delta needs more than 17 bits");
    w.Bits(1, 1);
    w.Bits(kind != "curve", 1);
    w.Bits(static_cast<uint32_t>(bits - 2), 4);
    if (kind == "line") w.Bits(1, 1);
    if (kind == "hline") w.Bits(0, 2);
    if (kind == "vline") w.Bits(1, 2);
    for (int i = 0; i < values; ++i) {
      if (!Signed(w, v[i], bits, pos)) return false;
    }
    return true;
  }

  bool Records(MovieWriter& w, int fillBits, int lineBits, bool alpha, bool styles) {
    lex_.SkipNewlines();
    if (!Word("records") || !Open()) return false;
    bool ended = false;
    for (;;) {
      if (Closing()) break;
      std::string name;
      SourcePos pos;
      if (!Field(&name, &pos)) return false;
      if (ended) return Fail(pos, "records follow the end record");
      if (name == "end") {
        w.Bits(0, 6);
        ended = true;
      } else if (name == "line" || name == "hline" || name == "vline" || name == "curve") {
        if (!Edge(w, name, pos)) return false;
      } else if (name == "style") {
        bool move = false, hasNew = false;
        int64_t x = 0, y = 0, f0 = -1, f1 = -1, line = -1;
        int moveBits = 0;
        while (!AtLineEnd() && !hasNew) {
          Token part = Next();
          if (part.IsIdent("move")) {
            if (!Int(INT32_MIN, INT32_MAX, &x) || !Int(INT32_MIN, INT32_MAX, &y) ||
                !OptionalBits(SignedWidth({x, y}), 31, &moveBits))
              return false;
            move = true;
          } else if (part.IsIdent("fill0")) {
            if (!Int(0, UINT32_MAX, &f0, "a fill index")) return false;
          } else if (part.IsIdent("fill1")) {
            if (!Int(0, UINT32_MAX, &f1, "a fill index")) return false;
          } else if (part.IsIdent("line")) {
            if (!Int(0, UINT32_MAX, &line, "a line index")) return false;
          } else if (part.IsIdent("new")) {
            if (!styles) return Fail(part.pos, "new styles are not allowed here");
            hasNew = true;
          } else {
            return FailAt(part, "expected move, fill0, fill1, line or new");
          }
        }
        int flags = (move ? 1 : 0) | (f0 >= 0 ? 2 : 0) | (f1 >= 0 ? 4 : 0) | (line >= 0 ? 8 : 0) | (hasNew ? 16 : 0);
        if (flags == 0) return Fail(pos, "a style record changes something: move, fill0, fill1, line or new");
        w.Bits(0, 1);
        w.Bits(static_cast<uint32_t>(flags), 5);
        if (move) {
          w.Bits(static_cast<uint32_t>(moveBits), 5);
          if (!Signed(w, x, moveBits, pos) || !Signed(w, y, moveBits, pos)) return false;
        }
        if (f0 >= 0 && !Unsigned(w, f0, fillBits, pos)) return false;
        if (f1 >= 0 && !Unsigned(w, f1, fillBits, pos)) return false;
        if (line >= 0 && !Unsigned(w, line, lineBits, pos)) return false;
        if (hasNew) {
          w.FlushBits();
          if (!Open()) return false;
          lex_.SkipNewlines();
          if (!StyleArray(w, true, alpha, false)) return false;
          lex_.SkipNewlines();
          if (!StyleArray(w, false, alpha, false)) return false;
          if (!IndexBits(w, &fillBits, &lineBits)) return false;
          if (!Closing()) return Fail(Peek().pos, "expected '}' after the new styles");
        }
      } else {
        return Fail(pos, "unknown shape record '" + name + "'");
      }
      if (!LineEnd()) return false;
    }
    if (!ended) return Fail(lex_.pos(), "shape records need an end record");
    w.FlushBits();
    return true;
  }

  bool Shape(MovieWriter& w, int code) {
    bool alpha = code == 32;
    int64_t id;
    if (!Int(0, 65535, &id, "a character id") || !Open()) return false;
    w.U16(static_cast<uint32_t>(id));
    int fb = 0, lb = 0;
    bool sawRecords = false;
    while (!Closing()) {
      std::string name;
      SourcePos pos;
      if (!Peek().IsIdent("records")) {
        if (!Field(&name, &pos)) return false;
      } else {
        name = "records";
      }
      if (name == "bounds") {
        if (!Rect(w)) return false;
      } else if (name == "fills" || name == "lines") {
        // StyleArray reads the word itself; hand it back.
        if (!StyleArrayAfterWord(w, name == "fills", alpha, false)) return false;
      } else if (name == "bits") {
        int64_t f, l;
        if (!Int(0, 15, &f) || !Int(0, 15, &l)) return false;
        w.Bits(static_cast<uint32_t>(f), 4);
        w.Bits(static_cast<uint32_t>(l), 4);
        fb = static_cast<int>(f);
        lb = static_cast<int>(l);
      } else if (name == "records") {
        if (!Records(w, fb, lb, alpha, true)) return false;
        sawRecords = true;
      } else if (name == "trailing") {
        if (!HexBytes(w)) return false;
      } else {
        return Fail(pos, "unknown shape field '" + name + "'");
      }
      if (!LineEnd()) return false;
    }
    if (!sawRecords) return Fail(lex_.pos(), "a shape needs its records");
    return true;
  }

  bool StyleArrayAfterWord(MovieWriter& w, bool fills, bool alpha, bool morph) {
    // Same as StyleArray once its leading word has been read.
    bool wide = false;
    if (Peek().IsIdent("wide")) {
      Next();
      wide = true;
    }
    if (!Open()) return false;
    MovieWriter items;
    int count = 0;
    while (!Closing()) {
      if (!(fills ? FillStyle(items, alpha, morph) : LineStyle(items, alpha, morph)) || !LineEnd()) return false;
      ++count;
    }
    if (count > 65535) return Fail(lex_.pos(), "more than 65535 styles");
    if (wide || count >= 255) {
      w.U8(255);
      w.U16(static_cast<uint32_t>(count));
    } else {
      w.U8(static_cast<uint32_t>(count));
    }
    w.Bytes(items.bytes());
    return true;
  }

  bool MorphShape(MovieWriter& w) {
    int64_t id;
    if (!Int(0, 65535, &id, "a character id") || !Open()) return false;
    w.U16(static_cast<uint32_t>(id));
    lex_.SkipNewlines();
    if (!Word("bounds") || !Rect(w) || !LineEnd()) return false;
    lex_.SkipNewlines();
    if (!Word("endbounds") || !Rect(w) || !LineEnd()) return false;
    MovieWriter rest;
    lex_.SkipNewlines();
    if (!StyleArray(rest, true, true, true) || !LineEnd()) return false;
    lex_.SkipNewlines();
    if (!StyleArray(rest, false, true, true) || !LineEnd()) return false;
    int fb, lb;
    lex_.SkipNewlines();
    if (!Word("start") || !Open() || !IndexBits(rest, &fb, &lb) || !Records(rest, fb, lb, true, false) || !LineEnd() || !Closing())
      return Fail(lex_.pos(), "expected the start records");
    size_t offset = rest.size();
    lex_.SkipNewlines();
    if (!Word("end") || !Open() || !IndexBits(rest, &fb, &lb) || !Records(rest, fb, lb, true, false) || !LineEnd() || !Closing())
      return Fail(lex_.pos(), "expected the end records");
    w.U32(static_cast<uint32_t>(offset));
    w.Bytes(rest.bytes());
    return Trailing(w);
  }

  // Optional `trailing [hex]` lines, then '}'.
  bool Trailing(MovieWriter& w) {
    while (!Closing()) {
      std::string name;
      SourcePos pos;
      if (!Field(&name, &pos)) return false;
      if (name != "trailing") return Fail(pos, "unexpected field '" + name + "'");
      if (!HexBytes(w) || !LineEnd()) return false;
    }
    return true;
  }

  bool Actions(MovieWriter& w, bool scriptShorthand = true) {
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

  bool SoundInfo(MovieWriter& w) {
    int64_t flags;
    if (!KeyInt("flags", 0, 255, &flags)) return false;
    w.U8(static_cast<uint32_t>(flags));
    int64_t v;
    if (flags & 0x01) {
      if (!KeyInt("in", 0, UINT32_MAX, &v)) return false;
      w.U32(static_cast<uint32_t>(v));
    }
    if (flags & 0x02) {
      if (!KeyInt("out", 0, UINT32_MAX, &v)) return false;
      w.U32(static_cast<uint32_t>(v));
    }
    if (flags & 0x04) {
      if (!KeyInt("loops", 0, 65535, &v)) return false;
      w.U16(static_cast<uint32_t>(v));
    }
    if (flags & 0x08) {
      if (!Word("envelope")) return false;
      MovieWriter points;
      int count = 0;
      while (!AtLineEnd()) {
        int64_t pos, left, right;
        if (!Int(0, UINT32_MAX, &pos) || !Punct(':') || !Int(0, 65535, &left) || !Punct(':') || !Int(0, 65535, &right))
          return false;
        points.U32(static_cast<uint32_t>(pos));
        points.U16(static_cast<uint32_t>(left));
        points.U16(static_cast<uint32_t>(right));
        ++count;
      }
      if (count > 255) return Fail(lex_.pos(), "more than 255 envelope points");
      w.U8(static_cast<uint32_t>(count));
      w.Bytes(points.bytes());
    }
    return true;
  }

  bool ButtonRecord(MovieWriter& w, const std::string& name, SourcePos pos, bool two, bool* ended) {
    if (*ended) return Fail(pos, "button records follow the end record");
    if (name == "end") {
      w.U8(0);
      *ended = true;
      return true;
    }
    if (name != "record") return Fail(pos, "expected a button record or end");
    int64_t flags, id, layer;
    if (!Int(1, 255, &flags, "record flags") || !KeyInt("id", 0, 65535, &id) || !KeyInt("layer", 0, 65535, &layer))
      return false;
    w.U8(static_cast<uint32_t>(flags));
    w.U16(static_cast<uint32_t>(id));
    w.U16(static_cast<uint32_t>(layer));
    return Matrix(w) && (!two || Cxform(w, true));
  }

  bool Glyph(MovieWriter& w) {
    if (!Open()) return false;
    int fb, lb;
    if (!IndexBits(w, &fb, &lb) || !Records(w, fb, lb, false, false) || !LineEnd() || !Closing())
      return Fail(lex_.pos(), "expected a glyph: bits, records");
    return true;
  }

  bool Font(MovieWriter& w) {
    int64_t id;
    if (!Int(0, 65535, &id, "a character id") || !Open()) return false;
    w.U16(static_cast<uint32_t>(id));
    std::vector<std::vector<uint8_t>> glyphs;
    while (!Closing()) {
      std::string name;
      SourcePos pos;
      if (!Field(&name, &pos)) return false;
      if (name != "glyph") return Fail(pos, "expected glyph");
      MovieWriter g;
      if (!Glyph(g) || !LineEnd()) return false;
      glyphs.push_back(g.Take());
    }
    size_t offset = 2 * glyphs.size();
    for (const auto& g : glyphs) {
      if (offset > 65535) return Fail(lex_.pos(), "glyph offsets exceed 16 bits");
      w.U16(static_cast<uint32_t>(offset));
      offset += g.size();
    }
    for (const auto& g : glyphs) w.Bytes(g);
    return true;
  }

  bool Font2(MovieWriter& w) {
    int64_t id, flags, language;
    std::string name;
    if (!Int(0, 65535, &id, "a character id") || !Open()) return false;
    lex_.SkipNewlines();
    if (!Word("flags") || !Int(0, 255, &flags) || !LineEnd()) return false;
    lex_.SkipNewlines();
    if (!Word("language") || !Int(0, 255, &language) || !LineEnd()) return false;
    lex_.SkipNewlines();
    if (!Word("name") || !Str(&name) || !LineEnd()) return false;
    if (name.size() > 255) return Fail(lex_.pos(), "a font name has at most 255 bytes");
    bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
    std::vector<std::vector<uint8_t>> glyphs;
    std::vector<int64_t> codes;
    MovieWriter layout;
    bool sawLayout = false;
    MovieWriter trailing;
    while (!Closing()) {
      std::string field;
      SourcePos pos;
      if (!Field(&field, &pos)) return false;
      if (field == "glyph") {
        MovieWriter g;
        if (!Glyph(g)) return false;
        glyphs.push_back(g.Take());
      } else if (field == "codes") {
        while (!AtLineEnd()) {
          int64_t c;
          if (!Int(0, wideCodes ? 65535 : 255, &c, "a character code")) return false;
          codes.push_back(c);
        }
      } else if (field == "layout") {
        if (!Layout(layout, wideCodes)) return false;
        sawLayout = true;
      } else if (field == "trailing") {
        if (!HexBytes(trailing)) return false;
      } else {
        return Fail(pos, "unknown font field '" + field + "'");
      }
      if (!LineEnd()) return false;
    }
    if (codes.size() != glyphs.size()) return Fail(lex_.pos(), "a font needs one code per glyph");
    if (sawLayout != ((flags & 0x80) != 0)) return Fail(lex_.pos(), "flag 0x80 and a layout block go together");
    w.U16(static_cast<uint32_t>(id));
    w.U8(static_cast<uint32_t>(flags));
    w.U8(static_cast<uint32_t>(language));
    w.U8(static_cast<uint32_t>(name.size()));
    w.Bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    if (glyphs.size() > 65535) return Fail(lex_.pos(), "too many glyphs");
    w.U16(static_cast<uint32_t>(glyphs.size()));
    size_t offset = (glyphs.size() + 1) * (wideOffsets ? 4 : 2);
    for (size_t i = 0; i <= glyphs.size(); ++i) {
      if (!wideOffsets && offset > 65535) return Fail(lex_.pos(), "glyph offsets need flag 0x08");
      if (wideOffsets) w.U32(static_cast<uint32_t>(offset));
      else w.U16(static_cast<uint32_t>(offset));
      if (i < glyphs.size()) offset += glyphs[i].size();
    }
    for (const auto& g : glyphs) w.Bytes(g);
    for (int64_t c : codes) {
      if (wideCodes) w.U16(static_cast<uint32_t>(c));
      else w.U8(static_cast<uint32_t>(c));
    }
    w.Bytes(layout.bytes());
    w.Bytes(trailing.bytes());
    return true;
  }

  bool Layout(MovieWriter& w, bool wideCodes) {
    if (!Open()) return false;
    int64_t v;
    for (const char* key : {"ascent", "descent"}) {
      lex_.SkipNewlines();
      if (!Word(key) || !Int(0, 65535, &v) || !LineEnd()) return false;
      w.U16(static_cast<uint32_t>(v));
    }
    lex_.SkipNewlines();
    if (!Word("leading") || !Int(-32768, 32767, &v) || !LineEnd()) return false;
    w.U16(static_cast<uint32_t>(v) & 0xFFFF);
    MovieWriter bounds, kerning;
    int kerningCount = 0;
    while (!Closing()) {
      std::string field;
      SourcePos pos;
      if (!Field(&field, &pos)) return false;
      if (field == "advances") {
        while (!AtLineEnd()) {
          if (!Int(-32768, 32767, &v, "an advance")) return false;
          w.U16(static_cast<uint32_t>(v) & 0xFFFF);
        }
      } else if (field == "bounds") {
        if (!Rect(bounds)) return false;
      } else if (field == "kerning") {
        int64_t a, b;
        int64_t hi = wideCodes ? 65535 : 255;
        if (!Int(0, hi, &a) || !Int(0, hi, &b) || !Int(-32768, 32767, &v)) return false;
        if (wideCodes) {
          kerning.U16(static_cast<uint32_t>(a));
          kerning.U16(static_cast<uint32_t>(b));
        } else {
          kerning.U8(static_cast<uint32_t>(a));
          kerning.U8(static_cast<uint32_t>(b));
        }
        kerning.U16(static_cast<uint32_t>(v) & 0xFFFF);
        ++kerningCount;
      } else {
        return Fail(pos, "unknown layout field '" + field + "'");
      }
      if (!LineEnd()) return false;
    }
    w.Bytes(bounds.bytes());
    w.U16(static_cast<uint32_t>(kerningCount));
    w.Bytes(kerning.bytes());
    return true;
  }

  bool FontInfo(MovieWriter& w, bool two) {
    int64_t id, flags, language = 0;
    std::string name;
    if (!Int(0, 65535, &id, "a character id") || !Open()) return false;
    lex_.SkipNewlines();
    if (!Word("name") || !Str(&name) || !LineEnd()) return false;
    if (name.size() > 255) return Fail(lex_.pos(), "a font name has at most 255 bytes");
    lex_.SkipNewlines();
    if (!Word("flags") || !Int(0, 255, &flags) || !LineEnd()) return false;
    if (two) {
      lex_.SkipNewlines();
      if (!Word("language") || !Int(0, 255, &language) || !LineEnd()) return false;
    }
    w.U16(static_cast<uint32_t>(id));
    w.U8(static_cast<uint32_t>(name.size()));
    w.Bytes(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    w.U8(static_cast<uint32_t>(flags));
    if (two) w.U8(static_cast<uint32_t>(language));
    lex_.SkipNewlines();
    if (!Word("codes")) return false;
    while (!AtLineEnd()) {
      int64_t c;
      if (!Int(0, (flags & 1) ? 65535 : 255, &c, "a character code")) return false;
      if (flags & 1) w.U16(static_cast<uint32_t>(c));
      else w.U8(static_cast<uint32_t>(c));
    }
    return Trailing(w);
  }

  bool Text(MovieWriter& w, bool alpha) {
    int64_t id;
    if (!Int(0, 65535, &id, "a character id") || !Open()) return false;
    w.U16(static_cast<uint32_t>(id));
    lex_.SkipNewlines();
    if (!Word("bounds") || !Rect(w) || !LineEnd()) return false;
    lex_.SkipNewlines();
    if (!Matrix(w) || !LineEnd()) return false;
    int64_t glyphBits, advanceBits;
    lex_.SkipNewlines();
    if (!Word("bits") || !Int(0, 32, &glyphBits) || !Int(0, 32, &advanceBits) || !LineEnd()) return false;
    w.U8(static_cast<uint32_t>(glyphBits));
    w.U8(static_cast<uint32_t>(advanceBits));
    bool ended = false;
    while (!Closing()) {
      std::string field;
      SourcePos pos;
      if (!Field(&field, &pos)) return false;
      if (field == "trailing") {
        if (!HexBytes(w) || !LineEnd()) return false;
        continue;
      }
      if (ended) return Fail(pos, "text records follow the end record");
      if (field == "end") {
        w.U8(0);
        ended = true;
      } else if (field == "record") {
        int64_t flags, v;
        if (!KeyInt("flags", 1, 255, &flags)) return false;
        w.U8(static_cast<uint32_t>(flags));
        int64_t height = 0;
        if (flags & 0x08) {
          if (!KeyInt("font", 0, 65535, &v)) return false;
          w.U16(static_cast<uint32_t>(v));
        }
        if (flags & 0x04) {
          if (!Word("color") || !Punct('=') || !Color(w, alpha)) return false;
        }
        if (flags & 0x01) {
          if (!KeyInt("x", -32768, 32767, &v)) return false;
          w.U16(static_cast<uint32_t>(v) & 0xFFFF);
        }
        if (flags & 0x02) {
          if (!KeyInt("y", -32768, 32767, &v)) return false;
          w.U16(static_cast<uint32_t>(v) & 0xFFFF);
        }
        if (flags & 0x08) {
          if (!KeyInt("height", 0, 65535, &height)) return false;
          w.U16(static_cast<uint32_t>(height));
        }
        if (!Word("glyphs")) return false;
        MovieWriter bits;
        int count = 0;
        while (!AtLineEnd()) {
          int64_t g, a;
          SourcePos gp = Peek().pos;
          if (!Int(0, UINT32_MAX, &g, "a glyph index") || !Punct(':') || !Int(INT32_MIN, INT32_MAX, &a, "an advance"))
            return false;
          if (!Unsigned(bits, g, static_cast<int>(glyphBits), gp) || !Signed(bits, a, static_cast<int>(advanceBits), gp))
            return false;
          ++count;
        }
        if (count > 255) return Fail(pos, "more than 255 glyphs in one record");
        bits.FlushBits();
        w.U8(static_cast<uint32_t>(count));
        w.Bytes(bits.bytes());
      } else {
        return Fail(pos, "unknown text field '" + field + "'");
      }
      if (!LineEnd()) return false;
    }
    if (!ended) return Fail(lex_.pos(), "text records need an end record");
    return true;
  }

  bool EditText(MovieWriter& w) {
    int64_t id, flags, v;
    if (!Int(0, 65535, &id, "a character id") || !Open()) return false;
    w.U16(static_cast<uint32_t>(id));
    lex_.SkipNewlines();
    if (!Word("bounds") || !Rect(w) || !LineEnd()) return false;
    lex_.SkipNewlines();
    if (!Word("flags") || !Int(0, 65535, &flags) || !LineEnd()) return false;
    w.U16(static_cast<uint32_t>(flags));
    auto field = [&](const char* key) {
      lex_.SkipNewlines();
      return Word(key);
    };
    if (flags & 0x0001) {
      if (!field("font") || !Int(0, 65535, &v)) return false;
      w.U16(static_cast<uint32_t>(v));
      if (!Int(0, 65535, &v) || !LineEnd()) return false;
      w.U16(static_cast<uint32_t>(v));
    }
    if ((flags & 0x0004) && (!field("color") || !Color(w, true) || !LineEnd())) return false;
    if (flags & 0x0002) {
      if (!field("maxlength") || !Int(0, 65535, &v) || !LineEnd()) return false;
      w.U16(static_cast<uint32_t>(v));
    }
    if (flags & 0x2000) {
      if (!field("layout") || !Int(0, 255, &v)) return false;
      w.U8(static_cast<uint32_t>(v));
      for (int i = 0; i < 3; ++i) {
        if (!Int(0, 65535, &v)) return false;
        w.U16(static_cast<uint32_t>(v));
      }
      if (!Int(-32768, 32767, &v) || !LineEnd()) return false;
      w.U16(static_cast<uint32_t>(v) & 0xFFFF);
    }
    if (!field("variable") || !CString(w) || !LineEnd()) return false;
    if ((flags & 0x0080) && (!field("text") || !CString(w) || !LineEnd())) return false;
    return Trailing(w);
  }

  bool PlaceObject2(MovieWriter& w) {
    if (!Open()) return false;
    int flags = 0;
    MovieWriter fields;
    int64_t depth = -1, v;
    std::map<std::string, MovieWriter> parts;
    MovieWriter trailing;
    while (!Closing()) {
      std::string name;
      SourcePos pos;
      if (Peek().IsIdent("matrix") || Peek().IsIdent("cxform")) {
        name = Peek().text;
        pos = Peek().pos;
      } else if (!Field(&name, &pos)) {
        return false;
      }
      if (name == "move") {
        flags |= 0x01;
      } else if (name == "depth") {
        if (!Int(0, 65535, &depth)) return false;
      } else if (name == "id") {
        if (!Int(0, 65535, &v)) return false;
        parts["id"].U16(static_cast<uint32_t>(v));
        flags |= 0x02;
      } else if (name == "matrix") {
        if (!Matrix(parts["matrix"])) return false;
        flags |= 0x04;
      } else if (name == "cxform") {
        if (!Cxform(parts["cxform"], true)) return false;
        flags |= 0x08;
      } else if (name == "ratio") {
        if (!Int(0, 65535, &v)) return false;
        parts["ratio"].U16(static_cast<uint32_t>(v));
        flags |= 0x10;
      } else if (name == "name") {
        if (!CString(parts["name"])) return false;
        flags |= 0x20;
      } else if (name == "clipdepth") {
        if (!Int(0, 65535, &v)) return false;
        parts["clipdepth"].U16(static_cast<uint32_t>(v));
        flags |= 0x40;
      } else if (name == "clipactions") {
        if (!ClipActions(parts["clipactions"])) return false;
        flags |= 0x80;
      } else if (name == "trailing") {
        if (!HexBytes(trailing)) return false;
      } else {
        return Fail(pos, "unknown PlaceObject2 field '" + name + "'");
      }
      if (!LineEnd()) return false;
    }
    if (depth < 0) return Fail(lex_.pos(), "PlaceObject2 needs a depth");
    w.U8(static_cast<uint32_t>(flags));
    w.U16(static_cast<uint32_t>(depth));
    for (const char* key : {"id", "matrix", "cxform", "ratio", "name", "clipdepth", "clipactions"}) {
      auto found = parts.find(key);
      if (found != parts.end()) w.Bytes(found->second.bytes());
    }
    w.Bytes(trailing.bytes());
    return true;
  }

  bool ClipActions(MovieWriter& w) {
    bool wide = version_ >= 6;
    int64_t reserved, all;
    if (!KeyInt("reserved", 0, 65535, &reserved) || !KeyInt("all", 0, wide ? UINT32_MAX : 65535, &all) || !Open())
      return false;
    w.U16(static_cast<uint32_t>(reserved));
    if (wide) w.U32(static_cast<uint32_t>(all));
    else w.U16(static_cast<uint32_t>(all));
    while (!Closing()) {
      std::string name;
      SourcePos pos;
      if (!Field(&name, &pos)) return false;
      if (name != "event") return Fail(pos, "expected event");
      int64_t events, key = -1;
      if (!Int(1, wide ? UINT32_MAX : 65535, &events, "event flags")) return false;
      if (Peek().IsIdent("key")) {
        Next();
        if (!Punct('=') || !Int(0, 255, &key)) return false;
      }
      if ((key >= 0) != ((events & 0x20000) != 0)) return Fail(pos, "key=N goes with the key-press event 0x20000");
      MovieWriter body;
      if (key >= 0) body.U8(static_cast<uint32_t>(key));
      if (!Actions(body) || !LineEnd()) return false;
      if (wide) w.U32(static_cast<uint32_t>(events));
      else w.U16(static_cast<uint32_t>(events));
      w.U32(static_cast<uint32_t>(body.size()));
      w.Bytes(body.bytes());
    }
    if (wide) w.U32(0);
    else w.U16(0);
    return true;
  }

  bool Button2(MovieWriter& w) {
    int64_t id, menu;
    if (!Int(0, 65535, &id, "a character id") || !Open()) return false;
    lex_.SkipNewlines();
    if (!Word("menu") || !Int(0, 255, &menu) || !LineEnd()) return false;
    MovieWriter records;
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> actions;
    bool ended = false;
    while (!Closing()) {
      std::string name;
      SourcePos pos;
      if (!Field(&name, &pos)) return false;
      if (name == "action") {
        int64_t conditions;
        MovieWriter a;
        if (!KeyInt("conditions", 0, 65535, &conditions) || !Actions(a)) return false;
        actions.emplace_back(conditions, a.Take());
      } else if (!ButtonRecord(records, name, pos, true, &ended)) {
        return false;
      }
      if (!LineEnd()) return false;
    }
    if (!ended) return Fail(lex_.pos(), "button records need an end record");
    w.U16(static_cast<uint32_t>(id));
    w.U8(static_cast<uint32_t>(menu));
    size_t offset = actions.empty() ? 0 : 2 + records.size();
    if (offset > 65535) return Fail(lex_.pos(), "button records longer than 65535 bytes");
    w.U16(static_cast<uint32_t>(offset));
    w.Bytes(records.bytes());
    for (size_t i = 0; i < actions.size(); ++i) {
      size_t size = 4 + actions[i].second.size();
      bool last = i + 1 == actions.size();
      if (!last && size > 65535) return Fail(lex_.pos(), "a condition action longer than 65535 bytes");
      w.U16(last ? 0 : static_cast<uint32_t>(size));
      w.U16(static_cast<uint32_t>(actions[i].first));
      w.Bytes(actions[i].second);
    }
    return true;
  }

  bool Sprite(MovieWriter& w) {
    int64_t id, frames;
    if (!Int(0, 65535, &id, "a character id") || !KeyInt("frames", 0, 65535, &frames) || !Open()) return false;
    w.U16(static_cast<uint32_t>(id));
    w.U16(static_cast<uint32_t>(frames));
    int shows = 0;
    return TagList(w, true, &shows);
  }

  TextLexer& lex_;
  int version_;
  std::string* error_;
};

bool MovieParser::TagBody(int code, MovieWriter& w) {
  if (Peek().IsIdent("raw")) {
    Next();
    return HexBytes(w);
  }
  int64_t a, b;
  auto oneLiner = [&]() {
    if (Peek().IsIdent("trailing")) {
      Next();
      return HexBytes(w);
    }
    return true;
  };
  auto simpleBlock = [&](const std::vector<std::pair<const char*, std::function<bool()>>>& fields) {
    if (!Open()) return false;
    for (const auto& [name, read] : fields) {
      lex_.SkipNewlines();
      if (!Word(name) || !read() || !LineEnd()) return false;
    }
    return Trailing(w);
  };
  auto u16 = [&](int64_t lo = 0, int64_t hi = 65535) {
    return [&, lo, hi] {
      int64_t v;
      if (!Int(lo, hi, &v)) return false;
      w.U16(static_cast<uint32_t>(v));
      return true;
    };
  };
  auto u8 = [&] {
    int64_t v;
    if (!Int(0, 255, &v)) return false;
    w.U8(static_cast<uint32_t>(v));
    return true;
  };
  auto hex = [&] { return HexBytes(w); };
  auto idThenBlock = [&]() {
    if (!Int(0, 65535, &a, "a character id")) return false;
    w.U16(static_cast<uint32_t>(a));
    return true;
  };
  switch (code) {
    case 0:
    case 1:
      return oneLiner();
    case 2: case 22: case 32:
      return Shape(w, code);
    case 3:
    case 28:
      if (!Int(0, 65535, &a)) return false;
      w.U16(static_cast<uint32_t>(a));
      return oneLiner();
    case 4:
      if (!Open()) return false;
      lex_.SkipNewlines();
      if (!Word("id") || !Int(0, 65535, &a) || !LineEnd()) return false;
      lex_.SkipNewlines();
      if (!Word("depth") || !Int(0, 65535, &b) || !LineEnd()) return false;
      w.U16(static_cast<uint32_t>(a));
      w.U16(static_cast<uint32_t>(b));
      lex_.SkipNewlines();
      if (!Matrix(w) || !LineEnd()) return false;
      lex_.SkipNewlines();
      if (Peek().IsIdent("cxform") && (!Cxform(w, false) || !LineEnd())) return false;
      return Trailing(w);
    case 5:
      if (!Int(0, 65535, &a) || !Int(0, 65535, &b)) return false;
      w.U16(static_cast<uint32_t>(a));
      w.U16(static_cast<uint32_t>(b));
      return oneLiner();
    case 6: case 21:
      return idThenBlock() && simpleBlock({{"jpeg", hex}});
    case 7: {
      if (!idThenBlock() || !Open()) return false;
      bool ended = false;
      for (;;) {
        std::string name;
        SourcePos pos;
        if (Closing()) return Fail(lex_.pos(), "DefineButton needs its actions");
        if (!Field(&name, &pos)) return false;
        if (name == "actions") {
          if (!ended) return Fail(pos, "button records need an end record before the actions");
          if (!Actions(w) || !LineEnd() || !Closing()) return Fail(lex_.pos(), "expected '}' after the actions");
          return true;
        }
        if (!ButtonRecord(w, name, pos, false, &ended) || !LineEnd()) return false;
      }
    }
    case 8:
      return simpleBlock({{"jpeg", hex}});
    case 9:
      return Color(w, false) && oneLiner();
    case 10:
      return Font(w);
    case 11: case 33:
      return Text(w, code == 33);
    case 12:
      return Actions(w);
    case 13: case 62:
      return FontInfo(w, code == 62);
    case 14: {
      if (!idThenBlock() || !Open()) return false;
      int64_t format, samples;
      lex_.SkipNewlines();
      if (!Word("format") || !Int(0, 255, &format) || !LineEnd()) return false;
      lex_.SkipNewlines();
      if (!Word("samples") || !Int(0, UINT32_MAX, &samples) || !LineEnd()) return false;
      w.U8(static_cast<uint32_t>(format));
      w.U32(static_cast<uint32_t>(samples));
      if ((format >> 4) == 2) {
        lex_.SkipNewlines();
        if (!Word("seek") || !Int(0, 65535, &a) || !LineEnd()) return false;
        w.U16(static_cast<uint32_t>(a));
      }
      lex_.SkipNewlines();
      if (!Word("data") || !HexBytes(w) || !LineEnd()) return false;
      return Trailing(w);
    }
    case 15:
      if (!Open()) return false;
      lex_.SkipNewlines();
      if (!Word("sound") || !Int(0, 65535, &a)) return false;
      w.U16(static_cast<uint32_t>(a));
      if (!SoundInfo(w) || !LineEnd()) return false;
      return Trailing(w);
    case 17:
      if (!idThenBlock() || !Open()) return false;
      for (int i = 0; i < 4; ++i) {
        lex_.SkipNewlines();
        if (!Word("sound") || !Int(0, 65535, &a)) return false;
        w.U16(static_cast<uint32_t>(a));
        if (a != 0 && !SoundInfo(w)) return false;
        if (!LineEnd()) return false;
      }
      return Trailing(w);
    case 18: case 45: {
      if (!Open()) return false;
      int64_t playback, stream, samples;
      lex_.SkipNewlines();
      if (!Word("playback") || !Int(0, 255, &playback) || !LineEnd()) return false;
      lex_.SkipNewlines();
      if (!Word("stream") || !Int(0, 255, &stream) || !LineEnd()) return false;
      lex_.SkipNewlines();
      if (!Word("samples") || !Int(0, 65535, &samples) || !LineEnd()) return false;
      w.U8(static_cast<uint32_t>(playback));
      w.U8(static_cast<uint32_t>(stream));
      w.U16(static_cast<uint32_t>(samples));
      if ((stream >> 4) == 2) {
        lex_.SkipNewlines();
        if (!Word("latency") || !Int(0, 65535, &a) || !LineEnd()) return false;
        w.U16(static_cast<uint32_t>(a));
      }
      return Trailing(w);
    }
    case 19:
      return Word("data") && HexBytes(w);
    case 20: case 36: {
      if (!idThenBlock() || !Open()) return false;
      int64_t format, width, height;
      lex_.SkipNewlines();
      if (!Word("format") || !Int(0, 255, &format) || !LineEnd()) return false;
      lex_.SkipNewlines();
      if (!Word("size") || !Int(0, 65535, &width) || !Int(0, 65535, &height) || !LineEnd()) return false;
      w.U8(static_cast<uint32_t>(format));
      w.U16(static_cast<uint32_t>(width));
      w.U16(static_cast<uint32_t>(height));
      if (format == 3) {
        lex_.SkipNewlines();
        if (!Word("colors") || !Int(1, 256, &a) || !LineEnd()) return false;
        w.U8(static_cast<uint32_t>(a - 1));
      }
      lex_.SkipNewlines();
      if (!Word("zlib") || !HexBytes(w) || !LineEnd()) return false;
      return Trailing(w);
    }
    case 23:
      if (!idThenBlock() || !Open()) return false;
      while (!Closing()) {
        lex_.SkipNewlines();
        if (!Cxform(w, false) || !LineEnd()) return false;
      }
      return true;
    case 26:
      return PlaceObject2(w);
    case 34:
      return Button2(w);
    case 35: {
      if (!idThenBlock() || !Open()) return false;
      MovieWriter jpeg;
      lex_.SkipNewlines();
      if (!Word("jpeg") || !HexBytes(jpeg) || !LineEnd()) return false;
      w.U32(static_cast<uint32_t>(jpeg.size()));
      w.Bytes(jpeg.bytes());
      lex_.SkipNewlines();
      if (!Word("alpha") || !HexBytes(w) || !LineEnd()) return false;
      return Trailing(w);
    }
    case 37:
      return EditText(w);
    case 39:
      return Sprite(w);
    case 43:
      return CString(w) && oneLiner();
    case 46:
      return MorphShape(w);
    case 48:
      return Font2(w);
    case 56: case 57: {
      if (!Open()) return false;
      if (code == 57) {
        lex_.SkipNewlines();
        if (!Word("url") || !CString(w) || !LineEnd()) return false;
      }
      MovieWriter assets, trailing;
      int count = 0;
      while (!Closing()) {
        std::string name;
        SourcePos pos;
        if (!Field(&name, &pos)) return false;
        if (name == "asset") {
          if (!Int(0, 65535, &a)) return false;
          assets.U16(static_cast<uint32_t>(a));
          if (!CString(assets)) return false;
          ++count;
        } else if (name == "trailing") {
          if (!HexBytes(trailing)) return false;
        } else {
          return Fail(pos, "expected asset");
        }
        if (!LineEnd()) return false;
      }
      if (count > 65535) return Fail(lex_.pos(), "more than 65535 assets");
      w.U16(static_cast<uint32_t>(count));
      w.Bytes(assets.bytes());
      w.Bytes(trailing.bytes());
      return true;
    }
    case 59:
      return idThenBlock() && Actions(w);
    case 60:
      return idThenBlock() && simpleBlock({{"frames", u16()},
                                           {"size", [&] { return u16()() && u16()(); }},
                                           {"flags", u8},
                                           {"codec", u8}});
    case 61:
      return idThenBlock() && simpleBlock({{"frame", u16()}, {"data", hex}});
    default:
      return HexBytes(w);
  }
}

bool MovieParser::TagList(MovieWriter& out, bool nested, int* showFrames) {
  for (;;) {
    lex_.SkipNewlines();
    const Token& t = Peek();
    if (t.kind == TokenKind::End) {
      if (nested) return Fail(t.pos, "missing '}' at the end of the sprite");
      return true;
    }
    if (t.IsPunct('}')) {
      if (!nested) return Fail(t.pos, "unexpected '}'");
      Next();
      return true;
    }
    Token name = Next();
    if (name.kind != TokenKind::Ident) return FailAt(name, "expected a tag name");
    if (name.text == "garbage") {
      if (!HexBytes(out) || !LineEnd()) return false;
      continue;
    }
    int code;
    if (name.text == "tag") {
      int64_t c;
      if (!Int(0, 1023, &c, "a tag code")) return false;
      code = static_cast<int>(c);
    } else {
      code = TagCodeByName(name.text);
      if (code < 0) return Fail(name.pos, "unknown tag '" + name.text + "'");
    }
    TagForm form = TagForm::Auto;
    if (Peek().IsIdent("long") || Peek().IsIdent("short")) {
      form = Next().text == "long" ? TagForm::Long : TagForm::Short;
    }
    MovieWriter body;
    if (name.text == "tag") {
      if (!HexBytes(body)) return false;
    } else if (!TagBody(code, body)) {
      return false;
    }
    if (!LineEnd()) return false;
    if (form == TagForm::Auto && AlwaysLongHeader(code)) form = TagForm::Long;
    if (form == TagForm::Short && body.size() >= 63) return Fail(name.pos, "a short tag header holds at most 62 bytes");
    if (body.size() > 0x7FFFFFFF) return Fail(name.pos, "tag too long");
    MovieBuilder::WriteTag(out, code, body.bytes(), form);
    if (code == 1) ++*showFrames;
  }
}

bool MovieParser::Movie(MovieAssembly* result) {
  lex_.SkipNewlines();
  Token t = Next();
  if (!t.IsIdent("movie")) return FailAt(t, "a movie text starts with 'movie KVQ' or 'movie ZVQ'");
  Token sig = Next();
  if (!sig.IsIdent("KVQ") && !sig.IsIdent("ZVQ")) return FailAt(sig, "expected KVQ or ZVQ");
  bool compressed = sig.text == "ZVQ";
  int64_t version = 6, level = 9;
  while (!AtLineEnd()) {
    Token key = Next();
    int64_t* target = key.IsIdent("version") ? &version : key.IsIdent("level") ? &level : nullptr;
    if (!target) return FailAt(key, "expected version=N or level=N");
    if (!Punct('=') || !Int(0, key.text == "version" ? 255 : 9, target)) return false;
  }
  version_ = static_cast<int>(version);
  int64_t length = -1, rate = 0x0C00, frames = -1;
  MovieWriter body;
  bool sawFrame = false, noHeader = false;
  // Header lines, in any order, before the first tag.
  for (;;) {
    lex_.SkipNewlines();
    const Token& p = Peek();
    if (p.IsIdent("header")) {  // `header none`: a damaged movie without a movie header
      Next();
      if (!Word("none") || !LineEnd()) return false;
      noHeader = true;
    } else if (p.IsIdent("length")) {
      Next();
      if (!Int(0, UINT32_MAX, &length) || !LineEnd()) return false;
    } else if (p.IsIdent("frame")) {
      Next();
      if (!Rect(body) || !LineEnd()) return false;
      sawFrame = true;
    } else if (p.IsIdent("rate")) {
      Next();
      double r;
      if (!Real(&r) || !LineEnd()) return false;
      double raw = std::round(r * 256.0);
      if (raw < 0 || raw > 65535) return Fail(p.pos, "rate out of range 0..255.99");
      rate = static_cast<int64_t>(raw);
    } else if (p.IsIdent("frames")) {
      Next();
      if (!Int(0, 65535, &frames) || !LineEnd()) return false;
    } else {
      break;
    }
  }
  if (!sawFrame) body.WriteRect(vesper::Rect{0, 550 * kTwipsPerPixel, 0, 400 * kTwipsPerPixel});
  MovieWriter tags;
  int showFrames = 0;
  if (!TagList(tags, false, &showFrames)) return false;
  body.U16(static_cast<uint32_t>(rate));
  // The frame count goes after the rate; the tags follow.
  MovieWriter whole;
  if (!noHeader) {
    whole.Bytes(body.bytes());
    whole.U16(static_cast<uint32_t>(frames >= 0 ? frames : showFrames));
  }
  whole.Bytes(tags.bytes());
  uint64_t total = 8 + whole.size();
  if (total > static_cast<uint64_t>(kMaxMovieBytes)) return Fail(lex_.pos(), "movie too large");
  MovieWriter file;
  file.U8(compressed ? 'Z' : 'K');
  file.U8('V');
  file.U8('Q');
  file.U8(static_cast<uint32_t>(version));
  file.U32(static_cast<uint32_t>(length >= 0 ? length : static_cast<int64_t>(total)));
  if (compressed) file.Bytes(ZlibCompress(whole.bytes().data(), whole.size(), static_cast<int>(level)));
  else file.Bytes(whole.bytes());
  result->bytes = file.Take();
  return true;
}

}  // namespace

MovieAssembly AssembleMovie(std::string_view text) {
  MovieAssembly result;
  TextLexer lex(text);
  MovieParser parser(lex, 6, &result.error);
  result.ok = parser.Movie(&result);
  if (!result.ok) result.bytes.clear();
  return result;
}

MovieAssembly AssembleScriptMovie(std::string_view script, int version) {
  MovieAssembly result;
  ScriptOptions options;
  options.version = version;
  options.appendEnd = true;
  ScriptResult compiled = CompileScript(script, options);
  if (!compiled.ok) {
    result.error = compiled.error;
    return result;
  }
  MovieBuilder::Options movie;
  movie.version = version;
  MovieBuilder builder(movie);
  builder.DoAction(compiled.bytes).ShowFrame();
  result.bytes = builder.Build();
  result.ok = true;
  return result;
}

bool AssembleTagBody(int code, std::string_view fieldsText, int version, std::vector<uint8_t>* body,
                     std::string* error) {
  TextLexer lex(fieldsText);
  MovieParser parser(lex, version, error);
  MovieWriter w;
  if (!parser.TagBody(code, w)) return false;
  lex.SkipNewlines();
  if (lex.Peek().kind != TokenKind::End) {
    *error = FormatError(lex.Peek().pos, "unexpected text after the tag");
    return false;
  }
  *body = w.Take();
  return true;
}

}  // namespace vesper::tools
