/*
 * Plays queued PCM in step with a Clock and writes what is heard, samples or silence, to an
 * optional WavWriter. Every public call first runs CatchUp. CatchUp turns the milliseconds passed
 * since the last call into a frame target at the preferred rate and feeds that many frames from
 * the front of the queue. Buffers that run out move their index to a finished list, which
 * TakeFinished hands over.
 */
#include "platform/headless/clocked_audio_output.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/headless/wav_writer.h"

namespace vesper {

namespace {

bool IsChoosable(const AudioFormat& f) {
  return f == AudioFormat{44100, 16, 2} || f == AudioFormat{22050, 16, 2} || f == AudioFormat{44100, 16, 1} ||
         f == AudioFormat{44100, 8, 2};
}

}  // namespace

// The trailing %c turns any text after the third number into a fourth match. So "44100,16,2" gives
// 3 and is taken, while "44100,16,2x" gives 4 and is refused.
bool ParseAudioFormat(const std::string& text, AudioFormat& out) {
  int rate = 0, bits = 0, channels = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%d,%d,%d%c", &rate, &bits, &channels, &tail) != 3) return false;
  AudioFormat f{rate, bits, channels};
  if (!IsChoosable(f)) return false;
  out = f;
  return true;
}

// frameBytes_ is computed from preferred_, which is declared before it. An unlisted format becomes
// a default AudioFormat{}. Starting lastTick_ at now makes the recording begin here.
ClockedAudioOutput::ClockedAudioOutput(Clock& clock, AudioFormat preferred, WavWriter* recorder)
    : clock_(clock),
      preferred_(IsChoosable(preferred) ? preferred : AudioFormat{}),
      recorder_(recorder),
      frameBytes_(preferred_.channels * preferred_.bits / 8),
      lastTick_(clock.Now()) {}

// Capabilities shaped so that the mixer's preference order lands on `preferred_`.
bool ClockedAudioOutput::Supports(const AudioFormat& f) const {
  const AudioFormat& p = preferred_;
  if (f == AudioFormat{22050, 16, 1}) return p.bits == 16;
  if (f == AudioFormat{22050, 16, 2}) return p.bits == 16 && p.channels == 2;
  if (f == AudioFormat{44100, 16, 1}) return p.rate == 44100 && p.bits == 16;
  return f == p;
}

bool ClockedAudioOutput::Open(const AudioFormat& format) {
  if (!(format == preferred_)) return false;
  CatchUp();
  open_ = true;
  ++openCount_;
  return true;
}

void ClockedAudioOutput::Close() {
  CatchUp();
  open_ = false;
  queue_.clear();
  finished_.clear();
}

void ClockedAudioOutput::Queue(int index, const uint8_t* data, size_t bytes) {
  CatchUp();
  if (!open_) return;
  queue_.push_back(Pending{index, std::vector<uint8_t>(data, data + bytes)});
}

void ClockedAudioOutput::TakeFinished(std::vector<int>& out) {
  CatchUp();
  out.insert(out.end(), finished_.begin(), finished_.end());
  finished_.clear();
}

void ClockedAudioOutput::Emit(const uint8_t* data, size_t bytes) {
  if (recorder_) recorder_->Write(data, bytes);
}

void ClockedAudioOutput::EmitSilence(int64_t frames) {
  if (!recorder_) return;
  static constexpr size_t kChunk = 4096;
  uint8_t silence[kChunk];
  // Silence is 128 for unsigned 8-bit samples and 0 for signed 16-bit ones.
  std::fill_n(silence, kChunk, uint8_t(preferred_.bits == 8 ? 128 : 0));
  int64_t bytes = frames * frameBytes_;
  while (bytes > 0) {
    const size_t n = size_t(std::min<int64_t>(bytes, kChunk));
    Emit(silence, n);
    bytes -= int64_t(n);
  }
}

void ClockedAudioOutput::CatchUp() {
  const Tick now = clock_.Now();
  // A clock that reads earlier than at the last call adds nothing, so played time never goes back.
  elapsedMs_ += std::max(0, TickDiff(now, lastTick_));
  lastTick_ = now;
  // At 22050 Hz, 1500 ms elapsed gives a target of 33075 frames.
  const int64_t target = elapsedMs_ * preferred_.rate / 1000;
  while (played_ < target) {
    const int64_t want = target - played_;
    if (!open_ || queue_.empty()) {
      // Closed or starved: the listener hears silence.
      EmitSilence(want);
      played_ = target;
      break;
    }
    Pending& front = queue_.front();
    const int64_t left = int64_t(front.bytes.size() - front.consumed) / frameBytes_;
    const int64_t n = std::min(want, left);
    Emit(front.bytes.data() + front.consumed, size_t(n * frameBytes_));
    front.consumed += size_t(n * frameBytes_);
    played_ += n;
    // A buffer with less than one whole frame left counts as finished, so a trailing partial frame
    // is never played.
    if (front.consumed + size_t(frameBytes_) > front.bytes.size()) {
      finished_.push_back(front.index);
      queue_.pop_front();
    }
  }
}

}  // namespace vesper
