// Movie sources made from a seeded random generator, covering every tag of the tag table
// and every opcode, for round-trip tests of the movie text form.
#pragma once

#include <random>
#include <set>
#include <string>
#include <vector>

#include "lib/text_format.h"
#include "script/action_opcodes.h"

namespace vesper::tools {

// Builds the text of a random movie from one std::mt19937 stream. Every helper draws from the
// shared rng_, so the same seed and the same sequence of calls always give the same text. Build
// sets version_, which later PlaceObject2 bodies read, and Tag, Body and Actions recurse into each
// other for sprites and buttons.
class RandomMovieSource {
 public:
  // Seeds the generator once. Output is reproducible only if callers repeat the same calls in the
  // same order, because each helper consumes draws.
  explicit RandomMovieSource(uint32_t seed) : rng_(seed) {}

  // Collects every code passed to Tag, nested sprite tags included. It grows across Build calls
  // and is never cleared, so a test can check coverage after many movies.
  std::set<int> tagsUsed;
  // Collects the code of every action chosen in Actions, at any nesting depth, across all calls.
  std::set<int> opcodesUsed;

  // Assembles one movie: a header line, frame rectangle, rate, an optional frame count, 4 to 13
  // tags, then End and sometimes trailing garbage. The compressed flag only picks the header
  // signature.
  std::string Build(bool compressed) {
    // Version 5 with chance 1/3, otherwise 6. It must be set before any tag body is drawn, because
    // clip-action event widths in PlaceObject2 depend on it.
    version_ = Pick(3) == 0 ? 5 : 6;
    std::string s = std::string("movie ") + (compressed ? "ZVQ" : "KVQ") + " version=" + std::to_string(version_) + "\n";
    s += "frame " + RectText() + "\n";
    // The rate is a value in 0..65535 handed to FormatFixed8.
    s += "rate " + FormatFixed8(static_cast<int32_t>(Pick(65536))) + "\n";
    if (Pick(2)) s += "frames " + std::to_string(Pick(100)) + "\n";
    int tags = 4 + static_cast<int>(Pick(10));
    // Half the tags are a uniform pick from kAllTags, and the rest are ShowFrame (1). A pick of 0
    // puts an End tag in the middle of the stream.
    for (int i = 0; i < tags; ++i) s += Tag(Pick(2) ? kAllTags[Pick(kAllTags.size())] : 1, 0);
    s += "End\n";
    // With chance 1/8, one to three random bytes follow the End line.
    if (Pick(8) == 0) s += "garbage " + Bytes(1 + Pick(3)) + "\n";
    return s;
  }

  // Records the code and then adds " long" with chance 1/6, unless AlwaysLong already forces that
  // form. The Pick(6) draw happens only when AlwaysLong is false, because && short-circuits.
  std::string Tag(int code, int depth) {
    tagsUsed.insert(code);
    std::string form = !AlwaysLong(code) && Pick(6) == 0 ? " long" : "";
    return Name(code) + form + Body(code, depth) + "\n";
  }

  // The tag codes Build may draw. Of these, only 77 has no entry in Name, so it is written as "tag
  // 77" and gets the default raw body.
  static inline const std::vector<int> kAllTags = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 19, 20,
                                                   21, 22, 23, 26, 28, 32, 33, 34, 35, 36, 37, 39, 43, 45, 46, 48, 56, 57,
                                                   59, 60, 61, 62, 77};

 private:
  // Returns rng_() % n, a value in [0, n). For n == 0 it returns 0 without consuming a draw, so an
  // empty range leaves the stream unchanged.
  uint32_t Pick(size_t n) { return n ? static_cast<uint32_t>(rng_() % n) : 0; }
  // Inclusive range [lo, hi], which needs hi >= lo. For example, Range(1, 16) takes rng_() % 16
  // and adds 1, giving 1..16.
  int64_t Range(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(rng_() % static_cast<uint64_t>(hi - lo + 1)); }
  static bool AlwaysLong(int code) { return code == 6 || code == 19 || code == 20 || code == 21 || code == 35 || code == 36; }
  std::string N(int64_t v) { return std::to_string(v); }

  // Linear lookup in the fixed code-to-name table. A code that is not in the table falls back to
  // "tag <code>".
  static std::string Name(int code) {
    static const std::pair<int, const char*> kNames[] = {
        {0, "End"}, {1, "ShowFrame"}, {2, "DefineShape"}, {3, "FreeCharacter"}, {4, "PlaceObject"},
        {5, "RemoveObject"}, {6, "DefineBits"}, {7, "DefineButton"}, {8, "JPEGTables"},
        {9, "SetBackgroundColor"}, {10, "DefineFont"}, {11, "DefineText"}, {12, "DoAction"},
        {13, "DefineFontInfo"}, {14, "DefineSound"}, {15, "StartSound"}, {17, "DefineButtonSound"},
        {18, "SoundStreamHead"}, {19, "SoundStreamBlock"}, {20, "DefineBitsLossless"},
        {21, "DefineBitsJPEG2"}, {22, "DefineShape2"}, {23, "DefineButtonCxform"}, {26, "PlaceObject2"},
        {28, "RemoveObject2"}, {32, "DefineShape3"}, {33, "DefineText2"}, {34, "DefineButton2"},
        {35, "DefineBitsJPEG3"}, {36, "DefineBitsLossless2"}, {37, "DefineEditText"}, {39, "DefineSprite"},
        {43, "FrameLabel"}, {45, "SoundStreamHead2"}, {46, "DefineMorphShape"}, {48, "DefineFont2"},
        {56, "ExportAssets"}, {57, "ImportAssets"}, {59, "DoInitAction"}, {60, "DefineVideoStream"},
        {61, "VideoFrame"}, {62, "DefineFontInfo2"}};
    for (auto [c, n] : kNames) {
      if (c == code) return n;
    }
    return "tag " + std::to_string(code);
  }

  // Produces n random bytes, each the low 8 bits of one draw, formatted by HexBlock with a
  // two-space indent. n == 0 gives an empty vector.
  std::string Bytes(size_t n) {
    std::vector<uint8_t> b(n);
    for (uint8_t& x : b) x = static_cast<uint8_t>(rng_());
    return HexBlock(b, "  ");
  }
  // Returns one of nine literals wrapped in quotes. The backslash sequences are written as escapes
  // in the text form, and the list also covers the empty string and a non-ASCII string.
  std::string String() {
    static const char* kWords[] = {"", "a", "hello", "x y", "tab\\there", "quote\\\"", "caf\xc3\xa9", "\\x01\\x7f", "/a/b:c"};
    return std::string("\"") + kWords[Pick(9)] + "\"";
  }
  std::string Color(bool alpha) {
    char buf[16];
    // Both draws are always made, even without alpha, because snprintf arguments are evaluated
    // regardless of the format. The buffer holds at most '#' plus eight hex digits plus NUL.
    std::snprintf(buf, sizeof buf, alpha ? "#%06x%02x" : "#%06x", static_cast<unsigned>(rng_() & 0xFFFFFF),
                  static_cast<unsigned>(rng_() & 0xFF));
    return buf;
  }
  // With chance 1/5, writes an explicit bits= that is wider than the minimal width, up to maxBits.
  // For example, minimal 16 and max 31 give bits= in 17..31. The Pick(5) draw is made first, even
  // when the minimal width already reaches maxBits.
  std::string Wider(int64_t minimalWidth, int maxBits) {
    if (Pick(5) != 0 || minimalWidth >= maxBits) return "";
    return " bits=" + N(Range(minimalWidth + 1, maxBits));
  }
  // Signed bit width: for each nonzero value, the bit length of its magnitude (or of its
  // complement for negatives) plus one sign bit, taking the maximum. For example, 5 gives 4, -1
  // gives 1 and -20000 gives 16. If every value is zero, the result is 0.
  static int Width(std::initializer_list<int64_t> values) {
    int n = 0;
    for (int64_t v : values) {
      if (v == 0) continue;
      uint64_t m = v < 0 ? ~static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      int k = 1;
      while (m) ++k, m >>= 1;
      n = std::max(n, k);
    }
    return n;
  }
  // Four coordinates in ±20000. Their shared minimal width feeds Wider with a 31-bit cap.
  std::string RectText() {
    int64_t v[4];
    for (int64_t& x : v) x = Range(-20000, 20000);
    return N(v[0]) + " " + N(v[1]) + " " + N(v[2]) + " " + N(v[3]) + Wider(Width({v[0], v[1], v[2], v[3]}), 31);
  }
  // A value in ±2^20, handed to FormatFixed16.
  std::string Fixed() { return FormatFixed16(static_cast<int32_t>(Range(-(1 << 20), 1 << 20))); }
  // Scale and rotate each appear half the time, and scale carries a forced bits=31 with chance
  // 1/5. Translate is always written, with an optional wider bit count.
  std::string Matrix() {
    std::string s = "matrix";
    if (Pick(2)) s += " scale " + Fixed() + " " + Fixed() + (Pick(5) ? "" : " bits=31");
    if (Pick(2)) s += " rotate " + Fixed() + " " + Fixed();
    int64_t tx = Range(-5000, 5000), ty = Range(-5000, 5000);
    s += " translate " + N(tx) + " " + N(ty) + Wider(Width({tx, ty}), 31);
    return s;
  }
  std::string Cxform(bool alpha) {
    int terms = alpha ? 4 : 3;
    // A two-bit mask: bit 0 adds the mul terms, and bit 1 adds the add terms. For example, which
    // == 2 writes only add, and 0 writes "cxform none".
    int which = static_cast<int>(Pick(4));
    if (which == 0) return "cxform none";
    std::string s = "cxform";
    int width = 0;
    for (int part = 0; part < 2; ++part) {
      if (!(which & (1 << part))) continue;
      s += part == 0 ? " mul" : " add";
      for (int i = 0; i < terms; ++i) {
        int64_t v = Range(-256, 256);
        // The width is taken over every written term of both parts. For instance, a term of -256
        // alone needs 9 bits, and the cap is 15.
        width = std::max(width, Width({v}));
        s += " " + N(v);
      }
    }
    return s + Wider(width, 15);
  }

  // ---- shapes ----
  std::string FillStyles(bool alpha, bool morph, int* count) {
    *count = static_cast<int>(Pick(4));
    // The count (0..3) is returned through the pointer so callers can derive style index bit
    // widths. The " wide" marker appears with chance 1/8.
    std::string s = std::string("fills") + (Pick(8) == 0 ? " wide" : "") + " {\n";
    for (int i = 0; i < *count; ++i) {
      // Solid has chance 1/5, gradients 2/5 and bitmap fills 2/5. With morph, every colour and
      // matrix is written twice, as a start value and an end value.
      switch (Pick(5)) {
        case 0:
          s += "solid " + Color(alpha) + (morph ? " " + Color(alpha) : "") + "\n";
          break;
        case 1:
        case 2: {
          s += std::string(Pick(2) ? "linear " : "radial ") + Matrix() + (morph ? " " + Matrix() : "") + " stops";
          int stops = 1 + static_cast<int>(Pick(8));
          // Each of 1..8 stops is a ratio 0..255 plus a colour. Morph styles write twice as many
          // entries, one list for the start state and one for the end state.
          for (int k = 0; k < stops * (morph ? 2 : 1); ++k) s += " " + N(Pick(256)) + " " + Color(alpha);
          s += "\n";
          break;
        }
        default:
          s += std::string(Pick(2) ? "bitmap " : "clipped ") + N(Pick(65536)) + " " + Matrix() +
               (morph ? " " + Matrix() : "") + "\n";
      }
    }
    return s + "}\n";
  }
  // Between 0 and 2 line styles, each a width 0..399 and a colour. Morph doubles both the width
  // and the colour.
  std::string LineStyles(bool alpha, bool morph, int* count) {
    *count = static_cast<int>(Pick(3));
    std::string s = "lines {\n";
    for (int i = 0; i < *count; ++i)
      s += N(Pick(400)) + (morph ? " " + N(Pick(400)) : "") + " " + Color(alpha) + (morph ? " " + Color(alpha) : "") + "\n";
    return s + "}\n";
  }
  // Smallest n with 2^n > count, which is the bits needed for indices 0..count. For example, 0
  // gives 0, 1 gives 1 and 3 gives 2.
  static int BitsFor(int count) {
    int n = 0;
    while ((1 << n) <= count) ++n;
    return n;
  }
  // Writes 0 to 5 shape records and closes them with "end". Style indices are drawn from 0..fills
  // and 0..lines inclusive, against the counts currently in effect.
  std::string Records(int fills, int lines, int fillBits, int lineBits, bool alpha, bool newStyles) {
    std::string s = "records {\n";
    int n = static_cast<int>(Pick(6));
    for (int i = 0; i < n; ++i) {
      switch (Pick(6)) {
        case 0: {
          std::string st = "style";
          if (Pick(2)) {
            int64_t x = Range(-9000, 9000), y = Range(-9000, 9000);
            st += " move " + N(x) + " " + N(y) + Wider(Width({x, y}), 31);
          }
          if (Pick(2)) st += " fill0 " + N(Pick(static_cast<size_t>(fills) + 1));
          if (Pick(2)) st += " fill1 " + N(Pick(static_cast<size_t>(fills) + 1));
          if (Pick(2)) st += " line " + N(Pick(static_cast<size_t>(lines) + 1));
          // New style arrays appear only when allowed, with chance 1/4. They overwrite the local
          // fills and lines counts, so later style records in this list draw indices against the
          // new arrays.
          if (newStyles && Pick(4) == 0) {
            st += " new {\n" + FillStyles(alpha, false, &fills) + LineStyles(alpha, false, &lines);
            fillBits = BitsFor(fills);
            lineBits = BitsFor(lines);
            st += "bits " + N(fillBits) + " " + N(lineBits) + "\n}";
          } else if (st == "style") {
            st += " move 0 0";
          }
          s += st + "\n";
          break;
        }
        case 1: {
          int64_t dx = Range(-30000, 30000), dy = Range(-30000, 30000);
          // Straight edges use a minimal width of at least 2 and a cap of 17 for the optional
          // bits=.
          s += "line " + N(dx) + " " + N(dy) + Wider(std::max(2, Width({dx, dy})), 17) + "\n";
          break;
        }
        case 2: s += "hline " + N(Range(-500, 500)) + "\n"; break;
        case 3: s += "vline " + N(Range(-500, 500)) + "\n"; break;
        // Picks 4 and 5 both land here, so curves have chance 2/6.
        default: {
          s += "curve";
          for (int k = 0; k < 4; ++k) s += " " + N(Range(-2000, 2000));
          s += "\n";
        }
      }
    }
    return s + "end\n}\n";
  }
  // Style bit widths are derived from the drawn counts. For example, 3 fills give "bits 2 ...".
  // Only DefineShape3 passes alpha.
  std::string ShapeBody(bool alpha) {
    int fills, lines;
    std::string s = "bounds " + RectText() + "\n" + FillStyles(alpha, false, &fills) + LineStyles(alpha, false, &lines);
    int fb = BitsFor(fills), lb = BitsFor(lines);
    s += "bits " + N(fb) + " " + N(lb) + "\n" + Records(fills, lines, fb, lb, alpha, true);
    return s;
  }
  // A glyph always declares one fill bit and no line bits, and its records may reference only fill
  // index 0 or 1. New style arrays are not allowed.
  std::string GlyphBlock() { return "glyph {\nbits 1 0\n" + Records(1, 0, 1, 0, false, false) + "}\n"; }

  // ---- actions ----
  std::string Actions(int depth) {
    struct Rec {
      std::string text;
      int labelRef = -1;  // branch target label index
      bool forward = false;
    };
    // Between 0 and 9 actions, each drawn uniformly from AllActions. The operand text is chosen by
    // the action's operand layout.
    int n = static_cast<int>(Pick(10));
    std::vector<std::string> lines;
    std::vector<int> needsForward;
    for (int i = 0; i < n; ++i) {
      const auto& all = AllActions();
      const ActionInfo& info = all[Pick(all.size())];
      opcodesUsed.insert(info.code);
      std::string t = info.name;
      switch (info.layout) {
        case ActionOperandLayout::None: break;
        case ActionOperandLayout::Frame: t += " " + N(Pick(65536)); break;
        case ActionOperandLayout::FrameSkip: t += " " + N(Pick(65536)) + " " + N(Pick(256)); break;
        case ActionOperandLayout::Skip:
        case ActionOperandLayout::Register: t += " " + N(Pick(256)); break;
        case ActionOperandLayout::String: t += " " + String(); break;
        case ActionOperandLayout::UrlWindow: t += " " + String() + " " + String(); break;
        case ActionOperandLayout::GetURL2: {
          static const char* kFlags[] = {"", " get", " post target", " variables", " method=7 target variables"};
          t += kFlags[Pick(5)];
          break;
        }
        case ActionOperandLayout::GotoFrame2:
          t += Pick(2) ? " play" : " stop";
          if (Pick(2)) t += " bias=" + N(Pick(65536));
          break;
        case ActionOperandLayout::PushItems: {
          int items = static_cast<int>(Pick(6));
          for (int k = 0; k < items; ++k) {
            switch (Pick(11)) {
              case 0: t += " " + String(); break;
              // Dividing ±1000 by 8 gives exact eighths; for example, -1000 becomes -125.
              case 1: t += " float:" + FormatFloat(static_cast<float>(Range(-1000, 1000)) / 8.0f); break;
              case 2: t += " null"; break;
              case 3: t += " undefined"; break;
              case 4: t += " r:" + N(Pick(256)); break;
              case 5: t += Pick(2) ? " true" : " bool:" + N(Pick(256)); break;
              // Dividing by 7 gives values with long fractions, which exercises double formatting.
              case 6: t += " " + FormatDouble(static_cast<double>(Range(-100000, 100000)) / 7.0); break;
              // Spans the full int32 range.
              case 7: t += " " + N(Range(INT32_MIN, INT32_MAX)); break;
              case 8: t += " c:" + N(Pick(256)); break;
              case 9: t += " c16:" + N(Pick(65536)); break;
              // Nine consecutive 64-bit patterns written as 16 hex digits.
              default: t += " doublebits:" + Hex(0x7FF8000000000001ull + Pick(9), 16); break;
            }
          }
          break;
        }
        case ActionOperandLayout::ConstantPool: {
          int count = static_cast<int>(Pick(4));
          for (int k = 0; k < count; ++k) t += " " + String();
          break;
        }
        // The operand ends in "end=", which the labelling pass completes with a forward label.
        case ActionOperandLayout::BlockSize:
          needsForward.push_back(static_cast<int>(lines.size()));
          t += " end=";
          break;
        case ActionOperandLayout::Branch:
          // With chance 1/4, a literal offset in ±40. Otherwise a " branch" placeholder, which is
          // later replaced by a label.
          t += Pick(4) == 0 ? " " + N(Range(-40, 40)) : " branch";
          break;
        case ActionOperandLayout::Function:
          needsForward.push_back(static_cast<int>(lines.size()));
          t += " \"f\" (\"a\", \"b\") end=";
          break;
        case ActionOperandLayout::Function2:
          needsForward.push_back(static_cast<int>(lines.size()));
          t += " \"\" (r:1 \"a\", \"b\") registers=" + N(Pick(256)) + " flags=" + Hex(Pick(65536), 4) + " end=";
          break;
      }
      lines.push_back(t);
    }
    // Only at the top level, and with chance 1/4, a block of source script is added as the last
    // line. It is then labelled like any other line.
    if (Pick(4) == 0 && depth == 0) lines.push_back("script {\n  var i = 0; while (i < 3) { i++; }\n}");
    // Labels: one after every record; branches go to any, block ends go forward.
    std::string s = "{\n";
    // Every line i gets label Li, and a final label Ln follows the last line, so labels L0..Ln all
    // exist.
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = lines[i];
      if (line.size() > 7 && line.substr(line.size() - 7) == " branch")
        line = line.substr(0, line.size() - 6) + "L" + N(Pick(lines.size() + 1));
      if (!line.empty() && line.back() == '=') line += "L" + N(Range(static_cast<int64_t>(i) + 1, static_cast<int64_t>(lines.size())));
      s += "L" + N(static_cast<int64_t>(i)) + ": " + line + "\n";
    }
    s += "L" + N(static_cast<int64_t>(lines.size())) + ":\n";
    // The End action is written with chance 2/3.
    if (Pick(3)) s += "End\n";
    return s + "}";
  }

  // Each of the low four flag bits adds a field. in and out are full 32-bit draws, and the
  // envelope has 0..3 points.
  std::string SoundInfo() {
    int flags = static_cast<int>(Pick(256));
    std::string s = "flags=" + Hex(static_cast<uint64_t>(flags), 2);
    if (flags & 1) s += " in=" + N(rng_());
    if (flags & 2) s += " out=" + N(rng_());
    if (flags & 4) s += " loops=" + N(Pick(65536));
    if (flags & 8) {
      s += " envelope";
      for (int i = 0, n = static_cast<int>(Pick(4)); i < n; ++i)
        s += " " + N(rng_()) + ":" + N(Pick(65536)) + ":" + N(Pick(65536));
    }
    return s;
  }

  // The id and the trailing bytes are drawn on every call, even for cases that do not use them.
  // This keeps the number of draws per call predictable before the switch.
  std::string Body(int code, int depth) {
    std::string id = " " + N(Pick(65536));
    std::string trailing = Pick(6) == 0 ? "trailing " + Bytes(1 + Pick(3)) + "\n" : "";
    // With chance 1/30, any tag except End, ShowFrame and 77 gets 0..19 raw bytes instead of a
    // structured body.
    if (Pick(30) == 0 && code != 0 && code != 1 && code != 77) return " raw " + Bytes(Pick(20));
    switch (code) {
      case 0: case 1: return "";
      // Only DefineShape3 uses alpha colours in its styles.
      case 2: case 22: case 32: return id + " {\n" + ShapeBody(code == 32) + trailing + "}";
      case 3: case 28: return " " + N(Pick(65536));
      case 4:
        return " {\nid " + N(Pick(65536)) + "\ndepth " + N(Pick(65536)) + "\n" + Matrix() + "\n" +
               (Pick(2) ? Cxform(false) + "\n" : "") + "}";
      case 5: return " " + N(Pick(65536)) + " " + N(Pick(65536));
      case 6: case 21: return id + " {\njpeg " + Bytes(Pick(40)) + "\n}";
      // 0..2 button records, each with a nonzero flag byte, then "end" and a nested action list.
      case 7: {
        std::string s = id + " {\n";
        for (int i = 0, n = static_cast<int>(Pick(3)); i < n; ++i)
          s += "record " + Hex(1 + Pick(255), 2) + " id=" + N(Pick(65536)) + " layer=" + N(Pick(65536)) + " " + Matrix() + "\n";
        return s + "end\nactions " + Actions(depth) + "\n}";
      }
      case 8: return " {\njpeg " + Bytes(Pick(40)) + "\n}";
      case 9: return " " + Color(false);
      case 10: {
        std::string s = id + " {\n";
        for (int i = 0, n = static_cast<int>(Pick(4)); i < n; ++i) s += GlyphBlock();
        return s + "}";
      }
      case 11: case 33: {
        bool alpha = code == 33;
        // Glyph indices need 1..16 bits, and advances need 2..16 signed bits.
        int gb = static_cast<int>(Range(1, 16)), ab = static_cast<int>(Range(2, 16));
        std::string s = id + " {\nbounds " + RectText() + "\n" + Matrix() + "\nbits " + N(gb) + " " + N(ab) + "\n";
        for (int i = 0, n = static_cast<int>(Pick(4)); i < n; ++i) {
          // The flags are never zero. Bit 8 adds both the font and the height, bit 4 adds a
          // colour, and bits 1 and 2 add the x and y offsets.
          int flags = static_cast<int>(1 + Pick(255));
          s += "record flags=" + Hex(static_cast<uint64_t>(flags), 2);
          if (flags & 8) s += " font=" + N(Pick(65536));
          if (flags & 4) s += " color=" + Color(alpha);
          if (flags & 1) s += " x=" + N(Range(-32768, 32767));
          if (flags & 2) s += " y=" + N(Range(-32768, 32767));
          if (flags & 8) s += " height=" + N(Pick(65536));
          s += " glyphs";
          for (int k = 0, g = static_cast<int>(Pick(5)); k < g; ++k)
            s += " " + N(Pick(static_cast<size_t>(1) << gb)) + ":" + N(Range(-(1 << (ab - 1)), (1 << (ab - 1)) - 1));
          s += "\n";
        }
        return s + "end\n" + trailing + "}";
      }
      case 12: return " " + Actions(depth);
      case 13: case 62: {
        int flags = static_cast<int>(Pick(256));
        std::string s = id + " {\nname " + String() + "\nflags " + Hex(static_cast<uint64_t>(flags), 2) + "\n";
        if (code == 62) s += "language " + N(Pick(256)) + "\n";
        s += "codes";
        // Flag bit 1 widens the codes from 0..255 to 0..65535.
        for (int i = 0, n = static_cast<int>(Pick(5)); i < n; ++i) s += " " + N(Pick((flags & 1) ? 65536 : 256));
        return s + "\n}";
      }
      case 14: {
        int format = static_cast<int>(Pick(256));
        std::string s = id + " {\nformat " + Hex(static_cast<uint64_t>(format), 2) + "\nsamples " + N(rng_()) + "\n";
        // A format byte whose high nibble is 2 (for example 0x2F) adds a seek line.
        if ((format >> 4) == 2) s += "seek " + N(Pick(65536)) + "\n";
        return s + "data " + Bytes(Pick(30)) + "\n}";
      }
      case 15: return " {\nsound " + N(Pick(65536)) + " " + SoundInfo() + "\n" + trailing + "}";
      case 17: {
        std::string s = id + " {\n";
        for (int i = 0; i < 4; ++i) {
          // Each of the four slots is, half the time, a bare "sound 0" line without sound info.
          if (Pick(2)) s += "sound 0\n";
          else s += "sound " + N(1 + Pick(65535)) + " " + SoundInfo() + "\n";
        }
        return s + "}";
      }
      case 18: case 45: {
        int stream = static_cast<int>(Pick(256));
        std::string s = " {\nplayback " + Hex(Pick(256), 2) + "\nstream " + Hex(static_cast<uint64_t>(stream), 2) +
                        "\nsamples " + N(Pick(65536)) + "\n";
        // A stream byte whose high nibble is 2 adds a latency line.
        if ((stream >> 4) == 2) s += "latency " + N(Pick(65536)) + "\n";
        return s + trailing + "}";
      }
      case 19: return " data " + Bytes(Pick(40));
      case 20: case 36: {
        // Format 3..5. Only format 3 writes a colour count, which lies in 1..256.
        int format = 3 + static_cast<int>(Pick(3));
        std::string s = id + " {\nformat " + N(format) + "\nsize " + N(Pick(65536)) + " " + N(Pick(65536)) + "\n";
        if (format == 3) s += "colors " + N(1 + Pick(256)) + "\n";
        return s + "zlib " + Bytes(Pick(30)) + "\n}";
      }
      case 23: {
        std::string s = id + " {\n";
        for (int i = 0, n = static_cast<int>(1 + Pick(3)); i < n; ++i) s += Cxform(false) + "\n";
        return s + "}";
      }
      case 26: {
        std::string s = " {\n";
        if (Pick(2)) s += "move\n";
        // Depth is always written. Each other field is included independently, half the time.
        s += "depth " + N(Pick(65536)) + "\n";
        if (Pick(2)) s += "id " + N(Pick(65536)) + "\n";
        if (Pick(2)) s += Matrix() + "\n";
        if (Pick(2)) s += Cxform(true) + "\n";
        if (Pick(2)) s += "ratio " + N(Pick(65536)) + "\n";
        if (Pick(2)) s += "name " + String() + "\n";
        if (Pick(2)) s += "clipdepth " + N(Pick(65536)) + "\n";
        if (Pick(2)) {
          // For version 6 or later, event masks are 8 hex digits below 0x40000; otherwise they are
          // 4 digits below 0x10000. An event is never 0, and the key= field can appear only in the
          // wide form, because bit 0x20000 lies above 0xFFFF.
          bool wide = version_ >= 6;
          s += "clipactions reserved=0 all=" + Hex(Pick(wide ? 0x40000 : 0x10000), wide ? 8 : 4) + " {\n";
          for (int i = 0, n = static_cast<int>(Pick(3)); i < n; ++i) {
            uint32_t events = static_cast<uint32_t>(1 + Pick(wide ? 0x3FFFF : 0xFFFF));
            s += "event " + Hex(events, wide ? 8 : 4) + ((events & 0x20000) ? " key=" + N(Pick(256)) : "") + " " +
                 Actions(depth) + "\n";
          }
          s += "}\n";
        }
        return s + trailing + "}";
      }
      case 34: {
        // The menu flag is 0 or 1. Button records carry alpha colour transforms, and each
        // condition entry carries its own action list.
        std::string s = id + " {\nmenu " + N(Pick(2)) + "\n";
        for (int i = 0, n = static_cast<int>(Pick(3)); i < n; ++i)
          s += "record " + Hex(1 + Pick(255), 2) + " id=" + N(Pick(65536)) + " layer=" + N(Pick(65536)) + " " + Matrix() +
               " " + Cxform(true) + "\n";
        s += "end\n";
        for (int i = 0, n = static_cast<int>(Pick(3)); i < n; ++i)
          s += "action conditions=" + Hex(Pick(65536), 4) + " " + Actions(depth) + "\n";
        return s + "}";
      }
      case 35: return id + " {\njpeg " + Bytes(Pick(30)) + "\nalpha " + Bytes(Pick(20)) + "\n}";
      case 37: {
        int flags = static_cast<int>(Pick(65536));
        std::string s = id + " {\nbounds " + RectText() + "\nflags " + Hex(static_cast<uint64_t>(flags), 4) + "\n";
        if (flags & 0x0001) s += "font " + N(Pick(65536)) + " " + N(Pick(65536)) + "\n";
        if (flags & 0x0004) s += "color " + Color(true) + "\n";
        if (flags & 0x0002) s += "maxlength " + N(Pick(65536)) + "\n";
        if (flags & 0x2000)
          s += "layout " + N(Pick(4)) + " " + N(Pick(65536)) + " " + N(Pick(65536)) + " " + N(Pick(65536)) + " " +
               N(Range(-32768, 32767)) + "\n";
        s += "variable " + String() + "\n";
        if (flags & 0x0080) s += "text " + String() + "\n";
        return s + trailing + "}";
      }
      case 39: {
        // Sprites nest at most three deep. A sprite at depth 0 may hold one at depth 1, which may
        // hold one at depth 2, and that one returns an empty sprite.
        if (depth > 1) return id + " frames=0 {\nEnd\n}";
        std::string s = id + " frames=" + N(Pick(5)) + " {\n";
        // These are the tags allowed inside a sprite. Pick(15) matches the 15 entries.
        static const int kInner[] = {1, 4, 5, 9, 12, 15, 18, 19, 26, 28, 39, 43, 45, 61, 77};
        for (int i = 0, n = static_cast<int>(Pick(5)); i < n; ++i) s += Tag(kInner[Pick(15)], depth + 1);
        return s + "End\n}";
      }
      // With chance 1/5, a fixed trailing byte follows the label.
      case 43: return " " + String() + (Pick(5) == 0 ? " trailing [01]" : "");
      // The start shape uses morph styles with both states. The end shape has no styles, so its
      // bits are 0 0 and its records get zero counts.
      case 46: {
        int fills, lines;
        std::string s = id + " {\nbounds " + RectText() + "\nendbounds " + RectText() + "\n" +
                        FillStyles(true, true, &fills) + LineStyles(true, true, &lines);
        int fb = BitsFor(fills), lb = BitsFor(lines);
        s += "start {\nbits " + N(fb) + " " + N(lb) + "\n" + Records(fills, lines, fb, lb, true, false) + "}\n";
        s += "end {\nbits 0 0\n" + Records(0, 0, 0, 0, true, false) + "}\n";
        return s + trailing + "}";
      }
      case 48: {
        int flags = static_cast<int>(Pick(256));
        // Flag bit 0x04 widens the codes and kerning codes to 16 bits. Flag bit 0x80 adds a layout
        // block with one advance and one bounds rectangle per glyph.
        bool wideCodes = flags & 0x04;
        int glyphs = static_cast<int>(Pick(4));
        std::string s = id + " {\nflags " + Hex(static_cast<uint64_t>(flags), 2) + "\nlanguage " + N(Pick(256)) +
                        "\nname " + String() + "\n";
        for (int i = 0; i < glyphs; ++i) s += GlyphBlock();
        s += "codes";
        for (int i = 0; i < glyphs; ++i) s += " " + N(Pick(wideCodes ? 65536 : 256));
        s += "\n";
        if (flags & 0x80) {
          s += "layout {\nascent " + N(Pick(65536)) + "\ndescent " + N(Pick(65536)) + "\nleading " +
               N(Range(-32768, 32767)) + "\nadvances";
          for (int i = 0; i < glyphs; ++i) s += " " + N(Range(-32768, 32767));
          s += "\n";
          for (int i = 0; i < glyphs; ++i) s += "bounds " + RectText() + "\n";
          for (int i = 0, n = static_cast<int>(Pick(3)); i < n; ++i)
            s += "kerning " + N(Pick(wideCodes ? 65536 : 256)) + " " + N(Pick(wideCodes ? 65536 : 256)) + " " +
                 N(Range(-32768, 32767)) + "\n";
          s += "}\n";
        }
        return s + trailing + "}";
      }
      case 56: case 57: {
        std::string s = " {\n";
        // Only ImportAssets carries a url, and both tags list 0..3 assets.
        if (code == 57) s += "url " + String() + "\n";
        for (int i = 0, n = static_cast<int>(Pick(4)); i < n; ++i) s += "asset " + N(Pick(65536)) + " " + String() + "\n";
        return s + trailing + "}";
      }
      case 59: return id + " " + Actions(depth);
      case 60:
        return id + " {\nframes " + N(Pick(65536)) + "\nsize " + N(Pick(65536)) + " " + N(Pick(65536)) + "\nflags " +
               Hex(Pick(256), 2) + "\ncodec " + N(Pick(256)) + "\n" + trailing + "}";
      case 61: return id + " {\nframe " + N(Pick(65536)) + "\ndata " + Bytes(Pick(30)) + "\n}";
      // Codes with no case, such as 77, get 0..69 random bytes.
      default: return " " + Bytes(Pick(70));
    }
  }

  // The single generator behind every helper. Reordering or adding any draw changes all output
  // after it for a given seed.
  std::mt19937 rng_;
  // Stays 6 until Build overwrites it, so Tag called before Build uses the version 6 layout.
  int version_ = 6;
};

}  // namespace vesper::tools
