// Where loads into clips and levels land: the URL loader of the player hands movies,
// variables and progress to the clips that paths name through this interface, which the
// display tree's clip scripting implements (DisplayClipLoading).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vesper {

class LoadedMovie;

// Clips addressed by path ("_root.a.b", "/a/b", "_level2.c"). Implemented by the display
// tree.
class ClipLoadHooks {
 public:
  virtual ~ClipLoadHooks() = default;
  virtual bool ClipExists(const std::string& path) = 0;
  // The level number when the clip is a level's root clip, else -1.
  virtual int ClipLevel(const std::string& path) = 0;
  // Before a movie loads into a clip: an empty clip (id 0xFFFC, no frames) takes its
  // place, keeping name, matrix, colour transform, depth, clip depth and clip actions.
  virtual void ReplaceWithEmptyClip(const std::string& path) = 0;
  // The loaded movie's root clip (id 0xFFFD) replaces the clip at its depth, keeping
  // name, matrix, colour transform, ratio, clip depth, clip actions and the
  // script-detached flag. False when the clip is gone.
  virtual bool ReplaceWithMovie(const std::string& path, std::shared_ptr<LoadedMovie> movie) = 0;
  // Variables loaded for the clip's timeline, decoded as name=value pairs.
  virtual void DeliverVariables(const std::string& path, const std::string& text) = 0;
  // Clip events of a loaded movie's root: data (0x100) and load (0x1).
  virtual void RaiseDataEvent(LoadedMovie& movie) = 0;
  virtual void RaiseLoadEvent(LoadedMovie& movie) = 0;
  // A movie loading into a level or a clip: bytes received so far and the expected
  // total (-1 until the server names one).
  virtual void LoadProgress(LoadedMovie& movie, int64_t received, int64_t total) {}
};

}  // namespace vesper
