// Shared helpers for display-tree tests: movies built with MovieBuilder, loaded into a
// stage as level 0 and sought to frame 0.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movie/display_tag_writer.h"
#include "movie/display_tree_dump.h"
#include "movie/loaded_movie.h"
#include "movie/movie_builder.h"
#include "movie/stage.h"
#include "movie/tag_table.h"
#include "movie/timeline_reader.h"

namespace vesper::testing {

inline Matrix Translate(Twips x, Twips y) {
  Matrix m;
  m.tx = x;
  m.ty = y;
  return m;
}

inline Rect Box(int x0, int y0, int x1, int y1) {
  return Rect{x0 * kTwipsPerPixel, x1 * kTwipsPerPixel, y0 * kTwipsPerPixel, y1 * kTwipsPerPixel};
}

// Records what the stage asks of its host.
struct RecordingHost : StageHost {
  int fatalErrors = 0;
  int runNow = 0;
  std::vector<uint16_t> soundsStarted;
  std::vector<uint16_t> tagSounds;  // sound ids of StartSound tags, in order
  void OnFatalError() override { ++fatalErrors; }
  void RunActionsNow() override { ++runNow; }
  void StartButtonSound(const CharacterDef&, const std::shared_ptr<CharacterDef>& sound, MoviePos,
                        MoviePos) override {
    soundsStarted.push_back(sound->id);
  }
  void StartTagSound(TimelineReader& timeline, MoviePos body, MoviePos bodyEnd) override {
    MovieReader r = timeline.root_movie().ReaderAt(body);
    tagSounds.push_back(r.ReadU16());
  }
};

// One player's worth of display state: a stage and the movies attached to it. Movies are
// declared before the stage so the stage goes first.
struct Player {
  std::vector<std::unique_ptr<LoadedMovie>> movies;
  RecordingHost host;
  Stage stage{&host};

  ~Player() {
    for (auto& m : movies) stage.DetachLevel(*m);
  }

  LoadedMovie& Load(const std::vector<uint8_t>& bytes, int level = 0) {
    auto m = std::make_unique<LoadedMovie>();
    m->PushBytes(bytes.data(), bytes.size());
    m->FinishLoading();
    movies.push_back(std::move(m));
    LoadedMovie& movie = *movies.back();
    stage.AttachLevel(movie, level);
    return movie;
  }
  // Loads into level 0 and enters frame 0, like a player starting.
  TimelineReader& Start(const std::vector<uint8_t>& bytes) {
    LoadedMovie& m = Load(bytes);
    m.main_timeline()->Seek(0, false);
    return *m.main_timeline();
  }
  DisplayNode* Level(int n) { return Stage::ChildAt(stage.root(), n); }
  std::string Tree() { return DumpDisplayTree(stage); }
  void Tick() {
    stage.StepTimelines();
    stage.MovePriorityToFront();
  }
};

// The queued entries of one queue as (pos, length) pairs, for comparisons.
inline std::vector<std::pair<MoviePos, MoviePos>> Spans(const std::deque<ActionEntry>& q) {
  std::vector<std::pair<MoviePos, MoviePos>> out;
  for (const auto& e : q) out.emplace_back(e.pos, e.length);
  return out;
}

// The first byte of every queued entry's actions: tests mark each action block with a
// distinct first byte.
inline std::vector<int> Marks(const std::deque<ActionEntry>& q) {
  std::vector<int> out;
  for (const auto& e : q) {
    if (e.kind != ActionEntryKind::Actions || !e.movie || e.length <= 0) {
      out.push_back(-1);
      continue;
    }
    out.push_back(e.movie->buffer().data()[e.pos]);
  }
  return out;
}

// An action block whose first byte is `mark` (an ActionEnd follows).
inline Bytes Mark(uint8_t mark) { return Bytes{mark, 0x00}; }

}  // namespace vesper::testing
