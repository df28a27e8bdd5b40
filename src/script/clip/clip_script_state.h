// What the script side keeps per clip beside its display node: the stored transform (with
// the node's matrix version it was last taken at) and the drop target of the last drag.
#pragma once

#include <cstdint>
#include <string>

#include "movie/clip_geometry.h"
#include "movie/display_node.h"

namespace vesper {

struct ClipScriptState {
  StoredTransform transform;
  bool transformKnown = false;
  uint32_t transformMatrixVersion = 0;  // node's matrixVersion when `transform` was taken
  std::string dropTarget;               // slash path, empty when nothing was under the drop

  // The stored transform, taken again from the matrix when the display list has set the
  // node's matrix since.
  StoredTransform& TransformOf(const DisplayNode& node) {
    if (!transformKnown || transformMatrixVersion != node.matrixVersion) {
      transform = StoredTransform::FromMatrix(node.matrix);
      transformKnown = true;
      transformMatrixVersion = node.matrixVersion;
    }
    return transform;
  }
  // A script changed the matrix itself: the values stay as written.
  void KeepTransformFor(const DisplayNode& node) {
    transformKnown = true;
    transformMatrixVersion = node.matrixVersion;
  }
};

}  // namespace vesper
