// Markup on arbitrary bytes: the tokenizer (with every option) and a document parse,
// serialisation, deep clone and teardown, without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/script_runtime.h"
#include "script/xml_natives.h"
#include "script/xml_tokenizer.h"
#include "script/xml_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vesper;
  if (size == 0) return 0;
  const uint8_t options = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  XmlTokenizerOptions tokenizerOptions{(options & 1) != 0, (options & 2) ? 6 : 5, (options & 4) != 0,
                                       (options & 8) != 0};
  XMLTokenizer tokenizer(text, tokenizerOptions);
  XmlToken token;
  while (tokenizer.NextToken(token) == kXmlOk) {
  }
  ScriptRuntime rt;
  rt.SetRunningVersion((options & 2) ? 6 : 5);
  XmlClasses xml(rt);
  XmlNode* doc = xml.roots().NewDocument();
  XmlNodeRef hold(doc);
  XmlParseDocument(rt, doc, text);
  std::string serialised = XmlSerialize(rt, doc);
  XmlNodeRef clone(XmlCloneNode(rt, doc, true));
  if (XmlSerialize(rt, clone.get()).size() > serialised.size()) std::abort();  // a clone adds nothing
  return 0;
}
