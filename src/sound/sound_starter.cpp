/*
 * Builds event-sound channels from sound characters. SourceOf copies a sound's format, sample
 * count and body location into a SoundSource. StartEventSound fills a fresh channel with that
 * source and the caller's start data, then hands ownership of the channel to the mixer.
 */
#include "sound/sound_starter.h"

#include "movie/character_def.h"
#include "movie/loaded_movie.h"
#include "sound/sound_mixer.h"

namespace vesper {

bool SourceOf(const CharacterDef& def, SoundSource& out) {
  if (def.kind != CharacterKind::Sound || !def.owner) return false;
  out.format = SoundFormat{def.sound.format};
  out.sampleCount = def.sound.sampleCount;
  out.mp3Seek = out.format.codec() == kCodecMp3 ? def.sound.seek : 0;
  out.buffer = &def.owner->buffer();
  out.offset = def.data;
  // A negative body length is clamped to 0 before the unsigned cast, so it cannot wrap to a huge
  // length.
  out.length = uint32_t(std::max<MoviePos>(0, def.sound.bodyLength));
  return true;
}

bool StartEventSound(SoundMixer& mixer, const std::shared_ptr<CharacterDef>& def, const SoundInfo& info,
                     const SoundStart& start) {
  if (!def) return false;
  auto ch = std::make_unique<SoundChannel>();
  if (!SourceOf(*def, ch->source)) return false;
  ch->character = def;
  ch->movie = def->owner;
  ch->movieAlive = def->owner->lifetime();
  ch->ownerSerial = start.ownerSerial;
  ch->volumeSourceSerial = start.volumeSourceSerial;
  ch->hasVolumeSource = start.hasVolumeSource;
  ch->soundObject = start.soundObject;
  ch->info = info;
  return mixer.StartChannel(std::move(ch));
}

}  // namespace vesper
