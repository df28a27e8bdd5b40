// Tag descriptions: a description alone (no code of its own) makes a tag dump and
// assemble, and every tag the player names has one.
#include <gtest/gtest.h>

#include "lib/field_codecs.h"
#include "movie/tag_table.h"

namespace vesper::tools {
namespace {

using enum FieldKind;
using namespace layout;

// Checks that a TagLayout description alone carries a tag both ways: Dump renders a body through
// DumpTagFields into text, and Assemble parses that text back through ParseTagFields into bytes,
// refusing anything left after the fields. Hand-written bodies and texts must match in both
// directions. Text that breaks the layout must fail with an exact "line:column: message". Bodies
// whose lengths claim more bytes than exist must fail to dump. Every tag code that NameOfTag names
// must also have a layout from FindTagLayout, and the reverse.
std::string Dump(const TagLayout& layout, const std::vector<uint8_t>& body, bool* ok) {
  TagPrinter printer(body.data(), body.size(), 6);
  *ok = DumpTagFields(layout, printer);
  std::string text = printer.Take();
  // One trailing newline is dropped so the expected texts below can end without '\n'.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool Assemble(const TagLayout& layout, const std::string& text, std::vector<uint8_t>* body, std::string* error) {
  TextLexer lex(text);
  TagParser parser(lex, 6, error);
  // This name appears in field errors, as in "Probe needs a depth" in the refusal cases.
  parser.tagName = "Probe";
  MovieWriter w;
  if (!ParseTagFields(layout, parser, w)) return false;
  // Only newlines may follow the fields; any other token makes the whole text fail, so extra text
  // is never silently ignored.
  lex.SkipNewlines();
  if (lex.Peek().kind != TokenKind::End) return parser.Fail(lex.Peek().pos, "text after the tag");
  *body = w.Take();
  return true;
}

// Tags no player knows, each described by one entry, against bytes and text written
// out by hand.
TEST(TagLayout, OneEntryDescribesATag) {
  // Worked case: body {7, 0, 2, 1} gives id 7 from bytes 7,0 and depth 2 + 1*256 = 258, so the
  // text is "7 258".
  const TagLayout line{200, {Id(), Value(U16, "depth")}};
  // The depth is dumped and assembled only while body bytes remain, so {7, 0} becomes just "7".
  const TagLayout optional{208, {Id(), When(kBytesLeft, Value(U16, "depth"))}};
  // Bit 0x01 of flags gates the name line. The size bytes 4,0,0xfe,0xff read as unsigned 4 and
  // then signed -2.
  const TagLayout flagged{201, {Id(), BlockOf({Line("flags", Hex8), When(Bits("flags", 0x01), Line("name", CString)),
                                               Line("size", U16, S16), Line("data", RestBytes)})}};
  // Three list forms: a u16 count followed by that many assets, exactly two levels, and cxforms
  // repeated until the body ends. A 0x00 cxform byte prints as "none".
  const TagLayout lists{202, {Key("frames", U16), BlockOf({CountedU16(Line("asset", U16, CString)),
                                                           Times(2, Line("level", U8)),
                                                           UntilEnd(Line(Self("cxform", Cxform)))})}};
  // The presence byte chooses optional lines: 0x05 is 0x01|0x04, so move and matrix appear and
  // ratio is left out. Depth has no bit and is always there.
  const TagLayout present{203, {Value(PresenceFlags), AnyOrderBlockOf({Present(0x01, Line("move", Flag)),
                                                                       Line("depth", U16),
                                                                       Present(0x02, Line("ratio", U16)),
                                                                       Present(0x04, Line(Self("matrix", Matrix)))})}};
  struct Case {
    const char* name;
    const TagLayout& layout;
    std::vector<uint8_t> body;
    std::string text;
  } cases[] = {
      {"one line", line, {7, 0, 2, 1}, "7 258"},
      {"one line, bytes after the fields", line, {7, 0, 2, 1, 0xee}, "7 258 trailing [ee]"},
      {"optional value there", optional, {7, 0, 2, 1}, "7 258"},
      {"optional value left out", optional, {7, 0}, "7"},
      {"flag set", flagged, {9, 0, 0x01, 'h', 'i', 0, 4, 0, 0xfe, 0xff, 0xab},
       "9 {\n  flags 0x01\n  name \"hi\"\n  size 4 -2\n  data [ab]\n}"},
      {"flag clear", flagged, {9, 0, 0x00, 4, 0, 0xfe, 0xff}, "9 {\n  flags 0x00\n  size 4 -2\n  data []\n}"},
      {"counted, fixed and open lists", lists,
       {3, 0, 2, 0, 1, 0, 'a', 0, 2, 0, 'b', 0, 5, 6, 0x00, 0x00},
       "frames=3 {\n  asset 1 \"a\"\n  asset 2 \"b\"\n  level 5\n  level 6\n  cxform none\n  cxform none\n}"},
      {"no list items", lists, {3, 0, 0, 0, 5, 6}, "frames=3 {\n  level 5\n  level 6\n}"},
      {"presence from the lines", present, {0x05, 1, 0, 0x00}, "{\n  move\n  depth 1\n  matrix translate 0 0\n}"},
      {"presence with bytes after the lines", present, {0x02, 1, 0, 9, 0, 0x77},
       "{\n  depth 1\n  ratio 9\n  trailing [77]\n}"},
  };
  // Each case runs both ways: the dump must equal the text, and assembling that text must give
  // back the same bytes. This includes "trailing [..]" bytes kept after the fields.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok;
    EXPECT_EQ(Dump(c.layout, c.body, &ok), c.text);
    EXPECT_TRUE(ok);
    std::vector<uint8_t> back;
    std::string error;
    ASSERT_TRUE(Assemble(c.layout, c.text, &back, &error)) << error;
    EXPECT_EQ(back, c.body);
  }
  // Lines of an any-order block may come in any order; the bytes keep the table's.
  std::vector<uint8_t> back;
  std::string error;
  // Lines given in reverse order still produce bytes in the layout's order.
  ASSERT_TRUE(Assemble(present, "{\n  matrix translate 0 0\n  depth 1\n  move\n}", &back, &error)) << error;
  EXPECT_EQ(back, (std::vector<uint8_t>{0x05, 1, 0, 0x00}));
}

TEST(TagLayout, TextThatDoesNotFitIsRefused) {
  const TagLayout flagged{201, {Id(), BlockOf({Line("flags", Hex8), When(Bits("flags", 0x01), Line("name", CString))})}};
  const TagLayout present{203, {Value(PresenceFlags), AnyOrderBlockOf({Line("depth", U16),
                                                                       Present(0x02, Line("ratio", U16))})}};
  const TagLayout keyed{204, {Key("frames", U16)}};
  struct Case {
    const TagLayout& layout;
    const char* text;
    const char* error;
  } cases[] = {
      {flagged, "70000 {\n flags 1\n name \"a\"\n}", "1:1: expected a character id in 0..65535"},
      {flagged, "1 {\n flags 1\n}", "3:1: expected 'name'"},
      {flagged, "1 {\n flags 0\n name \"a\"\n}", "3:2: unexpected field 'name'"},
      {flagged, "1 {\n flags 256\n}", "2:8: expected a number in 0..255"},
      {present, "{\n ratio 2\n}", "3:2: Probe needs a depth"},
      {present, "{\n depth 1\n size 2\n}", "3:2: unknown Probe field 'size'"},
      {keyed, "frame=1", "1:1: expected frames="},
      {keyed, "frames=70000", "1:8: expected frames in 0..65535"},
  };
  // Each bad text must fail, and the error must match exactly, position included.
  for (const Case& c : cases) {
    std::vector<uint8_t> body;
    std::string error;
    EXPECT_FALSE(Assemble(c.layout, c.text, &body, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(TagLayout, BytesThatDoNotFitAreRefused) {
  // Reads that run past the body, and a length that claims more than is there.
  const TagLayout string{205, {BlockOf({Line("name", ShortString)})}};
  const TagLayout counted{206, {BlockOf({CountedU16(Line("asset", U16, CString))})}};
  const TagLayout bytes{207, {BlockOf({Line("data", Bytes32)})}};
  // Each body over-claims its length: a ShortString of 5 with 2 bytes, a count of 3 with one
  // asset, and a Bytes32 of 9 with 2 bytes.
  struct Case {
    const TagLayout& layout;
    std::vector<uint8_t> body;
  } cases[] = {
      {string, {5, 'a', 'b'}},
      {counted, {3, 0, 1, 0, 'a', 0}},
      {bytes, {9, 0, 0, 0, 1, 2}},
  };
  for (const Case& c : cases) {
    bool ok;
    Dump(c.layout, c.body, &ok);
    EXPECT_FALSE(ok);
  }
}

TEST(TagLayout, EveryTagThePlayerNamesIsDescribed) {
  // Covers codes 0..1023: a code is named exactly when it is described.
  for (int code = 0; code < 1024; ++code) {
    EXPECT_EQ(NameOfTag(code) != nullptr, FindTagLayout(code) != nullptr) << "tag " << code;
  }
}

}  // namespace
}  // namespace vesper::tools
