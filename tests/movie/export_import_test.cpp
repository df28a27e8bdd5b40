/*
 * Checks that a movie importing characters by name from a library file gets the library's exported
 * characters under its own ids, keeps its own definition when an id collides, and skips names the
 * library does not export. It also checks that the library's init action is queued once, and only
 * for version 6 importers. Library and importer movies are built with MovieBuilder, and library
 * files are written to the test temp directory. A LocalLibraryLoader is set as the stage's library
 * provider before loading. Unreadable libraries and libraries that import each other must not stop
 * or hang the importer.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "movie/export_import.h"
#include "movie/library_loader.h"
#include "movie/display_fixture.h"

namespace vesper::testing {
namespace {

using namespace display_tags;

// The "display_" prefix is part of the file name, so the relative URL "display_library.qmv" names
// the file written here as "library.qmv".
std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = ::testing::TempDir() + "/display_" + name;
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  return path;
}

// Only depth and character id are set, so the character is placed with the spec's default matrix.
Bytes Place(int depth, uint16_t id) {
  PlaceObject2Spec s;
  s.depth = depth;
  s.id = id;
  return PlaceObject2(s);
}

// A library exporting shape 5 as "box" and shape 6 as "own", with one init action.
std::vector<uint8_t> Library(int version) {
  // Id 99 is exported as "undefined" but never defined, so looking that name up must fail; the
  // init action is attached to sprite 7 and carries mark 0x77.
  MovieBuilder::Options o;
  o.version = version;
  MovieBuilder b(o);
  TagStream body;
  body.ShowFrame().End();
  b.Tag(TagCode::DefineShape, DefineShape(5, Box(0, 0, 5, 5)))
      .Tag(TagCode::DefineShape, DefineShape(6, Box(0, 0, 6, 6)))
      .Tag(TagCode::DefineSprite, DefineSprite(7, body))
      .Tag(TagCode::ExportAssets, ExportAssets({{5, "box"}, {6, "own"}, {99, "undefined"}}))
      .Tag(TagCode::DoInitAction, DoInitAction(7, Mark(0x77)))
      .ShowFrame();
  return b.Build();
}

// Shape 2 is defined before the import maps "own" onto id 2, so that id collides; "missing" is not
// in the library's export list. Two frames let the timeline step to frame 1 and loop back to frame
// 0.
std::vector<uint8_t> Importer(int version, const std::string& url) {
  MovieBuilder::Options o;
  o.version = version;
  MovieBuilder b(o);
  b.Tag(TagCode::DefineShape, DefineShape(2, Box(0, 0, 2, 2)))
      .Tag(TagCode::ImportAssets, ImportAssets(url, {{1, "box"}, {2, "own"}, {3, "missing"}}))
      .Tag(TagCode::PlaceObject2, Place(1, 1))
      .Tag(TagCode::PlaceObject2, Place(2, 2))
      .ShowFrame()
      .ShowFrame();
  return b.Build();
}

TEST(ImportTest, ImportsExportsAndKeepsTheImportersOwnCharacters) {
  std::string lib = WriteTemp("library.qmv", Library(6));
  LocalLibraryLoader loader;
  Player p;
  p.stage.set_library_provider(&loader);
  // A relative URL resolves against the importer's own location.
  LoadedMovie& movie = p.Load(Importer(6, "display_library.qmv"));
  // Set before the first Seek, which reads frame 0 and its import tag, so the relative URL
  // resolves inside the temp directory.
  movie.characters().url = ::testing::TempDir() + "/main.qmv";
  TimelineReader& t = *movie.main_timeline();
  t.Seek(0, false);
  ASSERT_EQ(loader.size(), 1);
  CharacterDictionary& dict = movie.characters().dictionary;
  // Imported id 1 belongs to the library and has shape 5's 5 x 5 bounds.
  EXPECT_EQ(dict.Find(1)->owner, loader.LibraryAt(0));
  EXPECT_EQ(dict.Find(1)->bounds, Box(0, 0, 5, 5));
  EXPECT_EQ(dict.Find(2)->owner, &movie) << "the importer's own character stays";
  EXPECT_EQ(dict.Find(3), nullptr);
  // The node at depth 1 carries the library's id 5, not the importer's alias 1.
  EXPECT_EQ(Stage::ChildAt(*p.Level(0), 1)->character->id, 5);
  // The name is found through the importer's imported library.
  EXPECT_EQ(FindExport(movie, "box")->id, 5);
  EXPECT_EQ(FindExport(*loader.LibraryAt(0), "undefined"), nullptr);
  EXPECT_EQ(Marks(p.stage.queues().init), std::vector<int>{0x77});
  // The init action runs against the importer's main timeline.
  EXPECT_EQ(p.stage.queues().init[0].target, &t);
  // Replaying the import (a loop back to frame 0) neither queues nor aliases twice.
  t.StepTo(1);
  t.GotoFrame(0);
  EXPECT_EQ(p.stage.queues().init.size(), 1u);
  std::remove(lib.c_str());
}

// Each library version is loaded by a version 5 importer; id 1 is resolved only when the library
// is also version 5.
TEST(ImportTest, VersionFiveImporterTakesOnlyVersionFiveExports) {
  for (int libVersion : {5, 6}) {
    std::string lib = WriteTemp("library_v.qmv", Library(libVersion));
    LocalLibraryLoader loader;
    Player p;
    p.stage.set_library_provider(&loader);
    TimelineReader& t = p.Start(Importer(5, lib));
    EXPECT_EQ(t.current_frame(), 0);
    EXPECT_EQ(p.movies[0]->characters().dictionary.Find(1) != nullptr, libVersion == 5) << libVersion;
    EXPECT_TRUE(p.stage.queues().init.empty()) << "init actions are for version 6 importers";
  }
}

// A library that cannot be read supplies nothing; the importer plays on.
TEST(ImportTest, MissingLibraryDoesNotStopTheImporter) {
  LocalLibraryLoader loader;
  Player p;
  p.stage.set_library_provider(&loader);
  // The directory does not exist, so the loader yields nothing and frame 0 still plays.
  TimelineReader& t = p.Start(Importer(6, "/nonexistent/dir/lib.qmv"));
  EXPECT_EQ(t.current_frame(), 0);
  EXPECT_EQ(p.movies[0]->characters().dictionary.Find(1), nullptr);
  // Depth 2 shows the importer's own shape 2 even though its import failed.
  EXPECT_EQ(Stage::ChildAt(*p.Level(0), 2)->character->id, 2);
  // Network addresses are refused until URL streams exist.
  EXPECT_EQ(LocalLibraryLoader::ResolveLocalPath("/a/b.qmv", "http://x/y.qmv"), "");
  // The relative path joins the base's directory: "/a" plus "c/d.qmv" gives "/a/c/d.qmv".
  EXPECT_EQ(LocalLibraryLoader::ResolveLocalPath("file:///a/b.qmv", "c/d.qmv"), "/a/c/d.qmv");
}

// Two libraries that import each other: loading ends and lookups end.
TEST(ImportTest, MoviesImportingEachOtherDoNotLoop) {
  const std::string dir = ::testing::TempDir();
  // Each movie imports "x" as id 1 from the other and re-exports id 1 as "x", defining nothing
  // itself, so every lookup chains back to the start.
  auto cyclic = [](const std::string& other) {
    MovieBuilder b;
    b.Tag(TagCode::ImportAssets, ImportAssets(other, {{1, "x"}}))
        .Tag(TagCode::ExportAssets, ExportAssets({{1, "x"}}))
        .ShowFrame();
    return b.Build();
  };
  std::string a = WriteTemp("cycle_a.qmv", cyclic(dir + "/display_cycle_b.qmv"));
  std::string c = WriteTemp("cycle_b.qmv", cyclic(dir + "/display_cycle_a.qmv"));
  LocalLibraryLoader loader;
  Player p;
  p.stage.set_library_provider(&loader);
  // The importer pulls from a, which pulls from b, which pulls from a.
  TimelineReader& t = p.Start(Importer(6, a));
  EXPECT_EQ(t.Step(), kStepWait);  // waits for libraries that wait for each other
  // Each library file is loaded at most once despite the cycle.
  EXPECT_LE(loader.size(), 2);
  EXPECT_EQ(FindExport(*p.movies[0], "x"), nullptr);

  // Export lookups through movies that imported each other end too.
  LoadedMovie m1, m2;
  std::vector<uint8_t> v6 = MovieBuilder().ShowFrame().Build();
  m1.PushBytes(v6.data(), v6.size());
  m2.PushBytes(v6.data(), v6.size());
  ASSERT_EQ(m1.version(), 6);
  // These two links form a direct cycle; the parentMovie link adds a second path through which the
  // lookup could return to m1.
  m1.characters().importedMovies.push_back(&m2);
  m2.characters().importedMovies.push_back(&m1);
  m2.characters().parentMovie = &m1;
  EXPECT_EQ(FindExport(m1, "nothing"), nullptr);
  std::remove(a.c_str());
  std::remove(c.c_str());
}

}  // namespace
}  // namespace vesper::testing
