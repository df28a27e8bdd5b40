// Clip-action records of a PlaceObject2 placement: which events the clip handles and the
// bytecode for each.
#pragma once

#include <cstdint>
#include <vector>

#include "movie/movie_reader.h"

namespace vesper {

struct ClipActionRecord {
  uint32_t events = 0;
  uint8_t keyCode = 0;  // only with the key-press event
  MoviePos actions = 0;
  MoviePos length = 0;
};

class LoadedMovie;

struct ClipEventTable {
  LoadedMovie* movie = nullptr;  // whose buffer holds the records (the placing movie)
  MoviePos source = -1;          // where the records start, for duplicates
  MoviePos sourceEnd = -1;
  int version = 6;
  uint32_t allEvents = 0;  // the union the placement declares
  std::vector<ClipActionRecord> records;

  // Events the records really carry.
  uint32_t HandledEvents() const {
    uint32_t mask = 0;
    for (const auto& r : records) mask |= r.events;
    return mask;
  }
};

// Reads the records starting at `pos`, bounded by `end`. Event flags are u16 for movies
// below version 6 and u32 from version 6. A record whose length runs past `end` ends the
// list; the records before it are kept.
ClipEventTable ReadClipActions(const MovieBuffer& buffer, MoviePos pos, MoviePos end,
                               int version);

}  // namespace vesper
