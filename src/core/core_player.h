// The platform-neutral player: levels and library movies, the frame loop, quality and
// the view. Hosts drive it with events and Tick(); everything that needs the operating
// system goes through PlatformHost.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "base/player_service.h"
#include "base/tick.h"
#include "core/quality.h"
#include "core/sound_pacing.h"
#include "core/stage_driver.h"
#include "movie/loaded_movie.h"
#include "platform/clock.h"
#include "platform/platform_host.h"

namespace vesper {

class DisplayStage;

// What scripts read as $version.
inline constexpr char kPlayerVersionString[] = "WINCE 6,0,82,0";
// Level numbers at or above this are refused unless forced (the two settings movies).
constexpr int kFirstReservedLevel = 0x7EFFFFFE;
constexpr int kCaretPeriodMs = 400;

// Scale mode in the low 4 bits, alignment bits above.
enum ScaleMode : int { kShowAll = 0, kNoBorder = 1, kExactFit = 2, kNoScale = 3 };
enum AlignBits : int { kAlignLeft = 16, kAlignRight = 32, kAlignTop = 64, kAlignBottom = 128 };

class CorePlayer : public HostedPlayer, private MovieLoadListener {
 public:
  CorePlayer(PlatformHost& host, Clock& clock);
  ~CorePlayer() override;
  CorePlayer(const CorePlayer&) = delete;
  CorePlayer& operator=(const CorePlayer&) = delete;

  // The display tree and script runtime the loop drives; may be null (nothing steps).
  // By default the player drives its own display stage.
  void set_stage_driver(StageDriver* driver) { stage_ = driver; }
  StageDriver* stage_driver() const { return stage_; }
  DisplayStage& display_stage() { return *displayStage_; }
  void set_stream_pacer(StreamPacer* pacer) { pacer_ = pacer; }
  void SetService(ServiceSlot slot, PlayerService* service);

  // --- The frame loop ---
  void Tick(bool timerDriven);
  bool StartTimers();
  void StopTimers();

  // --- Levels ---
  // Level n, created when absent; nullptr for a refused number. Level 0 without `keep`
  // resets the whole player first; an existing level is reset unless `keep`.
  LoadedMovie* GetLevel(int n, bool keep, bool force = false);
  LoadedMovie* FindLevel(int n) const;
  // The level number of a level movie, -1 for any other movie.
  int LevelNumberOf(const LoadedMovie& movie) const;
  LoadedMovie& level0() { return *levels_.front().movie; }
  // Level numbers in list order (level 0 first, then the newest).
  std::vector<int> LevelOrder() const;
  void UnloadLevel(int n);
  void ResetAll();
  // Library movies that supply imported characters; numbered from 0 independently of
  // levels.
  LoadedMovie& AddLibrary();
  const std::vector<std::unique_ptr<LoadedMovie>>& libraries() const { return libraries_; }

  // Bytes of a movie arriving for level n (the level must exist).
  void PushLevelData(int n, const uint8_t* data, size_t size);
  void FinishLevelData(int n);

  // --- Level 0 timeline control ---
  void GotoFrame(int frame);
  void Play();
  void Stop();
  void Rewind() { GotoFrame(0); }
  void StepForward();
  void StepBack();
  void ToggleLoop();

  // --- Quality and view ---
  void SetQuality(int quality);
  void SetQualityByName(std::string_view name);
  const char* GetQualityName() const { return QualityName(quality_, best_); }
  int quality() const { return quality_; }
  bool auto_quality() const { return autoQuality_; }
  bool best() const { return best_; }
  const AutoQuality& auto_quality_stats() const { return autoStats_; }
  // repaint 1: draw now; 2: invalidate.
  void ApplyView(int repaint) override;
  void SetAllowScale(bool allow) override;
  void set_scale_mode(int mode) { scaleMode_ = mode; }
  int scale_mode() const { return scaleMode_; }
  void set_view_rect(const Rect& r) { viewRect_ = r; }
  const Rect& view_rect() const { return viewRect_; }
  int stage_width() const { return stageWidth_; }
  int stage_height() const { return stageHeight_; }
  bool smoothing_suppressed() const { return suppressSmoothing_; }

  // --- Input from the host (client pixels) ---
  // Each forwards to the stage, then runs the action queues and draws; after a fatal
  // movie error the next pointer event asks the host to quit instead.
  void PointerDown(int x, int y);
  void PointerMove(int x, int y);
  void PointerUp(int x, int y);
  void PointerLeave();
  void PointerCaptureLost();
  void KeyInput(const KeyEvent& event);
  void CharInput(unsigned char byte);
  // Edit commands from the menus (7 delete, 9 cut, 10 copy, 11 paste, 12 select all) and
  // the caret timer, for the focused text field.
  void TextEditCommand(int command);
  void BlinkCaret();
  // What the stage transform is computed from right now.
  ViewParams CurrentViewParams();
  bool pointer_down() const { return pointerDown_; }
  // Whether a client point is over something that takes the pointer (a button or a clip
  // with pointer events); a press elsewhere pans a zoomed view.
  bool PointerTargetAt(int x, int y);
  // Level 0's timeline as the menus show it.
  bool level0_playing() const { return stage_ && stage_->Level0Playing(); }
  bool level0_looping() const { return stage_ && stage_->Level0Looping(); }
  int level0_current_frame() const { return stage_ ? stage_->Level0CurrentFrame() : 0; }

  // --- State the host and scripts look at ---
  bool started() const { return started_; }
  bool timers_running() const { return timersRunning_; }
  vesper::Tick next_frame_time() const { return nextFrameTime_; }
  bool fatal_error() const { return fatalError_; }
  void RaiseFatalError() { fatalError_ = true; }
  int script_depth() const { return scriptDepth_; }
  void set_script_depth(int depth) { scriptDepth_ = depth; }
  void set_modal_showing(bool showing) { modalShowing_ = showing; }
  void set_focus_lost(bool lost) { focusLost_ = lost; }
  bool focus_lost() const { return focusLost_; }
  int sound_buffer_time() const { return soundBufferTime_; }
  void set_sound_buffer_time(int seconds) { soundBufferTime_ = seconds; }
  // Whether focused objects show the focus rectangle (scripts' _focusrect on a level).
  bool focus_rect_shown() const { return focusRectShown_; }
  void set_focus_rect_shown(bool shown) { focusRectShown_ = shown; }
  void set_pointer(int x, int y, bool buttonDown);
  int pointer_x() const { return pointerX_; }
  int pointer_y() const { return pointerY_; }
  bool resetting() const { return resetting_; }
  // The movie version that decides behaviour switches now.
  int EffectiveVersion() const override;

  PlatformHost& host() { return host_; }
  Clock& clock() { return clock_; }

 private:
  class ActionFlushScope;

  // MovieLoadListener
  void OnMovieHeaderParsed(LoadedMovie& movie) override;
  void OnFrameLoaded(LoadedMovie& movie) override;
  void OnPastEnd(LoadedMovie& movie) override;

  PlayerService* Service(ServiceSlot slot) const { return services_[static_cast<int>(slot)]; }
  bool PollService(ServiceSlot slot, vesper::Tick now);
  void FlushService(ServiceSlot slot);
  void ResetService(ServiceSlot slot);
  void RunActionQueues();
  int SeekLevel0(int frame);
  void CheckLevelStart(LoadedMovie& movie);
  void StartLevel0();
  void ResetLevel0();
  void FrameIntervalTick(vesper::Tick now);
  void RecordAutoQuality(vesper::Tick tickStart);
  void PointerEvent(PointerAction action, int x, int y);
  void AfterInput();

  PlatformHost& host_;
  Clock& clock_;
  StageDriver* stage_ = nullptr;
  // Declared before the levels and libraries, so their timelines leave it before it goes.
  std::unique_ptr<DisplayStage> displayStage_;
  StreamPacer* pacer_ = nullptr;
  std::array<PlayerService*, static_cast<int>(ServiceSlot::Count)> services_{};

  struct Level {
    int number = 0;
    std::unique_ptr<LoadedMovie> movie;
    bool announced = false;  // the load event has been raised
  };
  Level* FindLevelEntry(const LoadedMovie& movie);

  // levels_[0] is level 0; every other level is inserted right after it, so the list
  // reads level 0, then the newest level, and so on.
  std::vector<Level> levels_;
  std::vector<std::unique_ptr<LoadedMovie>> libraries_;

  bool started_ = false;
  bool timersRunning_ = false;
  vesper::Tick nextFrameTime_ = 0;
  int quality_ = kQualityHigh;
  bool autoQuality_ = false;
  bool best_ = false;
  AutoQuality autoStats_;
  LatencyRing latency_;
  Rect viewRect_;
  int scaleMode_ = kNoScale;
  int soundBufferTime_ = 5;  // seconds
  bool focusRectShown_ = true;
  bool fatalError_ = false;
  bool focusLost_ = false;
  bool modalShowing_ = false;
  int scriptDepth_ = 0;
  bool resetting_ = false;
  bool destroying_ = false;
  int pointerX_ = 0, pointerY_ = 0;
  bool pointerDown_ = false;
  bool pointerRecorded_ = false;
  bool stageSizeRecorded_ = false;
  int stageWidth_ = 0, stageHeight_ = 0;
  bool suppressSmoothing_ = false;
};

}  // namespace vesper
