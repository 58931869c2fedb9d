// The dataset's "ado" back end against PostgreSQL through the ODBC adapter and psqlODBC.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/data/XdsTestSession.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/DbTestSupport.h"

namespace {

// Runs the dataset through an ODBC connection to a scratch PostgreSQL area created afresh for each
// test. SetUp connects record_ and creates the stock table through a dataset, and the tests then
// write and read that table through datasets sharing record_ and gf_.
class XdsOdbcPgTest : public testsupport::ScratchDbTest {
protected:
    void SetUp() override {
        OpenScratch("pg");
        // Without admin_ there is no scratch area to connect to, so record_ stays unconnected and
        // no table is made.
        if (!admin_) return;
        record_.ConnectionName = "odbc";
        record_.Driver = "ado";
        record_.DbType = "postgre";
        record_.ado = db::CreateConnection("ado", "postgre");
        record_.ado->Connect(testsupport::OdbcPgParams(server_, scratch_));
        xdstest::SetDialect(gf_, "postgre");
        gf_.ShortDateFormat = platform::DefaultFormatSettings();
        TXDS x("exec", &record_, &gf_);
        x.SetSqlText("create table stock (id int primary key, name varchar(60), d timestamp, bin bytea)");
        x.execsql();
    }
    void TearDown() override {
        // The connection is let go before the scratch area it works in is dropped.
        record_.ado.reset();
        DropScratch();
    }

    TConnection record_;
    TGeneralFunctions gf_;
};

}  // namespace

TEST_F(XdsOdbcPgTest, LiteralWritersLookupAndDelete) {
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "1", "n");
    // The apostrophe would end the SQL literal early if it were not doubled.
    x.Submit("name", "O'Brien – ünï", "c");
    x.Submit("d", "15/01/2024 10:20:30", "d");
    x.insert("stock");
    EXPECT_TRUE(x.FindRecord("stock", "id=1"));
    x.Submit("name", "second", "c");
    x.update("stock", "id=1");
    x.SetSqlText("select name, d from stock where id = :id");
    x.AssignParam(0, "1", "n");
    x.open();
    EXPECT_EQ(x.fieldbyname("name").AsString(), "second");
    EXPECT_EQ(x.fieldbyname("d").AsString(), "15/01/2024 10:20:30");
    x.close();
    x.DeleteRecord("stock", "id=1");
    EXPECT_FALSE(x.FindRecord("stock", "id=1"));
    EXPECT_EQ(x.Quote("it's"), "'it''s'");
}

TEST_F(XdsOdbcPgTest, BlobTransferIsByteExact) {
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "1", "n");
    // The row must exist first, as WriteBlob finds it by its condition; bin starts out null.
    x.insert("stock");
    TempFolder dir;
    std::string bytes(65000, '\0');
    // 7 is odd, so each full block of 256 holds every byte value once, zero and quotes included; i
    // / 256 shifts the next block, so index 0 gives 0 and index 256 gives 1.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    platform::WriteFileBytes(dir / "in.bin", bytes);
    x.WriteBlob("bin", "stock", "id=1", dir / "in.bin");
    x.SetSqlText("select bin from stock where id=1");
    x.open();
    x.ReadBlob("bin", dir / "out.bin");
    // Comparing inside EXPECT_TRUE keeps a failure from printing both 65000-byte strings.
    EXPECT_TRUE(platform::ReadFileBytes(dir / "out.bin") == bytes);
}
