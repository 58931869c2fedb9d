// The dataset against a real PostgreSQL server through the libpq driver.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/DateTime.h"
#include "platform/DateTimeParts.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"
#include "tests/data/XdsTestSession.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/DbTestSupport.h"

namespace {

using testsupport::AllBytes;

class XdsPgTest : public testsupport::ScratchDbTest {
protected:
    void SetUp() override {
        OpenScratch("pg");
        if (!admin_) return;
        record_.ConnectionName = "pg";
        record_.Driver = "dbx";
        record_.DbType = "postgre";
        record_.dbx = db::CreateConnection("dbx", "postgre");
        record_.dbx->Connect(testsupport::PgParams(server_, scratch_));
        record_.ReConnectToDatabase = [this] {
            ++reconnects_;
            record_.dbx->Reconnect();
            return true;
        };
        xdstest::SetDialect(gf_, "postgre");
        gf_.ShortDateFormat = platform::DefaultFormatSettings();
        Exec(
            "create table stock (id int primary key, name varchar(60), amount numeric(12,2), d timestamp, "
            "dd date, memo text, bin bytea)");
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
    int BackendPid() {
        TXDS x("pid", &record_, &gf_);
        x.SetSqlText("select pg_backend_pid() as pid");
        x.open();
        return x.fieldbyname("pid").AsInteger();
    }
    void Kill(int pid) { admin_->ExecuteDirect("select pg_terminate_backend(" + std::to_string(pid) + ")"); }

    TConnection record_;
    TGeneralFunctions gf_;
    int reconnects_ = 0;
};

}  // namespace

TEST_F(XdsPgTest, SubmittedValuesRoundTrip) {
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "1", "n");
    x.Submit("name", "O'Brien – Ünïcødé", "c");
    x.Submit("amount", "12.5", "n");
    x.Submit("d", "15/01/2024 10:20:30", "d");
    x.Submit("dd", "16/01/2024", "d");
    x.insert("Stock");
    x.Submit("id", "2", "n");
    x.Submit("name", "", "c");
    x.Submit("amount", "", "n");
    x.Submit("d", "", "d");
    x.insert("stock");

    x.SetSqlText("select * from stock order by id");
    x.open();
    EXPECT_EQ(x.fieldbyname("name").AsString(), "O'Brien – Ünïcødé");
    EXPECT_EQ(x.fieldbyname("amount").AsString(), "12.5");
    EXPECT_EQ(x.fieldbyname("d").AsString(), "15/01/2024 10:20:30");
    EXPECT_EQ(x.fieldbyname("dd").AsString(), "16/01/2024");
    EXPECT_EQ(x.GetFieldType("d"), "d");
    EXPECT_EQ(x.GetFieldType("amount"), "n");
    x.next();
    EXPECT_EQ(x.fieldbyname("name").AsString(), "");  // an empty text is inserted as null
    EXPECT_EQ(x.fieldbyname("amount").AsFloat(), 0);
    EXPECT_EQ(x.fieldbyname("d").AsDateTime(), platform::EncodeDate(1900, 1, 1));
    x.next();
    EXPECT_TRUE(x.eof());
    x.close();

    x.Submit("name", "", "c");
    x.update("stock", "id=1");
    EXPECT_TRUE(x.FindRecord("stock", "id=1 and name = ''"));  // empty string on update
}

TEST_F(XdsPgTest, NumbersUnderCommaSeparator) {
    const platform::TFormatSettings saved = platform::DefaultFormatSettings();
    platform::DefaultFormatSettings().DecimalSeparator = ',';
    platform::DefaultFormatSettings().ThousandSeparator = '.';
    gf_.LocDecimalSeparator = ",";
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "1", "n");
    x.Submit("amount", "1234,75", "n");
    x.insert("stock");
    x.SetSqlText("select amount from stock where amount > :a");
    x.AssignParam(0, "1000,5", "n");
    x.open();
    const std::string text = x.fieldbyname("amount").AsString();
    const double value = x.fieldbyname("amount").AsFloat();
    platform::DefaultFormatSettings() = saved;
    EXPECT_EQ(text, "1234,75");
    EXPECT_DOUBLE_EQ(value, 1234.75);
}

TEST_F(XdsPgTest, FindUpdateDeleteAndAddOrEdit) {
    TXDS x("x", &record_, &gf_);
    EXPECT_FALSE(x.FindRecord("stock", "id=7"));
    x.Submit("id", "7", "n");
    x.Submit("name", "first", "c");
    x.AddOrEdit("stock", "id=7");
    x.Submit("id", "7", "n");
    x.Submit("name", "second", "c");
    x.AddOrEdit("stock", "id=7");
    x.SetSqlText("select count(*) as n, max(name) as m from stock");
    x.open();
    EXPECT_EQ(x.fieldbyname("n").AsInteger(), 1);
    EXPECT_EQ(x.fieldbyname("m").AsString(), "second");
    x.close();
    x.Edit("stock", "id=7");
    x.Submit("name", "third", "c");
    x.Post();
    EXPECT_TRUE(x.FindRecord("stock", "name='third'"));
    x.DeleteRecord("stock", "id=7");
    EXPECT_FALSE(x.FindRecord("stock", "id=7"));
}

TEST_F(XdsPgTest, DateParametersAreWrapped) {
    Exec("insert into stock (id, d) values (1, '2024-01-15 10:20:30'), (2, '2024-01-16 00:00:00')");
    TXDS x("x", &record_, &gf_);
    x.SetSqlText("select id from stock where d >= :d1 and d < :d2 order by id");
    x.AssignParam(0, "15/01/2024", "d");
    x.AssignParam(1, "16/01/2024", "d");
    x.open();
    ASSERT_FALSE(x.isempty());
    EXPECT_EQ(x.fieldbyname("id").AsInteger(), 1);
    x.next();
    EXPECT_TRUE(x.eof());
}

// Date, time and timestamp columns show what the formatter writes for the moment of the server's text,
// under several process settings (the fixed forms and one that is not), over years, leap days, midnight
// and fractions.
TEST_F(XdsPgTest, DateColumnsShowAsTheFormatterWritesThem) {
    Exec("create table moments (id int, ts timestamp(3), d date, t time(3))");
    Exec(
        "insert into moments select g, timestamp '1000-01-01' + g * interval '37 days 3 hours 7 minutes 11 "
        "seconds', date '1000-01-01' + g * 41, time '00:00:00' + g * interval '7 minutes 3 seconds' "
        "from generate_series(0, 400) g");
    Exec(
        "insert into moments values (1000, '0999-12-31 23:59:59', '0999-12-31', '23:59:59'), "
        "(1001, '2024-02-29 00:00:00', '2024-02-29', '00:00:00'), (1002, '2024-02-29 12:00:00.5', "
        "'1899-12-30', '12:00:00.25'), (1003, '1899-12-30 00:00:00', '9999-12-31', '00:00:01'), "
        "(1004, null, null, null)");
    platform::TFormatSettings& process = platform::DefaultFormatSettings();
    const platform::TFormatSettings saved = process;
    platform::TFormatSettings mdy = saved, ymd = saved, dash = saved, other = saved;
    mdy.ShortDateFormat = "mm/dd/yyyy";
    ymd.ShortDateFormat = "yyyy/mm/dd";
    dash.DateSeparator = '-';
    dash.TimeSeparator = '.';
    other.ShortDateFormat = "d/m/yyyy";
    // the parts of a server text "yyyy-mm-dd", "hh:nn:ss[.f]" or both
    const auto partsOf = [](const std::string& text) {
        platform::TDateTimeParts p{1899, 12, 30, 0, 0, 0, 0};
        const char* at = text.c_str();
        if (text.size() >= 10 && text[4] == '-') {
            std::sscanf(at, "%4d-%2d-%2d", &p.Year, &p.Month, &p.Day);
            at += text.size() > 10 ? 11 : 10;
        }
        double seconds = 0;
        if (*at) std::sscanf(at, "%2d:%2d:%lf", &p.Hour, &p.Minute, &seconds);
        p.Second = static_cast<int>(seconds);
        p.Ms = static_cast<int>((seconds - p.Second) * 1000 + 0.5);
        return p;
    };
    const platform::TFormatSettings* settings[] = {&saved, &mdy, &ymd, &dash, &other};
    int compared = 0;
    for (const platform::TFormatSettings* fs : settings) {
        process = *fs;
        TXDS x("x", &record_, &gf_);
        x.SetSqlText(
            "select id, ts, d, t, ts::text as tsr, d::text as dr, t::text as tr from moments order by id");
        x.open();
        for (; !x.eof(); x.next()) {
            const struct {
                const char *column, *raw;
                const std::string& format;
            } columns[] = {{"ts", "tsr", platform::kDateTimeFormat},
                           {"d", "dr", platform::kDateFormat},
                           {"t", "tr", platform::kTimeFormat}};
            for (const auto& c : columns) {
                const std::string raw = x.fieldbyname(c.raw).AsString(),
                                  shown = x.fieldbyname(c.column).AsString();
                if (raw.empty()) {
                    EXPECT_EQ(shown, "");
                    continue;
                }
                const platform::TDateTimeParts p = partsOf(raw);
                const platform::TDateTime value =
                    platform::EncodeDateTime(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Ms);
                std::string general;
                platform::FormatDateTimeGeneralTo(general, c.format, p, value, *fs);
                EXPECT_EQ(shown, general) << c.column << " " << raw << " " << fs->ShortDateFormat;
                ++compared;
            }
        }
    }
    process = saved;
    EXPECT_EQ(compared, 5 * 405 * 3);
}

TEST_F(XdsPgTest, MemoAndBlobTransferAreByteExact) {
    Exec("insert into stock (id) values (1)");
    TempFolder dir;
    std::string text;
    for (int i = 0; text.size() < 64900; ++i) text += "line " + std::to_string(i) + " ünï\r\n";
    text.resize(65000, 'x');  // whole characters, and no blank at the end
    const std::string bytes = AllBytes(65000);
    platform::WriteFileBytes(dir / "in.txt", text);
    platform::WriteFileBytes(dir / "in.bin", bytes);
    TXDS x("x", &record_, &gf_);
    x.WriteMemo("memo", "stock", "id=1", dir / "in.txt");
    x.WriteBlob("bin", "stock", "id=1", dir / "in.bin");
    x.SetSqlText("select memo, bin from stock where id=1");
    x.open();
    x.ReadMemo("memo", dir / "out.txt");
    x.ReadBlob("bin", dir / "out.bin");
    EXPECT_EQ(platform::ReadFileBytes(dir / "out.txt"), "\xEF\xBB\xBF" + text);
    EXPECT_EQ(platform::ReadFileBytes(dir / "out.bin"), bytes);

    platform::TStringStream blob;
    x.ReadStream("bin", "tstructs", blob);
    EXPECT_EQ(blob.RawBytes(), bytes);
    x.close();
    platform::TStringStream in(bytes.substr(0, 1000));
    x.WriteStream("bin", "stock", "id=1", in, true);
    x.open();
    platform::TStringStream back;
    x.ReadStream("bin", "zantroreports", back);
    EXPECT_EQ(back.RawBytes(), bytes.substr(0, 1000));
}

TEST_F(XdsPgTest, StoredFunctionOutputs) {
    Exec(
        "create function addup(a int, b int, out s int, out t text) as $$ select a + b, 'sum' $$ language "
        "sql");
    TXDS x("x", &record_, &gf_);
    EXPECT_EQ(x.StoredProcExec("addup", "2~3", "s,t"), "s=5~t=sum~");
}

TEST_F(XdsPgTest, FailureInsideTransactionKeepsTheTransaction) {
    TXDS x("x", &record_, &gf_);
    record_.dbx->StartTransaction();
    x.SetSqlText("insert into stock (id) values (1)");
    x.execsql();
    x.SetSqlText("insert into nosuchtable values (1)");
    EXPECT_THROW(x.execsql(), platform::Exception);
    x.SetSqlText("insert into stock (id) values (2)");
    x.execsql();
    record_.dbx->Commit();
    x.SetSqlText("select count(*) as n from stock");
    x.open();
    EXPECT_EQ(x.fieldbyname("n").AsInteger(), 2);
}

// Statements guarded inside a transaction do not nest their savepoints: after many statements on every
// guarded road, a failure still undoes only its own statement, and the transaction holds at most one
// savepoint "a".
TEST_F(XdsPgTest, GuardedStatementsDoNotNest) {
    Exec("create function addone(a int, out b int) as $$ select a + 1 $$ language sql");
    TXDS x("x", &record_, &gf_);
    record_.dbx->StartTransaction();
    int id = 0;
    for (int i = 0; i < 30; ++i) {
        x.SetSqlText("insert into stock (id) values (" + std::to_string(++id) + ")");
        x.execsql();
        x.Submit("id", std::to_string(++id), "n");
        x.insert("stock");
        x.SetSqlText("select count(*) as n from stock");
        x.open();
        ASSERT_EQ(x.fieldbyname("n").AsInteger(), id);
        x.close();
        EXPECT_EQ(x.StoredProcExec("addone", std::to_string(i), "b"), "b=" + std::to_string(i + 1) + "~");
    }
    x.SetSqlText("insert into stock (id) values (1)");
    EXPECT_THROW(x.execsql(), platform::Exception);
    x.SetSqlText("insert into stock (id) values (" + std::to_string(++id) + ")");
    x.execsql();
    TXDS count("count", &record_, &gf_);
    count.SetSqlText("select count(*) as n from stock");
    count.open();
    EXPECT_EQ(count.fieldbyname("n").AsInteger(), id);
    // Each RELEASE takes off the innermost savepoint "a" until none is left.
    int held = 0;
    for (; held < 200; ++held) {
        try {
            record_.dbx->ExecuteDirect("release savepoint a");
        } catch (const db::DbError&) {
            break;
        }
    }
    EXPECT_LE(held, 1);
    record_.dbx->Rollback();
}

TEST_F(XdsPgTest, KilledBackendOutsideTransactionReconnects) {
    Kill(BackendPid());
    TXDS x("x", &record_, &gf_);
    x.SetSqlText("select 1 as one");
    x.open();
    EXPECT_EQ(reconnects_, 1);
    EXPECT_EQ(x.fieldbyname("one").AsInteger(), 1);
}

TEST_F(XdsPgTest, KilledBackendInsideTransactionIsNotRetried) {
    const int pid = BackendPid();
    record_.dbx->StartTransaction();
    TXDS x("x", &record_, &gf_);
    x.SetSqlText("insert into stock (id) values (1)");
    x.execsql();
    Kill(pid);
    x.SetSqlText("insert into stock (id) values (2)");
    try {
        x.execsql();
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "connection lost during transaction");
    }
    EXPECT_EQ(reconnects_, 0);
    record_.dbx->Reconnect();
    x.SetSqlText("select count(*) as n from stock");
    x.open();
    EXPECT_EQ(x.fieldbyname("n").AsInteger(), 0);
}

// Datasets sent ahead reach the server before they are run, and then answer as when run alone; a buffered
// dataset among them keeps every one of them for its own run.
TEST_F(XdsPgTest, DatasetsSentAheadRunBeforeTheyAreAskedFor) {
    const auto stored = [&] {
        return std::string(admin_->QueryDirect("select count(*) from " + scratch_ + ".stock")->Value(0, 0));
    };
    TXDS add("add", &record_, &gf_), read("read", &record_, &gf_);
    add.SetSqlText("insert into stock (id, name) values (:id, :name)");
    add.AssignParam(0, "1", "n");
    add.AssignParam(1, "first", "c");
    read.SetSqlText("select name from stock where id = :id");
    read.AssignParam(0, "1", "n");
    TXDS::SendAhead({{&add, true}, {&read, false}});
    EXPECT_EQ(stored(), "1");
    add.execsql();
    read.open();
    EXPECT_EQ(read.fieldbyname("name").AsString(), "first");
    read.close();
    TXDS buffered("buffered", &record_, &gf_);
    buffered.setbuffered(true);
    buffered.CDS->SetCommandText("select name from stock where id = 2");
    add.AssignParam(0, "2", "n");
    add.AssignParam(1, "second", "c");
    TXDS::SendAhead({{&add, true}, {&buffered, false}});
    EXPECT_EQ(stored(), "1");
    add.execsql();
    buffered.open();
    EXPECT_EQ(buffered.CDS->FieldByName("name").AsString(), "second");
}

TEST_F(XdsPgTest, BufferedOpenAndWrites) {
    TXDS x("b", &record_, &gf_);
    x.setbuffered(true);
    x.Submit("id", "1", "n");
    x.Submit("name", "it's", "c");
    x.Submit("d", "15/01/2024 10:20:30", "d");
    x.insert("stock");
    x.CDS->SetCommandText("select id, name, d from stock where id = :id");
    x.AssignParam(0, "1", "n");
    x.open();
    ASSERT_EQ(x.CDS->RecordCount(), 1);
    EXPECT_EQ(x.CDS->FieldByName("name").AsString(), "it's");
    EXPECT_EQ(x.CDS->FieldByName("d").AsDateTime(), platform::EncodeDateTime(2024, 1, 15, 10, 20, 30, 0));
}
