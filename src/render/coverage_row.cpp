/*
 * Produces the reference runs by splitting one index-linked list each time a run is recorded, so
 * the result can be set against CoverageRow's merging walk.
 */
#include "render/coverage_row.h"

namespace vesper {

std::vector<CoverageRun> SplitListRuns(int32_t left, int32_t right,
                                       const std::vector<RecordedRun>& recorded) {
  struct Node {
    CoverageRun run;
    int32_t next;
  };
  // Node 0 is one empty run over [left, right) and stays the head; split tails are appended to the
  // vector and linked by index, with -1 ending the chain.
  std::vector<Node> list{Node{CoverageRun{left, right, {0, 0, 0, 0}}, -1}};
  // Splits so that a run starts at x; returns that run (or the first after x).
  auto splitAt = [&](int32_t i, int32_t x) {
    while (i >= 0 && list[i].run.xe <= x) i = list[i].next;
    // A run that already starts at x needs no split. For example, [0,10) split at 4 keeps [0,4)
    // and gains a new node [4,10) with the same stacks.
    if (i < 0 || list[i].run.xs >= x) return i;
    Node tail = list[i];
    tail.run.xs = x;
    list[i].run.xe = x;
    list[i].next = static_cast<int32_t>(list.size());
    list.push_back(tail);
    return list[i].next;
  };
  for (const RecordedRun& r : recorded) {
    for (int32_t i = splitAt(0, r.x0); i >= 0 && list[i].run.xs < r.x1; i = list[i].next) {
      if (list[i].run.xe > r.x1) splitAt(i, r.x1);
      list[i].run.stack[r.subRow] = r.stack;
    }
  }
  std::vector<CoverageRun> out;
  for (int32_t i = 0; i >= 0; i = list[i].next) {
    const CoverageRun& run = list[i].run;
    // Runs where no sub-scanline recorded a stack are dropped.
    if (run.stack[0] || run.stack[1] || run.stack[2] || run.stack[3]) out.push_back(run);
  }
  return out;
}

}  // namespace vesper
