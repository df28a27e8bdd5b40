#include "movie/loaded_movie.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "movie/tag_table.h"
#include "movie/timeline_reader.h"

namespace vesper {

namespace {
// Initial allocation for a body; later growth doubles, never beyond the declared length.
constexpr int64_t kInitialBodyBytes = 64 * 1024;
// The smallest movie header: an empty-bit Rect byte, the rate and the frame count.
constexpr MoviePos kFileHeaderBytes = 8;
}  // namespace

struct LoadedMovie::Inflater {
  z_stream stream{};
  bool ended = false;  // stream end or error seen: later input yields nothing
  bool ok = false;
  Inflater() { ok = inflateInit(&stream) == Z_OK; }
  ~Inflater() {
    if (ok) inflateEnd(&stream);
  }
};

LoadedMovie::LoadedMovie() = default;
LoadedMovie::~LoadedMovie() {
  // The timeline unlinks itself from its stage; it goes before the characters it reads.
  mainTimeline_.reset();
}

void LoadedMovie::set_main_timeline(std::unique_ptr<TimelineReader> timeline) {
  mainTimeline_ = std::move(timeline);
}

void LoadedMovie::Reset() {
  lifetime_ = std::make_shared<const int>(0);
  buffer_ = MovieBuffer{};
  inflater_.reset();
  fileHeaderCount_ = 0;
  fileLength_ = -1;
  byteLimit_ = MovieReader::kNoLimit;
  compressed_ = false;
  version_ = 0;
  error_ = 0;
  errorText_.clear();
  headerParsed_ = false;
  frameRect_ = Rect{};
  frameRate_ = 0;
  frameIntervalMs_ = 1;
  frameCount_ = 0;
  firstTagPos_ = 0;
  scanPos_ = 0;
  lastLoadedFrame_ = -1;
  url_.clear();
  finalUrl_.clear();
  wrappedMedia_ = false;
  characters_.Clear();
}

MovieReader LoadedMovie::ReaderAt(MoviePos pos) const {
  return MovieReader(&buffer_, pos, version_, byteLimit_);
}

void LoadedMovie::Fail(int code, std::string text) {
  if (error_ != 0) return;
  error_ = code;
  errorText_ = std::move(text);
}

void LoadedMovie::PushBytes(const uint8_t* data, size_t size) {
  if (error_ != 0) return;
  if (fileHeaderCount_ < kFileHeaderBytes) {
    size_t take = std::min(size, static_cast<size_t>(kFileHeaderBytes - fileHeaderCount_));
    std::memcpy(fileHeader_ + fileHeaderCount_, data, take);
    fileHeaderCount_ += static_cast<int>(take);
    data += take;
    size -= take;
    if (fileHeaderCount_ < kFileHeaderBytes) return;
    AcceptFileHeader();
    if (error_ != 0) return;
  }
  if (size > 0) {
    if (compressed_) {
      Inflate(data, size);
    } else {
      AppendBody(data, size);
    }
  }
  if (error_ != 0) return;
  ParseMovieHeader();
  CountFramesLoaded();
}

void LoadedMovie::AcceptFileHeader() {
  const uint8_t* h = fileHeader_;
  if (h[1] != 'V' || h[2] != 'Q' || (h[0] != 'K' && h[0] != 'Z')) {
    Fail(kMovieErrorBadHeader, "not a movie: the file does not start with KVQ or ZVQ");
    return;
  }
  compressed_ = h[0] == 'Z';
  version_ = h[3];
  uint32_t length = static_cast<uint32_t>(h[4]) | (static_cast<uint32_t>(h[5]) << 8) |
                    (static_cast<uint32_t>(h[6]) << 16) | (static_cast<uint32_t>(h[7]) << 24);
  if (length < static_cast<uint32_t>(kFileHeaderBytes)) {
    Fail(kMovieErrorBadHeader, "not a movie: declared file length below 8 bytes");
    return;
  }
  fileLength_ = length;
  // Positions are 31-bit; a declared length beyond that can never be reached anyway
  // because the buffer is capped at kMaxMovieBytes.
  byteLimit_ = static_cast<MoviePos>(std::min<int64_t>(length, MovieReader::kNoLimit));
  if (compressed_) {
    inflater_ = std::make_unique<Inflater>();
    if (!inflater_->ok) {
      Fail(kMovieErrorNoMemory, "cannot start the zlib decompressor");
      return;
    }
  }
  // The declared length is only a promise: allocate for what may soon arrive and grow
  // as bytes really come.
  if (!GrowTo(std::min<int64_t>(fileLength_, kInitialBodyBytes))) return;
  std::memcpy(buffer_.data(), fileHeader_, kFileHeaderBytes);
  buffer_.data()[0] = 'K';  // the buffer always reads as an uncompressed movie
  buffer_.present = kFileHeaderBytes;
}

bool LoadedMovie::GrowTo(int64_t size) {
  if (size <= buffer_.capacity()) return true;
  if (size > kMaxMovieBytes) {
    Fail(kMovieErrorNoMemory, "movie is larger than the 512 MiB limit");
    return false;
  }
  // Quadrupling keeps the copies of a growing movie to a third of its size in all.
  int64_t capacity = std::max<int64_t>(size, int64_t{buffer_.capacity()} * 4);
  capacity = std::min<int64_t>(capacity, std::min<int64_t>(fileLength_, kMaxMovieBytes));
  capacity = std::max(capacity, size);
  if (!buffer_.Reserve(static_cast<MoviePos>(capacity))) {
    Fail(kMovieErrorNoMemory, "out of memory for the movie buffer");
    return false;
  }
  return true;
}

void LoadedMovie::AppendBody(const uint8_t* data, size_t size) {
  int64_t room = fileLength_ - buffer_.present;  // bytes past the declared length are ignored
  int64_t take = std::min<int64_t>(static_cast<int64_t>(size), room);
  if (take <= 0) return;
  if (!GrowTo(buffer_.present + take)) return;
  std::memcpy(buffer_.data() + buffer_.present, data, static_cast<size_t>(take));
  buffer_.present += static_cast<MoviePos>(take);
}

void LoadedMovie::Inflate(const uint8_t* data, size_t size) {
  Inflater& inf = *inflater_;
  if (inf.ended) return;
  z_stream& zs = inf.stream;
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  while (zs.avail_in > 0 && buffer_.present < fileLength_) {
    int64_t want = std::min<int64_t>(fileLength_, buffer_.present + std::max<int64_t>(
                                                      kInitialBodyBytes, 4 * int64_t(zs.avail_in)));
    if (!GrowTo(want)) return;
    int64_t room = std::min<int64_t>(buffer_.capacity(), fileLength_) - buffer_.present;
    zs.next_out = buffer_.data() + buffer_.present;
    zs.avail_out = static_cast<uInt>(std::min<int64_t>(room, 1 << 30));
    uInt before = zs.avail_out;
    int rc = inflate(&zs, Z_NO_FLUSH);
    buffer_.present += static_cast<MoviePos>(before - zs.avail_out);
    if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) {
      // A corrupt stream keeps what inflated so far; frames up to there stay playable.
      inf.ended = true;
      break;
    }
    if (rc == Z_BUF_ERROR && before == zs.avail_out) break;  // no progress possible
  }
}

void LoadedMovie::FinishLoading() {
  if (error_ != 0) return;
  if (inflater_ && !inflater_->ended) Inflate(nullptr, 0);
  ParseMovieHeader();
  CountFramesLoaded();
}

void LoadedMovie::ParseMovieHeader() {
  if (headerParsed_ || buffer_.present <= kFileHeaderBytes) return;
  // The header is a Rect of 5 + 4n bits, then u16 rate and u16 count. With n <= 16 it
  // fits in 21 bytes; wider rectangles need more, so wait for the bytes it really uses.
  int n = buffer_.data()[kFileHeaderBytes] >> 3;
  MoviePos needed = kFileHeaderBytes + (5 + 4 * n + 7) / 8 + 4;
  if (buffer_.present < needed) return;
  MovieReader r = ReaderAt(kFileHeaderBytes);
  frameRect_ = r.ReadRect();
  uint16_t rate = r.ReadU16();
  frameCount_ = r.ReadU16();
  frameRate_ = static_cast<int32_t>(rate) << 8;
  frameIntervalMs_ = rate == 0 ? 1 : 65536000 / frameRate_;
  firstTagPos_ = r.position();
  scanPos_ = firstTagPos_;
  headerParsed_ = true;
  if (listener_) listener_->OnMovieHeaderParsed(*this);
}

void LoadedMovie::CountFramesLoaded() {
  if (!headerParsed_ || lastLoadedFrame_ == kAllFramesLoaded) return;
  if (complete()) {
    lastLoadedFrame_ = kAllFramesLoaded;
    return;
  }
  MovieReader r = ReaderAt(scanPos_);
  for (;;) {
    int code = r.ReadTagHeader(buffer_.present);
    if (code == kTagNeedMoreData) break;
    if (code == kTagPastEnd) {
      if (listener_) listener_->OnPastEnd(*this);
      break;
    }
    r.SkipToTagEnd();
    scanPos_ = r.position();
    if (code == static_cast<int>(TagCode::ShowFrame)) {
      ++lastLoadedFrame_;
      if (listener_) listener_->OnFrameLoaded(*this);
    }
  }
}

}  // namespace vesper
