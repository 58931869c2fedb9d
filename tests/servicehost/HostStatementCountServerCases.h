#pragma once
// The statements of a save through the service host, counted by the server's own statement statistics
// (PostgreSQL's pg_stat_statements, MariaDB's performance schema) for a login that the host alone uses:
// a 3-row save sends as many statements, and they return as many rows, after further calls and on
// tables grown by thousands of records (its select field's source table among them) as on the first
// saves; and the check of a select field's value on a save, which reads only the rows of its list that
// hold the value.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/ServerCase.h"

namespace hoststatementtest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
using hostformsavetest::SchemaOwner;

struct StatementCount {
    long long statements = 0, rows = 0;
};

// The statistics of the statements run as one login, read through the DBA's connection (whose own
// statements are another login's). PostgreSQL's view comes with its extension, made here when the
// database lacks it and dropped again at the end.
class StatementStatistics {
public:
    StatementStatistics(SchemaOwner& owner, const std::string& kind) : owner_(owner), pg_(kind == "postgre") {
        if (!pg_) return;
        made_ =
            storeservertest::One(
                *owner_.dba, "select count(*) from pg_extension where extname = 'pg_stat_statements'") == "0";
        if (made_) owner_.dba->ExecuteDirect("create extension pg_stat_statements");
    }
    ~StatementStatistics() {
        try {
            if (made_) owner_.dba->ExecuteDirect("drop extension pg_stat_statements");
        } catch (const std::exception&) {
            // The extension goes with the throwaway server.
        }
    }
    StatementStatistics(const StatementStatistics&) = delete;
    StatementStatistics& operator=(const StatementStatistics&) = delete;

    // The totals so far of the owner's statements.
    StatementCount Totals() {
        const std::string user = "'" + owner_.settings.user + "'";
        const std::string sql =
            pg_ ? "select concat(coalesce(sum(calls), 0), ' ', coalesce(sum(rows), 0)) from "
                  "pg_stat_statements "
                  "where userid = (select oid from pg_roles where rolname = " +
                      user + ")"
                : "select concat(coalesce(sum(count_star), 0), ' ', coalesce(sum(sum_rows_sent), 0)) from "
                  "performance_schema.events_statements_summary_by_user_by_event_name where user = " +
                      user;
        const std::string both = storeservertest::One(*owner_.dba, sql);
        const size_t space = both.find(' ');
        return {std::stoll(both.substr(0, space)), std::stoll(both.substr(space + 1))};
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
    // tenth of a second apart that agree.
    StatementCount Settled() {
        StatementCount last = Totals();
        for (int i = 0; i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const StatementCount now = Totals();
            if (now.statements == last.statements && now.rows == last.rows) return now;
            last = now;
        }
        ADD_FAILURE() << "the statement statistics did not settle";
        return last;
    }
    // What `step` adds to the totals. PostgreSQL forgets its least used statements when it keeps as many
    // as it may (other tests run beside this one on the server), which can take some of the owner's
    // with them: a measure during which it forgot any is taken again.
    template <typename Step>
    StatementCount Of(Step step) {
        for (int attempt = 0;; ++attempt) {
            const std::string forgotten = Forgotten();
            const StatementCount before = Settled();
            step();
            const StatementCount after = Settled();
            if (Forgotten() == forgotten || attempt == 4)
                return {after.statements - before.statements, after.rows - before.rows};
        }
    }

private:
    // How many times PostgreSQL has forgotten statements; MariaDB's summary by user forgets none.
    std::string Forgotten() {
        return pg_ ? storeservertest::One(*owner_.dba, "select dealloc from pg_stat_statements_info") : "";
    }
    SchemaOwner& owner_;
    bool pg_;
    bool made_ = false;
};

// The form's tables grown by `records` invoices of three lines, and the connection-slot table and the
// customers (the source of the customer field's list) by as many rows, as a deployment has them after a
// while.
inline void Grow(InvoiceHost& h, const std::string& kind, int records) {
    const bool pg = kind == "postgre";
    const std::string n = std::to_string(records), lines = std::to_string(records * 3);
    const std::string from = pg ? " from generate_series(1, " : " from seq_1_to_";
    const std::string to = pg ? ") g" : "";
    const std::string g = pg ? "g" : "seq";
    h.Exec("insert into sinv (sinvid, docno) select -" + g + ", concat('G-', " + g + ")" + from + n + to);
    h.Exec("insert into sinvdet (sinvdetid, sinvid, item) select -" + g + ", -((" + g + " + 2) " +
           (pg ? "/" : "div") + " 3), 'line'" + from + lines + to);
    h.Exec("insert into connectinfo (connectno, lastnumber, lastupdated) select 5000 + " + g + ", 0, " +
           (pg ? "now()" : "sysdate()") + from + n + to);
    h.Exec("insert into customer (customerid, custname) select 1000 + " + g + ", concat('C', " + g + ")" +
           from + n + to);
    for (const char* table : {"sinv", "sinvdet", "connectinfo", "customer"})
        h.Exec((pg ? "analyze " : "analyze table ") + std::string(table));
}

inline void SaveStatementsDoNotGrow(const testsupport::ServerSettings& s, const std::string& kind) {
    SchemaOwner owner(s, kind);
    StatementStatistics statistics(owner, kind);
    InvoiceHost h(owner.settings, kind);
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
    ASSERT_GT(first.statements, 0) << "the server keeps no statement statistics";
    for (int i = 0; i < 5; ++i) save();
    const StatementCount later = statistics.Of(save);
    Grow(h, kind, 2000);
    save();  // the growth's writes move the definition stamp: the first save after them reads definitions
             // anew
    const StatementCount grown = statistics.Of(save);

    EXPECT_EQ(later.statements, first.statements) << "after further calls";
    EXPECT_EQ(later.rows, first.rows) << "after further calls";
    EXPECT_EQ(grown.statements, first.statements) << "on grown tables";
    EXPECT_EQ(grown.rows, first.rows) << "on grown tables";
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
// refused and nothing is saved.
inline void SelectValueCheckedOnSave(const testsupport::ServerSettings& s, const std::string& kind) {
    const std::string form = NamedCustomerForm();
    ASSERT_FALSE(form.empty()) << "the invoice form's customer field changed";
    InvoiceHost h(s, kind, "", form);
    h.Exec(kind == "postgre"
               ? "insert into customer (customerid, custname) select 1000 + g, concat('C', g) from "
                 "generate_series(1, 3000) g"
               : "insert into customer (customerid, custname) select 1000 + seq, concat('C', seq) from "
                 "seq_1_to_3000");
    struct Case {
        const char *sent, *saved, *refusal;
    };
    for (const Case& c : {Case{"acme", "Acme", ""}, Case{"C2999", "C2999", ""},
                          Case{"Nobody", "", "Invalid selection ^^dqNobody^^dq in Customer^^dq"}}) {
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

#define QO_HOST_STATEMENT_COUNT_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, hoststatementtest, SaveStatementsDoNotGrow, SelectValueCheckedOnSave)
