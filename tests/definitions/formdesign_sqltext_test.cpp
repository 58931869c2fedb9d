// Statement texts of the form built from the designer views and read back, for the database kinds
// without a server here: each kind's lower-case function in every case-insensitive condition, the
// master-form test of the configuration node, and the toolbar's reserved key column. The statements of a
// read are compared whole with the kind's golden list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "definitions/uCreateStructure.h"
#include "tests/definitions/FakeProviderSession.h"
#include "tests/definitions/FormDesignSupport.h"

namespace {

struct KindCase {
    const char* kind;
    const char* lower;
    const char* golden;
};

class FormDesignSqlText : public ::testing::TestWithParam<KindCase> {};

// The statements of the designer views and tables, one a line, with their parameters.
std::string DesignerStatements(const xdstest::FakeConnection& fake) {
    std::string out;
    for (const auto& c : fake.calls) {
        std::string sql = c.sql;
        while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r')) sql.pop_back();
        bool designer = false;
        for (const char* t :
             {"vw_", "v_fillgrid", "v_genmap", "qopdef_", "QoToolBar", "executeapidef", "tstructs"})
            designer = designer || sql.find(t) != std::string::npos;
        if (!designer) continue;
        out += sql;
        for (const auto& p : c.params) out += " [" + p.name + "=" + p.value + "]";
        out += "\n";
    }
    return out;
}

TEST_P(FormDesignSqlText, ReadSendsTheKindsStatements) {
    const KindCase& k = GetParam();
    deftest::FakeProviderSession s(k.kind, k.lower);
    s.dbm->gf->username = "admin";
    formdesign::FakeDesigner rows(formdesign::LoadDesigner());
    s.fake->onQuery = [&rows](const std::string& sql, const db::Params& p) { return rows.Answer(sql, p); };
    TCreateStructure b(s.provider.get());
    b.FName = "sord";
    b.servicename = "ReadTStructDef";
    ASSERT_EQ(b.CheckFieldExists("sord"), "");
    b.ReadTStructDef("sord");
    const std::string sent = DesignerStatements(*s.fake);
    if (std::getenv("QO_WRITE_GOLDEN"))
        std::ofstream(formdesign::FixturePath(k.golden), std::ios::binary) << sent;
    EXPECT_EQ(sent, formdesign::ReadFile(formdesign::FixturePath(k.golden)));
    // The document is the one every kind builds.
    EXPECT_EQ(formdesign::WithoutTimeStamps(b.fxml.Xml()),
              formdesign::ReadFile(formdesign::FixturePath("sord_read.xml")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, FormDesignSqlText,
                         ::testing::Values(KindCase{"oracle", "lower", "sql_oracle.txt"},
                                           KindCase{"ms sql", "lower", "sql_mssql.txt"},
                                           KindCase{"access", "lcase", "sql_access.txt"}),
                         [](const auto& info) {
                             return std::string(info.param.kind == std::string("ms sql") ? "mssql"
                                                                                         : info.param.kind);
                         });

}  // namespace
