#include "movie/clip_replacement.h"

#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"

namespace vesper {

namespace {

// What the replacement keeps of the clip it replaces.
struct KeptPlacement {
  DisplayNode* parent = nullptr;
  PlaceInfo info;
  ClipEventTable events;
};

KeptPlacement Keep(DisplayNode& clip) {
  KeptPlacement k;
  k.parent = clip.parent;
  PlaceInfo& info = k.info;
  info.depth = clip.depth;
  info.matrix = clip.matrix;
  info.colorXform = clip.colorXform;
  info.ratio = clip.ratio;
  info.clipDepth = clip.clipDepth;
  info.scriptDetached = clip.scriptDetached;
  info.hasName = clip.hasName;
  info.name = clip.name;
  info.flags = kPlaceCharacter | kPlaceMatrix | kPlaceColorXform | kPlaceRatio |
               (clip.hasName ? uint32_t{kPlaceName} : 0u) |
               (clip.clipDepth ? uint32_t{kPlaceClipDepth} : 0u);
  if (clip.timeline) k.events = clip.timeline->clip_events();
  return k;
}

// Removes the old clip (its unload event runs as for any removal) and places the
// replacement at its depth.
DisplayNode* PlaceReplacement(Stage& stage, DisplayNode& clip, KeptPlacement& k) {
  if (!k.parent || k.parent == &stage.root() || clip.removing) return nullptr;
  stage.RemoveNode(*k.parent, k.info.depth);
  DisplayNode* node = stage.PlaceNode(*k.parent, k.info);
  if (node && node->timeline) node->timeline->clip_events() = std::move(k.events);
  return node;
}

}  // namespace

DisplayNode* ReplaceWithEmptyClip(Stage& stage, DisplayNode& clip) {
  KeptPlacement k = Keep(clip);
  // The empty clip belongs to the movie of the clip that holds it, which outlives it (the
  // clip's own movie may not: it may be a movie loaded earlier, gone with the clip).
  if (!k.parent || !k.parent->timeline) return nullptr;
  auto entry = std::make_shared<CharacterDef>();
  entry->owner = &k.parent->timeline->root_movie();
  entry->id = kEmptyClipId;
  entry->runtime = true;
  entry->kind = CharacterKind::Sprite;
  k.info.character = std::move(entry);
  k.info.source = k.parent->timeline;
  return PlaceReplacement(stage, clip, k);
}

DisplayNode* ReplaceWithLoadedMovie(Stage& stage, DisplayNode& clip,
                                    std::shared_ptr<LoadedMovie> movie) {
  if (!movie) return nullptr;
  KeptPlacement k = Keep(clip);
  auto entry = std::make_shared<CharacterDef>();
  entry->owner = movie.get();
  entry->id = kLoadedMovieRootId;
  entry->runtime = true;
  entry->kind = CharacterKind::LoadedMovieRoot;
  entry->rootMovie = movie.get();
  k.info.character = std::move(entry);
  if (!movie->main_timeline()) movie->set_main_timeline(TimelineReader::ForMovie(stage, *movie, -1, true));
  k.info.source = movie->main_timeline();
  DisplayNode* node = PlaceReplacement(stage, clip, k);
  if (!node) {
    movie->set_main_timeline(nullptr);
    return nullptr;
  }
  node->loadedMovie = std::move(movie);
  // Enters its first frame when it is there already; otherwise ticks step it as frames
  // arrive.
  node->timeline->Seek(0, false);
  return node;
}

}  // namespace vesper
