// Writes PCM samples to a WAV file as they come; the sizes in the header are filled in
// when the file is finished.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/error.h"
#include "platform/audio_output.h"

namespace vesper {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  Status Open(const std::string& path, const AudioFormat& format);
  void Write(const uint8_t* data, size_t bytes);
  // Completes the header and closes the file; fails when a write failed along the way.
  Status Finish();
  bool is_open() const { return file_ != nullptr; }

 private:
  void WriteHeader();
  std::FILE* file_ = nullptr;
  AudioFormat format_;
  uint64_t dataBytes_ = 0;
  std::string path_;
  bool failed_ = false;
};

}  // namespace vesper
