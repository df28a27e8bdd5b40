// Walks tag descriptions: the dispatch to the codecs of the field kinds, conditions,
// words and keys, blocks of lines, presence flags and nested sprites.
#include <utility>

#include "lib/field_codecs.h"

namespace vesper::tools {

namespace {

using DumpFn = bool (*)(TagPrinter&, const FieldSpec&);
using ParseFn = bool (*)(TagParser&, const FieldSpec&, MovieWriter&);

constexpr DumpFn kDump[] = {
#define FIELD_KIND(Name) &Dump##Name,
#include "lib/field_kinds.def"
#undef FIELD_KIND
};

constexpr ParseFn kParse[] = {
#define FIELD_KIND(Name) &Parse##Name,
#include "lib/field_kinds.def"
#undef FIELD_KIND
};

// A field never recorded counts as 0. A negative equals means any masked bit set is enough;
// otherwise the masked value must equal it. For example, mask 6 and equals 2 hold for the value 3.
template <typename Values>
bool BitsHold(const FieldCondition& c, const Values& values) {
  auto found = values.find(c.field);
  int64_t v = found == values.end() ? 0 : found->second;
  return c.equals < 0 ? (v & c.mask) != 0 : (v & c.mask) == c.equals;
}

bool Holds(const FieldCondition& c, TagPrinter& p) {
  switch (c.kind) {
    case FieldCondition::Kind::Always: return true;
    // In the bytes, a field that depends on remaining bytes is present while any byte of the tag
    // is left.
    case FieldCondition::Kind::BytesLeft: return p.Left() > 0;
    case FieldCondition::Kind::Bits: return BitsHold(c, p.values);
    case FieldCondition::Kind::Presence: return (p.presence & c.mask) != 0;
  }
  return false;
}

// The word a line starts with in the text, or "" when it starts with a bare value.
const std::string& LeadWord(const LineSpec& line) {
  // The static empty string keeps the returned reference valid after the call.
  static const std::string kNone;
  if (line.fields.empty()) return kNone;
  const FieldSpec& first = line.fields.front();
  // Only lines led by a Word or Self label have a word to look for. A line opening with a bare
  // value gives "".
  return first.label == FieldLabel::Word || first.label == FieldLabel::Self ? first.name : kNone;
}

// In the text, a line whose presence is not fixed by earlier values is there when its
// word comes next.
bool NextLineIs(TagParser& p, const LineSpec& line) {
  // Newlines are skipped so that Peek sees the first token of the next line.
  p.lexer().SkipNewlines();
  const std::string& word = LeadWord(line);
  return !word.empty() && p.Peek().IsIdent(word);
}

// The same for a value inside a line: its word comes next, or for a bare value anything
// but the end of the line or trailing bytes.
bool NextValueIs(TagParser& p, const FieldSpec& f) {
  const Token& t = p.Peek();
  if (f.label == FieldLabel::Word || f.label == FieldLabel::Self || f.label == FieldLabel::Key) return t.IsIdent(f.name);
  // A bare value counts as present unless the line ends or the trailing bytes begin.
  return !p.AtLineEnd() && !t.IsIdent("trailing");
}

bool Holds(const FieldCondition& c, TagParser& p) {
  switch (c.kind) {
    case FieldCondition::Kind::Always: return true;
    case FieldCondition::Kind::BytesLeft: return false;  // asked by NextLineIs / NextValueIs
    case FieldCondition::Kind::Bits: return BitsHold(c, p.values);
    case FieldCondition::Kind::Presence: return (p.presence & c.mask) != 0;
  }
  return false;
}

bool LineHolds(TagParser& p, const LineSpec& line) {
  // The text has no byte count, so a BytesLeft condition is decided by looking ahead instead.
  return line.when.kind == FieldCondition::Kind::BytesLeft ? NextLineIs(p, line) : Holds(line.when, p);
}

bool FieldHolds(TagParser& p, const FieldSpec& f) {
  return f.when.kind == FieldCondition::Kind::BytesLeft ? NextValueIs(p, f) : Holds(f.when, p);
}

bool DumpLine(TagPrinter& p, const LineSpec& line) {
  for (const FieldSpec& f : line.fields) {
    if (!DumpField(p, f)) return false;
  }
  p.EndLine();
  return !p.Overran();
}

// Kinds that read whole lines of their own, up to and including their last line end.
bool ReadsOwnLines(FieldKind kind) {
  // These kinds consume their own line ends, so ParseLine must not demand another one after them.
  return kind == FieldKind::ButtonRecords || kind == FieldKind::Button2Records || kind == FieldKind::TextRecords ||
         kind == FieldKind::Font2Glyphs;
}

bool ParseLine(TagParser& p, const LineSpec& line, MovieWriter& w) {
  p.lexer().SkipNewlines();
  for (const FieldSpec& f : line.fields) {
    if (!ParseField(p, f, w)) return false;
  }
  return (!line.fields.empty() && ReadsOwnLines(line.fields.back().kind)) || p.LineEnd();
}

bool DumpRepeated(TagPrinter& p, const LineSpec& line) {
  switch (line.repeat) {
    case LineRepeat::Once:
      // Once prints the line only when its condition holds. A line whose condition fails prints
      // nothing and still succeeds.
      return !Holds(line.when, p) || DumpLine(p, line);
    case LineRepeat::Times:
      for (int i = 0; i < line.times; ++i) {
        if (!DumpLine(p, line)) return false;
      }
      return true;
    case LineRepeat::UntilEnd:
      while (p.Left() > 0) {
        MoviePos before = p.reader().position();
        // A line that read no bytes fails the dump. Otherwise UntilEnd would loop forever on the
        // same position.
        if (!DumpLine(p, line) || p.reader().position() == before) return false;
      }
      return true;
    case LineRepeat::CountU16: {
      // The u16 count comes first. Running out of bytes before the count is reached fails the
      // dump.
      int count = p.reader().ReadU16();
      for (int i = 0; i < count; ++i) {
        if (p.Left() == 0 || !DumpLine(p, line)) return false;
      }
      return true;
    }
  }
  return false;
}

bool ParseRepeated(TagParser& p, const LineSpec& line, MovieWriter& w) {
  switch (line.repeat) {
    case LineRepeat::Once:
      return !LineHolds(p, line) || ParseLine(p, line, w);
    case LineRepeat::Times:
      for (int i = 0; i < line.times; ++i) {
        if (!ParseLine(p, line, w)) return false;
      }
      return true;
    case LineRepeat::UntilEnd:
      // In the text, repeated lines continue while the next line starts with their word. A line
      // without a lead word therefore never repeats.
      while (NextLineIs(p, line)) {
        if (!ParseLine(p, line, w)) return false;
      }
      return true;
    case LineRepeat::CountU16: {
      // The count precedes its lines in the bytes, so the lines are buffered until they have all
      // been counted.
      MovieWriter items;
      int64_t count = 0;
      while (NextLineIs(p, line)) {
        if (!ParseLine(p, line, items)) return false;
        ++count;
      }
      if (count > 65535) return p.Fail(p.lexer().pos(), "more than 65535 '" + LeadWord(line) + "' lines");
      w.U16(static_cast<uint32_t>(count));
      w.Bytes(items.bytes());
      return true;
    }
  }
  return false;
}

// Lines in any order, each at most once in the bytes (a line given twice adds to its
// bytes); presence bits follow from the lines given.
bool ParseAnyOrder(TagParser& p, const FieldSpec& f, MovieWriter& w, bool trailing) {
  if (!p.Open()) return false;
  std::vector<MovieWriter> parts(f.lines.size());
  std::vector<bool> seen(f.lines.size());
  MovieWriter rest;
  while (!p.Closing()) {
    const Token& t = p.Peek();
    if (t.kind != TokenKind::Ident) return p.FailAt(t, "expected a field name");
    if (trailing && t.IsIdent("trailing")) {
      p.Next();
      if (!p.HexBytes(rest) || !p.LineEnd()) return false;
      continue;
    }
    size_t i = 0;
    while (i < f.lines.size() && LeadWord(f.lines[i]) != t.text) ++i;
    if (i == f.lines.size()) return p.Fail(t.pos, "unknown " + p.tagName + " field '" + t.text + "'");
    if (!ParseLine(p, f.lines[i], parts[i])) return false;
    seen[i] = true;
  }
  for (size_t i = 0; i < f.lines.size(); ++i) {
    const FieldCondition& when = f.lines[i].when;
    // A line with an Always condition must be given. Lines with a Presence condition set their
    // mask in p.presence, and ParseTagFields later writes that into the reserved byte.
    if (when.kind == FieldCondition::Kind::Always && !seen[i])
      return p.Fail(p.lexer().pos(), p.tagName + " needs a " + LeadWord(f.lines[i]));
    if (when.kind == FieldCondition::Kind::Presence && seen[i]) p.presence |= when.mask;
  }
  for (const MovieWriter& part : parts) w.Bytes(part.bytes());
  // Trailing bytes go after every part, whatever their position in the text.
  w.Bytes(rest.bytes());
  return true;
}

}  // namespace

bool EndsWithBlock(FieldKind kind) {
  switch (kind) {
    case FieldKind::Block: case FieldKind::AnyOrderBlock: case FieldKind::Actions: case FieldKind::ClipActions:
    case FieldKind::ShapeBody: case FieldKind::MorphShapeBody: case FieldKind::FontGlyphs:
    case FieldKind::SpriteTags:
      return true;
    default:
      return false;
  }
}

void Remember(TagPrinter& p, const FieldSpec& f, int64_t v) {
  // lastValue feeds the note of the field, and the named entry feeds later Bits conditions.
  p.lastValue = v;
  if (!f.name.empty()) p.values[f.name] = v;
}

bool ParseInt(TagParser& p, const FieldSpec& f, int64_t lo, int64_t hi, int64_t* v) {
  // The label for range errors is the key name, "a character id", or "a number".
  const char* what = f.label == FieldLabel::Key ? f.name.c_str() : f.name == "id" ? "a character id" : "a number";
  if (!p.Int(lo, hi, v, what)) return false;
  if (!f.name.empty()) p.values[f.name] = *v;
  return true;
}

bool DumpField(TagPrinter& p, const FieldSpec& f) {
  // A field whose condition fails prints nothing and reads nothing.
  if (!Holds(f.when, p)) return true;
  if (f.label == FieldLabel::Word) p.Put(f.name);
  if (f.label == FieldLabel::Key) p.PutKey(f.name);
  // A note describes the bytes the field read, unless its codec names others.
  p.lastFrom = p.reader().position();
  // A negative lastTo means the codec named no other range, so the note covers up to the current
  // position.
  p.lastTo = -1;
  if (!kDump[static_cast<size_t>(f.kind)](p, f)) return false;
  if (f.note) {
    MoviePos to = p.lastTo >= 0 ? p.lastTo : p.reader().position();
    p.Append(f.note(p.lastValue, p.At(p.lastFrom), static_cast<size_t>(to - p.lastFrom)));
  }
  return true;
}

bool ParseField(TagParser& p, const FieldSpec& f, MovieWriter& w) {
  if (!FieldHolds(p, f)) return true;
  // A Word label must be followed by its word, and a Key label by its name and then "=".
  if (f.label == FieldLabel::Word && !p.Word(f.name.c_str())) return false;
  if (f.label == FieldLabel::Key) {
    Token t = p.Next();
    if (!t.IsIdent(f.name)) return p.FailAt(t, "expected " + f.name + "=");
    if (!p.Punct('=')) return false;
  }
  return kParse[static_cast<size_t>(f.kind)](p, f, w);
}

bool DumpLines(TagPrinter& p, const FieldSpec& f, bool trailing) {
  p.Open();
  for (const LineSpec& line : f.lines) {
    if (!DumpRepeated(p, line)) return false;
  }
  if (trailing) p.TrailingLine();
  p.Close();
  return !p.Overran();
}

bool ParseLines(TagParser& p, const FieldSpec& f, MovieWriter& w, bool trailing) {
  // AnyOrderBlock lines are matched by word, not walked in spec order.
  if (f.kind == FieldKind::AnyOrderBlock) return ParseAnyOrder(p, f, w, trailing);
  if (!p.Open()) return false;
  for (const LineSpec& line : f.lines) {
    if (!ParseRepeated(p, line, w)) return false;
  }
  if (trailing) return p.Trailing(w);
  if (!p.Closing()) return p.FailAt(p.Peek(), "expected '}'");
  return true;
}

// ---- structure kinds ----

bool DumpBlock(TagPrinter& p, const FieldSpec& f) { return DumpLines(p, f, false); }
bool ParseBlock(TagParser& p, const FieldSpec& f, MovieWriter& w) { return ParseLines(p, f, w, false); }
bool DumpAnyOrderBlock(TagPrinter& p, const FieldSpec& f) { return DumpLines(p, f, false); }
bool ParseAnyOrderBlock(TagParser& p, const FieldSpec& f, MovieWriter& w) { return ParseLines(p, f, w, false); }

bool DumpPresenceFlags(TagPrinter& p, const FieldSpec&) {
  // The byte is kept so that later Presence conditions can test it.
  p.presence = p.reader().ReadU8();
  return true;
}
bool ParsePresenceFlags(TagParser& p, const FieldSpec&, MovieWriter& w) {
  // The byte is known once the lines are read; ParseTagFields fills it in.
  p.presenceAt = w.size();
  // A zero placeholder holds the slot until ParseTagFields writes the real byte at presenceAt.
  w.U8(0);
  return true;
}

// A Flag field reads and writes nothing.
bool DumpFlag(TagPrinter&, const FieldSpec&) { return true; }
bool ParseFlag(TagParser&, const FieldSpec&, MovieWriter&) { return true; }

bool DumpSpriteTags(TagPrinter& p, const FieldSpec&) {
  if (p.Overran()) return false;
  p.Open();
  // The nested tags run from the current position to the end of this tag's bytes. The reader then
  // seeks past them, since DumpTagList reads the bytes from p.At(0) on its own.
  p.Raw(DumpTagList(p.At(0), static_cast<size_t>(p.size()), static_cast<size_t>(p.reader().position()), p.version(),
                    p.indent()));
  p.reader().Seek(p.size());
  p.Close();
  return true;
}

bool ParseSpriteTags(TagParser& p, const FieldSpec&, MovieWriter& w) {
  // Nesting is limited to 64 levels, and the depth is restored whether or not the list parses.
  if (p.spriteDepth >= 64) return p.Fail(p.fieldsStart, "sprites nested more than 64 deep");
  ++p.spriteDepth;
  int shows = 0;
  bool ok = p.Open() && ParseTagList(p, w, true, &shows);
  --p.spriteDepth;
  return ok;
}

// ---- whole tags ----

bool DumpTagFields(const TagLayout& layout, TagPrinter& p) {
  const std::vector<FieldSpec>& fields = layout.fields;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldSpec& f = fields[i];
    // Only a Block or AnyOrderBlock in last place is printed with its trailing line inside the
    // braces.
    bool outerBlock = i + 1 == fields.size() && (f.kind == FieldKind::Block || f.kind == FieldKind::AnyOrderBlock);
    if (!(outerBlock ? DumpLines(p, f, true) : DumpField(p, f))) return false;
  }
  if (p.Overran()) return false;
  if (p.Left() > 0) {
    // Bytes after a block have no place in the text; the dumper's check of the text
    // against the bytes then keeps the body raw.
    if (!fields.empty() && EndsWithBlock(fields.back().kind)) return true;
    p.Put("trailing");
    p.Put(p.RestHex());
  }
  return true;
}

bool ParseTagFields(const TagLayout& layout, TagParser& p, MovieWriter& w) {
  // Values, presence and presence offset are saved, cleared and then restored. This keeps each
  // tag's state apart and returns the caller's state afterwards.
  auto values = std::exchange(p.values, {});
  uint32_t presence = std::exchange(p.presence, 0);
  // SIZE_MAX means that no presence byte was reserved.
  size_t presenceAt = std::exchange(p.presenceAt, SIZE_MAX);
  p.fieldsStart = p.Peek().pos;
  const std::vector<FieldSpec>& fields = layout.fields;
  bool ok = true;
  for (size_t i = 0; ok && i < fields.size(); ++i) {
    const FieldSpec& f = fields[i];
    bool outerBlock = i + 1 == fields.size() && (f.kind == FieldKind::Block || f.kind == FieldKind::AnyOrderBlock);
    ok = outerBlock ? ParseLines(p, f, w, true) : ParseField(p, f, w);
  }
  if (ok && p.presenceAt != SIZE_MAX) {
    // The bytes are taken out, the reserved byte is patched with the bits set by the lines, and
    // all are written back.
    std::vector<uint8_t> bytes = w.Take();
    bytes[p.presenceAt] = static_cast<uint8_t>(p.presence);
    w.Bytes(bytes);
  }
  // Tags that do not end in a block may end with "trailing" and hex bytes after their fields.
  if (ok && (fields.empty() || !EndsWithBlock(fields.back().kind)) && p.Peek().IsIdent("trailing")) {
    p.Next();
    ok = p.HexBytes(w);
  }
  p.values = std::move(values);
  p.presence = presence;
  p.presenceAt = presenceAt;
  return ok;
}

}  // namespace vesper::tools
