/*
 * Compiles the bootstrap script into a zlib-compressed one-frame version-6 movie and installs a
 * globals initializer that extracts that movie's action blocks and runs them through
 * InitializeGlobals. The initializer reads `blob` only when it is invoked, so a test may swap in
 * its own compiled script first. PlayerNatives forwards traces to the recording stage and exposes
 * `now` and `level0` as fields that tests set directly.
 */
#pragma once
// An interpreter whose global objects are built by the real bootstrap script
// (src/resources/bootstrap.script, compiled here the way the build embeds it).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "movie/bootstrap_actions.h"
#include "movie/movie_builder.h"
#include "script/globals_initializer.h"
#include "script/interp_fixture.h"
#include "script/intervals.h"
#include "script/native_table.h"

namespace vesper::testing {

// A one-frame version-6 movie holding the compiled script, zlib-compressed.
inline std::vector<uint8_t> CompressedBootstrapFrom(std::string_view source) {
  tools::ScriptOptions options;
  options.version = 6;
  options.appendEnd = true;
  tools::ScriptResult r = tools::CompileScript(source, options);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function; a failed
  // compile is reported and the movie is still built.
  EXPECT_TRUE(r.ok) << r.error;
  MovieBuilder builder;
  builder.options().version = 6;
  builder.DoAction(r.bytes).ShowFrame().End();
  std::vector<uint8_t> movie = builder.Build();
  return ZlibCompress(movie.data(), movie.size());
}

inline std::vector<uint8_t> BootstrapBlob() {
  auto path = std::filesystem::path(VESPER_SOURCE_DIR) / "src/resources/bootstrap.script";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return CompressedBootstrapFrom(text.str());
}

class PlayerNatives : public NativeEnvironment {
 public:
  explicit PlayerNatives(RecordingStage& stage) : stage_(stage) {}
  void Trace(std::string_view text) override { stage_.Trace(text); }
  Tick Now() override { return now; }
  ScriptClip* Level0() override { return level0; }
  Tick now = 0;
  ScriptClip* level0 = nullptr;

 private:
  RecordingStage& stage_;
};

class BootstrapTest : public InterpTest {
 protected:
  BootstrapTest() {
    rt.natives = &env;
    env.intervals = &intervals;
    rt.globalsInitializer = [this](ScriptRuntime& r, SecurityDomain*, ScriptObject& global) {
      std::vector<std::vector<uint8_t>> actions;
      ExtractBootstrapActions(blob, actions);  // none when the blob cannot be read
      InitializeGlobals(r, global, actions);
    };
  }
  static const std::vector<uint8_t>& RealBlob() {
    // Function-local static: the file is read and compiled once per process, and each fixture then
    // copies it into `blob`, so one test's replacement leaves the others untouched.
    static const std::vector<uint8_t> real = BootstrapBlob();
    return real;
  }
  std::vector<uint8_t> blob = RealBlob();
  PlayerNatives env{stage};
  IntervalTable intervals{rt, env};
};

}  // namespace vesper::testing
