/*
 * Buffers fed bytes, scans them for frame headers, and decodes layer III frames of the first
 * sample rate met, converting them to the output channel count. Feed adds data, Decode is called
 * until it asks for input, and EndOfInput lets the last frames through. `out` is written for up to
 * 1152 frames times the output channels.
 */
#include "sound/mp3/mp3_core.h"

namespace vesper::mp3 {

// Any count other than 1 means stereo.
Mp3Core::Mp3Core(int outputChannels) : outputChannels_(outputChannels == 1 ? 1 : 2) {}

void Mp3Core::Feed(const uint8_t* data, size_t size) {
  // This drops the bytes already consumed, so the buffer grows only by unread data.
  CompactInput();
  input_.insert(input_.end(), data, data + size);
}

void Mp3Core::EndOfInput() { inputEnded_ = true; }

void Mp3Core::Reset() {
  input_.clear();
  readPosition_ = 0;
  inputEnded_ = false;
  inSync_ = false;
  lockedRate_ = 0;
  frames_.Reset();
}

void Mp3Core::CompactInput() {
  if (readPosition_ == 0) return;
  input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(readPosition_));
  readPosition_ = 0;
}

Mp3Outcome Mp3Core::Decode(int16_t* out, int& sampleFrames) {
  sampleFrames = 0;
  for (;;) {
    size_t available = input_.size() - readPosition_;
    if (available < 4) return inputEnded_ ? Mp3Outcome::End : Mp3Outcome::NeedInput;
    const uint8_t* at = input_.data() + readPosition_;
    auto header = ParseMp3FrameHeader(at);
    if (!header) {
      ++readPosition_;
      inSync_ = false;
      continue;
    }
    size_t frameBytes = static_cast<size_t>(header->frameBytes);
    // The frame plus the next 4-byte header is awaited so the sync check below can run, unless
    // input has ended.
    if (available < frameBytes + 4 && !inputEnded_) return Mp3Outcome::NeedInput;
    if (available < frameBytes) return Mp3Outcome::End;  // a cut-off last frame
    // Until a frame has ended exactly at a header, a header must be confirmed by the
    // next one, so that a stray 0xFF in junk does not start a frame.
    if (!inSync_ && available >= frameBytes + 4 && !ParseMp3FrameHeader(at + frameBytes)) {
      ++readPosition_;
      continue;
    }
    readPosition_ += frameBytes;
    inSync_ = true;
    // Frames of other layers are passed over whole, keeping sync.
    if (header->layer != 3) continue;
    // The first layer III frame fixes the rate, and frames at other rates are dropped until Reset.
    if (lockedRate_ == 0) lockedRate_ = header->sampleRate;
    if (header->sampleRate != lockedRate_) continue;
    int produced = frames_.Decode(*header, at, frameSamples_);
    // A frame yielding nothing, such as one whose reservoir is short, is passed over within the
    // same call.
    if (produced == 0) continue;
    int frameChannels = header->channels;
    for (int i = 0; i < produced; ++i) {
      const int16_t* in = frameSamples_ + i * frameChannels;
      if (outputChannels_ == frameChannels) {
        for (int ch = 0; ch < frameChannels; ++ch) out[i * frameChannels + ch] = in[ch];
      } else if (outputChannels_ == 2) {
        out[2 * i] = out[2 * i + 1] = in[0];
      } else {
        out[i] = static_cast<int16_t>((in[0] + in[1]) / 2);
      }
    }
    sampleFrames = produced;
    return Mp3Outcome::Produced;
  }
}

}  // namespace vesper::mp3
