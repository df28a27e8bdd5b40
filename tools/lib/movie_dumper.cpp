/*
 * Turns movie bytes into the text that the assembler reads back. DumpMovie checks the file header,
 * inflates a ZVQ body and searches for the zlib level that remakes it, writes the header lines,
 * then walks the tags up to the declared length through TagLine. Bytes the walk cannot place
 * become garbage lines and entries in problems. DumpTagBody keeps field text only when
 * AssembleTagBody turns it back into identical bytes, and otherwise falls back to raw hex. Sprite
 * tag lists recurse through DumpTagList under a thread-local depth limit, and CheckSpriteTags
 * reports damaged tags inside sprites.
 */
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "lib/field_codecs.h"
#include "lib/movie_text.h"
#include "lib/movie_text_common.h"
#include "lib/text_format.h"
#include "movie/movie_builder.h"
#include "movie/movie_reader.h"
#include "movie/tag_table.h"

namespace vesper::tools {

namespace {

// Every line but the first gets the padding, because the first line follows the tag name on the
// same line. The final newline is dropped, so "a\nb" at indent 2 becomes "a\n  b".
std::string IndentLines(const std::string& text, size_t indent) {
  std::string out, pad(indent, ' ');
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (start > 0) out += pad;
    out += text.substr(start, end - start);
    out += '\n';
    start = end + 1;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// One tag: name, header form and fields.
std::string TagLine(int code, bool longForm, const uint8_t* body, size_t size, int version, size_t indent) {
  const char* name = NameOfTag(code);
  std::string head = name ? name : "tag " + std::to_string(code);
  // A form word appears only when the file used the other header. For example, a 10-byte body
  // stored in a long header prints " long".
  bool defaultLong = AlwaysLongHeader(code) || size >= 63;
  if (longForm != defaultLong) head += longForm ? " long" : " short";
  // Tags without a name get indented hex; named tags go through DumpTagBody, which can still fall
  // back to raw.
  std::string fields = name ? DumpTagBody(code, body, size, version) : HexBlock(body, size, std::string(indent + 2, ' '));
  return std::string(indent, ' ') + head + (fields.empty() ? "" : " " + IndentLines(fields, indent)) + "\n";
}

}  // namespace

std::string DumpTagList(const uint8_t* body, size_t size, size_t from, int version, int indent) {
  std::string out;
  // The bytes are copied into a buffer of their own. The tags start at `from`, and the indent is
  // counted in levels of two spaces.
  MovieBuffer buffer = MovieBuffer::FromBytes(std::vector<uint8_t>(body, body + size));
  MoviePos end = static_cast<MoviePos>(size);
  MovieReader tags(&buffer, static_cast<MoviePos>(from), version, end);
  MoviePos pos = static_cast<MoviePos>(from);
  while (pos < end) {
    tags.Seek(pos);
    int code = tags.ReadTagHeader(end);
    // An incomplete tag turns everything from its start to the end into one garbage line, and the
    // walk stops there.
    if (code < 0) {
      out += std::string(2 * static_cast<size_t>(indent), ' ') + "garbage " +
             HexBlock(buffer.data() + pos, static_cast<size_t>(end - pos), std::string(2 * static_cast<size_t>(indent) + 2, ' ')) +
             "  // an incomplete tag\n";
      break;
    }
    // A header length of 6 marks the long form (2 bytes plus a 4-byte length); the short form
    // takes 2 bytes.
    bool longForm = tags.tagBodyStart() - tags.tagStart() == 6;
    out += TagLine(code, longForm, buffer.data() + tags.tagBodyStart(),
                   static_cast<size_t>(tags.tagEnd() - tags.tagBodyStart()), version, 2 * static_cast<size_t>(indent));
    pos = tags.tagEnd();
  }
  return out;
}

// Sprites nest; a hostile movie could nest them deeper than the stack allows.
constexpr int kMaxSpriteNesting = 32;
// Counts the DumpTagBody calls currently active on this thread, which includes sprites describing
// their own tag lists.
thread_local int spriteNesting = 0;

namespace {

// The text of a body through its tag's description; false without one, or when the
// bytes do not fit it.
bool DescribeBody(int code, const uint8_t* body, size_t size, int version, std::string* text) {
  const TagLayout* layout = FindTagLayout(code);
  if (!layout) return false;
  TagPrinter printer(body, size, version);
  if (!DumpTagFields(*layout, printer)) return false;
  *text = printer.Take();
  // The trailing newline is trimmed because TagLine adds its own.
  if (!text->empty() && text->back() == '\n') text->pop_back();
  return true;
}

}  // namespace

std::string DumpTagBody(int code, const uint8_t* body, size_t size, int version) {
  std::string text;
  std::string why = "  // not described field by field";
  // The counter goes up on entry and comes back down on every return through the destructor.
  struct Nesting {
    Nesting() { ++spriteNesting; }
    ~Nesting() { --spriteNesting; }
  } nesting;
  // Past the limit even describable tags are written raw. A raw dump does not recurse, so the
  // nesting stops there.
  bool tooDeep = spriteNesting > kMaxSpriteNesting;
  if (tooDeep) why = "  // sprites nested too deep to describe";
  if (!tooDeep && DescribeBody(code, body, size, version, &text)) {
    std::vector<uint8_t> back;
    std::string error;
    // The field text is kept only on an exact round trip. memcmp is skipped for empty bodies,
    // where data() may be null.
    if (AssembleTagBody(code, text, version, &back, &error) && back.size() == size &&
        (size == 0 || std::memcmp(back.data(), body, size) == 0))
      return text;
    why = "  // the fields do not describe these bytes exactly";
  }
  return "raw " + HexBlock(body, size, "  ") + why;
}

namespace {

// Sprite bodies hold tags of their own; a damaged one is shown as garbage inside the
// sprite, and named here as a problem of the movie. `offset` is the file offset of
// `body`.
void CheckSpriteTags(const uint8_t* body, size_t size, size_t offset, int depth,
                     std::vector<std::string>* problems) {
  // Tags start 4 bytes into a sprite body, and version 6 is used for reading their headers. Bodies
  // too short to hold any tag, or nested too deep, are not checked.
  if (size < 4 || depth > kMaxSpriteNesting) return;
  MovieBuffer buffer = MovieBuffer::FromBytes(std::vector<uint8_t>(body, body + size));
  MovieReader tags(&buffer, 4, 6, static_cast<MoviePos>(size));
  MoviePos pos = 4;
  while (pos < static_cast<MoviePos>(size)) {
    tags.Seek(pos);
    int code = tags.ReadTagHeader(static_cast<MoviePos>(size));
    if (code < 0) {
      problems->push_back("offset " + std::to_string(offset + static_cast<size_t>(pos)) +
                          ": a tag inside a sprite runs past the end of the sprite");
      return;
    }
    // Code 39 is a sprite, so its body is checked one level deeper, with the offset moved to that
    // body's file offset.
    if (code == 39)
      CheckSpriteTags(buffer.data() + tags.tagBodyStart(), static_cast<size_t>(tags.tagEnd() - tags.tagBodyStart()),
                      offset + static_cast<size_t>(tags.tagBodyStart()), depth + 1, problems);
    pos = tags.tagEnd();
  }
}

}  // namespace

MovieDump DumpMovie(const std::vector<uint8_t>& file) {
  MovieDump dump;
  std::string& out = dump.text;
  // Each problem is both listed in problems and written into the text as a comment line.
  auto problem = [&](size_t offset, const std::string& what) {
    dump.problems.push_back("offset " + std::to_string(offset) + ": " + what);
    out += "// stopped at offset " + std::to_string(offset) + ": " + what + "\n";
  };
  if (file.size() < 8) {
    problem(0, "a movie starts with an 8-byte file header; the file has " + std::to_string(file.size()) + " bytes");
    if (!file.empty()) out += "garbage " + HexBlock(file, "  ") + "\n";
    return dump;
  }
  bool compressed = file[0] == 'Z';
  if ((file[0] != 'K' && file[0] != 'Z') || file[1] != 'V' || file[2] != 'Q') {
    problem(0, "the file does not start with the signature KVQ or ZVQ");
    out += "garbage " + HexBlock(file, "  ") + "\n";
    return dump;
  }
  int version = file[3];
  // The declared length is a little-endian u32 in bytes 4..7.
  uint32_t declared = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
  // The 8 header bytes stay at the front of movie, so movie.size() compares directly with the
  // declared length, which counts them.
  std::vector<uint8_t> movie(file.begin(), file.begin() + 8);
  std::string compressNote;
  int level = 9;
  if (compressed) {
    // Inflate the body; keep what comes out before any error.
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(file.data() + 8);
    z.avail_in = static_cast<uInt>(file.size() - 8);
    std::vector<uint8_t> chunk(65536);
    int rc = Z_OK;
    while (rc == Z_OK) {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      rc = inflate(&z, Z_NO_FLUSH);
      movie.insert(movie.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
      // Z_OK with all input consumed and output space left means the stream was cut short. rc
      // stays Z_OK there and the check below reports the damage.
      if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
      if (movie.size() > static_cast<size_t>(kMaxMovieBytes)) break;
    }
    // `used` counts the compressed bytes inflate consumed; anything after them is noted as
    // dropped.
    size_t used = file.size() - 8 - z.avail_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) problem(8, "the compressed body is damaged or cut short; the text holds what inflated");
    else if (used + 8 != file.size()) compressNote = "  // " + std::to_string(file.size() - 8 - used) + " bytes after the compressed stream are dropped";
    // Find the zlib level that made this stream, so that the file comes back as it was.
    bool found = false;
    // The levels are tried in this order and the first exact match wins. The level is printed so
    // the assembler recompresses with it.
    for (int l : {9, 6, 1, 2, 3, 4, 5, 7, 8, 0}) {
      std::vector<uint8_t> again = ZlibCompress(movie.data() + 8, movie.size() - 8, l);
      if (again.size() == used && std::memcmp(again.data(), file.data() + 8, used) == 0) {
        level = l;
        found = true;
        break;
      }
    }
    if (!found && compressNote.empty()) compressNote = "  // no zlib level 0..9 remakes this stream byte for byte";
  } else {
    movie = file;
  }
  out += std::string("movie ") + (compressed ? "ZVQ" : "KVQ") + " version=" + std::to_string(version) +
         (compressed ? " level=" + std::to_string(level) : "") + compressNote + "\n";
  // A length line appears only when the declared length differs from the real size, and both a
  // short and a long movie are recorded as problems.
  if (declared != movie.size()) {
    out += "length " + std::to_string(declared) + "  // the movie has " + std::to_string(movie.size()) + " bytes\n";
    if (declared > movie.size()) problem(movie.size(), "the movie is shorter than its declared length " + std::to_string(declared));
    else problem(declared, "bytes past the declared length " + std::to_string(declared));
  }
  // The movie header: frame Rect, rate, frame count. Reuse the body dumper's reader.
  std::vector<uint8_t> body(movie.begin() + 8, movie.end());
  MovieBuffer buffer = MovieBuffer::FromBytes(body);
  MovieReader r(&buffer, 0, version, static_cast<MoviePos>(body.size()));
  r.InitBits();
  int n = body.empty() ? 0 : static_cast<int>(r.ReadBits(5));
  // The header is a Rect of 5 + 4n bits rounded up to bytes, plus 4 bytes of rate and frame count.
  // With n=15 that is 65 bits, or 9 bytes, for 13 bytes in all.
  size_t headerBytes = (5 + 4 * static_cast<size_t>(n) + 7) / 8 + 4;
  if (body.size() < headerBytes) {
    problem(8, "the movie header needs " + std::to_string(headerBytes) + " bytes; " + std::to_string(body.size()) + " remain");
    // A header too short to read is written as `header none` with the whole body as garbage, which
    // ParseMovie reads back without a header.
    out += "header none\n";
    if (!body.empty()) out += "garbage " + HexBlock(body, "  ") + "\n";
    return dump;
  }
  int32_t v[4];
  for (int32_t& x : v) x = r.ReadSignedBits(n);
  r.InitBits();
  // Bits after the Rect's last field up to the byte boundary are dropped by readers;
  // when they are not zero the text keeps them as pad=N.
  size_t rectBits = 5 + 4 * static_cast<size_t>(n);
  int padBits = static_cast<int>((8 - rectBits % 8) % 8);
  // With 65 Rect bits, padBits is 7 and pad is the low 7 bits of body[8], the Rect's last byte.
  int pad = padBits ? body[(rectBits + 7) / 8 - 1] & ((1 << padBits) - 1) : 0;
  out += "frame " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
         std::to_string(v[3]) + BitsSuffix(n, SignedWidth({v[0], v[1], v[2], v[3]})) +
         (pad ? " pad=" + std::to_string(pad) : "") + "\n";
  int rate = r.ReadU16();
  out += "rate " + FormatFixed8(rate) + "\n";
  out += "frames " + std::to_string(r.ReadU16()) + "\n";
  // Tags, read as the player reads them: up to the declared length.
  MoviePos end = static_cast<MoviePos>(std::min<size_t>(body.size(), declared >= 8 ? declared - 8 : 0));
  MovieReader tags(&buffer, r.position(), version, static_cast<MoviePos>(body.size()));
  MoviePos pos = r.position();
  while (pos < end) {
    tags.Seek(pos);
    int code = tags.ReadTagHeader(end);
    if (code < 0) {
      // The position is shifted by 8 to a file offset, since body starts after the file header.
      problem(static_cast<size_t>(pos) + 8, "a tag header or body runs past the end of the movie");
      break;
    }
    bool longForm = tags.tagBodyStart() - tags.tagStart() == 6;
    size_t bodySize = static_cast<size_t>(tags.tagEnd() - tags.tagBodyStart());
    out += TagLine(code, longForm, buffer.data() + tags.tagBodyStart(), bodySize, version, 0);
    if (code == 39) {
      size_t before = dump.problems.size();
      CheckSpriteTags(buffer.data() + tags.tagBodyStart(), bodySize, 8 + static_cast<size_t>(tags.tagBodyStart()), 1,
                      &dump.problems);
      // Problems found inside the sprite are also echoed as comment lines right after its tag
      // line.
      for (size_t i = before; i < dump.problems.size(); ++i) out += "// " + dump.problems[i] + "\n";
    }
    pos = tags.tagEnd();
  }
  if (pos < static_cast<MoviePos>(body.size()))
    out += "garbage " + HexBlock(buffer.data() + pos, body.size() - static_cast<size_t>(pos), "  ") + "\n";
  return dump;
}

}  // namespace vesper::tools
