/*
 * Turns movie text back into movie bytes. AssembleMovie runs ParseMovie, which reads the `movie`
 * line and the header lines, then hands the tags to ParseTagList. ParseTagList builds each body
 * with ParseTagBody, as raw hex or through the tag's layout via ParseTagFields, and frames it with
 * MovieBuilder::WriteTag. ParseMovie then puts the movie header before the tags and the 8-byte
 * file header before everything, compressing with zlib for ZVQ. AssembleTagBody parses one body on
 * its own, which the dumper uses to check that its field text gives back the same bytes.
 */
#include <cmath>

#include "lib/field_codecs.h"
#include "lib/movie_text.h"
#include "lib/movie_text_common.h"
#include "lib/script_compiler.h"
#include "movie/movie_builder.h"
#include "movie/tag_table.h"

namespace vesper::tools {

namespace {

// Only codes 0..63 are searched, so a tag with any other code has to be written as `tag N`
// followed by hex.
int TagCodeByName(const std::string& name) {
  for (int code = 0; code < 64; ++code) {
    const char* n = NameOfTag(code);
    if (n && name == n) return code;
  }
  return -1;
}

// A tag body: `raw [hex]`, or the fields its description lists.
bool ParseTagBody(TagParser& p, int code, MovieWriter& w) {
  // A leading `raw` forces hex even when a layout exists. The dumper writes `raw` whenever the
  // field text would not reproduce the bytes.
  if (p.Peek().IsIdent("raw")) {
    p.Next();
    return p.HexBytes(w);
  }
  const TagLayout* layout = FindTagLayout(code);
  // A code without a layout takes bare hex, with no `raw` word before it.
  if (!layout) return p.HexBytes(w);
  const char* name = NameOfTag(code);
  p.tagName = name ? name : "tag " + std::to_string(code);
  return ParseTagFields(*layout, p, w);
}

bool ParseMovie(TagParser& p, MovieAssembly* result) {
  p.lexer().SkipNewlines();
  Token t = p.Next();
  if (!t.IsIdent("movie")) return p.FailAt(t, "a movie text starts with 'movie KVQ' or 'movie ZVQ'");
  Token sig = p.Next();
  if (!sig.IsIdent("KVQ") && !sig.IsIdent("ZVQ")) return p.FailAt(sig, "expected KVQ or ZVQ");
  // Only the signature word is kept here: ZVQ becomes the 'Z' first byte and a zlib-compressed
  // body, while KVQ becomes 'K' and a plain body.
  bool compressed = sig.text == "ZVQ";
  // Keys on the movie line may come in any order and a repeated key overwrites the earlier value.
  // Version is limited to 0..255 and level to 0..9.
  int64_t version = 6, level = 9;
  while (!p.AtLineEnd()) {
    Token key = p.Next();
    int64_t* target = key.IsIdent("version") ? &version : key.IsIdent("level") ? &level : nullptr;
    if (!target) return p.FailAt(key, "expected version=N or level=N");
    if (!p.Punct('=') || !p.Int(0, key.text == "version" ? 255 : 9, target)) return false;
  }
  // The version is set before any field is parsed, so fields that depend on the version read the
  // right form.
  p.set_version(static_cast<int>(version));
  // The value -1 means "compute it": length becomes the real size and frames becomes the count of
  // ShowFrame tags. The default rate 0x0C00 is 12.0 in 8.8 fixed point.
  int64_t length = -1, rate = 0x0C00, frames = -1;
  MovieWriter body;
  bool sawFrame = false, noHeader = false;
  // Header lines, in any order, before the first tag.
  for (;;) {
    p.lexer().SkipNewlines();
    const Token& line = p.Peek();
    if (line.IsIdent("header")) {  // `header none`: a damaged movie without a movie header
      p.Next();
      if (!p.Word("none") || !p.LineEnd()) return false;
      noHeader = true;
    } else if (line.IsIdent("length")) {
      p.Next();
      if (!p.Int(0, UINT32_MAX, &length) || !p.LineEnd()) return false;
    } else if (line.IsIdent("frame")) {
      p.Next();
      if (!p.Rect(body)) return false;
      // The pad value is ORed into the last byte of the Rect, restoring nonzero trailing bits that
      // the dumper printed as pad=N.
      if (p.Peek().IsIdent("pad")) {  // nonzero bits after the Rect's last field
        p.Next();
        int64_t pad;
        if (!p.Punct('=') || !p.Int(1, 127, &pad, "padding bits")) return false;
        std::vector<uint8_t> bytes = body.Take();
        bytes.back() = static_cast<uint8_t>(bytes.back() | pad);
        body.Bytes(bytes);
      }
      if (!p.LineEnd()) return false;
      sawFrame = true;
    } else if (line.IsIdent("rate")) {
      p.Next();
      double r;
      if (!p.Real(&r) || !p.LineEnd()) return false;
      // The rate is stored as 8.8 fixed point, so 12.5 becomes 3200. Values from 0 to 65535 cover
      // 0..255.99.
      double raw = std::round(r * 256.0);
      if (raw < 0 || raw > 65535) return p.Fail(line.pos, "rate out of range 0..255.99");
      rate = static_cast<int64_t>(raw);
    } else if (line.IsIdent("frames")) {
      p.Next();
      if (!p.Int(0, 65535, &frames) || !p.LineEnd()) return false;
    } else {
      break;
    }
  }
  // Without a frame line, a 550 by 400 pixel Rect in twips is used.
  if (!sawFrame) body.WriteRect(vesper::Rect{0, 550 * kTwipsPerPixel, 0, 400 * kTwipsPerPixel});
  MovieWriter tags;
  int showFrames = 0;
  if (!ParseTagList(p, tags, false, &showFrames)) return false;
  body.U16(static_cast<uint32_t>(rate));
  // The frame count goes after the rate; the tags follow.
  MovieWriter whole;
  // With `header none`, the Rect and the rate are discarded and the file header is followed
  // directly by the tags.
  if (!noHeader) {
    whole.Bytes(body.bytes());
    whole.U16(static_cast<uint32_t>(frames >= 0 ? frames : showFrames));
  }
  whole.Bytes(tags.bytes());
  // The total covers the 8-byte file header plus the uncompressed header and tags. It is checked
  // and declared before compression, and a `length` line overrides it so that a wrong declared
  // length comes back unchanged.
  uint64_t total = 8 + whole.size();
  if (total > static_cast<uint64_t>(kMaxMovieBytes)) return p.Fail(p.lexer().pos(), "movie too large");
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

// A nested list ends at its '}' and consumes it, while the top-level list ends only at the end of
// the text. `garbage` lines write hex with no tag header, and `tag N` allows codes up to 1023 with
// a hex body.
bool ParseTagList(TagParser& p, MovieWriter& out, bool nested, int* showFrames) {
  for (;;) {
    p.lexer().SkipNewlines();
    const Token& t = p.Peek();
    if (t.kind == TokenKind::End) {
      if (nested) return p.Fail(t.pos, "missing '}' at the end of the sprite");
      return true;
    }
    if (t.IsPunct('}')) {
      if (!nested) return p.Fail(t.pos, "unexpected '}'");
      p.Next();
      return true;
    }
    Token name = p.Next();
    if (name.kind != TokenKind::Ident) return p.FailAt(name, "expected a tag name");
    if (name.text == "garbage") {
      if (!p.HexBytes(out) || !p.LineEnd()) return false;
      continue;
    }
    int code;
    if (name.text == "tag") {
      int64_t c;
      if (!p.Int(0, 1023, &c, "a tag code")) return false;
      code = static_cast<int>(c);
    } else {
      code = TagCodeByName(name.text);
      if (code < 0) return p.Fail(name.pos, "unknown tag '" + name.text + "'");
    }
    TagForm form = TagForm::Auto;
    if (p.Peek().IsIdent("long") || p.Peek().IsIdent("short")) {
      form = p.Next().text == "long" ? TagForm::Long : TagForm::Short;
    }
    MovieWriter body;
    if (name.text == "tag") {
      if (!p.HexBytes(body)) return false;
    } else if (!ParseTagBody(p, code, body)) {
      return false;
    }
    if (!p.LineEnd()) return false;
    // Auto becomes Long for codes that always use the long header; in every other Auto case
    // WriteTag picks the form.
    if (form == TagForm::Auto && AlwaysLongHeader(code)) form = TagForm::Long;
    // The limit matches the dumper, which treats bodies of 63 bytes or more as long by default.
    if (form == TagForm::Short && body.size() >= 63) return p.Fail(name.pos, "a short tag header holds at most 62 bytes");
    if (body.size() > 0x7FFFFFFF) return p.Fail(name.pos, "tag too long");
    MovieBuilder::WriteTag(out, code, body.bytes(), form);
    // Code 1 is counted so that a missing `frames` line can be filled in.
    if (code == 1) ++*showFrames;
  }
}

// The parser starts at version 6 until the movie line sets the version. On failure the bytes are
// cleared, so the result carries only the error.
MovieAssembly AssembleMovie(std::string_view text) {
  MovieAssembly result;
  TextLexer lex(text);
  TagParser parser(lex, 6, &result.error);
  result.ok = ParseMovie(parser, &result);
  if (!result.ok) result.bytes.clear();
  return result;
}

// The script is compiled with an end action appended, then wrapped as one DoAction tag followed by
// one ShowFrame.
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
  TagParser parser(lex, version, error);
  MovieWriter w;
  if (!ParseTagBody(parser, code, w)) return false;
  // Only blank lines may follow the body; any other token means the text did not describe just
  // this one tag.
  lex.SkipNewlines();
  if (lex.Peek().kind != TokenKind::End) {
    *error = FormatError(lex.Peek().pos, "unexpected text after the tag");
    return false;
  }
  *body = w.Take();
  return true;
}

}  // namespace vesper::tools
