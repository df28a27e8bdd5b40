// The paint backend for every destination format: finishes solid, gradient and bitmap
// records with their fill painters, and converts spans to and from the destination
// through the per-format procs of pixel_format.h.
//
// Gradient and bitmap records need the device matrix (twips -> sub-pixels) of the node
// whose records are being finished; SetDeviceMatrix gives it before the node is built.
#pragma once

#include <cstdint>

#include "movie/records.h"
#include "render/paint_backend.h"
#include "render/pixel_format.h"
#include "render/pixel_span.h"

namespace vesper {

class PixelPipelineBackend final : public PaintBackend {
 public:
  PixelPipelineBackend();
  ~PixelPipelineBackend() override;

  // Palette destinations: the colour table with its inverse table (not owned).
  void SetPalette(const DestPalette* palette) { palette_ = palette; }
  // Quality: the anti-aliasing factor picks the palette mode (ordered dither at 1, error
  // diffusion otherwise) and, with the player core's suppression, bitmap smoothing.
  void SetQuality(int aaFactor, bool smoothingSuppressed);
  void SetDeviceMatrix(const Matrix& device) { device_ = device; }
  // Finishes with an explicit device matrix.
  void FinishRecord(ColorRecord& rec, const Matrix& device);

  int aa_factor() const { return aa_; }
  bool smoothing_allowed() const { return smoothingAllowed_; }
  PaletteMode palette_mode() const { return mode_; }

  // PaintBackend
  void FinishRecord(ColorRecord& rec) override;
  void ReleaseRecord(ColorRecord& rec) override;
  void ReadSpan(const BitmapTarget& dst, int y, int x0, int n, Pixel64* out) override;
  void WriteSpan(const BitmapTarget& dst, int y, int x0, int n, const Pixel64* in) override;
  void FillColor(const BitmapTarget& dst, int y, int x0, int n, Pixel64 color) override;

  // The destination as the span procs see it.
  PixelTarget Target(const BitmapTarget& dst);

 private:
  class RecordPainter;
  friend class RecordPainter;

  const DestPalette* palette_ = nullptr;
  ErrorDiffusion diffusion_;
  PaletteMode mode_ = PaletteMode::kDiffusion;
  int aa_ = 4;
  bool smoothingAllowed_ = true;
  Matrix device_;
  SpanPainter* adapter_;
};

}  // namespace vesper
