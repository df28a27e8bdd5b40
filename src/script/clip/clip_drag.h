// Dragging a clip with the pointer (startDrag / stopDrag). The stage remembers the
// dragged node (and forgets it when the node goes); this service keeps where the clip
// sits relative to the pointer and the optional constraint, and moves the clip once per
// tick when the pointer has moved.
#pragma once

#include <optional>

#include "base/player_service.h"
#include "base/records.h"

namespace vesper {

class Stage;
struct DisplayNode;

class ClipDrag final : public PlayerService {
 public:
  explicit ClipDrag(Stage& stage) : stage_(stage) {}

  // Starts dragging `node` (ending any other drag). With `lockCenter` the clip's origin
  // goes to the pointer, otherwise it keeps its offset from it. `bounds` (twips, in the
  // parent's coordinates, either corner order) limits where the origin may go.
  void Start(DisplayNode& node, bool lockCenter, std::optional<Rect> bounds);
  // Ends the drag; the node that was dragged, when it still exists.
  DisplayNode* Stop();
  DisplayNode* dragged() const;
  // Moves the dragged clip to follow the pointer; true when it moved.
  bool Follow();

  // PlayerService: once per tick, after the actions ran.
  bool Poll(Tick now) override { return Follow(); }
  void Reset() override;

 private:
  Stage& stage_;
  Twips offsetX_ = 0, offsetY_ = 0;  // clip origin minus pointer, parent coordinates
  std::optional<Rect> bounds_;
  bool hasLast_ = false;
  Twips lastX_ = 0, lastY_ = 0;  // stage pointer at the last move
};

// The top-most sprite (or level root) whose shapes contain the stage point, outside the
// `exclude` subtree; none when only the stage is there.
DisplayNode* ClipUnderPoint(Stage& stage, Twips x, Twips y, DisplayNode* exclude);

}  // namespace vesper
