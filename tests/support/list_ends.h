// The first and the last entry of a recorded list (events, calls, seeks) as optionals:
// a list that a fault left empty then fails the comparison instead of being read past
// its end.
#pragma once

#include <optional>

namespace vesper::testing_support {

template <typename List>
std::optional<typename List::value_type> FirstOf(const List& list) {
  if (list.empty()) return std::nullopt;
  return list.front();
}

template <typename List>
std::optional<typename List::value_type> LastOf(const List& list) {
  if (list.empty()) return std::nullopt;
  return list.back();
}

}  // namespace vesper::testing_support
