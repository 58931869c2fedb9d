#pragma once
// The dataset against a real server through its native client (libpq, MariaDB Connector/C), written once
// and run on each: included by xds_pg_test.cpp and xds_mariadb_test.cpp only, each of which registers
// these cases for its server and keeps the cases of what only its server has.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/FormatSettings.h"
#include "tests/data/XdsTestSession.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ServerCase.h"

namespace xdsserver {

struct XdsServer {
    const char* server;  // the test server: "pg" or "mariadb"
    // the connection record's kind ("mysql": a MariaDB record is relabelled once connected)
    const char* kind;
    // the table every case works on: on MariaDB its name is mixed case; on both a column is a reserved word
    const char* stockDdl;
};

inline constexpr XdsServer kPg{
    "pg", "postgre",
    "create table stock (id int primary key, name varchar(60), amount numeric(12,2), "
    "d timestamp, dd date, \"schema\" varchar(20), memo text, bin bytea)"};
inline constexpr XdsServer kMariaDb{
    "mariadb", "mysql",
    "create table Stock (id int primary key, name varchar(60), amount decimal(12,2), d datetime, dd date, "
    "`schema` varchar(20), memo longtext, bin longblob)"};

// A scratch schema or database on the server, a dataset connection record on it and the table "stock".
class XdsServerTest : public testsupport::ScratchDbTest {
protected:
    explicit XdsServerTest(const XdsServer& server) : config_(server) {}

    void SetUp() override {
        OpenScratch(config_.server);
        if (!admin_) return;
        record_.ConnectionName = config_.server;
        record_.Driver = "dbx";
        record_.DbType = config_.kind;
        record_.dbx = db::CreateConnection("dbx", config_.kind);
        record_.dbx->Connect(OnMariaDb() ? testsupport::MariaParams(server_, scratch_)
                                         : testsupport::PgParams(server_, scratch_));
        record_.ReConnectToDatabase = [this] {
            ++reconnects_;
            record_.dbx->Reconnect();
            return true;
        };
        xdstest::SetDialect(gf_, config_.kind);
        gf_.ShortDateFormat = platform::DefaultFormatSettings();
        Exec(config_.stockDdl);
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
    bool OnMariaDb() const { return std::string(config_.server) == "mariadb"; }
    // The server's id of the record's connection, and its end from the administrator's connection.
    std::string SessionId() {
        TXDS x("pid", &record_, &gf_);
        x.SetSqlText(OnMariaDb() ? "select connection_id() as pid" : "select pg_backend_pid() as pid");
        x.open();
        return x.fieldbyname("pid").AsString();
    }
    void Kill(const std::string& id) {
        admin_->ExecuteDirect(OnMariaDb() ? "kill " + id : "select pg_terminate_backend(" + id + ")");
    }

    // ---- the cases
    void SubmittedValuesRoundTrip();
    void NumbersUnderCommaSeparator();
    void MemoAndBlobTransferAreByteExact();
    void StoredProcedureOutputs();
    void FindUpdateDeleteAndAddOrEdit();
    void DateParametersAreWrapped();
    void FailureInsideTransactionKeepsTheTransaction();
    void KilledBackendOutsideTransactionReconnects();
    void KilledBackendInsideTransactionIsNotRetried();
    void BufferedOpenAndWrites();
    void ColumnHoldersStayAsReadForFourReads();
    void ColumnsFoundByNameInNarrowAndWideResults();

    const XdsServer config_;
    TConnection record_;
    TGeneralFunctions gf_;
    int reconnects_ = 0;
};

// The writers' values come back as submitted: quotes, backslashes, a Windows path and non-ASCII text, a
// column named by a reserved word, and empty values inserted as nulls.
inline void XdsServerTest::SubmittedValuesRoundTrip() {
    const std::string name = "O'Brien \\ C:\\path – Ünïcødé";
    TXDS x("x", &record_, &gf_);
    x.Submit("id", "1", "n");
    x.Submit("name", name, "c");
    x.Submit("amount", "12.5", "n");
    x.Submit("d", "15/01/2024 10:20:30", "d");
    x.Submit("dd", "16/01/2024", "d");
    x.Submit("schema", "app", "c");
    x.insert("Stock");
    x.Submit("id", "2", "n");
    x.Submit("name", "", "c");
    x.Submit("amount", "", "n");
    x.Submit("d", "", "d");
    x.insert("stock");

    x.SetSqlText("select * from stock order by id");
    x.open();
    EXPECT_EQ(x.fieldbyname("name").AsString(), name);
    EXPECT_EQ(x.fieldbyname("amount").AsString(), "12.5");
    EXPECT_EQ(x.fieldbyname("amount").AsFloat(), 12.5);
    EXPECT_EQ(x.fieldbyname("d").AsString(), "15/01/2024 10:20:30");
    EXPECT_EQ(x.fieldbyname("dd").AsString(), "16/01/2024");
    EXPECT_EQ(x.fieldbyname("schema").AsString(), "app");
    EXPECT_EQ(x.GetFieldType("d"), "d");
    EXPECT_EQ(x.GetFieldType("amount"), "n");
    x.next();
    EXPECT_EQ(x.fieldbyname("name").AsString(), "");  // an empty text is inserted as null
    EXPECT_EQ(x.fieldbyname("amount").AsFloat(), 0);
    EXPECT_EQ(x.fieldbyname("d").AsString(), "");
    EXPECT_EQ(x.fieldbyname("d").AsDateTime(), platform::EncodeDate(1900, 1, 1));
    x.next();
    EXPECT_TRUE(x.eof());
    x.close();

    x.Submit("name", "", "c");
    x.update("stock", "id=1");
    // An empty text on update: PostgreSQL's literal writer keeps the empty string, MariaDB's parameterised
    // writer binds it as null.
    EXPECT_TRUE(x.FindRecord("stock", OnMariaDb() ? "id=1 and name is null" : "id=1 and name = ''"));
    x.Submit("name", "it's new", "c");
    x.Submit("schema", "other", "c");
    x.update("stock", "id=2");
    // The identifier quotes of the where text are the server's own.
    EXPECT_TRUE(x.FindRecord("stock", OnMariaDb() ? "name='it''s new' and `schema`='other'"
                                                  : "name='it''s new' and \"schema\"='other'"));
    x.DeleteRecord("stock", "id=2");
    EXPECT_FALSE(x.FindRecord("stock", "id=2"));
}

// A number written with the process's decimal comma is taken and read back with it when the session names
// that separator too; on MariaDB also when the session leaves its own at ".". The servers differ there:
// PostgreSQL's writer puts the number into the statement's text, which reads only with the session's
// separator turned into "."; MariaDB's parameterised writer binds the text as written.
inline void XdsServerTest::NumbersUnderCommaSeparator() {
    std::vector<const char*> sessionSeparators = {","};
    if (OnMariaDb()) sessionSeparators.push_back(".");
    for (const char* sessionSeparator : sessionSeparators) {
        SCOPED_TRACE(std::string("session separator ") + sessionSeparator);
        Exec("delete from stock");
        const platform::TFormatSettings saved = platform::DefaultFormatSettings();
        platform::DefaultFormatSettings().DecimalSeparator = ',';
        platform::DefaultFormatSettings().ThousandSeparator = '.';
        gf_.LocDecimalSeparator = sessionSeparator;
        TXDS x("x", &record_, &gf_);
        x.Submit("id", "1", "n");
        x.Submit("amount", "1234,75", "n");
        x.insert("stock");
        x.SetSqlText("select amount from stock where amount > :a");
        x.AssignParam(0, "1000,5", "n");
        x.open();
        const bool found = !x.isempty();
        const std::string text = found ? x.fieldbyname("amount").AsString() : "";
        const double value = found ? x.fieldbyname("amount").AsFloat() : 0;
        platform::DefaultFormatSettings() = saved;
        ASSERT_TRUE(found);
        EXPECT_EQ(text, "1234,75");
        EXPECT_DOUBLE_EQ(value, 1234.75);
    }
}

inline void XdsServerTest::MemoAndBlobTransferAreByteExact() {
    Exec("insert into stock (id) values (1)");
    TempFolder dir;
    std::string text;
    for (int i = 0; text.size() < 64900; ++i) text += "line " + std::to_string(i) + " ünï\\\r\n";
    text.resize(65000, 'x');  // whole characters, and no blank at the end
    const std::string bytes = testsupport::AllBytes(65000);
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

    platform::TStringStream blob;
    x.ReadStream("bin", "tstructs", blob);
    EXPECT_TRUE(blob.RawBytes() == bytes);
    x.close();
    platform::TStringStream in(bytes.substr(0, 1000));
    x.WriteStream("bin", "stock", "id=1", in, true);
    x.open();
    platform::TStringStream back;
    x.ReadStream("bin", "zantroreports", back);
    EXPECT_EQ(back.RawBytes(), bytes.substr(0, 1000));
}

// Output parameters of a stored routine: a function with out parameters on PostgreSQL, a procedure on
// MariaDB, each made in its server's own language.
inline void XdsServerTest::StoredProcedureOutputs() {
    Exec(OnMariaDb()
             ? "create procedure addup(in a int, in b int, out s int, out t varchar(10)) begin set s = "
               "a + b; set t = 'sum'; end"
             : "create function addup(a int, b int, out s int, out t text) as $$ select a + b, 'sum' $$ "
               "language sql");
    TXDS x("x", &record_, &gf_);
    EXPECT_EQ(x.StoredProcExec("addup", "2~3", "s,t"), "s=5~t=sum~");
}

inline void XdsServerTest::FindUpdateDeleteAndAddOrEdit() {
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

inline void XdsServerTest::DateParametersAreWrapped() {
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

inline void XdsServerTest::FailureInsideTransactionKeepsTheTransaction() {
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

inline void XdsServerTest::KilledBackendOutsideTransactionReconnects() {
    Kill(SessionId());
    TXDS x("x", &record_, &gf_);
    x.SetSqlText("select 1 as one");
    x.open();
    EXPECT_EQ(reconnects_, 1);
    EXPECT_EQ(x.fieldbyname("one").AsInteger(), 1);
}

inline void XdsServerTest::KilledBackendInsideTransactionIsNotRetried() {
    const std::string pid = SessionId();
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

inline void XdsServerTest::BufferedOpenAndWrites() {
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

// Each column read answers a holder with the name as the caller spelt it and the column's value, which stays
// as read for the next three reads: columns read in turn or again at once, spelt as the result does or in
// other letters, through fieldbyname of a text or a view or through findfield, row after row, and after a
// reopen that puts other columns at the same places.
inline void XdsServerTest::ColumnHoldersStayAsReadForFourReads() {
    Exec("insert into stock (id, name, amount) values (1, 'one', 1.50), (2, 'two', 2.25), (3, 'three', 3)");
    const std::vector<std::vector<std::string>> rows = {
        {"1", "one", "1.5"}, {"2", "two", "2.25"}, {"3", "three", "3"}};
    const std::vector<std::string> columns = {"id", "name", "amount"};
    TXDS x("x", &record_, &gf_);
    struct Read {
        const TXField* holder;
        std::string name, value;
    };
    std::vector<Read> kept;  // the last reads, at most kFieldHolders
    // `ways` 3: the ways of asking taken in turn, 1: fieldbyname of a text alone
    const auto walk = [&](const std::vector<const char*>& names, size_t ways) {
        int row = 0;
        for (x.first(); !x.eof(); x.next(), ++row) {
            for (size_t k = 0; k < names.size(); ++k) {
                const char* n = names[k];
                const size_t how = (static_cast<size_t>(row) + k) % ways;
                TXField& f = how == 0   ? x.fieldbyname(n)
                             : how == 1 ? x.fieldbyname(std::string_view(n))
                                        : *x.findfield(n);
                const size_t column = static_cast<size_t>(
                    std::find(columns.begin(), columns.end(), platform::LowerCase(n)) - columns.begin());
                EXPECT_EQ(f.name, n);
                EXPECT_EQ(f.AsString(), rows[static_cast<size_t>(row)][column]) << n;
                kept.push_back({&f, n, f.AsString()});
                if (kept.size() > TXDS::kFieldHolders) kept.erase(kept.begin());
                for (const Read& r : kept) {
                    EXPECT_EQ(r.holder->name, r.name);
                    EXPECT_EQ(r.holder->AsString(), r.value);
                }
            }
        }
        EXPECT_EQ(row, 3);
    };
    x.SetSqlText("select id, name, amount from stock order by id");
    x.open();
    walk({"id", "name", "amount"}, 3);
    walk({"id", "name", "ID", "id", "Name", "amount", "id", "name", "amount", "AMOUNT"}, 3);
    walk({"id", "name", "amount"}, 1);
    x.close();
    x.SetSqlText("select amount, name, id from stock order by id");
    x.open();
    walk({"id", "name", "amount"}, 1);
    walk({"id", "name", "amount", "Id"}, 3);
}

// A column is found by its name in any letters, and of equal names the first, in results of a few
// columns and of many, read in any order and again after a reopen; a name the result lacks is not found.
inline void XdsServerTest::ColumnsFoundByNameInNarrowAndWideResults() {
    Exec("insert into stock (id, name, amount) values (7, 'seven', 7.5)");
    TXDS x("x", &record_, &gf_);
    for (int width : {3, 16, 17, 40}) {
        // columns c0 ... : ck holds k; then "dup" twice, the stock's name first
        std::string sql = "select ";
        for (int k = 0; k < width - 2; ++k) sql += std::to_string(k) + " as c" + std::to_string(k) + ", ";
        sql += "name as dup, amount as DUP from stock";
        for (int round = 0; round < 2; ++round) {
            x.SetSqlText(sql);
            x.open();
            ASSERT_EQ(x.Fields().size(), static_cast<size_t>(width));
            for (int k = width - 3; k >= 0; k -= 2)
                EXPECT_EQ(x.fieldbyname("C" + std::to_string(k)).AsString(), std::to_string(k)) << width;
            EXPECT_EQ(x.fieldbyname("Dup").AsString(), "seven") << width;
            EXPECT_EQ(x.fieldbyname("c0").AsString(), "0") << width;
            EXPECT_EQ(x.findfield("dup")->AsString(), "seven") << width;
            EXPECT_EQ(x.findfield("c" + std::to_string(width)), nullptr) << width;
            EXPECT_EQ(x.findfield("nosuch"), nullptr) << width;
            x.close();
        }
    }
}

}  // namespace xdsserver

// The cases above as tests of `Fixture` (a XdsServerTest of one server): each server's test file holds this
// one line, so a case added to the list runs on both.
#define QO_XDS_SERVER_CASES(Fixture)                                      \
    QO_FIXTURE_CASE(Fixture, SubmittedValuesRoundTrip)                    \
    QO_FIXTURE_CASE(Fixture, NumbersUnderCommaSeparator)                  \
    QO_FIXTURE_CASE(Fixture, MemoAndBlobTransferAreByteExact)             \
    QO_FIXTURE_CASE(Fixture, StoredProcedureOutputs)                      \
    QO_FIXTURE_CASE(Fixture, FindUpdateDeleteAndAddOrEdit)                \
    QO_FIXTURE_CASE(Fixture, DateParametersAreWrapped)                    \
    QO_FIXTURE_CASE(Fixture, FailureInsideTransactionKeepsTheTransaction) \
    QO_FIXTURE_CASE(Fixture, KilledBackendOutsideTransactionReconnects)   \
    QO_FIXTURE_CASE(Fixture, KilledBackendInsideTransactionIsNotRetried)  \
    QO_FIXTURE_CASE(Fixture, BufferedOpenAndWrites)                       \
    QO_FIXTURE_CASE(Fixture, ColumnHoldersStayAsReadForFourReads)         \
    QO_FIXTURE_CASE(Fixture, ColumnsFoundByNameInNarrowAndWideResults)
