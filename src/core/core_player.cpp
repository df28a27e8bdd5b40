/*
 * CorePlayer owns the level list, with level 0 always at the front and other levels inserted right
 * behind it. It also owns library movies and the registered PlayerService slots, and drives all of
 * them from timer ticks and input. Tick polls the services in a fixed order, advances one or more
 * frames through the stage, flushes, then redraws. Input goes to the stage with the current view
 * parameters, and AfterInput then runs queued actions and pending URLs.
 */
#include "core/core_player.h"

#include <algorithm>

#include "base/diagnostics.h"
#include "core/core_globals.h"
#include "core/display_stage.h"

namespace vesper {

// While open, leaving the tick runs the action queues for version-6 movies, so that
// actions queued by polling (sockets, connections) run even when no frame is due.
class CorePlayer::ActionFlushScope {
 public:
  explicit ActionFlushScope(CorePlayer& player) : player_(player) {}
  ~ActionFlushScope() { Close(); }
  // Close runs at most once. Tick's explicit calls run queued actions before frames advance, and
  // the destructor closes the scope on any path that returns without an explicit Close.
  void Close() {
    if (!open_) return;
    open_ = false;
    if (player_.EffectiveVersion() >= 6) player_.RunActionQueues();
  }

 private:
  CorePlayer& player_;
  bool open_ = true;
};

// Core globals are acquired first. Level 0 exists from construction on with a fresh movie
// announced to the stage, so level0() and levels_.front() stay valid for the player's life.
CorePlayer::CorePlayer(PlatformHost& host, Clock& clock) : host_(host), clock_(clock) {
  AcquireCoreGlobals();
  Level level0;
  level0.number = 0;
  level0.movie = std::make_unique<LoadedMovie>();
  level0.movie->set_listener(this);
  levels_.push_back(std::move(level0));
  displayStage_ = std::make_unique<DisplayStage>(*this);
  stage_ = displayStage_.get();
  stage_->OnLevelCreated(this->level0());
}

CorePlayer::~CorePlayer() {
  // destroying_ blocks RunActionQueues, so service resets and level teardown cannot run scripts
  // while the player is going away.
  destroying_ = true;
  ResetService(ServiceSlot::IntervalTimers);
  ResetService(ServiceSlot::Settings);
  ResetService(ServiceSlot::Camera);
  ResetService(ServiceSlot::Microphone);
  // Shared objects are flushed before they are reset, so pending data is written out first.
  FlushService(ServiceSlot::SharedObjects);
  ResetService(ServiceSlot::SharedObjects);
  // Levels other than 0 are removed from the back, and each is reported to the stage after it
  // leaves the list. Level 0 is reported last, after the globals are released.
  while (levels_.size() > 1) {
    Level level = std::move(levels_.back());
    levels_.pop_back();
    if (stage_) stage_->OnLevelDestroyed(*level.movie);
  }
  libraries_.clear();
  ResetService(ServiceSlot::NetConnections);
  // Pending URL requests are answered as failed by their owner's reset.
  ResetService(ServiceSlot::PendingUrls);
  ReleaseCoreGlobals();
  if (stage_) stage_->OnLevelDestroyed(level0());
}

void CorePlayer::SetService(ServiceSlot slot, PlayerService* service) {
  // Stores the pointer only; the player never deletes it, and nullptr empties the slot.
  services_[static_cast<int>(slot)] = service;
}

bool CorePlayer::PollService(ServiceSlot slot, vesper::Tick now) {
  PlayerService* s = Service(slot);
  return s ? s->Poll(now) : false;
}

void CorePlayer::FlushService(ServiceSlot slot) {
  if (PlayerService* s = Service(slot)) s->Flush();
}

void CorePlayer::ResetService(ServiceSlot slot) {
  if (PlayerService* s = Service(slot)) s->Reset();
}

void CorePlayer::RunActionQueues() {
  if (stage_ && !destroying_) stage_->RunActionQueues();
}

void CorePlayer::SetAllowScale(bool allow) {
  // Keeps the upper bits of the scale mode and replaces the low four bits with kShowAll or
  // kNoScale.
  set_scale_mode((scale_mode() & ~0x0F) | (allow ? kShowAll : kNoScale));
  ApplyView(2);
}

int CorePlayer::EffectiveVersion() const {
  // The stage's current action version wins when it is non-negative; otherwise level 0's movie
  // version is used.
  int v = stage_ ? stage_->CurrentActionVersion() : -1;
  return v >= 0 ? v : levels_.front().movie->version();
}

// ---------------------------------------------------------------------------
// Timers and the frame tick

bool CorePlayer::StartTimers() {
  if (!started_ || timersRunning_) return false;
  // The timer period is a tenth of the frame interval and at least 1 ms: 83 ms frames give an 8 ms
  // period.
  int period = std::max(1, level0().frame_interval_ms() / 10);
  if (!host_.StartTimers(period, kCaretPeriodMs)) return false;
  timersRunning_ = true;
  nextFrameTime_ = clock_.Now();  // the first timer tick advances a frame
  return true;
}

void CorePlayer::StopTimers() {
  if (!timersRunning_) return;
  host_.StopTimers();
  timersRunning_ = false;
  // Stream sounds of every timeline stop with the timers.
  ResetService(ServiceSlot::StreamSounds);
}

void CorePlayer::Tick(bool timerDriven) {
  // 1. A corrupt movie ends the run; nothing else happens while a question is showing,
  // before the start, or while actions run.
  if (fatalError_) {
    // A movie that ran past its end makes the host quit, then everything is reset before any
    // service runs.
    host_.HostCommand("quit", "");
    ResetAll();
    return;
  }
  // Returning here also skips the action flush scope, which is opened only further down.
  if (modalShowing_ || !started_ || scriptDepth_ > 0) return;

  // 2.
  const vesper::Tick now = clock_.Now();
  // 3. The objects the player keeps alive.
  PollService(ServiceSlot::KeepAlive, now);

  // 4.
  ActionFlushScope flush(*this);

  // 5. Sub-managers, in this order; any may ask for a redraw.
  bool redraw = false;
  redraw |= PollService(ServiceSlot::Camera, now);
  PollService(ServiceSlot::Microphone, now);
  PollService(ServiceSlot::Settings, now);
  PollService(ServiceSlot::NetProtocol, now);
  redraw |= PollService(ServiceSlot::NetConnections, now);
  // When a service asks for a redraw while the frame is not yet due, it is drawn at once instead
  // of waiting for the next frame's draw.
  if (redraw && timerDriven && TickBefore(now, nextFrameTime_)) host_.DrawDirtyNow();

  // 6.
  PollService(ServiceSlot::LocalConnections, now);

  // 7. Stream sound paces the frames when a timeline's stream is playing.
  int framesToAdvance = 1;
  std::optional<PacingStream> pacing;
  if (pacer_ && Service(ServiceSlot::SoundMixer)) pacing = pacer_->FindPacingStream();
  if (pacing) {
    // The frames to catch up are how far the stream sound's frame has moved past the timeline's:
    // sound at 12 and timeline at 10 gives 2.
    framesToAdvance = pacing->soundFrame - pacing->timelineFrame;
    if (EffectiveVersion() >= 6) {
      // For version 6 and later, the latency recorder's result, based on how late this tick is
      // against nextFrameTime_, is added to the frame count.
      framesToAdvance += latency_.Record(TickDiff(now, nextFrameTime_), level0().frame_interval_ms(),
                                         pacing->samplesPerBlock, pacing->rateIndex);
    }
    flush.Close();
    // The sound is not ahead, so no frame runs this tick; queued actions have already run at
    // Close.
    if (framesToAdvance <= 0) return;
  } else {
    // 8. Not yet due: timers and sound only.
    if (timerDriven && TickBefore(now, nextFrameTime_)) {
      PollService(ServiceSlot::IntervalTimers, now);
      PollService(ServiceSlot::SoundMixer, now);
      flush.Close();
      return;
    }
    flush.Close();
  }

  // 9. Counted from the start of this tick: time lost in a slow tick is not made up.
  nextFrameTime_ = TickAdd(now, level0().frame_interval_ms());

  // 10.
  for (int i = 0; i < framesToAdvance; ++i) {
    // Each frame steps the timelines, services the timers and mixer, moves the priority queue,
    // then runs the actions that frame produced.
    if (stage_) stage_->StepTimelines();
    PollService(ServiceSlot::IntervalTimers, now);
    PollService(ServiceSlot::SoundMixer, now);
    if (stage_) stage_->MovePriorityQueue();
    RunActionQueues();
    if (fatalError_ || !started_) return;  // a reset during the frame ends it
  }

  // 11.
  FlushService(ServiceSlot::SharedObjects);
  FlushService(ServiceSlot::NetConnections);
  // 12. - 15.
  PollService(ServiceSlot::PendingUrls, now);
  PollService(ServiceSlot::Collector, now);
  PollService(ServiceSlot::BoundTextFields, now);
  PollService(ServiceSlot::ClipDrag, now);
  // 16.
  if (pointerRecorded_ && stage_) stage_->TrackButtonsUnderPointer();
  // 17.
  host_.DrawDirtyNow();
  // 18.
  if (autoQuality_) RecordAutoQuality(now);
}

void CorePlayer::RecordAutoQuality(vesper::Tick tickStart) {
  // Time spent in this tick, measured wrap-safe. When autoStats_ proposes a new quality, it is
  // applied and the view rebuilt.
  int elapsed = TickDiff(clock_.Now(), tickStart);
  if (std::optional<int> q = autoStats_.RecordTick(elapsed, level0().frame_interval_ms(), quality_)) {
    quality_ = *q;
    ApplyView(2);
  }
}

// ---------------------------------------------------------------------------
// Levels

CorePlayer::Level* CorePlayer::FindLevelEntry(const LoadedMovie& movie) {
  for (Level& l : levels_) {
    if (l.movie.get() == &movie) return &l;
  }
  return nullptr;
}

LoadedMovie* CorePlayer::FindLevel(int n) const {
  for (const Level& l : levels_) {
    if (l.number == n) return l.movie.get();
  }
  return nullptr;
}

int CorePlayer::LevelNumberOf(const LoadedMovie& movie) const {
  for (const Level& l : levels_) {
    if (l.movie.get() == &movie) return l.number;
  }
  return -1;
}

std::vector<int> CorePlayer::LevelOrder() const {
  std::vector<int> order;
  for (const Level& l : levels_) order.push_back(l.number);
  return order;
}

LoadedMovie* CorePlayer::GetLevel(int n, bool keep, bool force) {
  // Negative numbers, and reserved numbers unless forced, get no level.
  if (n < 0 || (n >= kFirstReservedLevel && !force)) return nullptr;
  // Replacing level 0 resets the whole player first, which also drops every other level.
  if (n == 0 && !keep) ResetAll();
  if (LoadedMovie* existing = FindLevel(n)) {
    // An existing level other than 0 that is not kept is reset in place. The stage sees it
    // destroyed and re-created, its load event can fire again, and $version is set anew.
    if (!keep && n != 0) {
      if (stage_) stage_->OnLevelDestroyed(*existing);
      existing->Reset();
      for (Level& l : levels_) {
        if (l.movie.get() == existing) l.announced = false;
      }
      if (stage_) {
        stage_->OnLevelCreated(*existing);
        stage_->SetLevelVariable(*existing, "$version", kPlayerVersionString);
      }
    }
    return existing;
  }
  Level level;
  level.number = n;
  level.movie = std::make_unique<LoadedMovie>();
  level.movie->set_listener(this);
  LoadedMovie* movie = level.movie.get();
  // New levels go right after level 0, so LevelOrder lists 0 first and then the most recently
  // created levels first, not sorted by number.
  levels_.insert(levels_.begin() + 1, std::move(level));
  if (stage_) {
    stage_->OnLevelCreated(*movie);
    stage_->SetLevelVariable(*movie, "$version", kPlayerVersionString);
  }
  return movie;
}

void CorePlayer::UnloadLevel(int n) {
  if (n == 0) {
    ResetAll();
    return;
  }
  // The search starts past level 0, which is never erased here; an unknown number does nothing.
  for (auto it = levels_.begin() + 1; it != levels_.end(); ++it) {
    if (it->number == n) {
      Level level = std::move(*it);
      levels_.erase(it);
      if (stage_) stage_->OnLevelDestroyed(*level.movie);
      return;
    }
  }
}

LoadedMovie& CorePlayer::AddLibrary() {
  libraries_.push_back(std::make_unique<LoadedMovie>());
  libraries_.back()->set_listener(this);
  return *libraries_.back();
}

void CorePlayer::ResetLevel0() {
  if (stage_) stage_->OnLevelDestroyed(level0());
  level0().Reset();
  levels_.front().announced = false;
  if (stage_) stage_->OnLevelCreated(level0());
}

void CorePlayer::ResetAll() {
  // resetting_ suppresses the stage-resize broadcast in ApplyView during the reset.
  resetting_ = true;
  ResetService(ServiceSlot::IntervalTimers);
  ResetService(ServiceSlot::Camera);
  ResetService(ServiceSlot::Microphone);
  FlushService(ServiceSlot::SharedObjects);
  ResetService(ServiceSlot::SharedObjects);
  ResetService(ServiceSlot::NetConnections);  // closes and waits for each connection
  ResetService(ServiceSlot::Settings);
  ResetService(ServiceSlot::LocalConnections);
  ResetService(ServiceSlot::ProductDownload);
  // Timers stop after the services; stopping them also resets stream sounds.
  StopTimers();
  while (levels_.size() > 1) {
    Level level = std::move(levels_.back());
    levels_.pop_back();
    if (stage_) stage_->OnLevelDestroyed(*level.movie);
  }
  libraries_.clear();
  ResetLevel0();
  // An empty view rectangle makes CurrentViewParams fall back to the movie's frame.
  viewRect_ = Rect{};
  started_ = false;
  fatalError_ = false;
  if (stage_) stage_->ClearTextFocus();
  ApplyView(2);
  if (stage_) stage_->SetLevelVariable(level0(), "$version", kPlayerVersionString);
  ResetService(ServiceSlot::NetProtocol);
  resetting_ = false;
}

void CorePlayer::PushLevelData(int n, const uint8_t* data, size_t size) {
  LoadedMovie* movie = FindLevel(n);
  if (!movie) return;
  movie->PushBytes(data, size);
  // Each pushed chunk may make the level ready to announce, or make level 0 ready to start.
  CheckLevelStart(*movie);
}

void CorePlayer::FinishLevelData(int n) {
  LoadedMovie* movie = FindLevel(n);
  if (!movie) return;
  movie->FinishLoading();
  CheckLevelStart(*movie);
}

void CorePlayer::CheckLevelStart(LoadedMovie& movie) {
  if (movie.error() != 0) return;
  Level* entry = FindLevelEntry(movie);
  if (!entry) return;
  if (entry->number != 0) {
    // Other levels raise their load event once, when a first frame has loaded or the whole file is
    // in.
    if (!entry->announced && (movie.last_loaded_frame() >= 0 || movie.complete())) {
      entry->announced = true;
      if (stage_) stage_->RaiseLoadEvent(movie);
    }
    return;
  }
  if (started_ || !movie.header_parsed()) return;
  bool start;
  // A compressed level 0 starts once frame 0 is loaded or loading is complete. Otherwise it starts
  // when seeking to frame 0 returns 0 or the file is complete. Until then only the view is
  // refreshed.
  if (movie.compressed()) {
    start = movie.last_loaded_frame() >= 0 || movie.complete();
    if (start) SeekLevel0(0);
  } else {
    start = SeekLevel0(0) == 0 || movie.complete();
  }
  if (start) {
    StartLevel0();
  } else {
    ApplyView(2);
  }
}

int CorePlayer::SeekLevel0(int frame) {
  if (stage_) return stage_->SeekLevel0(frame);
  return level0().last_loaded_frame() >= frame ? 0 : 1;
}

void CorePlayer::StartLevel0() {
  started_ = true;
  if (level0().frame_count() == 1 && autoQuality_) quality_ = kQualityHigh;
  ClientSize client = host_.GetClientSize();
  // A pointer position recorded before the start is pulled inside the current client area.
  pointerX_ = std::clamp(pointerX_, 0, std::max(0, client.width));
  pointerY_ = std::clamp(pointerY_, 0, std::max(0, client.height));
  StartTimers();
  ApplyView(2);
  RunActionQueues();
}

void CorePlayer::set_pointer(int x, int y, bool buttonDown) {
  pointerX_ = x;
  pointerY_ = y;
  pointerDown_ = buttonDown;
  pointerRecorded_ = true;
}

void CorePlayer::OnMovieHeaderParsed(LoadedMovie& movie) {
  if (&movie == &level0() && movie.error() == 0) {
    host_.MovieSizeKnown(movie.frame_rect().WidthPixels(), movie.frame_rect().HeightPixels());
  }
}

void CorePlayer::OnFrameLoaded(LoadedMovie& movie) {
  if (stage_) stage_->RaiseDataEvent(movie);
}

// This only marks the player; the next Tick or pointer event quits and resets.
void CorePlayer::OnPastEnd(LoadedMovie& movie) { fatalError_ = true; }

// ---------------------------------------------------------------------------
// Level 0 timeline control

void CorePlayer::GotoFrame(int frame) {
  // Going to a frame stops playback. Actions and drawing follow at once only when no script is
  // running.
  if (stage_) stage_->SetLevel0Playing(false);
  SeekLevel0(std::max(frame, 0));
  if (scriptDepth_ == 0) {
    RunActionQueues();
    host_.DrawDirtyNow();
  }
}

void CorePlayer::Play() {
  if (!stage_) return;
  int last = level0().frame_count() - 1;
  // Playing from the last frame of a non-looping level 0 restarts at frame 0.
  if (stage_->Level0CurrentFrame() >= last && !stage_->Level0Looping()) GotoFrame(0);
  stage_->SetLevel0Playing(true);
}

void CorePlayer::Stop() {
  if (stage_) stage_->SetLevel0Playing(false);
}

void CorePlayer::StepForward() {
  GotoFrame((stage_ ? stage_->Level0CurrentFrame() : 0) + 1);
}

void CorePlayer::StepBack() {
  GotoFrame((stage_ ? stage_->Level0CurrentFrame() : 0) - 1);
}

void CorePlayer::ToggleLoop() {
  if (stage_) stage_->SetLevel0Looping(!stage_->Level0Looping());
}

// ---------------------------------------------------------------------------
// Quality and view

void CorePlayer::SetQuality(int quality) {
  quality_ = std::clamp(quality, 0, 2);
  autoQuality_ = false;
  ApplyView(2);
}

void CorePlayer::SetQualityByName(std::string_view name) {
  std::optional<QualitySetting> q = QualityFromName(name);
  if (!q) return;
  quality_ = q->quality;
  autoQuality_ = q->autoQuality;
  best_ = q->best;
  ApplyView(2);
}

ViewParams CorePlayer::CurrentViewParams() {
  int mode = scaleMode_ & 0x0F;
  ViewParams params;
  // No-scale mode, or no view rectangle set, shows the movie's own frame.
  params.view = (viewRect_.IsEmpty() || mode == kNoScale) ? level0().frame_rect() : viewRect_;
  params.client = host_.GetClientSize();
  params.quality = quality_;
  params.scaleMode = scaleMode_;
  params.suppressSmoothing = suppressSmoothing_;
  return params;
}

void CorePlayer::ApplyView(int repaint) {
  LoadedMovie& movie = level0();
  ClientSize client = host_.GetClientSize();
  int mode = scaleMode_ & 0x0F;
  int width, height;
  // The stage size is the client size in no-scale mode. Otherwise it is the movie size, or 0
  // before the header is parsed.
  if (mode == kNoScale) {
    width = client.width;
    height = client.height;
  } else {
    width = movie.header_parsed() ? movie.frame_rect().WidthPixels() : 0;
    height = movie.header_parsed() ? movie.frame_rect().HeightPixels() : 0;
  }
  bool changed = !stageSizeRecorded_ || width != stageWidth_ || height != stageHeight_;
  stageWidth_ = width;
  stageHeight_ = height;
  stageSizeRecorded_ = true;
  // Only no-scale mode broadcasts a size change, and not during a reset. Until a size has been
  // recorded, every call counts as a change.
  if (mode == kNoScale && changed && !resetting_ && stage_) stage_->BroadcastStageResize();

  suppressSmoothing_ = movie.frame_count() > 1 && !best_;
  if (stage_) stage_->SetView(CurrentViewParams());
  // A repaint value of 1 draws now; any other value, such as the 2 used throughout, only
  // invalidates the window.
  if (repaint == 1) {
    host_.DrawDirtyNow();
  } else {
    host_.InvalidateWindow();
  }
  if (PlayerService* settings = Service(ServiceSlot::Settings)) settings->OnViewChanged();
}

// ---------------------------------------------------------------------------
// Input

void CorePlayer::PointerEvent(PointerAction action, int x, int y) {
  // The same quit-and-reset as in Tick when the movie ran past its end.
  if (fatalError_) {
    host_.HostCommand("quit", "");
    ResetAll();
    return;
  }
  if (stage_) stage_->PointerInput(action, x, y, CurrentViewParams());
  AfterInput();
}

void CorePlayer::AfterInput() {
  // Skipped while scriptDepth_ is above zero, so input raised during a script does not re-enter
  // the action queues.
  if (scriptDepth_ > 0) return;
  RunActionQueues();
  // URL requests of button and key actions are dispatched now, not at the next frame.
  PollService(ServiceSlot::PendingUrls, clock_.Now());
  host_.DrawDirtyNow();
}

void CorePlayer::PointerDown(int x, int y) {
  set_pointer(x, y, true);
  PointerEvent(PointerAction::Down, x, y);
}

void CorePlayer::PointerMove(int x, int y) {
  set_pointer(x, y, pointerDown_);
  PointerEvent(PointerAction::Move, x, y);
}

void CorePlayer::PointerUp(int x, int y) {
  set_pointer(x, y, false);
  PointerEvent(PointerAction::Up, x, y);
}

void CorePlayer::PointerLeave() {
  // Leave and capture loss reuse the last recorded pointer position.
  pointerRecorded_ = false;
  PointerEvent(PointerAction::Leave, pointerX_, pointerY_);
}

void CorePlayer::PointerCaptureLost() {
  pointerDown_ = false;
  PointerEvent(PointerAction::CaptureLost, pointerX_, pointerY_);
}

void CorePlayer::TextEditCommand(int command) {
  if (stage_) stage_->TextEditCommand(command);
  AfterInput();
}

void CorePlayer::BlinkCaret() {
  if (stage_) stage_->BlinkCaret();
}

bool CorePlayer::PointerTargetAt(int x, int y) {
  return stage_ && stage_->PointerTargetAt(x, y, CurrentViewParams());
}

void CorePlayer::KeyInput(const KeyEvent& event) {
  if (stage_) stage_->KeyInput(event);
  AfterInput();
}

void CorePlayer::CharInput(unsigned char byte) {
  if (stage_) stage_->CharInput(byte);
  AfterInput();
}

}  // namespace vesper
