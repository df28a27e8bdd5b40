// The Mouse, Key, Stage, Button and System.capabilities natives over a scripted set of
// player facts, and the server string they report.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/capabilities.h"
#include "script/conversions.h"
#include "script/native_table.h"
#include "script/player_facts.h"
#include "script/script_runtime.h"
#include "script/fake_clips.h"

namespace vesper {
namespace {

// Fixed player facts for the natives under test: key 9 is down and is the last key, only code 20
// is toggled, the stage is 240 by 320, and the public fields let a test set a reading or see what
// a native wrote.
class ScriptedFacts final : public PlayerFacts {
 public:
  int LastKeyAscii() override { return 9; }
  int LastKeyCode() override { return 9; }
  bool KeyIsDown(int code) override { return code == 9; }
  bool KeyIsToggled(int code) override { return code == 20; }
  // Returns the visibility before the change, which is what the hide and show natives report:
  // starting visible, the first hide answers 1 and the second answers 0.
  bool SetPointerVisible(bool visible) override {
    bool was = visible_;
    visible_ = visible;
    return was;
  }
  int ScaleMode() override { return scaleMode; }
  void SetScaleMode(int mode) override { scaleMode = mode; }
  int AlignBits() override { return align; }
  void SetAlignBits(int bits) override { align = bits; }
  int StageWidth() override { return 240; }
  int StageHeight() override { return 320; }
  bool ShowMenu() override { return showMenu; }
  void SetShowMenu(bool show) override { showMenu = show; }
  // Any non-null clip sits at 16384 + 7, so the button test expects 7, the depth counted from the
  // script depths.
  std::optional<int> DepthOf(ScriptClip* clip) override { return clip ? std::optional<int>(16384 + 7) : std::nullopt; }
  DeviceReadings Device() override {
    DeviceReadings d;
    d.screenWidth = 240;
    d.screenHeight = 320;
    d.colorDepth = 16;
    d.os = "Windows CE";
    d.language = "de";
    d.osVersion = "6.1";
    return d;
  }
  std::optional<double> BatteryPercent() override { return battery; }
  bool NetworkAvailable() override { return true; }
  std::optional<int> Volume() override { return std::nullopt; }
  double RamAvailableKb() override { return 2048; }
  std::optional<double> StorageAvailableKb() override { return std::nullopt; }
  std::optional<std::string> OwnerName(int version) override { return "Ada"; }
  // Built from Device(), so the server string shows the same screen, OS and language as the
  // capability fields.
  std::string ServerString() override { return BuildServerString(Device()); }

  // Starts at 3, which the Stage accessor reads back as "noScale"; setting "exactFit" stores 2.
  int scaleMode = 3;
  int align = 0;
  bool showMenu = true;
  std::optional<double> battery;

 private:
  bool visible_ = true;
};

// SetUp links the facts to the environment and the environment to the runtime before any native
// runs, and selects version 6 for every test.
class ListenerNativesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.facts = &facts;
    rt.natives = &env;
    rt.SetRunningVersion(6);
  }
  // Makes the native numbered (major, minor) and calls it with the given this and arguments; a
  // native that returns nothing leaves the result undefined.
  ScriptValue Call(uint32_t major, uint32_t minor, std::vector<ScriptValue> args = {},
                   ScriptValue self = ScriptValue()) {
    ScriptValue fn = MakeNative(rt, major, minor), result;
    rt.CallFunction(fn, self, args, result);
    return result;
  }
  std::string Str(const ScriptValue& v) { return ToString(rt, v); }
  // Reports an undefined member as the word "undefined" so it is not mistaken for an empty string.
  std::string Member(ScriptObject* o, std::string_view name) {
    ScriptValue v;
    rt.GetMember(o, name, v);
    return v.IsUndefined() ? "undefined" : Str(v);
  }

  ScriptRuntime rt;
  NativeEnvironment env;
  ScriptedFacts facts;
};

TEST_F(ListenerNativesTest, KeyAndMouseReadTheFacts) {
  EXPECT_EQ(Str(Call(800, 0)), "9");
  EXPECT_EQ(Str(Call(800, 1)), "9");
  // Key 9 is the only key that is down, so asking about 65 answers false.
  EXPECT_EQ(Str(Call(800, 2, {ScriptValue::Number(9)})), "true");
  EXPECT_EQ(Str(Call(800, 2, {ScriptValue::Number(65)})), "false");
  EXPECT_EQ(Str(Call(800, 3, {ScriptValue::String("20")})), "true");
  // Without a code, and with codes no key has, there is nothing to ask.
  EXPECT_TRUE(Call(800, 2).IsUndefined());
  EXPECT_EQ(Str(Call(800, 2, {ScriptValue::Number(-1)})), "false");
  EXPECT_EQ(Str(Call(800, 2, {ScriptValue::Number(1e12)})), "false");
  // hide and show answer the visibility before the call, as a number.
  EXPECT_EQ(Str(Call(5, 1)), "1");
  EXPECT_EQ(Str(Call(5, 1)), "0");
  EXPECT_EQ(Str(Call(5, 0)), "0");
  EXPECT_EQ(Str(Call(5, 0)), "1");
}

TEST_F(ListenerNativesTest, StageAccessors) {
  EXPECT_EQ(Str(Call(666, 1)), "noScale");
  // Mode names are matched without regard to case, so "EXACTfit" stores mode 2 and is read back as
  // "exactFit".
  Call(666, 2, {ScriptValue::String("EXACTfit")});
  EXPECT_EQ(facts.scaleMode, 2);
  Call(666, 2, {ScriptValue::String("stretch")});  // not a mode: ignored
  EXPECT_EQ(facts.scaleMode, 2);
  EXPECT_EQ(Str(Call(666, 1)), "exactFit");
  // "br" sets the bottom bit (32) and the right bit (128), and the getter prints the letters in
  // upper case; an empty string clears both.
  Call(666, 4, {ScriptValue::String("br")});
  EXPECT_EQ(facts.align, 32 | 128);
  EXPECT_EQ(Str(Call(666, 3)), "BR");
  Call(666, 4, {ScriptValue::String("")});
  EXPECT_EQ(Str(Call(666, 3)), "");
  EXPECT_EQ(Str(Call(666, 5)), "240");
  EXPECT_EQ(Str(Call(666, 7)), "320");
  // The width has no setter: the call answers undefined and the width stays at 240.
  EXPECT_TRUE(Call(666, 6, {ScriptValue::Number(5)}).IsUndefined());  // read-only
  EXPECT_EQ(Str(Call(666, 5)), "240");
  Call(666, 10, {ScriptValue::Boolean(false)});
  EXPECT_FALSE(facts.showMenu);
  EXPECT_EQ(Str(Call(666, 9)), "false");
  Call(666, 10);  // no value: no change
  EXPECT_FALSE(facts.showMenu);
}

TEST_F(ListenerNativesTest, ButtonDepthCountsFromTheScriptDepths) {
  testing::FakeClip root(rt, nullptr, "", 0);
  testing::FakeClip* button = root.AddChild("b", ClipKind::Button);
  ScriptValue self = rt.ClipValue(button->Object());
  EXPECT_EQ(Str(Call(105, 3, {}, self)), "7");
  // A plain object passed as this is not a button, so there is no depth to report.
  EXPECT_TRUE(Call(105, 3, {}, ScriptValue::Object(rt.NewObject())).IsUndefined());
}

TEST_F(ListenerNativesTest, CapabilitiesQueryFillsTheObject) {
  ScriptObject* caps = rt.NewObject();
  ScriptValue hold = ScriptValue::Object(caps);
  // The query fills the object passed as this; hold keeps it as a script value for the whole test.
  Call(11, 0, {}, hold);
  const std::pair<const char*, const char*> expected[] = {
      {"version", "WINCE 6,0,82,0"},
      {"hasAudio", "true"},
      {"hasStreamingAudio", "true"},
      {"hasStreamingVideo", "true"},
      {"hasEmbeddedVideo", "true"},
      {"hasMP3", "true"},
      {"hasAudioEncoder", "true"},
      {"hasVideoEncoder", "true"},
      {"hasAccessibility", "false"},
      {"hasPrinting", "false"},
      {"isDebugger", "false"},
      {"manufacturer", "Quillon Windows CE"},
      {"screenResolutionX", "240"},
      {"screenResolutionY", "320"},
      {"screenDPI", "72"},
      {"screenColor", "color"},
      {"pixelAspectRatio", "1"},
      {"input", "point"},
      {"os", "Windows CE"},
      {"language", "de"},
      {"screenColorDepth", "16"},
      {"osVersion", "6.1"},
      {"battery", "undefined"},
      {"network", "true"},
      {"volume", "undefined"},
      {"ramAvailable", "2048"},
      {"storageAvailable", "undefined"},
      {"username", "Ada"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Member(caps, name), value) << name;
  // The accessors read afresh every time.
  facts.battery = 57;
  EXPECT_EQ(Member(caps, "battery"), "57");
  // Booleans appear as t and f, and the version has its space and commas escaped, while the
  // manufacturer and OS keep their spaces; the aspect ratio prints as 1.0.
  EXPECT_EQ(Member(caps, "serverString"),
            "A=t&SA=t&SV=t&EV=t&MP3=t&AE=t&VE=t&ACC=f&PR=f&DEB=f&V=WINCE%206%2C0%2C82%2C0"
            "&M=Quillon Windows CE&R=240x320&DP=72&COL=color&AR=1.0&I=point&OS=Windows CE&L=de");
}

// Each directive consumes one argument in order: "a%sb%d" with a single string prints "axb",
// because %d finds no argument and prints nothing.
TEST(FormatDirectivesTest, EachDirectiveTakesTheNextArgument) {
  struct Case {
    const char* format;
    std::vector<FormatArg> args;
    const char* expected;
  };
  const Case cases[] = {
      {"%b/%b", {true, false}, "t/f"},
      {"R=%dx%d", {int64_t{240}, int64_t{-3}}, "R=240x-3"},
      {"L=%s", {std::string_view("en-US")}, "L=en-US"},
      {"100%%", {}, "100%"},
      // Missing or mismatched arguments print nothing; unknown directives stay as text.
      {"a%sb%d", {std::string_view("x")}, "axb"},
      {"%d", {std::string_view("x")}, ""},
      {"%q%", {}, "%q%"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDirectives(c.format, c.args), c.expected) << c.format;
}

}  // namespace
}  // namespace vesper
