// What the platform-neutral player needs from its host (window, timers, dialogs, browser).
// The desktop host implements it with SDL and Dear ImGui, the headless host with deadlines
// on a virtual clock; tests use a recording host.
#pragma once

#include <string>

#include "base/records.h"

namespace vesper {

// Pointer shapes the player asks for.
enum class CursorKind : int {
  Hidden = 0,    // a script hid the pointer
  Arrow = 1,
  Hand = 2,      // over a button or clip that shows the hand
  Pan = 3,       // over a zoomed view, which a press drags
  TextBeam = 4,  // over a text selection
};

// A client area in pixels; empty (0 x 0) when there is no window.
struct ClientSize {
  int width = 0;
  int height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

class PlatformHost {
 public:
  virtual ~PlatformHost() = default;

  // Starts the frame timer (period in ms) and the caret timer; false when the frame
  // timer could not be set.
  virtual bool StartTimers(int framePeriodMs, int caretPeriodMs) = 0;
  virtual void StopTimers() = 0;
  // Copies the dirty region to the screen now, or marks it for the next paint.
  virtual void DrawDirtyNow() = 0;
  virtual void InvalidateWindow() = 0;
  virtual ClientSize GetClientSize() = 0;
  virtual void SetCursor(CursorKind kind) = 0;
  virtual void FillWindow(const RGBA& color) = 0;
  // The slow-script question; true means "yes, abort the script".
  virtual bool AskAbortSlowScript() = 0;
  // Milliseconds of script time each 65,536 actions count for when the host's clock does
  // not move while scripts run (a virtual clock); 0 when it is a real clock.
  virtual int ScriptSliceMs() const { return 0; }
  virtual void OpenUrlInBrowser(const std::string& url, const std::string& target) = 0;
  // "HQCommand:" requests from movies ("quit", "fullscreen", ...), with their argument.
  virtual void HostCommand(const std::string& command, const std::string& argument) = 0;
  // Level 0's frame size in pixels became known.
  virtual void MovieSizeKnown(int width, int height) {}
  // A relative address resolved against the host's notion of the current location.
  virtual std::string ResolveUrl(const std::string& url) { return url; }
};

// What a host asks of the player it shows (the window's own commands and size changes).
class HostedPlayer {
 public:
  virtual ~HostedPlayer() = default;
  // The client area changed: the stage transform is computed again; `repaint` 0 draws
  // the whole stage into a new buffer, 2 redraws what the new transform changes.
  virtual void ApplyView(int repaint) = 0;
  // The "allowscale" host command: the movie scales to the window (true) or keeps its
  // size (false); the alignment stays.
  virtual void SetAllowScale(bool allow) = 0;
  // The movie version that decides behaviour switches now (browser addresses follow it).
  virtual int EffectiveVersion() const = 0;
};

}  // namespace vesper
