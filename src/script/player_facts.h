#pragma once
// PlayerFacts: what the Mouse, Key, Stage, Button and System.capabilities natives read
// from and change in the player. Every member has a neutral default so the natives run
// in tests without a player.

#include <optional>
#include <string>

#include "script/script_host.h"

namespace vesper {

// The device readings System.capabilities reports that do not change while the player
// runs.
struct DeviceReadings {
  int screenWidth = 0;  // pixels
  int screenHeight = 0;
  int colorDepth = 32;  // bits per pixel of the display
  std::string os = "Windows CE";
  std::string language = "xu";
  std::string osVersion = "0.0";
};

class PlayerFacts {
 public:
  virtual ~PlayerFacts() = default;

  // ---- Key: the last key event and the keyboard
  virtual int LastKeyAscii() { return 0; }
  virtual int LastKeyCode() { return 0; }
  virtual bool KeyIsDown(int scriptKeyCode) { return false; }
  virtual bool KeyIsToggled(int scriptKeyCode) { return false; }

  // ---- Mouse: shows or hides the pointer; returns whether it was visible before
  virtual bool SetPointerVisible(bool visible) { return true; }

  // ---- Stage: scale mode 0 showAll, 1 noBorder, 2 exactFit, 3 noScale; alignment bits
  // 16 left, 32 right, 64 top, 128 bottom; the stage size in pixels
  virtual int ScaleMode() { return 3; }
  virtual void SetScaleMode(int mode) {}
  virtual int AlignBits() { return 0; }
  virtual void SetAlignBits(int bits) {}
  virtual int StageWidth() { return 0; }
  virtual int StageHeight() { return 0; }
  virtual bool ShowMenu() { return true; }
  // Stores the setting and sends the host command "showmenu".
  virtual void SetShowMenu(bool show) {}

  // ---- display objects: depth in the parent's list (none for a missing clip)
  virtual std::optional<int> DepthOf(ScriptClip* clip) { return std::nullopt; }

  // ---- System.capabilities
  virtual DeviceReadings Device() { return {}; }
  // Percent while running on battery with a known charge.
  virtual std::optional<double> BatteryPercent() { return std::nullopt; }
  virtual bool NetworkAvailable() { return false; }
  // 0..100; none when the output volume cannot be read.
  virtual std::optional<int> Volume() { return std::nullopt; }
  virtual double RamAvailableKb() { return 0; }
  virtual std::optional<double> StorageAvailableKb() { return std::nullopt; }
  // The owner's name, cut to the device's 35 characters: UTF-8 for movies of version 6
  // and up, the system code page below.
  virtual std::optional<std::string> OwnerName(int movieVersion) { return std::nullopt; }
  // Built once per player from the device readings (see BuildServerString).
  virtual std::string ServerString() { return {}; }
};

}  // namespace vesper
