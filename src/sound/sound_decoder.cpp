#include "sound/sound_decoder.h"

#include "sound/adpcm_decoder.h"
#include "sound/pcm_decoder.h"

namespace vesper {

std::unique_ptr<SoundDecoder> MakeSoundDecoder(SoundFormat format) {
  switch (format.codec()) {
    case kCodecPcmNative:
    case kCodecPcmLittle: return std::make_unique<PcmDecoder>();
    case kCodecAdpcm: return std::make_unique<AdpcmDecoder>();
    default: return nullptr;  // MP3 and the speech codec are decoded elsewhere
  }
}

}  // namespace vesper
