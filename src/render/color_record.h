// The paint records of a built shape: one per fill style and one per line style. The
// rasterizer keeps the records that cover the current position in a list sorted by order
// key; the span painters turn a record into pixels.
#pragma once

#include <array>
#include <cstdint>

#include "base/records.h"
#include "render/pixel64.h"

namespace vesper {

enum class ColorKind : uint8_t { Solid = 0, BitmapFill = 1, GradientFill = 2, ClipMask = 3 };

// BothFills: the edge toggles fill0 and fill1 (the shape format's left and right fills).
// EvenOdd: the edge toggles fill0. Winding: the edge adds its direction to fill0's count.
enum class FillRule : uint8_t { BothFills = 0, EvenOdd = 1, Winding = 2 };

class SpanPainter;
struct BitmapImage;  // decoded image, owned by the bitmap cache

struct GradientStyle {
  static constexpr int kMaxPoints = 8;
  Matrix matrix;
  uint8_t count = 0;
  std::array<uint8_t, kMaxPoints> ratios{};
  std::array<RGBA, kMaxPoints> colors{};  // after the colour transform, not premultiplied
};

struct BitmapStyle {
  uint16_t characterId = 0;
  Matrix matrix;
  const BitmapImage* image = nullptr;
  ColorXform cxform;
};

struct ColorRecord {
  ColorKind kind = ColorKind::Solid;
  bool transparent = false;  // colours can have alpha below 255
  // Parity or winding count while scanning or hit testing; 0 when outside. A full int so
  // that deep self-overlaps cannot wrap the count back to "outside".
  int32_t active = 0;
  // Style number in the low 16 bits; the rasterizer ORs the node's sequence number into
  // the high 16 bits when the node's edges are added. Higher keys paint above lower ones.
  uint32_t order = 0;
  // The ClipMask record that must be active for this record to show (its own `clip`
  // continues the chain), or null.
  ColorRecord* clip = nullptr;
  Pixel64 color = Pixel64::FromBGRA(0, 0, 255, 255);  // premultiplied
  uint8_t fillType = 0;  // the style's type byte
  GradientStyle gradient;
  BitmapStyle bitmap;
  // The node's device matrix (twips to sub-pixels) the record was built with; gradient
  // and bitmap painters derive their device-pixel to fill-space mapping from it.
  Matrix device;

  SpanPainter* painter = nullptr;  // set when the record is finished for painting
  void* paintState = nullptr;      // painter-owned data (ramps, colour tables)

  bool IsOpaque() const { return !transparent && kind != ColorKind::ClipMask; }
  // True when every ClipMask on the chain is currently active.
  bool ClipChainActive() const {
    for (const ColorRecord* m = clip; m; m = m->clip)
      if (m->active == 0) return false;
    return true;
  }
};

// Applies a colour transform to one straight colour; every channel clamped to 0..255.
RGBA ApplyColorXform(const ColorXform& cx, RGBA c);
bool IsIdentity(const ColorXform& cx);
// True when the transform can lower alpha below 255 (multiplier below 1 or negative add).
bool CanLowerAlpha(const ColorXform& cx);

}  // namespace vesper
