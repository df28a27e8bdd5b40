// The desktop player's sound: through SDL's disk driver the device receives the very
// samples the headless --wav records, and without any device the window plays on with
// sounds still ending.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "desktop/desktop_session.h"
#include "lib/movie_text.h"

namespace vesper {
namespace {

using testing_support::DesktopSession;
using testing_support::ReadText;
using testing_support::TempPath;
using testing_support::WriteFile;

// 3000 distinct 16-bit mono samples at 44100 Hz, started by a script; the timeline stops
// at its one frame.
std::string SoundMovie() {
  std::string data;
  char buf[8];
  for (int i = 0; i < 3000; ++i) {
    const int s = (i * 37) % 20000 - 10000;
    std::snprintf(buf, sizeof buf, "%02x %02x ", s & 0xFF, (s >> 8) & 0xFF);
    data += buf;
  }
  data.pop_back();
  const std::string text = "movie KVQ version=6\nframe 0 4000 0 3000\nrate 10.0\n"
                           "DefineSound 1 {\n  format 0x3e\n  samples 3000\n  data [" + data + "]\n}\n"
                           "ExportAssets {\n  asset 1 \"tone\"\n}\n"
                           "DoAction script {\n stop(); var a = new Sound(); a.attachSound('tone');\n"
                           " a.onSoundComplete = function () { trace('complete'); }; a.start();\n}\n"
                           "ShowFrame\nEnd\n";
  tools::MovieAssembly m = tools::AssembleMovie(text);
  EXPECT_TRUE(m.ok) << m.error;
  const std::string path = TempPath("desktop_sound.qmv");
  WriteFile(path, m.bytes);
  return path;
}

std::vector<int16_t> ReadSamples(const std::string& path, size_t skip) {
  std::ifstream f(path, std::ios::binary);
  std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < skip + 2) return {};
  std::vector<int16_t> s((b.size() - skip) / 2);
  std::memcpy(s.data(), b.data() + skip, s.size() * 2);
  return s;
}

// The samples from the first one that is not silence.
std::vector<int16_t> FromFirstSound(const std::vector<int16_t>& s, size_t count) {
  size_t i = 0;
  while (i < s.size() && s[i] == 0) ++i;
  return std::vector<int16_t>(s.begin() + long(i), s.begin() + long(std::min(s.size(), i + count)));
}

TEST(DesktopSound, TheDeviceGetsTheSamplesTheHeadlessRunRecords) {
  DesktopSession session;
  if (!session.ok()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps)";
  const std::string movie = SoundMovie();
  const std::string wav = TempPath("desktop_sound_headless.wav");
  auto r = testing_support::RunProgram("vesper", "--headless --frames 10 --wav " + wav + " " + movie);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<int16_t> expected = FromFirstSound(ReadSamples(wav, 44), 6000);
  ASSERT_EQ(expected.size(), 6000u);

  const std::string disk = TempPath("desktop_sound_disk.raw");
  const std::string out = TempPath("desktop_sound_disk.out");
  session.extraEnv = {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + disk};
  pid_t p = session.StartPlayer({"--trace", movie}, out);
  ASSERT_GT(p, 0);
  std::vector<int16_t> heard;
  for (int i = 0; i < 150 && heard.size() < expected.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    heard = FromFirstSound(ReadSamples(disk, 0), 6000);
  }
  session.Stop(p);
  // Aligned at the first sound sample, the device got exactly what the WAV holds.
  EXPECT_EQ(heard, expected);
}

TEST(DesktopSound, WithoutADeviceTheWindowPlaysOnAndSoundsEnd) {
  DesktopSession session;
  if (!session.ok()) GTEST_SKIP() << "Xvfb and xdotool are needed (scripts/install-deps)";
  const std::string movie = SoundMovie();
  const std::string out = TempPath("desktop_sound_none.out");
  const std::string log = TempPath("desktop_sound_none.log");
  session.extraEnv = {"SDL_AUDIODRIVER=no_such_driver"};
  pid_t p = session.StartPlayer({"--log", log, movie}, out);
  ASSERT_GT(p, 0);
  // The stand-in closes once the sound has ended and nothing else plays.
  for (int i = 0; i < 150 && ReadText(log).find("sound: device closed") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // The window is there and the player still runs.
  EXPECT_NE(session.FindWindow("vesper", 5000), 0u);
  EXPECT_LT(DesktopSession::WaitExit(p, 0), 0);
  session.Stop(p);
  const std::string text = ReadText(log);
  EXPECT_NE(text.find("sound: no sound device; playing on silently\nsound: device open 44100 Hz 16-bit 2 channels\n"
                      "sound: device closed\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace vesper
