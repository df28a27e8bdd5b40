// The --events file of headless runs: pointer and key events injected before given frame
// ticks. One event a line, "FRAME KIND ARGS"; "#" starts a comment.
//   12 down X Y | 12 move X Y | 12 up X Y | 12 leave      pointer, client pixels
//   12 keydown KEY | 12 keyup KEY | 12 key KEY             KEY: a virtual-key number,
//                                                          a letter or digit, or a name
//   12 char TEXT                                           typed characters
// Events of frame N are delivered, in file order, just before frame tick N (from 0).
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vesper {

struct ScriptedEvent {
  enum class Kind { Down, Move, Up, Leave, KeyDown, KeyUp, Char };
  int frame = 0;
  Kind kind = Kind::Move;
  int x = 0, y = 0;
  int virtualKey = 0;
  std::string text;
};

// The events in file order; fails naming the line when the text is malformed.
Result<std::vector<ScriptedEvent>> ParseInputScript(const std::string& text);

// Key names accepted in place of numbers: "left", "right", "up", "down", "enter", "space",
// "tab", "escape", "backspace", "delete", "home", "end", "pageup", "pagedown", "shift",
// "control", "f1".."f15", single letters and digits. 0 for unknown names.
int VirtualKeyFromName(const std::string& name);

}  // namespace vesper
