/*
 * Streams PCM to a WAV file. Open writes a 44-byte header with a zero data size, so samples append
 * after it. Finish, which the destructor also runs, rewrites the header with the byte count seen
 * and closes the file.
 */
#include "platform/headless/wav_writer.h"

#include <algorithm>

namespace vesper {

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  // Writes the value little-endian, as RIFF requires.
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The RIFF sizes are 32-bit; a longer recording keeps its samples but caps the sizes.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

WavWriter::~WavWriter() { (void)Finish(); }

Status WavWriter::Open(const std::string& path, const AudioFormat& format) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return Error{"cannot write the WAV file '" + path + "'"};
  format_ = format;
  dataBytes_ = 0;
  WriteHeader();
  return Status::Ok();
}

void WavWriter::WriteHeader() {
  uint8_t h[44];
  // This is the bytes per frame: 2 channels of 16 bits give 4, which at 44100 Hz gives a byte rate
  // of 176400.
  const uint32_t block = uint32_t(format_.channels * format_.bits / 8);
  const uint32_t data = uint32_t(std::min(dataBytes_, kMaxDataBytes));
  std::copy_n("RIFF", 4, h);
  PutU32(h + 4, 36 + data);
  std::copy_n("WAVEfmt ", 8, h + 8);
  PutU32(h + 16, 16);
  PutU16(h + 20, 1);  // PCM
  PutU16(h + 22, uint32_t(format_.channels));
  PutU32(h + 24, uint32_t(format_.rate));
  PutU32(h + 28, uint32_t(format_.rate) * block);
  PutU16(h + 32, block);
  PutU16(h + 34, uint32_t(format_.bits));
  std::copy_n("data", 4, h + 36);
  PutU32(h + 40, data);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  // Returning to the end of the file keeps later Write calls appending after the samples.
  std::fseek(file_, 0, SEEK_END);
}

void WavWriter::Write(const uint8_t* data, size_t bytes) {
  if (!file_ || bytes == 0) return;
  if (std::fwrite(data, 1, bytes, file_) != bytes) failed_ = true;
  // Bytes are counted even when fwrite falls short; failed_ then makes Finish report the error.
  dataBytes_ += bytes;
}

Status WavWriter::Finish() {
  if (file_) {
    WriteHeader();
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  if (failed_) return Error{"cannot write the WAV file '" + path_ + "'"};
  return Status::Ok();
}

}  // namespace vesper
