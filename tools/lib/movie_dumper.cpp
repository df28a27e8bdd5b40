#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/action_text.h"
#include "lib/movie_text.h"
#include "lib/movie_text_common.h"
#include "lib/text_format.h"
#include "movie/movie_builder.h"
#include "movie/movie_reader.h"
#include "movie/tag_table.h"

namespace vesper::tools {

namespace {

std::string Num(int64_t v) { return std::to_string(v); }

std::string ColorText(const RGBA& c, bool alpha) {
  char buf[16];
  if (alpha) std::snprintf(buf, sizeof buf, "#%02x%02x%02x%02x", c.r, c.g, c.b, c.a);
  else std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

std::string BitsSuffix(int actual, int minimal) {
  return actual == minimal ? "" : " bits=" + Num(actual);
}

std::string SoundFormatNote(int format) {
  static const char* kCodecs[16] = {"PCM native", "ADPCM", "MP3", "PCM little-endian", "codec 4",
                                    "speech 8 kHz", "speech", "codec 7", "codec 8", "codec 9",
                                    "codec 10", "codec 11", "codec 12", "codec 13", "codec 14",
                                    "codec 15"};
  static const int kRates[4] = {5512, 11025, 22050, 44100};
  return std::string(kCodecs[format >> 4]) + ", " + Num(kRates[(format >> 2) & 3]) + " Hz, " +
         ((format & 2) ? "16" : "8") + "-bit, " + ((format & 1) ? "stereo" : "mono");
}

// Writes the fields of one tag body as text. Every method returns false when the body
// cannot be described field by field (the caller then writes it raw).
class BodyDumper {
 public:
  BodyDumper(const uint8_t* data, size_t size, int version)
      : buffer_(MovieBuffer::FromBytes(std::vector<uint8_t>(data, data + size))),
        r_(&buffer_, 0, version, static_cast<MoviePos>(size)),
        size_(static_cast<MoviePos>(size)),
        version_(version) {}

  bool Dump(int code, std::string* out) {
    if (!Tag(code)) return false;
    *out = std::move(text_);
    return true;
  }

 private:
  // ---- output ----
  void Line(const std::string& s) {
    text_ += std::string(2 * static_cast<size_t>(indent_), ' ') + s + "\n";
  }
  void Open(const std::string& s) {
    Line(s.empty() ? "{" : s + " {");
    ++indent_;
  }
  void Close() {
    --indent_;
    Line("}");
  }
  MoviePos Left() const { return r_.position() < size_ ? size_ - r_.position() : 0; }
  bool Overran() const { return r_.position() > size_; }
  const uint8_t* At(MoviePos pos) const { return buffer_.data() + pos; }
  std::string Hex(MoviePos from, MoviePos to) {
    return HexBlock(At(from), static_cast<size_t>(to - from), std::string(2 * static_cast<size_t>(indent_), ' '));
  }
  void Trailing() {
    if (Left() > 0) Line("trailing " + Hex(r_.position(), size_));
  }
  // The bytes from here to the end as one field.
  std::string RestHex() {
    std::string h = Hex(r_.position(), size_);
    r_.Seek(size_);
    return h;
  }

  // ---- records ----
  std::string RectText() {
    r_.InitBits();
    int n = static_cast<int>(r_.ReadBits(5));
    int32_t v[4];
    for (int32_t& x : v) x = r_.ReadSignedBits(n);
    r_.InitBits();
    return Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + " " + Num(v[3]) +
           BitsSuffix(n, SignedWidth({v[0], v[1], v[2], v[3]}));
  }
  std::string MatrixText() {
    r_.InitBits();
    std::string s = "matrix";
    if (r_.ReadBits(1)) {
      int n = static_cast<int>(r_.ReadBits(5));
      int32_t a = r_.ReadSignedBits(n), d = r_.ReadSignedBits(n);
      s += " scale " + FormatFixed16(a) + " " + FormatFixed16(d) + BitsSuffix(n, SignedWidth({a, d}));
    }
    if (r_.ReadBits(1)) {
      int n = static_cast<int>(r_.ReadBits(5));
      int32_t b = r_.ReadSignedBits(n), c = r_.ReadSignedBits(n);
      s += " rotate " + FormatFixed16(b) + " " + FormatFixed16(c) + BitsSuffix(n, SignedWidth({b, c}));
    }
    int n = static_cast<int>(r_.ReadBits(5));
    int32_t tx = r_.ReadSignedBits(n), ty = r_.ReadSignedBits(n);
    s += " translate " + Num(tx) + " " + Num(ty) + BitsSuffix(n, SignedWidth({tx, ty}));
    r_.InitBits();
    return s;
  }
  std::string CxformText(bool alpha) {
    r_.InitBits();
    bool hasAdd = r_.ReadBits(1), hasMul = r_.ReadBits(1);
    int n = static_cast<int>(r_.ReadBits(4));
    int terms = alpha ? 4 : 3;
    std::string s = "cxform";
    int minimal = 0;
    for (int part = 0; part < 2; ++part) {
      bool present = part == 0 ? hasMul : hasAdd;
      if (!present) continue;
      s += part == 0 ? " mul" : " add";
      for (int i = 0; i < terms; ++i) {
        int32_t v = r_.ReadSignedBits(n);
        minimal = std::max(minimal, SignedWidth({v}));
        s += " " + Num(v);
      }
    }
    if (!hasAdd && !hasMul) s += " none";
    s += BitsSuffix(n, minimal);
    r_.InitBits();
    return s;
  }
  std::string Color(bool alpha) { return ColorText(alpha ? r_.ReadRGBA() : r_.ReadRGB(), alpha); }
  std::string QuotedString() { return QuoteString(r_.ReadString()); }

  // ---- shapes ----
  std::string Count(const char* name) {
    int count = r_.ReadU8();
    bool wide = count == 255;
    if (wide) count = r_.ReadU16();
    count_ = count;
    return std::string(name) + (wide && count < 255 ? " wide" : "");
  }

  bool FillStyles(bool alpha, bool morph) {
    Open(Count("fills"));
    for (int i = 0, n = count_; i < n; ++i) {
      if (Left() == 0) return false;
      int type = r_.ReadU8();
      std::string s;
      if (type & 0x10) {
        s = type == 0x10 ? "linear" : type == 0x12 ? "radial" : "gradient type=" + tools::Hex(type, 2);
        s += " " + MatrixText();
        if (morph) s += " " + MatrixText();
        int stops = r_.ReadU8();
        s += " stops";
        for (int k = 0; k < stops; ++k) {
          for (int end = 0; end < (morph ? 2 : 1); ++end) {
            int ratio = r_.ReadU8();  // read in file order: ratio, then colour
            s += " " + Num(ratio);
            s += " " + Color(alpha);
          }
        }
      } else if (type & 0x40) {
        s = type == 0x40 ? "bitmap" : type == 0x41 ? "clipped" : "bitmapfill type=" + tools::Hex(type, 2);
        s += " " + Num(r_.ReadU16());
        s += " " + MatrixText();
        if (morph) s += " " + MatrixText();
      } else {
        s = type == 0 ? "solid" : "solid type=" + tools::Hex(type, 2);
        s += " " + Color(alpha);
        if (morph) s += " " + Color(alpha);
      }
      Line(s);
    }
    Close();
    return !Overran();
  }

  bool LineStyles(bool alpha, bool morph) {
    Open(Count("lines"));
    for (int i = 0, n = count_; i < n; ++i) {
      if (Left() == 0) return false;
      std::string s = Num(r_.ReadU16());
      if (morph) s += " " + Num(r_.ReadU16());
      s += " " + Color(alpha);
      if (morph) s += " " + Color(alpha);
      Line(s);
    }
    Close();
    return !Overran();
  }

  void IndexBits(int* fillBits, int* lineBits) {
    r_.InitBits();
    *fillBits = static_cast<int>(r_.ReadBits(4));
    *lineBits = static_cast<int>(r_.ReadBits(4));
    Line("bits " + Num(*fillBits) + " " + Num(*lineBits));
  }

  // Shape records up to and including the end record. `styles` allows new-styles
  // records (ordinary shapes); glyphs and morph records have none.
  bool Records(int fillBits, int lineBits, bool alpha, bool styles) {
    Open("records");
    for (;;) {
      if (Overran()) return false;
      if (r_.ReadBits(1) == 0) {
        int flags = static_cast<int>(r_.ReadBits(5));
        if (flags == 0) {
          Line("end");
          break;
        }
        std::string s = "style";
        if (flags & 0x01) {
          int n = static_cast<int>(r_.ReadBits(5));
          int32_t x = r_.ReadSignedBits(n), y = r_.ReadSignedBits(n);
          s += " move " + Num(x) + " " + Num(y) + BitsSuffix(n, SignedWidth({x, y}));
        }
        if (flags & 0x02) s += " fill0 " + Num(r_.ReadBits(fillBits));
        if (flags & 0x04) s += " fill1 " + Num(r_.ReadBits(fillBits));
        if (flags & 0x08) s += " line " + Num(r_.ReadBits(lineBits));
        if (flags & 0x10) {
          if (!styles) return false;
          r_.InitBits();
          Open(s + " new");
          if (!FillStyles(alpha, false) || !LineStyles(alpha, false)) return false;
          IndexBits(&fillBits, &lineBits);
          Close();
        } else {
          Line(s);
        }
        continue;
      }
      bool straight = r_.ReadBits(1);
      int n = static_cast<int>(r_.ReadBits(4)) + 2;
      if (straight) {
        if (r_.ReadBits(1)) {
          int32_t dx = r_.ReadSignedBits(n), dy = r_.ReadSignedBits(n);
          Line("line " + Num(dx) + " " + Num(dy) + BitsSuffix(n, EdgeWidth({dx, dy})));
        } else if (r_.ReadBits(1)) {
          int32_t dy = r_.ReadSignedBits(n);
          Line("vline " + Num(dy) + BitsSuffix(n, EdgeWidth({dy})));
        } else {
          int32_t dx = r_.ReadSignedBits(n);
          Line("hline " + Num(dx) + BitsSuffix(n, EdgeWidth({dx})));
        }
      } else {
        int32_t v[4];
        for (int32_t& x : v) x = r_.ReadSignedBits(n);
        Line("curve " + Num(v[0]) + " " + Num(v[1]) + " " + Num(v[2]) + " " + Num(v[3]) +
             BitsSuffix(n, EdgeWidth({v[0], v[1], v[2], v[3]})));
      }
    }
    r_.InitBits();
    Close();
    return !Overran();
  }

  bool Shape(int code) {
    bool alpha = code == 32;
    Open(Num(r_.ReadU16()));
    Line("bounds " + RectText());
    if (!FillStyles(alpha, false) || !LineStyles(alpha, false)) return false;
    int fb, lb;
    IndexBits(&fb, &lb);
    if (!Records(fb, lb, alpha, true)) return false;
    Trailing();
    Close();
    return true;
  }

  bool MorphShape() {
    Open(Num(r_.ReadU16()));
    Line("bounds " + RectText());
    Line("endbounds " + RectText());
    uint32_t offset = r_.ReadU32();
    MoviePos offsetBase = r_.position();
    if (!FillStyles(true, true) || !LineStyles(true, true)) return false;
    int fb, lb;
    Open("start");
    IndexBits(&fb, &lb);
    if (!Records(fb, lb, true, false)) return false;
    Close();
    if (static_cast<int64_t>(offsetBase) + offset != r_.position()) return false;
    Open("end");
    IndexBits(&fb, &lb);
    if (!Records(fb, lb, true, false)) return false;
    Close();
    Trailing();
    Close();
    return true;
  }

  // ---- sounds ----
  std::string SoundInfoText() {
    int flags = r_.ReadU8();
    std::string s = "flags=" + tools::Hex(flags, 2);
    if (flags & 0x01) s += " in=" + Num(r_.ReadU32());
    if (flags & 0x02) s += " out=" + Num(r_.ReadU32());
    if (flags & 0x04) s += " loops=" + Num(r_.ReadU16());
    if (flags & 0x08) {
      int n = r_.ReadU8();
      s += " envelope";
      for (int i = 0; i < n; ++i) {
        uint32_t pos = r_.ReadU32();
        int left = r_.ReadU16(), right = r_.ReadU16();
        s += " " + Num(pos) + ":" + Num(left) + ":" + Num(right);
      }
    }
    return s;
  }

  // ---- actions ----
  void Actions(const std::string& head, MoviePos from, MoviePos to) {
    Open(head);
    ActionTextOptions options;
    options.indent = std::string(2 * static_cast<size_t>(indent_), ' ');
    text_ += DisassembleActions(At(from), static_cast<size_t>(to - from), options);
    Close();
  }

  // ---- buttons ----
  bool ButtonRecords(bool two) {
    for (;;) {
      if (Left() == 0) return false;
      int flags = r_.ReadU8();
      if (flags == 0) {
        Line("end");
        return true;
      }
      int id = r_.ReadU16();
      int layer = r_.ReadU16();
      std::string s = "record " + tools::Hex(flags, 2) + " id=" + Num(id) + " layer=" + Num(layer);
      s += " " + MatrixText();
      if (two) s += " " + CxformText(true);
      Line(s);
      if (Overran()) return false;
    }
  }

  // ---- text ----
  bool TextRecords(bool alpha) {
    int glyphBits = r_.ReadU8(), advanceBits = r_.ReadU8();
    Line("bits " + Num(glyphBits) + " " + Num(advanceBits));
    if (glyphBits > 32 || advanceBits > 32) return false;
    for (;;) {
      if (Left() == 0) return false;
      int flags = r_.ReadU8();
      if (flags == 0) {
        Line("end");
        return true;
      }
      std::string s = "record flags=" + tools::Hex(flags, 2);
      if (flags & 0x08) s += " font=" + Num(r_.ReadU16());
      if (flags & 0x04) s += " color=" + Color(alpha);
      if (flags & 0x01) s += " x=" + Num(r_.ReadS16());
      if (flags & 0x02) s += " y=" + Num(r_.ReadS16());
      if (flags & 0x08) s += " height=" + Num(r_.ReadU16());
      int count = r_.ReadU8();
      s += " glyphs";
      r_.InitBits();
      for (int i = 0; i < count; ++i) {
        uint32_t g = r_.ReadBits(glyphBits);
        int32_t a = r_.ReadSignedBits(advanceBits);
        s += " " + Num(g) + ":" + Num(a);
      }
      r_.InitBits();
      Line(s);
      if (Overran()) return false;
    }
  }

  bool Glyph(MoviePos end) {
    Open("glyph");
    int fb, lb;
    IndexBits(&fb, &lb);
    if (!Records(fb, lb, false, false)) return false;
    Close();
    return r_.position() == end;
  }

  bool Font() {
    Open(Num(r_.ReadU16()));
    MoviePos table = r_.position();
    if (Left() == 0) {
      Close();
      return true;
    }
    int first = r_.ReadU16();
    if (first % 2 != 0 || first > Left() + 2) return false;
    int count = first / 2;
    std::vector<MoviePos> offsets{static_cast<MoviePos>(first)};
    for (int i = 1; i < count; ++i) offsets.push_back(r_.ReadU16());
    offsets.push_back(size_ - table);
    for (int i = 0; i < count; ++i) {
      if (r_.position() != table + offsets[static_cast<size_t>(i)]) return false;
      if (!Glyph(table + offsets[static_cast<size_t>(i) + 1])) return false;
    }
    Close();
    return true;
  }

  bool Font2() {
    Open(Num(r_.ReadU16()));
    int flags = r_.ReadU8();
    Line("flags " + tools::Hex(flags, 2));
    Line("language " + Num(r_.ReadU8()));
    int nameLength = r_.ReadU8();
    if (nameLength > Left()) return false;
    std::string name(reinterpret_cast<const char*>(At(r_.position())), static_cast<size_t>(nameLength));
    r_.Skip(nameLength);
    Line("name " + QuoteString(name));
    int count = r_.ReadU16();
    bool wideOffsets = flags & 0x08, wideCodes = flags & 0x04;
    MoviePos table = r_.position();
    std::vector<int64_t> offsets;
    for (int i = 0; i <= count; ++i) {
      if (Left() == 0) return false;
      offsets.push_back(wideOffsets ? r_.ReadU32() : r_.ReadU16());
    }
    for (int i = 0; i < count; ++i) {
      if (r_.position() != table + offsets[static_cast<size_t>(i)]) return false;
      if (!Glyph(static_cast<MoviePos>(table + offsets[static_cast<size_t>(i) + 1]))) return false;
    }
    if (r_.position() != table + offsets.back()) return false;
    std::string codes = "codes";
    for (int i = 0; i < count; ++i) codes += " " + Num(wideCodes ? r_.ReadU16() : r_.ReadU8());
    Line(codes);
    if (flags & 0x80) {
      Open("layout");
      Line("ascent " + Num(r_.ReadU16()));
      Line("descent " + Num(r_.ReadU16()));
      Line("leading " + Num(r_.ReadS16()));
      std::string adv = "advances";
      for (int i = 0; i < count; ++i) adv += " " + Num(r_.ReadS16());
      Line(adv);
      for (int i = 0; i < count; ++i) Line("bounds " + RectText());
      int kerning = r_.ReadU16();
      for (int i = 0; i < kerning; ++i) {
        int a = wideCodes ? r_.ReadU16() : r_.ReadU8();
        int b = wideCodes ? r_.ReadU16() : r_.ReadU8();
        Line("kerning " + Num(a) + " " + Num(b) + " " + Num(r_.ReadS16()));
        if (Overran()) return false;
      }
      Close();
    }
    Trailing();
    Close();
    return !Overran();
  }

  bool FontInfo(bool two) {
    Open(Num(r_.ReadU16()));
    int nameLength = r_.ReadU8();
    if (nameLength > Left()) return false;
    std::string name(reinterpret_cast<const char*>(At(r_.position())), static_cast<size_t>(nameLength));
    r_.Skip(nameLength);
    Line("name " + QuoteString(name));
    int flags = r_.ReadU8();
    Line("flags " + tools::Hex(flags, 2));
    if (two) Line("language " + Num(r_.ReadU8()));
    bool wide = flags & 0x01;
    std::string codes = "codes";
    while (Left() >= (wide ? 2 : 1)) codes += " " + Num(wide ? r_.ReadU16() : r_.ReadU8());
    Line(codes);
    Trailing();
    Close();
    return !Overran();
  }

  // ---- the tags ----
  bool Tag(int code) {
    switch (code) {
      case 0:  // End
      case 1:  // ShowFrame
        if (Left() > 0) Line("trailing " + RestHex());
        return true;
      case 2: case 22: case 32:
        return Shape(code);
      case 3:  // FreeCharacter
        Line(Num(r_.ReadU16()));
        break;
      case 4: {  // PlaceObject
        Open("");
        Line("id " + Num(r_.ReadU16()));
        Line("depth " + Num(r_.ReadU16()));
        Line(MatrixText());
        if (Left() > 0) Line(CxformText(false));
        Trailing();
        Close();
        return !Overran();
      }
      case 5:
        {
          int id = r_.ReadU16();
          Line(Num(id) + " " + Num(r_.ReadU16()));
        }
        break;
      case 6: case 21: {  // JPEG images
        Open(Num(r_.ReadU16()));
        Line("jpeg " + RestHex());
        Close();
        return !Overran();
      }
      case 7: {  // DefineButton
        Open(Num(r_.ReadU16()));
        if (!ButtonRecords(false)) return false;
        Actions("actions", r_.position(), size_);
        Close();
        return true;
      }
      case 8:
        Open("");
        Line("jpeg " + RestHex());
        Close();
        return true;
      case 9:
        Line(Color(false));
        break;
      case 10:
        return Font();
      case 11: case 33: {
        Open(Num(r_.ReadU16()));
        Line("bounds " + RectText());
        Line(MatrixText());
        if (!TextRecords(code == 33)) return false;
        Trailing();
        Close();
        return !Overran();
      }
      case 12:
        Actions("", 0, size_);
        return true;
      case 13: case 62:
        return FontInfo(code == 62);
      case 14: {  // DefineSound
        Open(Num(r_.ReadU16()));
        int format = r_.ReadU8();
        Line("format " + tools::Hex(format, 2) + "  // " + SoundFormatNote(format));
        Line("samples " + Num(r_.ReadU32()));
        if ((format >> 4) == 2) Line("seek " + Num(r_.ReadU16()));
        if (Overran()) return false;
        Line("data " + RestHex());
        Close();
        return true;
      }
      case 15:  // StartSound
        Open("");
        {
          int id = r_.ReadU16();
          Line("sound " + Num(id) + " " + SoundInfoText());
        }
        Trailing();
        Close();
        return !Overran();
      case 17: {  // DefineButtonSound
        Open(Num(r_.ReadU16()));
        for (int i = 0; i < 4; ++i) {
          int id = r_.ReadU16();
          Line("sound " + Num(id) + (id ? " " + SoundInfoText() : ""));
        }
        Trailing();
        Close();
        return !Overran();
      }
      case 18: case 45: {  // SoundStreamHead
        Open("");
        int playback = r_.ReadU8(), stream = r_.ReadU8();
        Line("playback " + tools::Hex(playback, 2) + "  // " + SoundFormatNote(playback));
        Line("stream " + tools::Hex(stream, 2) + "  // " + SoundFormatNote(stream));
        Line("samples " + Num(r_.ReadU16()));
        if ((stream >> 4) == 2) Line("latency " + Num(r_.ReadU16()));
        Trailing();
        Close();
        return !Overran();
      }
      case 19:
        Line("data " + RestHex());
        return true;
      case 20: case 36: {  // lossless bitmaps
        Open(Num(r_.ReadU16()));
        int format = r_.ReadU8();
        int w = r_.ReadU16(), h = r_.ReadU16();
        Line("format " + Num(format) + "  // " + (format == 3 ? "colour-mapped" : format == 4 ? "15-bit" : format == 5 ? "32-bit" : "unknown format"));
        Line("size " + Num(w) + " " + Num(h));
        if (format == 3) Line("colors " + Num(r_.ReadU8() + 1));
        if (Overran()) return false;
        Line("zlib " + RestHex());
        Close();
        return true;
      }
      case 23: {  // DefineButtonCxform
        Open(Num(r_.ReadU16()));
        while (Left() > 0) Line(CxformText(false));
        Close();
        return !Overran();
      }
      case 26:
        return PlaceObject2();
      case 28:
        Line(Num(r_.ReadU16()));
        break;
      case 34:
        return Button2();
      case 35: {  // DefineBitsJPEG3
        Open(Num(r_.ReadU16()));
        uint32_t length = r_.ReadU32();
        if (length > static_cast<uint32_t>(Left())) return false;
        Line("jpeg " + Hex(r_.position(), r_.position() + static_cast<MoviePos>(length)));
        r_.Skip(static_cast<int>(length));
        Line("alpha " + RestHex());
        Close();
        return true;
      }
      case 37:
        return EditText();
      case 39:
        return Sprite();
      case 43: {
        Line(QuotedString());
        if (Left() > 0) text_.back() = ' ', text_ += "trailing " + RestHex() + "\n";
        return !Overran();
      }
      case 46:
        return MorphShape();
      case 48:
        return Font2();
      case 56: case 57: {  // ExportAssets, ImportAssets
        Open("");
        if (code == 57) Line("url " + QuotedString());
        int count = r_.ReadU16();
        for (int i = 0; i < count; ++i) {
          if (Left() == 0) return false;
          int id = r_.ReadU16();
          Line("asset " + Num(id) + " " + QuotedString());
        }
        Trailing();
        Close();
        return !Overran();
      }
      case 59: {
        int sprite = r_.ReadU16();
        if (Overran()) return false;
        Actions(Num(sprite), r_.position(), size_);
        return true;
      }
      case 60: {
        Open(Num(r_.ReadU16()));
        Line("frames " + Num(r_.ReadU16()));
        int w = r_.ReadU16(), h = r_.ReadU16();
        Line("size " + Num(w) + " " + Num(h));
        Line("flags " + tools::Hex(r_.ReadU8(), 2));
        Line("codec " + Num(r_.ReadU8()));
        Trailing();
        Close();
        return !Overran();
      }
      case 61: {
        Open(Num(r_.ReadU16()));
        Line("frame " + Num(r_.ReadU16()));
        if (Overran()) return false;
        Line("data " + RestHex());
        Close();
        return true;
      }
      default:
        return false;
    }
    // One-line tags.
    if (Overran()) return false;
    if (Left() > 0) {
      text_.pop_back();
      text_ += " trailing " + RestHex() + "\n";
    }
    return true;
  }

  bool PlaceObject2() {
    int flags = r_.ReadU8();
    Open("");
    if (flags & 0x01) Line("move");
    Line("depth " + Num(r_.ReadU16()));
    if (flags & 0x02) Line("id " + Num(r_.ReadU16()));
    if (flags & 0x04) Line(MatrixText());
    if (flags & 0x08) Line(CxformText(true));
    if (flags & 0x10) Line("ratio " + Num(r_.ReadU16()));
    if (flags & 0x20) Line("name " + QuotedString());
    if (flags & 0x40) Line("clipdepth " + Num(r_.ReadU16()));
    if (Overran()) return false;
    if (flags & 0x80) {
      bool wide = version_ >= 6;
      int reserved = r_.ReadU16();
      uint32_t all = wide ? r_.ReadU32() : r_.ReadU16();
      Open("clipactions reserved=" + Num(reserved) + " all=" + tools::Hex(all, wide ? 8 : 4));
      for (;;) {
        if (Left() < (wide ? 4 : 2)) return false;
        uint32_t events = wide ? r_.ReadU32() : r_.ReadU16();
        if (events == 0) break;
        uint32_t length = r_.ReadU32();
        if (length > static_cast<uint32_t>(Left())) return false;
        MoviePos end = r_.position() + static_cast<MoviePos>(length);
        std::string head = "event " + tools::Hex(events, wide ? 8 : 4);
        if (events & 0x20000) {
          if (length < 1) return false;
          head += " key=" + Num(r_.ReadU8());
        }
        Actions(head, r_.position(), end);
        r_.Seek(end);
      }
      Close();
    }
    Trailing();
    Close();
    return !Overran();
  }

  bool Button2() {
    Open(Num(r_.ReadU16()));
    Line("menu " + Num(r_.ReadU8()));
    MoviePos offsetAt = r_.position();
    int offset = r_.ReadU16();
    if (!ButtonRecords(true)) return false;
    if ((offset == 0) != (r_.position() == size_)) return false;
    if (offset != 0 && offsetAt + offset != r_.position()) return false;
    while (offset != 0) {
      MoviePos start = r_.position();
      int next = r_.ReadU16();
      int conditions = r_.ReadU16();
      MoviePos end = next ? start + next : size_;
      if (end > size_ || end < r_.position()) return false;
      Actions("action conditions=" + tools::Hex(conditions, 4), r_.position(), end);
      r_.Seek(end);
      if (next == 0) break;
    }
    Close();
    return true;
  }

  bool EditText() {
    Open(Num(r_.ReadU16()));
    Line("bounds " + RectText());
    int flags = r_.ReadU16();
    Line("flags " + tools::Hex(flags, 4));
    if (flags & 0x0001) {
      int font = r_.ReadU16();
      Line("font " + Num(font) + " " + Num(r_.ReadU16()));
    }
    if (flags & 0x0004) Line("color " + Color(true));
    if (flags & 0x0002) Line("maxlength " + Num(r_.ReadU16()));
    if (flags & 0x2000) {
      int align = r_.ReadU8();
      int left = r_.ReadU16(), right = r_.ReadU16(), indent = r_.ReadU16();
      Line("layout " + Num(align) + " " + Num(left) + " " + Num(right) + " " + Num(indent) + " " + Num(r_.ReadS16()));
    }
    Line("variable " + QuotedString());
    if (flags & 0x0080) Line("text " + QuotedString());
    Trailing();
    Close();
    return !Overran();
  }

  bool Sprite() {
    int id = r_.ReadU16();
    int frames = r_.ReadU16();
    if (Overran()) return false;
    Open(Num(id) + " frames=" + Num(frames));
    text_ += DumpTags(r_.position(), indent_);
    Close();
    return true;
  }

 public:
  // The tags from `from` to the end, one per line (nested sprites use this too).
  std::string DumpTags(MoviePos from, int indent);

 private:
  MovieBuffer buffer_;
  MovieReader r_;
  MoviePos size_;
  int version_;
  std::string text_;
  int indent_ = 0;
  int count_ = 0;
};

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
  bool defaultLong = AlwaysLongHeader(code) || size >= 63;
  if (longForm != defaultLong) head += longForm ? " long" : " short";
  std::string fields = name ? DumpTagBody(code, body, size, version) : HexBlock(body, size, std::string(indent + 2, ' '));
  return std::string(indent, ' ') + head + (fields.empty() ? "" : " " + IndentLines(fields, indent)) + "\n";
}

std::string BodyDumper::DumpTags(MoviePos from, int indent) {
  std::string out;
  MovieReader tags(&buffer_, from, version_, size_);
  MoviePos pos = from;
  while (pos < size_) {
    tags.Seek(pos);
    int code = tags.ReadTagHeader(size_);
    if (code < 0) {
      out += std::string(2 * static_cast<size_t>(indent), ' ') + "garbage " +
             HexBlock(At(pos), static_cast<size_t>(size_ - pos), std::string(2 * static_cast<size_t>(indent) + 2, ' ')) +
             "  // an incomplete tag\n";
      break;
    }
    bool longForm = tags.tagBodyStart() - tags.tagStart() == 6;
    out += TagLine(code, longForm, At(tags.tagBodyStart()), static_cast<size_t>(tags.tagEnd() - tags.tagBodyStart()),
                   version_, 2 * static_cast<size_t>(indent));
    pos = tags.tagEnd();
  }
  return out;
}

}  // namespace

std::string DumpTagBody(int code, const uint8_t* body, size_t size, int version) {
  std::string text;
  BodyDumper dumper(body, size, version);
  std::string why = "  // not described field by field";
  if (dumper.Dump(code, &text)) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::vector<uint8_t> back;
    std::string error;
    if (AssembleTagBody(code, text, version, &back, &error) && back.size() == size &&
        (size == 0 || std::memcmp(back.data(), body, size) == 0))
      return text;
    why = "  // the fields do not describe these bytes exactly";
    if (std::getenv("VESPER_DUMP_DEBUG")) std::fprintf(stderr, "%s\n--- %s\n", text.c_str(), error.c_str());
  }
  return "raw " + HexBlock(body, size, "  ") + why;
}

MovieDump DumpMovie(const std::vector<uint8_t>& file) {
  MovieDump dump;
  std::string& out = dump.text;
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
  uint32_t declared = file[4] | (file[5] << 8) | (file[6] << 16) | (static_cast<uint32_t>(file[7]) << 24);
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
      if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
      if (movie.size() > static_cast<size_t>(kMaxMovieBytes)) break;
    }
    size_t used = file.size() - 8 - z.avail_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) problem(8, "the compressed body is damaged or cut short; the text holds what inflated");
    else if (used + 8 != file.size()) compressNote = "  // " + std::to_string(file.size() - 8 - used) + " bytes after the compressed stream are dropped";
    // Find the zlib level that made this stream, so that the file comes back as it was.
    bool found = false;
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
  size_t headerBytes = (5 + 4 * static_cast<size_t>(n) + 7) / 8 + 4;
  if (body.size() < headerBytes) {
    problem(8, "the movie header needs " + std::to_string(headerBytes) + " bytes; " + std::to_string(body.size()) + " remain");
    out += "header none\n";
    if (!body.empty()) out += "garbage " + HexBlock(body, "  ") + "\n";
    return dump;
  }
  int32_t v[4];
  for (int32_t& x : v) x = r.ReadSignedBits(n);
  r.InitBits();
  out += "frame " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + " " +
         std::to_string(v[3]) + BitsSuffix(n, SignedWidth({v[0], v[1], v[2], v[3]})) + "\n";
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
      problem(static_cast<size_t>(pos) + 8, "a tag header or body runs past the end of the movie");
      break;
    }
    bool longForm = tags.tagBodyStart() - tags.tagStart() == 6;
    out += TagLine(code, longForm, buffer.data() + tags.tagBodyStart(),
                   static_cast<size_t>(tags.tagEnd() - tags.tagBodyStart()), version, 0);
    pos = tags.tagEnd();
  }
  if (pos < static_cast<MoviePos>(body.size()))
    out += "garbage " + HexBlock(buffer.data() + pos, body.size() - static_cast<size_t>(pos), "  ") + "\n";
  return dump;
}

}  // namespace vesper::tools
