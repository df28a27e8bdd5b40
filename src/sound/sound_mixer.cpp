/*
 * Plays event sounds by summing decoded channels into a ring of device buffers. StartChannel
 * checks the record's sync bits and in and out points, links the channel and opens the device on
 * demand. Service collects the buffers the device has finished, credits their frames to the
 * channels, and refills each free buffer through Fill: every live channel is decoded into its own
 * scratch by ProduceEventFrames, converted, enveloped and transformed by MixChannel, and then Sum
 * adds the scratches into the buffer. Stopping only marks channels, and UnlinkStopped removes them
 * unless busy_ shows a fill is under way. The buffer ring grows when a service finds it nearly
 * drained, and the device closes after a run of idle fills.
 */
#include "sound/sound_mixer.h"

#include <algorithm>
#include <cstring>

#include "movie/character_def.h"
#include "sound/mix_convert.h"
#include "sound/sound_envelope.h"
#include "sound/sound_object_data.h"
#include "sound/sound_transform_math.h"

namespace vesper {

SoundFormat ChooseOutputFormat(const AudioOutput& output) {
  // The first probe the device rejects decides: without 22050 Hz 16-bit mono it is 44100 Hz 8-bit
  // stereo, without 22050 Hz 16-bit stereo 44100 Hz 16-bit mono, without 44100 Hz 16-bit mono
  // 22050 Hz 16-bit stereo; with all three, 44100 Hz 16-bit stereo.
  if (!output.Supports({22050, 16, 1})) return SoundFormat::Make(0, 3, false, true);
  if (!output.Supports({22050, 16, 2})) return SoundFormat::Make(0, 3, true, false);
  if (!output.Supports({44100, 16, 1})) return SoundFormat::Make(0, 2, true, true);
  return SoundFormat::Make(0, 3, true, true);
}

AudioFormat ToAudioFormat(SoundFormat f) {
  return AudioFormat{f.rate(), f.sixteen_bit() ? 16 : 8, f.channels()};
}

SoundMixer::SoundMixer(AudioOutput& output, SoundMixerHost& host)
    : device_(output), host_(host), output_(ChooseOutputFormat(output)) {
  // For 16-bit stereo at 44100 Hz: 4 bytes a frame, 2048 frames a buffer, 2048 44k samples, 8192
  // bytes; at 22050 Hz the same 2048 frames span 4096 44k samples.
  const int frameBytes = output_.channels() * (output_.sixteen_bit() ? 2 : 1);
  samplesPerBuffer_ = kOutputBufferBudgetBytes / frameBytes;
  bufferLength_ = samplesPerBuffer_ << output_.rate_shift();
  bufferBytes_ = samplesPerBuffer_ * frameBytes;
  buffers_.resize(kInitialOutputBuffers);
}

SoundMixer::~SoundMixer() {
  StopAll();
  CloseDevice();
}

// For 2048 44k samples: 134217728 / 2890137 is 46 ms, halved to 23; the max keeps the period at
// least 1 ms.
int SoundMixer::service_period_ms() const {
  // Half a buffer's duration: buffer length / 44.1 ms in 16.16 fixed point, halved.
  return std::max(1, int(((int64_t(bufferLength_) << 16) / 2890137) / 2));
}

int SoundMixer::active_channels() const {
  int n = 0;
  for (const auto& c : channels_) n += c->stopped ? 0 : 1;
  return n;
}

bool SoundMixer::IsPlaying(const SoundSource& source) const {
  for (const auto& c : channels_) {
    if (!c->stopped && c->source.SameSound(source)) return true;
  }
  return false;
}

void SoundMixer::UnlinkStopped() {
  if (busy_) return;  // a fill is walking the list; the service unlinks afterwards
  // Erasing drops only the list's reference; a copy such as the one Fill takes for each channel
  // keeps that channel alive.
  std::erase_if(channels_, [](const std::shared_ptr<SoundChannel>& c) { return c->stopped; });
}

void SoundMixer::StopAll() {
  for (auto& c : channels_) c->stopped = true;
  UnlinkStopped();
}

void SoundMixer::StopOwnedBy(uint64_t ownerSerial, const std::string* exportName) {
  for (auto& c : channels_) {
    // Channels with owner serial 0 are never stopped here; with a name, a channel with no
    // character never matches.
    if (c->ownerSerial != ownerSerial || c->ownerSerial == 0) continue;
    if (exportName && (!c->character || c->character->exportName != *exportName)) continue;
    c->stopped = true;
  }
  UnlinkStopped();
}

void SoundMixer::StopSource(const SoundSource& source) {
  for (auto& c : channels_) {
    if (c->source.SameSound(source)) c->stopped = true;
  }
  UnlinkStopped();
}

bool SoundMixer::StartChannel(std::unique_ptr<SoundChannel> ch) {
  const int active = active_channels();
  // The decoder is made before any other check, so a format without a decoder fails even with a
  // stop bit set.
  ch->decoder = MakeSoundDecoder(ch->source.format);
  if (!ch->decoder) return false;
  const bool stopBit = ch->info.sync & kSyncStop;
  // At eight active channels a record with the stop bit still stops its sound before the start is
  // refused.
  if (active >= kMaxChannels) {
    if (stopBit) StopSource(ch->source);
    return false;
  }
  // A stop-bit record never starts anything: it stops every channel reading the same bytes.
  if (stopBit) {
    StopSource(ch->source);
    return false;
  }
  if ((ch->info.sync & kSyncNoMultiple) && IsPlaying(ch->source)) return false;
  const int shift = ch->source.format.rate_shift();
  // In and out points are 44k samples and are shifted to the sound's own rate: an in point of
  // 44100 on an 11025 Hz sound (shift 2) starts at frame 11025.
  const uint32_t start = ch->info.inPoint >> shift;
  ch->end = std::min(ch->info.outPoint >> shift, ch->source.sampleCount);
  ch->envelopePosition = 0;
  if (start >= ch->end) return false;
  ch->decoder->SetSource(ch->source);
  ch->current = start;
  // Reading into null skips the frames before the in point; the count is clamped because Read
  // takes an int.
  ch->decoder->Read(nullptr, int(std::min<uint32_t>(start, INT32_MAX)));
  ch->loopsLeft = ch->info.loops;
  ch->passFrames = 0;
  ch->mixedOnce = false;
  // Called before linking so stopped channels are pruned; during a fill this does nothing and the
  // new channel is only heard from the next fill, as Fill walks a fixed count.
  UnlinkStopped();
  channels_.push_back(std::shared_ptr<SoundChannel>(std::move(ch)));
  // When the device cannot be opened every channel, this one included, is marked stopped and the
  // call still returns true.
  if (!device_open() && !OpenDevice()) StopAll();
  return true;
}

bool SoundMixer::OpenDevice() {
  // Buffers are sized for the current format and all marked free, so the first Service fills and
  // queues every one.
  for (OutputBuffer& b : buffers_) {
    b.bytes.resize(size_t(bufferBytes_));
    b.queued = false;
  }
  if (!device_.Open(ToAudioFormat(output_))) {
    host_.Log("sound: no output device");
    return false;
  }
  AudioFormat f = ToAudioFormat(output_);
  host_.Log("sound: device open " + std::to_string(f.rate) + " Hz " + std::to_string(f.bits) + "-bit " +
            std::to_string(f.channels) + (f.channels == 1 ? " channel" : " channels"));
  idleCount_ = 0;
  busy_ = false;
  justOpened_ = true;
  // The first fill comes at once rather than a period later, so a sound is heard from
  // the moment it starts.
  nextService_ = host_.Now();
  return true;
}

void SoundMixer::CloseDevice() {
  // Buffers the device held will never be reported finished, so their per-buffer frame counts are
  // dropped rather than credited to playedFrames.
  if (!device_.is_open()) return;
  device_.Close();
  for (OutputBuffer& b : buffers_) b.queued = false;
  for (auto& c : channels_) c->bufferFrames.fill(0);
  host_.Log("sound: device closed");
}

void SoundMixer::BufferDone(int index) {
  // Indices outside the ring are ignored; every channel is stamped with the completion time, even
  // one that had no frames in this buffer.
  if (index < 0 || index >= int(buffers_.size())) return;
  buffers_[size_t(index)].queued = false;
  const Tick now = host_.Now();
  for (auto& c : channels_) {
    c->playedFrames += c->bufferFrames[size_t(index)];
    c->bufferFrames[size_t(index)] = 0;
    c->lastCompletion = now;
  }
}

void SoundMixer::Service() {
  if (!device_open() || busy_) return;
  busy_ = true;
  int filled = 0;
  std::vector<int> finished;
  // A second pass catches buffers the device finished while the first pass was filling.
  for (int pass = 0; pass < 2; ++pass) {
    finished.clear();
    device_.TakeFinished(finished);
    for (int i : finished) BufferDone(i);
    for (int i = 0; i < int(buffers_.size()); ++i) {
      if (buffers_[size_t(i)].queued) continue;
      Fill(i);
      buffers_[size_t(i)].queued = true;
      device_.Queue(i, buffers_[size_t(i)].bytes.data(), buffers_[size_t(i)].bytes.size());
      ++filled;
    }
  }
  // Right after opening every buffer is empty, so that fill count says nothing about the queue
  // running dry; with four buffers, three or more fills in a later service add a fifth.
  if (justOpened_) {
    justOpened_ = false;
  } else if (filled >= int(buffers_.size()) - 1 && buffers_.size() < kMaxOutputBuffers) {
    // The queue nearly ran dry: one more buffer, filled at the next service.
    buffers_.push_back(OutputBuffer{std::vector<uint8_t>(size_t(bufferBytes_)), false});
  }
  busy_ = false;
  UnlinkStopped();
  nextService_ = TickAdd(host_.Now(), service_period_ms());
  // Idle fills are counted in Fill; with four buffers the device closes on the fifth idle fill in
  // a row.
  if (idleCount_ > int(buffers_.size())) CloseDevice();
}

uint8_t* SoundMixer::Scratch(int i) {
  while (int(scratch_.size()) <= i) scratch_.emplace_back(size_t(bufferLength_) * 2, int16_t(0));
  return reinterpret_cast<uint8_t*>(scratch_[size_t(i)].data());
}

void SoundMixer::EndChannel(SoundChannel& ch) {
  ch.stopped = true;
  // Only channels started with a Sound object queue a completion for TakeCompleted.
  if (ch.soundObject.IsObject()) completed_.push_back(ch.soundObject);
}

int SoundMixer::ProduceEventFrames(SoundChannel& ch, uint8_t* scratch) {
  const int shift = ch.source.format.rate_shift();
  // Frames at the sound's own rate: with 2048 44k samples per buffer an 11025 Hz sound yields 512.
  const int total = bufferLength_ >> shift;
  const int frameBytes = ch.source.format.decoded_frame_bytes();
  int filled = 0;
  while (filled < total) {
    const int64_t k = std::min<int64_t>(total - filled, int64_t(ch.end) - int64_t(ch.current));
    if (k < 1) {
      // A pass that produced nothing would loop on for ever: the sound ends instead.
      if (ch.passFrames == 0 || --ch.loopsLeft < 1) {
        EndChannel(ch);
        break;
      }
      ch.current = ch.info.inPoint >> shift;
      ch.decoder->SetSource(ch.source);
      ch.decoder->Read(nullptr, int(std::min<uint32_t>(ch.current, INT32_MAX)));
      ch.passFrames = 0;
      continue;
    }
    // Without a scratch the decoder still advances, so a channel that is not heard keeps its
    // place.
    const int got = ch.decoder->Read(scratch ? scratch + size_t(filled) * size_t(frameBytes) : nullptr, int(k));
    ch.current += uint32_t(got);
    ch.passFrames += uint32_t(got);
    filled += got;
    // The data ended before the sample count said: this pass ends here.
    if (got < k) ch.end = ch.current;
    // The script's position getter reads this, kept in 44k samples.
    if (SoundObjectData* data = SoundDataOf(ch.soundObject)) data->position = ch.current << shift;
  }
  // What the sound did not fill is silence, never the scratch's earlier samples.
  if (scratch && filled < total) {
    const bool sixteen = ch.source.format.decodes_sixteen_bit();
    // Zero is silence for 16-bit samples, 128 the midpoint of unsigned 8-bit ones.
    std::memset(scratch + size_t(filled) * size_t(frameBytes), sixteen ? 0 : 128,
                size_t(total - filled) * size_t(frameBytes));
  }
  return total;
}

void SoundMixer::MixChannel(SoundChannel& ch, uint8_t* scratch, int frames, int bufferIndex) {
  const SoundFormat decoded = ch.source.format.decoded();
  const int frameBytes = decoded.decoded_frame_bytes();
  // With the focus lost the channel still decodes and advances, but only silence is converted and
  // mixed.
  if (host_.FocusLost()) {
    std::memset(scratch, decoded.sixteen_bit() ? 0 : 128, size_t(frames) * size_t(frameBytes));
  }
  // The frame before this buffer's first, for doubling: the previous buffer's last, or
  // on the first mix the first frame itself.
  std::array<uint8_t, 4> last{};
  // Taken before ConvertBlock rewrites the same scratch in the output format, so it stays a
  // decoded frame for the next buffer.
  std::memcpy(last.data(), scratch + size_t(frames - 1) * size_t(frameBytes), size_t(frameBytes));
  if (!ch.mixedOnce) std::memcpy(ch.previousFrame.data(), scratch, size_t(frameBytes));
  MixBlock block{scratch, frames, decoded.sixteen_bit(), decoded.stereo(), decoded.rate_shift()};
  ConvertBlock(block, output_, ch.previousFrame.data());
  ch.previousFrame = last;
  ch.mixedOnce = true;
  // The envelope is applied after conversion, in the output format, from the channel's position at
  // this buffer's start.
  ApplyEnvelope(block, ch.info.envelope.data(), ch.info.envelopeCount, ch.envelopePosition, output_);
  // Transforms are applied only to 16-bit output and only to channels with a volume source; a
  // false answer from the host leaves the samples untouched.
  if (ch.hasVolumeSource && output_.sixteen_bit()) {
    SoundTransform t;
    if (host_.ClipChainTransform(ch, t)) {
      t = CombineTransforms(t, global_);
      if (!t.IsIdentity()) {
        int16_t* s = reinterpret_cast<int16_t*>(block.data);
        output_.stereo() ? ApplyTransformStereo(t, s, block.frames) : ApplyTransformMono(t, s, block.frames);
      }
    }
  }
  // Frames at the sound's rate, credited to playedFrames when the device finishes this buffer.
  ch.bufferFrames[size_t(bufferIndex)] += frames;
}

void SoundMixer::Fill(int index) {
  int used = 0;
  int active = 0;
  // Channels appended during this fill wait for the next one.
  const size_t count = channels_.size();
  for (size_t i = 0; i < count; ++i) {
    // The copy keeps the channel alive if a completion or a stream feeder stops it and it is
    // unlinked during the fill.
    std::shared_ptr<SoundChannel> ch = channels_[i];
    if (ch->stopped) continue;
    if (ch->movieAlive.expired()) {
      // Its movie went away: the bytes it read are gone, so it stops unheard.
      ch->stopped = true;
      continue;
    }
    ++active;
    // Channels past the eighth scratch get none: they are decoded and skipped, never heard.
    uint8_t* scratch = used < kMaxChannels ? Scratch(used) : nullptr;
    const int frames = ProduceEventFrames(*ch, scratch);
    if (scratch && frames > 0) {
      MixChannel(*ch, scratch, frames, index);
      ++used;
    }
    // Advanced for every live channel, heard or not, so the envelope stays in step with the sound.
    ch->envelopePosition += uint32_t(bufferLength_);
  }
  Sum(index, used);
  // Counts consecutive fills with no live channel; any live channel resets it.
  idleCount_ = active == 0 ? idleCount_ + 1 : 0;
}

void SoundMixer::Sum(int index, int used) {
  uint8_t* out = buffers_[size_t(index)].bytes.data();
  const int samples = samplesPerBuffer_ * output_.channels();
  if (output_.sixteen_bit()) {
    int16_t* o = reinterpret_cast<int16_t*>(out);
    if (used == 0) {
      std::memset(out, 0, size_t(bufferBytes_));
    } else if (used == 1) {
      // A single channel is copied as is; bufferBytes_ never exceeds a scratch's size.
      std::memcpy(out, Scratch(0), size_t(bufferBytes_));
    } else {
      for (int s = 0; s < samples; ++s) {
        int32_t sum = 0;
        for (int c = 0; c < used; ++c) sum += scratch_[size_t(c)][size_t(s)];
        // Sums are clamped rather than wrapped: 30000 and 10000 give 32767.
        o[s] = int16_t(std::clamp(sum, -32768, 32767));
      }
    }
    return;
  }
  if (used == 0) {
    std::memset(out, 128, size_t(bufferBytes_));
  } else if (used == 1) {
    std::memcpy(out, Scratch(0), size_t(bufferBytes_));
  } else {
    for (int s = 0; s < samples; ++s) {
      int32_t sum = 0;
      for (int c = 0; c < used; ++c) sum += reinterpret_cast<const uint8_t*>(scratch_[size_t(c)].data())[s];
      // Each unsigned sample carries a bias of 128; this leaves exactly one, so 200 and 100 give
      // 300 + 128 − 256 = 172, that is 128 + 72 − 28.
      sum += 128 - 128 * used;
      out[s] = uint8_t(std::clamp(sum, 0, 255));
    }
  }
}

std::vector<ScriptValue> SoundMixer::TakeCompleted() {
  std::vector<ScriptValue> out;
  // Swapping hands over the queue and leaves it empty.
  out.swap(completed_);
  return out;
}

void SoundMixer::CollectRoots(std::vector<const ScriptValue*>& out) const {
  // The pointers stay valid only until channels_ or completed_ change.
  for (const auto& c : channels_) {
    if (c->soundObject.IsObject()) out.push_back(&c->soundObject);
  }
  for (const ScriptValue& v : completed_) out.push_back(&v);
}

}  // namespace vesper
