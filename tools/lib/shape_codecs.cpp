// Codecs of shapes and morph shapes, and the shape records glyphs share.
#include "lib/shape_codecs.h"

#include "lib/field_codecs.h"
#include "lib/movie_text_common.h"
#include "lib/text_format.h"

namespace vesper::tools {

namespace {

std::string Num(int64_t v) { return std::to_string(v); }

// ---- reading ----

// A style count: u8, or 255 then u16 ("wide" when the long form holds a short count).
std::string CountText(MovieReader& r, const char* name, int* count) {
  *count = r.ReadU8();
  // The escape byte 255 means a u16 count follows. For example, 255 followed by a u16 of 3 gives a
  // count of 3 and the name "fills wide", so ParseStylesAfterWord writes the long form again. A
  // count of 300 needs the long form anyway, so it gets no suffix.
  bool wide = *count == 255;
  if (wide) *count = r.ReadU16();
  return std::string(name) + (wide && *count < 255 ? " wide" : "");
}

// Each fill style prints as one line. Type bit 0x10 selects a gradient and bit 0x40 a bitmap;
// anything else is a solid fill. A type byte outside the named values is printed with "type=", so
// ParseFillStyle's override can write the same byte back. Morph fills carry a second matrix or
// colour for the end state. The function fails when bytes run out before the count is reached.
bool DumpFillStyles(TagPrinter& p, bool alpha, bool morph) {
  MovieReader& r = p.reader();
  int n;
  p.Open(CountText(r, "fills", &n));
  for (int i = 0; i < n; ++i) {
    // Stopping here when no bytes are left keeps a corrupt count from looping through up to 65535
    // empty entries.
    if (p.Left() == 0) return false;
    int type = r.ReadU8();
    std::string s;
    // 0x10 is tested before 0x40, so a byte with both bits set (0x50) prints as a gradient.
    // ParseFillStyle's bitmap check rejects 0x10 for the same reason.
    if (type & 0x10) {
      s = type == 0x10 ? "linear" : type == 0x12 ? "radial" : "gradient type=" + Hex(static_cast<uint64_t>(type), 2);
      s += " " + p.MatrixText();
      if (morph) s += " " + p.MatrixText();
      // The stop count is a single byte. In a morph fill, each stop holds a start and an end
      // ratio/colour pair, interleaved in that order.
      int stops = r.ReadU8();
      s += " stops";
      for (int k = 0; k < stops; ++k) {
        for (int end = 0; end < (morph ? 2 : 1); ++end) {
          int ratio = r.ReadU8();  // read in file order: ratio, then colour
          s += " " + Num(ratio);
          s += " " + p.ColorText(alpha);
        }
      }
    } else if (type & 0x40) {
      // A bitmap fill is a u16 character id followed by the matrix (two matrices in a morph fill).
      s = type == 0x40 ? "bitmap" : type == 0x41 ? "clipped" : "bitmapfill type=" + Hex(static_cast<uint64_t>(type), 2);
      s += " " + Num(r.ReadU16());
      s += " " + p.MatrixText();
      if (morph) s += " " + p.MatrixText();
    } else {
      // A nonzero type with neither 0x10 nor 0x40 set, such as 1, still reads as a solid colour
      // but keeps its byte through "type=".
      s = type == 0 ? "solid" : "solid type=" + Hex(static_cast<uint64_t>(type), 2);
      s += " " + p.ColorText(alpha);
      if (morph) s += " " + p.ColorText(alpha);
    }
    p.Line(s);
  }
  p.Close();
  return !p.Overran();
}

// A line style is a u16 width and a colour. A morph line style holds both widths first, then both
// colours, matching ParseLineStyle's order.
bool DumpLineStyles(TagPrinter& p, bool alpha, bool morph) {
  MovieReader& r = p.reader();
  int n;
  p.Open(CountText(r, "lines", &n));
  for (int i = 0; i < n; ++i) {
    if (p.Left() == 0) return false;
    std::string s = Num(r.ReadU16());
    if (morph) s += " " + Num(r.ReadU16());
    s += " " + p.ColorText(alpha);
    if (morph) s += " " + p.ColorText(alpha);
    p.Line(s);
  }
  p.Close();
  return !p.Overran();
}

// InitBits drops any partly read byte, so the two 4-bit widths start on a byte boundary. These
// widths size the fill and line indexes in later style records.
void DumpIndexBits(TagPrinter& p, int* fillBits, int* lineBits) {
  MovieReader& r = p.reader();
  r.InitBits();
  *fillBits = static_cast<int>(r.ReadBits(4));
  *lineBits = static_cast<int>(r.ReadBits(4));
  p.Line("bits " + Num(*fillBits) + " " + Num(*lineBits));
}

// Shape records up to and including the end record. `styles` allows new-styles records
// (ordinary shapes); glyphs and morph records have none.
bool DumpRecords(TagPrinter& p, int fillBits, int lineBits, bool alpha, bool styles) {
  MovieReader& r = p.reader();
  p.Open("records");
  for (;;) {
    if (p.Overran()) return false;
    // Each record opens with a type bit: 0 means a style change or the end record, 1 means an
    // edge.
    if (r.ReadBits(1) == 0) {
      // Flag bits: 0x01 move, 0x02 fill0, 0x04 fill1, 0x08 line, 0x10 new styles. All five clear
      // is the end record.
      int flags = static_cast<int>(r.ReadBits(5));
      if (flags == 0) {
        p.Line("end");
        break;
      }
      std::string s = "style";
      if (flags & 0x01) {
        int n = static_cast<int>(r.ReadBits(5));
        int32_t x = r.ReadSignedBits(n), y = r.ReadSignedBits(n);
        // The move width is a 5-bit field. BitsSuffix receives both the stored width and the width
        // the two values need.
        s += " move " + Num(x) + " " + Num(y) + BitsSuffix(n, SignedWidth({x, y}));
      }
      if (flags & 0x02) s += " fill0 " + Num(r.ReadBits(fillBits));
      if (flags & 0x04) s += " fill1 " + Num(r.ReadBits(fillBits));
      if (flags & 0x08) s += " line " + Num(r.ReadBits(lineBits));
      if (flags & 0x10) {
        // Glyphs and morph records have no style arrays of their own, so a new-styles flag there
        // fails the dump.
        if (!styles) return false;
        // The new style arrays are byte aligned, so bit reading restarts before their counts.
        r.InitBits();
        p.Open(s + " new");
        if (!DumpFillStyles(p, alpha, false) || !DumpLineStyles(p, alpha, false)) return false;
        DumpIndexBits(p, &fillBits, &lineBits);
        p.Close();
      } else {
        p.Line(s);
      }
      continue;
    }
    bool straight = r.ReadBits(1);
    // The stored 4-bit width is biased by 2, so widths run from 2 to 17 bits. For example, a
    // stored 3 means 5-bit deltas.
    int n = static_cast<int>(r.ReadBits(4)) + 2;
    if (straight) {
      // A general-line bit of 1 means both deltas follow. Otherwise a vertical bit picks a single
      // dy (1) or a single dx (0).
      if (r.ReadBits(1)) {
        int32_t dx = r.ReadSignedBits(n), dy = r.ReadSignedBits(n);
        p.Line("line " + Num(dx) + " " + Num(dy) + BitsSuffix(n, EdgeWidth({dx, dy})));
      } else if (r.ReadBits(1)) {
        int32_t dy = r.ReadSignedBits(n);
        p.Line("vline " + Num(dy) + BitsSuffix(n, EdgeWidth({dy})));
      } else {
        int32_t dx = r.ReadSignedBits(n);
        p.Line("hline " + Num(dx) + BitsSuffix(n, EdgeWidth({dx})));
      }
    } else {
      int32_t v[4];
      for (int32_t& x : v) x = r.ReadSignedBits(n);
      p.Line("curve " + Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + " " + Num(v[3]) +
             BitsSuffix(n, EdgeWidth({v[0], v[1], v[2], v[3]})));
    }
  }
  // Bits after the end record pad out the byte. Realigning here makes the next byte read start
  // after that padding.
  r.InitBits();
  p.Close();
  return !p.Overran();
}

// ---- writing ----

bool ParseTypeOverride(TagParser& p, int* type) {
  // An optional "type=N" replaces the byte chosen by the style word. This lets any byte printed
  // with "type=" be written back unchanged.
  if (!p.Peek().IsIdent("type")) return true;
  p.Next();
  int64_t v;
  if (!p.Punct('=') || !p.Int(0, 255, &v, "a style type")) return false;
  *type = static_cast<int>(v);
  return true;
}

bool ParseFillStyle(TagParser& p, MovieWriter& w, bool alpha, bool morph) {
  p.lexer().SkipNewlines();
  Token t = p.Next();
  if (t.kind != TokenKind::Ident) return p.FailAt(t, "expected a fill style");
  int type;
  enum { Solid, Gradient, Bitmap } kind;
  if (t.text == "solid") kind = Solid, type = 0;
  else if (t.text == "linear") kind = Gradient, type = 0x10;
  else if (t.text == "radial") kind = Gradient, type = 0x12;
  else if (t.text == "gradient") kind = Gradient, type = 0x10;
  else if (t.text == "bitmap") kind = Bitmap, type = 0x40;
  else if (t.text == "clipped") kind = Bitmap, type = 0x41;
  else if (t.text == "bitmapfill") kind = Bitmap, type = 0x40;
  else return p.Fail(t.pos, "unknown fill style '" + t.text + "'");
  if (!ParseTypeOverride(p, &type)) return false;
  // A gradient needs bit 0x10. A bitmap needs 0x40 without 0x10, because the dumper reads 0x10
  // first; for example, "bitmap type=80" (0x50) is refused. A solid fill needs neither bit.
  bool ok = kind == Gradient ? (type & 0x10) : kind == Bitmap ? ((type & 0x40) && !(type & 0x10)) : !(type & 0x50);
  if (!ok) return p.Fail(t.pos, "type " + std::to_string(type) + " is not a " + t.text + " style");
  w.U8(static_cast<uint32_t>(type));
  if (kind == Solid) return p.Color(w, alpha) && (!morph || p.Color(w, alpha));
  if (kind == Bitmap) {
    int64_t id;
    // The comma expression writes the id only after it has parsed, so the whole chain stays one
    // short-circuit return.
    return p.Int(0, 65535, &id, "a character id") && (w.U16(static_cast<uint32_t>(id)), true) && p.Matrix(w) &&
           (!morph || p.Matrix(w));
  }
  if (!p.Matrix(w) || (morph && !p.Matrix(w)) || !p.Word("stops")) return false;
  // The stop count byte comes before the stops but is known only at the end of the line, so the
  // stops are buffered here.
  MovieWriter stops;
  int count = 0;
  while (!p.AtLineEnd()) {
    int64_t ratio;
    // In a morph gradient, one stop is two ratio/colour pairs, so count counts stops, not pairs.
    for (int end = 0; end < (morph ? 2 : 1); ++end) {
      if (!p.Int(0, 255, &ratio, "a ratio")) return false;
      stops.U8(static_cast<uint32_t>(ratio));
      if (!p.Color(stops, alpha)) return false;
    }
    ++count;
  }
  if (count > 255) return p.Fail(t.pos, "more than 255 gradient stops");
  w.U8(static_cast<uint32_t>(count));
  w.Bytes(stops.bytes());
  return true;
}

bool ParseLineStyle(TagParser& p, MovieWriter& w, bool alpha, bool morph) {
  int64_t width;
  p.lexer().SkipNewlines();
  if (!p.Int(0, 65535, &width, "a line width")) return false;
  w.U16(static_cast<uint32_t>(width));
  if (morph) {
    if (!p.Int(0, 65535, &width, "a line width")) return false;
    w.U16(static_cast<uint32_t>(width));
  }
  return p.Color(w, alpha) && (!morph || p.Color(w, alpha));
}

// "[wide] { styles }" after the word fills or lines.
bool ParseStylesAfterWord(TagParser& p, MovieWriter& w, bool fills, bool alpha, bool morph) {
  // "wide" forces the 255-plus-u16 form even for a small count. For example, three styles give the
  // byte 3, or 255 and then a u16 of 3 when wide. A count of 255 or more always takes the long
  // form, since 255 in the short byte is the escape.
  bool wide = false;
  if (p.Peek().IsIdent("wide")) {
    p.Next();
    wide = true;
  }
  if (!p.Open()) return false;
  // The styles are buffered because the count comes before them and is known only after the
  // closing brace.
  MovieWriter items;
  int count = 0;
  while (!p.Closing()) {
    if (!(fills ? ParseFillStyle(p, items, alpha, morph) : ParseLineStyle(p, items, alpha, morph)) || !p.LineEnd())
      return false;
    ++count;
  }
  if (count > 65535) return p.Fail(p.lexer().pos(), "more than 65535 styles");
  if (wide || count >= 255) {
    w.U8(255);
    w.U16(static_cast<uint32_t>(count));
  } else {
    w.U8(static_cast<uint32_t>(count));
  }
  w.Bytes(items.bytes());
  return true;
}

bool ParseStyles(TagParser& p, MovieWriter& w, bool fills, bool alpha, bool morph) {
  return p.Word(fills ? "fills" : "lines") && ParseStylesAfterWord(p, w, fills, alpha, morph);
}

// FlushBits pads pending bits to a byte boundary before the two 4-bit widths, mirroring
// DumpIndexBits. The range 0 to 15 is all that 4 bits can hold.
bool ParseIndexBits(TagParser& p, MovieWriter& w, int* fillBits, int* lineBits) {
  p.lexer().SkipNewlines();
  int64_t f, l;
  if (!p.Word("bits") || !p.Int(0, 15, &f, "fill index bits") || !p.Int(0, 15, &l, "line index bits")) return false;
  w.FlushBits();
  w.Bits(static_cast<uint32_t>(f), 4);
  w.Bits(static_cast<uint32_t>(l), 4);
  *fillBits = static_cast<int>(f);
  *lineBits = static_cast<int>(l);
  return p.LineEnd();
}

bool ParseEdge(TagParser& p, MovieWriter& w, const std::string& kind, SourcePos pos) {
  // curve takes four deltas, line two, and hline or vline one.
  int values = kind == "curve" ? 4 : kind == "line" ? 2 : 1;
  // Unused entries stay 0, so EdgeWidth over all four gives exactly the width the given deltas
  // need.
  int64_t v[4] = {};
  for (int i = 0; i < values; ++i) {
    if (!p.Int(INT32_MIN, INT32_MAX, &v[i], "an edge delta")) return false;
  }
  int bits;
  if (!p.OptionalBits(EdgeWidth({v[0], v[1], v[2], v[3]}), 17, &bits)) return false;
  // The stored field is the width minus 2 in 4 bits, so only widths 2 to 17 can be encoded.
  if (bits < 2) return p.Fail(pos, "edges are at least 2 bits wide");
  if (bits > 17) return p.Fail(pos, "an edge delta needs more than 17 bits");
  w.Bits(1, 1);
  // The straight bit is 1 for every edge kind except curve.
  w.Bits(kind != "curve", 1);
  w.Bits(static_cast<uint32_t>(bits - 2), 4);
  if (kind == "line") w.Bits(1, 1);
  // hline and vline write the general-line bit clear and then the vertical bit, as one 2-bit
  // value: 0 for hline, 1 for vline.
  if (kind == "hline") w.Bits(0, 2);
  if (kind == "vline") w.Bits(1, 2);
  for (int i = 0; i < values; ++i) {
    if (!p.Signed(w, v[i], bits, pos)) return false;
  }
  return true;
}

bool ParseStyleRecord(TagParser& p, MovieWriter& w, SourcePos pos, int* fillBits, int* lineBits, bool alpha,
                      bool styles) {
  // Parts may come in any order. The value -1 marks an absent index, and the bytes follow the
  // fixed flag order whatever the text order.
  bool move = false, hasNew = false;
  int64_t x = 0, y = 0, f0 = -1, f1 = -1, line = -1;
  int moveBits = 0;
  // Parsing stops after "new" because the braces of the new styles follow on the same line.
  while (!p.AtLineEnd() && !hasNew) {
    Token part = p.Next();
    if (part.IsIdent("move")) {
      // The move width is capped at 31, the largest value its 5-bit field holds.
      if (!p.Int(INT32_MIN, INT32_MAX, &x) || !p.Int(INT32_MIN, INT32_MAX, &y) ||
          !p.OptionalBits(SignedWidth({x, y}), 31, &moveBits))
        return false;
      move = true;
    } else if (part.IsIdent("fill0")) {
      if (!p.Int(0, UINT32_MAX, &f0, "a fill index")) return false;
    } else if (part.IsIdent("fill1")) {
      if (!p.Int(0, UINT32_MAX, &f1, "a fill index")) return false;
    } else if (part.IsIdent("line")) {
      if (!p.Int(0, UINT32_MAX, &line, "a line index")) return false;
    } else if (part.IsIdent("new")) {
      if (!styles) return p.Fail(part.pos, "new styles are not allowed here");
      hasNew = true;
    } else {
      return p.FailAt(part, "expected move, fill0, fill1, line or new");
    }
  }
  int flags = (move ? 1 : 0) | (f0 >= 0 ? 2 : 0) | (f1 >= 0 ? 4 : 0) | (line >= 0 ? 8 : 0) | (hasNew ? 16 : 0);
  if (flags == 0) return p.Fail(pos, "a style record changes something: move, fill0, fill1, line or new");
  w.Bits(0, 1);
  w.Bits(static_cast<uint32_t>(flags), 5);
  if (move) {
    w.Bits(static_cast<uint32_t>(moveBits), 5);
    if (!p.Signed(w, x, moveBits, pos) || !p.Signed(w, y, moveBits, pos)) return false;
  }
  // Indexes are written in the widths set by the latest bits line, whether from the shape or from
  // an earlier new-styles record.
  if (f0 >= 0 && !p.Unsigned(w, f0, *fillBits, pos)) return false;
  if (f1 >= 0 && !p.Unsigned(w, f1, *fillBits, pos)) return false;
  if (line >= 0 && !p.Unsigned(w, line, *lineBits, pos)) return false;
  if (hasNew) {
    // The new style arrays start on a byte boundary, so pending bits are padded first.
    w.FlushBits();
    if (!p.Open()) return false;
    p.lexer().SkipNewlines();
    if (!ParseStyles(p, w, true, alpha, false)) return false;
    p.lexer().SkipNewlines();
    if (!ParseStyles(p, w, false, alpha, false)) return false;
    // The updated widths travel back through the pointers to ParseRecords, so the records after
    // this one use them, as DumpRecords does.
    if (!ParseIndexBits(p, w, fillBits, lineBits)) return false;
    if (!p.Closing()) return p.Fail(p.Peek().pos, "expected '}' after the new styles");
  }
  return true;
}

bool ParseRecords(TagParser& p, MovieWriter& w, int fillBits, int lineBits, bool alpha, bool styles) {
  p.lexer().SkipNewlines();
  if (!p.Word("records") || !p.Open()) return false;
  bool ended = false;
  for (;;) {
    if (p.Closing()) break;
    std::string name;
    SourcePos pos;
    if (!p.Field(&name, &pos)) return false;
    if (ended) return p.Fail(pos, "records follow the end record");
    if (name == "end") {
      // The end record is six zero bits: the type bit and five clear flags. Any record after it is
      // refused, and so is a missing end record.
      w.Bits(0, 6);
      ended = true;
    } else if (name == "line" || name == "hline" || name == "vline" || name == "curve") {
      if (!ParseEdge(p, w, name, pos)) return false;
    } else if (name == "style") {
      if (!ParseStyleRecord(p, w, pos, &fillBits, &lineBits, alpha, styles)) return false;
    } else {
      return p.Fail(pos, "unknown shape record '" + name + "'");
    }
    if (!p.LineEnd()) return false;
  }
  if (!ended) return p.Fail(p.lexer().pos(), "shape records need an end record");
  // The last partial byte is padded so the next field starts byte aligned.
  w.FlushBits();
  return true;
}

}  // namespace

// ---- glyphs ----

bool DumpGlyph(TagPrinter& p, MoviePos end) {
  // A glyph has no alpha and no new styles. It passes only if its records end exactly at end.
  p.Open("glyph");
  int fb, lb;
  DumpIndexBits(p, &fb, &lb);
  if (!DumpRecords(p, fb, lb, false, false)) return false;
  p.Close();
  return p.reader().position() == end;
}

bool ParseGlyph(TagParser& p, MovieWriter& w) {
  if (!p.Open()) return false;
  int fb, lb;
  if (!ParseIndexBits(p, w, &fb, &lb) || !ParseRecords(p, w, fb, lb, false, false) || !p.LineEnd() || !p.Closing())
    return p.Fail(p.lexer().pos(), "expected a glyph: bits, records");
  return true;
}

// ---- shapes: bounds, styles, index widths, records ----

bool DumpShapeBody(TagPrinter& p, const FieldSpec& f) {
  // A nonzero arg selects colours with alpha for every style in the shape.
  bool alpha = f.arg != 0;
  p.Open();
  p.Line("bounds " + p.RectText());
  if (!DumpFillStyles(p, alpha, false) || !DumpLineStyles(p, alpha, false)) return false;
  int fb, lb;
  DumpIndexBits(p, &fb, &lb);
  if (!DumpRecords(p, fb, lb, alpha, true)) return false;
  p.TrailingLine();
  p.Close();
  return true;
}

// The fields in any order, each written where it stands.
bool ParseShapeBody(TagParser& p, const FieldSpec& f, MovieWriter& w) {
  bool alpha = f.arg != 0;
  if (!p.Open()) return false;
  // Widths start at 0, so records given before any bits line use zero-width indexes.
  int fb = 0, lb = 0;
  bool sawRecords = false;
  while (!p.Closing()) {
    std::string name;
    SourcePos pos;
    // "records" is not taken through Field, because ParseRecords reads that word itself.
    if (!p.Peek().IsIdent("records")) {
      if (!p.Field(&name, &pos)) return false;
    } else {
      name = "records";
    }
    if (name == "bounds") {
      if (!p.Rect(w)) return false;
    } else if (name == "fills" || name == "lines") {
      if (!ParseStylesAfterWord(p, w, name == "fills", alpha, false)) return false;
    } else if (name == "bits") {
      int64_t fill, line;
      if (!p.Int(0, 15, &fill) || !p.Int(0, 15, &line)) return false;
      w.Bits(static_cast<uint32_t>(fill), 4);
      w.Bits(static_cast<uint32_t>(line), 4);
      fb = static_cast<int>(fill);
      lb = static_cast<int>(line);
    } else if (name == "records") {
      if (!ParseRecords(p, w, fb, lb, alpha, true)) return false;
      sawRecords = true;
    } else if (name == "trailing") {
      if (!p.HexBytes(w)) return false;
    } else {
      return p.Fail(pos, "unknown shape field '" + name + "'");
    }
    if (!p.LineEnd()) return false;
  }
  if (!sawRecords) return p.Fail(p.lexer().pos(), "a shape needs its records");
  return true;
}

// ---- morph shapes: start and end side by side, the end records behind an offset ----

bool DumpMorphShapeBody(TagPrinter& p, const FieldSpec&) {
  MovieReader& r = p.reader();
  p.Open();
  p.Line("bounds " + p.RectText());
  p.Line("endbounds " + p.RectText());
  // The u32 offset counts bytes from just after itself to the end records. It is checked against
  // the position where the start records finish.
  uint32_t offset = r.ReadU32();
  MoviePos offsetBase = r.position();
  if (!DumpFillStyles(p, true, true) || !DumpLineStyles(p, true, true)) return false;
  int fb, lb;
  p.Open("start");
  DumpIndexBits(p, &fb, &lb);
  if (!DumpRecords(p, fb, lb, true, false)) return false;
  p.Close();
  // A mismatch means the end records are not where the offset says they are, so the dump fails.
  if (static_cast<int64_t>(offsetBase) + offset != r.position()) return false;
  p.Open("end");
  DumpIndexBits(p, &fb, &lb);
  if (!DumpRecords(p, fb, lb, true, false)) return false;
  p.Close();
  p.TrailingLine();
  p.Close();
  return true;
}

bool ParseMorphShapeBody(TagParser& p, const FieldSpec&, MovieWriter& w) {
  if (!p.Open()) return false;
  p.lexer().SkipNewlines();
  if (!p.Word("bounds") || !p.Rect(w) || !p.LineEnd()) return false;
  p.lexer().SkipNewlines();
  if (!p.Word("endbounds") || !p.Rect(w) || !p.LineEnd()) return false;
  // Everything after the offset is gathered in rest. Its size when the end records begin becomes
  // the offset; for example, 40 bytes of styles and start records give an offset of 40.
  MovieWriter rest;
  p.lexer().SkipNewlines();
  if (!ParseStyles(p, rest, true, true, true) || !p.LineEnd()) return false;
  p.lexer().SkipNewlines();
  if (!ParseStyles(p, rest, false, true, true) || !p.LineEnd()) return false;
  int fb, lb;
  p.lexer().SkipNewlines();
  if (!p.Word("start") || !p.Open() || !ParseIndexBits(p, rest, &fb, &lb) ||
      !ParseRecords(p, rest, fb, lb, true, false) || !p.LineEnd() || !p.Closing())
    return p.Fail(p.lexer().pos(), "expected the start records");
  size_t offset = rest.size();
  p.lexer().SkipNewlines();
  if (!p.Word("end") || !p.Open() || !ParseIndexBits(p, rest, &fb, &lb) ||
      !ParseRecords(p, rest, fb, lb, true, false) || !p.LineEnd() || !p.Closing())
    return p.Fail(p.lexer().pos(), "expected the end records");
  // The offset is written before the bytes it measures, which is why they were buffered.
  w.U32(static_cast<uint32_t>(offset));
  w.Bytes(rest.bytes());
  return p.Trailing(w);
}

}  // namespace vesper::tools
