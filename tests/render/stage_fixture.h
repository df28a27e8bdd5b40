// A stage drawn by the stage renderer into a canvas: movies built with MovieBuilder are
// loaded as level 0, and every invalidation the stage reports reaches the renderer, as in
// the player.
#pragma once

#include <memory>
#include <vector>

#include "movie/display_tag_writer.h"
#include "movie/loaded_movie.h"
#include "movie/movie_builder.h"
#include "movie/stage.h"
#include "movie/tag_table.h"
#include "movie/timeline_reader.h"
#include "render/outline_hit_tester.h"
#include "render/stage_renderer.h"
#include "render_fixture.h"

namespace vesper::testing {

struct StageRig : StageHost {
  std::vector<std::unique_ptr<LoadedMovie>> movies;
  OutlineHitTester hitTester;
  // Declared before the stage: the stage's last invalidations reach it while it goes.
  std::unique_ptr<StageRenderer> renderer;
  Stage stage{this};
  Canvas canvas;

  StageRig(int width, int height) : canvas(width, height) {
    renderer = std::make_unique<StageRenderer>(stage);
    stage.set_hit_tester(&hitTester);
    renderer->SetView(FrameFor(canvas), width, height, kQualityHigh, kShowAll, false);
  }
  ~StageRig() override {
    for (auto& m : movies) stage.DetachLevel(*m);
  }

  void InvalidateNode(const DisplayNode& node) override { renderer->InvalidateNode(node); }

  TimelineReader& Start(const std::vector<uint8_t>& bytes) {
    auto m = std::make_unique<LoadedMovie>();
    m->PushBytes(bytes.data(), bytes.size());
    m->FinishLoading();
    movies.push_back(std::move(m));
    stage.AttachLevel(*movies.back(), 0);
    movies.back()->main_timeline()->Seek(0, false);
    return *movies.back()->main_timeline();
  }
  void Tick() {
    stage.StepTimelines();
    stage.MovePriorityToFront();
  }
  // Draws the dirty region; returns whether any pixels were redrawn.
  bool Draw() { return renderer->Draw(canvas.target); }
  DisplayNode* Level0() { return Stage::ChildAt(stage.root(), 0); }
};

// A movie the size of a canvas, white background.
inline MovieBuilder CanvasMovie(int width, int height) {
  MovieBuilder::Options o;
  o.frame = Rect{0, width * kTwipsPerPixel, 0, height * kTwipsPerPixel};
  MovieBuilder b(o);
  b.SetBackgroundColor(RGBA{255, 255, 255, 255});
  return b;
}

inline std::vector<uint8_t> Place(uint16_t id, int32_t depth, std::optional<uint16_t> ratio = {},
                                  std::optional<uint16_t> clipDepth = {}, bool move = false,
                                  std::optional<Matrix> matrix = {}) {
  PlaceObject2Spec s;
  s.depth = depth;
  s.move = move;
  if (!move) s.id = id;
  s.ratio = ratio;
  s.clipDepth = clipDepth;
  s.matrix = matrix;
  return display_tags::PlaceObject2(s);
}

// Renders one frame of a movie and returns the canvas.
inline Canvas RenderMovie(const std::vector<uint8_t>& movie, int width, int height) {
  StageRig rig(width, height);
  rig.Start(movie);
  rig.Draw();
  return rig.canvas;
}

}  // namespace vesper::testing
