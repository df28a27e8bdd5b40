// The Open dialog's URL history and the settings file under it.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/url_history.h"
#include "platform/posix/ini_file.h"
#include "support/run_program.h"

namespace vesper {
namespace {

std::string FreshIni(const std::string& name) {
  std::string path = testing_support::TempPath(name);
  std::remove(path.c_str());
  return path;
}

TEST(UrlHistory, FillsInOrderThenTheSeventhReplacesEntryOne) {
  std::string path = FreshIni("history.ini");
  IniFile ini = IniFile::Load(path);
  UrlHistory history(ini);
  for (int i = 1; i <= 6; ++i) history.Add("u" + std::to_string(i));
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{"u1", "u2", "u3", "u4", "u5", "u6"}));
  history.Add("u3");  // already there: nothing changes
  EXPECT_EQ(history.Entries().size(), 6u);
  history.Add("u7");
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{"u7", "u2", "u3", "u4", "u5", "u6"}));
  history.Add("u8");  // a full list keeps overwriting "1"
  EXPECT_EQ(history.Entries()[0], "u8");

  // Saved: a new load sees the same list.
  IniFile again = IniFile::Load(path);
  EXPECT_EQ(UrlHistory(again).Entries(), history.Entries());
}

TEST(UrlHistory, ReadingAndClearingStopAtTheFirstGap) {
  std::string path = FreshIni("gap.ini");
  IniFile ini = IniFile::Load(path);
  ini.Set("History", "1", "a");
  ini.Set("History", "2", "b");
  ini.Set("History", "4", "d");  // "3" is missing
  UrlHistory history(ini);
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{"a", "b"}));
  history.Add("c");  // k = 2 entries: becomes "3"
  EXPECT_EQ(history.Entries(), (std::vector<std::string>{"a", "b", "c", "d"}));
  ini.Remove("History", "2");
  history.Clear();  // removes "1", stops at the missing "2"
  EXPECT_TRUE(history.Entries().empty());
  EXPECT_EQ(ini.Get("History", "3"), "c");
}

TEST(IniFile, KeepsSectionsAndSurvivesOddText) {
  std::string path = FreshIni("odd.ini");
  {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("junk before any section\n[A]\nx = 1\n; comment\nnot a pair\n[B]\nx=2\n", f);
    std::fclose(f);
  }
  IniFile ini = IniFile::Load(path);
  EXPECT_EQ(ini.Get("A", "x"), "1");
  EXPECT_EQ(ini.Get("B", "x"), "2");
  EXPECT_FALSE(ini.Get("A", "junk before any section"));
  ini.Set("A", "url", "http://example.test/a\nb");  // a line break cannot split the entry
  ASSERT_TRUE(ini.Save());
  IniFile again = IniFile::Load(path);
  EXPECT_EQ(again.Get("A", "url"), "http://example.test/a b");
  EXPECT_EQ(again.Get("B", "x"), "2");
}

}  // namespace
}  // namespace vesper
