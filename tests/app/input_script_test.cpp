// The --events file of headless runs, and the typed-text conversion.
#include <gtest/gtest.h>

#include "app/input_script.h"
#include "platform/posix/code_page.h"

namespace vesper {
namespace {

// Eleven events come from the nine event lines. Comments, the blank line and the trailing "#
// press" are skipped. Each "key" line expands into a KeyDown and KeyUp pair, so "key left" fills
// indexes 3 and 4, "keydown 65" lands at 5, and "key F12" ends the list at 9 and 10.
TEST(InputScript, ParsesEveryKind) {
  Result<std::vector<ScriptedEvent>> parsed = ParseInputScript("# a comment\n"
                               "0 move 10 20\n"
                               "\n"
                               "2 down 10 20   # press\n"
                               "2 up 11 21\n"
                               "3 key left\n"
                               "4 keydown 65\n"
                               "4 keyup a\n"
                               "5 char hello world\n"
                               "6 leave\n"
                               "7 key F12\n");
  ASSERT_TRUE(parsed.ok()) << parsed.error().what;
  const std::vector<ScriptedEvent>& events = parsed.value();
  ASSERT_EQ(events.size(), 11u);
  EXPECT_EQ(events[0].kind, ScriptedEvent::Kind::Move);
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[0].y, 20);
  EXPECT_EQ(events[1].kind, ScriptedEvent::Kind::Down);
  EXPECT_EQ(events[1].frame, 2);
  EXPECT_EQ(events[2].kind, ScriptedEvent::Kind::Up);
  EXPECT_EQ(events[3].kind, ScriptedEvent::Kind::KeyDown);  // "key" is down then up
  EXPECT_EQ(events[3].virtualKey, 37);
  EXPECT_EQ(events[4].kind, ScriptedEvent::Kind::KeyUp);
  EXPECT_EQ(events[5].virtualKey, 65);
  // The key name "a" is reported as the uppercase virtual key code.
  EXPECT_EQ(events[6].virtualKey, 'A');
  // char takes the rest of the line, inner space included.
  EXPECT_EQ(events[7].text, "hello world");
  EXPECT_EQ(events[8].kind, ScriptedEvent::Kind::Leave);
  EXPECT_EQ(events[9].virtualKey, 123);
}

// Each input must be refused, and its error text must contain the given fragment. The blank first
// line of "\n1 down 5" shows that line counting includes empty lines.
TEST(InputScript, MalformedLinesNameTheLine) {
  struct Case {
    const char* text;
    const char* mentions;
  };
  // Negative frames and frames too large to hold are both rejected as bad frame numbers.
  const Case cases[] = {
      {"x move 1 2", "line 1: a frame number"},
      {"1", "line 1: an event kind"},
      {"\n1 down 5", "line 2: down needs two"},
      {"1 move 1 y", "move needs two"},
      {"1 key", "key needs a key"},
      {"1 key nosuchkey", "unknown key"},
      {"1 key 999", "unknown key"},
      {"1 char", "char needs text"},
      {"1 jump 2 3", "unknown event kind"},
      {"-1 move 1 2", "frame number"},
      {"99999999999 move 1 2", "frame number"},
  };
  for (const Case& c : cases) {
    Result<std::vector<ScriptedEvent>> parsed = ParseInputScript(c.text);
    ASSERT_FALSE(parsed.ok()) << c.text;
    const std::string& error = parsed.error().what;
    EXPECT_NE(error.find(c.mentions), std::string::npos) << c.text << " -> " << error;
  }
}

// Characters with no Windows-1252 form are dropped rather than replaced, and input that is not
// UTF-8 yields an empty string.
TEST(CodePage, TypedTextBecomesWindows1252) {
  EXPECT_EQ(Utf8ToSystemCodePage("abc"), "abc");
  EXPECT_EQ(Utf8ToSystemCodePage("\xc3\xa9"), "\xe9");          // é
  EXPECT_EQ(Utf8ToSystemCodePage("\xe2\x82\xac"), "\x80");      // euro sign
  // The literal is split so that "b", itself a hex digit, is not swallowed by the preceding \x
  // escape.
  EXPECT_EQ(Utf8ToSystemCodePage("a\xe4\xb8\xad" "b"), "ab");   // no CP1252 form: dropped
  EXPECT_EQ(Utf8ToSystemCodePage("\xff"), "");                  // not UTF-8 at all
}

}  // namespace
}  // namespace vesper
