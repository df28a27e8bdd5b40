#include <gtest/gtest.h>

#include "movie/clip_actions.h"
#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;


Bytes Place2(int depth, std::optional<uint16_t> id, std::optional<Matrix> m = std::nullopt) {
  PlaceObject2Spec s;
  s.depth = depth;
  s.id = id;
  s.matrix = m;
  return PlaceObject2(s);
}

TagStream OneFrame() {
  TagStream t;
  t.ShowFrame().End();
  return t;
}

// A second placement at an occupied depth: refused when the occupant's movie is version
// 6 or more; a version-5 movie keeps both, the newer in front.
TEST(PlaceNodeTest, OccupiedDepthFollowsTheOccupantsVersion) {
  struct Case {
    int version;
    std::vector<int> idsAtDepth1;  // in list order
  };
  for (const Case& c : {Case{6, {1}}, Case{5, {2, 1}}}) {
    MovieBuilder::Options o;
    o.version = c.version;
    MovieBuilder b(o);
    b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 10, 10)))
        .Tag(TagCode::DefineShape, DefineShape(2, Box(0, 0, 10, 10)))
        .Tag(TagCode::PlaceObject2, Place2(1, 1))
        .Tag(TagCode::PlaceObject2, Place2(1, 2))
        .ShowFrame();
    Player p;
    p.Start(b.Build());
    std::vector<int> ids;
    for (DisplayNode* n = p.Level(0)->firstChild; n; n = n->next) ids.push_back(n->character->id);
    EXPECT_EQ(ids, c.idsAtDepth1) << "version " << c.version;
  }
}

// PlaceObject2 moves: the character changes only between compatible kinds, but matrix,
// colour transform and ratio always apply.
TEST(MoveNodeTest, CharacterChangeNeedsCompatibleKinds) {
  struct Case {
    const char* what;
    uint16_t placed, movedTo;
    uint16_t expectedId;
  };
  const Case cases[] = {
      {"shape to shape", 1, 2, 2},
      {"shape to sprite", 1, 10, 1},
      {"sprite to shape", 10, 1, 10},
  };
  for (const Case& c : cases) {
    MovieBuilder b;
    b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 10, 10)))
        .Tag(TagCode::DefineShape, DefineShape(2, Box(0, 0, 20, 20)))
        .Tag(TagCode::DefineSprite, DefineSprite(10, OneFrame()))
        .Tag(TagCode::PlaceObject2, Place2(4, c.placed))
        .ShowFrame();
    PlaceObject2Spec move;
    move.depth = 4;
    move.move = true;
    move.id = c.movedTo;
    move.matrix = Translate(100, 200);
    ColorXform cx;
    cx.flags = ColorXform::kHasAdd;
    cx.rAdd = 50;
    move.colorXform = cx;
    move.ratio = 7;
    b.Tag(TagCode::PlaceObject2, PlaceObject2(move)).ShowFrame();
    Player p;
    TimelineReader& t = p.Start(b.Build());
    t.StepTo(1);
    DisplayNode* n = Stage::ChildAt(*p.Level(0), 4);
    ASSERT_NE(n, nullptr) << c.what;
    EXPECT_EQ(n->character->id, c.expectedId) << c.what;
    EXPECT_EQ(n->matrix, Translate(100, 200)) << c.what;
    EXPECT_EQ(n->colorXform.rAdd, 50) << c.what;
    EXPECT_EQ(n->ratio, 7) << c.what;
  }
}

TEST(MoveNodeTest, ScriptDetachedNodeIgnoresTheTimeline) {
  MovieBuilder b;
  b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 10, 10)))
      .Tag(TagCode::PlaceObject2, Place2(2, 1, Translate(10, 10)))
      .ShowFrame();
  PlaceObject2Spec move;
  move.depth = 2;
  move.move = true;
  move.matrix = Translate(500, 500);
  b.Tag(TagCode::PlaceObject2, PlaceObject2(move)).ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  DisplayNode* n = Stage::ChildAt(*p.Level(0), 2);
  n->scriptDetached = true;  // as a script drag does
  t.StepTo(1);
  EXPECT_EQ(n->matrix, Translate(10, 10));
}

// A clip with an unload handler waits at -(depth + 1) until the action run is over.
TEST(RemoveNodeTest, UnloadHandlerDefersRemovalToNegativeDepth) {
  for (bool withHandler : {true, false}) {
    PlaceObject2Spec s;
    s.depth = 3;
    s.id = 10;
    if (withHandler) s.clipActions.push_back({kEventUnload, 0, Mark(0x44)});
    s.clipActions.push_back({kEventEnterFrame, 0, Mark(0x22)});
    MovieBuilder b;
    b.Tag(TagCode::DefineSprite, DefineSprite(10, OneFrame()))
        .Tag(TagCode::PlaceObject2, PlaceObject2(s))
        .ShowFrame()
        .Tag(TagCode::RemoveObject2, RemoveObject2(3))
        .ShowFrame();
    Player p;
    TimelineReader& t = p.Start(b.Build());
    DisplayNode* clip = Stage::ChildAt(*p.Level(0), 3);
    ASSERT_NE(clip, nullptr);
    p.stage.RaiseClipEvent(*clip->timeline, kEventEnterFrame, QueueId::Frame);
    p.stage.queues().frame.clear();
    p.stage.RaiseClipEvent(*clip->timeline, kEventEnterFrame, QueueId::Frame);
    t.StepTo(1);
    if (withHandler) {
      EXPECT_EQ(Stage::ChildAt(*p.Level(0), -4), clip);
      // Its frame actions went; the unload handler stays queued.
      EXPECT_EQ(Marks(p.stage.queues().frame), std::vector<int>{0x44});
      EXPECT_TRUE(p.stage.has_deferred_removals());
      p.stage.RunActionQueues(nullptr);
    }
    EXPECT_EQ(p.Level(0)->firstChild, nullptr) << "handler " << withHandler;
    EXPECT_TRUE(p.stage.queues().frame.empty());
  }
}

TEST(PlaceNodeTest, UnnamedClipsAreNumberedInstances) {
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(10, OneFrame()))
      .Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 10, 10)))
      .Tag(TagCode::PlaceObject2, Place2(1, 10))
      .Tag(TagCode::PlaceObject2, Place2(2, 1));
  PlaceObject2Spec named;
  named.depth = 3;
  named.id = 10;
  named.name = "hero";
  b.Tag(TagCode::PlaceObject2, PlaceObject2(named))
      .Tag(TagCode::PlaceObject2, Place2(4, 10))
      .Tag(TagCode::PlaceObject2, Place2(5, 10))
      .ShowFrame();
  Player p;
  p.Start(b.Build());
  std::vector<std::string> names;
  for (DisplayNode* n = p.Level(0)->firstChild; n; n = n->next) names.push_back(n->hasName ? n->name : "-");
  EXPECT_EQ(names, (std::vector<std::string>{"instance1", "-", "hero", "instance2", "instance3"}));
}

TEST(BackgroundTest, FirstColourStaysUntilAStrongerOne) {
  MovieBuilder b;
  b.SetBackgroundColor({10, 20, 30, 255}).ShowFrame().SetBackgroundColor({200, 0, 0, 255}).ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  t.StepTo(1);
  EXPECT_EQ(p.stage.background(), (RGBA{10, 20, 30, 255}));
  EXPECT_TRUE(p.stage.SetBackground({1, 2, 3, 255}, 2));
  EXPECT_FALSE(p.stage.SetBackground({4, 5, 6, 255}, 2));
  p.stage.ForgetWeakBackground();  // priority 2 survives a new movie
  EXPECT_FALSE(p.stage.SetBackground({4, 5, 6, 255}, 1));
}

// Sprites that place themselves, directly or through each other, stop at the nesting
// limit; one that places itself twice is stopped by the node cap.
TEST(PlaceNodeTest, SelfPlacingSpritesStop) {
  struct Case {
    const char* what;
    int copiesPerFrame;
    bool throughEachOther;
  };
  for (const Case& c : {Case{"direct", 1, false}, Case{"mutual", 1, true}, Case{"twice", 2, false}}) {
    MovieBuilder b;
    TagStream s1, s2;
    for (int i = 0; i < c.copiesPerFrame; ++i)
      s1.Tag(static_cast<int>(TagCode::PlaceObject2), Place2(1 + i, c.throughEachOther ? 11 : 10));
    s1.ShowFrame().End();
    s2.Tag(static_cast<int>(TagCode::PlaceObject2), Place2(1, 10)).ShowFrame().End();
    // The inner sprite is defined first so the outer one can name it.
    b.Tag(TagCode::DefineSprite, DefineSprite(10, s1))
        .Tag(TagCode::DefineSprite, DefineSprite(11, s2))
        .Tag(TagCode::PlaceObject2, Place2(1, 10))
        .ShowFrame();
    Player p;
    p.stage.set_node_limit(5000);
    p.Start(b.Build());
    int depth = 0;
    for (DisplayNode* n = p.Level(0); n; n = n->firstChild) ++depth;
    EXPECT_LE(depth, Stage::kMaxNesting + 1) << c.what;
    EXPECT_LE(p.stage.node_count(), 5000) << c.what;
    EXPECT_EQ(p.host.fatalErrors, 0) << c.what;
    p.Tick();  // stepping every timeline once still works
  }
}

// Removing a node forgets it everywhere the player keeps it.
TEST(RemoveNodeTest, ClearsEveryReferenceToTheNode) {
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(10, OneFrame()))
      .Tag(TagCode::DefineButton2, DefineButton2(20, false, {}, {}))
      .Tag(TagCode::PlaceObject2, Place2(1, 10))
      .Tag(TagCode::PlaceObject2, Place2(2, 20))
      .Tag(TagCode::PlaceObject2, Place2(3, 10))
      .ShowFrame()
      .Tag(TagCode::RemoveObject2, RemoveObject2(1))
      .Tag(TagCode::RemoveObject2, RemoveObject2(2))
      .ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  DisplayNode* clip = Stage::ChildAt(*p.Level(0), 1);
  DisplayNode* button = Stage::ChildAt(*p.Level(0), 2);
  DisplayNode* other = Stage::ChildAt(*p.Level(0), 3);
  p.stage.DoTransition(*button, 0);
  ASSERT_EQ(p.stage.tracked_button(), button);
  p.stage.focus = clip;
  p.stage.saved_focus = button;
  p.stage.dragged = clip;
  p.stage.SetScriptMask(*other, clip);
  p.stage.SetHitArea(*other, clip);
  t.StepTo(1);
  EXPECT_EQ(p.stage.tracked_button(), nullptr);
  EXPECT_EQ(p.stage.focus, nullptr);
  EXPECT_EQ(p.stage.saved_focus, nullptr);
  EXPECT_EQ(p.stage.dragged, nullptr);
  EXPECT_EQ(other->scriptMask, nullptr);
  EXPECT_EQ(other->hitArea, nullptr);
  EXPECT_EQ(p.stage.HitTest(0, 0), nullptr);
}

// FreeCharacter unlinks the id, but a node showing the character keeps it.
TEST(DictionaryTest, FreedCharacterStaysWithTheNodeShowingIt) {
  MovieBuilder b;
  b.Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 10, 10)))
      .Tag(TagCode::PlaceObject2, Place2(1, 1))
      .ShowFrame()
      .Tag(TagCode::FreeCharacter, FreeCharacter(1))
      .Tag(TagCode::DefineShape, DefineShape(1, Box(0, 0, 99, 99)))
      .ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  DisplayNode* n = Stage::ChildAt(*p.Level(0), 1);
  t.StepTo(1);
  EXPECT_EQ(n->character->bounds, Box(0, 0, 10, 10));
  EXPECT_EQ(p.movies[0]->characters().dictionary.Find(1)->bounds, Box(0, 0, 99, 99));
}

TEST(DictionaryTest, FirstDefinitionWinsAndAliasesResolve) {
  LoadedMovie owner, other;
  CharacterDictionary dict;
  auto first = dict.Add(&owner, 300, CharacterKind::Shape);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(dict.Add(&owner, 300, CharacterKind::Sprite), nullptr);
  dict.Add(&owner, 300 + 128, CharacterKind::Sprite);  // same bucket
  auto target = std::make_shared<CharacterDef>();
  target->owner = &other;
  target->kind = CharacterKind::Button;
  dict.Add(&owner, 5, CharacterKind::ImportAlias)->aliasOf = target;
  EXPECT_EQ(dict.Find(300), first);
  EXPECT_EQ(dict.Find(428)->kind, CharacterKind::Sprite);
  EXPECT_EQ(dict.Find(5), target);
  EXPECT_EQ(dict.FindOwn(5)->kind, CharacterKind::ImportAlias);
  EXPECT_EQ(dict.RemoveAll(300), 1);
  EXPECT_EQ(dict.Find(300), nullptr);
  EXPECT_NE(dict.Find(428), nullptr);
}

TEST(PlaceNodeTest, PlacementWithoutCharacterIsFatal) {
  MovieBuilder b;
  PlaceObject2Spec s;
  s.depth = 1;  // neither move nor character
  b.Tag(TagCode::PlaceObject2, PlaceObject2(s)).ShowFrame();
  Player p;
  p.Start(b.Build());
  EXPECT_TRUE(p.stage.fatal_error());
  EXPECT_EQ(p.host.fatalErrors, 1);
}

TEST(PlaceNodeTest, UndefinedCharacterDropsThePlacement) {
  MovieBuilder b;
  b.Tag(TagCode::PlaceObject, PlaceObject(99, 1, Matrix{}))
      .Tag(TagCode::PlaceObject2, Place2(2, 98))
      .ShowFrame();
  Player p;
  p.Start(b.Build());
  EXPECT_EQ(p.Level(0)->firstChild, nullptr);
  EXPECT_FALSE(p.stage.fatal_error());
}

// The event flags are 16 bits wide below version 6 and 32 bits from version 6.
TEST(ClipActionsTest, FlagWidthFollowsThePlacingVersion) {
  for (int version : {5, 6}) {
    PlaceObject2Spec s;
    s.version = version;
    s.clipActions = {{kEventLoad | kEventEnterFrame, 0, Mark(1)},
                     {kEventKeyPress | kEventPress, 13, Mark(2)}};
    if (version == 5) s.clipActions[1].events = kEventPress;  // key press needs 32 bits
    Bytes body = PlaceObject2(s);
    // Skip flags byte and depth: the records start right after.
    MovieBuffer buf = MovieBuffer::FromBytes(body);
    ClipEventTable t = ReadClipActions(buf, 3, static_cast<MoviePos>(body.size()), version);
    ASSERT_EQ(t.records.size(), 2u) << version;
    EXPECT_EQ(t.records[0].events, kEventLoad | kEventEnterFrame);
    EXPECT_EQ(buf.data()[t.records[0].actions], 1);
    EXPECT_EQ(buf.data()[t.records[1].actions], 2);
    if (version == 6) {
      EXPECT_EQ(t.records[1].keyCode, 13);
    }
  }
}

TEST(ClipActionsTest, RecordRunningPastTheTagEndsTheList) {
  PlaceObject2Spec s;
  s.clipActions = {{kEventLoad, 0, Mark(1)}, {kEventUnload, 0, Bytes(40, 7)}};
  Bytes body = PlaceObject2(s);
  MovieBuffer buf = MovieBuffer::FromBytes(body);
  ClipEventTable t = ReadClipActions(buf, 3, static_cast<MoviePos>(body.size()) - 30, 6);
  EXPECT_EQ(t.records.size(), 1u);
}

}  // namespace
}  // namespace vesper::testing

namespace vesper::testing {
namespace {

using namespace display_tags;

// Script-side operations: swapping depths detaches both clips from the timeline;
// a duplicate carries the clip actions and replaces what was at its depth.
TEST(ScriptOpsTest, SwapDepthsAndDuplicateClip) {
  TagStream body;
  body.ShowFrame().End();
  PlaceObject2Spec withActions;
  withActions.depth = 1;
  withActions.id = 10;
  withActions.clipActions = {{kEventLoad, 0, Mark(0x31)}};
  PlaceObject2Spec plain;
  plain.depth = 2;
  plain.id = 10;
  MovieBuilder b;
  b.Tag(TagCode::DefineSprite, DefineSprite(10, body))
      .Tag(TagCode::PlaceObject2, PlaceObject2(withActions))
      .Tag(TagCode::PlaceObject2, PlaceObject2(plain))
      .ShowFrame();
  Player p;
  p.Start(b.Build());
  DisplayNode& level = *p.Level(0);
  DisplayNode* a = Stage::ChildAt(level, 1);
  DisplayNode* c = Stage::ChildAt(level, 2);
  EXPECT_TRUE(p.stage.SwapDepths(level, 1, level, 2));
  EXPECT_EQ(Stage::ChildAt(level, 2), a);
  EXPECT_EQ(Stage::ChildAt(level, 1), c);
  EXPECT_TRUE(a->scriptDetached && c->scriptDetached);
  EXPECT_TRUE(p.stage.SwapDepths(level, 2, level, 20000));  // to a free depth
  EXPECT_EQ(Stage::ChildAt(level, 20000), a);

  p.stage.queues().frame.clear();
  DisplayNode* copy = p.stage.DuplicateClip(*a, "copy", 1);  // replaces c
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Stage::ChildAt(level, 1), copy);
  EXPECT_EQ(copy->name, "copy");
  EXPECT_EQ(copy->ratio, 0xFFFF);
  EXPECT_EQ(copy->timeline->clip_events().records.size(), 1u);
  EXPECT_EQ(Marks(p.stage.queues().frame), std::vector<int>{0x31});
  EXPECT_EQ(p.stage.node_count(), 3);  // level, a, copy
}

}  // namespace
}  // namespace vesper::testing

namespace vesper::testing {
namespace {

// A movie that places character 65534, the id of the entries the player makes for level
// roots, places nothing (an undefined character), and the stage tears
// its level down safely whichever goes first: the level or the whole tree.
TEST(PlaceNodeTest, TheLevelRootEntryIsNotReachableFromTags) {
  for (bool detachFirst : {true, false}) {
    MovieBuilder b;
    b.Tag(TagCode::PlaceObject2, Place2(1, kLevelRootId)).ShowFrame();
    auto p = std::make_unique<Player>();
    p->Start(b.Build());
    ASSERT_NE(p->Level(0), nullptr);
    EXPECT_EQ(p->Level(0)->firstChild, nullptr) << p->Tree();
    EXPECT_EQ(p->Level(0)->timeline, p->movies[0]->main_timeline());
    if (detachFirst) {
      p->stage.DetachLevel(*p->movies[0]);
      p->stage.Reset();
    } else {
      p->stage.Reset();
      p->stage.DetachLevel(*p->movies[0]);
    }
    EXPECT_EQ(p->stage.root().firstChild, nullptr);
    p.reset();
  }
}

// A movie's main timeline is shown by one node at most: a second root placed for the
// same timeline is refused, so tearing down either node cannot leave the other pointing
// at a destroyed timeline.
TEST(PlaceNodeTest, AMainTimelineHasOneRootNode) {
  MovieBuilder b;
  b.ShowFrame();
  Player p;
  TimelineReader& main = p.Start(b.Build());
  DisplayNode* level = p.Level(0);
  ASSERT_NE(level, nullptr);
  auto entry = std::make_shared<CharacterDef>();
  entry->owner = p.movies[0].get();
  entry->id = kLevelRootId;
  entry->kind = CharacterKind::LevelRoot;
  entry->runtime = true;
  entry->rootMovie = p.movies[0].get();
  PlaceInfo info;
  info.character = entry;
  info.depth = 5;
  info.source = &main;
  info.flags = kPlaceCharacter;
  EXPECT_EQ(p.stage.PlaceNode(*level, info), nullptr);
  EXPECT_EQ(main.node(), level);
}

}  // namespace
}  // namespace vesper::testing
