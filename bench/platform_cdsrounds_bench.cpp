// Client dataset load + walk of 100,000 rows beside pugixml parsing the same packet and copying every
// attribute value into a std::string, in alternating rounds (bench/BenchRounds.h; --rounds=N,
// --iterations=N): the medians, their ratio and the rounds' interquartile ranges.
#include <malloc.h>

#include <cstddef>
#include <cstdio>
#include <pugixml.hpp>
#include <string>

#include "bench/BenchRounds.h"
#include "bench/CdsBenchPacket.h"

namespace {

// Freed memory stays in the process between iterations, for both sides (see platform_cds_bench).
const bool kKeepHeap = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

std::size_t OursLoadAndWalk(const std::string& xml) {
    platform::TClientDataSet ds;
    ds.SetXMLData(xml, "bench");
    std::size_t total = 0;
    for (ds.First(); !ds.Eof(); ds.Next())
        for (const char* n : cdsbench::kNames) total += ds.FieldByName(n).AsString().size();
    return total;
}

std::size_t RawLoadAndWalk(const std::string& xml) {
    pugi::xml_document doc;
    doc.load_buffer(xml.data(), xml.size(), pugi::parse_minimal | pugi::parse_escapes);
    std::size_t total = 0;
    for (auto row : doc.document_element().child("ROWDATA").children())
        for (auto a : row.attributes()) total += std::string(a.value()).size();
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    const std::string& xml = cdsbench::PacketOf(100000);
    std::size_t sink = 0;
    benchrounds::Compare(
        "Client dataset load + walk 100,000 rows", options, 3, [&] { sink += OursLoadAndWalk(xml); },
        [&] { sink += RawLoadAndWalk(xml); });
    return sink == 0;
}
