#pragma once
// The bootstrap pseudo-level: the private timeline the bootstrap movie's actions run on.
// It is a level root numbered 15999 that nothing draws, whose path prints as "_global",
// and whose clip object lives only while the bootstrap runs; while it is the target clip
// the global object stays in the timeline slot of the scope chain, so top-level
// assignments of the bootstrap land on the global object.

#include "script/script_host.h"

namespace vesper {

class BootstrapTimeline final : public ScriptClip {
 public:
  static constexpr int kLevel = 15999;

  // The clip belongs to the global object's origin; version 6, stopped, no children.
  BootstrapTimeline(ScriptRuntime& rt, SecurityOrigin* origin) : rt_(rt), origin_(origin) {}
  // Detaches the clip object (functions defined by the bootstrap may keep it, empty).
  ~BootstrapTimeline() override;
  BootstrapTimeline(const BootstrapTimeline&) = delete;
  BootstrapTimeline& operator=(const BootstrapTimeline&) = delete;

  ClipKind Kind() const override { return ClipKind::Sprite; }
  ScriptObject* Object() override;
  ScriptClip* Parent() override { return nullptr; }
  int LevelNumber() const override { return kLevel; }
  std::string_view Name() const override { return {}; }
  ScriptClip* FindChild(std::string_view) override { return nullptr; }
  int MovieVersion() const override { return 6; }
  bool IsMovieRoot() const override { return true; }
  SecurityOrigin* Origin() const override { return origin_; }
  bool GetClipProperty(int, ScriptValue&) override { return false; }
  bool SetClipProperty(int, const ScriptValue&) override { return false; }

 private:
  ScriptRuntime& rt_;
  SecurityOrigin* origin_;
  ScriptObject* object_ = nullptr;
};

}  // namespace vesper
