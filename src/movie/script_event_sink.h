// What the display stage asks of the script side of the player: whether a clip's script
// object handles an event, the listener broadcasts of the global Mouse, Key and Stage
// objects, and variables the player sets on a level's root clip. The player's script
// side installs one; without it no script object handles anything and broadcasts go
// nowhere.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesper {

class TimelineReader;

class ScriptEventSink {
 public:
  virtual ~ScriptEventSink() = default;
  // Whether the clip's script object (or one of its prototypes) has a method for any of
  // `events` (clip event bits). Only version-6 clips answer yes.
  virtual bool Handles(const TimelineReader& timeline, uint32_t events) = 0;
  // Calls broadcastMessage(event) on the object `className` ("Mouse", "Key", "Stage")
  // of every security domain, at once.
  virtual void BroadcastToListeners(std::string_view className, std::string_view event) = 0;
  // A timeline variable of a level's root clip ("$version").
  virtual void SetLevelVariable(TimelineReader& level, std::string_view name,
                                std::string_view value) = 0;
};

}  // namespace vesper
