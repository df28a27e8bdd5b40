// Rendering quality: the named settings scripts and menus use, and the automatic
// switching between high and low quality driven by how long ticks take.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesper {

enum Quality : int { kQualityLow = 0, kQualityMedium = 1, kQualityHigh = 2 };

struct QualitySetting {
  int quality = kQualityHigh;
  bool autoQuality = false;
  bool best = false;  // only meaningful on top of high quality
};

// "LOW", "MEDIUM", "HIGH", "AUTOLOW", "AUTOMEDIUM", "AUTOHIGH", "BEST", matched without
// regard to ASCII case; nothing for other names.
std::optional<QualitySetting> QualityFromName(std::string_view name);

// "LOW", "MEDIUM", "HIGH", or "BEST" for high quality with best set.
const char* QualityName(int quality, bool best);

// Tick statistics for automatic quality. The three counts only ever grow.
class AutoQuality {
 public:
  // Records one tick that took `elapsedMs` against a frame interval of `intervalMs`.
  // Returns the new quality when the tick triggers an automatic change.
  std::optional<int> RecordTick(int elapsedMs, int intervalMs, int quality);

  int late_ticks() const { return late_; }
  int fast_ticks() const { return fast_; }
  int ticks() const { return ticks_; }
  int ticks_since_change() const { return sinceChange_; }

 private:
  int late_ = 0;
  int fast_ = 0;
  int ticks_ = 0;
  int sinceChange_ = 1000;  // a long time: the first change may come at once
};

}  // namespace vesper
