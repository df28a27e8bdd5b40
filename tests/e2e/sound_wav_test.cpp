// Event sound end to end: movies made here play under `vesper --headless --wav`, and the
// recorded samples are checked exactly. The virtual clock moves 100 ms a frame (10
// frames per second). Frame 0 is entered when the movie starts and frame 1 at the first
// tick, both at 0 ms; frame N > 0 is entered at (N - 1) × 100 ms, so a sound it starts
// on a closed device is heard from sample frame (N - 1) × 4410 at 44100 Hz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/movie_text.h"
#include "support/run_program.h"

namespace vesper {
namespace {

using testing_support::ReadText;
using testing_support::RunProgram;
using testing_support::TempPath;
using testing_support::WriteFile;

struct Wav {
  int rate = 0, bits = 0, channels = 0;
  std::vector<int> samples;  // interleaved; 8-bit ones as stored (128 = silence)
};

Wav ReadWav(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  Wav w;
  if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0) return w;
  auto u16 = [&](size_t p) { return int(b[p] | b[p + 1] << 8); };
  auto u32 = [&](size_t p) { return uint32_t(u16(p)) | uint32_t(u16(p + 2)) << 16; };
  w.channels = u16(22);
  w.rate = int(u32(24));
  w.bits = u16(34);
  const size_t n = std::min<size_t>(u32(40), b.size() - 44);
  for (size_t i = 44; i + (w.bits == 16 ? 1 : 0) < 44 + n; i += size_t(w.bits / 8)) {
    w.samples.push_back(w.bits == 16 ? int(int16_t(uint16_t(u16(i)))) : int(b[i]));
  }
  return w;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char buf[4];
  for (uint8_t v : bytes) {
    std::snprintf(buf, sizeof buf, "%02x ", v);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

std::vector<uint8_t> Le16(std::initializer_list<int> samples) {
  std::vector<uint8_t> b;
  for (int s : samples) {
    b.push_back(uint8_t(s & 0xFF));
    b.push_back(uint8_t((s >> 8) & 0xFF));
  }
  return b;
}

std::string DefineSound(int id, int format, const std::vector<uint8_t>& data, int samples) {
  char head[96];
  std::snprintf(head, sizeof head, "DefineSound %d {\n  format 0x%02x\n  samples %d\n", id, format, samples);
  return std::string(head) + "  data [" + Hex(data) + "]\n}\n";
}

// Frames of a movie body ("ShowFrame" separated) at 10 frames per second, version `v`.
std::string MovieText(const std::string& body, int version = 6) {
  return "movie KVQ version=" + std::to_string(version) + "\nframe 0 4000 0 3000\nrate 10.0\n" + body + "End\n";
}

struct PlayResult {
  Wav wav;
  std::string output;
  std::string log;
};

PlayResult Play(const std::string& name, const std::string& text, int frames, const std::string& options = "") {
  tools::MovieAssembly m = tools::AssembleMovie(text);
  EXPECT_TRUE(m.ok) << m.error << "\n" << text;
  const std::string movie = TempPath(name + ".qmv");
  const std::string wav = TempPath(name + ".wav");
  const std::string log = TempPath(name + ".log");
  WriteFile(movie, m.bytes);
  auto r = RunProgram("vesper", "--headless --trace --frames " + std::to_string(frames) + " --wav " + wav + " --log " +
                                    log + " " + options + " " + movie);
  EXPECT_EQ(r.status, 0) << r.output;
  return PlayResult{ReadWav(wav), r.output, ReadText(log)};
}

std::vector<int> Slice(const std::vector<int>& s, size_t from, size_t count) {
  if (from >= s.size()) return {};
  return std::vector<int>(s.begin() + long(from), s.begin() + long(std::min(s.size(), from + count)));
}

struct WavCase {
  const char* name;
  std::string body;         // the movie's frames
  std::string options;      // extra command-line options
  size_t at;                // first sample (interleaved index) to compare
  std::vector<int> expected;
};

class SoundWavTest : public ::testing::TestWithParam<WavCase> {};

TEST_P(SoundWavTest, RecordsTheExactSamples) {
  const WavCase& c = GetParam();
  PlayResult run = Play(c.name, MovieText(c.body), 4, c.options);
  ASSERT_FALSE(run.wav.samples.empty());
  // Four frames of 100 ms: the whole run is recorded, silence included.
  EXPECT_EQ(run.wav.samples.size(), size_t(run.wav.rate) * 4 / 10 * size_t(run.wav.channels));
  EXPECT_EQ(Slice(run.wav.samples, c.at, c.expected.size()), c.expected);
  // What comes before the sound is silence.
  const int silence = run.wav.bits == 8 ? 128 : 0;
  for (size_t i = 0; i < c.at; ++i) ASSERT_EQ(run.wav.samples[i], silence) << i;
}

const std::string kTone16 = DefineSound(1, 0x3e, Le16({1000, -2000, 3000}), 3);
const std::string kTone4 = DefineSound(1, 0x3e, Le16({10, 20, 30, 40}), 4);

INSTANTIATE_TEST_SUITE_P(
    Tags, SoundWavTest,
    ::testing::Values(
        // 16-bit mono at 44100 Hz: both sides of the stereo output, then silence.
        WavCase{"pcm16", kTone16 + "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n", "", 0,
                {1000, 1000, -2000, -2000, 3000, 3000, 0, 0}},
        // 8-bit at 5512 Hz: doubled three times and widened: (138 - 128) × 256.
        WavCase{"pcm8at5k", DefineSound(1, 0x30, {138, 138}, 2) + "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n",
                "", 0, std::vector<int>(32, 2560)},
        // 8-bit at 11025 Hz, stereo: doubled twice.
        WavCase{"pcm8at11k", DefineSound(1, 0x35, {148, 108, 148, 108}, 2) +
                                 "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n",
                "", 0, {5120, -5120, 5120, -5120, 5120, -5120, 5120, -5120, 5120, -5120}},
        // 22050 Hz 16-bit: doubled once with the first frame standing in before it.
        WavCase{"pcm16at22k", DefineSound(1, 0x3a, Le16({400, 800}), 2) +
                                  "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n",
                "", 0, {400, 400, 400, 400, 600, 600, 800, 800}},
        // A 22050 Hz output halves a 44100 Hz stereo sound by averaging frame pairs.
        WavCase{"halved", DefineSound(1, 0x3f, Le16({100, -100, 301, -301}), 2) +
                              "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n",
                "--audio-format 22050,16,2", 0, {200, -200, 0, 0}},
        // 8-bit output: (s >> 8) + 128 on both sides.
        WavCase{"out8bit", DefineSound(1, 0x3e, Le16({256, -256, 32767}), 3) +
                               "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n",
                "--audio-format 44100,8,2", 0, {129, 129, 127, 127, 255, 255, 128, 128}},
        // Mono output: the sides averaged.
        WavCase{"outmono", DefineSound(1, 0x3f, Le16({100, 300, -7, 0}), 2) +
                               "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n",
                "--audio-format 44100,16,1", 0, {200, -3, 0}},
        // In point 1, out point 3, three loops.
        WavCase{"inoutloops", kTone4 + "StartSound {\n  sound 1 flags=0x07 in=1 out=3 loops=3\n}\nShowFrame\n", "", 0,
                {20, 20, 30, 30, 20, 20, 30, 30, 20, 20, 30, 30, 0, 0}},
        // Loop counts 0 and 1 both play once.
        WavCase{"loops0", kTone4 + "StartSound {\n  sound 1 flags=0x04 loops=0\n}\nShowFrame\n", "", 0,
                {10, 10, 20, 20, 30, 30, 40, 40, 0, 0}},
        WavCase{"loops1", kTone4 + "StartSound {\n  sound 1 flags=0x04 loops=1\n}\nShowFrame\n", "", 0,
                {10, 10, 20, 20, 30, 30, 40, 40, 0, 0}},
        // An envelope: left silent, right at half.
        WavCase{"envelope",
                DefineSound(1, 0x3e, Le16({1000, 1000}), 2) +
                    "StartSound {\n  sound 1 flags=0x08 envelope 0:0:16384\n}\nShowFrame\n",
                "", 0, {0, 500, 0, 500, 0, 0}},
        // Started in frame 2: heard from 100 ms on.
        WavCase{"later", kTone16 + "ShowFrame\nShowFrame\nStartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n", "",
                4410 * 2, {1000, 1000, -2000, -2000}},
        // Two sounds add up, saturating.
        WavCase{"sum",
                DefineSound(1, 0x3e, Le16({30000, 5}), 2) + DefineSound(2, 0x3e, Le16({30000, 6}), 2) +
                    "StartSound {\n  sound 1 flags=0x00\n}\nStartSound {\n  sound 2 flags=0x00\n}\nShowFrame\n",
                "", 0, {32767, 32767, 11, 11, 0, 0}},
        // The no-multiple bit keeps a second copy out; the stop bit then ends the first.
        WavCase{"nomultiple",
                kTone16 + "StartSound {\n  sound 1 flags=0x00\n}\nStartSound {\n  sound 1 flags=0x10\n}\nShowFrame\n",
                "", 0, {1000, 1000, -2000, -2000, 3000, 3000}}),
    [](const ::testing::TestParamInfo<WavCase>& info) { return std::string(info.param.name); });

TEST(SoundWav, TheStopBitEndsThePlayingCopies) {
  // A second of sound, stopped at 200 ms by frame 3's StartSound with the stop bit: what
  // was already queued plays out, then silence where the sound would have gone on.
  const std::string body = DefineSound(1, 0x3e, std::vector<uint8_t>(44100 * 2, 0x10), 44100) +
                           "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\nShowFrame\nShowFrame\n"
                           "StartSound {\n  sound 1 flags=0x20\n}\nShowFrame\nShowFrame\nShowFrame\nShowFrame\nShowFrame\n";
  PlayResult run = Play("stopbit", MovieText(body), 6);
  EXPECT_EQ(Slice(run.wav.samples, 0, 2), (std::vector<int>{0x1010, 0x1010}));
  EXPECT_EQ(Slice(run.wav.samples, 2 * 4410 * 2, 2), (std::vector<int>{0x1010, 0x1010}));
  EXPECT_EQ(Slice(run.wav.samples, 5 * 4410 * 2, 2), (std::vector<int>{0, 0}));
}

TEST(SoundWav, ANinthSoundIsNotHeard) {
  std::string body;
  for (int i = 1; i <= 9; ++i) body += DefineSound(i, 0x3e, Le16({100 * i}), 1);
  for (int i = 1; i <= 9; ++i) body += "StartSound {\n  sound " + std::to_string(i) + " flags=0x00\n}\n";
  PlayResult run = Play("ninth", MovieText(body + "ShowFrame\n"), 2);
  // 100 + 200 + ... + 800: the ninth (900) is refused.
  EXPECT_EQ(Slice(run.wav.samples, 0, 2), (std::vector<int>{3600, 3600}));
}

TEST(SoundWav, TheDeviceClosesWhenIdleAndOpensAgain) {
  const std::string body = kTone16 + "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n" +
                           std::string("ShowFrame\n") + "ShowFrame\nShowFrame\nShowFrame\n" +
                           "StartSound {\n  sound 1 flags=0x00\n}\nShowFrame\n";
  PlayResult run = Play("reopen", MovieText(body), 7);
  EXPECT_NE(run.log.find("sound: device open 44100 Hz 16-bit 2 channels\nsound: device closed\n"
                         "sound: device open 44100 Hz 16-bit 2 channels\n"),
            std::string::npos)
      << run.log;
  // Frame 5 is entered at 400 ms, after the close: the reopened device plays it at once.
  EXPECT_EQ(Slice(run.wav.samples, 4 * 4410 * 2, 6), (std::vector<int>{1000, 1000, -2000, -2000, 3000, 3000}));
  EXPECT_EQ(run.wav.samples.size(), size_t(7 * 4410 * 2));
}

TEST(SoundWav, ABadAudioFormatIsRefused) {
  auto r = RunProgram("vesper", "--headless --audio-format 48000,16,2 --frames 1");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.output.find("--audio-format"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace vesper

namespace vesper {
namespace {

// A movie with an exported 5512 Hz 8-bit sound "tone" of 551 frames (100 ms; each byte
// 0x90, heard as (0x90 - 128) × 256 = 4096), a sprite "mc" holding a sprite "inner", and
// `script`.
std::string SoundScriptMovie(const std::string& script, int version, int frames = 1) {
  std::string body = DefineSound(1, 0x30, std::vector<uint8_t>(551, 0x90), 551) +
                     "ExportAssets {\n  asset 1 \"tone\"\n}\n"
                     "DefineSprite 2 frames=1 {\n  ShowFrame\n  End\n}\n"
                     "DefineSprite 3 frames=1 {\n  PlaceObject2 {\n    depth 1\n    id 2\n    name \"inner\"\n  }\n"
                     "  ShowFrame\n  End\n}\n"
                     "PlaceObject2 {\n  depth 1\n  id 3\n  name \"mc\"\n}\n"
                     "DoAction script {\n" + script + "\n}\n";
  for (int i = 0; i < frames; ++i) body += "ShowFrame\n";
  return MovieText(body, version);
}

struct ProbeCase {
  const char* name;
  int version;
  const char* script;
  const char* expected;
};

class SoundProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SoundProbeTest, TracesTheValues) {
  const ProbeCase& c = GetParam();
  PlayResult run = Play(c.name, SoundScriptMovie(c.script, c.version), 3);
  EXPECT_EQ(run.output, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SoundProbeTest,
    ::testing::Values(
        ProbeCase{"pan", 6,
                  "var s = new Sound(); s.setPan(150); var t = s.getTransform();"
                  "trace(t.ll + ' ' + t.lr + ' ' + t.rr + ' ' + t.rl + ' ' + s.getPan() + ' ' + s.getVolume());"
                  "s.setPan(-30); trace(s.getTransform().rr + ' ' + s.getPan());"
                  "s.setTransform({rr: -20, lr: 7.9}); t = s.getTransform();"
                  "trace(t.ll + ' ' + t.lr + ' ' + t.rr + ' ' + t.rl);"
                  "var n = ''; for (var k in s.getTransform()) n += k; trace(n.length);",
                  "-50 0 100 0 50 100\n70 -30\n100 7 -20 0\n8\n"},
        // The target rules: a clip's transform, the global one, and nothing for a path
        // that names no clip.
        ProbeCase{"targets", 6,
                  "var m = new Sound(mc); m.setVolume(30); var g = new Sound(); g.setVolume(80);"
                  "trace(m.getVolume() + ' ' + g.getVolume() + ' ' + new Sound('mc').getVolume() + ' ' +"
                  " new Sound(null).getVolume() + ' ' + typeof new Sound('nowhere').getVolume());",
                  "30 80 30 80 undefined\n"},
        // Duration and position: (551 << 3) × 1000 / 44100 + 0.5, truncated; the
        // properties come with the first successful attachSound.
        ProbeCase{"duration", 6,
                  "var a = new Sound(); trace(typeof a.duration + ' ' + typeof a.getDuration() + ' ' + typeof a.getPosition());"
                  "a.attachSound('nothing'); trace(typeof a.duration);"
                  "a.attachSound('tone'); trace(a.duration + ' ' + a.getDuration() + ' ' + a.position);"
                  "a.onSoundComplete = function () { trace('complete ' + this.position); };"
                  "a.start(); trace('started');",
                  "undefined undefined undefined\nundefined\n100 100 0\nstarted\ncomplete 100\n"},
        // Version 5 sees neither the version-6 methods nor the properties.
        ProbeCase{"v5", 5,
                  "var a = new Sound(); a.attachSound('tone'); a.setVolume(1000);"
                  "trace(typeof a.getDuration + ' ' + a.getVolume() + ' ' + a.getPan());",
                  "undefined 1000 0\n"}),
    [](const ::testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });

struct ScriptWavCase {
  const char* name;
  const char* script;
  std::vector<int> expected;  // the first frames, interleaved
};

class SoundScriptWavTest : public ::testing::TestWithParam<ScriptWavCase> {};

TEST_P(SoundScriptWavTest, RecordsTheScriptsSound) {
  const ScriptWavCase& c = GetParam();
  PlayResult run = Play(c.name, SoundScriptMovie(c.script, 6), 3);
  EXPECT_EQ(Slice(run.wav.samples, 0, c.expected.size()), c.expected) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SoundScriptWavTest,
    ::testing::Values(
        ScriptWavCase{"plain", "var a = new Sound(); a.attachSound('tone'); a.start();", {4096, 4096, 4096, 4096}},
        // The global transform: half volume, then a pan to the right.
        ScriptWavCase{"global", "var a = new Sound(); a.attachSound('tone'); a.setVolume(50); a.setPan(50); a.start();",
                      {1024, 2048}},
        // A clip's transform and the global one multiply; 1000 % × 1000 % saturates
        // instead of wrapping.
        ScriptWavCase{"nested", "var m = new Sound(mc); m.attachSound('tone'); m.setVolume(1000);"
                                "new Sound().setVolume(1000); m.start();",
                      {32767, 32767}},
        // Transforms up the clip chain: inner 50 %, mc 50 %, global 200 %.
        ScriptWavCase{"chain", "var i = new Sound(mc.inner); i.attachSound('tone'); i.setVolume(50);"
                               "new Sound(mc).setVolume(50); new Sound().setVolume(200); i.start();",
                      {2048, 2048}},
        ScriptWavCase{"setTransform", "var m = new Sound(mc); m.attachSound('tone');"
                                      "m.setTransform({ll: 0, lr: 0, rl: 100, rr: 100}); m.start();",
                      {0, 8192}},
        // A second offset past the end starts nothing; NaN starts at the beginning.
        ScriptWavCase{"offsets", "var m = new Sound(mc); m.attachSound('tone'); m.start(1e300); m.start(-5);"
                                 "m.start('x', 2);",
                      {8192, 8192}},
        // stop with a name stops that sound of the target; without target or name, all.
        ScriptWavCase{"stopNamed", "var m = new Sound(mc); m.attachSound('tone'); m.start(); m.stop('tone');",
                      {0, 0}},
        ScriptWavCase{"stopOther", "var m = new Sound(mc); m.attachSound('tone'); m.start(); m.stop('other');",
                      {4096, 4096}},
        ScriptWavCase{"stopAll", "var m = new Sound(mc); m.attachSound('tone'); m.start(); new Sound().stop();",
                      {0, 0}},
        // A global Sound's stop with a name reaches only the main timeline's sounds.
        ScriptWavCase{"stopMain", "var m = new Sound(mc); m.attachSound('tone'); m.start(); new Sound().stop('tone');",
                      {4096, 4096}},
        ScriptWavCase{"stopAction", "var m = new Sound(mc); m.attachSound('tone'); m.start(); stopAllSounds();",
                      {0, 0}},
        // A removed clip's sound goes on.
        ScriptWavCase{"removed", "var m = new Sound(mc); m.attachSound('tone'); m.setVolume(50); m.start();"
                                 "mc.removeMovieClip(); mc.swapDepths(5); mc.removeMovieClip();",
                      {4096, 4096}}),
    [](const ::testing::TestParamInfo<ScriptWavCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vesper

namespace vesper {
namespace {

TEST(SoundWav, ButtonTransitionsPlayTheirSounds) {
  // Entry 0 (over to idle) sound 3, entry 1 (idle to over) sound 1, entry 2 (over to
  // down) sound 2. The pointer comes over and presses before tick 1 (100 ms), and leaves
  // before tick 3 (300 ms). Button sounds hear no transform: the global volume of 50 set
  // by the script leaves them as they are.
  const std::string shape =
      "DefineShape 10 {\n  bounds 0 1000 0 600\n  fills {\n    solid #3366cc\n  }\n  lines {\n  }\n  bits 1 0\n"
      "  records {\n    style move 0 0 fill0 1\n    hline 1000\n    vline 600\n    hline -1000\n    vline -600\n"
      "    end\n  }\n}\n";
  const std::string body = DefineSound(1, 0x3e, Le16({100}), 1) + DefineSound(2, 0x3e, Le16({1000}), 1) +
                           DefineSound(3, 0x3e, Le16({7}), 1) + shape +
                           "DefineButton2 11 {\n  menu 0\n  record 0x0f id=10 layer=1 matrix translate 0 0 cxform none\n"
                           "  end\n}\n"
                           "DefineButtonSound 11 {\n  sound 3 flags=0x00\n  sound 1 flags=0x00\n"
                           "  sound 2 flags=0x00\n  sound 0\n}\n"
                           "PlaceObject2 {\n  depth 1\n  id 11\n  matrix translate 1000 1000\n}\n"
                           "DoAction script {\n new Sound().setVolume(50);\n}\n"
                           "ShowFrame\nShowFrame\nShowFrame\nShowFrame\nShowFrame\n";
  const std::string events = TempPath("button_sound.events");
  WriteFile(events, std::vector<uint8_t>{});
  {
    std::ofstream f(events);
    f << "1 move 60 60\n1 down 60 60\n3 up 60 60\n3 move 5 5\n";
  }
  PlayResult run = Play("button_sound", MovieText(body), 5, "--events " + events);
  EXPECT_EQ(Slice(run.wav.samples, 4410 * 2, 4), (std::vector<int>{1100, 1100, 0, 0}));
  // The release (down to over, entry 3) has no sound; leaving plays entry 0.
  EXPECT_EQ(Slice(run.wav.samples, 3 * 4410 * 2, 4), (std::vector<int>{7, 7, 0, 0}));
}

}  // namespace
}  // namespace vesper

namespace vesper {
namespace {

TEST(SoundWav, TheId3PropertyReadsAnAttachedMp3sTag) {
  // An MP3 character whose last 128 bytes are an ID3 version 1 tag: fields cut at their
  // first zero byte and stripped of trailing blanks; byte 125 zero gives a track number.
  std::vector<uint8_t> tag(128, 0);
  auto put = [&](size_t at, const std::string& text) { std::copy(text.begin(), text.end(), tag.begin() + long(at)); };
  put(0, "TAG");
  put(3, "Song name   ");
  put(33, "Artist\t");
  put(63, "Album");
  put(93, "1999");
  put(97, "A comment\r\n");
  tag[126] = 7;
  tag[127] = 13;
  std::vector<uint8_t> data = {0xFF, 0xFB};
  data.insert(data.end(), tag.begin(), tag.end());
  const std::string text = MovieText(
      "DefineSound 1 {\n  format 0x2e\n  samples 1152\n  seek 0\n  data [" + Hex(data) + "]\n}\n" + "ExportAssets {\n  asset 1 \"song\"\n}\n"
      "DoAction script {\n var a = new Sound(); trace(typeof a.id3); a.attachSound('song'); var t = a.id3;\n"
      " trace(t.songname + '|' + t.artist + '|' + t.album + '|' + t.year + '|' + t.comment + '|' + t.track + '|' +"
      " t.genre);\n}\nShowFrame\n");
  PlayResult run = Play("id3", text, 1);
  EXPECT_EQ(run.output, "undefined\nSong name|Artist|Album|1999|A comment|7|13\n");
}

TEST(SoundWav, ACompletionCanStartTheSoundAgain) {
  PlayResult once = Play("once", SoundScriptMovie("var a = new Sound(); a.attachSound('tone'); a.start();", 6), 4);
  PlayResult twice = Play("twice",
                          SoundScriptMovie("var n = 0; var a = new Sound(); a.attachSound('tone');"
                                           "a.onSoundComplete = function () { if (++n < 2) this.start();"
                                           " trace('done ' + n); }; a.start();",
                                           6),
                          4);
  EXPECT_EQ(twice.output, "done 1\ndone 2\n");
  auto full = [](const std::vector<int>& s) { return std::count(s.begin(), s.end(), 4096); };
  ASSERT_GT(full(once.wav.samples), 4000 * 2);
  EXPECT_EQ(full(twice.wav.samples), 2 * full(once.wav.samples));
}

}  // namespace
}  // namespace vesper
