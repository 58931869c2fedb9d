#pragma once
// The statements of a save and of an iview run through the service host, counted by the server's own
// statement statistics (PostgreSQL's pg_stat_statements, MariaDB's performance schema) for a login that the
// host alone uses, and the rows the server read for them (PostgreSQL's table counters, MariaDB's rows
// examined): a 3-row save sends as many statements, and they return as many rows, after further calls and
// on tables grown by 100,000 records (its select field's source table among them) as on the first saves,
// and a second growth by as many adds no row that the server reads for it; an iview with a number
// parameter over the grown invoices likewise; a fast form load and record load, which leave a select
// field's list out of their answers, as many statements and rows returned; and the check of a select
// field's value on a save, which reads only the rows of its list that hold the value.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/servicehost/HostIviewServerCases.h"
#include "tests/support/ServerCase.h"

namespace hoststatementtest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
using hostformsavetest::SchemaOwner;

// Statements run, the rows they returned, and the rows the server read from tables for them.
struct StatementCount {
    long long statements = 0, rows = 0, read = 0;
};

// The statistics of the statements run as one login, read through the DBA's connection (whose own
// statements are another login's). PostgreSQL's view comes with its extension, made here when the
// database lacks it and kept: the cases of other programs run beside this one on the same database, and
// one that dropped the extension would take the view from under the others (it goes with the throwaway
// server). Rows read are, on PostgreSQL, the rows its sequential scans and index fetches took from the
// tables of `schema` (every session's, and only the host's run while a step is measured), and on MariaDB
// the rows the login's statements examined.
class StatementStatistics {
public:
    StatementStatistics(SchemaOwner& owner, const std::string& kind, const std::string& schema)
        : owner_(owner), pg_(kind == "postgre"), schema_(schema) {
        if (!pg_) return;
        try {
            owner_.dba->ExecuteDirect("create extension if not exists pg_stat_statements");
        } catch (const std::exception&) {
            // Another case made it at the same moment (a duplicate in the catalogue): it is there.
            if (storeservertest::One(
                    *owner_.dba, "select count(*) from pg_extension where extname = 'pg_stat_statements'") ==
                "0")
                throw;
        }
    }
    StatementStatistics(const StatementStatistics&) = delete;
    StatementStatistics& operator=(const StatementStatistics&) = delete;

    // The totals so far of the owner's statements.
    StatementCount Totals() {
        const std::string user = "'" + owner_.settings.user + "'";
        const std::string sql =
            pg_ ? "select concat(coalesce(sum(calls), 0), ' ', coalesce(sum(rows), 0), ' ', (select "
                  "coalesce(sum(coalesce(seq_tup_read, 0) + coalesce(idx_tup_fetch, 0)), 0) from "
                  "pg_stat_user_tables where schemaname = '" +
                      schema_ +
                      "')) from pg_stat_statements where userid = (select oid from pg_roles where " +
                      "rolname = " + user + ")"
                : "select concat(coalesce(sum(count_star), 0), ' ', coalesce(sum(sum_rows_sent), 0), ' ', "
                  "coalesce(sum(sum_rows_examined), 0)) from "
                  "performance_schema.events_statements_summary_by_user_by_event_name where user = " +
                      user;
        std::istringstream three(storeservertest::One(*owner_.dba, sql));
        StatementCount c;
        three >> c.statements >> c.rows >> c.read;
        return c;
    }
    // How many times the owner's statements whose text holds `part` ran; -1 where the server does not
    // say (MariaDB's summary by user has no texts).
    long long Calls(const std::string& part) {
        if (!pg_) return -1;
        return std::stoll(storeservertest::One(
            *owner_.dba,
            "select coalesce(sum(calls), 0) from pg_stat_statements where userid = (select oid "
            "from pg_roles where rolname = '" +
                owner_.settings.user + "') and query like '%" + part + "%'"));
    }
    // The totals once the host's work after its last answer (the call's teardown) has ended: two reads a
    // tenth of a second apart that agree. With `reads` the rows read are whole too: a PostgreSQL session
    // reports its table counters when it goes idle, but when it reported less than a second before, ten
    // seconds later (the server's idle report interval), so they are read once that has passed.
    StatementCount Settled(bool reads = false) {
        StatementCount last = Totals();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const StatementCount now = Totals();
            if (now.statements == last.statements && now.rows == last.rows && now.read == last.read) {
                if (!reads || !pg_) return now;
                std::this_thread::sleep_for(std::chrono::seconds(11));
                return Totals();
            }
            last = now;
        }
        ADD_FAILURE() << "the statement statistics did not settle";
        return last;
    }
    // What `step` adds to the totals. PostgreSQL forgets its least used statements when it keeps as many
    // as it may (other tests run beside this one on the server), which can take some of the owner's
    // with them: a measure during which it forgot any is taken again.
    template <typename Step>
    StatementCount Of(Step step, bool reads = false) {
        for (int attempt = 0;; ++attempt) {
            const std::string forgotten = Forgotten();
            const StatementCount before = Settled(reads);
            step();
            const StatementCount after = Settled(reads);
            if (Forgotten() == forgotten || attempt == 4)
                return {after.statements - before.statements, after.rows - before.rows,
                        after.read - before.read};
        }
    }

private:
    // How many times PostgreSQL has forgotten statements; MariaDB's summary by user forgets none.
    std::string Forgotten() {
        return pg_ ? storeservertest::One(*owner_.dba, "select dealloc from pg_stat_statements_info") : "";
    }
    SchemaOwner& owner_;
    bool pg_;
    std::string schema_;
};

// The form's tables grown by the invoices numbered `from` to `to` (three lines each, no amount), and the
// connection-slot table and the customers (the source of the customer field's list) by as many rows, as a
// deployment has them after a while: analysed, and on PostgreSQL vacuumed as its autovacuum leaves them
// (the planner reads the rows at the ends of an index to learn a column's range, from the table where
// its pages are not yet marked visible to all: as many more rows read as autovacuum has not reached). The
// definition stamp moves, as every writer of form tables moves it.
inline void Grow(db::IDbConnection& admin, const std::string& kind, int from, int to) {
    const bool pg = kind == "postgre";
    const auto rows = [&](int first, int last) {
        return pg ? " from generate_series(" + std::to_string(first) + ", " + std::to_string(last) + ") g"
                  : " from seq_" + std::to_string(first) + "_to_" + std::to_string(last);
    };
    const std::string invoices = rows(from, to), lines = rows(3 * from - 2, 3 * to);
    const std::string g = pg ? "g" : "seq";
    admin.ExecuteDirect("insert into sinv (sinvid, docno) select -" + g + ", concat('G-', " + g + ")" +
                        invoices);
    admin.ExecuteDirect("insert into sinvdet (sinvdetid, sinvid, item) select -" + g + ", -((" + g +
                        " + 2) " + (pg ? "/" : "div") + " 3), 'line'" + lines);
    admin.ExecuteDirect("insert into connectinfo (connectno, lastnumber, lastupdated) select 5000 + " + g +
                        ", 0, " + (pg ? "now()" : "sysdate()") + invoices);
    admin.ExecuteDirect("insert into customer (customerid, custname) select 1000 + " + g + ", concat('C', " +
                        g + ")" + invoices);
    for (const char* table : {"sinv", "sinvdet", "connectinfo", "customer"})
        admin.ExecuteDirect((pg ? "vacuum analyze " : "analyze table ") + std::string(table));
    testsupport::MoveDefinitionStamp(admin);
}

inline void Grow(InvoiceHost& h, const std::string& kind, int from, int to) {
    Grow(h.bed.db.admin(), kind, from, to);
}

// A call (`call`, after the ones that prepare what later calls reuse) measured on a fresh deployment, after
// its tables grew by 100,000 records and after they grew by as many again: on the grown tables it sends as
// many statements as on the fresh ones, which return as many rows, and the second growth adds no row that
// the server reads for it. (How many rows a fresh deployment's call reads differs by a few from a grown
// one's: the servers read a table of a few rows otherwise than by its index.)
template <typename Call>
void ExpectCallDoesNotGrow(InvoiceHost& h, const std::string& kind, StatementStatistics& statistics,
                           Call call) {
    const StatementCount fresh = statistics.Of(call);
    ASSERT_GT(fresh.statements, 0) << "the server keeps no statement statistics";
    std::vector<StatementCount> grown;
    for (int to : {100000, 200000}) {
        Grow(h, kind, to - 99999, to);
        call();  // the growth's writes move the definition stamp: the first call after them reads
                 // definitions anew
        grown.push_back(statistics.Of(call, true));
    }
    for (const StatementCount& g : grown) {
        EXPECT_EQ(g.statements, fresh.statements) << "on grown tables";
        EXPECT_EQ(g.rows, fresh.rows) << "on grown tables";
    }
    EXPECT_GT(grown[0].read, 0) << "the server counts no rows read";
    // The planner reads the rows at the ends of an index to learn a column's range, and a few more of them
    // where an older snapshot of another session (other tests run beside this one on the server) keeps the
    // vacuum from marking their pages visible to all: a handful of rows, where a read that grew with the
    // tables would read thousands more.
    constexpr long long kPlannerProbeRows = 8;
    EXPECT_NEAR(grown[1].read, grown[0].read, kPlannerProbeRows) << "rows read after the second growth";
}

inline void SaveStatementsDoNotGrow(const testsupport::ServerSettings& s, const std::string& kind) {
    SchemaOwner owner(s, kind);
    InvoiceHost h(owner.settings, kind);
    StatementStatistics statistics(owner, kind, h.bed.db.name());
    const std::string request =
        Data(Header("100"),
             {{"pen", "2", "1.50", "3.00"}, {"ink", "3", "2.00", "6.00"}, {"pad", "1", "4.00", "4.00"}});
    int saves = 0;
    const auto save = [&] {
        ++saves;
        const std::string saved = h.Call("SaveData", "", request);
        EXPECT_NE(saved.find("\"save\": \"success\""), std::string::npos) << saved;
    };
    // The first calls of a pooled connection prepare what later calls reuse.
    save();
    save();
    const StatementCount first = statistics.Of(save);
    for (int i = 0; i < 5; ++i) save();
    const StatementCount later = statistics.Of(save);
    EXPECT_EQ(later.statements, first.statements) << "after further calls";
    EXPECT_EQ(later.rows, first.rows) << "after further calls";
    ExpectCallDoesNotGrow(h, kind, statistics, save);
    // The customer's value is checked by one read of its list's rows a save, sent ahead with the reads
    // of the number's preview and taken from there, not read again.
    if (kind == "postgre") {
        const long long before = statistics.Calls("qo_pick");
        save();
        statistics.Settled();
        EXPECT_EQ(statistics.Calls("qo_pick") - before, 1);
    }
    EXPECT_EQ(h.One("select count(*) from sinv where sinvid > 0"), std::to_string(saves));
}

// An iview over the invoices and their lines with a number parameter compared with the invoice's amount,
// which the deployment indexes as it would a column its iview filters by; the grown invoices have other
// amounts, and each run answers the same lines.
inline void IviewStatementsDoNotGrow(const testsupport::ServerSettings& s, const std::string& kind) {
    SchemaOwner owner(s, kind);
    hostiviewtest::IviewDeployment d(owner.settings, kind);
    d.h.Exec("create index sinv_amount on sinv (amount)");
    hostiviewtest::StoreIview(d);
    StatementStatistics statistics(owner, kind, d.h.bed.db.name());
    const std::string request =
        hostiviewtest::Request(d, "iview=\"sinvlines\" output=\"json\"",
                               "<params><p param=\"minamount\" value=\"50\" datatype=\"n\"/></params>");
    const std::vector<std::string> lines = {
        "subhead|INV/00001|||",         "|INV/00001|pen|2|3.00",          "|INV/00001|ink|3|6.00",
        "stot|Total INV/00001||5|9.00", "subhead|INV/00002|||",           "|INV/00002|pad|4|49.00",
        "|INV/00002|box|1|200.00",      "stot|Total INV/00002||5|249.00", "gtot|Grand Total||10|258.00"};
    const auto run = [&] { EXPECT_EQ(hostiviewtest::PageRows(hostiviewtest::Run(d, request)), lines); };
    run();
    run();
    ExpectCallDoesNotGrow(d.h, kind, statistics, run);
}

// A form load and a record load answer their select field's list whole, every row of it a drop-down item,
// so they read it whole; their fast twins leave the list to the field's paged choices and, on tables grown
// by 100,000 records (customers among them), send as many statements, returning as many rows, and answer
// as on a fresh deployment.
inline void FastLoadsDoNotGrow(const testsupport::ServerSettings& s, const std::string& kind) {
    SchemaOwner owner(s, kind);
    InvoiceHost h(owner.settings, kind);
    StatementStatistics statistics(owner, kind, h.bed.db.name());
    const std::string saved = h.Call("SaveData", "", Data(Header("100"), {{"pen", "2", "1.50", "3.00"}}));
    ASSERT_NE(saved.find("\"save\": \"success\""), std::string::npos) << saved;
    const std::string record = "transid=\"sinv\" recordid=\"" + h.One("select sinvid from sinv") + "\"";
    const std::vector<std::pair<std::string, std::string>> calls = {
        {"FastDoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\""}, {"FastLoadData", record}};
    std::string answer;
    // A call that meets a pooled connection first prepares what later calls on it reuse, and which
    // connection a call gets depends on how soon the one before it was handed back: the count of a call
    // is the least of three.
    const auto steady = [&](const std::function<void()>& call) {
        StatementCount least = statistics.Of(call);
        for (int i = 0; i < 2; ++i) {
            const StatementCount again = statistics.Of(call);
            if (again.statements < least.statements) least = again;
        }
        return least;
    };
    std::vector<std::string> fresh;
    std::vector<StatementCount> counts;
    for (const auto& c : calls) {
        const auto call = [&] { answer = h.Call(c.first, c.second); };
        call();
        call();
        counts.push_back(steady(call));
        fresh.push_back(answer);
    }
    Grow(h, kind, 1, 100000);
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].first);
        const auto call = [&] { answer = h.Call(calls[i].first, calls[i].second); };
        call();
        const StatementCount grown = steady(call);
        EXPECT_EQ(grown.statements, counts[i].statements);
        EXPECT_EQ(grown.rows, counts[i].rows);
        EXPECT_EQ(answer, fresh[i]);
    }
    const std::string whole = h.Call("DoFormLoad", "recordid=\"0\" transid=\"sinv\" act=\"open\"");
    size_t items = 0;
    for (size_t at = whole.find("\"t\":\"dv\""); at != std::string::npos;
         at = whole.find("\"t\":\"dv\"", at + 1))
        ++items;
    EXPECT_EQ(items, 100001u);  // Acme and the grown customers
}

// The invoice form with its customer field a name picked from a list of ids and names (searched in the
// names), without the id kept.
inline std::string NamedCustomerForm() {
    std::string form = hostformsavetest::InvoiceForm();
    const std::string list = "<a22>select custname from customer</a22>", keyed = "<a17>True</a17>";
    const size_t at = form.find(list);
    const size_t key = at == std::string::npos ? at : form.find(keyed, at);
    if (key == std::string::npos || form.find("</customer>", at) < key) return {};
    form.erase(key, keyed.size());
    form.replace(at, list.size(), "<a22>select customerid, custname from customer</a22>");
    return form;
}

// A select field's value checked on a save against the rows of its list that hold it, among thousands of
// other names: a listed name in another case is saved as the list writes it, a name the list lacks is
// refused and nothing is saved, also one with a character its column's character set lacks.
inline void SelectValueCheckedOnSave(const testsupport::ServerSettings& s, const std::string& kind) {
    const std::string form = NamedCustomerForm();
    ASSERT_FALSE(form.empty()) << "the invoice form's customer field changed";
    InvoiceHost h(s, kind, "", form);
    // On MariaDB the customers' names as a server at its defaults keeps them: latin1, compared
    // case-insensitively by the column's collation (the connection's values come in utf8mb4).
    if (kind != "postgre") h.Exec("alter table customer convert to character set latin1");
    h.Exec(kind == "postgre"
               ? "insert into customer (customerid, custname) select 1000 + g, concat('C', g) from "
                 "generate_series(1, 3000) g"
               : "insert into customer (customerid, custname) select 1000 + seq, concat('C', seq) from "
                 "seq_1_to_3000");
    struct Case {
        const char *sent, *saved, *refusal;
    };
    for (const Case& c : {Case{"acme", "Acme", ""}, Case{"C2999", "C2999", ""},
                          Case{"Nobody", "", "Invalid selection ^^dqNobody^^dq in Customer^^dq"},
                          Case{"Acme\u4e2d", "", "Invalid selection ^^dqAcme\u4e2d^^dq in Customer^^dq"}}) {
        SCOPED_TRACE(c.sent);
        std::string header = platform::StringReplace(Header("10"), "<customer id=\"55\">Acme</customer>",
                                                     std::string("<customer>") + c.sent + "</customer>");
        const std::string before = h.One("select count(*) from sinv");
        const std::string answer = h.Call("SaveData", "", Data(header, {{"pen", "1", "1.00", "1.00"}}));
        if (*c.refusal) {
            EXPECT_NE(answer.find(c.refusal), std::string::npos) << answer;
            EXPECT_EQ(h.One("select count(*) from sinv"), before);
            continue;
        }
        EXPECT_NE(answer.find("\"save\": \"success\""), std::string::npos) << answer;
        EXPECT_EQ(h.One("select customer from sinv where sinvid = (select max(sinvid) from sinv)"), c.saved);
    }
}

}  // namespace hoststatementtest

#define QO_HOST_STATEMENT_COUNT_SERVER_CASES(Suite, server, kind)                    \
    QO_SERVER_CASES(Suite, server, kind, hoststatementtest, SaveStatementsDoNotGrow, \
                    IviewStatementsDoNotGrow, FastLoadsDoNotGrow, SelectValueCheckedOnSave)
