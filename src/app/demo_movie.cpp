/*
 * Builds a small compressed movie in memory: a 480 by 360 pixel stage, a fixed background colour,
 * a label on the first frame, and 48 frames with nothing placed, two seconds at 24 frames a
 * second.
 */
#include "app/demo_movie.h"

#include "movie/movie_builder.h"

namespace vesper {

std::vector<uint8_t> BuiltInDemoMovie() {
  MovieBuilder::Options options;
  options.frame = Rect{0, 480 * kTwipsPerPixel, 0, 360 * kTwipsPerPixel};
  options.frameRate = 0x1800;  // 24 frames a second
  options.compressed = true;
  MovieBuilder movie(options);
  movie.SetBackgroundColor(RGBA{0x1d, 0x2b, 0x53, 255});
  movie.FrameLabel("start");
  for (int i = 0; i < 48; ++i) movie.ShowFrame();
  return movie.Build();
}

}  // namespace vesper
