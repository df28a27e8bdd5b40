// The runs of one pixel row while anti-aliasing. Each sub-scanline records, left to
// right, the runs over which one visible stack (an index into the rasterizer's interned
// stacks, 0 for none) covers it; the row is then walked as runs over which the stack of
// every sub-scanline stays the same, split at every start and end of a recorded run.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vesper {

// [xs, xe) in sub-pixels; stack[s] is sub-scanline s's stack, 0 where nothing is recorded.
struct CoverageRun {
  int32_t xs = 0, xe = 0;
  uint32_t stack[4] = {0, 0, 0, 0};
  friend bool operator==(const CoverageRun&, const CoverageRun&) = default;
};

class CoverageRow {
 public:
  static constexpr int kMaxSubRows = 4;

  // Forgets every run; the next row has `subRows` sub-scanlines (1..4).
  void Reset(int subRows) {
    subRows_ = subRows;
    for (auto& s : segments_) s.clear();
  }
  // x0 < x1, at or after the end of the sub-scanline's previous run; stack non-zero.
  void Add(int subRow, int32_t x0, int32_t x1, uint32_t stack) {
    segments_[subRow].push_back(Segment{x0, x1, stack});
  }

  // Calls f(const CoverageRun&) for every run, in x order, where at least one
  // sub-scanline has a stack. Merges the sub-scanlines' lists; no run is split twice.
  template <class F>
  void ForEachRun(F&& f) {
    for (auto& s : segments_) s.push_back(Segment{INT32_MAX, INT32_MAX, 0});  // sentinels
    if (subRows_ == 4) Walk<4>(f);
    else if (subRows_ == 2) Walk<2>(f);
    else Walk<1>(f);
  }

 private:
  struct Segment {
    int32_t x0, x1;
    uint32_t stack;
  };
  template <int N, class F>
  void Walk(F& f) const;

  std::vector<Segment> segments_[kMaxSubRows];
  int subRows_ = 1;
};

// Every list ends in a sentinel that starts and ends at INT32_MAX.
template <int N, class F>
void CoverageRow::Walk(F& f) const {
  const Segment* at[N];
  int32_t pos = INT32_MAX;
  for (int s = 0; s < N; s++) {
    at[s] = segments_[s].data();
    pos = std::min(pos, at[s]->x0);
  }
  CoverageRun run;
  while (pos != INT32_MAX) {
    int32_t next = INT32_MAX;
    uint32_t any = 0;
    for (int s = 0; s < N; s++) {
      const Segment& g = *at[s];
      bool inside = g.x0 <= pos;
      run.stack[s] = inside ? g.stack : 0;
      any |= run.stack[s];
      next = std::min(next, inside ? g.x1 : g.x0);
    }
    if (any) {
      run.xs = pos;
      run.xe = next;
      f(run);
    }
    pos = next;
    for (int s = 0; s < N; s++)
      if (at[s]->x1 <= pos) at[s]++;
  }
}

// The plain reference: one linked list of runs over [left, right), split at the start
// and end of every run as it is recorded. Returns the runs with at least one stack, in x
// order. Each record is {subRow, x0, x1, stack} in recording order.
struct RecordedRun {
  int subRow;
  int32_t x0, x1;
  uint32_t stack;
};
std::vector<CoverageRun> SplitListRuns(int32_t left, int32_t right,
                                       const std::vector<RecordedRun>& recorded);

}  // namespace vesper
