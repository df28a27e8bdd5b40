/*
 * Implements the ClipLoadHooks used when movies and variables are loaded into clips and levels.
 * FindClipNode turns an absolute target path into a node: it picks a level root and then walks
 * named child clips. The hooks use it to test for a clip, report its level, replace it, or decode
 * a variables string onto the clip's script object. Variables and load progress are written under
 * the receiving clip's own origin through an OriginScope. Data and load events pass straight on to
 * ClipStage.
 */
#include "script/clip/display_clip_loading.h"

#include "base/ascii.h"
#include "movie/clip_replacement.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"
#include "movie/timeline_reader.h"
#include "script/clip/clip_stage.h"
#include "script/clip/display_script_bridge.h"
#include "script/loaded_variables.h"
#include "script/native_table.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// A level root is a child of the stage root at depth `level` that carries a main timeline and is
// not being removed; the first such child is taken.
DisplayNode* LevelRootNode(Stage& stage, int level) {
  for (DisplayNode* n = stage.root().firstChild; n; n = n->next) {
    if (n->depth == level && n->timeline && n->timeline->is_main() && !n->removing) return n;
  }
  return nullptr;
}

DisplayNode* NamedChildClip(DisplayNode& parent, std::string_view name) {
  for (DisplayNode* c = parent.firstChild; c; c = c->next) {
    // Nodes being removed, unnamed nodes and nodes without a timeline are skipped, so a non-clip
    // character with the same name is never matched.
    if (c->removing || !c->hasName || !c->timeline) continue;
    if (AsciiEqualsIgnoreCase(c->name, name)) return c;
  }
  return nullptr;
}

}  // namespace

DisplayNode* FindClipNode(Stage& stage, const std::string& path) {
  std::string_view rest = path;
  int level = 0;
  // "_level" must be followed by at least one digit: "_level12/a" gives level 12 and leaves "/a".
  // The digit loop stops once the value passes INT32_MAX, and such a number returns null.
  if (AsciiStartsWithIgnoreCase(rest, "_level")) {
    size_t i = 6;
    int64_t n = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && n <= INT32_MAX) n = n * 10 + (rest[i++] - '0');
    if (i == 6 || n > INT32_MAX) return nullptr;
    level = static_cast<int>(n);
    rest.remove_prefix(i);
  } else if (AsciiStartsWithIgnoreCase(rest, "_root")) {
    rest.remove_prefix(5);
  } else if (rest.empty() || rest.front() != '/') {
    return nullptr;  // the interpreter hands over absolute paths only
  }
  DisplayNode* node = LevelRootNode(stage, level);
  while (node && !rest.empty()) {
    // '/' and '.' both separate names, and runs of them are skipped, so "_level2.a" and
    // "_level2//a" reach the same child. A name with no matching child yields null.
    size_t start = rest.find_first_not_of("/.");
    // Only separators remain, so the node reached so far is the result.
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    size_t end = rest.find_first_of("/.");
    node = NamedChildClip(*node, rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  }
  return node;
}

DisplayClipLoading::DisplayClipLoading(ClipStage& player, DisplayScriptBridge& bridge,
                                       ScriptRuntime& runtime)
    : player_(player), bridge_(bridge), rt_(runtime) {}

Stage& DisplayClipLoading::stage() { return player_.stage(); }

bool DisplayClipLoading::ClipExists(const std::string& path) {
  return FindClipNode(stage(), path) != nullptr;
}

int DisplayClipLoading::ClipLevel(const std::string& path) {
  DisplayNode* node = FindClipNode(stage(), path);
  // Only level roots (direct children of the stage root) report a level; any other clip gives -1.
  if (!node || node->parent != &stage().root()) return -1;
  return node->depth;
}

void DisplayClipLoading::ReplaceWithEmptyClip(const std::string& path) {
  if (DisplayNode* node = FindClipNode(stage(), path)) vesper::ReplaceWithEmptyClip(stage(), *node);
}

bool DisplayClipLoading::ReplaceWithMovie(const std::string& path, std::shared_ptr<LoadedMovie> movie) {
  DisplayNode* node = FindClipNode(stage(), path);
  // A level root is refused here, although ReplaceWithEmptyClip above accepts any node that is
  // found.
  if (!node || node->parent == &stage().root()) return false;
  return ReplaceWithLoadedMovie(stage(), *node, std::move(movie)) != nullptr;
}

void DisplayClipLoading::DecodeInto(DisplayNode& node, const std::string& text) {
  // A node whose timeline has no live face receives no variables.
  ScriptClip* clip = bridge_.ClipFor(node.timeline);
  ScriptObject* object = clip ? clip->Object() : nullptr;
  if (!object) return;
  const int version = clip->MovieVersion();
  // Variables land as the clip's own movie would set them.
  ScriptRuntime::OriginScope origin(rt_, clip->Origin());
  // Movies of version 6 and up first prepare the text using the runtime's codepage setting; older
  // movies decode it as it is. Each variable is stored as a string.
  std::string prepared = version >= 6 ? PrepareLoadedVariables(text, UseCodepage(rt_)) : text;
  for (const LoadedVariable& v : DecodeVariables(prepared, version)) {
    rt_.SetMember(object, v.name, ScriptValue::String(v.value));
  }
}

void DisplayClipLoading::DeliverVariables(const std::string& path, const std::string& text) {
  if (DisplayNode* node = FindClipNode(stage(), path)) DecodeInto(*node, text);
}

void DisplayClipLoading::DeliverLevelVariables(LoadedMovie& level, const std::string& text) {
  TimelineReader* t = level.main_timeline();
  if (!t) return;
  // A level without a node gets one from CreateLevelNode; if that still leaves no node, the
  // variables are dropped.
  if (!t->node()) stage().CreateLevelNode(*t);
  if (t->node()) DecodeInto(*t->node(), text);
}

void DisplayClipLoading::RaiseDataEvent(LoadedMovie& movie) {
  player_.RaiseDataEvent(movie);
}

void DisplayClipLoading::RaiseLoadEvent(LoadedMovie& movie) {
  player_.RaiseLoadEvent(movie);
}

void DisplayClipLoading::LoadProgress(LoadedMovie& movie, int64_t received, int64_t total) {
  // Before the header the root's face would take a version it does not have yet.
  TimelineReader* t = movie.main_timeline();
  if (!t || !movie.header_parsed()) return;
  ScriptClip* clip = bridge_.ClipFor(t);
  ScriptObject* object = clip ? clip->Object() : nullptr;
  if (!object) return;
  ScriptRuntime::OriginScope origin(rt_, clip->Origin());
  // Hidden and undeletable; the false argument is passed through to SetMember as it stands.
  const uint16_t hidden = DontEnum | DontDelete;
  rt_.SetMember(object, "_bytesLoaded", ScriptValue::Number(double(received)), false, hidden);
  // A negative total is not written, so any earlier _bytesTotal stays.
  if (total >= 0) rt_.SetMember(object, "_bytesTotal", ScriptValue::Number(double(total)), false, hidden);
}

}  // namespace vesper
