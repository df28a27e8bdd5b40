// Bitmap characters: created when a bitmap tag is read, decoded the first time a fill
// uses them, and dropped again (while no fill holds them) when memory is wanted.
//
// A character remembers where its tag header starts and re-reads the tag from there when
// it decodes, so the movie's bytes stay the only copy of the compressed data. The header
// position is the real one, so tags written with the short header decode like long ones.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "movie/loaded_movie.h"
#include "movie/movie_reader.h"
#include "render/bitmap_image.h"
#include "render/jpeg_decode.h"

namespace vesper {

// Results of BitmapCharacter::EnsureDecoded besides 0 (decoded).
constexpr int kBitmapUndecodable = -1;  // corrupt or unsupported data; the image stays empty
constexpr int kBitmapPastEnd = -2;      // the tag is no longer where it was: the movie is bad
constexpr int kBitmapNoTables = -3;     // DefineBits without the movie's JPEGTables

class MovieBitmaps;

class BitmapCharacter {
 public:
  BitmapCharacter(uint16_t id, int tagCode, MoviePos tagStart)
      : id_(id), tagCode_(tagCode), tagStart_(tagStart) {}

  uint16_t id() const { return id_; }
  int tag_code() const { return tagCode_; }
  MoviePos tag_start() const { return tagStart_; }
  BitmapImage& image() { return image_; }
  const BitmapImage& image() const { return image_; }
  // The data was found undecodable once; later uses do not try again.
  bool decode_failed() const { return failed_; }

  // Decodes the image unless it has pixels. `bitmaps` supplies the shared JPEG tables and
  // frees unlocked images when memory runs short (then one more attempt is made).
  int EnsureDecoded(const LoadedMovie& movie, MovieBitmaps& bitmaps);
  // Frees pixels and colour table.
  void Free() { image_.Release(); }

 private:
  DecodeStatus DecodeBody(const uint8_t* body, size_t size, MovieBitmaps& bitmaps);

  uint16_t id_;
  int tagCode_;
  MoviePos tagStart_;
  BitmapImage image_;
  bool failed_ = false;
};

// The bitmap state of one movie: its shared JPEG decoder and its bitmap characters.
class MovieBitmaps {
 public:
  // Handles a bitmap tag whose header `body` has just read (positioned at the body):
  // JPEGTables builds the shared decoder (the first one only); the five bitmap tags make
  // a character, returned so that the dictionary can take it. Nothing for other tags, a
  // body too short for an id, or an id already defined (the first definition wins).
  BitmapCharacter* OnTag(int code, const MovieReader& body);

  BitmapCharacter* Find(uint16_t id) const;
  SharedJpegDecoder* shared_decoder() const { return shared_.get(); }
  // Frees the pixels of every image that no fill holds.
  void DropUnlocked();
  size_t size() const { return characters_.size(); }

 private:
  std::unique_ptr<SharedJpegDecoder> shared_;
  bool tablesSeen_ = false;
  std::vector<std::unique_ptr<BitmapCharacter>> characters_;
};

}  // namespace vesper
