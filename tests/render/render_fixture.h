// Shared helpers for rendering tests: movies holding shapes, a 32-bit canvas, a view
// over it, and comparisons of images with stated tolerances.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "movie/movie_buffer.h"
#include "movie/movie_builder.h"
#include "movie/movie_reader.h"
#include "render/layer_scene.h"
#include "render/render_view.h"
#include "render/shape_writer.h"

namespace vesper::testing {

// A movie holding shape tags; keeps the buffer alive for the sources it hands out.
class ShapeMovie {
 public:
  // Adds a shape definition tag with the writer's body and returns its index.
  int Add(const ShapeWriter& w) {
    uint16_t id = static_cast<uint16_t>(bodies_.size() + 1);
    bodies_.push_back({w.tagCode(), w.Body(id)});
    return static_cast<int>(bodies_.size()) - 1;
  }
  // Adds a raw tag body (for malformed shapes).
  int AddRaw(int code, std::vector<uint8_t> body) {
    bodies_.push_back({code, std::move(body)});
    return static_cast<int>(bodies_.size()) - 1;
  }
  // Builds the movie; sources stay valid while this object lives.
  void Finish() {
    MovieBuilder b;
    for (auto& [code, body] : bodies_) b.Tag(code, body);
    b.ShowFrame();
    buffer_ = std::make_unique<MovieBuffer>(MovieBuffer::FromBytes(b.Build()));
    MovieReader r(buffer_.get(), 8);
    r.ReadRect();
    r.ReadU16();
    r.ReadU16();
    starts_.clear();
    for (;;) {
      MoviePos start = r.position();
      int code = r.ReadTagHeader(buffer_->present);
      if (code <= 0) break;
      if (code != 1) starts_.push_back(start);
      r.SkipToTagEnd();
    }
  }
  ShapeSource Source(int index) const { return ShapeSource{buffer_.get(), starts_.at(index), 6}; }

 private:
  std::vector<std::pair<int, std::vector<uint8_t>>> bodies_;
  std::unique_ptr<MovieBuffer> buffer_;
  std::vector<MoviePos> starts_;
};

struct Canvas {
  int width, height;
  std::vector<uint32_t> pixels;
  BitmapTarget target;
  Canvas(int w, int h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {
    target.base = reinterpret_cast<uint8_t*>(pixels.data());
    target.stride = w * 4;
    target.width = w;
    target.height = h;
    target.format = PixelFormat::Bgra32;
  }
  uint32_t At(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

inline uint32_t Argb(int a, int r, int g, int b) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// Movie frame of the canvas size; movie twips map to pixels at 20 twips each.
inline Rect FrameFor(const Canvas& c) {
  return Rect{0, c.width * kTwipsPerPixel, 0, c.height * kTwipsPerPixel};
}

struct ImageDiff {
  int interiorPixels = 0, interiorMismatches = 0, interiorMaxError = 0;
  int edgePixels = 0;
  double edgeMeanError = 0;  // mean absolute error per channel over edge pixels
  int edgeMaxError = 0;
  std::string Describe() const;
};

// Compares `ours` with `reference`. A pixel is interior when its 3x3 neighbourhood in
// the reference is one colour; every other pixel is an edge pixel.
ImageDiff CompareImages(const Canvas& ours, const Canvas& reference);

// Writes a PNG (for looking at failures); returns false on error.
bool WritePng(const Canvas& c, const std::string& path);

inline std::string ImageDiff::Describe() const {
  char buf[256];
  snprintf(buf, sizeof buf,
           "interior %d px, %d mismatched (max error %d); edge %d px, mean error %.2f, max %d",
           interiorPixels, interiorMismatches, interiorMaxError, edgePixels, edgeMeanError,
           edgeMaxError);
  return buf;
}

inline int ChannelError(uint32_t a, uint32_t b) {
  int e = 0;
  for (int s = 0; s < 32; s += 8)
    e = std::max(e, std::abs(int((a >> s) & 255) - int((b >> s) & 255)));
  return e;
}

inline ImageDiff CompareImages(const Canvas& ours, const Canvas& ref) {
  ImageDiff d;
  int64_t edgeSum = 0;
  for (int y = 0; y < ref.height; y++)
    for (int x = 0; x < ref.width; x++) {
      uint32_t r = ref.At(x, y);
      bool flat = true;
      for (int dy = -1; dy <= 1 && flat; dy++)
        for (int dx = -1; dx <= 1; dx++) {
          int nx = std::clamp(x + dx, 0, ref.width - 1), ny = std::clamp(y + dy, 0, ref.height - 1);
          if (ref.At(nx, ny) != r) {
            flat = false;
            break;
          }
        }
      uint32_t o = ours.At(x, y);
      int err = ChannelError(o, r);
      if (flat) {
        d.interiorPixels++;
        if (err) d.interiorMismatches++;
        d.interiorMaxError = std::max(d.interiorMaxError, err);
      } else {
        d.edgePixels++;
        for (int s = 0; s < 32; s += 8) edgeSum += std::abs(int((o >> s) & 255) - int((r >> s) & 255));
        d.edgeMaxError = std::max(d.edgeMaxError, err);
      }
    }
  d.edgeMeanError = d.edgePixels ? double(edgeSum) / (4.0 * d.edgePixels) : 0;
  return d;
}

inline bool WritePng(const Canvas& c, const std::string& path) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, c.width, c.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(c.width) * 4);
  for (int y = 0; y < c.height; y++) {
    for (int x = 0; x < c.width; x++) {
      uint32_t p = c.At(x, y);
      row[x * 4 + 0] = (p >> 16) & 255;
      row[x * 4 + 1] = (p >> 8) & 255;
      row[x * 4 + 2] = p & 255;
      row[x * 4 + 3] = p >> 24;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  return true;
}

}  // namespace vesper::testing
