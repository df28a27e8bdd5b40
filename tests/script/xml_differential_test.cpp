// Our parser and serialiser against libxml2 (through Debian's python3-lxml): seeded
// random well-formed documents of the common subset (ASCII names, attributes, text with
// the five entities, CDATA sections, comments, an XML declaration) must keep their
// canonical form through a parse and a serialisation.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "script/bootstrap_fixture.h"
#include "script/xml_natives.h"
#include "script/xml_tree.h"
#include "support/run_program.h"

namespace vesper::testing {
namespace {

// Builds one random well-formed document per seed. std::mt19937 gives the same sequence for the
// same seed, so a seed that fails rebuilds the same source.
class DocumentGenerator {
 public:
  explicit DocumentGenerator(uint32_t seed) : random_(seed) {}

  std::string Document() {
    std::string out;
    if (Chance(3)) out += "<?xml version=\"1.0\"?>";
    if (Chance(4)) out += "<!-- lead -->";
    Element(out, 0);
    return out;
  }

 private:
  bool Chance(int oneIn) { return Pick(oneIn) == 0; }
  // Returns 0 to n-1 as the next 32-bit draw modulo n, so n must be positive.
  int Pick(int n) { return int(random_() % uint32_t(n)); }

  std::string Name() {
    static const char kFirst[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    static const char kRest[] = "abcdefghijklmnopqrstuvwxyz0123456789_-.";
    // sizeof minus 1 leaves out each table's closing NUL. A name has one leading character from
    // kFirst and 0 to 5 more from kRest, so it is 1 to 6 characters long.
    std::string name(1, kFirst[Pick(sizeof kFirst - 1)]);
    for (int n = Pick(6); n > 0; --n) name += kRest[Pick(sizeof kRest - 1)];
    return name;
  }

  // Text with the five entities and the characters that may stand raw in it.
  std::string Text(bool attribute, char quote) {
    static const char* kPieces[] = {"a", "Z", "9", " ", "\t", "&amp;", "&lt;", "&gt;", "&quot;", "&apos;",
                                    ">", "'", "\"", "x y", "=", "/", "?", "!", ";", "#"};
    std::string text;
    for (int n = 1 + Pick(8); n > 0; --n) {
      std::string piece = kPieces[Pick(std::size(kPieces))];
      // In an attribute, a piece starting with the chosen quote is skipped: with '"' the piece
      // "\"" goes, but "&quot;" stays. A raw tab is skipped too, since XML attribute-value
      // normalisation turns it into a space. All pieces can be skipped, which gives an empty
      // value.
      if (attribute && (piece[0] == quote || piece == "\t")) continue;
      text += piece;
    }
    return text;
  }

  void Element(std::string& out, int depth) {
    std::string name = Name();
    out += "<" + name;
    // A repeated attribute name would make the document ill-formed. Repeats are dropped, so fewer
    // than the Pick(4) attributes drawn may appear.
    std::vector<std::string> used;
    for (int n = Pick(4); n > 0; --n) {
      std::string attr = Name();
      bool repeated = false;
      for (const std::string& u : used) repeated |= u == attr;
      if (repeated) continue;
      used.push_back(attr);
      char quote = Chance(2) ? '"' : '\'';
      out += (Chance(3) ? "  " : " ") + attr + "=" + quote + Text(true, quote) + quote;
    }
    // Elements deeper than 5 are always empty, so nesting stops at depth 6. Other elements are
    // empty 1 time in 5.
    if (depth > 5 || Chance(5)) {
      out += Chance(2) ? "/>" : " />";
      return;
    }
    out += ">";
    for (int n = Pick(5); n > 0; --n) {
      // Cases 0 and default both recurse, so a child element is picked 2 times in 5.
      switch (Pick(5)) {
        case 0: Element(out, depth + 1); break;
        case 1: out += Text(false, 0); break;
        // The optional prefix holds raw markup characters. The space in "]] >" keeps it from
        // closing the section, and no text piece holds ']', so "]]>" only appears as the real end.
        case 2: out += "<![CDATA[" + std::string(Chance(2) ? "<x> & ]] >" : "") + Text(false, 0) + "]]>"; break;
        // No text piece contains '-', so comment text can never hold "--".
        case 3: out += "<!-- " + Text(false, 0) + " -->"; break;
        default: Element(out, depth + 1); break;
      }
    }
    out += "</" + name + ">";
  }

  std::mt19937 random_;
};

class XmlDifferential : public BootstrapTest {
 protected:
  XmlClasses xml{rt};
};

TEST_F(XmlDifferential, CanonicalFormSurvivesParseAndSerialise) {
  RunScript("var warm = typeof XML;");
  // The process id in the name keeps test processes running in parallel from writing the same
  // file.
  const std::string path = ::testing::TempDir() + "vesper_xml_c14n_" + std::to_string(getpid()) + ".txt";
  std::ofstream file(path, std::ios::binary);
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::string source = DocumentGenerator(seed).Document();
    XmlNode* doc = xml.roots().NewDocument();
    XmlNodeRef hold(doc);
    // On a nonzero status the failing source is printed and the test stops.
    ASSERT_EQ(XmlParseDocument(rt, doc, source), 0) << source;
    // Each record is the source, a 0x1f separator line, our serialisation and a 0x1e separator
    // line, so the compare script can pair each input with its output.
    file << source << "\n\x1f\n" << XmlSerialize(rt, doc) << "\n\x1e\n";
  }
  file.close();
  // stderr is merged into the output, so a script error shows in the failed expectation. Only
  // "SAME 300", one match per seed, passes.
  auto r = testing_support::RunCommand("/usr/bin/python3 " + std::string(VESPER_SOURCE_DIR) +
                                       "/tests/support/xml_c14n_compare.py " + path + " 2>&1");
  EXPECT_EQ(r.output, "SAME 300\n");
  std::remove(path.c_str());
}

}  // namespace
}  // namespace vesper::testing
