// Where movies and variables loaded into clips and levels land in the display tree: the
// clip a path names, its replacement by an empty clip and then by the loaded movie's
// root, variables decoded into a timeline, the data and load events, and the progress
// scripts read from the loading root.
#pragma once

#include <functional>
#include <string>

#include "script/clip/clip_load_hooks.h"

namespace vesper {

class ClipStage;
class DisplayScriptBridge;
class ScriptRuntime;
class Stage;
struct DisplayNode;

// The clip node a target path names: "/a/b" and "_root.a.b" in level 0, "_level2/a",
// "_level2.a"; a level name alone is that level's root. Names compare ignoring ASCII
// case; only clips (nodes with a timeline) are found. Null when nothing matches.
DisplayNode* FindClipNode(Stage& stage, const std::string& path);

class DisplayClipLoading final : public ClipLoadHooks {
 public:
  DisplayClipLoading(ClipStage& player, DisplayScriptBridge& bridge, ScriptRuntime& runtime);

  bool ClipExists(const std::string& path) override;
  int ClipLevel(const std::string& path) override;
  void ReplaceWithEmptyClip(const std::string& path) override;
  bool ReplaceWithMovie(const std::string& path, std::shared_ptr<LoadedMovie> movie) override;
  void DeliverVariables(const std::string& path, const std::string& text) override;
  void RaiseDataEvent(LoadedMovie& movie) override;
  void RaiseLoadEvent(LoadedMovie& movie) override;
  // "_bytesLoaded" and "_bytesTotal" on the loading root's object (hidden from
  // enumeration, so they are never sent back as variables).
  void LoadProgress(LoadedMovie& movie, int64_t received, int64_t total) override;

  // Variables for a level's root timeline; a level made just for them gets its empty
  // root first.
  void DeliverLevelVariables(LoadedMovie& level, const std::string& text);

 private:
  void DecodeInto(DisplayNode& node, const std::string& text);
  Stage& stage();

  ClipStage& player_;
  DisplayScriptBridge& bridge_;
  ScriptRuntime& rt_;
};

}  // namespace vesper
