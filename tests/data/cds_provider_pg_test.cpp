// A client dataset fed by the PostgreSQL driver through the provider.
#include <gtest/gtest.h>

#include "data/drivers/CdsProvider.h"
#include "platform/ClientDataSet.h"
#include "tests/support/TestServers.h"

using namespace db;
using platform::TFieldType;

namespace {

// Round trip on a real server: one dataset first executes a parameterised insert and then opens a
// query, so both provider paths share its command text and parameter handling.
TEST(CdsProviderPgTest, ClientDatasetReadsDriverRowsAndRunsParameterisedCommands) {
    QO_REQUIRE_SERVER(server, "pg");
    ConnectParams p;
    p.kind = "postgre";
    p.host = server.host;
    p.port = server.port;
    p.user = server.user;
    p.password = server.password;
    p.database = server.database;
    auto conn = CreateConnection("dbx", "postgre");
    conn->Connect(p);
    const std::string schema = testsupport::UniqueName("qot");
    // Setting the search path in the same session lets the later statements name t without a
    // schema.
    conn->ExecuteDirect("create schema " + schema + "; set search_path to " + schema);
    conn->ExecuteDirect(
        "create table t (id int, name varchar(40), amount numeric(10,2), f float8, ok bool, d date, "
        "ts timestamp, tm time, b bytea)");

    platform::TClientDataSet cds("cds");
    cds.SetProvider(MakeCdsProvider(*conn));
    cds.SetCommandText(
        "insert into t values (:id, :name, :amount, :f, true, '2024-02-29', "
        "'2024-02-29 13:04:05.25', '07:08:09', '\\x00ff')");
    cds.ParamByName("id").DataType = TFieldType::ftInteger;
    cds.ParamByName("id").SetAsString("1");
    cds.ParamByName("name").DataType = TFieldType::ftString;
    cds.ParamByName("name").SetAsString("O'Brien Zürich");
    cds.ParamByName("amount").DataType = TFieldType::ftFloat;
    cds.ParamByName("amount").SetAsString("12.5");
    cds.ParamByName("f").DataType = TFieldType::ftFloat;
    cds.ParamByName("f").SetAsString("0.25");
    cds.Execute();
    // Only id is filled, so the second record is null in the other columns, which the checks after
    // Next rely on.
    conn->ExecuteDirect("insert into t (id) values (2)");

    cds.SetCommandText("select * from t where id >= :lo order by id");
    // The new command text must bring its own parameter lo, as the insert had none of that name.
    cds.ParamByName("lo").DataType = TFieldType::ftInteger;
    cds.ParamByName("lo").SetAsString("1");
    cds.Open();
    ASSERT_EQ(cds.RecordCount(), 2);
    // numeric(10,2) comes back as ftFMTBcd although the value was sent as ftFloat, and its text
    // drops the trailing zero of the stored 12.50.
    EXPECT_EQ(cds.FieldByName("amount").DataType(), TFieldType::ftFMTBcd);
    EXPECT_EQ(cds.FieldByName("name").Size(), 40);
    // The column was created as name, so finding it as NAME shows that the lookup ignores case.
    EXPECT_EQ(cds.FieldByName("NAME").AsString(), "O'Brien Zürich");
    EXPECT_EQ(cds.FieldByName("amount").AsString(), "12.5");
    EXPECT_DOUBLE_EQ(cds.FieldByName("f").AsFloat(), 0.25);
    EXPECT_TRUE(cds.FieldByName("ok").AsBoolean());
    EXPECT_EQ(*cds.FieldByName("d").Value(), "20240229");
    // Value holds the raw text: the date as eight digits, then T, then the time with milliseconds
    // attached to the seconds, so 05.25 becomes 05250.
    EXPECT_EQ(*cds.FieldByName("ts").Value(), "20240229T13:04:05250");
    EXPECT_EQ(*cds.FieldByName("tm").Value(), "07:08:09000");
    // The length 2 is needed because the first byte is zero; without it the expected string would
    // be empty.
    EXPECT_EQ(cds.FieldByName("b").AsBytes(), std::string("\0\xff", 2));
    cds.Next();
    EXPECT_TRUE(cds.FieldByName("name").IsNull());
    EXPECT_EQ(cds.FieldByName("amount").AsString(), "");
    conn->ExecuteDirect("drop schema " + schema + " cascade");
}

}  // namespace
