// Codecs of button records, button condition actions and clip event actions.
#include <utility>
#include <vector>

#include "lib/action_text.h"
#include "lib/field_codecs.h"
#include "lib/text_format.h"

namespace vesper::tools {

namespace {

std::string Num(int64_t v) { return std::to_string(v); }

// `record FLAGS id=N layer=N MATRIX [CXFORM]` lines, then `end`.
bool DumpButtonRecordLines(TagPrinter& p, bool withCxform) {
  MovieReader& r = p.reader();
  for (;;) {
    // Running out of bytes before the zero flags byte that ends the list fails the dump.
    if (p.Left() == 0) return false;
    int flags = r.ReadU8();
    // A zero flags byte ends the list, which is why ParseButtonRecord only accepts flags 1 to 255.
    if (flags == 0) {
      p.Line("end");
      return true;
    }
    int id = r.ReadU16();
    int layer = r.ReadU16();
    std::string s = "record " + Hex(static_cast<uint64_t>(flags), 2) + " id=" + Num(id) + " layer=" + Num(layer);
    s += " " + p.MatrixText();
    if (withCxform) s += " " + p.CxformText(true);
    p.Line(s);
    // The matrix and colour transform reads can run past the body, so the overrun is checked after
    // each record.
    if (p.Overran()) return false;
  }
}

// One `record ...` line after its word.
bool ParseButtonRecord(TagParser& p, MovieWriter& w, bool withCxform) {
  int64_t flags, id, layer;
  if (!p.Int(1, 255, &flags, "record flags") || !p.KeyInt("id", 0, 65535, &id) || !p.KeyInt("layer", 0, 65535, &layer))
    return false;
  w.U8(static_cast<uint32_t>(flags));
  w.U16(static_cast<uint32_t>(id));
  w.U16(static_cast<uint32_t>(layer));
  // The colour transform is the variant with alpha, and it is parsed only when the field asks for
  // it.
  return p.Matrix(w) && (!withCxform || p.Cxform(w, true));
}

}  // namespace

// ---- the records of a button without transforms ----

bool DumpButtonRecords(TagPrinter& p, const FieldSpec& f) { return DumpButtonRecordLines(p, f.arg != 0); }

bool ParseButtonRecords(TagParser& p, const FieldSpec& f, MovieWriter& w) {
  for (;;) {
    p.lexer().SkipNewlines();
    // A closing brace or the actions keyword before `end` means the record list was never
    // terminated.
    if (p.Peek().IsPunct('}') || p.Peek().IsIdent("actions"))
      return p.Fail(p.Peek().pos, "button records need an end record before the actions");
    std::string name;
    SourcePos pos;
    if (!p.Field(&name, &pos)) return false;
    if (name == "end") {
      // The end record is a single zero byte, matching the terminator that the dump looks for.
      w.U8(0);
      return p.LineEnd();
    }
    if (name != "record") return p.Fail(pos, "expected a button record or end");
    if (!ParseButtonRecord(p, w, f.arg != 0) || !p.LineEnd()) return false;
  }
}

// ---- records with transforms, then condition actions behind an offset ----

bool DumpButton2Records(TagPrinter& p, const FieldSpec&) {
  MovieReader& r = p.reader();
  // offsetAt is where the 16-bit offset field starts; the offset counts from there to the first
  // condition action.
  MoviePos offsetAt = r.position();
  int offset = r.ReadU16();
  if (!DumpButtonRecordLines(p, true)) return false;
  // An offset of zero means there are no actions, so the records must fill the body exactly; a
  // nonzero offset means bytes must remain.
  if ((offset == 0) != (r.position() == p.size())) return false;
  // For example, an offset of 0x20 read at position 2 requires the first action to start at 0x22,
  // right after the end record.
  if (offset != 0 && offsetAt + offset != r.position()) return false;
  while (offset != 0) {
    MoviePos start = r.position();
    // next is the size of this condition action including its 4-byte header; zero marks the last
    // one, which runs to the end of the body.
    int next = r.ReadU16();
    int conditions = r.ReadU16();
    // For example, start 40 with next 12 gives end 52.
    MoviePos end = next ? start + next : p.size();
    if (end > p.size() || end < r.position()) return false;
    p.Put("action conditions=" + Hex(static_cast<uint64_t>(conditions), 4));
    DumpActionBlock(p, r.position(), end);
    // The reader moves to the end however far the action dump read.
    r.Seek(end);
    if (next == 0) break;
  }
  return true;
}

// record, end and action lines in any order: records (and end) first in the bytes, then
// the actions in their order.
bool ParseButton2Records(TagParser& p, const FieldSpec&, MovieWriter& w) {
  MovieWriter records;
  // The actions are buffered because the offset and the records must be written before them, yet
  // the text may interleave them.
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> actions;
  bool ended = false;
  for (;;) {
    p.lexer().SkipNewlines();
    const Token& t = p.Peek();
    if (!t.IsIdent("record") && !t.IsIdent("end") && !t.IsIdent("action")) break;
    Token name = p.Next();
    if (name.text == "action") {
      int64_t conditions;
      MovieWriter a;
      if (!p.KeyInt("conditions", 0, 65535, &conditions) || !p.Actions(a)) return false;
      actions.emplace_back(conditions, a.Take());
    } else if (ended) {
      return p.Fail(name.pos, "button records follow the end record");
    } else if (name.text == "end") {
      records.U8(0);
      ended = true;
    } else if (!ParseButtonRecord(p, records, true)) {
      return false;
    }
    if (!p.LineEnd()) return false;
  }
  if (!ended) return p.Fail(p.lexer().pos(), "button records need an end record");
  // The offset counts its own 2 bytes plus the records, e.g. 17 bytes of records give 19; it is
  // zero when there are no actions, which matches the dump's check.
  size_t offset = actions.empty() ? 0 : 2 + records.size();
  if (offset > 65535) return p.Fail(p.lexer().pos(), "button records longer than 65535 bytes");
  w.U16(static_cast<uint32_t>(offset));
  w.Bytes(records.bytes());
  for (size_t i = 0; i < actions.size(); ++i) {
    // The 4 extra bytes are the next-size and conditions fields; the last action writes 0 instead
    // of its size, so its size is never limited.
    size_t size = 4 + actions[i].second.size();
    bool last = i + 1 == actions.size();
    if (!last && size > 65535) return p.Fail(p.lexer().pos(), "a condition action longer than 65535 bytes");
    w.U16(last ? 0 : static_cast<uint32_t>(size));
    w.U16(static_cast<uint32_t>(actions[i].first));
    w.Bytes(actions[i].second);
  }
  return true;
}

// ---- clip event actions; event flags are 32 bits from version 6, 16 before ----

bool DumpClipActions(TagPrinter& p, const FieldSpec&) {
  MovieReader& r = p.reader();
  bool wide = p.version() >= 6;
  int reserved = r.ReadU16();
  uint32_t all = wide ? r.ReadU32() : r.ReadU16();
  p.Open("clipactions reserved=" + Num(reserved) + " all=" + Hex(all, wide ? 8 : 4));
  for (;;) {
    // There must be room for an event flags word, including the zero word that ends the list.
    if (p.Left() < (wide ? 4 : 2)) return false;
    uint32_t events = wide ? r.ReadU32() : r.ReadU16();
    if (events == 0) break;
    uint32_t length = r.ReadU32();
    // length counts the bytes after the length field, including the optional key byte.
    if (length > static_cast<uint32_t>(p.Left())) return false;
    MoviePos end = r.position() + static_cast<MoviePos>(length);
    p.Put("event " + Hex(events, wide ? 8 : 4));
    // Bit 0x20000 marks the key-press event, whose body begins with one key code byte.
    if (events & 0x20000) {
      if (length < 1) return false;
      p.Put("key=" + Num(r.ReadU8()));
    }
    DumpActionBlock(p, r.position(), end);
    // The reader moves to the declared end whatever the disassembly covered.
    r.Seek(end);
  }
  p.Close();
  return true;
}

bool ParseClipActions(TagParser& p, const FieldSpec&, MovieWriter& w) {
  bool wide = p.version() >= 6;
  int64_t reserved, all;
  if (!p.Word("clipactions") || !p.KeyInt("reserved", 0, 65535, &reserved) ||
      !p.KeyInt("all", 0, wide ? UINT32_MAX : 65535, &all) || !p.Open())
    return false;
  w.U16(static_cast<uint32_t>(reserved));
  if (wide) w.U32(static_cast<uint32_t>(all));
  else w.U16(static_cast<uint32_t>(all));
  while (!p.Closing()) {
    std::string name;
    SourcePos pos;
    if (!p.Field(&name, &pos)) return false;
    if (name != "event") return p.Fail(pos, "expected event");
    // A key of -1 means no key was given.
    int64_t events, key = -1;
    if (!p.Int(1, wide ? UINT32_MAX : 65535, &events, "event flags")) return false;
    if (p.Peek().IsIdent("key")) {
      p.Next();
      if (!p.Punct('=') || !p.Int(0, 255, &key)) return false;
    }
    // A key must appear exactly when bit 0x20000 is set; for example, events 0x20000 with no key=
    // fails.
    if ((key >= 0) != ((events & 0x20000) != 0)) return p.Fail(pos, "key=N goes with the key-press event 0x20000");
    MovieWriter body;
    // The key byte is written into the body so that the length counts it, as the dump expects.
    if (key >= 0) body.U8(static_cast<uint32_t>(key));
    if (!p.Actions(body) || !p.LineEnd()) return false;
    if (wide) w.U32(static_cast<uint32_t>(events));
    else w.U16(static_cast<uint32_t>(events));
    w.U32(static_cast<uint32_t>(body.size()));
    w.Bytes(body.bytes());
  }
  // The terminating zero has the same width as the event flags.
  if (wide) w.U32(0);
  else w.U16(0);
  return true;
}

}  // namespace vesper::tools
