// What the frame loop drives in the display tree and the script runtime: the timelines,
// the action queues and the buttons under the pointer. The stage implements it.
#pragma once

#include <string>

#include "core/platform_host.h"
#include "movie/records.h"

namespace vesper {

class LoadedMovie;

// Inputs of the stage transform: what part of the movie to show, in what area, how.
struct ViewParams {
  Rect view;  // twips; level 0's frame, or the zoomed view rectangle
  ClientSize client;
  int quality = 2;
  int scaleMode = 3;  // low 4 bits: 0 showAll, 1 noBorder, 2 exactFit, 3 noScale; align bits above
  bool suppressSmoothing = false;
};

class StageDriver {
 public:
  virtual ~StageDriver() = default;
  // Steps every timeline of the timeline list by one frame, newest first.
  virtual void StepTimelines() = 0;
  // Moves the priority event queue in front of the frame action queue.
  virtual void MovePriorityQueue() = 0;
  // Runs the action queues (init, construct, frame) until they are empty.
  virtual void RunActionQueues() = 0;
  // Re-evaluates the buttons under the last pointer position.
  virtual void TrackButtonsUnderPointer() = 0;
  // Level 0's timeline. Seek returns 0 when the frame could be entered, a positive
  // value when more data must arrive first.
  virtual int SeekLevel0(int frame) = 0;
  virtual void SetLevel0Playing(bool playing) = 0;
  virtual bool Level0Playing() const = 0;
  virtual int Level0CurrentFrame() const = 0;
  virtual void SetLevel0Looping(bool looping) = 0;
  virtual bool Level0Looping() const = 0;

  // Levels join and leave the stage and its timeline list.
  virtual void OnLevelCreated(LoadedMovie& level) {}
  virtual void OnLevelDestroyed(LoadedMovie& level) {}
  // A timeline variable of a level's root clip (for example "$version").
  virtual void SetLevelVariable(LoadedMovie& level, const std::string& name,
                                const std::string& value) {}
  // Clip events of a level's root clip: load (first frame complete) and data (a frame
  // arrived), queued with priority.
  virtual void RaiseLoadEvent(LoadedMovie& level) {}
  virtual void RaiseDataEvent(LoadedMovie& level) {}
  // The version of the movie whose actions are running, or -1 when none is.
  virtual int CurrentActionVersion() const { return -1; }
  // The stage transform must be recomputed.
  virtual void SetView(const ViewParams& params) {}
  // "onResize" to the listeners of the Stage object.
  virtual void BroadcastStageResize() {}
  // Drops the text focus and selection.
  virtual void ClearTextFocus() {}
};

}  // namespace vesper
