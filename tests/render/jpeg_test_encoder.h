// Makes JPEG streams for tests with libjpeg's own compressor.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

namespace vesper {

// Sample buffer and its shape, as read by both encoders.
struct TestPicture {
  int width = 0, height = 0, components = 3;  // 1 grey, 3 RGB
  std::vector<uint8_t> samples;               // rows of width * components bytes
};

// A smooth picture with some noise, so that every channel carries detail.
inline TestPicture MakePicture(int width, int height, int components, unsigned seed) {
  // The sample vector starts empty and grows by one byte per channel in row-major order.
  TestPicture p{width, height, components, {}};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-20, 20);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c) {
        // Red ramps across x and green ramps down y. Blue repeats every 64 steps of x + y. For
        // example, with width 48 and x 47, red is 47 * 255 / 47 = 255 before noise. The max(…, 1)
        // avoids dividing by zero for a one-pixel dimension. Noise of ±20 is added, then the value
        // is clamped to 0..255.
        int v = (x * 255 / std::max(width - 1, 1)) * (c == 0) + (y * 255 / std::max(height - 1, 1)) * (c == 1) +
                ((x + y) * 4 % 256) * (c == 2) + noise(rng);
        p.samples.push_back(static_cast<uint8_t>(std::clamp(v, 0, 255)));
      }
  return p;
}

struct JpegEncodeOptions {
  int quality = 85;
  bool progressive = false;
};

// Whole stream (tables included).
inline std::vector<uint8_t> EncodeJpeg(const TestPicture& pic, JpegEncodeOptions opt = {}) {
  // The error manager is libjpeg's standard one, which ends the process on a fatal error, so the
  // inputs here must always be valid.
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and sets out and size when compression finishes. The
  // caller frees it.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = pic.width;
  c.image_height = pic.height;
  c.input_components = pic.components;
  c.in_color_space = pic.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space must be set before this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, opt.quality, TRUE);
  if (opt.progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // libjpeg only reads the row, so the const_cast does not lead to writes into the picture.
    JSAMPROW row = const_cast<JSAMPLE*>(&pic.samples[c.next_scanline * pic.width * pic.components]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  // The bytes are copied out before the library buffer is freed.
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&c);
  free(out);
  return bytes;
}

// A tables-only stream and an abbreviated image stream that needs those tables.
inline std::pair<std::vector<uint8_t>, std::vector<uint8_t>> EncodeJpegWithSharedTables(
    const TestPicture& pic, int quality = 80) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.image_width = pic.width;
  c.image_height = pic.height;
  c.input_components = pic.components;
  c.in_color_space = pic.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  // Writes a stream holding only the quantization and Huffman tables, between start and end
  // markers, and marks those tables as already sent.
  jpeg_write_tables(&c);
  std::vector<uint8_t> tables(out, out + size);
  free(out);
  out = nullptr;
  size = 0;
  // A fresh memory destination gives the image its own buffer, separate from the tables.
  jpeg_mem_dest(&c, &out, &size);
  // With the tables marked as sent and write_all_tables FALSE, the image stream omits them, so it
  // can only be decoded with the tables stream.
  jpeg_suppress_tables(&c, TRUE);
  jpeg_start_compress(&c, FALSE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPLE*>(&pic.samples[c.next_scanline * pic.width * pic.components]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> image(out, out + size);
  free(out);
  jpeg_destroy_compress(&c);
  return {tables, image};
}

// Decodes with libjpeg-turbo's command-line decoder `djpeg` into 8-bit samples (one
// per pixel for grey, three for colour). Empty when djpeg is missing or fails.
inline std::vector<uint8_t> DecodeWithDjpeg(const std::vector<uint8_t>& jpeg, int* width, int* height,
                                            int* components) {
  // mkstemp replaces the trailing X characters in place, so in ends up holding the real file name.
  char in[] = "/tmp/vesper-djpeg-XXXXXX";
  int fd = mkstemp(in);
  if (fd < 0) return {};
  FILE* f = fdopen(fd, "wb");
  fwrite(jpeg.data(), 1, jpeg.size(), f);
  fclose(f);
  // With -pnm, djpeg writes PGM (P5) for grey and PPM (P6) for colour, each with a text header
  // followed by raw 8-bit samples.
  std::string cmd = std::string("/usr/bin/djpeg -pnm ") + in;
  FILE* p = popen(cmd.c_str(), "r");
  std::vector<uint8_t> out;
  if (p) {
    char magic[3] = {};
    int maxval = 0;
    // fgetc consumes the single whitespace byte after maxval so that fread starts at the first
    // sample.
    if (fscanf(p, "%2s %d %d %d", magic, width, height, &maxval) == 4 && fgetc(p) != EOF) {
      *components = magic[1] == '5' ? 1 : 3;
      out.resize(static_cast<size_t>(*width) * *height * *components);
      if (fread(out.data(), 1, out.size(), p) != out.size()) out.clear();
    }
    // A nonzero exit from djpeg discards any samples read.
    if (pclose(p) != 0) out.clear();
  }
  // The temporary input file is removed on every path after it has been created.
  remove(in);
  return out;
}

}  // namespace vesper
