// The display tree as the player core drives it: owns the Stage, attaches levels and
// library movies to it, and answers the frame loop's calls (StageDriver) and the
// stage's questions (StageHost) from the CorePlayer.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/keyboard_state.h"
#include "core/stage_driver.h"
#include "movie/script_event_sink.h"
#include "movie/stage.h"

namespace vesper {

class CorePlayer;
class TimelineReader;
class StageRenderer;
class OutlineHitTester;
class StaticTextDrawing;
class FontService;
struct BitmapTarget;

class DisplayStage final : public StageDriver, private StageHost, private LibraryProvider {
 public:
  explicit DisplayStage(CorePlayer& player);
  ~DisplayStage() override;

  Stage& stage() { return stage_; }
  const Stage& stage() const { return stage_; }
  // The interpreter that runs queued actions; without one, runs only drain the queues.
  void set_action_runner(std::function<void(const ActionEntry&)> runner) {
    runner_ = std::move(runner);
  }
  // Starts loading library `slot` from a network `url` (already made absolute) for an
  // import of `importer`; false when the load is refused. Without one, imports from the
  // network are refused.
  using NetworkLibraryLoader =
      std::function<bool(int slot, const std::string& url, LoadedMovie& importer)>;
  void set_network_library_loader(NetworkLibraryLoader loader) { networkLibraries_ = std::move(loader); }
  // The script side's answers (handlers, listener broadcasts); none: nothing handles.
  void set_script_events(ScriptEventSink* sink) { scriptEvents_ = sink; }
  const KeyboardState& keyboard() const { return keyboard_; }
  const ViewParams& view() const { return view_; }
  StageRenderer& renderer() { return *renderer_; }
  // The device fonts static text may use (not owned; null: outlines only).
  void SetFontService(FontService* fonts);
  // Static text drawn with device fonts where its fonts allow (a user setting, off by
  // default).
  void SetDeviceFonts(bool on);
  bool device_fonts() const;
  // Renders the dirty region of the stage into the window's bitmap; returns whether any
  // pixels changed.
  bool Draw(const BitmapTarget& target);

  // StageDriver
  void StepTimelines() override;
  void MovePriorityQueue() override;
  void RunActionQueues() override;
  void TrackButtonsUnderPointer() override;
  int SeekLevel0(int frame) override;
  void SetLevel0Playing(bool playing) override;
  bool Level0Playing() const override;
  int Level0CurrentFrame() const override;
  void SetLevel0Looping(bool looping) override;
  bool Level0Looping() const override;
  void OnLevelCreated(LoadedMovie& level) override;
  void OnLevelDestroyed(LoadedMovie& level) override;
  void RaiseLoadEvent(LoadedMovie& level) override;
  void RaiseDataEvent(LoadedMovie& level) override;
  // Hands the stage transform to the renderer (scale mode, alignment, quality).
  void SetView(const ViewParams& params) override;
  // Pointer input from the host in client pixels, mapped into the stage.
  void PointerInput(PointerAction action, int x, int y, const ViewParams& view) override;
  bool PointerTargetAt(int x, int y, const ViewParams& view) override;
  // Key down and up: the keyboard state, the clips' key events, the Key listeners.
  void KeyInput(const KeyEvent& event) override;
  void SetLevelVariable(LoadedMovie& level, const std::string& name,
                        const std::string& value) override;
  void BroadcastStageResize() override;

 private:
  TimelineReader* Level0Timeline() const;
  void ForgetMovieImages(const LoadedMovie& movie);

  // StageHost
  void OnFatalError() override;
  void InvalidateNode(const DisplayNode& node) override;
  bool ActionsRunning() const override;
  void RunActionsNow() override;
  bool ScriptHandles(const TimelineReader& timeline, uint32_t event) override;
  bool TakeEntryNow(const ActionEntry& entry) override;
  void BroadcastListeners(std::string_view className, std::string_view event) override;

  // LibraryProvider: library movies live in the player's library list.
  int RequestLibrary(LoadedMovie& importer, const std::string& url) override;
  int RequestNetworkLibrary(LoadedMovie& importer, const std::string& url);
  LoadedMovie* LibraryAt(int slot) override;

  CorePlayer& player_;
  // Declared before the stage: the stage's last invalidations reach them while it goes.
  std::unique_ptr<StaticTextDrawing> text_;
  std::unique_ptr<OutlineHitTester> hitTester_;
  std::unique_ptr<StageRenderer> renderer_;
  Stage stage_;
  std::function<void(const ActionEntry&)> runner_;
  NetworkLibraryLoader networkLibraries_;
  ScriptEventSink* scriptEvents_ = nullptr;
  KeyboardState keyboard_;
  ViewParams view_;
};

}  // namespace vesper
