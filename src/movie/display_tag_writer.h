// Writers for the bodies of display, sprite, button and sharing tags, the inverse of
// their readers. Tests and tools build movies with them through MovieBuilder::Tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/records.h"
#include "movie/movie_writer.h"

namespace vesper {

using Bytes = std::vector<uint8_t>;

// A list of tags (for sprite bodies): each Tag appends header and body.
class TagStream {
 public:
  TagStream& Tag(int code, const Bytes& body);
  TagStream& ShowFrame();
  TagStream& End();
  const Bytes& bytes() const { return w_.bytes(); }
  int frames() const { return frames_; }

 private:
  MovieWriter w_;
  int frames_ = 0;
};

struct ClipActionSpec {
  uint32_t events = 0;
  uint8_t keyCode = 0;  // with the key-press event
  Bytes actions;
};

struct PlaceObject2Spec {
  int32_t depth = 0;
  bool move = false;
  std::optional<uint16_t> id;
  std::optional<Matrix> matrix;
  std::optional<ColorXform> colorXform;
  std::optional<uint16_t> ratio;
  std::optional<std::string> name;
  std::optional<uint16_t> clipDepth;
  std::vector<ClipActionSpec> clipActions;
  int version = 6;  // decides the clip-action flag width
};

struct ButtonRecordSpec {
  uint8_t flags = 0;  // 0x01 up, 0x02 over, 0x04 down, 0x08 hit test
  uint16_t id = 0;
  uint16_t layer = 0;
  Matrix matrix;
  ColorXform colorXform;  // DefineButton2 only
};

struct ButtonCondActionSpec {
  uint16_t conditions = 0;
  Bytes actions;
};

struct ButtonSoundSpec {
  uint16_t soundId = 0;
  uint8_t infoFlags = 0;  // written without optional fields
};

namespace display_tags {

Bytes DefineShape(uint16_t id, const Rect& bounds);
Bytes DefineSprite(uint16_t id, const TagStream& body);
Bytes PlaceObject(uint16_t id, uint16_t depth, const Matrix& m,
                  const std::optional<ColorXform>& cx = std::nullopt);
Bytes PlaceObject2(const PlaceObject2Spec& fields);
Bytes RemoveObject(uint16_t id, uint16_t depth);
Bytes RemoveObject2(uint16_t depth);
Bytes DefineButton(uint16_t id, const std::vector<ButtonRecordSpec>& records, const Bytes& actions);
Bytes DefineButton2(uint16_t id, bool trackAsMenu, const std::vector<ButtonRecordSpec>& records,
                    const std::vector<ButtonCondActionSpec>& actions);
Bytes DefineButtonCxform(uint16_t id, const std::vector<ColorXform>& cxforms);
Bytes DefineButtonSound(uint16_t id, const ButtonSoundSpec (&slots)[4]);
// An uncompressed 8-bit mono sound with the given bytes.
Bytes DefineSound(uint16_t id, const Bytes& samples);
Bytes ExportAssets(const std::vector<std::pair<uint16_t, std::string>>& names);
Bytes ImportAssets(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& names);
Bytes DoInitAction(uint16_t spriteId, const Bytes& actions);
Bytes FreeCharacter(uint16_t id);

}  // namespace display_tags
}  // namespace vesper
