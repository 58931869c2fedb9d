// Submitting the values of a new transaction through the controller (TDbCall::SubmitValue, which numbers
// each grid value's row by how often its field was submitted and stores it in the record store) beside a
// hash map taking the same (field, row) keys and values: a grid of 20 fields and 100, 1,000 or 10,000
// rows, in alternating rounds (bench/BenchRounds.h; --rounds=N, --iterations=N, --max-rows=N to leave out
// the larger grids). The cost per value above the map's should stay the same at every size. Needs the
// PostgreSQL test server for the form's tables (scripts/test-servers start; eval "$(scripts/test-servers
// env)").
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchGridForm.h"
#include "bench/BenchRounds.h"
#include "data/uDBManager.h"
#include "platform/Concat.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FormTables.h"
#include "transactions/uDbCall.h"

namespace {

constexpr int kFields = 20;  // grid fields, the row field included

std::string GridForm() {
    return benchgrid::GridForm(kFields);
}

struct Key {
    std::string field;
    int row;
    bool operator==(const Key& o) const { return row == o.row && field == o.field; }
};
struct KeyHash {
    size_t operator()(const Key& k) const { return std::hash<std::string>()(k.field) * 31 + k.row; }
};

struct Bench {
    std::unique_ptr<dbmtest::TestDb> db;
    std::unique_ptr<dbmtest::Session> session;
    std::unique_ptr<TQoProvider> provider;
    platform::TXMLDocument doc;
    std::unique_ptr<TDbCall> call;
    std::vector<std::string> names, values;  // per grid value of one row: field name, value text of row 1
    std::string error;

    Bench() {
        const auto s = testsupport::ServerFromEnv("pg");
        if (!s) {
            error = "no test server settings";
            return;
        }
        db = std::make_unique<dbmtest::TestDb>(*s, "postgre");
        session = std::make_unique<dbmtest::Session>(*db, "postgre", s->password);
        TGeneralFunctions& g = *session->dbm->gf;
        g.StartPath = (session->dir / "app") + "\\";
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        provider = std::make_unique<TQoProvider>(session->dbm.get());
        const testsupport::FormTablesResult made = testsupport::MakeFormTables(*provider, GridForm());
        if (!made.log.empty()) {
            error = "form tables: " + made.log.front();
            return;
        }
        g.IsService = true;
        doc = platform::TXMLDocument::FromXML(GridForm());
        call = std::make_unique<TDbCall>();
        call->Dbm = session->dbm.get();
        call->qoprovider = provider.get();
        call->sxml = &doc;
        call->Settransid("bgr");
        names.push_back("bgrdetrow");
        for (int i = 1; i < kFields; ++i) names.push_back(platform::Concat("f", std::to_string(i)));
    }
    static std::string Value(int field, int row) {
        return field % 2 == 0 ? std::to_string(row) + ".25" : "text" + std::to_string(row);
    }
    void Submit(int rows) {
        TDbCall& c = *call;
        c.Clear();
        c.SubmitValue("docno", "B1", "", 0, 0, 0);
        for (int r = 1; r <= rows; ++r)
            for (int i = 0; i < kFields; ++i) c.SubmitValue(names[i], i == 0 ? "" : Value(i, r), "", 0, 0, 0);
    }
    static size_t Map(const std::vector<std::string>& names, int rows) {
        std::unordered_map<Key, std::string, KeyHash> m;
        m[{"docno", 1}] = "B1";
        for (int r = 1; r <= rows; ++r)
            for (int i = 0; i < kFields; ++i) m[{names[i], r}] = i == 0 ? "" : Value(i, r);
        return m.size();
    }
};

int Option(int argc, char** argv, const char* name, int fallback) {
    const size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, n) == 0) return std::atoi(argv[i] + n);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const benchrounds::Options options = benchrounds::ParseOptions(argc, argv);
    const int maxRows = Option(argc, argv, "--max-rows=", 10000);
    Bench b;
    if (!b.error.empty()) {
        std::printf("%s\n", b.error.c_str());
        return 1;
    }
    size_t sink = 0;
    for (const int rows : {100, 1000, 10000}) {
        if (rows > maxRows) break;
        const int values = rows * kFields + 1;
        const std::string label =
            "SubmitValue " + std::to_string(rows) + " rows x " + std::to_string(kFields);
        b.Submit(rows);
        if (b.call->StoreData->FieldList.size() != static_cast<size_t>(values)) {
            std::printf("%s: the store holds %zu values, not %d\n", label.c_str(),
                        b.call->StoreData->FieldList.size(), values);
            return 1;
        }
        const int iterations = rows >= 10000 ? 1 : rows >= 1000 ? 3 : 20;
        benchrounds::Compare(
            label.c_str(), options, iterations, [&] { b.Submit(rows); },
            [&] { sink += Bench::Map(b.names, rows); });
        std::printf(
            "  (%d values: the difference of the medians over this count is the cost per value above "
            "the map)\n",
            values);
    }
    return sink == 0;
}
