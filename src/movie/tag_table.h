// The tag table: codes, names and kinds, and the dispatch of one tag to the handler of
// its kind. Tag bodies are decoded by the handlers; unknown codes are skipped by length.
#pragma once

#include <cstdint>

#include "movie/movie_reader.h"

namespace vesper {

enum class TagCode : int {
#define TAG(code, name, kind) name = code,
#include "movie/tag_codes.def"
#undef TAG
};

enum class TagKind { Skipped, Definition, Control };

TagKind KindOfTag(int code);
// The tag's name, or nullptr for a code the player skips.
const char* NameOfTag(int code);

// Receives the tags of a timeline. The reader is positioned at the tag body, bounded by
// its end; what a handler leaves unread is skipped afterwards.
class TagSink {
 public:
  virtual ~TagSink() = default;
  virtual void OnDefinitionTag(int code, MovieReader& body) = 0;
  virtual void OnControlTag(int code, MovieReader& body) = 0;
  // A library movie's timeline handles definition tags only.
  virtual bool HandlesControlTags() const { return true; }
};

// Reads the next tag header against `available` bytes and hands the body to `sink` by
// the tag's kind, then moves the reader to the tag end. Returns the tag code, or
// kTagNeedMoreData / kTagPastEnd from the header read (the reader is then unmoved).
int DispatchNextTag(MovieReader& reader, MoviePos available, TagSink& sink);

}  // namespace vesper
