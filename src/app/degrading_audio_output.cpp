/*
 * Switches from the real sound device to the silent clocked output at most once. Open switches
 * when the device will not open, and Queue and TakeFinished check for a lost device before passing
 * work on. After the switch, Close, Queue and TakeFinished reach only the silent output.
 */
#include "app/degrading_audio_output.h"

#include "base/diagnostics.h"

namespace vesper {

void DegradingAudioOutput::Degrade(std::string_view why) {
  if (degraded_) return;
  device_.Close();
  degraded_ = true;
  DiagTrace("sound: %.*s; playing on silently\n", int(why.size()), why.data());
}

bool DegradingAudioOutput::Open(const AudioFormat& format) {
  if (!degraded_ && !device_.Open(format)) Degrade("no sound device");
  if (degraded_) return silent_.Open(AudioFormat{});
  return true;
}

void DegradingAudioOutput::Queue(int index, const uint8_t* data, size_t bytes) {
  if (!degraded_ && device_.lost()) {
    Degrade("the sound device was lost");
    silent_.Open(AudioFormat{});
  }
  active().Queue(index, data, bytes);
}

void DegradingAudioOutput::TakeFinished(std::vector<int>& out) {
  if (!degraded_ && device_.lost()) {
    // What the lost device still held comes back finished, so its buffers refill.
    device_.TakeFinished(out);
    Degrade("the sound device was lost");
    silent_.Open(AudioFormat{});
    return;
  }
  active().TakeFinished(out);
}

}  // namespace vesper
