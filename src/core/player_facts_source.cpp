/*
 * Answers the scripting natives' questions about the player by reading the CorePlayer, its host,
 * its display stage's keyboard state and the platform readings, and carries out the few settings
 * scripts may change. Key queries go straight to the keyboard state. Scale mode and alignment
 * share one scale_mode word, split at its low four bits. A missing platform service gives a fixed
 * answer, and the server string is built once from the device readings and then cached.
 */
#include "core/player_facts_source.h"

#include "core/core_player.h"
#include "core/display_stage.h"
#include "movie/display_node.h"
#include "movie/timeline_reader.h"
#include "platform/code_page.h"
#include "platform/system_readings.h"
#include "script/capabilities.h"
#include "script/clip/display_script_bridge.h"

namespace vesper {

PlayerFactsSource::PlayerFactsSource(CorePlayer& player, DisplayScriptBridge& bridge,
                                     const PlatformServices& platform)
    : player_(player), bridge_(bridge), platform_(platform) {}

void PlayerFactsSource::SetScreen(int width, int height, int bitsPerPixel) {
  // A width, height or depth that is zero or negative is ignored, and any earlier screen stays in
  // force.
  if (width > 0 && height > 0 && bitsPerPixel > 0) screen_ = Screen{width, height, bitsPerPixel};
}

int PlayerFactsSource::LastKeyAscii() { return player_.display_stage().keyboard().LastAscii(); }
int PlayerFactsSource::LastKeyCode() { return player_.display_stage().keyboard().LastCode(); }
bool PlayerFactsSource::KeyIsDown(int code) { return player_.display_stage().keyboard().IsDown(code); }
bool PlayerFactsSource::KeyIsToggled(int code) {
  return player_.display_stage().keyboard().IsToggled(code);
}

bool PlayerFactsSource::SetPointerVisible(bool visible) {
  // Returns the visibility from before the call; the host's cursor is set every time, even when
  // the visibility does not change.
  bool was = pointerVisible_;
  pointerVisible_ = visible;
  player_.host().SetCursor(visible ? CursorKind::Arrow : CursorKind::Hidden);
  return was;
}

int PlayerFactsSource::ScaleMode() { return player_.scale_mode() & 0x0F; }

void PlayerFactsSource::SetScaleMode(int mode) {
  // Only the low four bits change: with scale_mode 0x23, SetScaleMode(1) leaves 0x21.
  player_.set_scale_mode((player_.scale_mode() & ~0x0F) | (mode & 0x0F));
  player_.ApplyView(2);
}

int PlayerFactsSource::AlignBits() { return player_.scale_mode() & ~0x0F; }

void PlayerFactsSource::SetAlignBits(int bits) {
  // This is the reverse split: the scale-mode bits are kept and only the bits above them are
  // replaced.
  player_.set_scale_mode((player_.scale_mode() & 0x0F) | (bits & ~0x0F));
  player_.ApplyView(2);
}

int PlayerFactsSource::StageWidth() { return player_.stage_width(); }
int PlayerFactsSource::StageHeight() { return player_.stage_height(); }

void PlayerFactsSource::SetShowMenu(bool show) {
  showMenu_ = show;
  player_.host().HostCommand("showmenu", show ? "true" : "false");
}

std::optional<int> PlayerFactsSource::DepthOf(ScriptClip* clip) {
  TimelineReader* t = bridge_.TimelineOf(clip);
  // A clip with no timeline, or a timeline with no display node, has no depth.
  if (!t || !t->node()) return std::nullopt;
  return t->node()->depth;
}

DeviceReadings PlayerFactsSource::Device() {
  DeviceReadings d;
  if (screen_) {
    d.screenWidth = screen_->width;
    d.screenHeight = screen_->height;
    d.colorDepth = screen_->bitsPerPixel;
  } else {
    // Without a display of its own the player's screen is its window.
    ClientSize client = player_.host().GetClientSize();
    d.screenWidth = client.width;
    d.screenHeight = client.height;
    d.colorDepth = 32;
  }
  d.os = "Windows CE";  // the row for a platform that cannot be asked its name
  SystemReadings* readings = platform_.readings;
  d.language = readings ? readings->LanguageCode() : "en";
  d.osVersion = readings ? readings->OsVersion() : "0.0";
  return d;
}

std::optional<double> PlayerFactsSource::BatteryPercent() {
  return platform_.readings ? platform_.readings->BatteryPercent() : std::nullopt;
}
bool PlayerFactsSource::NetworkAvailable() { return platform_.readings && platform_.readings->NetworkAvailable(); }
double PlayerFactsSource::RamAvailableKb() { return platform_.readings ? platform_.readings->RamAvailableKb() : 0; }
std::optional<double> PlayerFactsSource::StorageAvailableKb() {
  return platform_.readings ? platform_.readings->StorageAvailableKb() : std::nullopt;
}
std::optional<std::string> PlayerFactsSource::OwnerName(int movieVersion) {
  std::optional<std::string> name = platform_.readings ? platform_.readings->OwnerName() : std::nullopt;
  // For movies before version 6 the name goes through the system code page, or becomes an empty
  // string when there is no converter.
  if (name && movieVersion < 6) name = platform_.codePage ? platform_.codePage->FromUtf8(*name) : std::string();
  return name;
}

std::string PlayerFactsSource::ServerString() {
  // Built from the device readings at the first call; a later SetScreen does not change the cached
  // string.
  if (!serverString_) serverString_ = BuildServerString(Device());
  return *serverString_;
}

}  // namespace vesper
