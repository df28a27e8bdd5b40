// Sound: ADPCM decoding against libsndfile's IMA ADPCM decoder (its input made by
// `sox -e ima-adpcm` from the same signal), and the mixer filling 2048-frame buffers from
// 8 channels against SDL_MixAudioFormat summing 8 ready buffers of the same size. Both
// sides decode (or sum) the same number of sample frames; the ratios printed at the end
// are our time / theirs, CPU medians.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/adpcm_codec.h"
#include "sound/adpcm_decoder.h"
#include "sound/sound_mixer.h"

namespace vesper {
namespace {

constexpr int kRate = 44100;
constexpr int kSeconds = 10;
constexpr int kFrames = kRate * kSeconds;

std::vector<int16_t> Signal() {
  std::vector<int16_t> s(kFrames);
  for (int i = 0; i < kFrames; ++i) s[size_t(i)] = int16_t(12000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.0071));
  return s;
}

// The same 10 s of mono signal as 4-bit ADPCM in our format.
const MovieBuffer& OurAdpcm() {
  static MovieBuffer b = MovieBuffer::FromBytes(testing_support::EncodeAdpcm(Signal(), 1, 4));
  return b;
}

// ...and as an IMA ADPCM WAV made by sox.
const std::string& ImaWav() {
  static std::string path = [] {
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string pcm = dir + "/vesper_bench_signal.wav", ima = dir + "/vesper_bench_ima.wav";
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(pcm.c_str(), SFM_WRITE, &info);
    std::vector<int16_t> s = Signal();
    sf_writef_short(f, s.data(), kFrames);
    sf_close(f);
    const std::string cmd = "sox -q " + pcm + " -e ima-adpcm " + ima;
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "sox failed\n");
    return ima;
  }();
  return path;
}

void BM_AdpcmDecodeOurs(benchmark::State& state) {
  SoundSource source;
  source.format = SoundFormat::Make(kCodecAdpcm, 3, true, false);
  source.buffer = &OurAdpcm();
  source.length = uint32_t(OurAdpcm().present);
  source.sampleCount = kFrames;
  std::vector<int16_t> out(4096);
  AdpcmDecoder d;
  for (auto _ : state) {
    d.SetSource(source);
    int64_t total = 0;
    for (int got; (got = d.Read(reinterpret_cast<uint8_t*>(out.data()), 4096)) > 0;) total += got;
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_AdpcmDecodeOurs)->Unit(benchmark::kMillisecond);

void BM_AdpcmDecodeLibsndfile(benchmark::State& state) {
  const std::string& path = ImaWav();
  std::vector<int16_t> out(4096);
  for (auto _ : state) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
      state.SkipWithError("cannot open the sox file");
      break;
    }
    int64_t total = 0;
    for (sf_count_t got; (got = sf_readf_short(f, out.data(), 4096)) > 0;) total += got;
    sf_close(f);
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_AdpcmDecodeLibsndfile)->Unit(benchmark::kMillisecond);

class DiscardingOutput final : public AudioOutput {
 public:
  bool Supports(const AudioFormat&) const override { return true; }
  bool Open(const AudioFormat&) override { return open_ = true; }
  void Close() override { open_ = false; }
  bool is_open() const override { return open_; }
  void Queue(int index, const uint8_t*, size_t bytes) override {
    pending_.push_back(index);
    buffers += 1;
  }
  void TakeFinished(std::vector<int>& out) override {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
  }
  int64_t buffers = 0;

 private:
  bool open_ = false;
  std::vector<int> pending_;
};

class BenchHost final : public SoundMixerHost {
 public:
  Tick Now() override { return 0; }
};

// 8 channels of 16-bit stereo at 44100 Hz, identity transforms, into 2048-frame buffers.
void BM_MixEightChannelsOurs(benchmark::State& state) {
  std::vector<uint8_t> bytes(size_t(kFrames) * 4);
  std::vector<int16_t> s = Signal();
  for (size_t i = 0; i < s.size(); ++i) std::memcpy(&bytes[i * 4], &s[i], 2), std::memcpy(&bytes[i * 4 + 2], &s[i], 2);
  MovieBuffer buffer = MovieBuffer::FromBytes(bytes);
  auto alive = std::make_shared<const int>(0);
  DiscardingOutput out;
  BenchHost host;
  SoundMixer mixer(out, host);
  for (int c = 0; c < 8; ++c) {
    auto ch = std::make_unique<SoundChannel>();
    ch->source.format = SoundFormat::Make(kCodecPcmLittle, 3, true, true);
    ch->source.buffer = &buffer;
    ch->source.offset = c * 4;  // distinct sources, so none counts as a copy
    ch->source.length = uint32_t(bytes.size()) - 32;
    ch->source.sampleCount = kFrames - 8;
    ch->movieAlive = alive;
    ch->info.loops = 65535;
    mixer.StartChannel(std::move(ch));
  }
  for (auto _ : state) mixer.Service();
  state.SetItemsProcessed(out.buffers * 2048);
  state.counters["buffers"] = double(out.buffers);
}
BENCHMARK(BM_MixEightChannelsOurs)->Unit(benchmark::kMicrosecond);

// SDL summing 8 ready 2048-frame buffers into one (no decoding, no conversion).
void BM_MixEightChannelsSdl(benchmark::State& state) {
  std::vector<int16_t> s = Signal();
  std::vector<std::vector<int16_t>> inputs(8, std::vector<int16_t>(2048 * 2));
  for (int c = 0; c < 8; ++c)
    for (int i = 0; i < 2048; ++i) inputs[size_t(c)][size_t(2 * i)] = inputs[size_t(c)][size_t(2 * i + 1)] = s[size_t(i + c)];
  std::vector<int16_t> output(2048 * 2);
  int64_t buffers = 0;
  for (auto _ : state) {
    std::fill(output.begin(), output.end(), int16_t(0));
    for (int c = 0; c < 8; ++c)
      SDL_MixAudioFormat(reinterpret_cast<Uint8*>(output.data()), reinterpret_cast<const Uint8*>(inputs[size_t(c)].data()),
                         AUDIO_S16LSB, 2048 * 4, SDL_MIX_MAXVOLUME);
    benchmark::DoNotOptimize(output.data());
    ++buffers;
  }
  state.SetItemsProcessed(buffers * 2048);
}
BENCHMARK(BM_MixEightChannelsSdl)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vesper

BENCHMARK_MAIN();
