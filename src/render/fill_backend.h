// The paint backend for every destination pixel format: solid records paint through the
// format's flat-fill pattern, gradient and bitmap records through their fill painters,
// and whole spans are converted by the format's read and write procs.
#pragma once

#include <memory>

#include "render/paint_backend.h"
#include "render/pixel_format.h"
#include "render/pixel_span.h"

namespace vesper {

class FillBackend final : public PaintBackend {
 public:
  FillBackend();
  ~FillBackend() override;

  // Palette, palette mode and error-diffusion state for palette destinations.
  void SetTargetOptions(const DestPalette* palette, PaletteMode mode, ErrorDiffusion* diffusion);
  void SetAAFactor(int aa) { aa_ = aa; }
  void SetSmoothingAllowed(bool on) { smoothingAllowed_ = on; }

  void FinishRecord(ColorRecord& rec) override;
  void ReleaseRecord(ColorRecord& rec) override;
  void ReadSpan(const BitmapTarget& dst, int y, int x0, int n, Pixel64* out) override;
  void WriteSpan(const BitmapTarget& dst, int y, int x0, int n, const Pixel64* in) override;
  void FillColor(const BitmapTarget& dst, int y, int x0, int n, Pixel64 color) override;

 private:
  class SolidPainter;
  class FillAdapter;
  PixelTarget Target(const BitmapTarget& dst) const;

  const DestPalette* palette_ = nullptr;
  PaletteMode mode_ = PaletteMode::kNearest;
  ErrorDiffusion* diffusion_ = nullptr;
  int aa_ = 4;
  bool smoothingAllowed_ = true;
  std::unique_ptr<SolidPainter> solid_;
  std::unique_ptr<FillAdapter> fill_;
};

}  // namespace vesper
