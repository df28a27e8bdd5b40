// The stage transform from view, client area, quality and scale mode; zooming and
// panning on top of it.
#include <gtest/gtest.h>

#include "app/view_zoom.h"
#include "render/view_matrix.h"

namespace vesper {
namespace {

Rect PixelsRect(int w, int h) { return Rect{0, w * kTwipsPerPixel, 0, h * kTwipsPerPixel}; }

ViewParams Params(Rect view, int cw, int ch, int quality, int mode) {
  ViewParams p;
  p.view = view;
  p.client = ClientSize{cw, ch};
  p.quality = quality;
  p.scaleMode = mode;
  return p;
}

TEST(StageTransform, MapsTheViewOntoTheSupersampledClientArea) {
  struct Case {
    int quality, mode;
    int right, bottom;  // where the frame's far corner lands, in sub-pixels
  };
  const Case cases[] = {
      {2, kShowAll, 960, 1072},  // 4 x 4 sub-pixels per pixel
      {1, kShowAll, 480, 536},
      {0, kShowAll, 240, 268},
      {2, kExactFit, 960, 1072},
      {2, kNoScale, 960, 1072},  // one pixel per 20 twips, times 4
  };
  const Rect frame = PixelsRect(240, 268);
  for (const Case& c : cases) {
    Matrix m = StageMatrixFor(Params(frame, 240, 268, c.quality, c.mode));
    // The 16.16 scale truncates, so centring may place the box one pixel off.
    const int s = 1 << c.quality;
    const int left = m.MapX(frame.xmin, frame.ymin), top = m.MapY(frame.xmin, frame.ymin);
    EXPECT_NEAR(left, 0, s) << c.quality << "/" << c.mode;
    EXPECT_NEAR(top, 0, s) << c.quality << "/" << c.mode;
    EXPECT_NEAR(m.MapX(frame.xmax, frame.ymax) - left, c.right, 1) << c.quality << "/" << c.mode;
    EXPECT_NEAR(m.MapY(frame.xmax, frame.ymax) - top, c.bottom, 1) << c.quality << "/" << c.mode;
  }
}

TEST(StageTransform, ScaleModesAndAlignment) {
  const Rect frame = PixelsRect(100, 100);
  // A wide client: showAll fits the height and centres horizontally; noBorder fits the
  // width and crops; exactFit stretches.
  Matrix showAll = StageMatrixFor(Params(frame, 400, 200, 0, kShowAll));
  EXPECT_EQ(showAll.a, showAll.d);
  EXPECT_NEAR(showAll.MapY(0, frame.ymax), 200, 1);
  EXPECT_NEAR(showAll.tx, 100, 1);
  Matrix noBorder = StageMatrixFor(Params(frame, 400, 200, 0, kNoBorder));
  EXPECT_NEAR(noBorder.MapX(frame.xmax, 0), 400, 1);
  EXPECT_NEAR(noBorder.ty, -100, 1);  // 16.16 scales truncate
  Matrix exact = StageMatrixFor(Params(frame, 400, 200, 0, kExactFit));
  EXPECT_NEAR(exact.MapX(frame.xmax, frame.ymax), 400, 1);
  EXPECT_NEAR(exact.MapY(frame.xmax, frame.ymax), 200, 1);
  // Alignment pins an edge instead of centring.
  EXPECT_EQ(StageMatrixFor(Params(frame, 400, 200, 0, kShowAll | kAlignLeft)).tx, 0);
  EXPECT_NEAR(StageMatrixFor(Params(frame, 400, 200, 0, kShowAll | kAlignRight)).tx, 200, 1);
  EXPECT_NEAR(StageMatrixFor(Params(frame, 200, 400, 0, kShowAll | kAlignBottom)).ty, 200, 1);
  // Translations are whole pixels: multiples of the sub-pixel factor.
  Matrix odd = StageMatrixFor(Params(frame, 401, 200, 2, kShowAll));
  EXPECT_EQ(odd.tx % 4, 0);
}

TEST(StageTransform, ClientPointsMapBackToTwips) {
  const Rect frame = PixelsRect(240, 268);
  ViewParams p = Params(frame, 240, 268, 2, kShowAll);
  Matrix m = StageMatrixFor(p);
  Twips x, y;
  ClientToTwips(m, 2, 120, 134, x, y);
  EXPECT_NEAR(x, 2400, 5);
  EXPECT_NEAR(y, 2680, 5);
}

TEST(Zoom, ZoomInHalvesTheViewAroundThePoint) {
  const Rect frame = PixelsRect(240, 268);
  ViewState state{Rect{}, kNoScale};
  ViewParams p = Params(frame, 240, 268, 2, kNoScale);
  ViewState in = ZoomView(p, state, frame, 0x8000, ClientPoint{60, 67});
  EXPECT_EQ(in.scaleMode & 0x0F, kShowAll);  // noScale becomes showAll
  ASSERT_TRUE(in.zoomed());
  EXPECT_NEAR(in.viewRect.xmax - in.viewRect.xmin, 2400, 20);
  EXPECT_NEAR(in.viewRect.ymax - in.viewRect.ymin, 2680, 20);
  EXPECT_NEAR((in.viewRect.xmin + in.viewRect.xmax) / 2, 1200, 20);
  // Near a corner the view is shifted back inside the frame.
  ViewState corner = ZoomView(p, state, frame, 0x8000, ClientPoint{2, 2});
  EXPECT_EQ(corner.viewRect.xmin, 0);
  EXPECT_EQ(corner.viewRect.ymin, 0);
}

TEST(Zoom, RepeatedZoomInStopsAtOneTwipPerPixel) {
  const Rect frame = PixelsRect(240, 268);
  ViewState state{Rect{}, kShowAll};
  for (int i = 0; i < 20; ++i) {
    Rect view = state.zoomed() ? state.viewRect : frame;
    state = ZoomView(Params(view, 240, 268, 2, state.scaleMode), state, frame, 0x8000, {});
  }
  EXPECT_EQ(state.viewRect.xmax - state.viewRect.xmin, 240);
  EXPECT_EQ(state.viewRect.ymax - state.viewRect.ymin, 268);
}

TEST(Zoom, ZoomOutBackToTheWholeFrameIsShowAll) {
  const Rect frame = PixelsRect(240, 268);
  ViewState zoomed{Rect{1200, 3600, 1340, 4020}, kShowAll};
  ViewState out = ZoomView(Params(zoomed.viewRect, 240, 268, 2, kShowAll), zoomed, frame, 0x20000, {});
  EXPECT_FALSE(out.zoomed());
  EXPECT_EQ(out.scaleMode, kShowAll);
  EXPECT_EQ(ActualSizeView(zoomed).scaleMode, kNoScale);
  EXPECT_FALSE(ActualSizeView(zoomed).zoomed());
  EXPECT_EQ(ShowAllView(ViewState{Rect{}, int{kNoScale} | kAlignTop}).scaleMode, kShowAll | kAlignTop);
}

TEST(Zoom, PanningFollowsThePointerAndStaysInsideTheFrame) {
  const Rect frame = PixelsRect(240, 268);
  ViewState zoomed{Rect{1200, 3600, 1340, 4020}, kShowAll};
  ViewParams p = Params(zoomed.viewRect, 240, 268, 2, kShowAll);
  // Dragging 24 pixels right moves the view a tenth of its width left.
  ViewState moved = PanView(p, zoomed, frame, 24, 0);
  EXPECT_EQ(moved.viewRect.xmin, 1200 - 240);
  EXPECT_EQ(moved.viewRect.xmax - moved.viewRect.xmin, 2400);
  ViewState far = PanView(p, zoomed, frame, 10000, -10000);
  EXPECT_EQ(far.viewRect.xmin, 0);
  EXPECT_EQ(far.viewRect.ymax, frame.ymax);
  // Not zoomed: nothing to pan.
  EXPECT_FALSE(PanView(p, ViewState{Rect{}, kShowAll}, frame, 10, 10).zoomed());
}

}  // namespace
}  // namespace vesper
