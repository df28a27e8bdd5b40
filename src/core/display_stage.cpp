/*
 * Carries out DisplayStage's frame-loop, stage-host and library calls by forwarding them to the
 * owned Stage and reading player state from the CorePlayer. Level 0 control works through level
 * 0's main timeline, which may not exist until a seek attaches it. Pointer input is converted from
 * client pixels to twips with the current view parameters. An import request first tries a local
 * library path and otherwise goes through the network loader, reusing a library whose url matches
 * and otherwise adding a new slot, up to the library limit.
 */
#include "core/display_stage.h"

#include "base/ascii.h"
#include "base/url_components.h"
#include "core/client_point.h"
#include "core/core_player.h"
#include "movie/library_loader.h"
#include "movie/timeline_reader.h"

namespace vesper {

TimelineReader* DisplayStage::Level0Timeline() const { return player_.level0().main_timeline(); }

void DisplayStage::StepTimelines() { stage_.StepTimelines(); }

void DisplayStage::MovePriorityQueue() { stage_.MovePriorityToFront(); }

void DisplayStage::RunActionQueues() { stage_.RunActionQueues(runner_); }

// With an empty view no conversion happens, so the stage gets the point at twips 0,0. Inside means
// 0 <= x < width and 0 <= y < height, so with a client width of 240, x = 240 counts as outside.
void DisplayStage::PointerInput(PointerAction action, int x, int y, const ViewParams& view) {
  Twips tx = 0, ty = 0;
  if (!view.view.IsEmpty()) ClientToTwips(view, x, y, tx, ty);
  const bool inside = x >= 0 && y >= 0 && x < view.client.width && y < view.client.height;
  switch (action) {
    case PointerAction::Down: stage_.PointerPress(tx, ty); break;
    case PointerAction::Move: stage_.PointerMove(tx, ty, inside); break;
    case PointerAction::Up: stage_.PointerRelease(tx, ty); break;
    case PointerAction::Leave: stage_.PointerLeave(); break;
    case PointerAction::CaptureLost: stage_.PointerCaptureLost(); break;
  }
}

// An empty view has no stage point, so nothing is reported as hit.
bool DisplayStage::PointerTargetAt(int x, int y, const ViewParams& view) {
  if (view.view.IsEmpty()) return false;
  Twips tx = 0, ty = 0;
  ClientToTwips(view, x, y, tx, ty);
  return stage_.HitTest(tx, ty) != nullptr;
}

// The action queues run only when the stage reports that repeating the pointer update returned
// true.
void DisplayStage::TrackButtonsUnderPointer() {
  if (stage_.RepeatPointerUpdate()) RunActionQueues();
}

// If level 0 has no main timeline yet, level 0 is attached as number 0 first, so a seek always has
// a timeline to work on.
int DisplayStage::SeekLevel0(int frame) {
  TimelineReader* t = Level0Timeline();
  if (!t) t = &stage_.AttachLevel(player_.level0(), 0);
  return t->Seek(frame, true);
}

void DisplayStage::SetLevel0Playing(bool playing) {
  if (TimelineReader* t = Level0Timeline()) t->set_playing(playing);
}

bool DisplayStage::Level0Playing() const {
  TimelineReader* t = Level0Timeline();
  return t && t->playing();
}

// Gives -1 without a timeline, while CorePlayer's accessor gives 0 when there is no stage driver.
int DisplayStage::Level0CurrentFrame() const {
  TimelineReader* t = Level0Timeline();
  return t ? t->current_frame() : -1;
}

void DisplayStage::SetLevel0Looping(bool looping) {
  if (TimelineReader* t = Level0Timeline()) t->set_looping(looping);
}

bool DisplayStage::Level0Looping() const {
  TimelineReader* t = Level0Timeline();
  return t && t->looping();
}

// Only level movies are attached; libraries get -1 from LevelNumberOf and are skipped. A new level
// 0 first clears the weak background.
void DisplayStage::OnLevelCreated(LoadedMovie& level) {
  int number = player_.LevelNumberOf(level);
  if (number < 0) return;
  if (number == 0) stage_.ForgetWeakBackground();
  stage_.AttachLevel(level, number);
}

// Detaching comes first; losing level 0 then resets the whole stage before the movie's images are
// dropped.
void DisplayStage::OnLevelDestroyed(LoadedMovie& level) {
  stage_.DetachLevel(level);
  if (&level == &player_.level0()) stage_.Reset();
  ForgetMovieImages(level);
}

// Both load and data events go to the priority queue, and only for a timeline that has a display
// node.
void DisplayStage::RaiseLoadEvent(LoadedMovie& level) {
  TimelineReader* t = level.main_timeline();
  if (t && t->node()) stage_.RaiseClipEvent(*t, kEventLoad, QueueId::Priority);
}

void DisplayStage::RaiseDataEvent(LoadedMovie& level) {
  TimelineReader* t = level.main_timeline();
  if (t && t->node()) stage_.RaiseClipEvent(*t, kEventData, QueueId::Priority);
}

void DisplayStage::OnFatalError() { player_.RaiseFatalError(); }

// Actions count as running whenever the player's script depth is above zero.
bool DisplayStage::ActionsRunning() const { return player_.script_depth() > 0; }

void DisplayStage::RunActionsNow() {
  RunActionQueues();
  player_.host().DrawDirtyNow();
}

// Returns the library slot, or -1 at the limit. An empty resolved path sends the request to the
// network path. Local urls match ignoring ASCII case, and a new library takes the last slot.
int DisplayStage::RequestLibrary(LoadedMovie& importer, const std::string& url) {
  std::string path = LocalLibraryLoader::ResolveLocalPath(importer.characters().url, url);
  if (path.empty()) return RequestNetworkLibrary(importer, url);
  const auto& libs = player_.libraries();
  for (size_t i = 0; i < libs.size(); ++i) {
    if (AsciiEqualsIgnoreCase(libs[i]->characters().url, path)) return static_cast<int>(i);
  }
  if (static_cast<int>(libs.size()) >= LocalLibraryLoader::kMaxLibraries) return -1;
  LoadedMovie& lib = player_.AddLibrary();
  lib.characters().library = true;
  LocalLibraryLoader::LoadFile(lib, path);
  return static_cast<int>(player_.libraries().size() - 1);
}

// Gives -1 without a loader, for a non-remote address or at the limit. Matches compare either url
// exactly. A refused load still keeps and returns its slot.
int DisplayStage::RequestNetworkLibrary(LoadedMovie& importer, const std::string& url) {
  if (!networkLibraries_) return -1;
  const std::string absolute = ResolveRelativeUrl(importer.url(), url);
  if (!IsRemoteUrl(absolute)) return -1;
  const auto& libs = player_.libraries();
  for (size_t i = 0; i < libs.size(); ++i) {
    if (libs[i]->url() == absolute || libs[i]->characters().url == absolute) return static_cast<int>(i);
  }
  if (static_cast<int>(libs.size()) >= LocalLibraryLoader::kMaxLibraries) return -1;
  LoadedMovie& lib = player_.AddLibrary();
  lib.characters().library = true;
  lib.characters().url = absolute;  // found again by the next import of the same address
  const int slot = static_cast<int>(player_.libraries().size() - 1);
  // A refused load supplies nothing; the importer plays on without it.
  if (!networkLibraries_(slot, absolute, importer)) lib.characters().loadFailed = true;
  return slot;
}

// Out-of-range slots, negative ones included, give nullptr.
LoadedMovie* DisplayStage::LibraryAt(int slot) {
  const auto& libs = player_.libraries();
  if (slot < 0 || slot >= static_cast<int>(libs.size())) return nullptr;
  return libs[static_cast<size_t>(slot)].get();
}

}  // namespace vesper
