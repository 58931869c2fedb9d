// Statement texts per database kind and back end, and the dataset's policies, on a scripted connection.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "tests/data/XdsTestSession.h"

using namespace xdstest;
using platform::TFieldType;

namespace {

db::Column Col(const std::string& name, TFieldType type, int size = 0) {
    db::Column c;
    c.name = name;
    c.type = type;
    c.size = size;
    return c;
}

// Builds the error of a lost connection. The fourth argument is what the retry policy goes by, not
// the message, and the last one says that the loss fell inside a transaction, which rules out a
// retry.
db::DbError Lost(bool inTransaction = false) {
    return db::DbError("server closed the connection unexpectedly", 0, "08006", true, inTransaction);
}

}  // namespace

TEST(XdsConstruction, NoRecordRaises) {
    TGeneralFunctions gf;
    try {
        TXDS x("x", nullptr, &gf);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(
            e.what(),
            "Database connection not established. Please varify connection parameters and DB connectivity");
    }
}

TEST(XdsConstruction, BackEndObjectsFollowTheDriver) {
    FakeSession dbx("dbx", "oracle"), ado("ado", "ms sql");
    TXDS a("a", &dbx.record, &dbx.gf), b("b", &ado.record, &ado.gf);
    EXPECT_NE(a.Dbx, nullptr);
    EXPECT_EQ(a.Ado, nullptr);
    EXPECT_EQ(b.Dbx, nullptr);
    EXPECT_NE(b.Ado, nullptr);
}

TEST(XdsConstruction, UnknownDriverLeavesOperationsUnbound) {
    FakeSession s("dbx", "oracle");
    // The driver is cleared before TXDS is constructed. Construction still succeeds; the missing
    // back end shows only when an operation is called.
    s.record.Driver = "";
    TXDS x("x", &s.record, &s.gf);
    EXPECT_THROW(x.open(), platform::ENotSupported);
    EXPECT_THROW(x.SetSqlText("select 1"), platform::ENotSupported);
}

TEST(XdsConstruction, BufferedTwiceMakesOneClientDataset) {
    FakeSession s("dbx", "postgre");
    TXDS x("q1", &s.record, &s.gf);
    x.setbuffered(true);
    auto* cds = x.CDS.get();
    x.setbuffered(true);
    EXPECT_EQ(x.CDS.get(), cds);
    EXPECT_EQ(x.CDSName, "CDS__q1");
    EXPECT_EQ(x.Provider->Name, "PV__q1");
    x.setbuffered(false);
    x.CDS->SetCommandText("select a from t where b = :b");
    x.AssignParam(0, "7", "n");
    s.fake->onQuery = [](const std::string&, const db::Params&) {
        return Rows({Col("a", TFieldType::ftInteger)}, {{"1"}, {"2"}});
    };
    x.open();  // still the buffered open: the rows land in the client dataset
    EXPECT_EQ(x.CDS->RecordCount(), 2);
    // The trailing # is how the session records a number parameter of the dbx driver; text and
    // dates come without it, as in name=O'Brien further down.
    EXPECT_EQ(s.fake->LastParams(), (std::vector<std::string>{"b=7#"}));
    EXPECT_EQ(s.gf.sql_query, "csd query : select a from t where b = :b");
}

// Several columns read in one expression: each result is its own holder, whatever order the operands are
// evaluated in (a trace line built from two columns printed one of them twice).
TEST(XdsColumns, ReadsInOneExpressionAreDistinctHolders) {
    for (const char* driver : {"dbx", "ado"}) {
        SCOPED_TRACE(driver);
        FakeSession s(driver, "postgre");
        TXDS x("x", &s.record, &s.gf);
        s.fake->onQuery = [](const std::string&, const db::Params&) {
            return Rows({Col("name", TFieldType::ftString), Col("treelevel", TFieldType::ftInteger),
                         Col("parent", TFieldType::ftInteger)},
                        {{"A2x", "2", "7"}});
        };
        x.SetSqlText("select name, treelevel, parent from t");
        x.open();
        // Both arguments are references, so both lookups are done before either is read. A holder
        // shared between them would give the same text twice.
        const auto both = [](const TXField& a, const TXField& b) {
            return a.AsString() + " " + b.AsString();
        };
        EXPECT_EQ(both(x.fieldbyname("name"), x.fieldbyname("treelevel")), "A2x 2");
        EXPECT_EQ(both(x.fieldbyname(std::string_view("treelevel")), x.fieldbyname(std::string_view("name"))),
                  "2 A2x");
        TXField& name = x.fieldbyname("name");
        TXField& level = x.fieldbyname("treelevel");
        TXField& parent = *x.findfield("parent");
        EXPECT_EQ(name.name, "name");
        EXPECT_EQ(level.name, "treelevel");
        // The three references are read after the last lookup, so a holder reused by a later call
        // would show here.
        EXPECT_EQ(name.AsString() + "|" + level.AsString() + "|" + parent.AsString(), "A2x|2|7");
    }
}

// ---- statement lists per kind

TEST(XdsStatements, OracleInsertBindsParameters) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.Submit("Name", "O'Brien", "c");
    x.Submit("QTY", "", "n");
    x.Submit("dt", "15/01/2024 10:20:30", "d");
    x.Submit("empty", "", "c");
    x.insert("Stock");
    // Four columns bind three parameters: an empty text goes into the statement as null and gets
    // no placeholder, while an empty number is bound as 0.
    EXPECT_EQ(s.fake->LastSql(),
              "insert into Stock (name,qty,dt,empty) values (:name,:qty,to_date(:dt,'dd/mm/yyyy "
              "hh24:mi:ss'),null)");
    EXPECT_EQ(s.fake->LastParams(),
              (std::vector<std::string>{"name=O'Brien", "qty=0#", "dt=15/01/2024 10:20:30"}));
    EXPECT_EQ(x.Flds.Count(), 0);  // forgotten after success
}

TEST(XdsStatements, OracleUpdateWithAndWithoutCondition) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.Submit("a", "1", "n");
    x.update("t", "id = 5");
    // A number column is written with a blank after the equals sign and a text column without one;
    // the MySQL schema test further down has both. The condition goes on its own line.
    EXPECT_EQ(s.fake->LastSql(), "update t set a= :a\r\n where id = 5");
    x.Submit("a", "2", "n");
    // An empty condition leaves out the where clause, so this update applies to the whole table.
    x.update("t", "");
    EXPECT_EQ(s.fake->LastSql(), "update t set a= :a");
}

TEST(XdsStatements, NothingSubmittedRunsNothing) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.insert("t");
    x.update("t", "a=1");
    EXPECT_TRUE(s.fake->calls.empty());
}

TEST(XdsStatements, MsSqlInsertIsLiteralWithQuotedTable) {
    FakeSession s("ado", "ms sql");
    s.gf.MsSql_Unicode_Char = "N";
    s.gf.LocDecimalSeparator = ",";
    TXDS x("x", &s.record, &s.gf);
    x.Submit("name", "O'Brien", "c");
    x.Submit("price", "1,5", "n");
    x.Submit("none", "", "c");
    x.Submit("dt", "15/01/2024", "d");
    x.insert("Stock");
    // The N prefix goes before text literals, not before the date. The decimal comma of 1,5
    // becomes a point, and 15/01/2024 is turned month first to suit CONVERT style 101.
    EXPECT_EQ(s.fake->LastSql(),
              "insert into \"Stock\" (name,price,none,dt) values (N'O''Brien',1.5,null,CONVERT(VARCHAR(23), "
              "'01/15/2024', 101))");
    // An empty text is null in an insert but an empty literal in an update. The columns of the
    // insert are gone by now, so name stands alone.
    x.Submit("name", "", "c");
    x.update("Stock", "id=1");
    EXPECT_EQ(s.fake->LastSql(), "update \"Stock\" set name=N''\r\n where id=1");
}

// A number column's value goes into the statement as written: text that is no number is refused.
TEST(XdsStatements, NumberValuesMustBeNumbers) {
    FakeSession s("ado", "ms sql");
    s.gf.LocDecimalSeparator = ",";
    TXDS x("x", &s.record, &s.gf);
    // Submit itself raises, so the bad text does not get as far as a statement; the valid price
    // submitted later is what the insert lists. 1,5,5 fails because of its second separator.
    for (const char* bad : {"1;delete from t", "x", "1,5,5"})
        EXPECT_THROW(x.Submit("price", bad, "n"), platform::EConvertError) << bad;
    x.Submit("price", "-1,5", "n");
    x.Submit("qty", "", "n");
    x.insert("t");
    EXPECT_EQ(s.fake->LastSql(), "insert into \"t\" (price,qty) values (-1.5,0)");
}

TEST(XdsStatements, AccessQuotesOnlyLookupAndDelete) {
    FakeSession s("ado", "access");
    TXDS x("x", &s.record, &s.gf);
    x.Submit("a", "x", "c");
    x.insert("T");
    EXPECT_EQ(s.fake->LastSql(), "insert into T (a) values ('x')");
    EXPECT_FALSE(x.FindRecord("T", "a='x'"));
    EXPECT_EQ(s.fake->LastSql(), "select * from \"T\" where a='x'");
    x.DeleteRecord("T", "a='x'");
    EXPECT_EQ(s.fake->LastSql(), "delete from \"T\"\r\n where a='x'");
}

TEST(XdsStatements, AccessDeleteIsTriedNinetyNineTimes) {
    FakeSession s("ado", "access");
    TXDS x("x", &s.record, &s.gf);
    // With every call failing, the count is the number of attempts, the first one included; after
    // the last the error reaches the caller.
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        throw db::DbError("locked");
    };
    EXPECT_THROW(x.DeleteRecord("T", "a=1"), db::DbError);
    EXPECT_EQ(s.fake->calls.size(), 99u);
}

TEST(XdsStatements, MySqlQuotesSchemaColumn) {
    FakeSession s("dbx", "mysql");
    TXDS x("x", &s.record, &s.gf);
    x.Submit("Schema", "app", "c");
    x.Submit("n", "1", "n");
    x.update("t", "id=1");
    // The back-quotes go around the column name but not into the placeholder, which stays :schema.
    EXPECT_EQ(s.fake->LastSql(), "update t set `schema`=:schema,n= :n\r\n where id=1");
}

TEST(XdsStatements, MySqlQuotesSeparatorColumn) {
    FakeSession s("dbx", "mysql");
    TXDS x("x", &s.record, &s.gf);
    x.Submit("separator", ",", "c");
    x.insert("t");
    EXPECT_EQ(s.fake->LastSql(), "insert into t (`separator`) values (:separator)");
}

TEST(XdsStatements, KeyColumnIsQuotedWhereReserved) {
    // The quoting follows the database kind, and the form of the values follows kind and driver
    // together: ms sql has bound values on dbx and literals on ado, with [key] in both.
    const struct {
        const char *driver, *kind, *insert;
    } cases[] = {
        {"dbx", "mysql", "insert into t (`key`,n) values (:key,:n)"},
        {"dbx", "mariadb", "insert into t (`key`,n) values (:key,:n)"},
        {"dbx", "ms sql", "insert into t ([key],n) values (:key,:n)"},
        {"ado", "ms sql", "insert into \"t\" ([key],n) values ('F2',1)"},
        {"dbx", "postgre", "insert into t (key,n) values ('F2',1)"},
    };
    for (const auto& c : cases) {
        FakeSession s(c.driver, c.kind);
        TXDS x("x", &s.record, &s.gf);
        x.Submit("key", "F2", "c");
        x.Submit("n", "1", "n");
        x.insert("t");
        EXPECT_EQ(s.fake->LastSql(), c.insert) << c.kind;
    }
}

TEST(XdsStatements, PlainListsForRemoteSessions) {
    FakeSession s("dbx", "oracle");
    s.gf.RemoteLogin = true;
    TXDS x("x", &s.record, &s.gf);
    x.Submit("a", "it's", "c");
    x.Submit("d", "15/01/2024", "d");
    x.Submit("e", "", "c");
    x.GenerateParamLists();
    // Both lists end in a comma. Dates stand unquoted, and an empty text is null in the insert
    // list but '' in the update list.
    EXPECT_EQ(x.InsValues, "'it''s',15/01/2024 00:00:00,null,");
    EXPECT_EQ(x.UpdFields, "a='it''s',d=15/01/2024 00:00:00,e='',");
}

TEST(XdsStatements, SubmitKeepsOneLowerCaseColumn) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.Submit("Amount", "1", "n");
    x.Submit("AMOUNT", "2", "c");
    // Flds, Vals, FTypes and Commands run in parallel, one entry or letter per column. The second
    // Submit finds amount despite its case and replaces value and type, which is why 2 is quoted
    // in the insert.
    EXPECT_EQ(x.Flds.Count(), 1);
    EXPECT_EQ(x.Flds[0], "amount");
    EXPECT_EQ(x.Vals[0], "2");
    EXPECT_EQ(x.FTypes, "c");
    EXPECT_EQ(x.Commands, "r");
    EXPECT_EQ(x.GenerateInsertQuery("t"), "insert into t (amount) values ('2');");
}

// A row's columns are found again by name while the row is filled, over more columns than the index first
// holds and again after the next row cleared it: each column once, in the order first submitted, with the
// value and type last submitted.
TEST(XdsStatements, SubmitKeepsOneColumnPerNameOverManyColumnsAndRows) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    for (int columns : {40, 3, 40}) {
        x.Append("t");
        std::string names, values;
        for (int i = 0; i < columns; ++i) x.Submit("Col" + std::to_string(i), "0", "n");
        // Going backwards and in upper case, this pass gives the right values only if columns are
        // found by name and not by position: col2 first holds 0 and then v2.
        for (int i = columns; i-- > 0;) x.Submit("COL" + std::to_string(i), "v" + std::to_string(i), "c");
        for (int i = 0; i < columns; ++i) {
            names += (i ? "," : "") + ("col" + std::to_string(i));
            values += (i ? ",'v" : "'v") + std::to_string(i) + "'";
        }
        EXPECT_EQ(x.Flds.Count(), columns);
        EXPECT_EQ(x.FTypes, std::string(static_cast<size_t>(columns), 'c'));
        EXPECT_EQ(x.GenerateInsertQuery("t"), "insert into t (" + names + ") values (" + values + ");");
    }
}

TEST(XdsStatements, ValueThatEndsTheListIsRefusedNotRunStale) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.Submit("a", "`", "c");
    x.Submit("b", "2", "c");
    // The back-quote as the first value cuts the list short. insert raises instead of running, and
    // the empty call list proves that nothing was sent.
    EXPECT_THROW(x.insert("t"), platform::EDatabaseError);
    EXPECT_TRUE(s.fake->calls.empty());
}

TEST(XdsStatements, AdoUpdateRetriesThroughBeforePost) {
    FakeSession s("ado", "ms sql");
    TXDS x("x", &s.record, &s.gf);
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        throw db::DbError("duplicate key");
    };
    x.Submit("a", "1", "n");
    EXPECT_THROW(x.update("t", "id=1"), db::DbError);
    EXPECT_EQ(s.fake->calls.size(), 1u);
    int before = 0;
    // Without a handler an update gets one attempt. With one it gets 9, with one BeforePost call
    // for each, which makes 1 + 9 = 10 recorded calls.
    x.BeforePost = [&](TXDS&) { ++before; };
    EXPECT_THROW(x.update("t", "id=1"), db::DbError);
    EXPECT_EQ(before, 9);
    EXPECT_EQ(s.fake->calls.size(), 10u);
    EXPECT_EQ(x.Flds.Count(), 1);  // kept after the failure
}

TEST(XdsStatements, PostgresWritersUseLiteralsUnderSavepoint) {
    FakeSession s("dbx", "postgre");
    // With a transaction open, the writer puts a savepoint around its statement. PostgreSQL
    // refuses further statements in a transaction after an error, so without a rollback to the
    // savepoint one failed write would block the work that follows.
    s.fake->inTransaction = true;
    TXDS x("x", &s.record, &s.gf);
    x.Submit("a", "x'y", "c");
    x.Submit("d", "15/01/2024 10:20:30", "d");
    x.insert("T");
    EXPECT_EQ(
        s.fake->LastSql(),
        "insert into T (a,d) values ('x''y',to_timestamp('15/01/2024 10:20:30','dd/mm/yyyy hh24:mi:ss'))");
    EXPECT_EQ(s.fake->direct, (std::vector<std::string>{"savepoint a", "release a"}));
    s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        throw db::DbError("bad");
    };
    x.Submit("a", "1", "n");
    EXPECT_THROW(x.update("T", "id=1"), db::DbError);
    // The list still holds the entries of the insert, so only the last two are compared: a failure
    // rolls back to the savepoint and then releases it.
    EXPECT_EQ(std::vector<std::string>(s.fake->direct.end() - 2, s.fake->direct.end()),
              (std::vector<std::string>{"rollback to a", "release a"}));
}

TEST(XdsStatements, EditAppendPostAndAddOrEdit) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.Append("t");
    x.Submit("a", "1", "c");
    x.Submit("b", "2", "c");
    x.Post();
    EXPECT_EQ(s.fake->LastSql(), "insert into t (a,b) values (:a,:b)");
    EXPECT_EQ(x.Flds.Count(), 0);
    EXPECT_TRUE(x.Inserting);
    s.fake->onQuery = [](const std::string& sql, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // The select of AddOrEdit gets a row, so the record counts as present and the update
        // branch is taken. Other statements return no result set.
        if (sql.rfind("select", 0) == 0) return Rows({Col("a", TFieldType::ftString)}, {{"1"}});
        return nullptr;
    };
    x.Submit("a", "3", "c");
    x.AddOrEdit("t", "a='1'");
    EXPECT_EQ(s.fake->LastSql(), "update t set a=:a\r\n where a='1'");
}

// ---- date wrapping

TEST(XdsDates, OracleWrapsEachDatePlaceholderOnce) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    // The line break and the double blank are sent as single blanks.
    x.SetSqlText("select *\r\nfrom  t where d1 = :dt and d2 = :dt2");
    x.AssignParam(0, "15/01/2024", "d");
    // The commas on both sides keep :dt apart from :dt2, which starts with the same letters.
    EXPECT_EQ(x.qop_dateparams, ",:dt,");
    x.AssignParam(1, "16/01/2024 10:20:30", "D");
    EXPECT_EQ(x.qop_dateparams, ",:dt,:dt2,");
    x.open();
    EXPECT_EQ(s.fake->LastSql(),
              "select * from t where d1 = to_date(:dt,'dd/mm/yyyy hh24:mi:ss') and d2 = "
              "to_date(:dt2,'dd/mm/yyyy hh24:mi:ss')");
    EXPECT_EQ(s.fake->LastParams(),
              (std::vector<std::string>{"dt=15/01/2024 00:00:00", "dt2=16/01/2024 10:20:30"}));
    x.close();
    // close cuts the list down to its single comma, so a later statement does not inherit wrapped
    // names.
    EXPECT_EQ(x.qop_dateparams, ",");
}

TEST(XdsDates, OnlyStandAlonePlaceholdersAreWrapped) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    // Two traps for a plain text replacement: :d is the start of :d1, and it occurs again inside a
    // literal. The literal is no parameter, so :d1 has index 0 and :d has index 1.
    x.SetSqlText("select * from t where a = :d1 and b = :d and c = ':d'");
    x.AssignParam(1, "15/01/2024", "d");
    x.AssignParam(0, "1", "n");
    x.open();
    EXPECT_EQ(s.fake->LastSql(),
              "select * from t where a = :d1 and b = to_date(:d,'dd/mm/yyyy hh24:mi:ss') and c = ':d'");
}

TEST(XdsDates, StatementThatConvertsItselfSwitchesToKindText) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.SetSqlText("select * from t where a = To_Date(:d, 'dd/mm/yyyy')");
    x.AssignParam(0, "15/01/2024 10:20:30", "d");
    // The statement already calls To_Date, found without regard to case, so the list is replaced
    // by a marker and the placeholder is not wrapped a second time.
    EXPECT_EQ(x.qop_dateparams, "qop_olddateformat");
    x.open();
    EXPECT_EQ(s.fake->LastSql(), "select * from t where a = To_Date(:d, 'dd/mm/yyyy')");
    EXPECT_EQ(s.fake->LastParams(), (std::vector<std::string>{"d=15/01/2024 10:20:30"}));
}

TEST(XdsDates, AdoMsSqlWrapAndUnchangedValueKeepsTheResult) {
    FakeSession s("ado", "ms sql");
    TXDS x("x", &s.record, &s.gf);
    x.SetSqlText("select * from t where d = :d and n = :n");
    x.AssignParam(0, "15/01/2024", "d");
    x.AssignParam(1, "7", "n");
    x.open();
    // Here the wrapper is CONVERT with style 101, so the value is bound month first: 15/01/2024
    // becomes 01/15/2024.
    EXPECT_EQ(s.fake->LastSql(), "select * from t where d = CONVERT(VARCHAR(23), :d, 101) and n = :n");
    EXPECT_EQ(s.fake->LastParams(), (std::vector<std::string>{"d=01/15/2024", "n=7"}));
    ASSERT_TRUE(x.Active());
    x.AssignParam(1, "7", "n");  // the value it holds: the result stays open
    EXPECT_TRUE(x.Active());
    x.AssignParam(1, "8", "n");
    EXPECT_FALSE(x.Active());
}

TEST(XdsDates, PlainModeWrapsByName) {
    FakeSession s("dbx", "oracle");
    // In this mode the date parameter is not noted in qop_dateparams, yet its placeholder is
    // wrapped by the time the statement is sent.
    s.gf.datemode = "8907mode";
    TXDS x("x", &s.record, &s.gf);
    x.SetSqlText("select * from t where a = :d");
    x.AssignParam(0, "15/01/2024", "d");
    EXPECT_EQ(x.qop_dateparams, ",");
    x.open();
    EXPECT_EQ(s.fake->LastSql(), "select * from t where a = to_date(:d,'dd/mm/yyyy hh24:mi:ss')");
}

TEST(XdsParams, NumbersUnderCommaSeparatorAndBadText) {
    // The settings are shared by the whole process, so they are saved here and put back right
    // after open, ahead of the checks, to leave later tests unaffected.
    platform::TFormatSettings saved = platform::DefaultFormatSettings();
    platform::DefaultFormatSettings().DecimalSeparator = ',';
    platform::DefaultFormatSettings().ThousandSeparator = '.';
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.SetSqlText("select * from t where a = :a and b = :b and c = :c");
    x.AssignParam(0, "1,5", "n");
    x.AssignParam(1, "", "n");
    x.AssignParam(2, "abc", "n");
    x.open();
    platform::DefaultFormatSettings() = saved;
    // 1,5 is read with the comma as separator and bound with a point. Empty and unreadable numbers
    // are bound as 0 here, whereas Submit raises for text such as x.
    EXPECT_EQ(s.fake->LastParams(), (std::vector<std::string>{"a=1.5#", "b=0#", "c=0#"}));
}

TEST(XdsParams, NewStatementStartsWithUnboundParameters) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    x.SetSqlText("select * from t where a = :a");
    x.AssignParam(0, "1", "c");
    x.open();
    x.close();
    x.SetSqlText("select * from u where a = :a");
    // The name a is the same as before, but its value went with the old text. open raises before
    // sending, so the call count stays at 1.
    EXPECT_THROW(x.open(), platform::Exception);
    EXPECT_EQ(s.fake->calls.size(), 1u);
    EXPECT_EQ(x.GetParamNames().Count(), 1);
    EXPECT_EQ(x.GetParamNames()[0], "a");
    EXPECT_THROW(x.AssignParam(3, "1", "c"), platform::EDatabaseError);
}

// The parameter list follows the statement however its text changes: the same text again keeps the values
// bound, a new text or an edit through the handed-out list reads the names again.
TEST(XdsParams, ListFollowsTheText) {
    TXQuery q(nullptr);
    q.SetSqlText(std::string("select * from t where a = :a"));
    ASSERT_EQ(q.Params().size(), 1u);
    q.Param(0).Value = "1";
    EXPECT_EQ(q.Param(0).Value, "1");
    q.SetSqlText(std::string("select * from t where a = :a"));
    ASSERT_EQ(q.Params().size(), 1u);
    EXPECT_EQ(q.Param(0).Value, "1");
    const std::string two = "select * from t\nwhere a = :a and b = :b";
    q.SetSqlText(two);
    ASSERT_EQ(q.Params().size(), 2u);
    // The name a occurs in both statements, yet its value is not carried over: a new text starts
    // with empty values.
    EXPECT_EQ(q.Param(0).Value, "");
    EXPECT_EQ(q.Param(1).Name, "b");
    q.Param(1).Value = "2";
    // The edit goes through the list, not through SetSqlText, and must still be noticed: c appears
    // and the value 2 of b is dropped.
    q.SQL().Add("and c = :c");
    ASSERT_EQ(q.Params().size(), 3u);
    EXPECT_EQ(q.Param(2).Name, "c");
    EXPECT_EQ(q.Param(1).Value, "");
    q.SetSqlText(std::string("select 1"));
    EXPECT_TRUE(q.Params().empty());
}

// ---- holders, navigation, quoting

TEST(XdsFields, NullsTypesAndBooleans) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    s.fake->onQuery = [](const std::string&, const db::Params&) {
        return Rows({Col("n", TFieldType::ftInteger), Col("dt", TFieldType::ftDateTime),
                     Col("big", TFieldType::ftLargeint), Col("memo", TFieldType::ftMemo),
                     Col("f", TFieldType::ftFloat), Col("b", TFieldType::ftString)},
                    {{std::nullopt, "2024-01-15 10:20:30", "12", "long", "1.25", "T"},
                     {"3", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "true"}});
    };
    x.SetSqlText("select * from t");
    x.open();
    EXPECT_EQ(x.fieldbyname("n").AsString(), "");
    EXPECT_EQ(x.fieldbyname("n").AsInteger(), 0);
    EXPECT_EQ(x.fieldbyname("DT").AsString(), "15/01/2024 10:20:30");
    EXPECT_EQ(x.fieldbyname("f").AsFloat(), 1.25);
    EXPECT_TRUE(x.fieldbyname("b").AsBoolean());
    // The field types fold into the letters that Submit and AssignParam take: d for dates, n for
    // numbers, c for text.
    EXPECT_EQ(x.GetFieldType("dt"), "d");
    EXPECT_EQ(x.GetFieldType("big"), "n");
    EXPECT_EQ(x.GetFieldType("memo"), "c");
    TXField& one = x.fieldbyname("n");
    TXField& two = x.fieldbyname("memo");
    EXPECT_NE(&one, &two);  // side by side, each with its own value
    EXPECT_EQ(one.AsString(), "");
    EXPECT_EQ(two.AsString(), "long");
    EXPECT_EQ(x.findfield("memo")->AsString(), x.fieldbyname("memo").AsString());
    EXPECT_EQ(x.findfield("nothere"), nullptr);
    EXPECT_THROW(x.fieldbyname("nothere"), platform::EDatabaseError);
    x.next();
    EXPECT_FALSE(x.eof());
    // A null date reads as 1 January 1900, and a null float as 0.
    EXPECT_EQ(x.fieldbyname("dt").AsDateTime(), platform::EncodeDate(1900, 1, 1));
    EXPECT_EQ(x.fieldbyname("f").AsFloat(), 0);
    // The word true does not count as true, while T in the first row does.
    EXPECT_FALSE(x.fieldbyname("b").AsBoolean());
    x.next();
    EXPECT_TRUE(x.eof());
    x.first();
    EXPECT_EQ(x.fieldbyname("big").AsInteger(), 12);
    EXPECT_EQ(x.Fields().size(), 6u);
}

TEST(XdsQuote, AdoDoublesDbxKeeps) {
    FakeSession a("ado", "ms sql"), d("dbx", "oracle");
    TXDS xa("a", &a.record, &a.gf), xd("d", &d.record, &d.gf);
    // On ado the result is a complete literal; on dbx the text comes back as it is, without even
    // the outer quotes.
    EXPECT_EQ(xa.Quote("O'Brien"), "'O''Brien'");
    EXPECT_EQ(xd.Quote("O'Brien"), "O'Brien");
}

TEST(XdsProcedures, OutputsAsNameValueList) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    s.fake->onCall = [](const std::string&, const std::vector<std::string>&, int n) {
        std::vector<std::string> v{"1", "x"};
        v.resize(static_cast<size_t>(n));
        return v;
    };
    EXPECT_EQ(x.StoredProcExec("MyProc", "a~~b", "a,b"), "a=1~b=x~");
    EXPECT_EQ(s.fake->direct.back(), "call MYPROC(a) outs 2");
    EXPECT_EQ(x.StoredProcExec("p", "", ""), "");
    // The flag is read at the call, not at construction: x exists already, and the name now goes
    // out in lower case instead of upper case.
    s.gf.lowercase_tablenames = true;
    x.StoredProcExec("MyProc", "", "");
    EXPECT_EQ(s.fake->direct.back(), "call myproc() outs 0");
}

TEST(XdsAdo, TimeoutTrace) {
    FakeSession s("ado", "ms sql");
    s.record.dbtimeout = 30;
    TXDS x("x", &s.record, &s.gf);
    x.SetSqlText("update t set a=1");
    x.execsql();
    EXPECT_TRUE(s.Traced("SqlTimeout for Sqlserver : 30\r\n"));
}

// ---- reconnect policy

TEST(XdsPolicy, LostConnectionReconnectsAndRunsAgain) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    int fails = 1;
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // fails counts down: the first call throws at 1, the second finds 0 and returns the row,
        // after one reconnect.
        if (fails-- > 0) throw Lost();
        return Rows({Col("a", TFieldType::ftInteger)}, {{"1"}});
    };
    x.SetSqlText("select a from t");
    x.open();
    EXPECT_EQ(s.reconnects, 1);
    EXPECT_EQ(x.fieldbyname("a").AsInteger(), 1);
}

TEST(XdsPolicy, RetriesAreBoundedAndRaiseTheFirstError) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        throw Lost();
    };
    x.SetSqlText("update t set a=1");
    try {
        x.execsql();
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "server closed the connection unexpectedly");
    }
    EXPECT_EQ(s.reconnects, 3);
    // One first attempt plus one after each of the 3 reconnects makes 4 calls.
    EXPECT_EQ(s.fake->calls.size(), 4u);
}

TEST(XdsPolicy, OtherErrorsAndServicesRaiseAtOnce) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    // A message that mentions a connection is no lost connection.
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        throw db::DbError("ORA-00942: table or view does not exist (communication link)");
    };
    x.SetSqlText("select * from t");
    EXPECT_THROW(x.open(), platform::Exception);
    EXPECT_EQ(s.reconnects, 0);
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        throw Lost();
    };
    // For a service even a flagged loss is raised at once, in open as well as in execsql.
    s.gf.IsService = true;
    EXPECT_THROW(x.open(), platform::Exception);
    EXPECT_THROW(x.execsql(), platform::Exception);
    EXPECT_EQ(s.reconnects, 0);
}

TEST(XdsPolicy, LossInsideTransactionIsNotRetried) {
    FakeSession s("dbx", "oracle");
    TXDS x("x", &s.record, &s.gf);
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        // The work done earlier in the transaction is gone with the connection, so running just
        // this statement again would leave the rest undone. The caller gets a message of its own
        // instead of the server's.
        throw Lost(true);
    };
    x.SetSqlText("update t set a=1");
    try {
        x.execsql();
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "connection lost during transaction");
    }
    EXPECT_EQ(s.reconnects, 0);
    EXPECT_EQ(s.fake->calls.size(), 1u);
}

TEST(XdsPolicy, NetworkIssueOnceForExecsql) {
    FakeSession s("dbx", "oracle");
    s.gf.RaiseErrOnDBReconnect = true;
    TXDS x("x", &s.record, &s.gf);
    // The first execsql uses up one failure: it reconnects but raises the network message and
    // clears the flag. The second meets the other failure, reconnects and runs, hence 2
    // reconnects.
    int fails = 2;
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        if (fails-- > 0) throw Lost();
        return nullptr;
    };
    x.SetSqlText("update t set a=1");
    try {
        x.execsql();
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "Network issue. Please try again.");
    }
    EXPECT_FALSE(s.gf.RaiseErrOnDBReconnect);
    x.execsql();  // fails once more, reconnects and runs
    EXPECT_EQ(s.reconnects, 2);
}

TEST(XdsPolicy, GivingUpRaises) {
    FakeSession s("dbx", "oracle");
    // The scripted reconnect reports failure. One such answer ends the retries, and the message
    // raised carries the original error after the colon.
    s.reconnectAnswer = false;
    TXDS x("x", &s.record, &s.gf);
    s.fake->onQuery = [&](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        throw Lost();
    };
    x.SetSqlText("select 1");
    try {
        x.open();
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(),
                     "The connection to the database was lost and could not be restored: server closed the "
                     "connection unexpectedly");
    }
    EXPECT_EQ(s.reconnects, 1);
    EXPECT_FALSE(x.Active());
}

TEST(XdsPolicy, LowerCasingJudgesTheLowerCasedKind) {
    FakeSession s("dbx", "mysql");
    s.gf.lowercase_tablenames = true;
    TXDS x("x", &s.record, &s.gf);
    x.SetSqlText("UPDATE Stock SET Qty = 'In Stock' WHERE Id = 1");
    x.execsql();
    // The table name is lower-cased, while the columns Qty and Id and the literal keep their case.
    // The leading blank belongs to the statement as sent.
    EXPECT_EQ(s.fake->LastSql(), " UPDATE stock SET Qty = 'In Stock' WHERE Id = 1");
    x.SetSqlText("select * from Stock where a = 'From Here'");
    x.open();
    EXPECT_EQ(s.fake->LastSql(), "select * from stock where a = 'From Here'");
}

TEST(XdsRemote, OperationsRaiseNotSupported) {
    FakeSession s("remote", "");
    s.gf.RemoteLogin = true;
    TXDS x("x", &s.record, &s.gf);
    EXPECT_THROW(x.open(), platform::ENotSupported);
    x.Submit("a", "1", "c");
    EXPECT_THROW(x.insert("t"), platform::ENotSupported);
    EXPECT_THROW(x.DeleteRecord("t", "a=1"), platform::ENotSupported);
    // No statement was set, so there is no list to check index 2 against; a remote session stores
    // the value and type under p2 instead of binding them.
    x.AssignParam(2, "5", "n");
    EXPECT_STREQ(x.pnode.child("p2").child_value(), "5");
    EXPECT_STREQ(x.pnode.child("p2").attribute("type").value(), "n");
}

// A statement's text and its lines agree however it was set: as a copy, taken over, or edited through
// the list once the list was handed out.
TEST(XdsQueryText, TextAndLinesAgree) {
    struct Case {
        const char* given;
        const char* text;
        int lines;
    };
    // CR, LF and CR LF each end a line, and the text is given back with CR LF after its last line
    // too. In the last case the LF and the CR LF after a make an empty line between a and b, 3 in
    // all.
    for (const Case& c :
         {Case{"", "", 0}, Case{"select 1", "select 1\r\n", 1}, Case{"a\r\nb\nc\r", "a\r\nb\r\nc\r\n", 3},
          Case{"a\n\r\nb\r\n", "a\r\n\r\nb\r\n", 3}}) {
        TXQuery copied(nullptr), taken(nullptr);
        const std::string given = c.given;
        copied.SetSqlText(given);
        std::string text = c.given;
        // Moving the string picks the overload that takes the text over, where the const string
        // above is copied; both must end up alike.
        taken.SetSqlText(std::move(text));
        for (TXQuery* q : {&copied, &taken}) {
            EXPECT_EQ(q->SqlText(), c.text) << c.given;
            EXPECT_EQ(q->SQL().Count(), c.lines) << c.given;
            // Asked again because SQL() has handed out the list in between, and the text must
            // still agree with the lines.
            EXPECT_EQ(q->SqlText(), c.text) << c.given;
        }
    }
    TXQuery q(nullptr);
    q.SetSqlText(std::string("select 1"));
    q.SQL().Add("from t");
    EXPECT_EQ(q.SqlText(), "select 1\r\nfrom t\r\n");
    // A new text replaces the lines added through the list, so nothing of the earlier statement is
    // left.
    q.SetSqlText(std::string("select 2"));
    EXPECT_EQ(q.SQL().Count(), 1);
    EXPECT_EQ(q.SqlText(), "select 2\r\n");
}
