// What the frame loop drives in the display tree and the script runtime: the timelines,
// the action queues and the buttons under the pointer. The stage implements it.
#pragma once

#include <string>

#include "base/records.h"
#include "core/key_event.h"
#include "platform/platform_host.h"

namespace vesper {

class LoadedMovie;

// Inputs of the stage transform: what part of the movie to show, in what area, how.
// Pointer input from the host.
enum class PointerAction { Down, Move, Up, Leave, CaptureLost };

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

  // Input from the host. Pointer positions are client pixels (Leave and CaptureLost carry
  // the last position); `view` maps them into the movie. The player runs the action
  // queues and draws after each.
  virtual void PointerInput(PointerAction action, int x, int y, const ViewParams& view) {}
  virtual void KeyInput(const KeyEvent& event) {}
  // Edit commands for the focused text field: 7 delete, 9 cut, 10 copy, 11 paste,
  // 12 select all.
  virtual void TextEditCommand(int command) {}
  // The caret timer: the focused text field blinks its caret.
  virtual void BlinkCaret() {}
  // Whether a client point is over a button or a clip that takes pointer events.
  virtual bool PointerTargetAt(int x, int y, const ViewParams& view) { return false; }
  // One byte of typed text in the system code page (a double-byte character arrives as
  // two calls, lead byte first).
  virtual void CharInput(unsigned char byte) {}
};

}  // namespace vesper
