// The tag descriptions: one entry per tag. To describe a new tag, add its entry here
// (its code and name come from the player's tag table); both qmv-dump and qmv-asm then
// handle it, and docs/movie-text-form.md lists its fields.
#include <string>

#include "lib/tag_layout.h"
#include "movie/tag_table.h"

namespace vesper::tools {

namespace {

using enum FieldKind;
using namespace layout;

// Given as the kind-specific arg of ShapeBody and TextRecords in DefineShape3 and DefineText2; the
// earlier versions of those tags pass 0.
constexpr int kAlpha = 1;

// TagLayout keeps its code as a plain int, so each entry converts the player's TagCode here.
int Code(TagCode code) { return static_cast<int>(code); }

std::string Num(int64_t v) { return std::to_string(v); }

// ---- notes: comments the dump adds after a field ----

std::string SoundFormatNote(int64_t format, const uint8_t*, size_t) {
  static const char* kCodecs[16] = {"PCM native", "ADPCM", "MP3", "PCM little-endian", "codec 4",
                                    "speech 8 kHz", "speech", "codec 7", "codec 8", "codec 9",
                                    "codec 10", "codec 11", "codec 12", "codec 13", "codec 14",
                                    "codec 15"};
  static const int kRates[4] = {5512, 11025, 22050, 44100};
  // Both indices are masked to their table's size. For format 0x2E, bits 4..7 give 2 ("MP3"), bits
  // 2..3 give 3 (44100), bit 1 is set (16-bit) and bit 0 is clear (mono): "  // MP3, 44100 Hz,
  // 16-bit, mono".
  return std::string("  // ") + kCodecs[(format >> 4) & 15] + ", " + Num(kRates[(format >> 2) & 3]) + " Hz, " +
         ((format & 2) ? "16" : "8") + "-bit, " + ((format & 1) ? "stereo" : "mono");
}

// Only 3, 4 and 5 are named; 3 is also the value that the Lossless layout tests before its colors
// line.
std::string BitmapFormatNote(int64_t format, const uint8_t*, size_t) {
  return std::string("  // ") + (format == 3   ? "colour-mapped"
                                 : format == 4 ? "15-bit"
                                 : format == 5 ? "32-bit"
                                               : "unknown format");
}

// "W x H pixels, N components" from the first frame header of a JPEG stream.
std::string JpegNote(int64_t, const uint8_t* p, size_t size) {
  size_t i = 0;
  while (i + 4 <= size) {
    if (p[i] != 0xFF) {
      ++i;
      continue;
    }
    int marker = p[i + 1];
    // Stand-alone markers and 0xFF fill bytes have no length and are stepped over; other segments
    // are skipped by their big-endian length, which counts its own two bytes but not the marker.
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xFF || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      i += marker == 0xFF ? 1 : 2;
      continue;
    }
    size_t length = static_cast<size_t>(p[i + 2] << 8 | p[i + 3]);
    // Frame headers are the C0..CF markers apart from the three in that range that are not frames.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    // A frame header needs ten bytes from i: the marker, the length, a precision byte, then height
    // before width and the component count at i+9.
    if (frame && i + 10 <= size) {
      int height = p[i + 5] << 8 | p[i + 6], width = p[i + 7] << 8 | p[i + 8];
      return "  // " + Num(width) + " x " + Num(height) + " pixels, " + Num(p[i + 9]) + " components";
    }
    // A length below 2 would never move past the marker, so the scan stops instead; an empty
    // result means the dump adds no note.
    if (marker == 0xDA || length < 2) break;  // image data follows: no frame header seen
    i += 2 + length;
  }
  return "";
}

// Layouts shared by more than one tag.
std::vector<FieldSpec> Jpeg() { return {Id(), BlockOf({Line(Word("jpeg", RestBytes, JpegNote))})}; }
// The colors line is there only when the format byte is exactly 3, and the zlib bytes take the
// rest of the body.
std::vector<FieldSpec> Lossless() {
  return {Id(), BlockOf({Line(Word("format", U8, BitmapFormatNote)), Line("size", U16, U16),
                         When(Bits("format", 0xFF, 3), Line("colors", U8PlusOne)), Line("zlib", RestBytes)})};
}
// The latency line is there only when the stream byte's top nibble is 2, the value SoundFormatNote
// reads as MP3.
std::vector<FieldSpec> StreamHead() {
  return {BlockOf({Line(Word("playback", Hex8, SoundFormatNote)), Line(Word("stream", Hex8, SoundFormatNote)),
                   Line("samples", U16), When(Bits("stream", 0xF0, 0x20), Line("latency", U16))})};
}
// Only the `language` variant, used for DefineFontInfo2, has a language byte between flags and
// codes.
std::vector<FieldSpec> FontInfo(bool language) {
  std::vector<LineSpec> lines{Line("name", ShortString), Line("flags", Hex8)};
  if (language) lines.push_back(Line("language", U8));
  lines.push_back(Line(Word("codes", CharCodes, nullptr, 0x01)));
  return {Id(), BlockOf(std::move(lines))};
}
// `alpha` becomes the arg of the unnamed TextRecords value on the block's last line.
std::vector<FieldSpec> Text(int alpha) {
  return {Id(), BlockOf({Line("bounds", Rect), Line(Self("matrix", Matrix)), Line(Value(TextRecords, "", alpha))})};
}

}  // namespace

// Built on the first call and kept for the rest of the run, so pointers returned by FindTagLayout
// stay valid.
const std::vector<TagLayout>& AllTagLayouts() {
  // Fields are listed in file order; End and ShowFrame have empty bodies, and in PlaceObject2 the
  // depth line has no presence bit while every other line sets one.
  static const std::vector<TagLayout> layouts = {
      {Code(TagCode::End), {}},
      {Code(TagCode::ShowFrame), {}},
      {Code(TagCode::DefineShape), {Id(), Value(ShapeBody)}},
      {Code(TagCode::FreeCharacter), {Id()}},
      {Code(TagCode::PlaceObject),
       {BlockOf({Line("id", U16), Line("depth", U16), Line(Self("matrix", Matrix)),
                 When(kBytesLeft, Line(Self("cxform", Cxform)))})}},
      {Code(TagCode::RemoveObject), {Id(), Value(U16, "depth")}},
      {Code(TagCode::DefineBits), Jpeg()},
      {Code(TagCode::DefineButton),
       {Id(), BlockOf({Line(Value(ButtonRecords)), Line(Word("actions", Actions))})}},
      {Code(TagCode::JPEGTables), {BlockOf({Line("jpeg", RestBytes)})}},
      {Code(TagCode::SetBackgroundColor), {Value(Rgb)}},
      {Code(TagCode::DefineFont), {Id(), Value(FontGlyphs)}},
      {Code(TagCode::DefineText), Text(0)},
      {Code(TagCode::DoAction), {Value(Actions)}},
      {Code(TagCode::DefineFontInfo), FontInfo(false)},
      {Code(TagCode::DefineSound),
       {Id(), BlockOf({Line(Word("format", Hex8, SoundFormatNote)), Line("samples", U32),
                       When(Bits("format", 0xF0, 0x20), Line("seek", U16)), Line("data", RestBytes)})}},
      {Code(TagCode::StartSound), {BlockOf({Line({Word("sound", U16), Value(SoundInfo)})})}},
      {Code(TagCode::DefineButtonSound),
       {Id(), BlockOf({Times(4, Line({Word("sound", U16), When(Bits("sound", 0xFFFF), Value(SoundInfo))}))})}},
      {Code(TagCode::SoundStreamHead), StreamHead()},
      {Code(TagCode::SoundStreamBlock), {Word("data", RestBytes)}},
      {Code(TagCode::DefineBitsLossless), Lossless()},
      {Code(TagCode::DefineBitsJPEG2), Jpeg()},
      {Code(TagCode::DefineShape2), {Id(), Value(ShapeBody)}},
      {Code(TagCode::DefineButtonCxform), {Id(), BlockOf({UntilEnd(Line(Self("cxform", Cxform)))})}},
      {Code(TagCode::PlaceObject2),
       {Value(PresenceFlags),
        AnyOrderBlockOf({Present(0x01, Line("move", Flag)), Line("depth", U16), Present(0x02, Line("id", U16)),
                         Present(0x04, Line(Self("matrix", Matrix))), Present(0x08, Line(Self("cxform", CxformAlpha))),
                         Present(0x10, Line("ratio", U16)), Present(0x20, Line("name", CString)),
                         Present(0x40, Line("clipdepth", U16)),
                         Present(0x80, Line(Self("clipactions", ClipActions)))})}},
      {Code(TagCode::RemoveObject2), {Value(U16, "depth")}},
      {Code(TagCode::DefineShape3), {Id(), Value(ShapeBody, "", kAlpha)}},
      {Code(TagCode::DefineText2), Text(kAlpha)},
      {Code(TagCode::DefineButton2), {Id(), BlockOf({Line("menu", U8), Line(Value(Button2Records))})}},
      {Code(TagCode::DefineBitsJPEG3),
       {Id(), BlockOf({Line(Word("jpeg", Bytes32, JpegNote)), Line("alpha", RestBytes)})}},
      {Code(TagCode::DefineBitsLossless2), Lossless()},
      {Code(TagCode::DefineEditText),
       {Id(), BlockOf({Line("bounds", Rect), Line("flags", Hex16),
                       When(Bits("flags", 0x0001), Line("font", U16, U16)),
                       When(Bits("flags", 0x0004), Line("color", Rgba)),
                       When(Bits("flags", 0x0002), Line("maxlength", U16)),
                       When(Bits("flags", 0x2000), Line("layout", U8, U16, U16, U16, S16)),
                       Line("variable", CString), When(Bits("flags", 0x0080), Line("text", CString))})}},
      {Code(TagCode::DefineSprite), {Id(), Key("frames", U16), Value(SpriteTags)}},
      {Code(TagCode::FrameLabel), {Value(CString)}},
      {Code(TagCode::SoundStreamHead2), StreamHead()},
      {Code(TagCode::DefineMorphShape), {Id(), Value(MorphShapeBody)}},
      {Code(TagCode::DefineFont2),
       {Id(), BlockOf({Line("flags", Hex8), Line("language", U8), Line("name", ShortString),
                       Line(Value(Font2Glyphs))})}},
      {Code(TagCode::ExportAssets), {BlockOf({CountedU16(Line("asset", U16, CString))})}},
      {Code(TagCode::ImportAssets), {BlockOf({Line("url", CString), CountedU16(Line("asset", U16, CString))})}},
      {Code(TagCode::DoInitAction), {Id(), Value(Actions)}},
      {Code(TagCode::DefineVideoStream),
       {Id(), BlockOf({Line("frames", U16), Line("size", U16, U16), Line("flags", Hex8), Line("codec", U8)})}},
      {Code(TagCode::VideoFrame), {Id(), BlockOf({Line("frame", U16), Line("data", RestBytes)})}},
      {Code(TagCode::DefineFontInfo2), FontInfo(true)},
  };
  return layouts;
}

// Searches in table order, so a duplicated code would match its first entry; any code with no
// entry gives nullptr.
const TagLayout* FindTagLayout(int code) {
  for (const TagLayout& layout : AllTagLayouts()) {
    if (layout.code == code) return &layout;
  }
  return nullptr;
}

}  // namespace vesper::tools
