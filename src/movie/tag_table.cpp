/*
 * Builds a code-indexed table of tag names and kinds at compile time from the tag list, answers
 * lookups with out-of-range codes treated as skipped, and hands one tag to a sink by its kind.
 */
#include "movie/tag_table.h"

namespace vesper {

namespace {

struct TagInfo {
  const char* name = nullptr;
  TagKind kind = TagKind::Skipped;
};

// Indexed by code; every code of the table is below 64.
struct TagInfoTable {
  // Codes missing from the list keep the defaults: a null name and the Skipped kind.
  TagInfo entries[64];
  constexpr TagInfoTable() {
#define TAG(code, name, kind) entries[code] = TagInfo{#name, TagKind::kind};
#include "movie/tag_codes.def"
#undef TAG
  }
};

constexpr TagInfoTable kTagInfo;

}  // namespace

TagKind KindOfTag(int code) {
  if (code < 0 || code >= 64) return TagKind::Skipped;
  return kTagInfo.entries[code].kind;
}

const char* NameOfTag(int code) {
  if (code < 0 || code >= 64) return nullptr;
  return kTagInfo.entries[code].name;
}

int DispatchNextTag(MovieReader& reader, MoviePos available, TagSink& sink) {
  int code = reader.ReadTagHeader(available);
  if (code < 0) return code;
  const MoviePos end = reader.tagEnd();  // a handler may read nested tags
  switch (KindOfTag(code)) {
    case TagKind::Definition:
      sink.OnDefinitionTag(code, reader);
      break;
    case TagKind::Control:
      if (sink.HandlesControlTags()) sink.OnControlTag(code, reader);
      break;
    case TagKind::Skipped:
      break;
  }
  // Seeking to the end saved before the handler ran skips whatever the handler left unread, even
  // when it read nested tags that moved the reader's tag end.
  reader.Seek(end);
  return code;
}

}  // namespace vesper
