// Host commands from movies: the truth-value rule, the dispatch, which programs "exec"
// may start (and that it really starts them), and which addresses reach the browser.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/posix/host_commands.h"
#include "platform/posix/process_launch.h"
#include "support/run_program.h"

namespace vesper {
namespace {

TEST(HostCommands, TruthValue) {
  struct Case {
    const char* argument;
    bool truth;
  };
  const Case cases[] = {
      {"1", true},     {"0", false},   {"-2.5", true}, {"0.0", false}, {"true", true},
      {"TRUE", true},  {"Yes", true},  {"yes", true},  {"false", false}, {"no", false},
      {"", false},     {"on", false},  {"1x", false},  {"truex", false},
  };
  // The cases show that any nonzero number is true ("-2.5") and zero in any form is false. "true"
  // and "yes" count in any case. Everything else is false, including "on" and a valid word
  // followed by extra characters, such as "1x".
  for (const Case& c : cases) EXPECT_EQ(TruthValue(c.argument), c.truth) << c.argument;
}

TEST(HostCommands, SafeProgramNames) {
  // Accepted names use letters, digits, "_" and ".". Rejected ones include the empty name, "." and
  // "..", any slash or backslash, spaces, shell characters, "-" and non-ASCII bytes.
  for (const char* ok : {"tool", "Tool_2.sh", "a.b.c", "x"}) EXPECT_TRUE(IsSafeProgramName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "../x", "a/b", "/bin/sh", "a b", "a;b", "a-b", "$(x)",
                          "a\\b", "\xc3\xa9"}) {
    EXPECT_FALSE(IsSafeProgramName(bad)) << bad;
  }
}

// Records each call as short text, so one vector comparison checks which methods ran, in what
// order and with what arguments.
class RecordingTarget : public HostCommandTarget {
 public:
  std::vector<std::string> calls;
  void Quit() override { calls.push_back("quit"); }
  void SetFullScreen(bool on) override { calls.push_back(std::string("fullscreen ") + (on ? "1" : "0")); }
  void SetAllowScale(bool a) override { calls.push_back(std::string("allowscale ") + (a ? "1" : "0")); }
  void SetSoftInputPanel(bool r) override { calls.push_back(std::string("sip ") + (r ? "1" : "0")); }
  void ExecProgram(const std::string& name) override { calls.push_back("exec " + name); }
  void SetShowMenu(bool s) override { calls.push_back(std::string("showmenu ") + (s ? "1" : "0")); }
  void SetTrapAllKeys(bool t) override { calls.push_back(std::string("trap ") + (t ? "1" : "0")); }
};

TEST(HostCommands, DispatchIgnoresCaseAndUnknownNames) {
  RecordingTarget t;
  EXPECT_TRUE(DispatchHostCommand(t, "FullScreen", "true"));
  EXPECT_TRUE(DispatchHostCommand(t, "allowscale", "0"));
  EXPECT_TRUE(DispatchHostCommand(t, "_SIP", "yes"));
  EXPECT_TRUE(DispatchHostCommand(t, "exec", "tool.sh"));
  // The unsafe name still counts as a host command, so the call returns true. It never reaches
  // ExecProgram, as the final list shows.
  EXPECT_TRUE(DispatchHostCommand(t, "exec", "../tool"));  // a host command, but does nothing
  EXPECT_TRUE(DispatchHostCommand(t, "showmenu", "false"));
  EXPECT_TRUE(DispatchHostCommand(t, "trapallkeys", "1"));
  EXPECT_TRUE(DispatchHostCommand(t, "QUIT", ""));
  // An unknown command returns false and records nothing.
  EXPECT_FALSE(DispatchHostCommand(t, "launch", "x"));
  EXPECT_EQ(t.calls, (std::vector<std::string>{"fullscreen 1", "allowscale 0", "sip 1",
                                               "exec tool.sh", "showmenu 0", "trap 1", "quit"}));
}

// Runs a real program from a hqcommand folder; it leaves a marker file behind.
TEST(HostCommands, ExecStartsTheNamedProgramFromTheHqCommandFolder) {
  std::string dir = testing_support::TempPath("exe_dir");
  mkdir(dir.c_str(), 0755);
  mkdir((dir + "/hqcommand").c_str(), 0755);
  std::string marker = dir + "/ran";
  unlink(marker.c_str());
  {
    std::ofstream s(dir + "/hqcommand/mark.sh");
    // The script touches "ran" in the folder above its own, which is exe_dir. The marker therefore
    // shows the script ran from hqcommand.
    s << "#!/bin/sh\ntouch \"$(dirname \"$0\")/../ran\"\n";
  }
  chmod((dir + "/hqcommand/mark.sh").c_str(), 0755);
  Status started = ExecFromHqCommandFolder(dir, "mark.sh");
  ASSERT_TRUE(started.ok()) << started.error().what;
  // The program runs on its own, so the test polls for the marker every 10 ms, up to 200 × 10 ms =
  // 2 s.
  for (int i = 0; i < 200 && access(marker.c_str(), F_OK) != 0; ++i) usleep(10000);
  EXPECT_EQ(access(marker.c_str(), F_OK), 0);
  // Collects the finished child so it does not linger as a zombie.
  ReapChildren();

  // Refused even though this relative path leads back to the same script.
  EXPECT_FALSE(ExecFromHqCommandFolder(dir, "../hqcommand/mark.sh").ok());
  Status missing = ExecFromHqCommandFolder(dir, "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().what.find("cannot start"), std::string::npos) << missing.error().what;
}

TEST(Browser, AddressesByVersionAndScheme) {
  // Version 5 joins address and query with "?", and an empty query adds nothing. Version 6 drops
  // the query, turns a file URL into its path and caps the length: a 3000-byte address comes back
  // as 1199 bytes.
  EXPECT_EQ(BrowserAddress("http://a.test/x", "q=1", 5), "http://a.test/x?q=1");
  EXPECT_EQ(BrowserAddress("http://a.test/x", "", 5), "http://a.test/x");
  EXPECT_EQ(BrowserAddress("http://a.test/x", "q=1", 6), "http://a.test/x");
  EXPECT_EQ(BrowserAddress("file:///tmp/a.html", "", 6), "/tmp/a.html");
  EXPECT_EQ(BrowserAddress(std::string(3000, 'a'), "", 6).size(), 1199u);

  for (const char* ok : {"http://a.test", "HTTPS://a.test", "ftp://a.test/f", "mailto:a@b.test",
                         "file:///tmp/x", "/tmp/page.html"}) {
    // Accepted: http and https in any case, ftp, mailto, file URLs and absolute paths.
    EXPECT_TRUE(IsAllowedBrowserAddress(ok)) << ok;
  }
  for (const char* bad : {"", "javascript:alert(1)", "smb://host/share", "-x", "http:",
                          "relative/page.html", "vnd.custom:run"}) {
    // Rejected: the empty address, script and unlisted schemes, option-like text, a scheme with
    // nothing after it, and relative paths.
    EXPECT_FALSE(IsAllowedBrowserAddress(bad)) << bad;
  }
}

}  // namespace
}  // namespace vesper
