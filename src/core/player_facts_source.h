// The player facts the Mouse, Key, Stage, Button and System.capabilities natives read,
// answered from one CorePlayer, its host and the platform's system readings.
#pragma once

#include <optional>
#include <string>

#include "core/platform_services.h"
#include "script/player_facts.h"

namespace vesper {

class CorePlayer;
class DisplayScriptBridge;

class PlayerFactsSource final : public PlayerFacts {
 public:
  PlayerFactsSource(CorePlayer& player, DisplayScriptBridge& bridge, const PlatformServices& platform);
  // The display's size and depth; unset, the host's client area at 32 bits counts.
  void SetScreen(int width, int height, int bitsPerPixel);

  int LastKeyAscii() override;
  int LastKeyCode() override;
  bool KeyIsDown(int scriptKeyCode) override;
  bool KeyIsToggled(int scriptKeyCode) override;
  bool SetPointerVisible(bool visible) override;
  int ScaleMode() override;
  void SetScaleMode(int mode) override;
  int AlignBits() override;
  void SetAlignBits(int bits) override;
  int StageWidth() override;
  int StageHeight() override;
  bool ShowMenu() override { return showMenu_; }
  void SetShowMenu(bool show) override;
  std::optional<int> DepthOf(ScriptClip* clip) override;
  DeviceReadings Device() override;
  std::optional<double> BatteryPercent() override;
  bool NetworkAvailable() override;
  double RamAvailableKb() override;
  std::optional<double> StorageAvailableKb() override;
  std::optional<std::string> OwnerName(int movieVersion) override;
  std::string ServerString() override;

 private:
  CorePlayer& player_;
  DisplayScriptBridge& bridge_;
  PlatformServices platform_;
  struct Screen {
    int width, height, bitsPerPixel;
  };
  std::optional<Screen> screen_;
  bool pointerVisible_ = true;
  bool showMenu_ = true;
  std::optional<std::string> serverString_;  // made once per player
};

}  // namespace vesper
