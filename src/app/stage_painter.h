// The window painter of a player with a display stage: renders the stage's dirty region
// into the host's off-screen buffer (any pixel format).
#pragma once

#include "platform/headless/headless_host.h"

namespace vesper {

class CorePlayer;

WindowPainter MakeStagePainter(CorePlayer& player);

}  // namespace vesper
