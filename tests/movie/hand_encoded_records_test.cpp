// Records read from byte strings written out by hand, bit by bit, from the file format:
// the other reader tests take their bytes from our own writers, and a mistake made the
// same way in a writer and its reader would pass them. Each case shows its fields as
// bits (most significant first; signed fields in two's complement) next to the bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "movie/button_records.h"
#include "movie/clip_actions.h"
#include "movie/display_fixture.h"
#include "movie/movie_reader.h"
#include "render/shape_builder.h"

namespace vesper::testing {
namespace {

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

std::string Text(const Rect& r) {
  return "rect " + std::to_string(r.xmin) + " " + std::to_string(r.xmax) + " " + std::to_string(r.ymin) +
         " " + std::to_string(r.ymax);
}

std::string Text(const Matrix& m) {
  return "matrix a=" + std::to_string(m.a) + " b=" + std::to_string(m.b) + " c=" + std::to_string(m.c) +
         " d=" + std::to_string(m.d) + " tx=" + std::to_string(m.tx) + " ty=" + std::to_string(m.ty);
}

// Multiply and add terms in the order red, green, blue, alpha.
std::string Text(const ColorXform& x) {
  return "cxform flags=" + std::to_string(x.flags) + " mul " + std::to_string(x.rMul) + " " +
         std::to_string(x.gMul) + " " + std::to_string(x.bMul) + " " + std::to_string(x.aMul) + " add " +
         std::to_string(x.rAdd) + " " + std::to_string(x.gAdd) + " " + std::to_string(x.bAdd) + " " +
         std::to_string(x.aAdd);
}

// A record followed by the byte 0xAB: the reader must stop at the record's last byte.
std::string ReadRecordThenNext(const Bytes& bytes, const std::function<std::string(MovieReader&)>& read) {
  MovieBuffer buffer = MovieBuffer::FromBytes(bytes);
  MovieReader r(&buffer, 0);
  std::string text = read(r);
  return text + "; next " + Hex(r.ReadU8());
}

// A one-frame movie: a shape with id 1, then `tag` with the hand-written `body`.
std::vector<uint8_t> MovieWith(TagCode tag, const Bytes& body) {
  MovieBuilder b;
  b.Tag(TagCode::DefineShape, display_tags::DefineShape(1, Box(0, 0, 10, 10)));
  b.Tag(tag, body);
  b.ShowFrame();
  return b.Build();
}

std::string PlacedAtDepth3(const Bytes& body) {
  Player player;
  player.Start(MovieWith(TagCode::PlaceObject2, body));
  DisplayNode* level = player.Level(0);
  DisplayNode* node = level ? Stage::ChildAt(*level, 3) : nullptr;
  if (!node) return "nothing at depth 3";
  return "id " + std::to_string(node->character ? node->character->id : 0) + "; " + Text(node->matrix) +
         "; " + Text(node->colorXform) + "; ratio " + std::to_string(node->ratio) + "; name " +
         node->name + "; clip depth " + std::to_string(node->clipDepth);
}

std::string ButtonRecordsOfId2(const Bytes& body) {
  Player player;
  LoadedMovie& movie = player.Start(MovieWith(TagCode::DefineButton2, body)).root_movie();
  std::shared_ptr<CharacterDef> button = movie.characters().dictionary.Find(2);
  if (!button) return "no button";
  std::string text;
  for (const ButtonRecord& r : ReadButtonRecords(*button)) {
    text += "[flags " + Hex(r.flags) + " id " + std::to_string(r.id) + " layer " + std::to_string(r.layer) +
            "; " + Text(r.matrix) + "; " + Text(r.colorXform) + "]";
  }
  return text;
}

std::string ClipActions(const Bytes& bytes, int version) {
  MovieBuffer buffer = MovieBuffer::FromBytes(bytes);
  ClipEventTable table = ReadClipActions(buffer, 0, static_cast<MoviePos>(bytes.size()), version);
  std::string text = "all " + Hex(table.allEvents);
  for (const ClipActionRecord& r : table.records) {
    text += "; events " + Hex(r.events) + " key " + std::to_string(r.keyCode) + " actions at " +
            std::to_string(r.actions) + " length " + std::to_string(r.length);
  }
  return text;
}

// A DefineShape body after its bounds, walked with the identity as device matrix (one
// sub-pixel per twip): its edges and the colours of the fills on their two sides.
std::string ShapeEdges(const Bytes& body) {
  MovieBuffer buffer = MovieBuffer::FromBytes(body);
  ShapeBuildOptions options;
  options.aaFactor = 1;
  auto shape = BuildShape(ShapeSource::FromBody(&buffer, 0, static_cast<MoviePos>(body.size()), 2,
                                                Rect{0, 400, -200, 400}),
                          options);
  if (!shape) return "no shape";
  std::string text = std::to_string(shape->records.size()) + " record(s)";
  auto colour = [](const ColorRecord* fill) -> std::string {
    if (!fill) return "none";
    if (fill->color == Pixel64::FromBGRA(0xF0, 0x80, 0x10, 0xFF)) return "#1080F0";
    if (fill->color == Pixel64::FromBGRA(0x10, 0x80, 0xF0, 0xFF)) return "#F08010";
    return "other";
  };
  for (const Edge& e : shape->edges) {
    text += "; edge " + std::to_string(e.x0) + "," + std::to_string(e.y0) + " to " + std::to_string(e.x1) +
            "," + std::to_string(e.y1) + " line " + std::to_string(e.isLine) + " fill 0 " + colour(e.fill0) +
            " fill 1 " + colour(e.fill1);
  }
  return text;
}

struct HandEncodedCase {
  const char* what;
  Bytes bytes;
  std::function<std::string(const Bytes&)> read;
  std::string expected;
};

TEST(HandEncodedRecords, ReadAsTheFormatDescribesThem) {
  const HandEncodedCase cases[] = {
      {"Rect, 8-bit fields",
       // n=8 01000 | xmin -20 11101100 | xmax 100 01100100 | ymin 5 00000101 | ymax 60 00111100
       // | 3 bits of padding
       {0x47, 0x63, 0x20, 0x29, 0xE0, 0xAB},
       [](const Bytes& b) { return ReadRecordThenNext(b, [](MovieReader& r) { return Text(r.ReadRect()); }); },
       "rect -20 100 5 60; next AB"},
      {"Matrix with scale and rotate",
       // scale 1 | n=18 10010 | a 1.5 = 0x18000 011000000000000000
       //                      | d -0.5 = -0x8000 111000000000000000
       // rotate 1 | n=16 10000 | b 0.25 = 0x4000 0100000000000000
       //                       | c -0.25 = -0x4000 1100000000000000
       // translate n=9 01001 | tx 100 001100100 | ty -200 100111000 | 1 bit of padding
       {0xC9, 0x80, 0x00, 0xE0, 0x00, 0x30, 0x40, 0x00, 0xC0, 0x00, 0x49, 0x92, 0x70, 0xAB},
       [](const Bytes& b) { return ReadRecordThenNext(b, [](MovieReader& r) { return Text(r.ReadMatrix()); }); },
       "matrix a=98304 b=16384 c=-16384 d=-32768 tx=100 ty=-200; next AB"},
      {"ColorXform with alpha, multiply and add terms",
       // add 1, multiply 1: 11 | n=10 1010
       // multiply r 256 0100000000 | g 128 0010000000 | b -256 1100000000 | a 64 0001000000
       // add r -255 1100000001 | g 10 0000001010 | b 255 0011111111 | a -1 1111111111
       // | 2 bits of padding
       {0xE9, 0x00, 0x20, 0x30, 0x01, 0x03, 0x01, 0x02, 0x8F, 0xFF, 0xFC, 0xAB},
       [](const Bytes& b) {
         return ReadRecordThenNext(b, [](MovieReader& r) { return Text(r.ReadColorXform(true)); });
       },
       "cxform flags=3 mul 256 128 -256 64 add -255 10 255 -1; next AB"},
      {"ColorXform with alpha, add terms only",
       // add 1, multiply 0: 10 | n=9 1001
       // add r -255 100000001 | g 10 000001010 | b 255 011111111 | a -1 111111111
       // | 6 bits of padding
       {0xA6, 0x02, 0x0A, 0x7F, 0xFF, 0xC0, 0xAB},
       [](const Bytes& b) {
         return ReadRecordThenNext(b, [](MovieReader& r) { return Text(r.ReadColorXform(true)); });
       },
       "cxform flags=2 mul 256 256 256 256 add -255 10 255 -1; next AB"},
      {"PlaceObject2 with every field but move and clip actions",
       {0x7E,        // flags: character, matrix, colour transform, ratio, name, clip depth
        0x03, 0x00,  // depth 3
        0x01, 0x00,  // character 1
        // Matrix: scale 0 | rotate 0 | n=7 00111 | tx 40 0101000 | ty -20 1101100
        // | 3 bits of padding
        0x0E, 0xA3, 0x60,
        // ColorXform with alpha: add 0, multiply 1: 01 | n=9 1001
        // multiply r 128 010000000 | g -128 110000000 | b 0 000000000 | a 192 011000000
        // | 6 bits of padding
        0x65, 0x01, 0x80, 0x00, 0x30, 0x00,
        0x34, 0x12,        // ratio 0x1234
        'a', 'b', 0x00,    // name
        0x09, 0x00},       // clip depth 9
       PlacedAtDepth3,
       "id 1; matrix a=65536 b=0 c=0 d=65536 tx=40 ty=-20; cxform flags=1 mul 128 -128 0 192 add 0 0 0 0; "
       "ratio 4660; name ab; clip depth 9"},
      {"Shape style change: move, fill 0 and fill 1, then a vertical edge",
       {0x02,                    // two fill styles
        0x00, 0x10, 0x80, 0xF0,  // 1: solid, red 0x10 green 0x80 blue 0xF0
        0x00, 0xF0, 0x80, 0x10,  // 2: solid, red 0xF0 green 0x80 blue 0x10
        0x00,                    // no line styles
        // fill index bits 2 0010 | line index bits 0 0000
        // style change 0 | flags new styles 0, line 0, fill 1 1, fill 0 1, move 1: 00111
        //   move n=9 01001 | x 200 011001000 | y -100 110011100 | fill 0 = 1: 01 | fill 1 = 2: 10
        // straight edge 1 1 | n=8 (10 bits) 1000 | general 0 | vertical 1 | dy 300 0100101100
        // end of shape 0 00000 | 7 bits of padding
        0x20, 0x1D, 0x2C, 0x8C, 0xE3, 0x70, 0xA5, 0x80, 0x00},
       ShapeEdges,
       "2 record(s); edge 200,-100 to 200,200 line 1 fill 0 #1080F0 fill 1 #F08010"},
      {"DefineButton2 records",
       {0x02, 0x00,  // button 2
        0x00,        // not a menu
        0x00, 0x00,  // no condition actions
        0x0B,        // record: up, over, hit test
        0x01, 0x00,  // character 1
        0x07, 0x00,  // layer 7
        // Matrix: scale 0 | rotate 0 | n=7 00111 | tx 40 0101000 | ty -20 1101100 | padding
        0x0E, 0xA3, 0x60,
        // ColorXform with alpha: add 1, multiply 0: 10 | n=9 1001
        // add r -255 100000001 | g 10 000001010 | b 255 011111111 | a -1 111111111 | padding
        0xA6, 0x02, 0x0A, 0x7F, 0xFF, 0xC0,
        0x04,        // record: down
        0x01, 0x00,  // character 1
        0x02, 0x00,  // layer 2
        0x00,        // Matrix: scale 0 | rotate 0 | n=0 00000 | padding
        0x00,        // ColorXform: 00 | n=0 0000 | padding
        0x00},       // end of the records
       ButtonRecordsOfId2,
       "[flags B id 1 layer 7; matrix a=65536 b=0 c=0 d=65536 tx=40 ty=-20; "
       "cxform flags=2 mul 256 256 256 256 add -255 10 255 -1]"
       "[flags 4 id 1 layer 2; matrix a=65536 b=0 c=0 d=65536 tx=0 ty=0; "
       "cxform flags=0 mul 256 256 256 256 add 0 0 0 0]"},
      {"Clip actions, version 6: 32-bit event flags and a key code",
       {0x00, 0x00,              // reserved
        0x01, 0x01, 0x02, 0x00,  // all events: load, data, key press
        0x01, 0x01, 0x00, 0x00,  // record: load and data
        0x02, 0x00, 0x00, 0x00,  // 2 bytes follow
        0x07, 0x00,              // actions at 14
        0x00, 0x00, 0x02, 0x00,  // record: key press
        0x03, 0x00, 0x00, 0x00,  // 3 bytes follow: the key code, then the actions
        0x41,                    // key code 65
        0x06, 0x00,              // actions at 25
        0x00, 0x00, 0x00, 0x00},  // end of the records
       [](const Bytes& b) { return ClipActions(b, 6); },
       "all 20101; events 101 key 0 actions at 14 length 2; events 20000 key 65 actions at 25 length 2"},
      {"Clip actions, version 5: 16-bit event flags",
       {0x00, 0x00,              // reserved
        0x03, 0x00,              // all events: load, enter frame
        0x02, 0x00,              // record: enter frame
        0x01, 0x00, 0x00, 0x00,  // 1 byte follows
        0x00,                    // actions at 10
        0x00, 0x00},             // end of the records
       [](const Bytes& b) { return ClipActions(b, 5); },
       "all 3; events 2 key 0 actions at 10 length 1"},
  };
  for (const HandEncodedCase& c : cases) EXPECT_EQ(c.read(c.bytes), c.expected) << c.what;
}

}  // namespace
}  // namespace vesper::testing
