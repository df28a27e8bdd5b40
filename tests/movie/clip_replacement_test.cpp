// Loading a movie into a clip: the empty clip that holds the place while the request
// runs and the loaded movie's root that then takes it keep what the clip had, the loaded
// movie plays as bytes arrive, and it leaves the stage with its node.
#include <gtest/gtest.h>

#include "movie/clip_replacement.h"
#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

constexpr uint32_t kLoadAndData = kEventLoad | kEventData;

// Level 0 holds a named sprite at depth 3 with a matrix, colour transform, ratio, clip
// depth and clip actions.
std::vector<uint8_t> HostMovie() {
  TagStream body;
  body.ShowFrame().End();
  PlaceObject2Spec holder;
  holder.depth = 3;
  holder.id = 1;
  holder.matrix = Translate(200, 300);
  ColorXform cx = ColorXform::Identity();
  cx.flags = ColorXform::kHasAdd;
  cx.rAdd = 40;
  holder.colorXform = cx;
  holder.ratio = 7;
  holder.name = "holder";
  holder.clipDepth = 9;
  holder.clipActions = {ClipActionSpec{kLoadAndData, 0, {0x00}}};
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(1, body)).Tag(TagCode::PlaceObject2, PlaceObject2(holder)).ShowFrame();
  return b.Build();
}

// A movie of `frames` frames, each showing one shape at depth 1.
std::vector<uint8_t> ChildMovie(int frames) {
  MovieBuilder b;
  b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 10, 10)));
  PlaceObject2Spec shape;
  shape.depth = 1;
  shape.id = 1;
  b.Tag(TagCode::PlaceObject2, PlaceObject2(shape));
  for (int i = 0; i < frames; ++i) b.ShowFrame();
  return b.Build();
}

void ExpectKeeps(const DisplayNode& n, uint16_t id) {
  ASSERT_NE(n.character, nullptr);
  EXPECT_EQ(n.character->id, id);
  EXPECT_EQ(n.depth, 3);
  EXPECT_EQ(n.name, "holder");
  EXPECT_EQ(n.matrix.tx, 200);
  EXPECT_EQ(n.matrix.ty, 300);
  EXPECT_EQ(n.colorXform.rAdd, 40);
  EXPECT_EQ(n.ratio, 7);
  EXPECT_EQ(n.clipDepth, 9);
  EXPECT_TRUE(n.scriptDetached);
  ASSERT_NE(n.timeline, nullptr);
  EXPECT_EQ(n.timeline->clip_events().HandledEvents(), kLoadAndData);
}

TEST(ClipReplacementTest, EmptyClipThenLoadedMovieKeepThePlacement) {
  Player p;
  p.Start(HostMovie());
  DisplayNode* holder = Stage::ChildAt(*p.Level(0), 3);
  ASSERT_NE(holder, nullptr);
  holder->scriptDetached = true;  // a script moved it

  DisplayNode* empty = ReplaceWithEmptyClip(p.stage, *holder);
  ASSERT_NE(empty, nullptr);
  ExpectKeeps(*empty, kEmptyClipId);
  EXPECT_EQ(empty->timeline->frame_count(), 0);

  auto movie = std::make_shared<LoadedMovie>();
  std::weak_ptr<LoadedMovie> watch = movie;
  DisplayNode* root = ReplaceWithLoadedMovie(p.stage, *empty, movie);
  ASSERT_NE(root, nullptr);
  ExpectKeeps(*root, kLoadedMovieRootId);
  EXPECT_EQ(root->kind(), CharacterKind::LoadedMovieRoot);
  EXPECT_EQ(root->timeline, movie->main_timeline());
  EXPECT_EQ(Stage::ChildAt(*p.Level(0), 3), root) << "one node at the depth";

  // Bytes arrive after the root is in place; ticks step it into its frames.
  std::vector<uint8_t> bytes = ChildMovie(2);
  movie->PushBytes(bytes.data(), bytes.size());
  movie->FinishLoading();
  p.Tick();
  ASSERT_NE(root->firstChild, nullptr);
  EXPECT_EQ(root->firstChild->character->id, 1);
  EXPECT_EQ(root->timeline->frame_count(), 2);

  // The node keeps the movie alive; removing the node lets it go, and with it its
  // timeline.
  movie.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(p.stage.RemoveNode(*p.Level(0), 3));
  EXPECT_TRUE(watch.expired());
  p.Tick();
}

// While the loader still holds the movie, a removed root's movie stops stepping.
TEST(ClipReplacementTest, RemovedRootsMovieStopsEvenWhileStillHeld) {
  Player p;
  p.Start(HostMovie());
  auto movie = std::make_shared<LoadedMovie>();
  ASSERT_NE(ReplaceWithLoadedMovie(p.stage, *Stage::ChildAt(*p.Level(0), 3), movie), nullptr);
  EXPECT_TRUE(p.stage.RemoveNode(*p.Level(0), 3));
  EXPECT_EQ(movie->main_timeline(), nullptr);
  std::vector<uint8_t> bytes = ChildMovie(1);
  movie->PushBytes(bytes.data(), bytes.size());
  p.Tick();
  EXPECT_EQ(p.Level(0)->firstChild, nullptr);
}

// A clip loaded twice: the second empty clip must not belong to the first loaded movie,
// which goes with the node it replaces.
TEST(ClipReplacementTest, LoadingAgainReplacesTheLoadedRoot) {
  Player p;
  p.Start(HostMovie());
  auto first = std::make_shared<LoadedMovie>();
  std::vector<uint8_t> bytes = ChildMovie(1);
  first->PushBytes(bytes.data(), bytes.size());
  first->FinishLoading();
  DisplayNode* root = ReplaceWithLoadedMovie(p.stage, *Stage::ChildAt(*p.Level(0), 3), first);
  ASSERT_NE(root, nullptr);
  std::weak_ptr<LoadedMovie> watch = first;
  first.reset();
  DisplayNode* empty = ReplaceWithEmptyClip(p.stage, *root);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(empty->character->owner, &p.Level(0)->timeline->root_movie());
  p.Tick();
  EXPECT_EQ(empty->firstChild, nullptr);
}

// Level roots have no parent clip to take their place: they are unloaded instead.
TEST(ClipReplacementTest, LevelRootsAreNotReplaced) {
  Player p;
  p.Start(HostMovie());
  EXPECT_EQ(ReplaceWithEmptyClip(p.stage, *p.Level(0)), nullptr);
  EXPECT_EQ(ReplaceWithLoadedMovie(p.stage, *p.Level(0), std::make_shared<LoadedMovie>()), nullptr);
}

}  // namespace
}  // namespace vesper::testing
