// The movie text form: qmv-dump writes it, qmv-asm reads it. Dumping a movie and
// assembling the text gives back the same bytes (for compressed movies: the same body,
// and the same file whenever the zlib level that made it is one of 0..9).
//
//   movie KVQ version=6             // ZVQ for a compressed body (level=N)
//   frame 0 11000 0 8000            // the frame Rect in twips
//   rate 12.0                       // frames per second (8.8)
//   frames 1                        // the header's frame count
//   SetBackgroundColor #ffffff
//   DefineShape 1 { bounds ... fills { solid #ff0000 } ... }
//   DoAction { Push "hi"; Trace; End }    or   DoAction script { trace("hi"); }
//   ShowFrame
//   End
//
// Every tag is its name followed by its fields; a tag the dumper cannot describe field
// by field is written as `Name raw [hex]`, an unknown code as `tag N [hex]`. Encoding
// choices the fields do not imply are written out: `long`/`short` after the name for a
// tag header of the other form, `bits=N` for bit fields wider than needed, `trailing
// [hex]` for bytes after the fields. docs/movie-text-form.md describes every tag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesper::tools {

struct MovieDump {
  std::string text;
  // Problems met while reading ("offset N: ..."); empty when the movie read cleanly.
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
};

// Never fails: what cannot be read is described in `problems` and, where bytes remain,
// kept in the text as `garbage [hex]`.
MovieDump DumpMovie(const std::vector<uint8_t>& file);

struct MovieAssembly {
  bool ok = false;
  std::vector<uint8_t> bytes;
  std::string error;  // "line:col: message"
};

MovieAssembly AssembleMovie(std::string_view text);

// A movie of one frame whose only actions are the compiled script (qmv-asm --script).
MovieAssembly AssembleScriptMovie(std::string_view script, int version);

// Tag bodies alone, for the dumper's self-check and for tests. `version` is the movie
// version (it decides the width of clip-action event flags).
bool AssembleTagBody(int code, std::string_view fieldsText, int version,
                     std::vector<uint8_t>* body, std::string* error);
std::string DumpTagBody(int code, const uint8_t* body, size_t size, int version);

}  // namespace vesper::tools
