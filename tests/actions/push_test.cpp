// The SQL literal of a parser variable (GetPValue), without a server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "tests/actions/ActionTestSupport.h"

namespace {

TEST(GetPValue, WritesEachTypeAsAnSqlLiteral) {
    actiontest::EngineSession es;
    TSorvoEVAL& p = *es.e().CoreParser;
    struct Case {
        std::string kind, dateString;  // the connection's kind and the session's date pattern
        char type;
        std::string value, literal;
    };
    const std::string pg = "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')";
    const std::string my = "date_format(':value', '%Y-%m-%d %T')";
    const std::vector<Case> cases = {
        {"postgre", pg, 'c', "O'Brien", "'O''Brien'"},
        {"postgre", pg, 'c', "", "''"},
        {"postgre", pg, 'n', "12.50", "12.50"},
        {"postgre", pg, 'n', "-7", "-7"},
        {"postgre", pg, 'n', "1,234.50", "1234.50"},  // the parser keeps numbers normalised
        {"postgre", pg, 'n', "1 or 1=1", "111"},
        {"postgre", pg, 'n', "", "0"},
        {"postgre", pg, 't', "x') or ('1", "'x'') or (''1'"},
        {"postgre", pg, 'd', "05/03/2024", "to_timestamp('05/03/2024 00:00:00','dd/mm/yyyy hh24:mi:ss')"},
        {"mysql", my, 'd', "05/03/2024 13:04:05", "date_format('2024-03-05 13:04:05', '%Y-%m-%d %T')"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.type) + " " + c.value);
        es.s.conn.DbType = c.kind;
        es.gf().DbDateString = c.dateString;
        const std::string name = "v" + std::to_string(++n);  // a variable keeps the type it was made with
        p.RegisterVar(name, c.type, c.value);
        EXPECT_EQ(es.e().GetPValue(name), c.literal);
    }
    EXPECT_EQ(es.e().GetPValue("nosuchvariable"), "''");
    p.RegisterVar("baddate", 'd', "not a date");
    EXPECT_THROW(es.e().GetPValue("baddate"), std::exception);
}

}  // namespace
