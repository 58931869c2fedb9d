// Parsing, walking and writing a large definition-like document through the XML wrapper.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/Xml.h"

namespace {

// A root holding `count` field elements, each with attributes, a few text properties and an empty one.
std::string LargeDocument(int count) {
    std::string text = "<root><tstruct cat=\"tstruct\" wsflds=\"\">";
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        // Every field has its own element name (fld0, fld1 and so on), so a reader cannot count on
        // one repeated name. The caption holds an entity to decode, and the empty properties come
        // in both spellings, an open and close pair and a self-closed element.
        text +=
            "<fld" + n + " cat=\"field\" ord=\"" + n + "\"><a0>fld" + n + "</a0><a2>Caption &amp; " + n +
            "</a2><a4>20</a4><a5>0</a5><a14></a14><a21/><a2x><l0>select 1</l0><l1>from dual</l1></a2x></fld" +
            n + ">";
    }
    text += "</tstruct></root>";
    return text;
}

void BM_XmlParse(benchmark::State& state) {
    const std::string text = LargeDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The document is local to the iteration, so releasing the tree is timed along with the
        // parse.
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_XmlParse)->Arg(1000)->Arg(10000);

void BM_XmlWalk(benchmark::State& state) {
    // Parsed once before the loop and only read inside it, so the time is that of the walk.
    const platform::TXMLDocument doc =
        platform::TXMLDocument::FromXML(LargeDocument(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        std::size_t total = 0;
        platform::TXMLNode header = doc.DocumentElement().FindNode("tstruct");
        // The loop ends when NextSibling returns a node that tests false. For field 7 the texts
        // found add 1 for ord, 4 for "fld7", 11 for "Caption & 7" and 17 for the two lines.
        for (platform::TXMLNode field = header.FirstChild(); field; field = field.NextSibling()) {
            total += field.Attribute("ord").size();
            // the element names of the made-up document above, not the codes of a form
            total += field.FindNode("a0").Text().size();
            total += field.FindNode("a2").Text().size();
            // No field has this element, so it times a lookup that fails. Text() is called without
            // testing the node first, so a node that was not found must allow that.
            total += field.FindNode("missing").Text().size();
            for (const platform::TXMLNode& line : field.FindNode("a2x").ChildNodes())
                total += line.Text().size();
        }
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_XmlWalk)->Arg(1000)->Arg(10000);

void BM_XmlIndexedWalk(benchmark::State& state) {
    const platform::TXMLDocument doc =
        platform::TXMLDocument::FromXML(LargeDocument(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        std::size_t total = 0;
        platform::TXMLNode header = doc.DocumentElement().FindNode("tstruct");
        // Reaches the same fields by position, asking for the count again on each turn. If either
        // call stepped through the siblings, ten times the fields would take about a hundred times
        // as long instead of ten, which the two sizes below would show.
        for (int i = 0; i < header.ChildCount(); ++i) total += header.Child(i).Attribute("ord").size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_XmlIndexedWalk)->Arg(1000)->Arg(10000);

void BM_XmlWrite(benchmark::State& state) {
    const platform::TXMLDocument doc =
        platform::TXMLDocument::FromXML(LargeDocument(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // The tree does not change between iterations, so the same text is written each time. The
        // string is local, so its allocation and release are part of the time.
        std::string text = doc.Xml();
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_XmlWrite)->Arg(1000)->Arg(10000);

}  // namespace
