/*
 * Implements the script Sound class as natives dispatched by minor number. The constructor
 * attaches a SoundObjectData record; every other method first resolves the object's target through
 * the host and then works on the target's transform, on the mixer, or on the attached sound.
 * attachSound looks up an exported sound character, keeps weak references to it and its movie, and
 * installs the duration, position and id3 accessors on the prototype. start turns its arguments
 * into a SoundInfo and passes it to StartEventSound; duration and position are reported in rounded
 * milliseconds, and id3 is read from the last 128 bytes of MP3 data.
 */
#include "sound/sound_natives.h"

#include <cmath>
#include <string>

#include "movie/character_def.h"
#include "movie/export_import.h"
#include "movie/loaded_movie.h"
#include "script/conversions.h"
#include "script/native_table.h"
#include "script/script_runtime.h"
#include "sound/sound_mixer.h"
#include "sound/sound_object_data.h"
#include "sound/sound_starter.h"
#include "sound/sound_transform_math.h"

namespace vesper {

namespace {

enum SoundMinor : uint32_t {
  kGetPan = 0,
  kGetTransform = 1,
  kGetVolume = 2,
  kSetPan = 3,
  kSetTransform = 4,
  kSetVolume = 5,
  kStop = 6,
  kAttachSound = 7,
  kStart = 8,
  kGetDuration = 9,
  kSetDuration = 10,
  kGetPosition = 11,
  kSetPosition = 12,
  kConstructor = 16,
  kGetId3 = 32,
};

constexpr double kSamplesPerSecond = 44100;
constexpr size_t kId3Bytes = 128;

// Converts to a number, then wraps it to a 32-bit integer.
int32_t IntegerOf(ScriptRuntime& rt, const ScriptValue& v) { return int32_t(ToInt32(ToNumber(rt, v))); }

// The attached sound character while its movie is still loaded.
std::shared_ptr<CharacterDef> AttachedSound(const SoundObjectData& data) {
  // Both the movie and the character are checked, since either can go away while the Sound object
  // lives on.
  if (data.attachedMovieAlive.expired()) return nullptr;
  std::shared_ptr<CharacterDef> def = data.attached.lock();
  return def && def->kind == CharacterKind::Sound && def->owner ? def : nullptr;
}

// Seconds into the sound as the in point in 44k samples: NaN, negative and zero give 0,
// values past the u32 range stop at its end.
uint32_t InPointOf(double seconds) {
  const double v = seconds * kSamplesPerSecond;
  // The negated test also catches NaN; 1.5 seconds gives 66150.
  if (!(v > 0)) return 0;
  if (v >= 4294967295.0) return UINT32_MAX;
  return uint32_t(v);
}

void InstallProperties(ScriptRuntime& rt, ScriptObject* object) {
  ScriptObject* proto = rt.GetPrototype(object);
  // The presence of duration marks the prototype as done, so later attachSound calls add nothing.
  if (!proto || rt.FindOwn(proto, "duration")) return;  // installed once per class
  rt.AddProperty(proto, "duration", MakeNative(rt, kSoundMajor, kGetDuration),
                 MakeNative(rt, kSoundMajor, kSetDuration));
  rt.AddProperty(proto, "position", MakeNative(rt, kSoundMajor, kGetPosition),
                 MakeNative(rt, kSoundMajor, kSetPosition));
  rt.AddProperty(proto, "id3", MakeNative(rt, kSoundMajor, kGetId3), ScriptValue::Null());
}

// The field's text up to its first zero byte, without trailing blanks.
std::string Id3Field(const uint8_t* tag, int first, int last) {
  std::string s;
  // Both ends are inclusive, and reading stops early at a zero byte.
  for (int i = first; i <= last && tag[i]; ++i) s.push_back(char(tag[i]));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

ScriptValue Id3Object(ScriptRuntime& rt, const uint8_t* tag) {
  ScriptObject* out = rt.NewObject();
  ScriptValue result = ScriptValue::Object(out);
  rt.AttachClass(out, "Object");
  rt.SetString(out, "songname", Id3Field(tag, 3, 32));
  rt.SetString(out, "artist", Id3Field(tag, 33, 62));
  rt.SetString(out, "album", Id3Field(tag, 63, 92));
  rt.SetString(out, "year", Id3Field(tag, 93, 96));
  // In ID3v1.1 a zero at byte 125 means byte 126 is the track number, which shortens the comment
  // to bytes 97 to 124.
  const bool hasTrack = tag[125] == 0;
  rt.SetString(out, "comment", Id3Field(tag, 97, hasTrack ? 124 : 126));
  if (hasTrack) rt.SetString(out, "track", std::to_string(tag[126]));
  // The genre byte is given as its decimal number.
  rt.SetString(out, "genre", std::to_string(tag[127]));
  return result;
}

void Construct(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  if (!call.thisValue.IsObject()) return;
  auto data = std::make_unique<SoundObjectData>();
  const ScriptValue& target = call.arg(0);
  // A null or undefined target leaves the object without a target, so it acts on the player's
  // sounds.
  if (call.argc >= 1 && !target.IsNullOrUndefined()) {
    data->hasTarget = true;
    data->targetPath = ToString(rt, target);
  }
  ScriptObject* o = call.thisValue.object();
  o->nativeData = std::move(data);
  o->objectClass = ObjectClass::Sound;
}

void Stop(SoundScriptHost& host, NativeCall& call, SoundObjectData& data, const SoundTarget& target) {
  std::string name;
  const bool named = call.argc >= 1;
  if (named) name = ToString(*call.runtime, call.arg(0));
  // With a target or a name only the target timeline's channels stop; otherwise every channel in
  // the mixer stops.
  if (data.hasTarget || named) {
    host.mixer().StopOwnedBy(target.timelineSerial, named ? &name : nullptr);
  } else {
    host.mixer().StopAll();
  }
}

void Start(SoundScriptHost& host, NativeCall& call, const SoundObjectData& data, const SoundTarget& target) {
  std::shared_ptr<CharacterDef> def = AttachedSound(data);
  if (!def) return;
  SoundInfo info;
  if (call.argc >= 1) info.inPoint = InPointOf(ToNumber(*call.runtime, call.arg(0)));
  if (call.argc >= 2) {
    const double loops = ToNumber(*call.runtime, call.arg(1));
    // Zero, negative and NaN leave loops at 0, a single play; larger counts stop at 65535.
    if (loops > 0) info.loops = loops >= 65535 ? 65535 : int(loops);
  }
  SoundStart start;
  start.ownerSerial = target.timelineSerial;
  start.volumeSourceSerial = target.timelineSerial;
  start.hasVolumeSource = true;
  // Handing over the object lets the mixer keep its position and queue it on completion.
  start.soundObject = call.thisValue;
  StartEventSound(host.mixer(), def, info, start);
}

}  // namespace

void CallSoundMethod(SoundScriptHost& host, NativeCall& call) {
  // The constructor runs before the record lookup, since it is what creates the record.
  if (call.minor == kConstructor) {
    Construct(call);
    return;
  }
  ScriptRuntime& rt = *call.runtime;
  SoundObjectData* data = SoundDataOf(call.thisValue);
  if (!data) return;
  SoundTarget target;
  // A non-Sound object, an unresolved target or a target without a transform returns with no
  // result.
  if (!host.ResolveTarget(call, *data, target) || !target.transform) return;
  SoundTransform& t = *target.transform;
  switch (call.minor) {
    case kGetPan: call.result = ScriptValue::Number(double(PanOf(t))); break;
    case kGetTransform: {
      ScriptObject* out = rt.NewObject();
      call.result = ScriptValue::Object(out);
      rt.AttachClass(out, "Object");
      rt.SetNumber(out, "ll", t.ll);
      rt.SetNumber(out, "lr", t.lr);
      rt.SetNumber(out, "rr", t.rr);
      rt.SetNumber(out, "rl", t.rl);
      break;
    }
    case kGetVolume: call.result = ScriptValue::Number(t.volume); break;
    case kSetPan:
      if (call.argc >= 1) SetPan(t, IntegerOf(rt, call.arg(0)));
      break;
    case kSetTransform: {
      if (call.argc < 1) return;
      ScriptValue o = ToObject(rt, call.arg(0));
      if (!o.IsObject()) return;
      // Only members the object has are written; missing ones keep their values.
      const std::pair<const char*, int32_t*> members[] = {{"ll", &t.ll}, {"lr", &t.lr}, {"rr", &t.rr}, {"rl", &t.rl}};
      for (const auto& [name, field] : members) {
        ScriptValue v;
        if (rt.GetMember(o.object(), name, v)) *field = IntegerOf(rt, v);
      }
      break;
    }
    case kSetVolume:
      if (call.argc >= 1) t.volume = IntegerOf(rt, call.arg(0));
      break;
    case kStop: Stop(host, call, *data, target); break;
    case kAttachSound: {
      if (call.argc < 1 || !target.movie) return;
      std::shared_ptr<CharacterDef> def = FindExport(*target.movie, ToString(rt, call.arg(0)));
      if (!def || def->kind != CharacterKind::Sound || !def->owner) return;
      data->attached = def;
      data->attachedMovieAlive = def->owner->lifetime();
      InstallProperties(rt, call.thisValue.object());
      break;
    }
    case kStart: Start(host, call, *data, target); break;
    case kGetDuration: {
      std::shared_ptr<CharacterDef> def = AttachedSound(*data);
      if (!def) return;
      // The frame count is scaled to 44k samples: 22050 frames at 22050 Hz (shift 1) is 44100, and
      // trunc(x + 0.5) gives 1000 ms.
      const int64_t samples = int64_t(def->sound.sampleCount) << SoundFormat{def->sound.format}.rate_shift();
      call.result = ScriptValue::Number(std::trunc(double(samples) * 1000 / kSamplesPerSecond + 0.5));
      break;
    }
    case kGetPosition:
      if (!AttachedSound(*data)) return;
      // The same millisecond rounding; no value is returned while no sound is attached.
      call.result = ScriptValue::Number(std::trunc(double(data->position) * 1000 / kSamplesPerSecond + 0.5));
      break;
    case kSetDuration:
    case kSetPosition: break;  // read-only values
    case kGetId3: {
      std::shared_ptr<CharacterDef> def = AttachedSound(*data);
      SoundSource source;
      if (!def || !SourceOf(*def, source) || source.format.codec() != kCodecMp3) return;
      // Only the bytes loaded so far count, so the tag is looked for at the end of what the buffer
      // holds.
      const uint32_t n = source.available();
      if (n < kId3Bytes) return;
      const uint8_t* tag = source.bytes() + (n - kId3Bytes);
      if (tag[0] != 'T' || tag[1] != 'A' || tag[2] != 'G') return;
      call.result = Id3Object(rt, tag);
      break;
    }
    default: break;  // loading sounds comes with MP3 streaming
  }
}

void RegisterSoundNatives(ScriptRuntime& runtime, SoundScriptHost& host) {
  // The lambda keeps a reference to host, which must stay alive until UnregisterSoundNatives
  // replaces it.
  runtime.nativeRegistry.Register(kSoundMajor, [&host](NativeCall& call) { CallSoundMethod(host, call); });
}

void UnregisterSoundNatives(ScriptRuntime& runtime) { runtime.nativeRegistry.Register(kSoundMajor, {}); }

}  // namespace vesper
