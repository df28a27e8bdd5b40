// Codecs of the plain field kinds: integers, colours, strings, bit-packed records,
// bytes, sound info, character codes and action blocks.
#include "lib/field_codecs.h"

#include "lib/action_text.h"
#include "lib/text_format.h"

namespace vesper::tools {

namespace {

std::string Num(int64_t v) { return std::to_string(v); }

template <typename Read>
bool DumpInt(TagPrinter& p, const FieldSpec& f, Read read, int hexDigits = 0) {
  // Each value read is passed to Remember before it is printed; it is printed in decimal, or in
  // hex when hexDigits is nonzero.
  int64_t v = read(p.reader());
  Remember(p, f, v);
  p.Put(hexDigits ? Hex(static_cast<uint64_t>(v), hexDigits) : Num(v));
  return true;
}

bool ParseUnsigned(TagParser& p, const FieldSpec& f, MovieWriter& w, int bytes, int64_t lo = 0) {
  // The upper bound follows the field width: 1 byte gives 255, 2 bytes give 65535, anything else
  // UINT32_MAX; lo lets a caller raise the minimum.
  int64_t hi = bytes == 1 ? 255 : bytes == 2 ? 65535 : UINT32_MAX;
  int64_t v;
  if (!ParseInt(p, f, lo, hi, &v)) return false;
  if (bytes == 1) w.U8(static_cast<uint32_t>(v));
  else if (bytes == 2) w.U16(static_cast<uint32_t>(v));
  else w.U32(static_cast<uint32_t>(v));
  return true;
}

}  // namespace

// ---- integers ----

bool DumpU8(TagPrinter& p, const FieldSpec& f) { return DumpInt(p, f, [](MovieReader& r) { return r.ReadU8(); }); }
bool ParseU8(TagParser& p, const FieldSpec& f, MovieWriter& w) { return ParseUnsigned(p, f, w, 1); }

bool DumpU16(TagPrinter& p, const FieldSpec& f) { return DumpInt(p, f, [](MovieReader& r) { return r.ReadU16(); }); }
bool ParseU16(TagParser& p, const FieldSpec& f, MovieWriter& w) { return ParseUnsigned(p, f, w, 2); }

bool DumpS16(TagPrinter& p, const FieldSpec& f) { return DumpInt(p, f, [](MovieReader& r) { return r.ReadS16(); }); }
bool ParseS16(TagParser& p, const FieldSpec& f, MovieWriter& w) {
  int64_t v;
  if (!ParseInt(p, f, -32768, 32767, &v)) return false;
  w.S16(static_cast<int32_t>(v));
  return true;
}

bool DumpU32(TagPrinter& p, const FieldSpec& f) { return DumpInt(p, f, [](MovieReader& r) { return r.ReadU32(); }); }
bool ParseU32(TagParser& p, const FieldSpec& f, MovieWriter& w) { return ParseUnsigned(p, f, w, 4); }

bool DumpHex8(TagPrinter& p, const FieldSpec& f) {
  return DumpInt(p, f, [](MovieReader& r) { return r.ReadU8(); }, 2);
}
// Hex fields parse back through the plain unsigned path, so on input only the value's range
// matters.
bool ParseHex8(TagParser& p, const FieldSpec& f, MovieWriter& w) { return ParseUnsigned(p, f, w, 1); }

bool DumpHex16(TagPrinter& p, const FieldSpec& f) {
  return DumpInt(p, f, [](MovieReader& r) { return r.ReadU16(); }, 4);
}
bool ParseHex16(TagParser& p, const FieldSpec& f, MovieWriter& w) { return ParseUnsigned(p, f, w, 2); }

bool DumpU8PlusOne(TagPrinter& p, const FieldSpec& f) {
  // The stored byte is one less than the shown value, so stored 0 to 255 shows as 1 to 256; the
  // parser subtracts 1, so 256 is written as 0xFF.
  return DumpInt(p, f, [](MovieReader& r) { return r.ReadU8() + 1; });
}
bool ParseU8PlusOne(TagParser& p, const FieldSpec& f, MovieWriter& w) {
  int64_t v;
  if (!ParseInt(p, f, 1, 256, &v)) return false;
  w.U8(static_cast<uint32_t>(v - 1));
  return true;
}

// ---- colours and strings ----

bool DumpRgb(TagPrinter& p, const FieldSpec&) {
  p.Put(p.ColorText(false));
  return true;
}
bool ParseRgb(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.Color(w, false); }

bool DumpRgba(TagPrinter& p, const FieldSpec&) {
  p.Put(p.ColorText(true));
  return true;
}
bool ParseRgba(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.Color(w, true); }

bool DumpCString(TagPrinter& p, const FieldSpec&) {
  p.Put(p.QuotedString());
  return true;
}
bool ParseCString(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.CString(w); }

bool DumpShortString(TagPrinter& p, const FieldSpec&) {
  int length = p.reader().ReadU8();
  // A length greater than the bytes left fails instead of reading past the body.
  if (length > p.Left()) return false;
  std::string s(reinterpret_cast<const char*>(p.At(p.reader().position())), static_cast<size_t>(length));
  p.reader().Skip(length);
  p.Put(QuoteString(s));
  return true;
}
bool ParseShortString(TagParser& p, const FieldSpec&, MovieWriter& w) {
  std::string s;
  if (!p.Str(&s)) return false;
  // The limit comes from the one-byte length prefix.
  if (s.size() > 255) return p.Fail(p.lexer().pos(), "this string holds at most 255 bytes");
  w.U8(static_cast<uint32_t>(s.size()));
  w.Bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  return true;
}

// ---- records ----

bool DumpRect(TagPrinter& p, const FieldSpec&) {
  p.Put(p.RectText());
  return true;
}
bool ParseRect(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.Rect(w); }

bool DumpMatrix(TagPrinter& p, const FieldSpec&) {
  p.Put(p.MatrixText());
  return true;
}
bool ParseMatrix(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.Matrix(w); }

bool DumpCxform(TagPrinter& p, const FieldSpec&) {
  p.Put(p.CxformText(false));
  return true;
}
bool ParseCxform(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.Cxform(w, false); }

bool DumpCxformAlpha(TagPrinter& p, const FieldSpec&) {
  p.Put(p.CxformText(true));
  return true;
}
bool ParseCxformAlpha(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.Cxform(w, true); }

// ---- bytes ----

bool DumpRestBytes(TagPrinter& p, const FieldSpec&) {
  if (p.Overran()) return false;
  // lastFrom and lastTo mark the byte span that this field printed.
  p.lastFrom = p.reader().position();
  p.lastTo = p.size();
  p.Put(p.RestHex());
  return true;
}
bool ParseRestBytes(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.HexBytes(w); }

bool DumpBytes32(TagPrinter& p, const FieldSpec&) {
  uint32_t length = p.reader().ReadU32();
  // Left() is compared as unsigned, so a length larger than the remaining bytes fails before any
  // bytes are taken.
  if (length > static_cast<uint32_t>(p.Left())) return false;
  p.lastFrom = p.reader().position();
  p.lastTo = p.lastFrom + static_cast<MoviePos>(length);
  p.Put(p.Hex(p.lastFrom, p.lastTo));
  p.reader().Skip(static_cast<int>(length));
  return true;
}
bool ParseBytes32(TagParser& p, const FieldSpec&, MovieWriter& w) {
  MovieWriter bytes;
  if (!p.HexBytes(bytes)) return false;
  // The 32-bit length prefix is taken from the bytes actually parsed, so the text never states it.
  w.U32(static_cast<uint32_t>(bytes.size()));
  w.Bytes(bytes.bytes());
  return true;
}

// ---- sound info: flags, then the parts the flags ask for ----

bool DumpSoundInfo(TagPrinter& p, const FieldSpec&) {
  MovieReader& r = p.reader();
  // The flag bits select the optional parts in a fixed order (0x01 in, 0x02 out, 0x04 loops, 0x08
  // envelope), and ParseSoundInfo writes them in the same order.
  int flags = r.ReadU8();
  std::string s = "flags=" + Hex(static_cast<uint64_t>(flags), 2);
  if (flags & 0x01) s += " in=" + Num(r.ReadU32());
  if (flags & 0x02) s += " out=" + Num(r.ReadU32());
  if (flags & 0x04) s += " loops=" + Num(r.ReadU16());
  if (flags & 0x08) {
    // A count byte comes first, then each point as a U32 position and two U16 levels, printed as
    // position:left:right, e.g. 1000:32768:0.
    int n = r.ReadU8();
    s += " envelope";
    for (int i = 0; i < n; ++i) {
      uint32_t pos = r.ReadU32();
      int left = r.ReadU16(), right = r.ReadU16();
      s += " " + Num(pos) + ":" + Num(left) + ":" + Num(right);
    }
  }
  p.Put(s);
  return true;
}

bool ParseSoundInfo(TagParser& p, const FieldSpec&, MovieWriter& w) {
  int64_t flags;
  if (!p.KeyInt("flags", 0, 255, &flags)) return false;
  w.U8(static_cast<uint32_t>(flags));
  int64_t v;
  if (flags & 0x01) {
    if (!p.KeyInt("in", 0, UINT32_MAX, &v)) return false;
    w.U32(static_cast<uint32_t>(v));
  }
  if (flags & 0x02) {
    if (!p.KeyInt("out", 0, UINT32_MAX, &v)) return false;
    w.U32(static_cast<uint32_t>(v));
  }
  if (flags & 0x04) {
    if (!p.KeyInt("loops", 0, 65535, &v)) return false;
    w.U16(static_cast<uint32_t>(v));
  }
  if (flags & 0x08) {
    if (!p.Word("envelope")) return false;
    MovieWriter points;
    int count = 0;
    // Points are read up to the end of the line, so the count is unknown until then; the points
    // are buffered and written after the count.
    while (!p.AtLineEnd()) {
      int64_t pos, left, right;
      if (!p.Int(0, UINT32_MAX, &pos) || !p.Punct(':') || !p.Int(0, 65535, &left) || !p.Punct(':') ||
          !p.Int(0, 65535, &right))
        return false;
      points.U32(static_cast<uint32_t>(pos));
      points.U16(static_cast<uint32_t>(left));
      points.U16(static_cast<uint32_t>(right));
      ++count;
    }
    // The point count must fit its one-byte prefix.
    if (count > 255) return p.Fail(p.lexer().pos(), "more than 255 envelope points");
    w.U8(static_cast<uint32_t>(count));
    w.Bytes(points.bytes());
  }
  return true;
}

// ---- character codes to the end of the body ----

namespace {
bool WideCodes(const std::map<std::string, int64_t, std::less<>>& values, const FieldSpec& f) {
  auto flags = values.find("flags");
  // Codes are wide only when a remembered flags value shares a bit with f.arg; with no flags
  // value, the codes are one byte each.
  return flags != values.end() && (flags->second & f.arg) != 0;
}
}  // namespace

bool DumpCharCodes(TagPrinter& p, const FieldSpec& f) {
  bool wide = WideCodes(p.values, f);
  while (p.Left() >= (wide ? 2 : 1)) p.Put(Num(wide ? p.reader().ReadU16() : p.reader().ReadU8()));
  return true;
}

bool ParseCharCodes(TagParser& p, const FieldSpec& f, MovieWriter& w) {
  bool wide = WideCodes(p.values, f);
  // Character codes run to the end of the line.
  while (!p.AtLineEnd()) {
    int64_t c;
    if (!p.Int(0, wide ? 65535 : 255, &c, "a character code")) return false;
    if (wide) w.U16(static_cast<uint32_t>(c));
    else w.U8(static_cast<uint32_t>(c));
  }
  return true;
}

// ---- actions to the end of the body ----

void DumpActionBlock(TagPrinter& p, MoviePos from, MoviePos to) {
  p.Open();
  ActionTextOptions options;
  // The indent is two spaces per printer nesting level, so the disassembled lines line up under
  // the opening line.
  options.indent = std::string(2 * static_cast<size_t>(p.indent()), ' ');
  // Every disassembled line already ends in a newline, so the text goes through Raw rather than
  // Put.
  p.Raw(DisassembleActions(p.At(from), static_cast<size_t>(to - from), options));
  p.Close();
}

bool DumpActions(TagPrinter& p, const FieldSpec&) {
  if (p.Overran()) return false;
  DumpActionBlock(p, p.reader().position(), p.size());
  // Disassembly works on the bytes directly and does not move the reader, so the reader is moved
  // here; the actions take the rest of the body.
  p.reader().Seek(p.size());
  return true;
}

bool ParseActions(TagParser& p, const FieldSpec&, MovieWriter& w) { return p.Actions(w); }

}  // namespace vesper::tools
