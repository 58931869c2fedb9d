// The dataset against a real PostgreSQL server through the libpq driver: the cases of every server, and
// what only PostgreSQL has (the server's own date texts, the savepoint guard of a transaction after a failed
// statement, statements sent ahead in pipeline mode).
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/DateTime.h"
#include "platform/DateTimeParts.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "tests/data/XdsServerCases.h"

namespace {

class XdsPgTest : public xdsserver::XdsServerTest {
protected:
    XdsPgTest() : XdsServerTest(xdsserver::kPg) {}
};

}  // namespace

QO_XDS_SERVER_CASES(XdsPgTest)

// Date, time and timestamp columns show what the formatter writes for the moment of the server's text,
// under several process settings (the fixed forms and one that is not), over years, leap days, midnight
// and fractions. PostgreSQL only: the moments are made by its series and intervals and compared with its own
// text of each value; MariaDB's column reads are ColumnReadsOfBothProtocolsAgree.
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

// Statements guarded inside a transaction do not nest their savepoints: after many statements on every
// guarded road, a failure still undoes only its own statement, and the transaction holds at most one
// savepoint "a". PostgreSQL only: a failed statement aborts the transaction there, so the driver guards
// each statement of one with a savepoint; MariaDB's transactions go on after a failure unguarded.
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

// Datasets sent ahead reach the server before they are run, and then answer as when run alone; a buffered
// dataset among them keeps every one of them for its own run. PostgreSQL only: libpq's pipeline sends
// them; the MariaDB driver sends only reads without parameters ahead, and runs the others when asked.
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

// Rows held back in a transaction go with their values as parameters, each converting as its literal in the
// statement would: a number into an integer column rounded, an empty number 0, an empty text or date null,
// quotes, placeholders and other characters as written; a number that is no plain number is written in.
// Rows of the same columns share one prepared text. A row refused for a value fails as the row written at
// once does. PostgreSQL only: MariaDB's held rows are parameterised writes.
TEST_F(XdsPgTest, HeldBackRowsEndAsRowsWrittenAtOnce) {
    Exec(
        "create table conv (id int, i int, n numeric(10,2), f float8, v varchar(8), t text, ts timestamp, "
        "s smallint, c int)");
    const char* columns[] = {"i", "n", "f", "v", "t", "ts", "s", "c"};
    const char* types = "nnnccdnc";
    const std::vector<std::vector<std::string>> rows = {
        {"12.5", "3.14159", "0.1", "it's", "x:y ''z", "01/02/2020 10:11:12", "7", "42"},
        {"", "", "", "", "", "", "", ""},
        {"-3", "1e3", "-2.5E-3", "\xc3\x84\xc3\x96", "$1 :v1 ?", "31/12/1999 23:59:59", "-1", "-8"},
        {"+4", ".5", "5.", "a", "b", "29/02/2024 00:00:00", "32767", "0"},
        {" 5", "1", "1", "a", "b", "", "1", "1"},  // no plain number: written in
    };
    // Written held back (`held`) or at once, as row `id`: the error of a refused write, or "".
    const auto write = [&](int id, const std::vector<std::string>& values, bool held) {
        TXDS x("x", &record_, &gf_);
        record_.dbx->StartTransaction();
        x.DeferInserts = held;
        x.Submit("id", std::to_string(id), "n");
        for (size_t k = 0; k < values.size(); ++k) x.Submit(columns[k], values[k], std::string(1, types[k]));
        std::string error;
        try {
            x.insert("conv");
            x.WriteDeferred();
            record_.dbx->Commit();
        } catch (const std::exception& e) {
            error = e.what();
            record_.dbx->Rollback();
        }
        return error;
    };
    const auto stored = [&](int id) {
        const auto r = admin_->QueryDirect(
            "select coalesce(i::text, '-'), coalesce(n::text, '-'), "
            "coalesce(f::text, '-'), coalesce(v, '-'), coalesce(t, '-'), "
            "coalesce(ts::text, '-'), coalesce(s::text, '-'), "
            "coalesce(c::text, '-') from " +
            scratch_ + ".conv where id = " + std::to_string(id));
        std::string row;
        for (int64_t r0 = 0; r0 < r->RowCount(); ++r0)
            for (int c = 0; c < 8; ++c) row += std::string(r->Value(r0, c)) + "|";
        return row;
    };
    for (size_t k = 0; k < rows.size(); ++k) {
        SCOPED_TRACE(k);
        const int id = static_cast<int>(k) + 1;
        EXPECT_EQ(write(id, rows[k], true), "");
        EXPECT_EQ(write(100 + id, rows[k], false), "");
        EXPECT_EQ(stored(id), stored(100 + id));
        EXPECT_NE(stored(id), "");
    }
    EXPECT_EQ(stored(2), "0|0.00|0|-|-|-|0|-|");
    const auto prepared = record_.dbx->QueryDirect(
        "select count(*) from pg_prepared_statements where statement like 'insert into conv%'");
    EXPECT_EQ(std::string(prepared->Value(0, 0)), "1");
    // refused: a value too long, a text that is no number, a number out of the column's range
    const std::vector<std::vector<std::string>> refused = {
        {"1", "1", "1", "too long!", "", "", "", ""},
        {"1", "1", "1", "", "", "", "", "x"},
        {"1", "1", "1", "", "", "", "40000", ""},
    };
    for (size_t k = 0; k < refused.size(); ++k) {
        SCOPED_TRACE("refused " + std::to_string(k));
        const std::string held = write(200, refused[k], true);
        EXPECT_NE(held, "");
        EXPECT_EQ(held, write(201, refused[k], false));
        EXPECT_EQ(stored(200) + stored(201), "");
    }
}
