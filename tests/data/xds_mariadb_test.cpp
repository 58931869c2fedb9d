// The dataset against a real MariaDB server through MariaDB Connector/C: the cases of every server, and
// what only MariaDB has (its two result protocols, lower-cased table names).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/data/XdsServerCases.h"

namespace {

class XdsMariaDbTest : public xdsserver::XdsServerTest {
protected:
    XdsMariaDbTest() : XdsServerTest(xdsserver::kMariaDb) {}
};

}  // namespace

QO_XDS_SERVER_CASES(XdsMariaDbTest)

// The column reads take the values of both protocols' results from their buffers: values and nulls in
// every column, in rows read one after the other and again after a reopen. MariaDB only: a statement with
// parameters is answered in the binary protocol, one without in the text protocol.
TEST_F(XdsMariaDbTest, ColumnReadsOfBothProtocolsAgree) {
    Exec(
        "insert into stock (id, name, amount, d, dd) values (1, 'a', 12.50, '2024-02-29 13:04:05', null), "
        "(2, null, null, null, '2024-03-01'), (3, '', -0.25, '1899-12-30 00:00:00', '1000-01-01')");
    const auto read = [&](const std::string& sql, bool withParam) {
        TXDS x("x", &record_, &gf_);
        x.SetSqlText(sql);
        if (withParam) x.AssignParam(0, "0", "n");
        std::vector<std::string> texts;
        for (int pass = 0; pass < 2; ++pass) {
            x.close();
            x.open();
            for (; !x.eof(); x.next())
                for (const char* c : {"id", "name", "amount", "d", "dd"})
                    texts.push_back(x.fieldbyname(c).AsString());
        }
        return texts;
    };
    const std::vector<std::string> row = {"1",     "a",          "12.5",      "29/02/2024 13:04:05", "",  "2",
                                          "",      "",           "",          "01/03/2024",          "3", "",
                                          "-0.25", "30/12/1899", "01/01/1000"};
    std::vector<std::string> want = row;
    want.insert(want.end(), row.begin(), row.end());
    EXPECT_EQ(read("select id, name, amount, d, dd from stock order by id", false), want);
    EXPECT_EQ(read("select id, name, amount, d, dd from stock where id > :id order by id", true), want);
}

// MariaDB only: lowercase_tablenames follows the server's lower_case_table_names, which PostgreSQL lacks.
TEST_F(XdsMariaDbTest, LowerCasedTableNames) {
    gf_.lowercase_tablenames = true;
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "5", "n");
    x.insert("STOCK");
    x.SetSqlText("SELECT id FROM STOCK WHERE name IS NULL");
    x.open();
    EXPECT_EQ(x.fieldbyname("id").AsInteger(), 5);
}
