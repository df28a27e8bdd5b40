// The natives of the classes that act on the display tree, registered per player: the
// MovieClip methods (major 900), its drawing methods (901) and Color (700), all reaching
// the tree through the player's bridge.
#pragma once

namespace vesper {

class DisplayScriptBridge;
class ScriptRuntime;

void RegisterClipNatives(ScriptRuntime& runtime, DisplayScriptBridge& bridge);
// Before the bridge goes: calls of those majors answer Undefined again.
void UnregisterClipNatives(ScriptRuntime& runtime);

}  // namespace vesper
