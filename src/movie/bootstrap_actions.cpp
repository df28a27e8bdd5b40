/*
 * Inflates the embedded movie, loads the inflated bytes into a LoadedMovie and walks its tags from
 * the first tag. The walk stops at the first ShowFrame, End or unreadable tag header. Each
 * DoAction body met on the way is copied out in file order. Nothing is written to the caller's
 * vector unless the whole walk succeeds.
 */
#include "movie/bootstrap_actions.h"

#include <zlib.h>

#include <limits>

#include "movie/loaded_movie.h"
#include "movie/movie_reader.h"
#include "movie/tag_table.h"

namespace vesper {

namespace {

constexpr int kTagEnd = 0;
constexpr int kTagShowFrame = 1;
constexpr int kTagDoAction = 12;

bool Inflate(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  // Empty input fails, and so does input too long for zlib's unsigned input counter.
  if (in.empty() || in.size() > std::numeric_limits<uInt>::max()) return false;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = uInt(in.size());
  out.clear();
  uint8_t chunk[16384];
  int rc = Z_OK;
  // Each pass inflates into the 16 KiB chunk and appends whatever part of the chunk was filled.
  while (rc == Z_OK) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
    if (out.size() > kMaxBootstrapMovieBytes) {
      rc = Z_DATA_ERROR;
      break;
    }
    // When zlib still reports Z_OK with all input consumed and output room left, it can make no
    // more progress, so the stream ended early.
    if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
      rc = Z_DATA_ERROR;  // truncated stream
      break;
    }
  }
  inflateEnd(&z);
  // Only a stream that reached its end counts as success.
  return rc == Z_STREAM_END;
}

}  // namespace

bool ExtractBootstrapActions(std::span<const uint8_t> compressed, std::vector<std::vector<uint8_t>>& bodies) {
  bodies.clear();
  std::vector<uint8_t> movieBytes;
  if (!Inflate(compressed, movieBytes)) return false;
  LoadedMovie movie;
  movie.PushBytes(movieBytes.data(), movieBytes.size());
  movie.FinishLoading();
  if (movie.error() || !movie.header_parsed()) return false;
  MovieReader reader = movie.ReaderAt(movie.first_tag_position());
  MoviePos available = movie.bytes_present();
  std::vector<std::vector<uint8_t>> found;
  while (true) {
    int code = reader.ReadTagHeader(available);
    // Only the first frame is read: its ShowFrame ends the walk, as does an End tag or a negative
    // code for a bad header.
    if (code < 0 || code == kTagEnd || code == kTagShowFrame) break;
    if (code == kTagDoAction) {
      MoviePos start = reader.tagBodyStart(), end = reader.tagEnd();
      // A DoAction body that runs past the bytes present fails the whole extraction, and `bodies`
      // stays empty because it was cleared on entry.
      if (end < start || end > available) return false;
      const uint8_t* base = movie.buffer().data();
      found.emplace_back(base + start, base + end);
    }
    reader.SkipToTagEnd();
  }
  // Results are moved in only here, so every failure returns with nothing in `bodies`.
  bodies = std::move(found);
  return true;
}

}  // namespace vesper
