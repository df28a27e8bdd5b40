// `vesper --headless --frames N --dump-tree`: the display tree at the end of a run.
#include <gtest/gtest.h>

#include <string>

#include "movie/button_records.h"
#include "movie/display_tag_writer.h"
#include "movie/movie_builder.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using namespace display_tags;
using testing_support::RunProgram;
using testing_support::TempPath;
using testing_support::WriteFile;

Matrix At(int xPixels, int yPixels) {
  Matrix m;
  m.tx = xPixels * kTwipsPerPixel;
  m.ty = yPixels * kTwipsPerPixel;
  return m;
}

Bytes Place(int depth, uint16_t id, Matrix m, std::optional<std::string> name = std::nullopt,
            bool move = false) {
  PlaceObject2Spec s;
  s.depth = depth;
  if (!move) s.id = id;
  s.move = move;
  s.matrix = m;
  s.name = name;
  return PlaceObject2(s);
}

// Frame 0 places an outer sprite (holding a two-frame inner sprite that moves its
// shape), a button and an imported shape; frame 1 adds a shape at depth 3; the movie
// has three frames and loops, so the fourth tick seeks back to frame 0 through a rebuild.
std::string WriteMovies() {
  MovieBuilder lib;
  lib.Tag(TagCode::DefineShape, DefineShape(7, Rect{0, 140, 0, 140}))
      .Tag(TagCode::ExportAssets, ExportAssets({{7, "star"}}))
      .ShowFrame();
  WriteFile(TempPath("dump_lib.qmv"), lib.Build());

  TagStream inner;
  inner.Tag(static_cast<int>(TagCode::PlaceObject2), Place(1, 1, At(20, 0)))
      .ShowFrame()
      .Tag(static_cast<int>(TagCode::PlaceObject2), Place(1, 0, At(40, 0), std::nullopt, true))
      .ShowFrame()
      .End();
  TagStream outer;
  outer.Tag(static_cast<int>(TagCode::PlaceObject2), Place(1, 10, At(0, 0), "inner")).ShowFrame().End();

  MovieBuilder b;
  b.Tag(TagCode::DefineShape, DefineShape(1, Rect{0, 200, 0, 200}))
      .Tag(TagCode::DefineSprite, DefineSprite(10, inner))
      .Tag(TagCode::DefineSprite, DefineSprite(11, outer))
      .Tag(TagCode::DefineButton2,
           DefineButton2(20, false,
                         {{kButtonRecordUp, 1, 1, {}, {}}, {kButtonRecordHitTest, 1, 1, {}, {}}}, {}))
      .Tag(TagCode::ImportAssets, ImportAssets("vesper_test_dump_lib.qmv", {{30, "star"}}))
      .Tag(TagCode::PlaceObject2, Place(1, 11, At(100, 100), "outer"))
      .Tag(TagCode::PlaceObject2, Place(2, 20, At(300, 0)))
      .Tag(TagCode::PlaceObject2, Place(4, 30, At(0, 300)))
      .ShowFrame()
      .Tag(TagCode::PlaceObject2, Place(3, 1, At(5, 5)))
      .ShowFrame()
      .ShowFrame();
  std::string path = TempPath("dump_main.qmv");
  WriteFile(path, b.Build());
  return path;
}

TEST(DumpTree, NestedSpritesButtonImportAndLoopBack) {
  const std::string movie = WriteMovies();
  const std::string level = "depth=0 id=65534 kind=level name=- matrix=65536,0,0,65536,0,0 cxform=0 clip=0 ratio=0\n";
  const std::string outer = "  depth=1 id=11 kind=sprite name=outer matrix=65536,0,0,65536,2000,2000 cxform=0 clip=0 ratio=0\n"
                            "    depth=1 id=10 kind=sprite name=inner matrix=65536,0,0,65536,0,0 cxform=0 clip=0 ratio=0\n";
  auto innerShape = [](int x) {
    return "      depth=1 id=1 kind=shape name=- matrix=65536,0,0,65536," + std::to_string(x * 20) +
           ",0 cxform=0 clip=0 ratio=0\n";
  };
  const std::string button = "  depth=2 id=20 kind=button name=instance1 matrix=65536,0,0,65536,6000,0 cxform=0 clip=0 ratio=0\n"
                             "    depth=3 id=1 kind=shape name=- matrix=65536,0,0,65536,0,0 cxform=0 clip=0 ratio=0\n";
  const std::string depth3 = "  depth=3 id=1 kind=shape name=- matrix=65536,0,0,65536,100,100 cxform=0 clip=0 ratio=0\n";
  const std::string star = "  depth=4 id=7 kind=shape name=- matrix=65536,0,0,65536,0,6000 cxform=0 clip=0 ratio=0\n";
  struct Case {
    int frames;
    std::string tree;
  };
  // The inner sprite steps every tick (0, 1, 0, 1...). After the loop back the outer
  // sprite is the same clip, so its inner one keeps its frame; depth 3 was not placed
  // in frame 0 and is gone.
  const Case cases[] = {
      {0, level + outer + innerShape(20) + button + star},
      {2, level + outer + innerShape(20) + button + depth3 + star},
      {3, level + outer + innerShape(40) + button + star},
  };
  for (const Case& c : cases) {
    auto r = RunProgram("vesper", "--headless --frames " + std::to_string(c.frames) + " --dump-tree " + movie);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, c.tree) << "--frames " << c.frames;
  }
}

TEST(DumpTree, FormatIsDocumentedInHelp) {
  auto r = RunProgram("vesper", "--help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.output.find("depth=D id=ID kind=KIND name=NAME|- matrix=A,B,C,D,TX,TY"), std::string::npos)
      << r.output;
}

}  // namespace
}  // namespace vesper
