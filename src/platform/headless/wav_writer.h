// Writes PCM samples to a WAV file as they come; the sizes in the header are filled in
// when the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/audio_output.h"

namespace vesper {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // False (with `error` naming the file) when it cannot be created.
  bool Open(const std::string& path, const AudioFormat& format, std::string& error);
  void Write(const uint8_t* data, size_t bytes);
  // Completes the header; false when a write failed along the way.
  bool Finish();
  bool is_open() const { return file_ != nullptr; }

 private:
  void WriteHeader();
  std::FILE* file_ = nullptr;
  AudioFormat format_;
  uint64_t dataBytes_ = 0;
  bool failed_ = false;
};

}  // namespace vesper
