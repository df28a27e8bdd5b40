/*
 * Classifies a load by its first bytes; the two- and three-byte signatures are tested before the
 * four-byte minimum, so a short prefix can already be decided.
 */
#include "movie/content_sniff.h"

#include <cstring>

#include "movie/mp3_frame_header.h"

namespace vesper {

ContentKind SniffContent(const uint8_t* data, size_t size, bool soundLoad) {
  if (size >= 3 && (std::memcmp(data, "KVQ", 3) == 0 || std::memcmp(data, "ZVQ", 3) == 0))
    return ContentKind::Movie;
  if (size >= 2 && data[0] == '<' && data[1] == '?') return ContentKind::Text;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ContentKind::Jpeg;
  if (size < 4) return ContentKind::Unknown;
  if (!soundLoad || std::memcmp(data, "RIFF", 4) == 0) return ContentKind::Other;
  // Any result below `size` counts as a found frame.
  if (FindConfirmedMp3Frame(data, size) < size) return ContentKind::Mp3;
  return ContentKind::Other;
}

}  // namespace vesper
