// A copy fill (TDbCall::DoFillgrid of a fill grid without a query) of the invoice lines into a second
// grid, with the lines submitted first, beside the raw side doing the same job with hash maps: the lines'
// values put under (field, row) keys, then read back row by row and put under the target's keys. Grids of
// 100 and 1,000 rows on the PostgreSQL and MariaDB test servers, in alternating rounds
// (bench/BenchRounds.h; --rounds=N, --iterations=N). The time per row should stay the same at both sizes.
// Needs the test servers (scripts/test-servers start; eval "$(scripts/test-servers env)").
#include <cstdio>
#include <string>
#include <unordered_map>

#include "bench/BenchRounds.h"
#include "platform/Concat.h"
#include "tests/transactions/DbCallServerCases.h"

namespace {

void Submit(TDbCall& call, int rows) {
    call.Clear();
    for (int r = 1; r <= rows; ++r) {
        call.SubmitValue("item", platform::Concat("i", std::to_string(r)), "", 0, 0, 0);
        call.SubmitValue("qty", std::to_string(r), "", 0, 0, 0);
        call.SubmitValue("price", std::to_string(r) + ".5", "", 0, 0, 0);
    }
}

size_t RawCopy(int rows) {
    std::unordered_map<std::string, std::string> lines, sums;
    for (int r = 1; r <= rows; ++r) {
        const std::string row = std::to_string(r);
        lines["item/" + row] = "i" + row;
        lines["qty/" + row] = row;
        lines["price/" + row] = row + ".5";
    }
    for (int r = 1; r <= rows; ++r) {
        const std::string row = std::to_string(r);
        sums["sitem/" + row] = lines["item/" + row];
        sums["sqty/" + row] = lines["price/" + row];
    }
    return sums.size();
}

}  // namespace

int main(int argc, char** argv) {
    const benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    int failures = 0;
    for (const char* server : {"pg", "mariadb"}) {
        const auto s = testsupport::ServerFromEnv(server);
        if (!s) {
            std::printf("%s: no test server settings\n", server);
            ++failures;
            continue;
        }
        const std::string kind = std::string(server) == "pg" ? "postgre" : "mariadb";
        dbmtest::TestDb db(*s, kind);
        const std::string form = dbcallservertest::CopyFillForm(false);
        storeservertest::MakeTables(db, kind, s->password, form);
        dbcallservertest::Caller c(db, kind, s->password, form);
        c.session.dbm->gf->DoDebug->Msg = nullptr;  // no trace kept, as in production
        for (const int rows : {100, 1000}) {
            Submit(*c.call, rows);
            c.call->DoFillgrid("fgcopy");
            if (c.call->StoreData->GetRowCount(3) != rows) {
                std::printf("%s: the grid was not copied\n", server);
                ++failures;
                continue;
            }
            size_t sink = 0;
            const std::string label =
                std::string("copy fill ") + server + " " + std::to_string(rows) + " rows";
            benchrounds::Compare(
                label.c_str(), options, rows >= 1000 ? 2 : 10,
                [&] {
                    Submit(*c.call, rows);
                    c.call->DoFillgrid("fgcopy");
                },
                [&] { sink += RawCopy(rows); });
            if (sink == 0) ++failures;
        }
    }
    return failures;
}
