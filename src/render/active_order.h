// Keeps the rasterizer's active edges sorted by x from one sub-scanline to the next. The
// edges carried over are nearly sorted (they moved a little); the edges that start on the
// new sub-scanline come after them in bucket order and may belong anywhere. Both parts are
// sorted on their own and merged, which gives exactly the order of a stable insertion
// sort of the whole list (the plain reference below) without moving each new edge past
// every old one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vesper {

// Stable insertion sort of v[begin, end) by key(element).
template <class T, class Key>
void InsertionSortRange(std::vector<T>& v, size_t begin, size_t end, Key key) {
  for (size_t i = begin + 1; i < end; i++) {
    T a = v[i];
    auto ka = key(a);
    size_t j = i;
    while (j > begin && key(v[j - 1]) > ka) {
      v[j] = v[j - 1];
      j--;
    }
    v[j] = a;
  }
}

// v[0, carried) are the carried-over elements, the rest the new ones. `scratch` is
// reused between calls, so the steady state allocates nothing.
template <class T, class Key>
void SortActive(std::vector<T>& v, size_t carried, std::vector<T>& scratch, Key key) {
  InsertionSortRange(v, 0, carried, key);
  if (carried == v.size()) return;
  InsertionSortRange(v, carried, v.size(), key);
  if (carried == 0 || !(key(v[carried]) < key(v[carried - 1]))) return;  // already in order
  scratch.resize(v.size());
  // Ties take the carried-over element first, as the stable sort of the whole list does.
  std::merge(v.begin(), v.begin() + carried, v.begin() + carried, v.end(), scratch.begin(),
             [&](const T& a, const T& b) { return key(a) < key(b); });
  v.swap(scratch);
}

// The plain reference: one stable insertion sort over the whole list.
template <class T, class Key>
void SortActiveReference(std::vector<T>& v, Key key) {
  InsertionSortRange(v, 0, v.size(), key);
}

}  // namespace vesper
