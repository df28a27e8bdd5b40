// A running timeline: the main timeline of a movie or one sprite instance. It walks its
// tags frame by frame, changing the display list under its node and queueing actions.
#pragma once

#include <cstdint>
#include <string>
#include <memory>
#include <string_view>
#include <vector>

#include "movie/clip_actions.h"
#include "movie/movie_reader.h"
#include "movie/tag_table.h"

namespace vesper {

class DisplayNode;
class LoadedMovie;
class Stage;
struct CharacterDef;

// Step and Seek results.
constexpr int kStepDone = 0;
constexpr int kStepWait = 1;   // data missing or an import pending
constexpr int kStepEnded = 2;  // the End tag was read (or the timeline has no frames)
constexpr int kStepError = -1;

class TimelineReader final : private TagSink {
 public:
  // The main timeline of `movie`; `level` is its level number (library movies: -1).
  static std::unique_ptr<TimelineReader> ForMovie(Stage& stage, LoadedMovie& movie, int level,
                                                  bool linked);
  // A sprite instance shown by `node`.
  static std::unique_ptr<TimelineReader> ForSprite(Stage& stage, const CharacterDef& sprite,
                                                   DisplayNode& node);
  ~TimelineReader() override;
  TimelineReader(const TimelineReader&) = delete;
  TimelineReader& operator=(const TimelineReader&) = delete;

  int Step();
  int StepTo(int frame);
  int Seek(int frame, bool rebuildAllowed);
  void AdvanceTick();
  void Play(bool rewindAtEnd);
  void Stop();
  int GotoFrame(int frame);
  // The frame (at or after `fromFrame`) labelled `label`, ASCII letters compared without
  // case; -1 when there is none or the data is missing.
  int FindLabel(std::string_view label, int fromFrame);
  // Queues the DoAction bodies of `frame` now and asks the host to run them.
  void CallFrame(int frame);
  // Where the DoAction bodies of `frame` lie in the root movie's buffer, in tag order
  // (tags read up to that frame's ShowFrame, as far as they are loaded).
  struct ActionRange {
    MoviePos pos = 0;
    MoviePos length = 0;
  };
  std::vector<ActionRange> FrameActionRanges(int frame);

  LoadedMovie& root_movie() const { return *movie_; }
  LoadedMovie* parent_movie() const { return parentMovie_; }
  void set_parent_movie(LoadedMovie* m) { parentMovie_ = m; }
  DisplayNode* node() const { return node_; }
  void set_node(DisplayNode* n) { node_ = n; }
  Stage& stage() const { return *stage_; }
  bool is_main() const { return main_; }
  int level() const { return level_; }
  int current_frame() const { return currentFrame_; }
  int frame_count() const { return frameCount_; }
  const std::string& current_label() const { return currentLabel_; }
  bool ended() const { return ended_; }
  bool playing() const { return playing_; }
  void set_playing(bool p) { playing_ = p; }
  bool looping() const { return looping_; }
  void set_looping(bool l) { looping_ = l; }
  bool seeking() const { return seeking_; }
  bool skip_next_advance() const { return skipNextAdvance_; }
  void set_skip_next_advance(bool s) { skipNextAdvance_ = s; }
  bool unloaded() const { return unloaded_; }
  void set_unloaded(bool u) { unloaded_ = u; }
  int result() const { return result_; }
  uint64_t serial() const { return serial_; }
  ClipEventTable& clip_events() { return clipEvents_; }
  const ClipEventTable& clip_events() const { return clipEvents_; }
  int version() const { return reader_.version(); }
  MoviePos position() const { return reader_.position(); }

 private:
  friend class Stage;
  TimelineReader(Stage& stage, LoadedMovie& movie, bool main, int level, MoviePos first,
                 MoviePos end, int frameCount, bool linked);
  MoviePos BytesAvailable() const;
  void Rewind();
  int StepWhile(int frame, bool seeking);
  void OnDefinitionTag(int code, MovieReader& body) override;
  void OnControlTag(int code, MovieReader& body) override;
  bool HandlesControlTags() const override;
  void PlaceObject(MovieReader& body, bool second);
  void DoInitAction(MovieReader& body);

  Stage* stage_;
  LoadedMovie* movie_;
  LoadedMovie* parentMovie_ = nullptr;
  DisplayNode* node_ = nullptr;
  MovieReader reader_;
  bool main_;
  int level_;
  MoviePos firstFramePos_;
  MoviePos end_;  // sprites: end of the body; main timelines read up to the bytes present
  int frameCount_;
  int currentFrame_ = -1;
  std::string currentLabel_;
  bool ended_ = false;
  bool playing_ = true;
  bool looping_ = true;
  bool seeking_ = false;
  bool skipNextAdvance_ = false;
  bool unloaded_ = false;
  int result_ = 0;
  uint64_t serial_ = 0;
  ClipEventTable clipEvents_;
};

}  // namespace vesper
