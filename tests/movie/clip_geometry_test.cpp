// The stored transform of clip objects and the node geometry scripts see.
#include "movie/clip_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "movie/timeline_reader.h"  // DisplayNode owns its timeline

namespace vesper {
namespace {

constexpr Fixed16 kOne = kFixedOne;

TEST(StoredTransform, TakesScalesAndAnglesFromTheMatrix) {
  struct Case {
    Matrix m;
    double xscale, yscale, rotation;
  };
  const Case cases[] = {
      {Matrix{}, 100, 100, 0},
      {Matrix{kOne / 2, 0, 0, 2 * kOne, 0, 0}, 50, 200, 0},
      {Matrix{0, kOne, -kOne, 0, 0, 0}, 100, 100, 90},      // turned a quarter
      {Matrix{-kOne, 0, 0, kOne, 0, 0}, 100, 100, 180},     // mirrored in x: angle, not sign
  };
  for (const Case& c : cases) {
    StoredTransform t = StoredTransform::FromMatrix(c.m);
    EXPECT_DOUBLE_EQ(t.xscale, c.xscale);
    EXPECT_DOUBLE_EQ(t.yscale, c.yscale);
    EXPECT_NEAR(t.rotation, c.rotation, 1.0 / 65536);
  }
}

TEST(StoredTransform, RebuildsTheMatrixFromWrittenValues) {
  StoredTransform t;
  t.xscale = 50;
  Matrix m{kOne, 0, 0, kOne, 100, 200};
  t.ApplyTo(m);
  EXPECT_EQ(m, (Matrix{kOne / 2, 0, 0, kOne, 100, 200}));  // translation untouched

  t = StoredTransform{};
  t.rotation = 270;
  t.ApplyTo(m);
  EXPECT_EQ(m, (Matrix{0, -kOne, kOne, 0, 100, 200}));
  EXPECT_DOUBLE_EQ(NormalizedRotation(t.rotation), -90);

  t.rotation = 30;
  t.ApplyTo(m);
  EXPECT_NEAR(m.a, 0.8660254 * kOne, 1);
  EXPECT_NEAR(m.b, 0.5 * kOne, 1);
  EXPECT_NEAR(m.c, -0.5 * kOne, 1);
  EXPECT_NEAR(m.d, 0.8660254 * kOne, 1);
}

TEST(StoredTransform, KeepsATimelineSkewWhenRotated) {
  // The y column leans 45 degrees off the perpendicular.
  Matrix skewed{kOne, 0, kOne, kOne, 0, 0};
  StoredTransform t = StoredTransform::FromMatrix(skewed);
  t.rotation = 90;
  Matrix m = skewed;
  t.ApplyTo(m);
  EXPECT_NEAR(ColumnAngleDegrees(m.a, m.b), 90, 1e-3);
  // The angle between the columns is the same as before the turn.
  double before = ColumnAngleDegrees(skewed.c, skewed.d) - ColumnAngleDegrees(skewed.a, skewed.b);
  double after = ColumnAngleDegrees(m.c, m.d) - ColumnAngleDegrees(m.a, m.b);
  EXPECT_NEAR(after, before, 1e-3);
}

TEST(StoredTransform, SurvivesHugeAndNonFiniteValues) {
  StoredTransform t;
  t.xscale = 1e300;
  t.yscale = -1e300;
  t.rotation = 1e30;
  Matrix m;
  t.ApplyTo(m);  // saturates instead of overflowing
  EXPECT_EQ(m.tx, 0);
  t.rotation = std::numeric_limits<double>::infinity();
  t.ApplyTo(m);
}

TEST(NormalizedRotation, FoldsIntoHalfTurns) {
  const std::pair<double, double> cases[] = {{270, -90}, {-270, 90}, {540, 180}, {180, 180},
                                             {-180, -180}, {725, 5},  {-725, -5}, {0, 0}};
  for (auto [in, out] : cases) EXPECT_DOUBLE_EQ(NormalizedRotation(in), out) << in;
}

TEST(Version4Transform, ScalesKeepTheColumnAngleAndIgnoreTinyChanges) {
  Matrix m{0, kOne, -kOne, 0, 0, 0};  // a quarter turn
  SetMatrixXScaleV4(m, 200);
  EXPECT_EQ(m.a, 0);
  EXPECT_EQ(m.b, 2 * kOne);
  EXPECT_DOUBLE_EQ(MatrixXScaleV4(m), 200);
  // 16 units of 16.16 or less is not a change.
  SetMatrixXScaleV4(m, 200 + 16 * 100.0 / 65536);
  EXPECT_EQ(m.b, 2 * kOne);
  SetMatrixYScaleV4(m, 50);
  EXPECT_EQ(m.c, -kOne / 2);
  // A zero column gets its length along its own axis.
  Matrix flat{0, 0, 0, 0, 0, 0};
  SetMatrixXScaleV4(flat, 100);
  SetMatrixYScaleV4(flat, 100);
  EXPECT_EQ(flat, Matrix{});
  // The read is capped at 21474836 in 16.16.
  Matrix big{INT32_MAX, 0, 0, kOne, 0, 0};
  EXPECT_DOUBLE_EQ(MatrixXScaleV4(big), 21474836 * 100.0 / 65536);
}

TEST(Version4Transform, RotationTurnsBothColumnsTogether) {
  Matrix m{2 * kOne, 0, kOne, kOne, 0, 0};  // x column length 2, skewed y column
  SetMatrixRotationV4(m, 90);
  EXPECT_EQ(m.a, 0);
  EXPECT_EQ(m.b, 2 * kOne);
  EXPECT_EQ(m.c, -kOne);
  EXPECT_EQ(m.d, kOne);
}

// A sprite holding a 100 x 50 pixel shape at (10, 20), itself scaled by 2 and moved.
struct Tree {
  std::shared_ptr<CharacterDef> sprite = std::make_shared<CharacterDef>();
  std::shared_ptr<CharacterDef> shape = std::make_shared<CharacterDef>();
  DisplayNode parent, clip, child;
  Tree() {
    sprite->kind = CharacterKind::Sprite;
    shape->kind = CharacterKind::Shape;
    shape->bounds = Rect{0, 2000, 0, 1000};
    clip.character = sprite;
    clip.parent = &parent;
    clip.matrix = Matrix{2 * kOne, 0, 0, 2 * kOne, 400, 600};
    parent.firstChild = &clip;
    child.character = shape;
    child.parent = &clip;
    child.matrix.tx = 200;
    child.matrix.ty = 400;
    clip.firstChild = &child;
  }
};

TEST(SubtreeBounds, MapsEveryDescendantIntoTheWantedSpace) {
  Tree t;
  EXPECT_EQ(SubtreeBounds(t.clip, Matrix{}), (Rect{200, 2200, 400, 1400}));
  EXPECT_EQ(SubtreeBounds(t.clip, t.clip.matrix), (Rect{800, 4800, 1400, 3400}));
  DisplayNode empty;
  empty.character = t.sprite;
  EXPECT_TRUE(SubtreeBounds(empty, Matrix{}).IsEmpty());
}

TEST(NodeToStage, ComposesAncestorsAndInverts) {
  Tree t;
  t.parent.matrix.tx = 1000;
  Matrix toStage = NodeToStage(t.child);
  EXPECT_EQ(toStage.MapX(0, 0), 1000 + 400 + 2 * 200);
  Matrix back;
  ASSERT_TRUE(InvertMatrix(toStage, back));
  EXPECT_EQ(back.MapX(toStage.MapX(123, 456), toStage.MapY(123, 456)), 123);
  EXPECT_EQ(back.MapY(toStage.MapX(123, 456), toStage.MapY(123, 456)), 456);
  EXPECT_FALSE(InvertMatrix(Matrix{0, 0, 0, 0, 5, 5}, back));
}

}  // namespace
}  // namespace vesper
