// Definition tags: each creates a dictionary entry (first definition of an id wins) or
// attaches data to one. They run in every stepping pass, seeking included.
#pragma once

#include "movie/movie_reader.h"

namespace vesper {

class LoadedMovie;
class Stage;
class TimelineReader;

// `body` is positioned at the tag body and bounded by its end.
void HandleDefinitionTag(Stage& stage, TimelineReader& timeline, LoadedMovie& movie, int code,
                         MovieReader& body);

}  // namespace vesper
