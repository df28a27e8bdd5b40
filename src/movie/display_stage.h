// The display tree as the player core drives it: owns the Stage, attaches levels and
// library movies to it, and answers the frame loop's calls (StageDriver) and the
// stage's questions (StageHost) from the CorePlayer.
#pragma once

#include <functional>
#include <string>

#include "core/stage_driver.h"
#include "movie/stage.h"

namespace vesper {

class CorePlayer;
class TimelineReader;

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
  const ViewParams& view() const { return view_; }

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
  void SetView(const ViewParams& params) override { view_ = params; }

 private:
  TimelineReader* Level0Timeline() const;

  // StageHost
  void OnFatalError() override;
  bool ActionsRunning() const override;
  void RunActionsNow() override;

  // LibraryProvider: library movies live in the player's library list.
  int RequestLibrary(LoadedMovie& importer, const std::string& url) override;
  LoadedMovie* LibraryAt(int slot) override;

  CorePlayer& player_;
  Stage stage_;
  std::function<void(const ActionEntry&)> runner_;
  ViewParams view_;
};

}  // namespace vesper
