// Feeds arbitrary bytes to a movie load in pieces, then walks every tag the way a
// timeline does, reading each tag's records.
#include <cstddef>
#include <cstdint>

#include "movie/loaded_movie.h"
#include "movie/tag_table.h"

namespace {

class RecordReadingSink : public vesper::TagSink {
 public:
  void OnDefinitionTag(int code, vesper::MovieReader& body) override {
    body.ReadU16();
    body.ReadRect();
    body.ReadMatrix();
    body.ReadString();
  }
  void OnControlTag(int code, vesper::MovieReader& body) override {
    body.ReadColorXform(code == 26);
    body.ReadRGBA();
    body.ReadBits(31);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vesper::LoadedMovie movie;
  // The first byte picks the piece size, so arrival patterns are fuzzed too.
  size_t piece = size > 0 ? 1 + data[0] % 64 : 1;
  for (size_t i = 0; i < size; i += piece) movie.PushBytes(data + i, size - i < piece ? size - i : piece);
  movie.FinishLoading();
  if (!movie.header_parsed()) return 0;
  vesper::MovieReader reader = movie.ReaderAt(movie.first_tag_position());
  RecordReadingSink sink;
  for (int tags = 0; tags < 100000; ++tags) {
    if (vesper::DispatchNextTag(reader, movie.bytes_present(), sink) < 0) break;
  }
  return 0;
}
