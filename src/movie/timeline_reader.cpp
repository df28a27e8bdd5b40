/*
 * Drives one timeline through its tags. Step reads one tag through DispatchNextTag with the
 * timeline as its own sink; control tags change the display list under node_ through the Stage or
 * queue actions, and ShowFrame advances currentFrame_. Seek and GotoFrame step forward to a
 * target. Going backwards, they rewind and wrap the replay in a stage rebuild. Frames passed on
 * the way run with seeking_ set, so their actions and sounds are skipped. AdvanceTick moves one
 * frame per tick and loops. FindLabel and FrameActionRanges scan with a reader of their own and
 * leave the play position alone.
 */
#include "movie/timeline_reader.h"

#include <algorithm>

#include "base/ascii.h"
#include "movie/define_tags.h"
#include "movie/display_node.h"
#include "movie/export_import.h"
#include "movie/loaded_movie.h"
#include "movie/stage.h"

namespace vesper {


TimelineReader::TimelineReader(Stage& stage, LoadedMovie& movie, bool main, int level,
                               MoviePos first, MoviePos end, int frameCount, bool linked)
    : stage_(&stage),
      movie_(&movie),
      reader_(movie.ReaderAt(first)),
      main_(main),
      level_(level),
      firstFramePos_(first),
      end_(end),
      frameCount_(frameCount) {
  // The serial lets the stage tell whether this timeline still exists; the destructor unregisters
  // with the same serial.
  serial_ = stage.RegisterTimeline(this, linked);
}

TimelineReader::~TimelineReader() {
  // The node's back-pointer is cleared only while it still points here, so a node already given
  // another timeline keeps it.
  if (node_ && node_->timeline == this) node_->timeline = nullptr;
  if (stage_) stage_->UnregisterTimeline(this, serial_);
}

std::unique_ptr<TimelineReader> TimelineReader::ForMovie(Stage& stage, LoadedMovie& movie,
                                                         int level, bool linked) {
  // Step treats a first position of 0 as not yet known and re-reads it once the header is parsed.
  return std::unique_ptr<TimelineReader>(new TimelineReader(
      stage, movie, true, level, movie.first_tag_position(), 0, movie.frame_count(), linked));
}

std::unique_ptr<TimelineReader> TimelineReader::ForSprite(Stage& stage, const CharacterDef& sprite,
                                                          DisplayNode& node) {
  auto t = std::unique_ptr<TimelineReader>(
      new TimelineReader(stage, *sprite.owner, false, -1, sprite.data,
                         sprite.data + sprite.sprite.bodyLength, sprite.sprite.frameCount, true));
  t->node_ = &node;
  return t;
}

std::unique_ptr<TimelineReader> TimelineReader::ForFrameless(Stage& stage,
                                                             const CharacterDef& character,
                                                             DisplayNode& node) {
  // A timeline without tags: first and end coincide, it has no frames, and ticks never step it
  // because it is unlinked. The preset kStepEnded makes Step and Seek return at once.
  auto t = std::unique_ptr<TimelineReader>(
      new TimelineReader(stage, *character.owner, false, -1, character.data, character.data, 0, false));
  t->node_ = &node;
  t->result_ = kStepEnded;
  t->playing_ = false;
  return t;
}

MoviePos TimelineReader::BytesAvailable() const {
  return main_ ? movie_->bytes_present() : end_;
}

void TimelineReader::Rewind() {
  reader_.Seek(firstFramePos_);
  // Frame -1 means before the first ShowFrame; the next ShowFrame read makes it frame 0.
  currentFrame_ = -1;
  currentLabel_.clear();
  ended_ = false;
}

bool TimelineReader::HandlesControlTags() const { return true; }

int TimelineReader::Step() {
  if (ended_) return kStepEnded;
  // A non-zero result_ sticks: after an error, and for frameless timelines, every later Step
  // returns it without reading.
  if (result_ != 0) return result_;
  if (main_ && firstFramePos_ == 0) {
    // The header was not parsed when this timeline was made: start at the first tag now.
    if (!movie_->header_parsed()) return kStepWait;
    firstFramePos_ = movie_->first_tag_position();
    frameCount_ = movie_->frame_count();
    reader_ = movie_->ReaderAt(firstFramePos_);
  }
  MovieCharacters& mc = movie_->characters();
  // A pending import blocks stepping, except while a sound is streaming; each Step gives
  // TryResolveImport another chance.
  if (mc.pendingSlot >= 0 && !mc.streamingSound && !TryResolveImport(*stage_, *movie_, *this))
    return kStepWait;
  int code = DispatchNextTag(reader_, BytesAvailable(), *this);
  // A header past the movie's end is fatal, and result_ keeps kStepError for all later Steps and
  // Seeks.
  if (code == kTagPastEnd) {
    stage_->SetFatalError();
    result_ = kStepError;
    return kStepError;
  }
  if (code == kTagNeedMoreData) return kStepWait;
  // Normally kStepDone. Reading End only sets ended_, so kStepEnded is returned from the next
  // call.
  return result_;
}

void TimelineReader::OnDefinitionTag(int code, MovieReader& body) {
  HandleDefinitionTag(*stage_, *this, *movie_, code, body);
}

void TimelineReader::OnControlTag(int code, MovieReader& body) {
  // A library's main timeline still counts ShowFrame and End, so its frames advance without
  // placing anything.
  const bool library = main_ && movie_->characters().library;
  switch (static_cast<TagCode>(code)) {
    case TagCode::End:
      ended_ = true;
      return;
    case TagCode::ShowFrame:
      ++currentFrame_;
      return;
    default:
      break;
  }
  if (library) return;  // a library movie only supplies definitions
  switch (static_cast<TagCode>(code)) {
    case TagCode::PlaceObject:
      PlaceObject(body, false);
      break;
    case TagCode::PlaceObject2:
      PlaceObject(body, true);
      break;
    case TagCode::RemoveObject:
      body.ReadU16();  // character id, not needed to find the node
      [[fallthrough]];
    case TagCode::RemoveObject2: {
      int32_t depth = body.ReadU16();
      if (node_) stage_->RemoveNode(*node_, depth);
      break;
    }
    case TagCode::SetBackgroundColor:
      // Priority 1 replaces the default colour of priority 0 but not a colour set with priority 1
      // or above.
      stage_->SetBackground(body.ReadRGB(), 1);
      break;
    case TagCode::DoAction:
      // Frames passed during a seek queue no actions; only the target frame's actions run.
      if (!seeking_)
        stage_->QueueActions(QueueId::Frame, *this, *movie_, body.position(),
                             body.tagEnd() - body.position());
      break;
    case TagCode::DoInitAction:
      DoInitAction(body);
      break;
    case TagCode::FrameLabel:
      // The label stays until another FrameLabel or a Rewind replaces it; ShowFrame does not clear
      // it.
      currentLabel_ = body.ReadString();
      break;
    case TagCode::StartSound:
      // A seek passes over the frames between, and their sounds stay silent.
      if (!seeking_) stage_->host().StartTagSound(*this, body.position(), body.tagEnd());
      break;
    default:
      // Stream sound and video frames are handled by their own subsystems.
      break;
  }
}

void TimelineReader::PlaceObject(MovieReader& body, bool second) {
  PlaceInfo info;
  info.source = this;
  info.version = movie_->version();
  CharacterDictionary& dict = movie_->characters().dictionary;
  if (!second) {
    uint16_t id = body.ReadU16();
    info.depth = body.ReadU16();
    info.matrix = body.ReadMatrix();
    info.flags = kPlaceCharacter | kPlaceMatrix;
    // The first form always places a character with a matrix; its colour transform is present only
    // when body bytes remain.
    if (body.BodyBytesLeft() > 0) {
      info.colorXform = body.ReadColorXform(false);
      info.flags |= kPlaceColorXform;
    }
    info.character = dict.Find(id);
    if (!info.character) return;  // undefined characters drop the placement
  } else {
    info.flags = body.ReadU8();
    info.depth = body.ReadU16();
    if (info.flags & kPlaceCharacter) {
      info.character = dict.Find(body.ReadU16());
      if (!info.character) return;
    }
    if (info.flags & kPlaceMatrix) info.matrix = body.ReadMatrix();
    if (info.flags & kPlaceColorXform) info.colorXform = body.ReadColorXform(true);
    if (info.flags & kPlaceRatio) info.ratio = body.ReadU16();
    if (info.flags & kPlaceName) {
      info.hasName = true;
      info.name = body.ReadString();
    }
    if (info.flags & kPlaceClipDepth) info.clipDepth = body.ReadU16();
    if (info.flags & kPlaceClipActions) {
      info.clipActions = body.position();
      // Clip-action records are not parsed here; only their range up to the tag end is recorded
      // for the stage.
      info.clipActionsEnd = body.tagEnd();
    }
  }
  if (!node_) return;
  // With the move flag the node already at that depth is changed; without it a new node is placed.
  if (second && (info.flags & kPlaceMove)) {
    stage_->MoveNode(*node_, info);
  } else {
    stage_->PlaceNode(*node_, info);
  }
}

void TimelineReader::DoInitAction(MovieReader& body) {
  uint16_t id = body.ReadU16();
  std::shared_ptr<CharacterDef> sprite = movie_->characters().dictionary.Find(id);
  // The done flag lives on the shared definition, so init actions of a sprite id are queued once,
  // however many DoInitAction tags or timelines name it.
  if (!sprite || sprite->kind != CharacterKind::Sprite || sprite->sprite.initActionsDone) return;
  sprite->sprite.initActionsDone = true;
  stage_->QueueActions(QueueId::Init, *this, *movie_, body.position(),
                       body.tagEnd() - body.position());
}

int TimelineReader::StepWhile(int frame, bool seeking) {
  // The previous mode is restored afterwards so nested calls keep the outer seeking mode; the
  // result is kStepDone when the frame is already reached.
  const bool saved = seeking_;
  seeking_ = seeking;
  int r = kStepDone;
  while (currentFrame_ < frame) {
    r = Step();
    if (r != kStepDone) break;
  }
  seeking_ = saved;
  return r;
}

int TimelineReader::StepTo(int frame) { return StepWhile(frame, seeking_); }

int TimelineReader::Seek(int target, bool rebuildAllowed) {
  if (result_ != 0) return result_;
  if (!movie_->header_parsed()) return kStepWait;
  // A library's main timeline moves only while a sound is streaming.
  if (main_ && movie_->characters().library) {
    if (!movie_->characters().streamingSound) return kStepDone;
  }
  if (unloaded_) return kStepDone;
  if (main_ && !node_ && level_ >= 0) {
    // The level's root node appears at the first seek; -2 reports that it could not be made.
    if (!stage_->CreateLevelNode(*this)) return -2;
  }
  if (!rebuildAllowed) return StepTo(target);
  // Going back replays from the start. At frame 5, Seek(2, true) rewinds to -1, steps through
  // frames 0 and 1 in seeking mode, then reaches frame 2 normally, so only frame 2's actions and
  // sounds happen.
  if (target < currentFrame_) {
    Rewind();
    bool rebuilding = node_ && !node_->rebuilding;
    // The node is kept locally so EndRebuild pairs with the same node BeginRebuild got, and only
    // when this call started the rebuild.
    DisplayNode* node = node_;
    if (rebuilding) stage_->BeginRebuild(*node);
    int r = StepWhile(target - 1, true);
    if (r == kStepDone) r = StepWhile(target, false);
    if (rebuilding) stage_->EndRebuild(*node);
    return r;
  }
  int r = StepWhile(target - 1, true);
  if (r == kStepDone) r = StepWhile(target, false);
  return r;
}

void TimelineReader::AdvanceTick() {
  // A skipped advance swallows a whole tick, including the enterFrame event.
  if (skipNextAdvance_) {
    skipNextAdvance_ = false;
    return;
  }
  if (unloaded_) return;
  // enterFrame is raised even while stopped.
  stage_->RaiseClipEvent(*this, kEventEnterFrame, QueueId::Frame);
  if (!playing_) return;
  int target = currentFrame_ + 1;
  // A main timeline never passes its last loaded frame; a target equal to the current frame steps
  // nothing and returns kStepDone.
  if (main_) target = std::min(target, movie_->last_loaded_frame());
  int r = Seek(target, false);
  if (r == kStepDone || r == kStepWait) return;
  // A looping timeline that hits End wraps to frame 0, but one that ended on frame 0 stops instead
  // of replaying.
  if (r == kStepEnded && looping_ && currentFrame_ != 0) {
    Seek(0, true);
    return;
  }
  playing_ = false;
}

void TimelineReader::Play(bool rewindAtEnd) {
  // A non-looping timeline sitting on its last frame restarts from frame 0; GotoFrame stops
  // playback, then playing_ is set again.
  if (rewindAtEnd && !looping_ && currentFrame_ >= frameCount_ - 1) GotoFrame(0);
  playing_ = true;
}

void TimelineReader::Stop() { playing_ = false; }

int TimelineReader::GotoFrame(int frame) {
  Stop();
  // Negative frames clamp to frame 0.
  return Seek(std::max(frame, 0), true);
}

int TimelineReader::FindLabel(std::string_view label, int fromFrame) {
  if (main_ && !movie_->header_parsed()) return -1;
  MoviePos first = main_ ? movie_->first_tag_position() : firstFramePos_;
  // The scan always starts from frame 0 with its own reader, so the play position is untouched.
  MovieReader r = movie_->ReaderAt(first);
  int frame = 0;
  for (;;) {
    int code = r.ReadTagHeader(BytesAvailable());
    if (code == kTagPastEnd) {
      stage_->SetFatalError();
      return -1;
    }
    // End or data not yet loaded ends the search with -1.
    if (code == kTagNeedMoreData || code == static_cast<int>(TagCode::End)) return -1;
    if (code == static_cast<int>(TagCode::ShowFrame)) {
      ++frame;
    } else if (code == static_cast<int>(TagCode::FrameLabel) && frame >= fromFrame) {
      // Labels before fromFrame are passed over.
      if (AsciiEqualsIgnoreCase(r.ReadString(), label)) return frame;
    }
    r.SkipToTagEnd();
  }
}

void TimelineReader::CallFrame(int frame) {
  if (frame < 0) return;
  std::vector<ActionRange> ranges = FrameActionRanges(frame);
  // A header past the end found during the scan leaves nothing queued and nothing run.
  if (stage_->fatal_error()) return;
  for (const ActionRange& a : ranges)
    stage_->QueueActions(QueueId::Frame, *this, *movie_, a.pos, a.length);
  stage_->host().RunActionsNow();
}

std::vector<TimelineReader::ActionRange> TimelineReader::FrameActionRanges(int frame) {
  std::vector<ActionRange> out;
  if (frame < 0) return out;
  if (main_ && !movie_->header_parsed()) return out;
  MoviePos first = main_ ? movie_->first_tag_position() : firstFramePos_;
  MovieReader r = movie_->ReaderAt(first);
  int f = 0;
  while (f <= frame) {
    int code = r.ReadTagHeader(BytesAvailable());
    if (code == kTagPastEnd) {
      stage_->SetFatalError();
      out.clear();
      return out;
    }
    // Data not yet loaded stops the scan and keeps the ranges found so far.
    if (code < 0 || code == static_cast<int>(TagCode::End)) break;
    if (code == static_cast<int>(TagCode::ShowFrame)) {
      ++f;
    } else if (code == static_cast<int>(TagCode::DoAction) && f == frame) {
      out.push_back(ActionRange{r.position(), r.tagEnd() - r.position()});
    }
    r.SkipToTagEnd();
  }
  return out;
}

}  // namespace vesper
