// Sound tags in the timeline: DefineSound's fields (the MP3 seek is unsigned), codecs the
// player cannot play define nothing, and StartSound reaches the stage host in frame
// order but not for frames a seek passes over.
#include <gtest/gtest.h>

#include "movie/display_fixture.h"

namespace vesper {
namespace {

using Bytes = std::vector<uint8_t>;
using vesper::testing::Player;

Bytes DefineSoundBody(uint16_t id, uint8_t format, uint32_t samples, const Bytes& rest) {
  MovieWriter w;
  w.U16(id);
  w.U8(format);
  w.U32(samples);
  w.Bytes(rest);
  return w.bytes();
}

Bytes StartSoundBody(uint16_t id) { return {uint8_t(id), uint8_t(id >> 8), 0}; }

TEST(SoundTags, DefineSoundRecordsItsSource) {
  MovieBuilder b;
  b.Tag(TagCode::DefineSound, DefineSoundBody(1, 0x3e, 3, {1, 2, 3, 4, 5, 6}))
      .Tag(TagCode::DefineSound, DefineSoundBody(2, 0x2e, 1152, {0xFF, 0xFF, 9, 9}))  // MP3, seek 65535
      .Tag(TagCode::DefineSound, DefineSoundBody(3, 0x4e, 1, {0}))                    // codec 4
      .Tag(TagCode::DefineSound, DefineSoundBody(4, 0xFe, 1, {0}))                    // codec 15
      .ShowFrame();
  Player p;
  LoadedMovie& m = p.Load(b.Build());
  m.main_timeline()->Seek(0, false);
  auto pcm = m.characters().dictionary.Find(1);
  ASSERT_NE(pcm, nullptr);
  EXPECT_EQ(pcm->kind, CharacterKind::Sound);
  EXPECT_EQ(pcm->sound.format, 0x3e);
  EXPECT_EQ(pcm->sound.sampleCount, 3u);
  EXPECT_EQ(pcm->sound.bodyLength, 6);
  EXPECT_EQ(m.buffer().data()[pcm->data], 1);
  auto mp3 = m.characters().dictionary.Find(2);
  ASSERT_NE(mp3, nullptr);
  EXPECT_EQ(mp3->sound.seek, 65535);
  EXPECT_EQ(mp3->sound.bodyLength, 2);
  EXPECT_EQ(m.characters().dictionary.Find(3), nullptr);
  EXPECT_EQ(m.characters().dictionary.Find(4), nullptr);
}

TEST(SoundTags, StartSoundPlaysInFrameOrderButNotWhileSeeking) {
  MovieBuilder b;
  b.Tag(TagCode::StartSound, StartSoundBody(7)).ShowFrame();
  b.Tag(TagCode::StartSound, StartSoundBody(8)).ShowFrame();
  b.Tag(TagCode::StartSound, StartSoundBody(9)).ShowFrame();
  b.ShowFrame();
  Player p;
  TimelineReader& t = p.Start(b.Build());
  p.Tick();
  EXPECT_EQ(p.host.tagSounds, (std::vector<uint16_t>{7, 8}));
  // A seek from frame 1 to 3 passes frame 2 without its sound.
  p.host.tagSounds.clear();
  t.Seek(3, true);
  EXPECT_EQ(p.host.tagSounds, (std::vector<uint16_t>{}));
}

}  // namespace
}  // namespace vesper
