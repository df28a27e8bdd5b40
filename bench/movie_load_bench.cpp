// Loading a large movie: pushing its bytes in network-sized pieces, parsing the header and
// counting frames, for a plain and a compressed file; beside it zlib's inflate alone on the
// same compressed bytes, which bounds what the compressed load can reach.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>

#include "movie/loaded_movie.h"
#include "movie/movie_builder.h"

namespace vesper {
namespace {

// About 32 MB: 4000 frames of tags with the byte patterns of real shapes and actions
// (small numbers, repeated structure) so that compression behaves like a real movie.
const std::vector<uint8_t>& LargeMovie(bool compressed) {
  static std::vector<uint8_t> files[2];
  std::vector<uint8_t>& file = files[compressed];
  if (!file.empty()) return file;
  MovieBuilder::Options o;
  o.compressed = compressed;
  MovieBuilder b(o);
  std::mt19937 rng(42);
  for (int frame = 0; frame < 4000; ++frame) {
    for (int t = 0; t < 20; ++t) {
      std::vector<uint8_t> body(20 + rng() % 780);
      for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>((i * 7 + rng() % 4) & 0xFF);
      b.Tag(t % 2 ? 26 : 2, body);
    }
    b.ShowFrame();
  }
  file = b.Build();
  return file;
}

void PushAll(LoadedMovie& m, const std::vector<uint8_t>& file) {
  constexpr size_t kPiece = 16 * 1024;  // what a network read typically delivers
  for (size_t i = 0; i < file.size(); i += kPiece)
    m.PushBytes(file.data() + i, std::min(kPiece, file.size() - i));
  m.FinishLoading();
}

void BM_LoadPlain(benchmark::State& state) {
  const auto& file = LargeMovie(false);
  for (auto _ : state) {
    LoadedMovie m;
    PushAll(m, file);
    benchmark::DoNotOptimize(m.last_loaded_frame());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
}

// Frame counting as bytes arrive: the scanner runs after every piece.
void BM_LoadCompressed(benchmark::State& state) {
  const auto& file = LargeMovie(true);
  const int64_t body = static_cast<int64_t>(LargeMovie(false).size());
  for (auto _ : state) {
    LoadedMovie m;
    PushAll(m, file);
    benchmark::DoNotOptimize(m.last_loaded_frame());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * body);
}

void BM_ZlibInflateAlone(benchmark::State& state) {
  const auto& file = LargeMovie(true);
  const size_t body = LargeMovie(false).size();
  for (auto _ : state) {
    // A fresh output buffer each time, as a load has.
    std::unique_ptr<uint8_t[]> out(new uint8_t[body]);
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = const_cast<Bytef*>(file.data() + 8);
    zs.avail_in = static_cast<uInt>(file.size() - 8);
    zs.next_out = out.get() + 8;
    zs.avail_out = static_cast<uInt>(body - 8);
    inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    benchmark::DoNotOptimize(out.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body));
}

BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflateAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesper

BENCHMARK_MAIN();
