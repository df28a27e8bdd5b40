// The sub-managers the frame loop polls: camera, microphone, settings, network protocol,
// network connections, local connections, shared objects, interval timers, the sound
// mixer and the per-tick script housekeeping. Each is built by its own subsystem and registered with the player; a slot with
// no service is simply skipped.
#pragma once

#include "base/tick.h"

namespace vesper {

enum class ServiceSlot : int {
  Camera,
  Microphone,
  Settings,
  NetProtocol,
  NetConnections,
  LocalConnections,
  SharedObjects,
  IntervalTimers,
  SoundMixer,
  StreamSounds,      // every timeline's stream sound; reset when the timers stop
  ProductDownload,
  KeepAlive,         // script objects the player keeps alive, refreshed every tick
  PendingUrls,       // getURL-style requests queued by actions
  Collector,         // garbage collection when due
  BoundTextFields,   // edit fields showing variables
  ClipDrag,          // the clip being dragged follows the pointer
  Count,
};

class PlayerService {
 public:
  virtual ~PlayerService() = default;
  // Called once per tick (interval timers and the mixer: whenever the loop services
  // them). Returns true when the service wants the window redrawn.
  virtual bool Poll(Tick now) { return false; }
  // Writes out pending data (shared objects, remoting messages).
  virtual void Flush() {}
  // Drops everything the current movies made; the player stays usable.
  virtual void Reset() {}
  // The stage transform changed (the settings panel lays itself out again).
  virtual void OnViewChanged() {}
};

}  // namespace vesper
