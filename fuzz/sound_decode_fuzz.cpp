// The sound decoders and the mixer over arbitrary sound data: the first byte is the
// format, the next four the sample count, two the in point and one the loop count; the
// rest is the data. Each decoder reads it whole, skipped and in odd pieces, then the
// mixer plays it through a device that finishes every buffer at once.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/sound_decoder.h"
#include "sound/sound_mixer.h"

namespace {

using namespace vesper;

class InstantOutput final : public AudioOutput {
 public:
  bool Supports(const AudioFormat&) const override { return true; }
  bool Open(const AudioFormat&) override { return open_ = true; }
  void Close() override { open_ = false; }
  bool is_open() const override { return open_; }
  void Queue(int index, const uint8_t*, size_t) override { pending_.push_back(index); }
  void TakeFinished(std::vector<int>& out) override {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }

 private:
  bool open_ = false;
  std::vector<int> pending_;
};

class QuietHost final : public SoundMixerHost {
 public:
  Tick Now() override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  SoundSource source;
  source.format = SoundFormat{data[0]};
  source.sampleCount = (uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24) &
                       0xFFFFF;  // at most a million frames, so one input stays quick
  const uint32_t inPoint = uint32_t(data[5]) << 8 | data[6];
  const int loops = data[7] & 7;
  MovieBuffer buffer = MovieBuffer::FromBytes(std::vector<uint8_t>(data + 8, data + size));
  source.buffer = &buffer;
  source.length = uint32_t(size - 8);

  std::unique_ptr<SoundDecoder> decoder = MakeSoundDecoder(source.format);
  if (decoder) {
    std::vector<uint8_t> out(4 * 1000);
    decoder->SetSource(source);
    while (decoder->Read(out.data(), 1000) == 1000) {
    }
    decoder->Reset();
    decoder->Read(nullptr, int(inPoint) * 7);
    decoder->Read(out.data(), 333);
  }

  InstantOutput output;
  QuietHost host;
  SoundMixer mixer(output, host);
  auto alive = std::make_shared<const int>(0);
  auto channel = std::make_unique<SoundChannel>();
  channel->source = source;
  channel->movieAlive = alive;
  channel->info.inPoint = inPoint;
  channel->info.loops = loops;
  channel->info.envelopeCount = 2;
  channel->info.envelope[0] = {inPoint, 100, 40000};
  channel->info.envelope[1] = {0, 65535, 0};
  channel->hasVolumeSource = true;
  mixer.global_transform() = {1000, -50, 30, 200, 100};
  mixer.StartChannel(std::move(channel));
  for (int i = 0; i < 64 && mixer.device_open(); ++i) mixer.Service();
  return 0;
}
