// Zoom, Show All, 100% and panning: the host's changes to the view rectangle and the
// scale mode, worked out from the current stage transform.
#pragma once

#include <optional>

#include "base/records.h"
#include "core/client_point.h"
#include "core/stage_driver.h"

namespace vesper {

struct ViewState {
  Rect viewRect;  // twips; empty shows the whole frame
  int scaleMode = 3;
  bool zoomed() const { return !viewRect.IsEmpty(); }
};

struct ClientPoint {
  int x = 0, y = 0;
};

// Zooms by `factor` (16.16: 0x20000 out, 0x8000 in) around a client point, or around
// the centre of the current view. `current` is what the stage transform is computed
// from now; `state` is the player's view rectangle and scale mode.
ViewState ZoomView(const ViewParams& current, const ViewState& state, const Rect& frame,
                   int32_t factor, std::optional<ClientPoint> around);

ViewState ShowAllView(const ViewState& state);
ViewState ActualSizeView(const ViewState& state);

// Shifts a zoomed view by a pointer movement of (dx, dy) client pixels: the movie follows
// the pointer. The view stays inside the frame.
ViewState PanView(const ViewParams& current, const ViewState& state, const Rect& frame, int dx,
                  int dy);

}  // namespace vesper
