// Parsing and serialising a 5 MB document: our XML tree (the tokenizer, nodes with their
// attributes objects, the serialiser) beside libxml2's parser and serialiser on the same
// bytes. The ratio of the two is what the README reports.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <random>
#include <string>

#include "script/script_runtime.h"
#include "script/xml_natives.h"
#include "script/xml_tree.h"

namespace vesper {
namespace {

// About 5 MB: records with attributes, text with entities, nested a few levels deep.
const std::string& Document() {
  static const std::string doc = [] {
    std::mt19937 random(7);
    std::string out = "<?xml version=\"1.0\"?><catalog>";
    while (out.size() < 5'000'000) {
      int id = int(random() % 100000);
      out += "<item id=\"i" + std::to_string(id) + "\" kind=\"k" + std::to_string(id % 7) + "\" price=\"" +
             std::to_string(id % 997) + ".5\"><name>Item &amp; part " + std::to_string(id) +
             "</name><tags><tag>red</tag><tag>blue &lt;3</tag><tag/></tags>"
             "<note>Some text that runs on for a while, as notes do; it says nothing much.</note></item>\n";
    }
    out += "</catalog>";
    return out;
  }();
  return doc;
}

void BM_VesperParseAndSerialise(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    ScriptRuntime rt;
    rt.SetRunningVersion(6);
    XmlClasses xml(rt);
    XmlNode* doc = xml.roots().NewDocument();
    XmlNodeRef hold(doc);
    if (XmlParseDocument(rt, doc, text) != 0) state.SkipWithError("parse failed");
    std::string out = XmlSerialize(rt, doc);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_VesperParseAndSerialise)->Unit(benchmark::kMillisecond);

void BM_Libxml2ParseAndSerialise(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(text.data(), int(text.size()), "bench.xml", nullptr, XML_PARSE_NONET);
    if (!doc) state.SkipWithError("parse failed");
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &out, &size);
    benchmark::DoNotOptimize(out);
    xmlFree(out);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Libxml2ParseAndSerialise)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vesper

BENCHMARK_MAIN();
