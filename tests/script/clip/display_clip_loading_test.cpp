// The clip a load's target path names in the display tree.
#include "script/clip/display_clip_loading.h"

#include <gtest/gtest.h>

#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

// Level 0: sprite "holder" (with sprite "inner" and a named shape "box" inside) at depth
// 1; level 1: the same movie.
std::vector<uint8_t> Tree() {
  PlaceObject2Spec inner;
  inner.depth = 1;
  inner.id = 1;
  inner.name = "inner";
  PlaceObject2Spec box;
  box.depth = 2;
  box.id = 2;
  box.name = "box";
  TagStream empty;
  empty.ShowFrame().End();
  TagStream holderBody;
  holderBody.Tag(int(TagCode::PlaceObject2), PlaceObject2(inner))
      .Tag(int(TagCode::PlaceObject2), PlaceObject2(box))
      .ShowFrame()
      .End();
  PlaceObject2Spec holder;
  holder.depth = 1;
  holder.id = 3;
  holder.name = "holder";
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(1, empty))
      .Tag(TagCode::DefineShape, DefineShape(2, Box(0, 0, 10, 10)))
      .Tag(TagCode::DefineSprite, DefineSprite(3, holderBody))
      .Tag(TagCode::PlaceObject2, PlaceObject2(holder))
      .ShowFrame();
  return b.Build();
}

TEST(FindClipNode, AbsolutePathsInSlashAndDotForms) {
  Player p;
  p.Start(Tree());
  LoadedMovie& second = p.Load(Tree(), 1);
  second.main_timeline()->Seek(0, false);
  DisplayNode* level0 = p.Level(0);
  DisplayNode* level1 = p.Level(1);
  ASSERT_NE(level0, nullptr);
  ASSERT_NE(level1, nullptr);
  DisplayNode* holder = Stage::ChildAt(*level0, 1);
  ASSERT_NE(holder, nullptr);
  DisplayNode* inner = Stage::ChildAt(*holder, 1);
  DisplayNode* holder1 = Stage::ChildAt(*level1, 1);
  struct Case {
    const char* path;
    DisplayNode* found;
  };
  const Case cases[] = {
      {"/", level0},
      {"/holder", holder},
      {"/HOLDER/Inner", inner},
      {"/holder/inner/", inner},
      {"_root.holder.inner", inner},
      {"_level0", level0},
      {"_level0/holder", holder},
      {"_level1", level1},
      {"_level1.holder", holder1},
      {"_level2", nullptr},
      {"/holder/box", nullptr},  // a shape, not a clip
      {"/missing", nullptr},
      {"holder", nullptr},  // relative paths were made absolute by the interpreter
      {"_level", nullptr},
      {"_level99999999999/holder", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(FindClipNode(p.stage, c.path), c.found) << c.path;
}

}  // namespace
}  // namespace vesper::testing
