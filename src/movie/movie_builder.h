// Builds a movie in memory: file and movie headers, then tags, optionally compressed.
// Used to wrap loaded images into one-frame movies and by every test that needs a movie.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/records.h"
#include "movie/movie_writer.h"
#include "movie/tag_table.h"

namespace vesper {

enum class TagForm { Auto, Short, Long };

class MovieBuilder {
 public:
  struct Options {
    int version = 6;
    Rect frame = Rect{0, 550 * kTwipsPerPixel, 0, 400 * kTwipsPerPixel};
    uint16_t frameRate = 0x0C00;  // 8.8 frames per second
    // The frame count written in the header; by default the number of ShowFrame tags.
    std::optional<uint16_t> frameCount;
    bool compressed = false;
    // The file length written in the header; by default the real uncompressed length.
    std::optional<uint32_t> declaredLength;
  };

  MovieBuilder() = default;
  explicit MovieBuilder(Options options) : options_(options) {}

  Options& options() { return options_; }

  // Appends a tag with `body`. Auto uses the short header below 63 bytes.
  MovieBuilder& Tag(int code, const std::vector<uint8_t>& body, TagForm form = TagForm::Auto);
  MovieBuilder& Tag(TagCode code, const std::vector<uint8_t>& body,
                    TagForm form = TagForm::Auto) {
    return Tag(static_cast<int>(code), body, form);
  }
  MovieBuilder& ShowFrame();
  MovieBuilder& SetBackgroundColor(const RGBA& color);
  MovieBuilder& FrameLabel(std::string_view label);
  MovieBuilder& DoAction(const std::vector<uint8_t>& actions);
  MovieBuilder& End();

  // The tags written so far, without the headers.
  const std::vector<uint8_t>& tag_bytes() const { return tags_.bytes(); }
  int show_frames() const { return showFrames_; }

  // The whole file. Ends the tag list with End unless it already ends with one.
  std::vector<uint8_t> Build() const;

  // Writes a tag header and body into `out`; shared with tools that write sprites.
  static void WriteTag(MovieWriter& out, int code, const std::vector<uint8_t>& body,
                       TagForm form = TagForm::Auto);

 private:
  Options options_;
  MovieWriter tags_;
  int showFrames_ = 0;
  bool endsWithEnd_ = false;
};

// zlib-compresses `data` (used for "ZVQ" bodies and embedded resources).
std::vector<uint8_t> ZlibCompress(const uint8_t* data, size_t size, int level = 9);

}  // namespace vesper
