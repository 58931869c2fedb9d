// Statement texts of the form save-as for the kinds without a test server: the old rows are found with
// the connection's lower-case function ("lcase" on Access) whatever the letter case of the old transid,
// and every row is written under the key its table gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "platform/Strings.h"
#include "tests/definitions/FakeProviderSession.h"
#include "tests/support/BaselineSchema.h"

namespace {

struct KindCase {
    const char* kind;
    const char* lower;
};

class FormSaveAsSqlText : public ::testing::TestWithParam<KindCase> {};

// Every read of the old rows answers one row of its table (numbers 7, texts "v"); the lookups of the
// writes find nothing, so that every row is inserted.
std::unique_ptr<db::IDbResult> OneRow(const std::string& sql, const std::string& lower) {
    const std::string head = "select * from ";
    if (sql.rfind(head, 0) != 0) return nullptr;
    const bool read = sql.find(" " + lower + "(") != std::string::npos ||
                      sql.find("where qopdef_genmapid = ") != std::string::npos;
    const std::string table = sql.substr(head.size(), sql.find(' ', head.size()) - head.size());
    const testsupport::BaselineTable* t = testsupport::Baseline().Find(platform::LowerCase(table));
    if (!t) return nullptr;
    std::vector<db::Column> cols;
    std::vector<std::optional<std::string>> row;
    for (const testsupport::BaselineColumn& c : t->columns) {
        cols.push_back(deftest::TextColumn(c.name));
        row.push_back(c.type == "n" ? "7" : "v");
    }
    if (!read) return xdstest::Rows(cols, {});
    return xdstest::Rows(cols, {row});
}

TEST_P(FormSaveAsSqlText, Statements) {
    const std::string l = GetParam().lower;
    deftest::FakeProviderSession s(GetParam().kind, l);
    s.dbm->gf->connectionname = "app1";
    s.dbm->Connection->ConnectNo = 1;
    s.dbm->gf->DbDateString = "':value'";  // what a connected session of these kinds sets
    s.fake->onQuery = [l](const std::string& sql, const db::Params&) { return OneRow(sql, l); };
    TCreateStructure b(s.provider.get());
    ASSERT_EQ(b.SaveAsTstruct("O'Brien", "New'One", "N"), "");
    const std::string o = "'o''brien'";
    const std::string mst =
        "select * from tstruct_mst_details where " + l + "(mastertransid) = " + o + " and sourceid = 7";
    auto rows = [&](const std::string& table, const std::string& column) {
        return "select * from " + table + " where " + l + "(" + column + ") = " + o;
    };
    const std::vector<std::string> reads = {
        rows("qopdef_tstruct", "ntransid"),
        mst,
        rows("qopdef_dc", "stransid"),
        mst,
        rows("coretstructhdr", "stransid"),
        mst,
        rows("qopdef_toolbar_groups", "stransid"),
        rows("qopdef_toolbar", "stransid"),
        rows("qopdef_toolbar_buttons", "gtransid") + " order by qopdef_toolbar_buttonsrow",
        rows("qoaction", "structname"),
        rows("qopdef_script", "stransid"),
        mst,
        rows("qopdef_mdmap", "stransid"),
        mst,
        rows("qopdef_fillgrid", "stransid"),
        mst,
        rows("qopdef_fillgriddtl", "htransid"),
        rows("qopdef_genmap", "stransid"),
        mst,
        "select * from qopdef_genmapdtl where qopdef_genmapid = 7",
    };
    // The lookups of the writes: the where text of each table, with nothing added between its parts; a
    // new record id goes in as plain digits (shown as #).
    const std::string n = " where stransid ='New''One'";
    const std::string mstKey = "select * from tstruct_mst_details where tstruct_mst_detailsid =#";
    const std::vector<std::string> lookups = {
        "select * from qopdef_tstruct where ntransid ='New''One'",
        mstKey,
        "select * from qopdef_dc" + n + "and name ='v'",
        mstKey,
        "select * from coretstructhdr" + n + "and name ='v'",
        mstKey,
        "select * from qopdef_toolbar_groups" + n + "and grpname = 'v'",
        "select * from qopdef_toolbar" + n,
        "select * from qopdef_toolbar_buttons where gtransid ='New''One'and btnname = 'v'",
        "select * from qoaction where structname ='New''One'and actionname = 'v'",
        "select * from qopdef_script" + n + "and name = 'v'",
        mstKey,
        "select * from Qopdef_mdmap" + n + "and name = 'v'",
        mstKey,
        "select * from qopdef_fillgrid" + n + "and name = 'v'",
        mstKey,
        "select * from qopdef_fillgriddtl where qopdef_fillgriddtlid =#",
        "select * from qopdef_genmap" + n + "and name = 'v'",
        mstKey,
        "select * from Qopdef_genmapdtl where Qopdef_genmapdtlid =#",
    };
    std::vector<std::string> sentReads, sentLookups;
    const std::regex id("=[0-9]+$");
    for (std::string sql : s.Sent({"select * from"})) {
        if (sql.find(" " + l + "(") != std::string::npos ||
            sql.find("where qopdef_genmapid") != std::string::npos) {
            sentReads.push_back(sql);
            continue;
        }
        sql.erase(std::remove(sql.begin(), sql.end(), '"'), sql.end());  // Access quotes the table
        sentLookups.push_back(std::regex_replace(sql, id, "=#"));
    }
    EXPECT_EQ(sentReads, reads);
    EXPECT_EQ(sentLookups, lookups);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormSaveAsSqlText,
                         ::testing::Values(KindCase{"oracle", "lower"}, KindCase{"ms sql", "lower"},
                                           KindCase{"access", "lcase"}));

}  // namespace
