// Decoders for the bodies of the bitmap tags (everything after the character id).
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/bitmap_image.h"
#include "render/jpeg_decode.h"

namespace vesper {

// DefineBitsLossless (withAlpha false) and DefineBitsLossless2 (true): format u8 (3, 4
// or 5), width u16, height u16, for format 3 a table size u8, then one zlib stream with
// the colour table (format 3) and the pixel rows. The stream must supply every byte;
// a short one fails the decode.
DecodeStatus DecodeLossless(const uint8_t* body, size_t size, bool withAlpha, BitmapImage& out);

// DefineBitsJPEG3: u32 length L, L bytes of JPEG stream, then a zlib stream of one alpha
// byte per pixel. Colour channels above a pixel's alpha are lowered to it. Pixels the
// alpha stream does not reach stay opaque.
DecodeStatus DecodeJpegWithAlpha(const uint8_t* body, size_t size, BitmapImage& out);

}  // namespace vesper
