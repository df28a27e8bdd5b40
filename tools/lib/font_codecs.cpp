// Codecs of font glyph tables and text records.
#include <vector>

#include "lib/field_codecs.h"
#include "lib/shape_codecs.h"
#include "lib/text_format.h"

namespace vesper::tools {

namespace {
std::string Num(int64_t v) { return std::to_string(v); }

int64_t FontFlags(const std::map<std::string, int64_t, std::less<>>& values) {
  auto found = values.find("flags");
  return found == values.end() ? 0 : found->second;
}
}  // namespace

// ---- text records: glyph and advance widths, then records up to `end` ----

bool DumpTextRecords(TagPrinter& p, const FieldSpec& f) {
  MovieReader& r = p.reader();
  bool alpha = f.arg != 0;
  int glyphBits = r.ReadU8(), advanceBits = r.ReadU8();
  p.Line("bits " + Num(glyphBits) + " " + Num(advanceBits));
  if (glyphBits > 32 || advanceBits > 32) return false;
  for (;;) {
    if (p.Left() == 0) return false;
    int flags = r.ReadU8();
    if (flags == 0) {
      p.Line("end");
      return true;
    }
    std::string s = "record flags=" + Hex(static_cast<uint64_t>(flags), 2);
    if (flags & 0x08) s += " font=" + Num(r.ReadU16());
    if (flags & 0x04) s += " color=" + p.ColorText(alpha);
    if (flags & 0x01) s += " x=" + Num(r.ReadS16());
    if (flags & 0x02) s += " y=" + Num(r.ReadS16());
    if (flags & 0x08) s += " height=" + Num(r.ReadU16());
    int count = r.ReadU8();
    s += " glyphs";
    r.InitBits();
    for (int i = 0; i < count; ++i) {
      uint32_t g = r.ReadBits(glyphBits);
      int32_t a = r.ReadSignedBits(advanceBits);
      s += " " + Num(g) + ":" + Num(a);
    }
    r.InitBits();
    p.Line(s);
    if (p.Overran()) return false;
  }
}

namespace {
bool ParseTextRecord(TagParser& p, MovieWriter& w, bool alpha, int glyphBits, int advanceBits, SourcePos pos) {
  int64_t flags, v;
  if (!p.KeyInt("flags", 1, 255, &flags)) return false;
  w.U8(static_cast<uint32_t>(flags));
  if (flags & 0x08) {
    if (!p.KeyInt("font", 0, 65535, &v)) return false;
    w.U16(static_cast<uint32_t>(v));
  }
  if (flags & 0x04) {
    if (!p.Word("color") || !p.Punct('=') || !p.Color(w, alpha)) return false;
  }
  if (flags & 0x01) {
    if (!p.KeyInt("x", -32768, 32767, &v)) return false;
    w.U16(static_cast<uint32_t>(v) & 0xFFFF);
  }
  if (flags & 0x02) {
    if (!p.KeyInt("y", -32768, 32767, &v)) return false;
    w.U16(static_cast<uint32_t>(v) & 0xFFFF);
  }
  if (flags & 0x08) {
    if (!p.KeyInt("height", 0, 65535, &v)) return false;
    w.U16(static_cast<uint32_t>(v));
  }
  if (!p.Word("glyphs")) return false;
  MovieWriter bits;
  int count = 0;
  while (!p.AtLineEnd()) {
    int64_t g, a;
    SourcePos gp = p.Peek().pos;
    if (!p.Int(0, UINT32_MAX, &g, "a glyph index") || !p.Punct(':') || !p.Int(INT32_MIN, INT32_MAX, &a, "an advance"))
      return false;
    if (!p.Unsigned(bits, g, glyphBits, gp) || !p.Signed(bits, a, advanceBits, gp)) return false;
    ++count;
  }
  if (count > 255) return p.Fail(pos, "more than 255 glyphs in one record");
  bits.FlushBits();
  w.U8(static_cast<uint32_t>(count));
  w.Bytes(bits.bytes());
  return true;
}
}  // namespace

bool ParseTextRecords(TagParser& p, const FieldSpec& f, MovieWriter& w) {
  int64_t glyphBits, advanceBits;
  p.lexer().SkipNewlines();
  if (!p.Word("bits") || !p.Int(0, 32, &glyphBits) || !p.Int(0, 32, &advanceBits) || !p.LineEnd()) return false;
  w.U8(static_cast<uint32_t>(glyphBits));
  w.U8(static_cast<uint32_t>(advanceBits));
  for (;;) {
    p.lexer().SkipNewlines();
    if (p.Peek().IsPunct('}')) return p.Fail(p.Peek().pos, "text records need an end record");
    std::string field;
    SourcePos pos;
    if (!p.Field(&field, &pos)) return false;
    if (field == "end") {
      w.U8(0);
      return p.LineEnd();
    }
    if (field != "record") return p.Fail(pos, "unknown text field '" + field + "'");
    if (!ParseTextRecord(p, w, f.arg != 0, static_cast<int>(glyphBits), static_cast<int>(advanceBits), pos) ||
        !p.LineEnd())
      return false;
  }
}

// ---- font glyphs behind a table of u16 offsets ----

bool DumpFontGlyphs(TagPrinter& p, const FieldSpec&) {
  MovieReader& r = p.reader();
  p.Open();
  MoviePos table = r.position();
  if (p.Left() == 0) {
    p.Close();
    return true;
  }
  int first = r.ReadU16();
  if (first % 2 != 0 || first > p.Left() + 2) return false;
  int count = first / 2;
  std::vector<MoviePos> offsets{static_cast<MoviePos>(first)};
  for (int i = 1; i < count; ++i) offsets.push_back(r.ReadU16());
  offsets.push_back(p.size() - table);
  for (int i = 0; i < count; ++i) {
    if (r.position() != table + offsets[static_cast<size_t>(i)]) return false;
    if (!DumpGlyph(p, table + offsets[static_cast<size_t>(i) + 1])) return false;
  }
  p.Close();
  return true;
}

bool ParseFontGlyphs(TagParser& p, const FieldSpec&, MovieWriter& w) {
  if (!p.Open()) return false;
  std::vector<std::vector<uint8_t>> glyphs;
  while (!p.Closing()) {
    std::string name;
    SourcePos pos;
    if (!p.Field(&name, &pos)) return false;
    if (name != "glyph") return p.Fail(pos, "expected glyph");
    MovieWriter g;
    if (!ParseGlyph(p, g) || !p.LineEnd()) return false;
    glyphs.push_back(g.Take());
  }
  size_t offset = 2 * glyphs.size();
  for (const auto& g : glyphs) {
    if (offset > 65535) return p.Fail(p.lexer().pos(), "glyph offsets exceed 16 bits");
    w.U16(static_cast<uint32_t>(offset));
    offset += g.size();
  }
  for (const auto& g : glyphs) w.Bytes(g);
  return true;
}

// ---- the glyphs, codes and layout of a font whose "flags" field says their widths ----

bool DumpFont2Glyphs(TagPrinter& p, const FieldSpec&) {
  MovieReader& r = p.reader();
  int64_t flags = FontFlags(p.values);
  int count = r.ReadU16();
  bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
  MoviePos table = r.position();
  std::vector<int64_t> offsets;
  for (int i = 0; i <= count; ++i) {
    if (p.Left() == 0) return false;
    offsets.push_back(wideOffsets ? r.ReadU32() : r.ReadU16());
  }
  for (int i = 0; i < count; ++i) {
    if (r.position() != table + offsets[static_cast<size_t>(i)]) return false;
    if (!DumpGlyph(p, static_cast<MoviePos>(table + offsets[static_cast<size_t>(i) + 1]))) return false;
  }
  if (r.position() != table + offsets.back()) return false;
  std::string codes = "codes";
  for (int i = 0; i < count; ++i) codes += " " + Num(wideCodes ? r.ReadU16() : r.ReadU8());
  p.Line(codes);
  if (flags & 0x80) {
    p.Open("layout");
    p.Line("ascent " + Num(r.ReadU16()));
    p.Line("descent " + Num(r.ReadU16()));
    p.Line("leading " + Num(r.ReadS16()));
    std::string adv = "advances";
    for (int i = 0; i < count; ++i) adv += " " + Num(r.ReadS16());
    p.Line(adv);
    for (int i = 0; i < count; ++i) p.Line("bounds " + p.RectText());
    int kerning = r.ReadU16();
    for (int i = 0; i < kerning; ++i) {
      int a = wideCodes ? r.ReadU16() : r.ReadU8();
      int b = wideCodes ? r.ReadU16() : r.ReadU8();
      p.Line("kerning " + Num(a) + " " + Num(b) + " " + Num(r.ReadS16()));
      if (p.Overran()) return false;
    }
    p.Close();
  }
  return !p.Overran();
}

namespace {
bool ParseFontLayout(TagParser& p, MovieWriter& w, bool wideCodes) {
  if (!p.Open()) return false;
  int64_t v;
  for (const char* key : {"ascent", "descent"}) {
    p.lexer().SkipNewlines();
    if (!p.Word(key) || !p.Int(0, 65535, &v) || !p.LineEnd()) return false;
    w.U16(static_cast<uint32_t>(v));
  }
  p.lexer().SkipNewlines();
  if (!p.Word("leading") || !p.Int(-32768, 32767, &v) || !p.LineEnd()) return false;
  w.U16(static_cast<uint32_t>(v) & 0xFFFF);
  MovieWriter bounds, kerning;
  int kerningCount = 0;
  while (!p.Closing()) {
    std::string field;
    SourcePos pos;
    if (!p.Field(&field, &pos)) return false;
    if (field == "advances") {
      while (!p.AtLineEnd()) {
        if (!p.Int(-32768, 32767, &v, "an advance")) return false;
        w.U16(static_cast<uint32_t>(v) & 0xFFFF);
      }
    } else if (field == "bounds") {
      if (!p.Rect(bounds)) return false;
    } else if (field == "kerning") {
      int64_t a, b;
      int64_t hi = wideCodes ? 65535 : 255;
      if (!p.Int(0, hi, &a) || !p.Int(0, hi, &b) || !p.Int(-32768, 32767, &v)) return false;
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
      return p.Fail(pos, "unknown layout field '" + field + "'");
    }
    if (!p.LineEnd()) return false;
  }
  w.Bytes(bounds.bytes());
  w.U16(static_cast<uint32_t>(kerningCount));
  w.Bytes(kerning.bytes());
  return true;
}
}  // namespace

// glyph, codes and layout lines in any order, up to a line that is none of them.
bool ParseFont2Glyphs(TagParser& p, const FieldSpec&, MovieWriter& w) {
  int64_t flags = FontFlags(p.values);
  bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
  std::vector<std::vector<uint8_t>> glyphs;
  std::vector<int64_t> codes;
  MovieWriter layout;
  bool sawLayout = false;
  for (;;) {
    p.lexer().SkipNewlines();
    const Token& t = p.Peek();
    if (!t.IsIdent("glyph") && !t.IsIdent("codes") && !t.IsIdent("layout")) break;
    std::string field = p.Next().text;
    if (field == "glyph") {
      MovieWriter g;
      if (!ParseGlyph(p, g)) return false;
      glyphs.push_back(g.Take());
    } else if (field == "codes") {
      while (!p.AtLineEnd()) {
        int64_t c;
        if (!p.Int(0, wideCodes ? 65535 : 255, &c, "a character code")) return false;
        codes.push_back(c);
      }
    } else {
      if (!ParseFontLayout(p, layout, wideCodes)) return false;
      sawLayout = true;
    }
    if (!p.LineEnd()) return false;
  }
  if (codes.size() != glyphs.size()) return p.Fail(p.lexer().pos(), "a font needs one code per glyph");
  if (sawLayout != ((flags & 0x80) != 0)) return p.Fail(p.lexer().pos(), "flag 0x80 and a layout block go together");
  if (glyphs.size() > 65535) return p.Fail(p.lexer().pos(), "too many glyphs");
  w.U16(static_cast<uint32_t>(glyphs.size()));
  size_t offset = (glyphs.size() + 1) * (wideOffsets ? 4 : 2);
  for (size_t i = 0; i <= glyphs.size(); ++i) {
    if (!wideOffsets && offset > 65535) return p.Fail(p.lexer().pos(), "glyph offsets need flag 0x08");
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
  return true;
}

}  // namespace vesper::tools
