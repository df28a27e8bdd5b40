// One movie being loaded or played: its buffer, file and movie headers, load progress.
// Bytes arrive in pieces of any size (PushBytes); a "ZVQ" body is inflated as it arrives,
// so the buffer always reads as an uncompressed movie.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/records.h"
#include "movie/movie_buffer.h"
#include "movie/movie_characters.h"
#include "movie/movie_reader.h"

namespace vesper {

class LoadedMovie;
class TimelineReader;

// What a movie load reports to its owner (the player core).
class MovieLoadListener {
 public:
  virtual ~MovieLoadListener() = default;
  virtual void OnMovieHeaderParsed(LoadedMovie& movie) {}
  // A ShowFrame tag arrived complete (the data clip event of the movie's root clip).
  virtual void OnFrameLoaded(LoadedMovie& movie) {}
  // A tag header lies outside the movie: the player must stop.
  virtual void OnPastEnd(LoadedMovie& movie) {}
};

// Load errors (0 = none).
constexpr int kMovieErrorBadHeader = -1;  // bad signature or file length
constexpr int kMovieErrorNoMemory = -2;   // buffer or decompressor could not be had

// The last loaded frame of a movie whose every byte is present.
constexpr int kAllFramesLoaded = 16000;

class LoadedMovie {
 public:
  LoadedMovie();
  ~LoadedMovie();
  LoadedMovie(const LoadedMovie&) = delete;
  LoadedMovie& operator=(const LoadedMovie&) = delete;

  void set_listener(MovieLoadListener* listener) { listener_ = listener; }

  // Appends arriving bytes, then parses the movie header and counts loaded frames.
  void PushBytes(const uint8_t* data, size_t size);
  // The stream has ended: flushes the decompressor and recounts frames.
  void FinishLoading();
  // Back to the state before any byte arrived.
  void Reset();

  int error() const { return error_; }
  // One line naming what failed, empty while error() is 0.
  const std::string& error_text() const { return errorText_; }
  bool compressed() const { return compressed_; }
  int version() const { return version_; }
  int64_t file_length() const { return fileLength_; }  // -1 until the file header is known
  MoviePos bytes_present() const { return buffer_.present; }
  bool complete() const { return fileLength_ >= 0 && buffer_.present >= fileLength_; }
  bool header_parsed() const { return headerParsed_; }
  const Rect& frame_rect() const { return frameRect_; }
  int32_t frame_rate_fixed() const { return frameRate_; }  // 16.16 frames per second
  int frame_interval_ms() const { return frameIntervalMs_; }
  int frame_count() const { return frameCount_; }
  // 0-based index of the last complete frame; -1 while none, kAllFramesLoaded when the
  // whole file is present.
  int last_loaded_frame() const { return lastLoadedFrame_; }
  MoviePos first_tag_position() const { return firstTagPos_; }

  // Where the movie came from (credentials removed): the requested URL and the URL the
  // bytes finally came from after redirects. Empty for movies made in memory.
  void set_url(std::string url) { url_ = std::move(url); }
  const std::string& url() const { return url_; }
  void set_final_url(std::string url) { finalUrl_ = std::move(url); }
  const std::string& final_url() const { return finalUrl_; }

  // A movie the player wrote around a loaded JPEG (or sound) file: it carries no code of
  // its own, so its objects are open to scripts of every domain.
  void set_wrapped_media(bool wrapped) { wrappedMedia_ = wrapped; }
  bool wrapped_media() const { return wrappedMedia_; }

  const MovieBuffer& buffer() const { return buffer_; }
  // A reader at `pos`, limited to the declared file length.
  MovieReader ReaderAt(MoviePos pos) const;

  // Dictionary, exports and imports (filled by stepping the movie's timeline).
  MovieCharacters& characters() { return characters_; }
  const MovieCharacters& characters() const { return characters_; }
  // The main timeline, made and destroyed by the stage the movie is attached to.
  TimelineReader* main_timeline() const { return mainTimeline_.get(); }
  void set_main_timeline(std::unique_ptr<TimelineReader> timeline);
  // Expires when the movie goes away or is reset (its buffer and dictionary with it):
  // whatever reads the movie's bytes later (a playing sound) checks it first.
  std::weak_ptr<const void> lifetime() const { return lifetime_; }

 private:
  void AcceptFileHeader();
  void AppendBody(const uint8_t* data, size_t size);
  void Inflate(const uint8_t* data, size_t size);
  bool GrowTo(int64_t size);
  void Fail(int code, std::string text);
  void ParseMovieHeader();
  void CountFramesLoaded();

  struct Inflater;

  MovieLoadListener* listener_ = nullptr;
  MovieBuffer buffer_;
  uint8_t fileHeader_[8] = {};
  int fileHeaderCount_ = 0;
  int64_t fileLength_ = -1;
  MoviePos byteLimit_ = MovieReader::kNoLimit;
  bool compressed_ = false;
  std::unique_ptr<Inflater> inflater_;
  int version_ = 0;
  int error_ = 0;
  std::string errorText_;

  bool headerParsed_ = false;
  Rect frameRect_;
  int32_t frameRate_ = 0;
  int frameIntervalMs_ = 1;
  int frameCount_ = 0;
  MoviePos firstTagPos_ = 0;
  MoviePos scanPos_ = 0;
  int lastLoadedFrame_ = -1;
  std::string url_;
  std::string finalUrl_;
  bool wrappedMedia_ = false;

  MovieCharacters characters_;
  std::unique_ptr<TimelineReader> mainTimeline_;
  std::shared_ptr<const int> lifetime_ = std::make_shared<const int>(0);
};

}  // namespace vesper
