/*
 * Tests the SQL texts, names and login rules of the manager without a database server. Free
 * functions are compared with tables of cases, while record ids and pagination use a TDBManager
 * over a temporary folder. The slot, transaction and time tests use ScriptedSession, which puts a
 * FakeConnection under a manager: the test sets onQuery or onCall to answer statements by their
 * text, calls the manager, then looks through the recorded statements. The handlers must be in
 * place before OpenConnection, because that call already draws the connection number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "platform/FieldType.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/data/XdsFakeConnection.h"

namespace {

using platform::TFieldType;
using xdstest::FakeConnection;
using xdstest::Rows;

// ---------------------------------------------------------------- dialect table

struct DialectCase {
    // The kind is the input; the other fields are the exact texts expected, including the blanks
    // around forupdate that let it be joined to a statement.
    const char* kind;
    const char* currencytable;
    const char* SQLLower;
    const char* forupdate;
    const char* SqlNull;
    const char* dbdateformat;
    const char* DbDateString;
    const char* serverDate;
};

class DialectTest : public ::testing::TestWithParam<DialectCase> {};

TEST_P(DialectTest, FieldsOfTheKind) {
    const DialectCase& c = GetParam();
    const TDbDialect d = DialectOf(c.kind);
    // An unknown kind is reported by this flag and not by an exception, so it is checked before
    // the texts are compared.
    ASSERT_TRUE(d.known);
    EXPECT_EQ(d.currencytable, c.currencytable);
    EXPECT_EQ(d.SQLLower, c.SQLLower);
    EXPECT_EQ(d.forupdate, c.forupdate);
    EXPECT_EQ(d.SqlNull, c.SqlNull);
    EXPECT_EQ(d.dbdateformat, c.dbdateformat);
    EXPECT_EQ(d.DbDateString, c.DbDateString);
    EXPECT_EQ(d.ServerDateQuery, c.serverDate);
}

// In every DbDateString the marker :value already stands inside quotes, so the date text replaces
// it without quotes of its own. On Access, 14/12/2024 09:05:03 gives format('14/12/2024 09:05:03',
// 'dd/mm/yyyy hh:nn:ss').
INSTANTIATE_TEST_SUITE_P(
    Kinds, DialectTest,
    ::testing::Values(DialectCase{"access", "\"currency\"", "lcase", " for update ", "nvl", "dd/mm/yyyy",
                                  "format(':value', 'dd/mm/yyyy hh:nn:ss')", "Select now() as sdt from dual"},
                      DialectCase{"ms sql", "\"currency\"", "lower", " with(holdlock,rowlock) ", "isnull",
                                  "mm/dd/yyyy", "CONVERT(VARCHAR(23), ':value', 101)",
                                  "SELECT GETDATE()as [sdt]"},
                      DialectCase{"oracle", "currency", "lower", " for update ", "nvl", "dd-mmm-yyyy",
                                  "to_date(':value','dd/mm/yyyy hh24:mi:ss')",
                                  "Select sysdate as sdt from dual"},
                      DialectCase{"mysql", "currency", "lower", " for update ", "ifnull", "YYYY-MM-DD",
                                  "date_format(':value', '%Y-%m-%d %T')", "Select sysdate() as sdt "},
                      DialectCase{"mariadb", "currency", "lower", " for update ", "ifnull", "YYYY-MM-DD",
                                  "date_format(':value', '%Y-%m-%d %T')", "Select sysdate() as sdt "},
                      DialectCase{"postgre", "currency", "lower", " for update ", "coalesce", "dd/mm/yyyy",
                                  "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')", "Select now() as sdt "}));

TEST(Dialect, BlankQueriesAndOracleDateSetting) {
    // For Access the dialect supplies no blank query, and this flag tells the caller not to take
    // nullcds from it.
    EXPECT_FALSE(DialectOf("access").setsNullcds);
    EXPECT_EQ(DialectOf("ms sql").nullcds, "select lval from dual with(nolock)");
    EXPECT_EQ(DialectOf("oracle").nullcds, "select lpad(' ', 250, ' ') LVAL from dual");
    EXPECT_EQ(DialectOf("mysql").nullcds, "select '" + std::string(101, ' ') + "' as lval from dual");
    EXPECT_EQ(DialectOf("postgre").nullcds, "select '" + std::string(101, ' ') + "'::varchar(250) as lval");
    // The second argument replaces the Oracle date format. It ends up inside an SQL literal, so
    // its own quotes are doubled: 'x' becomes ''x''.
    EXPECT_EQ(DialectOf("oracle", "dd/mm/yyyy 'x'").DbDateString, "to_date(':value','dd/mm/yyyy ''x''')");
    EXPECT_FALSE(DialectOf("sybase").known);
}

// ---------------------------------------------------------------- passwords and connection strings

TEST(Password, UnscramblesWithTheKey) {
    // t = "ce" (99, 101); key "12" (49, 50): 99-49 = 50 '2', 101-50 = 51 '3'.
    EXPECT_EQ(Get_Password("12", "00990101"), "23");
    // A shorter key is extended with the digit zero: 'a' = 97 = 48 + 49.
    EXPECT_EQ(Get_Password("", "0097"), "1");
    // A longer key uses only its first characters.
    EXPECT_EQ(Get_Password("1999", "0098"), "1");
    // Scramble is the inverse of the reader, so the clear text must survive the round trip,
    // including characters that have a meaning in a connection string.
    for (const std::string clear : {"qotest", "p@ss;word}", "x"})
        EXPECT_EQ(ReadScrambledPassword(dbmtest::Scramble(clear)), clear);
    // The scrambled form is made of groups of four decimal digits, one group per character, so
    // "00a1" raises instead of giving a partial password.
    EXPECT_THROW(ReadScrambledPassword("00a1"), std::exception);
}

TEST(ConnectionString, ValuesAreQuoted) {
    // Inside braces a semicolon no longer ends the value, but a closing brace would, so that one
    // is doubled.
    EXPECT_EQ(OdbcQuoted("a}b;c"), "{a}}b;c}");
    // The server text is split at the colon: srv goes to Server in braces and 1433 to Port without
    // them.
    EXPECT_EQ(MsSqlConnectionString("FreeTDS", "srv:1433", "sa", "p;w}d", "app"),
              "Driver={FreeTDS};Server={srv};Port=1433;UID={sa};PWD={p;w}}d};Database={app};");
    EXPECT_EQ(OracleConnectionString("Oracle", "orcl", "scott", "t;ger"),
              "Driver={Oracle};DBQ={orcl};UID={scott};PWD={t;ger};");
}

// ---------------------------------------------------------------- constraint names

struct ConstraintCase {
    // The kind selects how the message is read; an empty name means that no constraint name was
    // found.
    const char* kind;
    const char* message;
    const char* name;
};

class ConstraintNameTest : public ::testing::TestWithParam<ConstraintCase> {};

TEST_P(ConstraintNameTest, NameFromMessage) {
    EXPECT_EQ(ConstraintNameOf(GetParam().kind, GetParam().message), GetParam().name);
}

// The SQL Server name is the quoted word after "constraint", not the object quoted later.
// PostgreSQL names come back in lower case. Oracle names lose their owner, so APP.PK_ORDERS gives
// PK_ORDERS, and the same message without its ORA code gives nothing. The MySQL duplicate entry
// message names a key but no constraint, so it gives nothing either.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConstraintNameTest,
    ::testing::Values(
        ConstraintCase{
            "ms sql",
            "Violation of PRIMARY KEY constraint 'PK_orders'. Cannot insert duplicate key in object "
            "'dbo.orders'.",
            "PK_orders"},
        ConstraintCase{"postgre", "duplicate key value violates unique constraint \"orders_pkey\"",
                       "orders_pkey"},
        ConstraintCase{"postgre",
                       "ERROR: duplicate key value violates unique constraint \"Orders_PKey\"\nDETAIL: x",
                       "orders_pkey"},
        ConstraintCase{"mysql",
                       "Cannot add row: a foreign key fails (CONSTRAINT `fk_cust` FOREIGN KEY (`c`))",
                       "fk_cust"},
        ConstraintCase{"mysql", "Duplicate entry '1' for key 'PRIMARY'", ""},
        ConstraintCase{"oracle", "ORA-00001: unique constraint (APP.PK_ORDERS) violated", "PK_ORDERS"},
        ConstraintCase{"oracle", "unique constraint (APP.PK_ORDERS) violated", ""},
        ConstraintCase{"access", "anything constraint 'x'.", ""}));

// ---------------------------------------------------------------- record ids

TEST(RecordId, Layouts) {
    // An id is the site, the connection number padded to four digits, and the counter. With
    // MaxSiteNo 999 the first counter place holds a check digit: site 1, connection 25, counter 42
    // gives 1, 0025, 5, 0000042. In these cases the digit equals the last digit of the connection
    // number.
    TDBManager dbm(TempFolder().path().string());
    TGeneralFunctions& gf = *dbm.gf;
    gf.MaxSiteNo = 999;
    gf.SetConnectVariables();
    EXPECT_EQ(dbm.RecordIdText(1, 25, 42), "1002550000042");
    EXPECT_EQ(dbm.RecordIdText(1, 30, 0), "1003010000000");            // a check digit 0 becomes 1
    EXPECT_EQ(dbm.RecordIdText(1, 25, 123456789), "100255123456789");  // a long counter is written in full
    gf.MaxSiteNo = 500;
    gf.SetConnectVariables();
    // With MaxSiteNo 500 there is no check digit and the counter fills all eight places: 12, 0007,
    // 00000000.
    EXPECT_EQ(dbm.RecordIdText(12, 7, 0), "12000700000000");
    gf.NewGen = true;
    // NewGen writes the counter without padding: 3, 0007, 120.
    EXPECT_EQ(dbm.RecordIdText(3, 7, 120), "30007120");
    gf.NewGen = false;
    gf.MaxSiteNo = 999;
    gf.MaxLastNo = 999999999;  // before the properties are loaded: nine counter digits
    // Of the nine places one goes to the check digit 5, which leaves eight for the counter.
    EXPECT_EQ(dbm.RecordIdText(1, 25, 42), "100255" + std::string("00000042"));
}

// ---------------------------------------------------------------- pagination

struct PageCase {
    const char* kind;
    // Page numbers start at 1; 0 switches paging off and -1 asks for the first page. With count
    // set, the expected text counts the rows instead of fetching a page.
    int page, size;
    bool count;
    const char* sql;
    const char* expected;
};

class PaginationTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PaginationTest, Rewrite) {
    const PageCase& c = GetParam();
    TempFolder dir;
    TDBManager dbm(dir.path().string());
    // The rewrite is chosen by DbType alone, so a bare record without a driver connection is
    // enough.
    TConnection rec;
    rec.DbType = c.kind;
    dbm.Connection = &rec;
    dbm.gf->pagination_pageno = c.page;
    dbm.gf->pagination_pagesize = c.size;
    // The row range follows from page and size: page 3 of 25 on Oracle starts at 2 * 25 + 1 = 51
    // and ends at 75, while page 2 of 10 on MySQL skips 10 rows. Access gets its text back
    // unchanged, even for a count.
    EXPECT_EQ(dbm.ChangeSqlForPagination(c.sql, c.count), c.expected);
    // rec is declared after dbm and destroyed before it, so the manager must not keep the pointer.
    dbm.Connection = nullptr;
}

// On SQL Server the order by moves into row_number(), outside the wrapped query, where table
// aliases are unknown: a.name becomes name, and position 1 becomes the alias x. A sort column that
// is not selected is added to the inner list (name,code), except under distinct, where an extra
// column could change which rows count as equal. An order by inside a derived table is lifted out
// in the same way.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PaginationTest,
    ::testing::Values(
        PageCase{"postgre", 0, 10, false, "select a from t", "select a from t"},
        PageCase{"ms sql", 0, 10, false, "select a from t", "select a from t"},
        PageCase{"postgre", -1, 20, false, "select a from t", "select a from t LIMIT 20"},
        PageCase{"mysql", 2, 10, false, "select a from t", "select a from t LIMIT 10 OFFSET 10"},
        PageCase{"mysql", 2, 10, true, "select a from t",
                 "select  count(*) recno from (select  a.*   from ( select a from t )a) aa"},
        PageCase{"oracle", 3, 25, false, "select a from t",
                 "select  *  from (select  a.* , rownum qornum  from ( select a from t )a  ) where qornum "
                 "between 51 "
                 "and 75"},
        PageCase{"oracle", 3, 25, true, "select a from t",
                 "select  count(*) recno from (select  a.* , rownum rnum  from ( select a from t )a)"},
        PageCase{"access", 2, 10, false, "select a from t", "select a from t"},
        PageCase{"access", 2, 10, true, "select a from t", "select a from t"},
        PageCase{
            "ms sql", 1, 10, false, "select a.name, b.code from t a join u b on a.id=b.id order by a.name",
            "select * from (select *,row_number() over (  order by name ) as qornum from ( select a.name, "
            "b.code from t a join u b on a.id=b.id ) as abc  ) xy  where qornum between 1 and 10 order by "
            "qornum"},
        PageCase{
            "ms sql", 1, 10, false,
            "select a.name, b.code from t a join u b on a.id=b.id order by a.name desc",
            "select * from (select *,row_number() over (  order by name desc ) as qornum from ( select "
            "a.name, "
            "b.code from t a join u b on a.id=b.id ) as abc  ) xy  where qornum between 1 and 10 order by "
            "qornum"},
        PageCase{"ms sql", 2, 5, false, "select name from t order by code",
                 "select * from (select *,row_number() over (  order by code ) as qornum from ( select "
                 "name,code   "
                 "from t ) as abc  ) xy  where qornum between 6 and 10 order by qornum"},
        PageCase{
            "ms sql", 1, 10, true, "select a.name x, b.code from t order by 1",
            "select count(*) recno from (select row_number() over (  order by x ) as qornum, * from ( select "
            "a.name x, b.code from t ) as abc  ) xy"},
        PageCase{"ms sql", 1, 10, false, "select distinct name from t order by code",
                 "select * from (select *,row_number() over (  order by code ) as qornum from ( select "
                 "distinct name "
                 "from t ) as abc  ) xy  where qornum between 1 and 10 order by qornum"},
        PageCase{
            "ms sql", 1, 10, false, "select name, createdby from t order by createdby",
            "select * from (select *,row_number() over (  order by createdby ) as qornum from ( select name, "
            "createdby from t ) as abc  ) xy  where qornum between 1 and 10 order by qornum"},
        PageCase{
            "ms sql", 1, 10, false, "select * from (select name, code from t order by code ) ft",
            "select * from (select *,row_number() over (  order by code ) as qornum from ( select * from "
            "(select name, code from t  ) ft) as abc  ) xy  where qornum between 1 and 10 order by qornum"},
        PageCase{
            "ms sql", 1, 10, false, "select name,\r\n  code from t order by code",
            "select * from (select *,row_number() over (  order by code ) as qornum from ( select name, code "
            "from t ) as abc  ) xy  where qornum between 1 and 10 order by qornum"}));

TEST(Pagination, MsSqlNeedsOrderBy) {
    TempFolder dir;
    TDBManager dbm(dir.path().string());
    TConnection rec;
    rec.DbType = "ms sql";
    dbm.Connection = &rec;
    dbm.gf->pagination_pageno = -1;
    dbm.gf->pagination_pagesize = 10;
    try {
        // The rewrite numbers rows with row_number(), which SQL Server accepts only with an order
        // by in its over clause, so a query without one is refused.
        dbm.ChangeSqlForPagination("select a from t", false);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Order by clause is must for SQL pagination. Please check the defined SQL");
    }
    // Page -1 is turned into 1 before the check for an order by, so the change stays even though
    // the call raised.
    EXPECT_EQ(dbm.gf->pagination_pageno, 1);
    dbm.Connection = nullptr;
}

// ---------------------------------------------------------------- slot statements on scripted connections

// A session whose current connection is a scripted driver connection of `kind`.
struct ScriptedSession {
    // The driver decides which member of the record receives the connection: "ado" fills ado, any
    // other value fills dbx.
    ScriptedSession(const std::string& kind, const std::string& driver) {
        dbm = std::make_unique<TDBManager>(dir.path().string());
        auto rec = std::make_unique<TConnection>();
        rec->ConnectionName = "app";
        rec->DbType = kind;
        rec->Driver = driver;
        auto conn = std::make_unique<FakeConnection>(kind);
        // The raw pointer is taken before the move. The record owns the connection from then on,
        // so fake is valid as long as the manager keeps that record.
        fake = conn.get();
        (driver == "ado" ? rec->ado : rec->dbx) = std::move(conn);
        dbm->Connect->Connections.push_back(std::move(rec));
        // rec is empty after the move, so the current connection is read back from the list that
        // now owns it.
        dbm->Connection = dbm->Connect->Connections.back().get();
        // No real connect runs here, so the dialect texts and the server date query that later
        // calls depend on are filled in by hand.
        const TDbDialect d = DialectOf(kind);
        dbm->gf->DbDateString = d.DbDateString;
        dbm->gf->SQLLower = d.SQLLower;
        dbm->wdt = std::make_unique<TXDS>("wdt", dbm->Connection, dbm->gf);
        dbm->wdt->setbuffered(true);
        dbm->wdt->CDS->SetCommandText(d.ServerDateQuery);
    }
    // Matches the start of a statement, so a test can leave out the tail. Both the statements run
    // with parameters and those sent directly are searched, but their order is not checked.
    bool Ran(const std::string& sql) const {
        for (const auto& c : fake->calls)
            if (c.sql.rfind(sql, 0) == 0) return true;
        for (const auto& c : fake->direct)
            if (c.rfind(sql, 0) == 0) return true;
        return false;
    }
    // Declared first and therefore destroyed last, so the folder outlives the manager that works
    // in it.
    TempFolder dir;
    std::unique_ptr<TDBManager> dbm;
    FakeConnection* fake = nullptr;
};

// Builds a column for a scripted result; integer is the default because most slot queries return
// numbers.
db::Column Col(const std::string& name, TFieldType t = TFieldType::ftInteger) {
    db::Column c;
    c.name = name;
    c.type = t;
    return c;
}

TEST(Slots, OracleDrawsFromTheSequenceAndSkipsFullCounters) {
    ScriptedSession s("oracle", "dbx");
    int draws = 0;
    s.fake->onQuery = [&](const std::string& sql, const db::Params& ps) -> std::unique_ptr<db::IDbResult> {
        // The first draw gives 5 and the second 6.
        if (sql.find("ConnectNoSeq.NextVal") != std::string::npos)
            return Rows({Col("NEXTVAL")}, {{std::to_string(++draws + 4)}});
        if (sql.find("SELECT lastnumber FROM CONNECTINFO WHERE CONNECTNO = :cno") != std::string::npos) {
            // Slot 5 has its counter at the limit of 999999999, so it must be passed over. Slot 6
            // has no row at all, which makes it free and leads to the insert checked below.
            if (ps.at(0).value == "5") return Rows({Col("LASTNUMBER")}, {{"999999999"}});  // used up
            return Rows({Col("LASTNUMBER")}, {});                                          // no row yet
        }
        // This lower case text is the counter read that belongs to Gen_id; the upper case one
        // above belongs to the slot search, and the exact case keeps the two answers apart.
        if (sql.rfind("select lastnumber from connectinfo where connectno = :cn", 0) == 0)
            return Rows({Col("LASTNUMBER")}, {{"1"}});
        return nullptr;
    };
    ASSERT_TRUE(s.dbm->OpenConnection());
    EXPECT_EQ(s.dbm->Connection->ConnectNo, 6);
    EXPECT_EQ(s.dbm->Connection->LastNo, 0);
    EXPECT_EQ(s.dbm->gf->SesCount, 6);
    // Ran reports only that a statement was run; the parameter has to be checked too, so the call
    // itself is looked up.
    const auto slotRow = std::find_if(s.fake->calls.begin(), s.fake->calls.end(), [](const auto& c) {
        return c.sql.rfind(
                   "insert into connectinfo (connectno, lastnumber, lastupdated ) values (:cno,0,sysdate)",
                   0) == 0;
    });
    // Must stop the test on failure, since the next line dereferences the iterator.
    ASSERT_NE(slotRow, s.fake->calls.end());
    ASSERT_EQ(slotRow->params.size(), 1u);
    EXPECT_EQ(slotRow->params[0].value, "6");
    // The counter advances in the database inside its own transaction.
    s.dbm->Connection->SiteNo = 1;
    // The id reads as site 1, connection 0006, check digit 6 and counter 00000000. It carries the
    // count from before the update, while LastNo already holds the 1 read back afterwards.
    EXPECT_EQ(s.dbm->Gen_id(s.dbm->Connection),
              10006600000000.0);  // nine counter digits before the properties
    EXPECT_TRUE(
        s.Ran("update connectinfo set lastnumber=lastnumber+1,lastupdated=sysdate where connectno = :cn"));
    EXPECT_FALSE(s.fake->inTransaction);
    EXPECT_EQ(s.dbm->Connection->LastNo, 1);
}

TEST(Slots, CounterFunctionFailureGivesAnError) {
    ScriptedSession s("oracle", "dbx");
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // The driver error must not escape: OpenConnection turns it into a false result, a text in
        // ErrorStr and the connection number -1.
        if (sql.find("NextVal") != std::string::npos) throw db::DbError("ORA-02289: sequence does not exist");
        return nullptr;
    };
    EXPECT_FALSE(s.dbm->OpenConnection());
    EXPECT_EQ(s.dbm->ErrorStr, "Error in getting connection.");
    EXPECT_EQ(s.dbm->Connection->ConnectNo, -1);
}

TEST(Slots, ManagerModeTakesNoSlot) {
    ScriptedSession s("oracle", "dbx");
    s.dbm->gf->dbmflag = "qopman";
    // False is not a database failure here, as no statement was sent; this mode works without a
    // connection number.
    EXPECT_FALSE(s.dbm->OpenConnection());
    EXPECT_TRUE(s.fake->calls.empty());
    EXPECT_EQ(s.dbm->Connection->ConnectNo, -1);
}

TEST(Slots, MsSqlNumberFromTheStoredProcedure) {
    ScriptedSession s("ms sql", "ado");
    // The single output value of the procedure becomes the connection number.
    s.fake->onCall = [](const std::string&, const std::vector<std::string>&, int) {
        return std::vector<std::string>{"12"};
    };
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (sql.find("SELECT lastnumber FROM CONNECTINFO") != std::string::npos)
            return Rows({Col("lastnumber")}, {{"41"}});
        return nullptr;
    };
    ASSERT_TRUE(s.dbm->OpenConnection());
    EXPECT_EQ(s.dbm->Connection->ConnectNo, 12);
    // The slot already has a row, so counting goes on from its 41 and does not restart at 0.
    EXPECT_EQ(s.dbm->Connection->LastNo, 41);
    // The fake records a procedure call as text beginning with "call", which lets Ran find it like
    // a statement.
    EXPECT_TRUE(s.Ran("call GetNextVal("));
}

TEST(Slots, AccessTakesAFreeRowUnderTheGate) {
    ScriptedSession s("access", "ado");
    s.fake->onQuery = [](const std::string& sql, const db::Params& ps) -> std::unique_ptr<db::IDbResult> {
        // The highest number in use is 3, but row 2 can be had again, so no fourth row is needed.
        if (sql.find("select max(connectno) as cno from connectinfo") == 0)
            return Rows({Col("cno")}, {{"3"}});
        // A row is free when it is marked inactive, or when it was last updated more than a day
        // ago, which covers sessions that ended without closing.
        if (sql.find("select * from connectinfo where (active = :act) OR (now()-LASTUPDATED > 1)") == 0) {
            EXPECT_EQ(ps.at(0).value, "F");
            // One above the limit of 999999999, to force the restart of the counter.
            return Rows({Col("connectno"), Col("lastnumber")}, {{"2", "1000000000"}});
        }
        // The update below must carry this server time, rewritten as 14/12/2024 09:05:03 for the
        // Access date text.
        if (sql.find("Select now() as sdt from dual") == 0)
            return Rows({Col("sdt", TFieldType::ftDateTime)}, {{"2024-12-14 09:05:03"}});
        return nullptr;
    };
    ASSERT_TRUE(s.dbm->OpenConnection());
    EXPECT_EQ(s.dbm->Connection->ConnectNo, 2);
    EXPECT_EQ(s.dbm->Connection->LastNo, 0);  // a counter above the limit restarts
    // The table serves as a lock between processes: a second create fails while it exists, and
    // dropping it opens the gate again.
    EXPECT_TRUE(s.Ran("create table connecttemp (connecttempid integer)"));
    EXPECT_TRUE(
        s.Ran("update connectinfo set lastupdated=format('14/12/2024 09:05:03', 'dd/mm/yyyy hh:nn:ss'), "
              "lastnumber=0, active='T' where connectno = 2"));
    EXPECT_TRUE(s.Ran("drop table connecttemp"));
    EXPECT_FALSE(s.fake->inTransaction);
    // Closing hands the row back by marking it inactive, which is the state the search for a free
    // row looks for.
    s.dbm->CloseConnection(s.dbm->Connection);
    EXPECT_TRUE(s.Ran("update connectinfo set active = 'F' where connectno = 2"));
}

TEST(Slots, AccessExhaustedDropsTheGate) {
    ScriptedSession s("access", "ado");
    // With the highest number already at 3 and no free row in the answer below, neither a new row
    // nor an old one is possible.
    s.dbm->gf->MaxConnectNo = 3;
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (sql.find("select max(connectno)") == 0) return Rows({Col("cno")}, {{"3"}});
        if (sql.find("select * from connectinfo") == 0)
            return Rows({Col("connectno"), Col("lastnumber")}, {});
        return nullptr;
    };
    EXPECT_FALSE(s.dbm->OpenConnection());
    EXPECT_EQ(s.dbm->ErrorStr, "Connections exhausted");
    // The gate has to be dropped on this failure path too; a table left behind would block every
    // later attempt to take a slot.
    EXPECT_TRUE(s.Ran("drop table connecttemp"));
    EXPECT_FALSE(s.fake->inTransaction);
}

TEST(Slots, GateHeldByAnotherProcessFailsAfterAHundredAttempts) {
    ScriptedSession s("access", "ado");
    int attempts = 0;
    std::string shown;
    // OnGiveUp receives the message meant for the user, which differs from the shorter text left
    // in ErrorStr.
    s.dbm->OnGiveUp = [&](const std::string& m) { shown = m; };
    s.fake->onQuery = [&](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (sql.find("create table connecttemp") == 0) {
            ++attempts;
            // The create fails on every attempt, as if another process held the gate the whole
            // time, so the loop must end by its own limit.
            throw db::DbError("table connecttemp already exists");
        }
        return nullptr;
    };
    EXPECT_FALSE(s.dbm->OpenConnection());
    EXPECT_EQ(attempts, 100);
    EXPECT_EQ(shown, "Unable to connect in GateClose.");
    EXPECT_EQ(s.dbm->ErrorStr, "Failed in Gateclose");
}

TEST(Transactions, CommitRulesPerKind) {
    ScriptedSession ora("oracle", "dbx");
    ora.dbm->Commit("app");  // Oracle commits even without an open transaction
    EXPECT_TRUE(ora.Ran("commit"));
    ScriptedSession my("mysql", "dbx");
    std::vector<std::string> trace;
    my.dbm->gf->DoDebug->Msg = [&](const std::string& t) { trace.push_back(t); };
    my.dbm->Commit("app");
    // Without an open transaction the MySQL commit still traces both lines and reports status 0.
    EXPECT_EQ(trace,
              (std::vector<std::string>{"Committing Transaction", "Committing Transaction Status : 0"}));
    // The handler refers to trace, which is destroyed before my, so it is removed before the
    // session ends and might trace again.
    my.dbm->gf->DoDebug->Msg = nullptr;
    // An unknown project name is ignored by RollBack but raises in StartTransaction, so clean-up
    // code can call the former without checking.
    EXPECT_NO_THROW(my.dbm->RollBack("nosuch"));
    EXPECT_THROW(my.dbm->StartTransaction("nosuch"), platform::Exception);
    EXPECT_EQ(my.dbm->ErrorStr, "Invalid project name in StartTransaction.");
}

TEST(ServerTime, TimeZoneShiftAndTenAttempts) {
    ScriptedSession s("postgre", "dbx");
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (sql.find("Select now() as sdt") == 0)
            return Rows({Col("sdt", TFieldType::ftDateTime)}, {{"2024-12-14 12:00:00"}});
        return nullptr;
    };
    // The difference is in minutes and is added to the server time: 12:00 minus 330 minutes is
    // 06:30.
    s.dbm->gf->timezone_diff = -330;
    EXPECT_NEAR(s.dbm->GetServerDateTime(), platform::EncodeDateTime(2024, 12, 14, 6, 30, 0, 0), 1e-6);
    int attempts = 0;
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        ++attempts;
        // Even an error that has nothing to do with the connection is repeated until the tenth
        // attempt, and only then reaches the caller.
        throw db::DbError("syntax error");
    };
    EXPECT_THROW(s.dbm->GetServerDateTime(), std::exception);
    EXPECT_EQ(attempts, 10);
    attempts = 0;
    // With this flag the first failure is raised at once, so the count stays at 1.
    s.dbm->gf->RaiseErrOnDBReconnect = true;
    EXPECT_THROW(s.dbm->GetServerDateTime(), std::exception);
    EXPECT_EQ(attempts, 1);
}

TEST(Session, DatasetsAndSessionId) {
    ScriptedSession s("postgre", "dbx");
    // Passing null creates a dataset with a name of its own; both exist at the same time, so the
    // names must differ.
    std::unique_ptr<TXDS> a(s.dbm->GetXDS(nullptr)), b(s.dbm->GetXDS(nullptr));
    EXPECT_NE(a->Name(), b->Name());
    EXPECT_EQ(a->Name().rfind("xds", 0), 0u);
    // The address is kept before the move, to show that a dataset passed in comes back as the same
    // object and is not replaced.
    TXDS* const given = a.get();
    a = s.dbm->GetXDS(std::move(a));
    EXPECT_EQ(a.get(), given);
    s.dbm->gf->username = "admin";
    const std::string id = s.dbm->CreateSessionId();
    // The user name takes 5 characters. The other 17 fit a time stamp down to the millisecond: 8
    // for the date, 6 for the time and 3 for the fraction.
    EXPECT_EQ(id.size(), 5u + 17u);
    EXPECT_EQ(id.rfind("admin20", 0), 0u);
}

TEST(Session, AdoptedSettingsSurviveTheSession) {
    TempFolder dir;
    auto owner = std::make_unique<TDBManager>(dir.path().string());
    {
        TDBManager borrower(dir.path().string());
        // Adopting foreign settings clears owngf, so the borrower leaves them alone when it is
        // destroyed at the end of this block; otherwise the owner would be left with a dangling
        // gf.
        borrower.setmygf(owner->gf);
        EXPECT_FALSE(borrower.owngf);
    }
    owner->gf->username = "still alive";
    EXPECT_EQ(owner->gf->username, "still alive");
}

}  // namespace

namespace {

// ---------------------------------------------------------------- password rules

struct PasswordCase {
    // One row describes a whole login: the kind, the mode flags, the user, the password stored
    // with the connection and an optional password file.
    const char* kind;
    const char* dbmflag;
    bool service;
    bool restDll;
    const char* user;
    const char* pword;     // "#x" stands for the scrambled form of x
    const char* fileName;  // password file beside the program, or ""
    const char* fileText;  // "#x" as above
    const char* expected;
};

// Lets the case table show clear text where the code under test expects scrambled text. The test
// for an empty string comes first because s[0] is then no real character.
std::string Expand(const std::string& s) {
    return !s.empty() && s[0] == '#' ? dbmtest::Scramble(s.substr(1)) : s;
}

class PasswordRuleTest : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(PasswordRuleTest, Resolves) {
    const PasswordCase& c = GetParam();
    ScriptedSession s(c.kind, "dbx");
    // A value that appears in no other source, so finding it in the result proves that the default
    // was used.
    s.dbm->DefaultDbPassword = "zxq";
    s.dbm->gf->exepath = s.dir.path().string();
    s.dbm->gf->dbmflag = c.dbmflag;
    s.dbm->gf->IsService = c.service;
    s.dbm->gf->ConnectRestDll = c.restDll;
    s.dbm->LoginUser = c.user;
    s.dbm->Connection->PWord = Expand(c.pword);
    // The line breaks and blanks around the text must be trimmed by the reader. An empty file name
    // means that no file is written at all, which is a different case from a file without a
    // password.
    if (*c.fileName) WriteBytes(s.dir / c.fileName, "\r\n " + Expand(c.fileText) + " \r\n");
    s.dbm->ResolvePassword();
    EXPECT_EQ(s.dbm->LoginPassword, c.expected);
}

// The file is named after the user part before the backslash: bob\shop reads bob.pwd. On MySQL the
// file wins over the connection's password, and a blank file gives an empty one. On PostgreSQL a
// scrambled password wins, and the file is used when the stored text is not scrambled. A service
// with ConnectRestDll takes the file or the default and passes over the stored password; without
// that flag the stored one is used. In qopman mode the file is ignored.
INSTANTIATE_TEST_SUITE_P(
    Rules, PasswordRuleTest,
    ::testing::Values(
        PasswordCase{"mysql", "", false, false, "bob", "plain1", "", "", "zxq"},
        PasswordCase{"mysql", "", false, false, "bob", "#clear", "", "", "clear"},
        PasswordCase{"mysql", "", false, false, "bob\\shop", "#fromreg", "bob.pwd", "#fromfile", "fromfile"},
        PasswordCase{"mysql", "", false, false, "bob", "#fromreg", "bob.pwd", "", ""},
        PasswordCase{"postgre", "", false, false, "alice\\sales", "#fromreg", "alice.pwd", "#fromfile",
                     "fromreg"},
        PasswordCase{"postgre", "", false, false, "alice", "letters", "alice.pwd", "#fromfile", "fromfile"},
        PasswordCase{"oracle", "qopman", false, false, "scott", "12345678", "scott.pwd", "#f", "12345678"},
        PasswordCase{"oracle", "qopmandrop", false, false, "scott", "#r", "", "", "r"},
        PasswordCase{"mariadb", "", true, true, "bob", "#fromreg", "bob.pwd", "#fromfile", "fromfile"},
        PasswordCase{"mariadb", "", true, true, "bob", "#fromreg", "", "", "zxq"},
        PasswordCase{"mariadb", "", true, false, "bob", "#fromreg", "bob.pwd", "#fromfile", "fromreg"},
        PasswordCase{"oracle", "", true, false, "scott", "", "scott.pwd", "#fromfile", "fromfile"},
        PasswordCase{"mysql", "", false, false, "../bob", "letters", "", "", "zxq"}));

TEST(SearchPath, NamesThatAreNoIdentifiersAreQuoted) {
    ScriptedSession s("postgre", "dbx");
    s.dbm->LoginUser = "app1";
    s.dbm->pg_DbName = "sales";
    // While no schema name is set, the database name takes the middle place of the path; a schema
    // name replaces it.
    EXPECT_EQ(s.dbm->SearchPathStatement(), "SET SEARCH_PATH TO app1,sales,public");
    s.dbm->pg_SchemaName = "s1";
    EXPECT_EQ(s.dbm->SearchPathStatement(), "SET SEARCH_PATH TO app1,s1,public");
    s.dbm->pg_SchemaName = "x;drop table t";
    // In double quotes the semicolon is part of one name and does not end the statement.
    EXPECT_EQ(s.dbm->SearchPathStatement(), "SET SEARCH_PATH TO app1,\"x;drop table t\",public");
}

}  // namespace
