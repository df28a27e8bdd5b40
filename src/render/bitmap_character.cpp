/*
 * Creates bitmap characters as their tags are read and decodes them lazily. MovieBitmaps::OnTag
 * sees each tag. JPEGTables builds the one shared decoder, and a bitmap tag with a new id adds a
 * character that records only where its tag starts. EnsureDecoded later re-reads the header at
 * that start, checks that the code and id still match, and passes the body to the decoder its tag
 * code picks. When memory runs short, MovieBitmaps frees every unlocked image and the decode runs
 * once more.
 */
#include "render/bitmap_character.h"

#include "movie/tag_table.h"
#include "render/bitmap_decode.h"

namespace vesper {

namespace {

bool IsBitmapTag(int code) {
  switch (static_cast<TagCode>(code)) {
    case TagCode::DefineBits:
    case TagCode::DefineBitsJPEG2:
    case TagCode::DefineBitsJPEG3:
    case TagCode::DefineBitsLossless:
    case TagCode::DefineBitsLossless2:
      return true;
    default:
      return false;
  }
}

}  // namespace

DecodeStatus BitmapCharacter::DecodeBody(const uint8_t* body, size_t size,
                                         MovieBitmaps& bitmaps) {
  switch (static_cast<TagCode>(tagCode_)) {
    case TagCode::DefineBits:
      // DefineBits depends on the shared decoder built from JPEGTables; without one the result is
      // kNoTables rather than a failure.
      if (!bitmaps.shared_decoder()) return DecodeStatus::kNoTables;
      return bitmaps.shared_decoder()->Decode(body, size, image_);
    case TagCode::DefineBitsJPEG2: return DecodeJpeg(body, size, false, image_);
    case TagCode::DefineBitsJPEG3: return DecodeJpegWithAlpha(body, size, image_);
    case TagCode::DefineBitsLossless: return DecodeLossless(body, size, false, image_);
    case TagCode::DefineBitsLossless2: return DecodeLossless(body, size, true, image_);
    default: return DecodeStatus::kCorrupt;
  }
}

int BitmapCharacter::EnsureDecoded(const LoadedMovie& movie, MovieBitmaps& bitmaps) {
  if (image_.decoded()) return 0;
  if (failed_) return kBitmapUndecodable;
  MovieReader reader = movie.ReaderAt(tagStart_);
  int code = reader.ReadTagHeader(movie.bytes_present());
  // The re-read header must still show the same tag code and id. Otherwise the bytes at tagStart_
  // are no longer this tag, and the decode is abandoned with kBitmapPastEnd.
  if (code != tagCode_ || reader.BodyBytesLeft() < 2 || reader.ReadU16() != id_)
    return kBitmapPastEnd;
  const uint8_t* body = movie.buffer().data() + reader.position();
  size_t size = static_cast<size_t>(reader.BodyBytesLeft());
  DecodeStatus status = DecodeBody(body, size, bitmaps);
  // Memory is short, so free every image that no fill locks and try exactly once more. A second
  // kNoMemory leaves failed_ unset so that a later use can retry.
  if (status == DecodeStatus::kNoMemory) {
    bitmaps.DropUnlocked();
    status = DecodeBody(body, size, bitmaps);
  }
  switch (status) {
    case DecodeStatus::kOk: return 0;
    case DecodeStatus::kNoTables: return kBitmapNoTables;
    case DecodeStatus::kNoMemory: return kBitmapUndecodable;  // may succeed another time
    default:
      failed_ = true;
      return kBitmapUndecodable;
  }
}

BitmapCharacter* MovieBitmaps::OnTag(int code, const MovieReader& body) {
  if (code == static_cast<int>(TagCode::JPEGTables)) {
    if (tablesSeen_) return nullptr;
    tablesSeen_ = true;
    MoviePos start = body.position();
    const uint8_t* data = body.buffer()->data() + start;
    shared_ = SharedJpegDecoder::FromTables(data, static_cast<size_t>(body.BodyBytesLeft()));
    return nullptr;
  }
  if (!IsBitmapTag(code)) return nullptr;
  MovieReader r = body;
  if (r.BodyBytesLeft() < 2) return nullptr;
  uint16_t id = r.ReadU16();
  if (Find(id)) return nullptr;
  characters_.push_back(std::make_unique<BitmapCharacter>(id, code, body.tagStart()));
  return characters_.back().get();
}

BitmapCharacter* MovieBitmaps::Find(uint16_t id) const {
  for (const auto& c : characters_)
    if (c->id() == id) return c.get();
  return nullptr;
}

void MovieBitmaps::DropUnlocked() {
  // Images come straight from the system heap, so freeing them is all the compaction
  // there is to do.
  for (const auto& c : characters_)
    if (c->image().lockCount == 0) c->Free();
}

}  // namespace vesper
