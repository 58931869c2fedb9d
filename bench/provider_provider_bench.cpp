// The provider on the PostgreSQL test server: storing and reading back a 1 MB definition (plain and
// compressed tables), and ExecSQL building its XML answer for results of up to 10,000 rows x 20 columns.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ProviderBenchDb.h"

namespace {

// The size is checked before each field is added, so the text ends past `bytes` by at most one
// field plus the closing tags. The ö and ß take two bytes each in UTF-8, so the stored text is not
// pure ASCII.
std::string DefinitionOf(size_t bytes) {
    std::string s = "<root><fields>";
    for (int i = 0; s.size() < bytes; ++i)
        s += "<field name=\"f" + std::to_string(i) + "\" caption=\"Größe " + std::to_string(i) +
             "\"><expr>amount * rate + " + std::to_string(i) + "</expr></field>";
    return s + "</fields></root>";
}

void BM_StoreAndReadDefinition1MB(benchmark::State& state) {
    BenchDb b;
    if (!b.ok) return state.SkipWithError("PostgreSQL test server not running");
    // The argument selects the table and is not a size: 0 gives iviews, 1 gives tstructs.
    const std::string table = state.range(0) == 0 ? "iviews" : "tstructs";
    const std::string text = DefinitionOf(1 << 20);
    for (auto _ : state) {
        // Parsing the text is inside the timed loop, so it counts along with the store and the
        // read.
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(text);
        b.provider->SetStructure(table, "Big", "Big form", doc, false);
        platform::TXMLDocument back = b.provider->GetStructure(table, "big", "", "");
        // The root holds a single <fields> element however many fields there are, hence 1; the
        // fields themselves are not compared.
        if (back.DocumentElement().ChildCount() != 1) return state.SkipWithError("definition not read back");
    }
    state.SetLabel(table);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_StoreAndReadDefinition1MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExecSQLRows(benchmark::State& state) {
    BenchDb b;
    if (!b.ok) return state.SkipWithError("PostgreSQL test server not running");
    std::string sql = "select ";
    for (int c = 1; c <= 20; ++c) {
        if (c > 1) sql += ", ";
        // The column kinds repeat every four: c1 is an integer, c2 a numeric, c3 a date, c4 a
        // text, giving five of each.
        if (c % 4 == 0)
            sql += "'text ' || g as c" + std::to_string(c);
        else if (c % 4 == 1)
            sql += "g * " + std::to_string(c) + " as c" + std::to_string(c);
        else if (c % 4 == 2)
            sql += "(g / 3.0)::numeric(12,2) as c" + std::to_string(c);
        else
            sql += "date '2024-01-01' + (g % 365) as c" + std::to_string(c);
    }
    // The server generates the rows, so no table has to be filled first.
    sql += " from generate_series(1, " + std::to_string(state.range(0)) + ") g";
    for (auto _ : state) {
        platform::TXMLDocument d = b.provider->ExecSQL(sql, "", "", true);
        benchmark::DoNotOptimize(d);
    }
    // The oN fit registered below needs this row count.
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ExecSQLRows)
    ->Arg(1250)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
