// Dragging on a stage without a player: the offset kept from the pointer, constraints
// given in either corner order, the clip under the pointer at the drop, and a dragged
// clip that disappears mid-drag.
#include "script/clip/clip_drag.h"

#include <gtest/gtest.h>

#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

Twips Px(int v) { return v * kTwipsPerPixel; }

Bytes Place(int depth, uint16_t id, int x, int y, const char* name) {
  PlaceObject2Spec s;
  s.depth = depth;
  s.id = id;
  s.matrix = Translate(Px(x), Px(y));
  s.name = name;
  return PlaceObject2(s);
}

// "zone" (a 100 x 100 square at 200, 200) holds "inner" (its square, at 250, 250 on the
// stage); "piece" (a square at 0, 0) is dragged; the level itself has a square at
// 500, 0.
struct DragStage {
  Player p;
  DisplayNode* zone = nullptr;
  DisplayNode* inner = nullptr;
  DisplayNode* piece = nullptr;
  DragStage() {
    TagStream square, zoneBody;
    square.Tag(static_cast<int>(TagCode::PlaceObject2), Place(1, 1, 0, 0, "s")).ShowFrame().End();
    zoneBody.Tag(static_cast<int>(TagCode::PlaceObject2), Place(1, 1, 0, 0, "s"))
        .Tag(static_cast<int>(TagCode::PlaceObject2), Place(2, 10, 50, 50, "inner"))
        .ShowFrame()
        .End();
    MovieBuilder b;
    b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 100, 100)))
        .Tag(TagCode::DefineSprite, DefineSprite(10, square))
        .Tag(TagCode::DefineSprite, DefineSprite(11, zoneBody))
        .Tag(TagCode::PlaceObject2, Place(1, 11, 200, 200, "zone"))
        .Tag(TagCode::PlaceObject2, Place(2, 10, 0, 0, "piece"))
        .Tag(TagCode::PlaceObject2, Place(3, 1, 500, 0, "bare"))
        .ShowFrame();
    p.Start(b.Build());
    zone = Stage::ChildAt(*p.Level(0), 1);
    piece = Stage::ChildAt(*p.Level(0), 2);
    inner = zone ? Stage::ChildAt(*zone, 2) : nullptr;
  }
  void PointerTo(int x, int y) { p.stage.PointerMove(Px(x), Px(y), true); }
};

TEST(ClipDrag, KeepsTheOffsetAndFollowsThePointer) {
  DragStage s;
  ASSERT_TRUE(s.piece && s.zone && s.inner);
  ClipDrag drag(s.p.stage);
  s.PointerTo(30, 40);
  drag.Start(*s.piece, false, std::nullopt);
  EXPECT_EQ(s.p.stage.dragged, s.piece);
  s.PointerTo(130, 240);
  EXPECT_TRUE(drag.Poll(0));
  EXPECT_EQ(s.piece->matrix.tx, Px(100));
  EXPECT_EQ(s.piece->matrix.ty, Px(200));
  EXPECT_TRUE(s.piece->scriptDetached);
  EXPECT_FALSE(drag.Poll(0)) << "no move, no change";
  EXPECT_EQ(drag.Stop(), s.piece);
  EXPECT_EQ(s.p.stage.dragged, nullptr);
}

TEST(ClipDrag, LockedDragSnapsAndStaysInsideTheConstraint) {
  DragStage s;
  ClipDrag drag(s.p.stage);
  s.PointerTo(400, 10);
  // Corners given right-to-left and bottom-to-top.
  drag.Start(*s.piece, true, Rect{Px(300), Px(100), Px(150), Px(50)});
  EXPECT_EQ(s.piece->matrix.tx, Px(300));
  EXPECT_EQ(s.piece->matrix.ty, Px(50));
  s.PointerTo(120, 60);
  drag.Poll(0);
  EXPECT_EQ(s.piece->matrix.tx, Px(120));
  EXPECT_EQ(s.piece->matrix.ty, Px(60));
}

TEST(ClipDrag, DropTargetIsTheDeepestClipUnderThePointer) {
  DragStage s;
  struct Case {
    int x, y;
    DisplayNode* DragStage::*expected;
  };
  const Case cases[] = {
      {260, 260, &DragStage::inner},  // inside the inner clip, which sits in the zone
      {210, 210, &DragStage::zone},   // the zone's own square only
      {50, 50, nullptr},              // under the dragged piece itself: nothing else there
      {700, 700, nullptr},            // empty stage
  };
  for (const Case& c : cases) {
    DisplayNode* expected = c.expected ? s.*(c.expected) : nullptr;
    EXPECT_EQ(ClipUnderPoint(s.p.stage, Px(c.x), Px(c.y), s.piece), expected) << c.x << "," << c.y;
  }
  // A shape on the level's own timeline makes the level root the clip under the point.
  EXPECT_EQ(ClipUnderPoint(s.p.stage, Px(550), Px(50), s.piece), s.p.Level(0));
  EXPECT_TRUE(s.piece->visible) << "the dragged clip is shown again after the search";
}

TEST(ClipDrag, AClipRemovedWhileDraggedEndsTheDrag) {
  DragStage s;
  ClipDrag drag(s.p.stage);
  drag.Start(*s.piece, false, std::nullopt);
  ASSERT_TRUE(s.p.stage.RemoveNode(*s.p.Level(0), 2));
  s.PointerTo(90, 90);
  EXPECT_FALSE(drag.Poll(0));
  EXPECT_EQ(drag.Stop(), nullptr);
}

}  // namespace
}  // namespace vesper::testing
