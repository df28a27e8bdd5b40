// MP3 files for decoder tests, made at test time by sox (signals) and lame (encoding),
// decoded for reference by mpg123; plus a side-information reader of the tests' own that
// shows which layer III features a file uses and can switch some of them on.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "movie/mp3_frame_header.h"
#include "sound/mp3/mp3_core.h"
#include "support/run_program.h"

namespace vesper::mp3_testing {

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs sox with `signal` (its arguments after the output file's rate and channels) and
// lame with `encoding`; returns the MP3 path, empty when a tool failed.
inline std::string MakeMp3(const std::string& name, int rate, int channels,
                           const std::string& signal, const std::string& encoding) {
  std::string wav = testing_support::TempPath(name + ".wav");
  std::string mp3 = testing_support::TempPath(name + ".mp3");
  std::string cmd = "sox -q -R -n -r " + std::to_string(rate) + " -c " +
                    std::to_string(channels) + " -b 16 " + wav + " " + signal +
                    " 2>&1 && lame -t --quiet " + encoding + " " + wav + " " + mp3 + " 2>&1";
  auto result = testing_support::RunCommand(cmd);
  if (result.status != 0) {
    ADD_FAILURE() << cmd << "\n" << result.output;
    return {};
  }
  return mp3;
}

// mpg123's decoding: 16-bit native-endian samples, channels interleaved as in the file.
inline std::vector<int16_t> ReferenceDecode(const std::string& mp3) {
  std::string raw = mp3 + ".raw";
  auto result = testing_support::RunCommand("mpg123 -q --no-gapless -s " + mp3 + " > " + raw);
  EXPECT_EQ(result.status, 0) << "mpg123 failed on " << mp3;
  auto bytes = ReadBytes(raw);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Our core over the whole file, fed in pieces of `piece` bytes.
inline std::vector<int16_t> CoreDecode(const std::vector<uint8_t>& bytes, int channels,
                                       size_t piece = 4096) {
  mp3::Mp3Core core(channels);
  std::vector<int16_t> out;
  std::vector<int16_t> frame(mp3::kMaxFrameSamples * 2);
  size_t fed = 0;
  for (;;) {
    int frames = 0;
    mp3::Mp3Outcome outcome = core.Decode(frame.data(), frames);
    if (outcome == mp3::Mp3Outcome::End) break;
    if (outcome == mp3::Mp3Outcome::NeedInput) {
      size_t n = std::min(piece, bytes.size() - fed);
      core.Feed(bytes.data() + fed, n);
      fed += n;
      if (fed == bytes.size()) core.EndOfInput();
      continue;
    }
    out.insert(out.end(), frame.begin(), frame.begin() + frames * channels);
  }
  return out;
}

// Root mean square of the difference, in 16-bit units.
inline double RmsDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  size_t n = std::min(a.size(), b.size());
  if (n == 0) return 0;
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    double d = static_cast<double>(a[i]) - b[i];
    sum += d * d;
  }
  return std::sqrt(sum / static_cast<double>(n));
}

// Byte offsets of the frames of `bytes`, from its first confirmed frame on.
inline std::vector<size_t> FrameOffsets(const std::vector<uint8_t>& bytes) {
  std::vector<size_t> offsets;
  size_t pos = FindConfirmedMp3Frame(bytes.data(), bytes.size());
  while (pos + 4 <= bytes.size()) {
    auto header = ParseMp3FrameHeader(bytes.data() + pos);
    if (!header || pos + static_cast<size_t>(header->frameBytes) > bytes.size()) break;
    offsets.push_back(pos);
    pos += static_cast<size_t>(header->frameBytes);
  }
  return offsets;
}

// Overwrites `count` bits at `bit` (most significant first) with `value`.
inline void SetBits(std::vector<uint8_t>& bytes, size_t bit, int count, uint32_t value) {
  for (int i = 0; i < count; ++i, ++bit) {
    uint8_t mask = static_cast<uint8_t>(0x80 >> (bit & 7));
    if ((value >> (count - 1 - i)) & 1) bytes[bit >> 3] |= mask;
    else bytes[bit >> 3] &= static_cast<uint8_t>(~mask);
  }
}

inline uint32_t GetBits(const std::vector<uint8_t>& bytes, size_t bit, int count) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i, ++bit) v = (v << 1) | ((bytes[bit >> 3] >> (7 - (bit & 7))) & 1);
  return v;
}

// What the frames of a file use, from their headers and side information.
struct FeatureCount {
  int frames = 0;
  int midSideFrames = 0;
  int intensityFrames = 0;
  int shortGranules = 0;  // granule-channels with block type 2
  int mixedGranules = 0;  // of those, mixed
  int startStopGranules = 0;
};

class SideInfoBits {
 public:
  SideInfoBits(std::vector<uint8_t>& bytes, size_t bitOffset) : bytes_(bytes), bit_(bitOffset) {}
  int Read(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i, ++bit_) v = (v << 1) | ((bytes_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1);
    return v;
  }
  void SetPreviousBit() { --bit_, bytes_[bit_ >> 3] |= static_cast<uint8_t>(0x80 >> (bit_ & 7)), ++bit_; }

 private:
  std::vector<uint8_t>& bytes_;
  size_t bit_;
};

// Walks every frame of `bytes`. With `setIntensity`, joint-stereo frames get the
// intensity bit of their mode extension; with `setMixed`, every short-block granule gets
// its mixed-block flag. Returns the counts after those changes.
inline FeatureCount WalkFrames(std::vector<uint8_t>& bytes, bool setIntensity = false,
                               bool setMixed = false) {
  FeatureCount count;
  size_t pos = FindConfirmedMp3Frame(bytes.data(), bytes.size());
  while (pos + 4 <= bytes.size()) {
    auto header = ParseMp3FrameHeader(bytes.data() + pos);
    if (!header || pos + static_cast<size_t>(header->frameBytes) > bytes.size()) break;
    if (setIntensity && header->channelMode == 1) bytes[pos + 3] |= 0x10;
    header = ParseMp3FrameHeader(bytes.data() + pos);
    ++count.frames;
    if (header->channelMode == 1 && (header->modeExtension & 2)) ++count.midSideFrames;
    if (header->channelMode == 1 && (header->modeExtension & 1)) ++count.intensityFrames;
    bool mpeg1 = header->version == 0;
    int channels = header->channels;
    SideInfoBits bits(bytes, (pos + 4 + (header->hasCrc ? 2 : 0)) * 8);
    bits.Read(mpeg1 ? 9 : 8);
    bits.Read(mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
    if (mpeg1) bits.Read(4 * channels);
    for (int gr = 0; gr < (mpeg1 ? 2 : 1); ++gr) {
      for (int ch = 0; ch < channels; ++ch) {
        bits.Read(12 + 9 + 8 + (mpeg1 ? 4 : 9));
        if (bits.Read(1)) {
          int blockType = bits.Read(2);
          bool mixed = bits.Read(1);
          if (setMixed && blockType == 2 && !mixed) bits.SetPreviousBit(), mixed = true;
          if (blockType == 2) ++count.shortGranules;
          if (blockType == 2 && mixed) ++count.mixedGranules;
          if (blockType == 1 || blockType == 3) ++count.startStopGranules;
          bits.Read(10 + 9);
        } else {
          bits.Read(15 + 4 + 3);
        }
        bits.Read(mpeg1 ? 3 : 2);
      }
    }
    pos += static_cast<size_t>(header->frameBytes);
  }
  return count;
}

}  // namespace vesper::mp3_testing
