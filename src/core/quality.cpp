/*
 * Maps quality names to settings and back, and decides automatic switches between high and low
 * quality from the per-tick timing counts that AutoQuality keeps.
 */
#include "core/quality.h"

#include "base/ascii.h"

namespace vesper {

namespace {
struct NamedQuality {
  const char* name;
  QualitySetting setting;
};
// The AUTO names only add the autoQuality flag to the same level; BEST is high quality with best
// set.
constexpr NamedQuality kQualityTable[] = {
    {"LOW", {kQualityLow, false, false}},         {"MEDIUM", {kQualityMedium, false, false}},
    {"HIGH", {kQualityHigh, false, false}},       {"AUTOLOW", {kQualityLow, true, false}},
    {"AUTOMEDIUM", {kQualityMedium, true, false}}, {"AUTOHIGH", {kQualityHigh, true, false}},
    {"BEST", {kQualityHigh, false, true}},
};
}  // namespace

std::optional<QualitySetting> QualityFromName(std::string_view name) {
  for (const NamedQuality& q : kQualityTable) {
    if (AsciiEqualsIgnoreCase(name, q.name)) return q.setting;
  }
  return std::nullopt;
}

const char* QualityName(int quality, bool best) {
  switch (quality) {
    case kQualityLow:
      return "LOW";
    case kQualityMedium:
      return "MEDIUM";
    // Any value other than low or medium is named as high, so out-of-range numbers print as HIGH
    // or BEST.
    default:
      return best ? "BEST" : "HIGH";
  }
}

std::optional<int> AutoQuality::RecordTick(int elapsedMs, int intervalMs, int quality) {
  if (elapsedMs > intervalMs) {
    ++late_;
  } else if (elapsedMs < intervalMs / 4) {
    ++fast_;
  }
  ++ticks_;
  std::optional<int> change;
  // Needs at least 5 ticks and more than 10 since the last change; the counts never reset, so the
  // ratios cover all ticks so far. Example: after 30 ticks with 11 late, 33 > 30 drops high to
  // low.
  if (ticks_ >= 5 && sinceChange_ > 10) {
    // Only high falls to low, and only low or medium jump to high; medium is never chosen.
    if (quality == kQualityHigh) {
      if (late_ * 3 > ticks_) change = kQualityLow;
    } else if (fast_ * 3 > ticks_) {
      change = kQualityHigh;
    }
    if (change) sinceChange_ = 0;
  }
  // Runs after a change too, so the count is 1 right after one.
  ++sinceChange_;
  return change;
}

}  // namespace vesper
