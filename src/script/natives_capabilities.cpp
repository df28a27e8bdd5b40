// System.Capabilities.Query (major 11, minor 0) fills the capabilities object; minors 1..6
// are the getters of its live readings.
#include "script/capabilities.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/player_facts.h"
#include "script/property_flags.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// Minor numbers handled by CapabilitiesNatives. kQuery fills the object; each other value is also
// the minor that Query binds into the getter function it installs for the matching property.
enum CapabilityGetter : uint32_t {
  kQuery = 0,
  kBattery = 1,
  kNetwork = 2,
  kVolume = 3,
  kRamAvailable = 4,
  kStorageAvailable = 5,
  kUsername = 6,
};

// Returns null when the call has no native environment or the environment has no facts. Every
// entry point in this file then does nothing and leaves call.result unset.
PlayerFacts* FactsOf(const NativeCall& call) {
  NativeEnvironment* env = EnvOf(call);
  return env ? env->facts : nullptr;
}

void Query(NativeCall& call, PlayerFacts& facts) {
  ScriptRuntime& rt = *call.runtime;
  ScriptObject* caps = ThisObject(call);
  if (!caps) return;
  // Device readings are taken once, so the screen, OS and language fields are a snapshot at query
  // time, unlike the accessor properties installed below.
  const DeviceReadings device = facts.Device();
  rt.SetString(caps, "version", kCapabilitiesVersion);
  for (const char* name : {"hasAudio", "hasStreamingAudio", "hasStreamingVideo", "hasEmbeddedVideo",
                           "hasMP3", "hasAudioEncoder", "hasVideoEncoder"})
    rt.SetBoolean(caps, name, true);
  for (const char* name : {"hasAccessibility", "hasPrinting", "isDebugger"}) rt.SetBoolean(caps, name, false);
  rt.SetString(caps, "manufacturer", kCapabilitiesManufacturer);
  rt.SetNumber(caps, "screenResolutionX", device.screenWidth);
  rt.SetNumber(caps, "screenResolutionY", device.screenHeight);
  rt.SetNumber(caps, "screenDPI", 72);
  rt.SetString(caps, "screenColor", "color");
  rt.SetNumber(caps, "pixelAspectRatio", 1);
  rt.SetString(caps, "input", "point");
  rt.SetString(caps, "os", device.os);
  rt.SetString(caps, "language", device.language);
  rt.SetNumber(caps, "screenColorDepth", device.colorDepth);
  rt.SetString(caps, "osVersion", device.osVersion);
  const std::pair<const char*, uint32_t> accessors[] = {
      {"battery", kBattery},           {"network", kNetwork},
      {"volume", kVolume},             {"ramAvailable", kRamAvailable},
      {"storageAvailable", kStorageAvailable}, {"username", kUsername},
  };
  // Each property gets a new native function bound to CapabilitiesNatives with that property's
  // minor. It is passed as the getter, with null as the second accessor, so every read calls back
  // into the dispatcher and returns the current reading.
  for (const auto& [name, minor] : accessors) {
    ScriptValue getter = ScriptValue::Object(rt.NewNativeFunction(&CapabilitiesNatives, minor));
    rt.AddProperty(caps, name, getter, ScriptValue::Null());
  }
  rt.SetString(caps, "serverString", facts.ServerString());
}

}  // namespace

void CapabilitiesNatives(NativeCall& call) {
  PlayerFacts* facts = FactsOf(call);
  if (!facts) return;
  switch (call.minor) {
    case kQuery: Query(call, *facts); break;
    case kBattery:
      // An empty optional leaves call.result unset. Volume, storage and username follow the same
      // rule, while network and RAM always produce a value.
      if (std::optional<double> percent = facts->BatteryPercent()) call.result = ScriptValue::Number(*percent);
      break;
    case kNetwork: call.result = ScriptValue::Boolean(facts->NetworkAvailable()); break;
    case kVolume:
      if (std::optional<int> volume = facts->Volume()) call.result = ScriptValue::Number(*volume);
      break;
    case kRamAvailable: call.result = ScriptValue::Number(facts->RamAvailableKb()); break;
    case kStorageAvailable:
      if (std::optional<double> kb = facts->StorageAvailableKb()) call.result = ScriptValue::Number(*kb);
      break;
    case kUsername:
      // The owner name is asked for with the running script version, and the property is left
      // unset when OwnerName returns nothing for that version.
      if (std::optional<std::string> name = facts->OwnerName(call.runtime->RunningVersion())) call.result = ScriptValue::String(*name);
      break;
    default: break;
  }
}

}  // namespace vesper
