#include "render/rasterizer.h"

#include "render/active_order.h"

#include <algorithm>
#include <cstring>

namespace vesper {

IntRect IntRect::Intersect(const IntRect& o) const {
  IntRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
            std::min(bottom, o.bottom)};
  if (r.Empty()) return IntRect{};
  return r;
}

IntRect IntRect::Union(const IntRect& o) const {
  if (Empty()) return o;
  if (o.Empty()) return *this;
  return IntRect{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                 std::max(bottom, o.bottom)};
}

namespace {

Pixel64 AddLanes(Pixel64 a, Pixel64 b) { return Pixel64{a.bg + b.bg, a.ra + b.ra}; }
Pixel64 ScaleLanes(Pixel64 a, uint32_t k) { return Pixel64{a.bg * k, a.ra * k}; }
Pixel64 ShiftLanes(Pixel64 a, int s) {
  return Pixel64{(a.bg >> s) & Pixel64::kLaneMask, (a.ra >> s) & Pixel64::kLaneMask};
}

// A well-mixed key per record; the visible stack is identified by the XOR of its keys.
uint64_t StackKey(const ColorRecord* r) {
  uint64_t z = reinterpret_cast<uintptr_t>(r) + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

Rasterizer::Rasterizer() : chunk_(kChunk) {}

void Rasterizer::SetAAFactor(int aa) {
  aa_ = aa == 4 ? 4 : aa == 2 ? 2 : 1;
  shift_ = aa_ == 4 ? 2 : aa_ == 2 ? 1 : 0;
}

void Rasterizer::Begin(const BitmapTarget& target, IntRect clipPixels) {
  target_ = target;
  clip_ = clipPixels.Intersect(IntRect{0, 0, target.width, target.height});
  clipSub_ = IntRect{clip_.left * aa_, clip_.top * aa_, clip_.right * aa_, clip_.bottom * aa_};
  buckets_.assign(std::max(0, clipSub_.bottom - clipSub_.top), nullptr);
  sequence_ = 0;
  hasEdges_ = false;
  readDestination_ = false;
}

void Rasterizer::StampRecord(ColorRecord& rec, ColorRecord* clipChain) {
  rec.order = (rec.order & 0xFFFF) | sequence_;
  // A clip-layer record keeps the enclosing chain; so does every other record.
  rec.clip = clipChain;
  rec.active = 0;
}

void Rasterizer::AddEdgeList(std::vector<Edge>& edges) {
  if (buckets_.empty()) return;  // an empty clip: no row can take an edge
  int32_t top = clipSub_.top, bottom = clipSub_.bottom;
  for (Edge& e : edges) {
    if (e.y0 >= bottom || e.y1 <= top) continue;
    int32_t row = std::max<int32_t>(e.y0 - top, 0);
    e.bucketNext = buckets_[row];
    buckets_[row] = &e;
    hasEdges_ = true;
  }
}

void Rasterizer::AddEdges(std::vector<Edge>& edges, std::deque<ColorRecord>& records,
                          ColorRecord* clipChain) {
  for (ColorRecord& r : records) StampRecord(r, clipChain);
  AddEdgeList(edges);
  sequence_ += 0x10000;
}

void Rasterizer::Flush() {
  if (hasEdges_ && !clip_.Empty() && backend_ && target_.base) Scan();
  std::fill(buckets_.begin(), buckets_.end(), nullptr);
  hasEdges_ = false;
  readDestination_ = true;
}

// ---- edge stepping --------------------------------------------------------------------

void Rasterizer::StartEdge(ActiveEdge& ae, const Edge& e, int32_t y) {
  ae.edge = &e;
  ae.yEnd = e.y1;
  int32_t h = e.y1 - e.y0;
  if (e.isLine) {
    ae.line = true;
    ae.dx = (int64_t(e.x1 - e.x0) << 16) / h;
    ae.fx = (int64_t(e.x0) << 16) + ae.dx * (y - e.y0);
    ae.x = static_cast<int32_t>((ae.fx + 0x8000) >> 16);
    return;
  }
  ae.line = false;
  int64_t ax = e.x0 - 2 * e.cx + e.x1, bx = 2 * (e.cx - e.x0);
  int64_t ay = e.y0 - 2 * e.cy + e.y1, by = 2 * (e.cy - e.y0);
  int32_t n = 2 * h;
  int64_t dt = 0x1000000 / n;
  int64_t dt2 = (dt * dt) >> 24;
  // Forward differences in 2^24 units: first difference a*h^2 + b*h, second 2*a*h^2.
  ae.dx = bx * dt + ax * dt2;
  ae.ddx = 2 * ax * dt2;
  ae.dy = by * dt + ay * dt2;
  ae.ddy = 2 * ay * dt2;
  ae.fx = ae.px = int64_t(e.x0) << 16;
  ae.fy = ae.py = int64_t(e.y0) << 16;
  ae.steps = n;
  StepTo(ae, y);
}

void Rasterizer::StepTo(ActiveEdge& ae, int32_t y) {
  if (ae.line) {
    ae.fx = (int64_t(ae.edge->x0) << 16) + ae.dx * (y - ae.edge->y0);
    ae.x = static_cast<int32_t>((ae.fx + 0x8000) >> 16);
    return;
  }
  int64_t target = int64_t(y) << 16;
  while (ae.fy < target && ae.steps > 0) {
    ae.px = ae.fx, ae.py = ae.fy;
    ae.fy += ae.dy >> 8;
    ae.dy += ae.ddy;
    ae.fx += ae.dx >> 8;
    ae.dx += ae.ddx;
    ae.steps--;
  }
  int64_t fx = ae.fx;
  if (aa_ == 1 && ae.fy > ae.py && ae.fy != target) {
    fx = ae.px + (ae.fx - ae.px) * (target - ae.py) / (ae.fy - ae.py);
  }
  ae.x = static_cast<int32_t>((fx + 0x8000) >> 16);
}

// ---- fill rules and the active colour list --------------------------------------------

namespace {
// A record that hides everything below it wherever it is active.
bool Hides(const ColorRecord* r) { return r->IsOpaque() && !r->clip; }
bool Masked(const ColorRecord* r) { return r->kind == ColorKind::ClipMask || r->clip; }
}  // namespace

void Rasterizer::Change(ColorRecord* r, bool insert, int32_t x) {
  // The list is sorted by order, highest first; equal orders keep insertion order. It is
  // short (the records covering one point), so plain scans beat a binary search.
  const size_t size = colors_.size();
  ColorRecord** list = colors_.data();
  size_t pos = 0;
  if (insert) {
    while (pos < size && list[pos]->order >= r->order) pos++;
  } else {
    // A record is in the list at most once.
    while (pos < size && list[pos] != r) pos++;
    if (pos == size) return;
  }
  if (firstHider_ >= pos) {  // nothing above hides the change
    PaintRun(runStart_, x);
    runStart_ = x;
  }
  // prefixKey_ is the XOR of the keys of colors_[0 .. firstHider_] (the whole list when
  // nothing hides), kept up to date with every change while anti-aliasing.
  const bool keyed = aa_ > 1;
  if (insert) {
    if (keyed && pos <= firstHider_) {
      prefixKey_ ^= StackKey(r);
      if (Hides(r)) {
        // Records from pos down to the old hider drop out of the prefix.
        size_t end = std::min(firstHider_ + 1, colors_.size());
        for (size_t i = pos; i < end; i++) prefixKey_ ^= StackKey(colors_[i]);
      }
    }
    colors_.insert(colors_.begin() + pos, r);
    if (Masked(r)) maskedCount_++;
    if (pos <= firstHider_) firstHider_ = Hides(r) ? pos : firstHider_ + 1;
  } else {
    colors_.erase(colors_.begin() + pos);
    if (Masked(r)) maskedCount_--;
    if (pos < firstHider_) {
      if (keyed) prefixKey_ ^= StackKey(r);
      firstHider_--;
    } else if (pos == firstHider_) {
      size_t i = pos;
      if (keyed) {
        prefixKey_ ^= StackKey(r);
        while (i < colors_.size() && !Hides(colors_[i])) prefixKey_ ^= StackKey(colors_[i++]);
        if (i < colors_.size()) prefixKey_ ^= StackKey(colors_[i]);
      } else {
        while (i < colors_.size() && !Hides(colors_[i])) i++;
      }
      firstHider_ = i;
    }
  }
}

void Rasterizer::Toggle(ColorRecord* r, int32_t x) {
  if (r->active) {
    Change(r, false, x);
    r->active = 0;
  } else {
    Change(r, true, x);
    r->active = 1;
  }
}

void Rasterizer::ApplyEdge(const ActiveEdge& ae, int32_t x) {
  const Edge& e = *ae.edge;
  switch (e.rule) {
    case FillRule::BothFills:
      if (e.fill0) Toggle(e.fill0, x);
      if (e.fill1) Toggle(e.fill1, x);
      break;
    case FillRule::EvenOdd:
      if (e.fill0) Toggle(e.fill0, x);
      break;
    case FillRule::Winding: {
      ColorRecord* r = e.fill0;
      if (!r) break;
      int32_t before = r->active, after = before + e.direction;
      if (before == 0) Change(r, true, x);
      else if (after == 0) Change(r, false, x);
      r->active = after;
      break;
    }
  }
}

int Rasterizer::CollectStack(ColorRecord** out, int max) const {
  if (maskedCount_ == 0) {
    // No clipping in play: the visible stack is the list down to the first hider.
    size_t n = std::min(firstHider_ + 1, colors_.size());
    if (n <= size_t(max)) {
      std::copy(colors_.begin(), colors_.begin() + n, out);
      return int(n);
    }
    std::copy(colors_.begin(), colors_.begin() + (max - 1), out);
    out[max - 1] = colors_[n - 1];  // the slot for the lowest record holds the last one
    return max;
  }
  int n = 0;
  for (ColorRecord* r : colors_) {
    if (r->kind == ColorKind::ClipMask) continue;
    if (r->clip && !r->ClipChainActive()) continue;
    if (n < max) out[n++] = r;
    else out[max - 1] = r;
    if (r->IsOpaque()) break;
  }
  return n;
}

void Rasterizer::PaintRun(int32_t x0, int32_t x1) {
  x0 = std::max(x0, clipSub_.left);
  x1 = std::min(x1, clipSub_.right);
  if (x1 <= x0) return;
  if (aa_ == 1) {
    ColorRecord* stack[kMaxStack];
    int n = CollectStack(stack, kMaxStack);
    PaintStack(stack, n, y_, x0, x1);
    return;
  }
  if (colors_.empty()) return;  // runs start each row with nothing recorded
  size_t visible = std::min(firstHider_ + 1, colors_.size());
  if (maskedCount_ == 0 && visible <= size_t(kMaxAAStack)) {
    // The visible stack is the head of the list itself, and prefixKey_ is its key.
    if (uint32_t k = InternStack(prefixKey_, colors_.data(), int(visible)))
      row_.Add(subRow_, x0, x1, k);
    return;
  }
  ColorRecord* stack[kMaxAAStack];
  int n = CollectStack(stack, kMaxAAStack);
  uint64_t key = prefixKey_;
  if (maskedCount_ != 0) {
    key = 0;
    for (int i = 0; i < n; i++) key ^= StackKey(stack[i]);
  }
  if (uint32_t k = InternStack(key, stack, n)) row_.Add(subRow_, x0, x1, k);
}

// Paints the stack (topmost first) over pixels x0..x1-1 of row y.
void Rasterizer::PaintStack(ColorRecord* const* stack, int n, int y, int x0, int x1) {
  if (n == 0) return;
  ColorRecord* top = stack[0];
  if (top->IsOpaque()) {
    top->painter->PaintSpan(*top, target_, y, x0, x1);
    return;
  }
  ColorRecord* bottom = stack[n - 1];
  bool baseIsRecord = bottom->IsOpaque();
  int blendFrom = baseIsRecord ? n - 2 : n - 1;
  // Solid records above the base are pre-blended into one colour.
  int solidFrom = blendFrom;
  while (solidFrom >= 0 && stack[solidFrom]->kind == ColorKind::Solid) solidFrom--;
  bool allSolid = solidFrom < 0;
  Pixel64 solid;
  if (allSolid)
    for (int i = blendFrom; i >= 0; i--) solid = BlendOver(stack[i]->color, solid);
  Pixel64* buf = chunk_.data();
  if (allSolid && baseIsRecord && bottom->kind == ColorKind::Solid) {
    // Solid colours over a solid base: one colour for the whole run.
    Pixel64 c = BlendOver(solid, bottom->color);
    if (target_.format == PixelFormat::Bgra32 || target_.format == PixelFormat::Bgrx32) {
      // 32-bit pixels are the colour packed as it is, so a fill writes the same words.
      backend_->FillColor(target_, y, x0, x1 - x0, c);
      return;
    }
    std::fill_n(buf, std::min(kChunk, x1 - x0), c);
    for (int cx = x0; cx < x1; cx += kChunk)
      backend_->WriteSpan(target_, y, cx, std::min(kChunk, x1 - cx), buf);
    return;
  }
  for (int cx = x0; cx < x1; cx += kChunk) {
    int cn = std::min(kChunk, x1 - cx);
    if (baseIsRecord) bottom->painter->FillSpan(*bottom, y, cx, cx + cn, buf);
    else if (readDestination_) backend_->ReadSpan(target_, y, cx, cn, buf);
    else std::fill(buf, buf + cn, Pixel64{});
    if (allSolid) {
      for (int i = 0; i < cn; i++) buf[i] = BlendOver(solid, buf[i]);
    } else {
      for (int i = blendFrom; i >= 0; i--) stack[i]->painter->BlendSpan(*stack[i], y, cx, cx + cn, buf);
    }
    backend_->WriteSpan(target_, y, cx, cn, buf);
  }
}

// ---- the scan ---------------------------------------------------------------------------

void Rasterizer::Scan() {
  active_.clear();
  colors_.clear();
  if (aa_ > 1) {
    ResetStacks();
    ResetRow();
  }
  for (int32_t y = clipSub_.top; y < clipSub_.bottom; y++) {
    y_ = aa_ == 1 ? y : y >> shift_;
    subRow_ = y & (aa_ - 1);
    const size_t carried = active_.size();
    for (Edge* e = buckets_[y - clipSub_.top]; e; e = e->bucketNext) {
      if (e->y1 <= y) continue;
      ActiveEdge* ae;
      if (!freeActive_.empty()) {
        ae = freeActive_.back();
        freeActive_.pop_back();
      } else {
        ae = &activePool_.emplace_back();
      }
      StartEdge(*ae, *e, y);
      active_.push_back(ae);
    }
    SortActive(active_, carried, activeScratch_, [](const ActiveEdge* a) { return a->x; });
    for (ColorRecord* r : colors_) r->active = 0;
    colors_.clear();
    firstHider_ = 0;
    maskedCount_ = 0;
    prefixKey_ = 0;
    runStart_ = clipSub_.left;
    for (ActiveEdge* ae : active_) {
      int32_t x = std::clamp(ae->x, clipSub_.left, clipSub_.right);
      ApplyEdge(*ae, x);
    }
    // An outline that is not closed (a malformed shape) leaves records active past its
    // last edge; they cover the rest of the row rather than leaving it unpainted.
    if (!colors_.empty()) PaintRun(runStart_, clipSub_.right);
    size_t keep = 0;
    for (ActiveEdge* ae : active_) {
      if (ae->yEnd <= y + 1) {
        freeActive_.push_back(ae);
      } else {
        StepTo(*ae, y + 1);
        active_[keep++] = ae;
      }
    }
    active_.resize(keep);
    if (aa_ > 1 && subRow_ == aa_ - 1) FlushRow(y >> shift_);
    if ((y & 31) == 0 && refill_) refill_();
  }
  for (ColorRecord* r : colors_) r->active = 0;
  colors_.clear();
  for (ActiveEdge* ae : active_) freeActive_.push_back(ae);
  active_.clear();
}

// ---- anti-aliasing ----------------------------------------------------------------------

void Rasterizer::ResetStacks() {
  stacks_.clear();
  stacks_.push_back(StackInfo{});  // index 0: nothing visible
  stackRecords_.clear();
  stackTable_.assign(kStackTableSize, StackSlot{});
}

void Rasterizer::ResetRow() {
  row_.Reset(aa_);
  if (stacks_.empty() || stacks_.size() * 2 >= kStackTableSize) ResetStacks();
  accPixel_ = -1;
  acc_ = Pixel64{};
}

// Stacks are interned for the whole scan: a stack seen on any earlier sub-scanline is
// found by its key, so its flattened colour is computed once.
uint32_t Rasterizer::InternStack(uint64_t key, ColorRecord* const* stack, int n) {
  if (n == 0) return 0;
  if (stackTable_.empty()) stackTable_.assign(kStackTableSize, StackSlot{});
  size_t mask = stackTable_.size() - 1;
  for (size_t h = size_t(key) & mask;; h = (h + 1) & mask) {
    StackSlot& slot = stackTable_[h];
    if (slot.index == 0) {
      if (stacks_.size() * 2 >= stackTable_.size()) {
        // Table half full: stop interning new stacks until the next row reset.
        break;
      }
      slot.key = key;
      slot.index = static_cast<uint32_t>(stacks_.size());
      stacks_.push_back(MakeStack(stack, n));
      return slot.index;
    }
    const StackInfo& c = stacks_[slot.index];
    if (slot.key == key && c.count == n &&
        std::equal(stack, stack + n, stackRecords_.begin() + c.offset))
      return slot.index;
  }
  stacks_.push_back(MakeStack(stack, n));
  return static_cast<uint32_t>(stacks_.size() - 1);
}

Rasterizer::StackInfo Rasterizer::MakeStack(ColorRecord* const* stack, int n) {
  StackInfo s;
  s.count = static_cast<uint8_t>(n);
  s.offset = static_cast<uint32_t>(stackRecords_.size());
  stackRecords_.insert(stackRecords_.end(), stack, stack + n);
  for (int i = 0; i < n; i++)
    if (stack[i]->kind != ColorKind::Solid) s.allSolid = false;
  s.opaque = stack[n - 1]->IsOpaque();
  if (s.allSolid) {
    // Composed bottom up, once per stack.
    for (int i = n - 1; i >= 0; i--) s.flat = BlendOver(stack[i]->color, s.flat);
  }
  return s;
}

Pixel64 Rasterizer::FlattenAt(uint32_t stackIndex, int px, int py) {
  const StackInfo& s = stacks_[stackIndex];
  if (s.allSolid) return s.flat;
  Pixel64 flat;
  for (int i = 0; i < s.count && flat.a() < 255; i++) {
    ColorRecord* r = stackRecords_[s.offset + i];
    Pixel64 p = r->kind == ColorKind::Solid ? r->color : r->painter->PixelAt(*r, px, py);
    // Composed top down: what is collected so far lies over the next record.
    flat = BlendOver(flat, p);
  }
  return flat;
}

Pixel64 Rasterizer::SumAt(const CoverageRun& run, int px, int py) {
  Pixel64 sum;
  for (int s = 0; s < aa_; s++)
    if (run.stack[s]) sum = AddLanes(sum, FlattenAt(run.stack[s], px, py));
  return sum;
}

void Rasterizer::AccAdd(int px, Pixel64 sum, uint32_t cols, int py) {
  if (px != accPixel_) {
    AccFlush(py);
    accPixel_ = px;
  }
  acc_ = AddLanes(acc_, ScaleLanes(sum, cols));
}

void Rasterizer::AccFlush(int py) {
  if (accPixel_ < 0) return;
  Pixel64 c = ShiftLanes(acc_, 2 * shift_);
  if (c.a() == 255) {
    backend_->WriteSpan(target_, py, accPixel_, 1, &c);
  } else if (c.a() != 0 || c.bg || c.ra) {
    Pixel64 d;
    backend_->ReadSpan(target_, py, accPixel_, 1, &d);
    d = BlendOver(c, d);
    backend_->WriteSpan(target_, py, accPixel_, 1, &d);
  }
  accPixel_ = -1;
  acc_ = Pixel64{};
}

void Rasterizer::FlushRow(int py) {
  row_.ForEachRun([&](const CoverageRun& run) { FlushRun(run, py); });
  AccFlush(py);
  ResetRow();
}

// Paints one run of the row: whole pixels directly, partial pixels at its ends into the
// accumulator.
void Rasterizer::FlushRun(const CoverageRun& run, int py) {
  const int32_t mask = aa_ - 1;
  Pixel64* buf = chunk_.data();
  bool uniform = true, allSolid = true, allOpaque = true;
  Pixel64 constSum;  // the sum of the sub-scanlines' colours when they are all solid
  for (int s = 0; s < aa_; s++) {
    uint32_t k = run.stack[s];
    const StackInfo& info = stacks_[k];  // index 0 (nothing): solid, transparent black
    if (k != run.stack[0]) uniform = false;
    allSolid &= info.allSolid;
    allOpaque &= info.opaque;
    constSum = AddLanes(constSum, info.flat);
  }
  int32_t p0 = run.xs >> shift_, p1 = run.xe >> shift_;
  auto sumAt = [&](int px) { return allSolid ? constSum : SumAt(run, px, py); };
  if (p0 == p1) {
    AccAdd(p0, sumAt(p0), run.xe - run.xs, py);
    return;
  }
  int32_t fa = p0;
  if (run.xs & mask) {
    AccAdd(p0, sumAt(p0), aa_ - (run.xs & mask), py);
    fa = p0 + 1;
  }
  int32_t fb = p1;
  if (fa < fb) {
    if (uniform && !allSolid) {
      const StackInfo& s = stacks_[run.stack[0]];
      PaintStack(&stackRecords_[s.offset], s.count, py, fa, fb);
    } else if (allSolid) {
      Pixel64 c = ShiftLanes(constSum, shift_);
      if (allOpaque) {
        backend_->FillColor(target_, py, fa, fb - fa, c);
      } else {
        for (int cx = fa; cx < fb; cx += kChunk) {
          int cn = std::min(kChunk, fb - cx);
          backend_->ReadSpan(target_, py, cx, cn, buf);
          for (int k = 0; k < cn; k++) buf[k] = BlendOver(c, buf[k]);
          backend_->WriteSpan(target_, py, cx, cn, buf);
        }
      }
    } else {
      Pixel64 dst[kChunk];
      for (int cx = fa; cx < fb; cx += kChunk) {
        int cn = std::min(kChunk, fb - cx);
        for (int k = 0; k < cn; k++) buf[k] = ShiftLanes(SumAt(run, cx + k, py), shift_);
        if (!allOpaque) {
          backend_->ReadSpan(target_, py, cx, cn, dst);
          for (int k = 0; k < cn; k++) buf[k] = BlendOver(buf[k], dst[k]);
        }
        backend_->WriteSpan(target_, py, cx, cn, buf);
      }
    }
  }
  if (run.xe & mask) AccAdd(p1, sumAt(p1), run.xe & mask, py);
}

}  // namespace vesper
