// Stock valuation in query mode (TSorvoEVAL::GetStockValue, one call per ledger row, as a report walks an
// item's ledger) beside the raw side: the same rows read through the driver with the weighted average
// kept in a plain loop. Ledgers of 2,500 and 10,000 rows, in alternating rounds (bench/BenchRounds.h;
// --rounds=N, --iterations=N). Needs the PostgreSQL test server (scripts/test-servers start; eval
// "$(scripts/test-servers env)").
#include <cstdio>
#include <string>

#include "bench/BenchRounds.h"
#include "bench/StockLedgerBench.h"
#include "platform/DateTime.h"

int main(int argc, char** argv) {
    const benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    const double day0 = platform::EncodeDate(2026, 1, 1);
    for (const int rows : {2500, 10000}) {
        stockbench::LedgerBench b(rows);
        if (!b.ev) {
            std::printf("no PostgreSQL test server\n");
            return 1;
        }
        double ours = 0, raw = 0;
        const auto walk = [&] {
            b.ev->valuestock->SetQueryMode(true);
            b.ev->valuestock->InitStock();
            ours = 0;
            for (int g = 1; g <= rows; ++g)
                ours += b.ev->GetStockValue(1, day0 + g / 10, 1 + g % 5, "w", "1", 0, 0, 0);
        };
        const std::string label = "GetStockValue walk of " + std::to_string(rows) + " rows";
        benchrounds::Compare(label.c_str(), options, rows >= 10000 ? 2 : 5, walk,
                             [&] { raw = stockbench::RawWeightedWalk(*b.db); });
        std::printf("  (totals: ours %.3f, raw %.3f)\n", ours, raw);
    }
    return 0;
}
