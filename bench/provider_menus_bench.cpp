// The nested web menu for a restricted user on menus of 2,000 and 5,000 pages (every page granted),
// beside the raw driver running the same final statement and walking its rows; and one reorder of a
// 2,000-entry menu (the last top-level head with its subtree moved to the front). The counter "per_page"
// is the cost per menu entry; it stays about constant when the menu grows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/ProviderBenchDb.h"
#include "platform/Strings.h"

namespace {

// `entries` rows: top-level heads of 100 entries each (one head, 9 sub-heads of 10 pages plus one).
void FillMenu(BenchDb& b, int entries) {
    // The platform's order column holds three digits; these menus number their entries beyond that.
    b.admin->ExecuteDirect("alter table " + b.schema + ".qopages alter column ordno type numeric(6)");
    b.admin->ExecuteDirect("delete from " + b.schema + ".qopages");
    b.admin->ExecuteDirect("delete from " + b.schema + ".qouseraccess");
    std::vector<std::string> pages, grants;
    std::string head, sub;
    for (int i = 1; i <= entries; ++i) {
        const int k = (i - 1) % 100;
        std::string name, parent, type = "p";
        int level = 2;
        if (k == 0) {
            name = head = "Head" + std::to_string(i);
            type = "h";
            level = 0;
        } else if ((k - 1) % 11 == 0) {
            name = sub = "Head" + std::to_string(i);
            parent = head;
            type = "h";
            level = 1;
        } else {
            name = "Page" + std::to_string(i);
            parent = sub;
        }
        pages.push_back("('" + name + "','C" + std::to_string(i) + "','" + type + "','T'," +
                        (parent.empty() ? std::string("null") : "'" + parent + "'") + "," +
                        std::to_string(i) + "," + std::to_string(level) + ",'tf',1)");
        if (type == "p" || level == 0) grants.push_back("('clerk','" + name + "','p')");
        if (pages.size() == 500 || i == entries) {
            b.admin->ExecuteDirect(
                "insert into " + b.schema +
                ".qopages (name,caption,type,visible,parent,ordno,levelno,pagetype,blobno) "
                "values " +
                platform::JoinStrings(pages, ","));
            b.admin->ExecuteDirect("insert into " + b.schema + ".qouseraccess (rname,sname,stype) values " +
                                   platform::JoinStrings(grants, ","));
            pages.clear();
            grants.clear();
        }
    }
}

void Restrict(BenchDb& b) {
    b.dbm->gf->userroles = "clerk";
    b.dbm->gf->inuserroles = "'clerk'";
}

void BM_MultiLevelMenuXML(benchmark::State& state) {
    BenchDb b;
    if (!b.ok) return state.SkipWithError("PostgreSQL test server not running");
    FillMenu(b, static_cast<int>(state.range(0)));
    Restrict(b);
    for (auto _ : state) {
        platform::TXMLDocument d = b.provider->MultiLevelMenuXML("", "");
        if (d.DocumentElement().ChildCount() != state.range(0) / 100)
            return state.SkipWithError("wrong menu");
    }
    state.counters["per_page"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MultiLevelMenuXML)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

// The raw side: the access statement and the final statement through the driver, rows walked.
void BM_RawMenuStatements(benchmark::State& state) {
    BenchDb b;
    if (!b.ok) return state.SkipWithError("PostgreSQL test server not running");
    FillMenu(b, static_cast<int>(state.range(0)));
    b.admin->ExecuteDirect("set search_path to " + b.schema);
    const std::string access = qosql::MenuAccessStatement("coalesce", "'clerk'", false, false);
    for (auto _ : state) {
        auto r = b.admin->Query(access, {});
        std::vector<std::pair<std::string, std::string>> rows;
        for (int64_t i = 0; i < r->RowCount(); ++i)
            rows.emplace_back(std::string(r->Value(i, 0)), std::string(r->Value(i, 5)));
        auto menu = b.admin->Query(
            qosql::MenuStatement("coalesce", "lower", "", false, false, qosql::GrantChunks(rows)), {});
        size_t bytes = 0;
        for (int64_t i = 0; i < menu->RowCount(); ++i)
            for (int c = 0; c < 12; ++c) bytes += std::string(menu->Value(i, c)).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["per_page"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawMenuStatements)->Arg(2000)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_ReorderMenu(benchmark::State& state) {
    BenchDb b;
    if (!b.ok) return state.SkipWithError("PostgreSQL test server not running");
    FillMenu(b, static_cast<int>(state.range(0)));
    b.dbm->gf->userroles = "default";
    const int heads = static_cast<int>(state.range(0)) / 100;
    std::vector<std::string> order;
    for (int h = 0; h < heads; ++h) order.push_back("Head" + std::to_string(h * 100 + 1));
    for (auto _ : state) {
        // The last head moves to the front: its 100 rows are moved one by one.
        std::rotate(order.rbegin(), order.rbegin() + 1, order.rend());
        platform::TXMLDocument node =
            platform::TXMLDocument::FromXML("<n name=\"zantroroot\" move=\"True\"/>");
        for (const std::string& h : order) node.DocumentElement().AddChild("c").SetAttribute("name", h);
        b.provider->AlterMenu(node.DocumentElement());
    }
}
BENCHMARK(BM_ReorderMenu)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
