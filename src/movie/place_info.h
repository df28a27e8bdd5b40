// A placement request, built by PlaceObject, PlaceObject2, scripts and loaders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/records.h"
#include "movie/character_def.h"

namespace vesper {

class TimelineReader;

// PlaceObject2 flag byte; loaders add kPlaceSharesBuffer.
enum PlaceFlag : uint32_t {
  kPlaceMove = 0x01,
  kPlaceCharacter = 0x02,
  kPlaceMatrix = 0x04,
  kPlaceColorXform = 0x08,
  kPlaceRatio = 0x10,
  kPlaceName = 0x20,
  kPlaceClipDepth = 0x40,
  kPlaceClipActions = 0x80,
  kPlaceSharesBuffer = 0x100,
};

struct PlaceInfo {
  Matrix matrix;
  ColorXform colorXform;
  uint32_t flags = 0;
  std::shared_ptr<CharacterDef> character;
  TimelineReader* source = nullptr;
  int32_t depth = 0;
  uint16_t ratio = 0;
  uint16_t clipDepth = 0;
  bool scriptDetached = false;
  bool hasName = false;
  std::string name;
  MoviePos clipActions = -1;  // clip-action records in the placing movie, or -1
  MoviePos clipActionsEnd = -1;
  int version = 6;  // of the placing movie; decides the clip-action flag width
};

}  // namespace vesper
