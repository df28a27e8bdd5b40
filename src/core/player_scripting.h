// The script side of one player: the runtime, the interpreter, the natives' view of the
// player, the interval timers and the bridge to the display tree. Made beside the
// CorePlayer (and destroyed before it): it registers its services with the player and
// makes the display stage's queued action blocks run through the interpreter.
#pragma once

#include <memory>

#include "core/platform_services.h"

namespace vesper {

class ActionInterpreter;
class ClipEventGlue;
class CorePlayer;
class DisplayScriptBridge;
class IntervalTable;
class ScriptRuntime;

class PlayerScripting {
 public:
  explicit PlayerScripting(CorePlayer& player, const PlatformServices& platform = {});
  ~PlayerScripting();
  PlayerScripting(const PlayerScripting&) = delete;
  PlayerScripting& operator=(const PlayerScripting&) = delete;

  ScriptRuntime& runtime();
  ActionInterpreter& interpreter();
  IntervalTable& intervals();
  DisplayScriptBridge& bridge();
  ClipEventGlue& events();
  // The display the player shows on, for System.capabilities; without it the screen is
  // the host's client area at 32 bits per pixel.
  void SetScreen(int width, int height, int bitsPerPixel);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace vesper
