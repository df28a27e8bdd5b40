// The Linux readings behind System.capabilities: system version, language codes, the
// battery in a made-up power-supply folder, the owner-name cut.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/system_readings.h"

namespace vesper {
namespace {

// OsVersionFromRelease keeps only the first two dot-separated numbers, so "6.1.0-13-amd64" gives
// "6.1". A single number, letters, or an empty string all fall back to "0.0".
TEST(SystemReadingsTest, OsVersionIsMajorDotMinor) {
  EXPECT_EQ(OsVersionFromRelease("6.1.0-13-amd64"), "6.1");
  EXPECT_EQ(OsVersionFromRelease("5.15"), "5.15");
  EXPECT_EQ(OsVersionFromRelease("6"), "0.0");
  EXPECT_EQ(OsVersionFromRelease("x.y"), "0.0");
  EXPECT_EQ(OsVersionFromRelease(""), "0.0");
}

// Only some regions keep a country suffix: en_US, en_GB (written en-UK), zh_TW and zh_CN. Other
// English regions and the C, POSIX and C.UTF-8 locales give "en", codesets and @ modifiers are
// dropped, nb gives "no", and an unlisted language or an empty locale gives "xu".
TEST(SystemReadingsTest, LanguageCodesFollowTheTable) {
  const std::pair<const char*, const char*> cases[] = {
      {"en_US.UTF-8", "en-US"}, {"en_GB.UTF-8", "en-UK"}, {"en_AU", "en"},
      {"zh_TW.Big5", "zh-TW"},  {"zh_CN.GB2312", "zh-CN"}, {"zh", "zh"},
      {"de_DE.UTF-8@euro", "de"}, {"pt_BR", "pt"},       {"nb_NO.UTF-8", "no"},
      {"sv_SE", "sv"},          {"C", "en"},             {"POSIX", "en"},
      {"C.UTF-8", "en"},        {"el_GR.UTF-8", "xu"},   {"", "xu"},
  };
  for (const auto& [locale, code] : cases) EXPECT_EQ(LanguageCodeFromLocale(locale), code) << locale;
}

// Each test gets its own folder in the temp directory, named from the run's random seed and the
// test name. SetUp removes any leftover folder before creating it again.
class PowerSupplyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vesper-power-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  // Makes one power-supply entry: a subfolder holding a type file and one value file, each ending
  // in a newline. Calling it again with the same name rewrites the type and writes or replaces the
  // named field.
  void Supply(const std::string& name, const std::string& type, const std::string& field,
              const std::string& value) {
    std::filesystem::create_directories(dir / name);
    std::ofstream(dir / name / "type") << type << "\n";
    std::ofstream(dir / name / field) << value << "\n";
  }
  std::filesystem::path dir;
};

// The second call for "AC" rewrites online from 0 to 1. A mains supply reporting 1 hides the
// battery charge, while 0 leaves it readable.
TEST_F(PowerSupplyTest, ChargeOnlyWhileOnBattery) {
  Supply("BAT0", "Battery", "capacity", "64");
  EXPECT_EQ(BatteryPercent(dir.string()), 64.0);
  Supply("AC", "Mains", "online", "0");
  EXPECT_EQ(BatteryPercent(dir.string()), 64.0);
  Supply("AC", "Mains", "online", "1");
  EXPECT_FALSE(BatteryPercent(dir.string()).has_value());
}

// The second call replaces the capacity file, so both an out-of-range 255 and a non-number give no
// value, as does a folder that does not exist.
TEST_F(PowerSupplyTest, UnknownChargeAndMissingFolderGiveNothing) {
  Supply("BAT0", "Battery", "capacity", "255");
  EXPECT_FALSE(BatteryPercent(dir.string()).has_value());
  Supply("BAT0", "Battery", "capacity", "lots");
  EXPECT_FALSE(BatteryPercent(dir.string()).has_value());
  EXPECT_FALSE(BatteryPercent((dir / "absent").string()).has_value());
}

// Forty two-byte characters cut to 35 keep 70 bytes, which shows no character was split in half.
TEST(SystemReadingsTest, NamesAreCutAtCharactersNotBytes) {
  EXPECT_EQ(CutToCharacters("Ada", 35), "Ada");
  EXPECT_EQ(CutToCharacters(std::string(40, 'x'), 35), std::string(35, 'x'));
  // Two-byte characters stay whole.
  std::string umlauts;
  for (int i = 0; i < 40; ++i) umlauts += "\xC3\xBC";
  std::string cut = CutToCharacters(umlauts, 35);
  EXPECT_EQ(cut.size(), 70u);
}

TEST(SystemReadingsTest, StorageOfAMissingFolderIsUnreadable) {
  EXPECT_FALSE(StorageAvailableKb("/nonexistent/vesper/folder").has_value());
  EXPECT_TRUE(StorageAvailableKb(std::filesystem::temp_directory_path().string()).has_value());
  EXPECT_GT(RamAvailableKb(), 0);
}

}  // namespace
}  // namespace vesper
