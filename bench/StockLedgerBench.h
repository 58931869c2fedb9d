#pragma once
// The stock ledger the valuation benchmarks share: STOCKVALUE on the PostgreSQL test server with `rows`
// movements of item 1 at location 1 (every third an issue, ten per day), an evaluator on it, and the raw
// side: the same rows through the driver with the weighted average kept in a plain loop.
#include <cstdlib>
#include <memory>
#include <string>

#include "data/drivers/DbDriver.h"
#include "formula/USorvoEVAL.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"

namespace stockbench {

struct LedgerBench {
    explicit LedgerBench(int rows) {
        auto s = testsupport::ServerFromEnv("pg");
        if (!s) return;
        db = std::make_unique<dbmtest::TestDb>(*s, "postgre", testsupport::BaselineTables::None());
        session = std::make_unique<dbmtest::Session>(*db, "postgre", s->password);
        session->dbm->gf->DoDebug->writelog = false;
        db->admin().ExecuteDirect(
            "create table stockvalue (stockvalueid numeric(10,0) primary key, itemid numeric(10,0), docdate "
            "timestamp, doctime varchar(8), plusorminus varchar(1), qty numeric(15,3), stockvalue "
            "numeric(15,3), sourceid numeric(10,0), locid numeric(10,0))");
        db->admin().ExecuteDirect(
            "insert into stockvalue select g, 1, timestamp '2026-01-01' + (g / 10) * interval '1 day', "
            "lpad((g % 10)::text, 2, '0'), case when g % 3 = 0 then 'm' else 'p' end, 1 + g % 5, "
            "case when g % 3 = 0 then 0 else 10 + g % 7 end, g, 1 from generate_series(1, " +
            std::to_string(rows) + ") g");
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        ev = std::make_unique<TSorvoEVAL>(provider.get());
    }
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TSorvoEVAL> ev;
};

// The weighted-average walk over the ledger's rows of item 1 at location 1: the value of each row summed.
inline double RawWeightedWalk(dbmtest::TestDb& db) {
    auto r = db.admin().Query(
        "select plusorminus, qty, stockvalue from stockvalue where itemid = 1 and locid = 1 order by "
        "docdate, doctime",
        {});
    double qty = 0, value = 0, rate = 0, total = 0;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        const double q = std::strtod(std::string(r->Value(i, 1)).c_str(), nullptr);
        if (std::string(r->Value(i, 0)) == "p") {
            const double v = std::strtod(std::string(r->Value(i, 2)).c_str(), nullptr);
            qty += q;
            value += v;
            if (qty != 0) rate = value / qty;
            total += v;
        } else {
            qty -= q;
            value -= q * rate;
            total += q * rate;
        }
    }
    return total;
}

}  // namespace stockbench
