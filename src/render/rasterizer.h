// The anti-aliasing scan-line rasterizer. For one clip rectangle, the edges of every node
// that touches it go into one edge table; a single top-to-bottom scan over sub-scanlines
// keeps the records covering each position in a list sorted by order key and paints each
// horizontal run with the topmost visible records, compositing transparent ones.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "render/coverage_row.h"
#include "render/edge.h"
#include "render/paint_backend.h"
#include "render/shape_geometry.h"

namespace vesper {

// A rectangle in pixels or sub-pixels, [left, right) x [top, bottom).
struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return right <= left || bottom <= top; }
  int64_t Area() const { return Empty() ? 0 : int64_t(right - left) * (bottom - top); }
  IntRect Intersect(const IntRect& o) const;
  IntRect Union(const IntRect& o) const;  // of two non-empty rectangles
  bool Overlaps(const IntRect& o) const { return !Intersect(o).Empty(); }
  friend bool operator==(const IntRect&, const IntRect&) = default;
};

class Rasterizer {
 public:
  static constexpr int kMaxStack = 255;    // visible records composed per run
  static constexpr int kMaxAAStack = 12;   // visible records kept per sub-scanline of a run
  static constexpr int kChunk = 256;       // pixels per composition chunk

  Rasterizer();

  void SetAAFactor(int aa);  // 1, 2 or 4
  int aaFactor() const { return aa_; }
  void SetBackend(PaintBackend* backend) { backend_ = backend; }
  PaintBackend* backend() const { return backend_; }
  // Called every 32 sub-scanlines so sound output can refill during long renders.
  void SetRefillHook(std::function<void()> hook) { refill_ = std::move(hook); }

  // Binds the destination and the pixel clip (intersected with the bitmap), clears the
  // edge table and the sequence.
  void Begin(const BitmapTarget& target, IntRect clipPixels);
  // When set, the bitmap's pixels are the base beneath transparent records.
  void SetReadDestination(bool on) { readDestination_ = on; }
  bool readDestination() const { return readDestination_; }

  // Buckets the edges and stamps the records with the next sequence number and the clip
  // chain (null for none). The edges and records must outlive the next Flush.
  void AddEdges(std::vector<Edge>& edges, std::deque<ColorRecord>& records,
                ColorRecord* clipChain);
  void AddGeometry(ShapeGeometry& g, ColorRecord* clipChain) {
    AddEdges(g.edges, g.records, clipChain);
  }
  // Stamps one record (used for clip masks shared by many edges, and temporary records).
  void StampRecord(ColorRecord& rec, ColorRecord* clipChain);
  void AddEdgeList(std::vector<Edge>& edges);  // edges whose records are already stamped
  void NextSequence() { sequence_ += 0x10000; }

  // Scan-converts everything added so far, resets the edge table and sets read
  // destination (later content composites over what was drawn).
  void Flush();
  bool hasEdges() const { return hasEdges_; }
  const IntRect& clip() const { return clip_; }
  const BitmapTarget& target() const { return target_; }
  const IntRect& clipSub() const { return clipSub_; }

 private:
  struct ActiveEdge {
    int32_t x = 0;     // current x, sub-pixels
    int32_t yEnd = 0;  // retired after scanning yEnd - 1
    int64_t fx = 0, fy = 0, dx = 0, dy = 0, ddx = 0, ddy = 0;
    int64_t px = 0, py = 0;  // previous curve step, for exact interpolation at factor 1
    int32_t steps = 0;
    bool line = true;
    const Edge* edge = nullptr;
  };
  struct StackInfo {
    uint32_t offset = 0;  // into stackRecords_
    uint8_t count = 0;
    bool allSolid = true;
    bool opaque = false;  // the flattened stack is opaque
    Pixel64 flat;         // flattened colour when allSolid
  };
  void Scan();
  void StartEdge(ActiveEdge& ae, const Edge& e, int32_t y);
  void StepTo(ActiveEdge& ae, int32_t y);
  void ApplyEdge(const ActiveEdge& ae, int32_t x);
  void Toggle(ColorRecord* r, int32_t x);
  void Change(ColorRecord* r, bool insert, int32_t x);
  void PaintRun(int32_t x0, int32_t x1);
  int CollectStack(ColorRecord** out, int max) const;
  void PaintStack(ColorRecord* const* stack, int n, int y, int x0, int x1);

  // Anti-aliasing.
  void ResetRow();
  struct StackSlot {
    uint64_t key = 0;
    uint32_t index = 0;  // 0: empty slot
  };
  static constexpr size_t kStackTableSize = 1 << 14;
  uint32_t InternStack(uint64_t key, ColorRecord* const* stack, int n);
  StackInfo MakeStack(ColorRecord* const* stack, int n);
  void ResetStacks();
  void FlushRow(int py);
  void FlushRun(const CoverageRun& run, int py);
  Pixel64 FlattenAt(uint32_t stackIndex, int px, int py);
  Pixel64 SumAt(const CoverageRun& run, int px, int py);  // lanes hold sums
  void AccAdd(int px, Pixel64 sum, uint32_t cols, int py);
  void AccFlush(int py);

  int aa_ = 1;
  int shift_ = 0;
  PaintBackend* backend_ = nullptr;
  std::function<void()> refill_;
  BitmapTarget target_;
  IntRect clip_, clipSub_;
  bool readDestination_ = false;
  bool hasEdges_ = false;
  uint32_t sequence_ = 0;
  std::vector<Edge*> buckets_;
  std::deque<ActiveEdge> activePool_;
  std::vector<ActiveEdge*> freeActive_;
  std::vector<ActiveEdge*> active_;  // sorted by x after each sub-scanline's new edges
  std::vector<ActiveEdge*> activeScratch_;
  std::vector<ColorRecord*> colors_;  // active colour list, highest order first
  size_t firstHider_ = 0;   // index of the first opaque unclipped record, or size
  int maskedCount_ = 0;     // records in colors_ that are masks or have a clip chain
  int32_t runStart_ = 0;
  int32_t y_ = 0;  // current sub-scanline
  std::vector<Pixel64> chunk_;

  // Row state for anti-aliasing.
  CoverageRow row_;
  int subRow_ = 0;
  std::vector<StackInfo> stacks_;
  std::vector<ColorRecord*> stackRecords_;
  std::vector<StackSlot> stackTable_;  // open addressing by stack key
  uint64_t prefixKey_ = 0;              // XOR of the keys of the visible prefix
  int accPixel_ = -1;
  Pixel64 acc_;
};

}  // namespace vesper
