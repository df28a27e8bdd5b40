/*
 * Collects tags into tags_ as they are added, counting ShowFrame tags and noting whether the last
 * tag was End. Build writes the movie header (frame rectangle, rate, frame count), the collected
 * tags and a closing End if needed. It then puts the 8-byte file header in front and
 * zlib-compresses the body when the options ask for it.
 */
#include "movie/movie_builder.h"

#include <zlib.h>

#include <stdexcept>

namespace vesper {

void MovieBuilder::WriteTag(MovieWriter& out, int code, const std::vector<uint8_t>& body,
                            TagForm form) {
  // A short header is one u16 of code << 6 | length; a length field of 63 means a u32 length
  // follows, which is why short form is refused for 63 bytes or more. Example: code 9 with a
  // 3-byte body gives 9 << 6 | 3 = 0x0243.
  bool longForm = form == TagForm::Long || (form == TagForm::Auto && body.size() >= 63);
  if (!longForm && body.size() >= 63) throw std::invalid_argument("short tag form needs < 63 bytes");
  if (longForm) {
    out.U16(static_cast<uint32_t>(code << 6) | 63);
    out.U32(static_cast<uint32_t>(body.size()));
  } else {
    out.U16(static_cast<uint32_t>(code << 6) | static_cast<uint32_t>(body.size()));
  }
  out.Bytes(body);
}

MovieBuilder& MovieBuilder::Tag(int code, const std::vector<uint8_t>& body, TagForm form) {
  WriteTag(tags_, code, body, form);
  if (code == static_cast<int>(TagCode::ShowFrame)) ++showFrames_;
  // Only the last tag counts, so an End followed by any other tag makes Build append another End.
  endsWithEnd_ = code == static_cast<int>(TagCode::End);
  return *this;
}

MovieBuilder& MovieBuilder::ShowFrame() { return Tag(TagCode::ShowFrame, {}); }

MovieBuilder& MovieBuilder::End() { return Tag(TagCode::End, {}); }

MovieBuilder& MovieBuilder::SetBackgroundColor(const RGBA& color) {
  MovieWriter w;
  w.WriteRGB(color);
  return Tag(TagCode::SetBackgroundColor, w.bytes());
}

MovieBuilder& MovieBuilder::FrameLabel(std::string_view label) {
  MovieWriter w;
  w.String(label);
  return Tag(TagCode::FrameLabel, w.bytes());
}

MovieBuilder& MovieBuilder::DoAction(const std::vector<uint8_t>& actions) {
  return Tag(TagCode::DoAction, actions);
}

std::vector<uint8_t> MovieBuilder::Build() const {
  MovieWriter body;
  body.WriteRect(options_.frame);
  body.U16(options_.frameRate);
  // Without an explicit count, the header declares as many frames as ShowFrame tags were added.
  body.U16(options_.frameCount.value_or(static_cast<uint16_t>(showFrames_)));
  body.Bytes(tags_.bytes());
  if (!endsWithEnd_) WriteTag(body, static_cast<int>(TagCode::End), {});

  // The declared length is the 8 header bytes plus the uncompressed body even for compressed
  // files, matching LoadedMovie, which measures inflated bytes against it.
  uint32_t length = static_cast<uint32_t>(8 + body.size());
  MovieWriter file;
  file.U8(options_.compressed ? 'Z' : 'K');
  file.U8('V');
  file.U8('Q');
  file.U8(static_cast<uint32_t>(options_.version));
  file.U32(options_.declaredLength.value_or(length));
  if (options_.compressed) {
    file.Bytes(ZlibCompress(body.bytes().data(), body.size()));
  } else {
    file.Bytes(body.bytes());
  }
  return file.Take();
}

std::vector<uint8_t> ZlibCompress(const uint8_t* data, size_t size, int level) {
  // compressBound sizes the buffer for the worst case; compress2 overwrites `bound` with the real
  // compressed size, which the resize then keeps.
  uLongf bound = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> out(bound);
  if (compress2(out.data(), &bound, data, static_cast<uLong>(size), level) != Z_OK)
    throw std::runtime_error("zlib compression failed");
  out.resize(bound);
  return out;
}

}  // namespace vesper
