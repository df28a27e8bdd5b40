#pragma once
// Loading a movie into a clip: the clip's place is first held by an empty clip (id
// 0xFFFC, no frames), then taken by the loaded movie's root (id 0xFFFD). Each keeps what
// the timeline and scripts gave the clip it replaces: name, matrix, colour transform,
// ratio, clip depth, clip actions and the script-detached flag.

#include <memory>

namespace vesper {

class LoadedMovie;
class Stage;
struct DisplayNode;

// Both return the new node, or null when the clip has no parent (level roots are
// unloaded instead) or the stage refused the placement.
DisplayNode* ReplaceWithEmptyClip(Stage& stage, DisplayNode& clip);
// The movie gets its main timeline on this stage, stepped with the others; it starts
// showing frames as they arrive.
DisplayNode* ReplaceWithLoadedMovie(Stage& stage, DisplayNode& clip,
                                    std::shared_ptr<LoadedMovie> movie);

}  // namespace vesper
