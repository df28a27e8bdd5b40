/*
 * Checks how Stage::HitTest picks the node under a point. A shape with a clip depth masks the
 * depths it covers, and a clip with pointer clip actions is hit as a whole without visiting its
 * children. Invisible nodes and nodes whose masks miss the point are skipped, and clips that mask
 * each other through scripts still terminate. A custom ShapeHitTester sees the point in character
 * coordinates, and InverseMapPoint is checked directly. Each test builds a movie, starts a Player
 * and queries pixel positions converted to twips.
 */
#include <gtest/gtest.h>

#include "movie/button_records.h"
#include "movie/hit_test.h"
#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

// `x` is in pixels and only shifts the node horizontally; a clip depth makes the node a mask over
// the depths above it, up to that value.
Bytes Place(int depth, uint16_t id, int x = 0, std::optional<uint16_t> clipDepth = std::nullopt,
            std::vector<ClipActionSpec> clipActions = {}) {
  PlaceObject2Spec s;
  s.depth = depth;
  s.id = id;
  s.matrix = Translate(x * kTwipsPerPixel, 0);
  s.clipDepth = clipDepth;
  s.clipActions = std::move(clipActions);
  return PlaceObject2(s);
}

// The hit-test record defines where the button can be hit; the up record gives it something to
// display.
Bytes HitButton(uint16_t id, uint16_t hitShape) {
  return DefineButton2(id, false,
                       {{kButtonRecordUp, hitShape, 1, {}, {}}, {kButtonRecordHitTest, hitShape, 1, {}, {}}},
                       {});
}

Twips Px(int v) { return v * kTwipsPerPixel; }

// A shape at depth 1 masks depths 2..3: the button under it is hit only inside the mask;
// a button above the masked range is not affected.
TEST(HitTestTest, ClipDepthMaskLimitsTheChildrenItCovers) {
  // The mask is 50 px wide with clip depth 3, so it covers the button at depth 2 but not the one
  // at depth 5, placed 200 px right.
  MovieBuilder b;
  b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 50, 100)))
      .Tag(TagCode::DefineShape, DefineShape(2, Box(0, 0, 100, 100)))
      .Tag(TagCode::DefineButton2, HitButton(20, 2))
      .Tag(TagCode::PlaceObject2, Place(1, 1, 0, 3))
      .Tag(TagCode::PlaceObject2, Place(2, 20))
      .Tag(TagCode::PlaceObject2, Place(5, 20, 200))
      .ShowFrame();
  Player p;
  p.Start(b.Build());
  DisplayNode* masked = Stage::ChildAt(*p.Level(0), 2);
  DisplayNode* free = Stage::ChildAt(*p.Level(0), 5);
  struct Case {
    int x;
    DisplayNode* expected;
  };
  // At x=25 both mask and button cover the point; at x=75 the button does but the mask does not;
  // x=250 lies in the free button (200 to 300); x=150 lies in neither.
  for (const Case& c : {Case{25, masked}, Case{75, nullptr}, Case{250, free}, Case{150, nullptr}})
    EXPECT_EQ(p.stage.HitTest(Px(c.x), Px(50)), c.expected) << c.x;
}

// A clip with pointer events is the target as a whole; its children are not visited.
TEST(HitTestTest, PointerTargetClipAndInvisibleNodes) {
  TagStream inner;
  // The sprite places shape 2 at its own depth 1, giving each clip a 100 x 100 px content area.
  inner.Tag(static_cast<int>(TagCode::PlaceObject2), Place(1, 2)).ShowFrame().End();
  MovieBuilder b;
  b.Tag(TagCode::DefineShape, DefineShape(2, Box(0, 0, 100, 100)))
      .Tag(TagCode::DefineSprite, DefineSprite(10, inner))
      .Tag(TagCode::PlaceObject2, Place(1, 10, 0, std::nullopt, {{kEventPress, 0, Mark(1)}}))
      .Tag(TagCode::PlaceObject2, Place(2, 10, 200))
      .ShowFrame();
  Player p;
  p.Start(b.Build());
  DisplayNode* target = Stage::ChildAt(*p.Level(0), 1);
  // The clip itself is returned, not the shape node inside it.
  EXPECT_EQ(p.stage.HitTest(Px(50), Px(50)), target);
  EXPECT_EQ(p.stage.HitTest(Px(250), Px(50)), nullptr) << "a clip without pointer events";
  target->visible = false;
  EXPECT_EQ(p.stage.HitTest(Px(50), Px(50)), nullptr);
  target->visible = true;
  // Rolling over and pressing raise its press event only (it has no roll-over record).
  p.stage.PointerMove(Px(50), Px(50), true);
  p.stage.queues().frame.clear();
  p.stage.PointerPress(Px(50), Px(50));
  ASSERT_EQ(p.stage.queues().frame.size(), 1u);
  EXPECT_EQ(p.stage.queues().frame[0].event, static_cast<int>(kEventPress));
  // Clip events are delivered to the clip's own timeline.
  EXPECT_EQ(p.stage.queues().frame[0].target, target->timeline);
}

// Clips that mask each other through scripts end the test instead of recursing.
TEST(HitTestTest, MutualScriptMasksTerminate) {
  TagStream inner;
  inner.Tag(static_cast<int>(TagCode::PlaceObject2), Place(1, 2)).ShowFrame().End();
  MovieBuilder b;
  b.Tag(TagCode::DefineShape, DefineShape(2, Box(0, 0, 100, 100)))
      .Tag(TagCode::DefineSprite, DefineSprite(10, inner))
      .Tag(TagCode::PlaceObject2, Place(1, 10, 0, std::nullopt, {{kEventPress, 0, Mark(1)}}))
      .Tag(TagCode::PlaceObject2, Place(2, 10, 0, std::nullopt, {{kEventPress, 0, Mark(2)}}))
      .ShowFrame();
  Player p;
  p.Start(b.Build());
  DisplayNode* a = Stage::ChildAt(*p.Level(0), 1);
  DisplayNode* c = Stage::ChildAt(*p.Level(0), 2);
  // Each clip masks the other, so deciding either one needs the other; the result must still come
  // back.
  p.stage.SetScriptMask(*a, c);
  p.stage.SetScriptMask(*c, a);
  EXPECT_EQ(p.stage.HitTest(Px(50), Px(50)), nullptr);
  EXPECT_FALSE(p.stage.ContentContains(*a, Px(50), Px(50)));
  // Unmasked, the top one wins; masked by a clip the point misses, it is skipped.
  p.stage.SetScriptMask(*a, nullptr);
  p.stage.SetScriptMask(*c, nullptr);
  EXPECT_EQ(p.stage.HitTest(Px(50), Px(50)), c);
  // Moved to 300..400 px, c no longer covers the point, so c is not hit itself and a, masked by
  // it, is skipped.
  c->matrix = Translate(Px(300), 0);
  p.stage.SetScriptMask(*a, c);
  EXPECT_EQ(p.stage.HitTest(Px(50), Px(50)), nullptr);
}

// The stage asks its tester with the point in the character's own coordinates.
TEST(HitTestTest, ShapeTesterSeesCharacterCoordinates) {
  // Records each point it is asked about and always reports a hit.
  struct Recording : ShapeHitTester {
    std::vector<std::pair<Twips, Twips>> asked;
    bool Contains(const CharacterDef&, uint16_t, Twips x, Twips y) override {
      asked.emplace_back(x, y);
      return true;
    }
    bool ContainsDrawing(const DrawingCommands&, Twips, Twips) override { return false; }
  } tester;
  MovieBuilder b;
  // Scale 2 with a (100, 10) px offset: the stage point (120, 30) px maps back to ((120-100)/2,
  // (30-10)/2) = (10, 10) px in the shape.
  Matrix scaled = Translate(Px(100), Px(10));
  scaled.a = scaled.d = 2 * kFixedOne;
  PlaceObject2Spec s;
  s.depth = 1;
  s.id = 20;
  s.matrix = scaled;
  b.Tag(TagCode::DefineShape, DefineShape(2, Box(0, 0, 10, 10)))
      .Tag(TagCode::DefineButton2, HitButton(20, 2))
      .Tag(TagCode::PlaceObject2, PlaceObject2(s))
      .ShowFrame();
  Player p;
  p.stage.set_hit_tester(&tester);
  p.Start(b.Build());
  EXPECT_NE(p.stage.HitTest(Px(120), Px(30)), nullptr);
  ASSERT_EQ(tester.asked.size(), 1u);
  EXPECT_EQ(tester.asked[0], std::make_pair(Px(10), Px(10)));
}

TEST(HitTestTest, InverseMapping) {
  Matrix singular;
  // With a zero matrix every point maps to the translation, so there is no inverse.
  singular.a = singular.d = 0;
  Twips x, y;
  EXPECT_FALSE(InverseMapPoint(singular, 1, 1, x, y));
  // With a=d=0, b=1 and c=-1 the matrix rotates by a quarter turn, so the mapping from (30, 40)
  // can be undone exactly.
  Matrix rot;  // 90 degrees
  rot.a = rot.d = 0;
  rot.b = kFixedOne;
  rot.c = -kFixedOne;
  ASSERT_TRUE(InverseMapPoint(rot, rot.MapX(30, 40), rot.MapY(30, 40), x, y));
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
}

}  // namespace
}  // namespace vesper::testing
