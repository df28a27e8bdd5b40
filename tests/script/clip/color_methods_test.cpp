// The colour-transform arithmetic behind Color.setRGB, setTransform and getRGB.
#include "script/clip/color_methods.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vesper {
namespace {

TEST(ColorTerms, SetRGBClearsMultipliersAndKeepsAlpha) {
  ColorXform c;
  c.aMul = 128;
  c.aAdd = 7;
  // 0xFF8000 splits into red 0xFF = 255, green 0x80 = 128 and blue 0. The multipliers go to zero,
  // so only these adds set the colour, while alpha keeps its 128 and 7.
  ApplyColorRGB(c, 0xFF8000);
  EXPECT_EQ(c.rMul, 0);
  EXPECT_EQ(c.gMul, 0);
  EXPECT_EQ(c.bMul, 0);
  EXPECT_EQ(c.rAdd, 255);
  EXPECT_EQ(c.gAdd, 128);
  EXPECT_EQ(c.bAdd, 0);
  EXPECT_EQ(c.aMul, 128);
  EXPECT_EQ(c.aAdd, 7);
  EXPECT_EQ(c.flags, ColorXform::kHasMul | ColorXform::kHasAdd);
  EXPECT_EQ(ColorRGBOf(c), double(0xFF8000));
  // Only the low 24 bits name a colour.
  ApplyColorRGB(c, int32_t(0xFF123456));
  EXPECT_EQ(ColorRGBOf(c), double(0x123456));
}

TEST(ColorTerms, GetRGBUsesTheSignedAddTerms) {
  ColorXform c;
  c.rAdd = -1;
  c.gAdd = 0;
  c.bAdd = 0;
  // Red sits 16 bits up and keeps its sign, so an add of -1 gives -1 × 65536 = -65536 rather than
  // a positive 24-bit value.
  EXPECT_EQ(ColorRGBOf(c), double(-65536));
  c.rAdd = 0;
  c.bAdd = -2;
  EXPECT_EQ(ColorRGBOf(c), -2.0);
}

TEST(ColorTerms, SetTransformChangesOnlyTheGivenTerms) {
  struct Case {
    const char* what;
    ChannelChange change[4];  // r, g, b, a
    ColorXform expected;
  };
  auto terms = [](int16_t rm, int16_t ra, int16_t gm, int16_t ga, int16_t bm, int16_t ba, int16_t am,
                  int16_t aa) {
    ColorXform c;
    c.rMul = rm, c.rAdd = ra, c.gMul = gm, c.gAdd = ga, c.bMul = bm, c.bAdd = ba, c.aMul = am, c.aAdd = aa;
    RecomputeColorFlags(c);
    return c;
  };
  // Each ChannelChange holds an optional multiplier percentage and an optional add. A percentage
  // becomes a term on a 256 scale: 50 gives 128, -50.9 gives -130.3, truncated to -130, and 200000
  // gives 512000 before only its low 16 bits are kept.
  const Case cases[] = {
      {"ra only", {{50.0, {}}, {}, {}, {}}, terms(128, 0, 256, 0, 256, 0, 256, 0)},
      {"fractions truncate towards zero", {{-50.9, {}}, {}, {}, {99.9, {}}}, terms(-130, 0, 256, 0, 256, 0, 255, 0)},
      {"adds take ToInt32", {{{}, 300.7}, {{}, -20.2}, {}, {}}, terms(256, 300, 256, -20, 256, 0, 256, 0)},
      {"terms keep their low 16 bits", {{{}, 65537.0}, {200000.0, {}}, {}, {}}, terms(256, 1, int16_t(512000 & 0xFFFF), 0, 256, 0, 256, 0)},
      {"NaN is zero", {{std::nan(""), std::nan("")}, {}, {}, {}}, terms(0, 0, 256, 0, 256, 0, 256, 0)},
  };
  for (const Case& c : cases) {
    ColorXform x;
    // A default ColorXform holds the identity terms, multiplier 256 and add 0, which the unchanged
    // channels keep.
    ApplyColorTransform(x, c.change);
    EXPECT_EQ(x, c.expected) << c.what;
  }
}

TEST(ColorTerms, FlagsFollowTheTerms) {
  ColorXform c;
  RecomputeColorFlags(c);
  EXPECT_EQ(c.flags, 0);
  c.aMul = 255;
  RecomputeColorFlags(c);
  EXPECT_EQ(c.flags, ColorXform::kHasMul);
  c.aMul = 256;
  c.bAdd = 1;
  RecomputeColorFlags(c);
  EXPECT_EQ(c.flags, ColorXform::kHasAdd);
}

}  // namespace
}  // namespace vesper
