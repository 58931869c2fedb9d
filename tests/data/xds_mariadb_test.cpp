// The dataset against a real MariaDB server through MariaDB Connector/C: the parameterised writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"
#include "tests/data/XdsTestSession.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/DbTestSupport.h"

namespace {

class XdsMariaDbTest : public testsupport::ScratchDbTest {
protected:
    void SetUp() override {
        OpenScratch("mariadb");
        if (!admin_) return;
        record_.ConnectionName = "my";
        record_.Driver = "dbx";
        record_.DbType = "mysql";  // a MariaDB record is relabelled once connected
        record_.dbx = db::CreateConnection("dbx", "mysql");
        record_.dbx->Connect(testsupport::MariaParams(server_, scratch_));
        record_.ReConnectToDatabase = [this] {
            record_.dbx->Reconnect();
            return true;
        };
        xdstest::SetDialect(gf_, "mysql");
        gf_.ShortDateFormat = platform::DefaultFormatSettings();
        Exec(
            "create table Stock (id int primary key, name varchar(60), amount decimal(12,2), d datetime, "
            "dd date, `schema` varchar(20), memo longtext, bin longblob)");
    }
    void TearDown() override {
        record_.dbx.reset();
        DropScratch();
    }
    void Exec(const std::string& sql) {
        TXDS x("exec", &record_, &gf_);
        x.SetSqlText(sql);
        x.execsql();
    }

    TConnection record_;
    TGeneralFunctions gf_;
};

}  // namespace

TEST_F(XdsMariaDbTest, ParameterisedWritersRoundTrip) {
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "1", "n");
    x.Submit("name", "O'Brien \\ C:\\path – ünï", "c");
    x.Submit("amount", "12.5", "n");
    x.Submit("d", "15/01/2024 10:20:30", "d");
    x.Submit("dd", "16/01/2024", "d");
    x.Submit("schema", "app", "c");
    x.insert("stock");
    x.Submit("id", "2", "n");
    x.Submit("name", "", "c");
    x.Submit("d", "", "d");
    x.insert("stock");

    x.SetSqlText("select * from stock order by id");
    x.open();
    EXPECT_EQ(x.fieldbyname("name").AsString(), "O'Brien \\ C:\\path – ünï");
    EXPECT_EQ(x.fieldbyname("amount").AsFloat(), 12.5);
    EXPECT_EQ(x.fieldbyname("d").AsString(), "15/01/2024 10:20:30");
    EXPECT_EQ(x.fieldbyname("dd").AsString(), "16/01/2024");
    EXPECT_EQ(x.fieldbyname("schema").AsString(), "app");
    x.next();
    EXPECT_EQ(x.fieldbyname("name").AsString(), "");
    EXPECT_EQ(x.fieldbyname("d").AsString(), "");
    x.close();

    x.Submit("name", "it's new", "c");
    x.Submit("schema", "other", "c");
    x.update("stock", "id=2");
    EXPECT_TRUE(x.FindRecord("stock", "name='it''s new' and `schema`='other'"));
    x.DeleteRecord("stock", "id=2");
    EXPECT_FALSE(x.FindRecord("stock", "id=2"));
}

// The column reads take the values of both protocols' results from their buffers: values and nulls in
// every column, in rows read one after the other and again after a reopen.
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

TEST_F(XdsMariaDbTest, NumbersUnderCommaSeparator) {
    const platform::TFormatSettings saved = platform::DefaultFormatSettings();
    platform::DefaultFormatSettings().DecimalSeparator = ',';
    platform::DefaultFormatSettings().ThousandSeparator = '.';
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "1", "n");
    x.Submit("amount", "1234,75", "n");
    x.insert("stock");
    x.SetSqlText("select amount from stock where amount > :a");
    x.AssignParam(0, "1000,5", "n");
    x.open();
    const bool found = !x.isempty();
    const std::string text = found ? x.fieldbyname("amount").AsString() : "";
    platform::DefaultFormatSettings() = saved;
    ASSERT_TRUE(found);
    EXPECT_EQ(text, "1234,75");
}

TEST_F(XdsMariaDbTest, MemoAndBlobTransferAreByteExact) {
    Exec("insert into stock (id) values (1)");
    TempFolder dir;
    std::string text;
    for (int i = 0; text.size() < 64900; ++i) text += "line " + std::to_string(i) + " ünï\\\r\n";
    text.resize(65000, 'x');
    std::string bytes(65000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xff);
    platform::WriteFileBytes(dir / "in.txt", text);
    platform::WriteFileBytes(dir / "in.bin", bytes);
    TXDS x("x", &record_, &gf_);
    x.WriteMemo("memo", "stock", "id=1", dir / "in.txt");
    x.WriteBlob("bin", "stock", "id=1", dir / "in.bin");
    x.SetSqlText("select memo, bin from stock where id=1");
    x.open();
    x.ReadMemo("memo", dir / "out.txt");
    x.ReadBlob("bin", dir / "out.bin");
    EXPECT_TRUE(platform::ReadFileBytes(dir / "out.txt") == "\xEF\xBB\xBF" + text);
    EXPECT_TRUE(platform::ReadFileBytes(dir / "out.bin") == bytes);
}

TEST_F(XdsMariaDbTest, StoredProcedureOutputs) {
    Exec(
        "create procedure addup(in a int, in b int, out s int, out t varchar(10)) begin set s = a + b; "
        "set t = 'x'; end");
    TXDS x("x", &record_, &gf_);
    EXPECT_EQ(x.StoredProcExec("addup", "2~3", "s,t"), "s=5~t=x~");
}

TEST_F(XdsMariaDbTest, LowerCasedTableNames) {
    gf_.lowercase_tablenames = true;
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "5", "n");
    x.insert("STOCK");
    x.SetSqlText("SELECT id FROM STOCK WHERE name IS NULL");
    x.open();
    EXPECT_EQ(x.fieldbyname("id").AsInteger(), 5);
}
