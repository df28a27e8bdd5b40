/*
 * Connects one player's sound mixer to the rest of the player through Parts, one object that
 * serves as mixer host, stage sound sink, script host for the Sound natives, polled player service
 * and garbage-collection root provider. The constructor registers it in each of those places, and
 * the destructor undoes them in reverse order. Tag and button sounds arrive from the display
 * stage, and script sounds resolve their target here. Each poll services the mixer and then runs
 * the queued onSoundComplete handlers. PlayerSound only owns Parts and hands out its mixer.
 */
#include "core/player_sound.h"

#include "base/diagnostics.h"
#include "base/player_service.h"
#include "core/core_player.h"
#include "core/display_stage.h"
#include "core/player_scripting.h"
#include "movie/loaded_movie.h"
#include "movie/timeline_reader.h"
#include "script/clip/display_script_bridge.h"
#include "script/script_runtime.h"
#include "sound/sound_mixer.h"
#include "sound/sound_natives.h"
#include "sound/sound_object_data.h"
#include "sound/sound_starter.h"
#include "sound/sound_transform_math.h"

namespace vesper {

class PlayerSound::Parts final : public SoundMixerHost,
                                 public StageSounds,
                                 public SoundScriptHost,
                                 public PlayerService,
                                 public RootProvider {
 public:
  Parts(CorePlayer& player, PlayerScripting& scripting, AudioOutput& output)
      : player_(player), scripting_(scripting), mixer_(output, *this) {
    player_.SetService(ServiceSlot::SoundMixer, this);
    player_.display_stage().set_sounds(this);
    scripting_.runtime().AddRootProvider(this);
    RegisterSoundNatives(scripting_.runtime(), *this);
    // A long render keeps the sound going: the rasterizer offers a refill every 32
    // sub-scanlines.
    player_.display_stage().SetRasterRefill([this] {
      // Services only when due, so the offered refills do not mix more often than the mixer asks
      // for.
      if (mixer_.ServiceDue(Now())) mixer_.Service();
    });
  }

  ~Parts() override {
    // The refill lambda captures this, so it goes first, before anything it touches is torn down.
    player_.display_stage().SetRasterRefill({});
    UnregisterSoundNatives(scripting_.runtime());
    mixer_.StopAll();
    // Pending completions are dropped without their handlers being called.
    completions_.clear();
    scripting_.runtime().RemoveRootProvider(this);
    player_.display_stage().set_sounds(nullptr);
    player_.SetService(ServiceSlot::SoundMixer, nullptr);
  }

  SoundMixer& mixer() override { return mixer_; }

  // ---- SoundMixerHost
  Tick Now() override { return player_.clock().Now(); }
  bool FocusLost() override { return player_.focus_lost(); }
  void Log(std::string_view line) override {
    DiagTrace("%.*s\n", int(line.size()), line.data());
  }

  // Combines the sound transforms of the channel's clip and every ancestor node that has a
  // timeline; false means the channel plays with no clip transform.
  bool ClipChainTransform(const SoundChannel& ch, SoundTransform& t) override {
    Stage& stage = player_.display_stage().stage();
    TimelineReader* source = stage.LiveTimeline(ch.volumeSourceSerial);
    if (!source) {
      // The clip went away: its sounds go on under the movie's main timeline, or with
      // no transform at all when that was the main timeline itself.
      if (ch.movieAlive.expired() || !ch.movie->main_timeline()) return false;
      source = ch.movie->main_timeline();
      // LiveTimeline already found nothing for this serial, so when the main timeline carries that
      // same serial there is nothing left to follow.
      if (source->serial() == ch.volumeSourceSerial) return false;
    }
    // Starts from the default transform; nodes without a timeline are skipped on the way up to the
    // root.
    t = SoundTransform{};
    for (const DisplayNode* n = source->node(); n; n = n->parent) {
      if (n->timeline) t = CombineTransforms(t, n->soundTransform);
    }
    return true;
  }

  // ---- StageSounds
  void StartTagSound(TimelineReader& timeline, MoviePos body, MoviePos bodyEnd) override {
    LoadedMovie& movie = timeline.root_movie();
    // The tag body, read from the root movie's buffer up to bodyEnd, is a 16-bit sound character
    // id followed by the sound info.
    MovieReader r(&movie.buffer(), body, movie.version(), bodyEnd);
    const uint16_t id = r.ReadU16();
    const SoundInfo info = ReadSoundInfo(r);
    SoundStart start;
    start.ownerSerial = timeline.serial();
    // The starting timeline both owns the sound and supplies its volume, so ClipChainTransform
    // later applies this clip's chain.
    start.volumeSourceSerial = timeline.serial();
    start.hasVolumeSource = true;
    StartEventSound(mixer_, movie.characters().dictionary.Find(id), info, start);
  }

  void StartButtonSound(const CharacterDef& button, const std::shared_ptr<CharacterDef>& sound, MoviePos info,
                        MoviePos infoEnd) override {
    // Without an owning movie there is no buffer to read the sound info from, so nothing plays.
    if (!button.owner) return;
    MovieReader r(&button.owner->buffer(), info, button.owner->version(), infoEnd);
    // Button sounds belong to no timeline and hear no clip's transform.
    StartEventSound(mixer_, sound, ReadSoundInfo(r), SoundStart{});
  }

  void StopAllSounds() override { mixer_.StopAll(); }

  // ---- SoundScriptHost
  bool ResolveTarget(NativeCall& call, const SoundObjectData& data, SoundTarget& out) override {
    DisplayScriptBridge& bridge = scripting_.bridge();
    // With a target path, the path is resolved from the calling clip; a call with no target clip,
    // or a path that does not lead to a clip with both node and timeline, fails.
    if (data.hasTarget) {
      ScriptClip* clip = call.targetClip ? bridge.ResolveClipPath(call.targetClip, data.targetPath) : nullptr;
      DisplayNode* node = clip ? bridge.NodeOf(clip) : nullptr;
      TimelineReader* timeline = clip ? bridge.TimelineOf(clip) : nullptr;
      if (!node || !timeline) return false;
      out.transform = &node->soundTransform;
      out.timelineSerial = timeline->serial();
      out.movie = &timeline->root_movie();
      return true;
    }
    // Without a target the object drives the mixer's global transform and belongs to level 0; the
    // serial is 0 when level 0 has no main timeline.
    LoadedMovie& main = player_.level0();
    out.transform = &mixer_.global_transform();
    out.timelineSerial = main.main_timeline() ? main.main_timeline()->serial() : 0;
    out.movie = &main;
    return true;
  }

  // ---- PlayerService
  bool Poll(Tick now) override {
    if (mixer_.ServiceDue(now)) mixer_.Service();
    // Completions are called in order; a call may start or stop sounds, whose own
    // completions wait for the next poll.
    std::vector<ScriptValue> done = mixer_.TakeCompleted();
    // Appended after any entries left over, keeping completion order.
    completions_.insert(completions_.end(), done.begin(), done.end());
    while (!completions_.empty()) {
      // Copied out before erasing so the object stays held while its handler runs, while the
      // entries not yet called stay in completions_, where CollectRoots keeps them alive.
      ScriptValue entry = completions_.front();
      completions_.erase(completions_.begin());
      // Entries that are not objects are skipped without a call.
      if (!entry.IsObject() || !entry.object()) continue;
      ScriptValue result;
      scripting_.runtime().CallMethod(entry.object(), "onSoundComplete", {}, result);
    }
    return false;
  }
  // Stops sounds but leaves queued completions for the next poll.
  void Reset() override { mixer_.StopAll(); }

  // ---- RootProvider
  void CollectRoots(std::vector<const ScriptValue*>& out) override {
    mixer_.CollectRoots(out);
    for (const ScriptValue& v : completions_) out.push_back(&v);
  }

 private:
  CorePlayer& player_;
  PlayerScripting& scripting_;
  // Declared after player_ and scripting_, so both references are set when mixer_ is built with
  // *this as its host.
  SoundMixer mixer_;
  // Completed sounds' values awaiting their onSoundComplete call; held here so they stay roots
  // until called.
  std::vector<ScriptValue> completions_;
};

PlayerSound::PlayerSound(CorePlayer& player, PlayerScripting& scripting, AudioOutput& output)
    : parts_(std::make_unique<Parts>(player, scripting, output)) {}

PlayerSound::~PlayerSound() = default;

SoundMixer& PlayerSound::mixer() { return parts_->mixer(); }

}  // namespace vesper
