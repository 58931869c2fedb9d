#pragma once
// Saves of several sessions at once, each session on its own connection and thread, written once and run on
// each server. Every case is repeated for a number of rounds (QO_CONCURRENCY_ROUNDS, default 20) so that an
// interleaving that breaks it shows, and its outcome is compared with the same work done one session after
// the other. A transaction the server ends as a deadlock victim is retried (and counted), never left as a
// silent wrong row.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "dataexchange/uImport.h"
#include "foundation/DbKinds.h"
#include "models/StructDefCache.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/MDMapServerCases.h"
#include "tests/transactions/ProvideLinkServerCases.h"

namespace concurrencytest {

using storeservertest::Client;
using storeservertest::Column;
using storeservertest::One;

inline int Rounds() {
    const char* text = std::getenv("QO_CONCURRENCY_ROUNDS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 20;
}

// Whether a failure is the server ending the transaction to break a deadlock (or a serialisation failure).
inline bool IsDeadlock(const std::exception& e) {
    if (const auto* d = dynamic_cast<const db::DbError*>(&e))
        return d->Code() == 1213 || d->SqlState() == "40P01" || d->SqlState() == "40001";
    const std::string text = platform::LowerCase(e.what());
    return text.find("deadlock") != std::string::npos;
}

// Runs work(0) ... work(n - 1) on n threads released together; answers the failures, one text each.
inline std::vector<std::string> RunTogether(int n, const std::function<void(int)>& work) {
    std::atomic<int> ready{0};
    std::mutex m;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < n) std::this_thread::yield();
            try {
                work(i);
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(m);
                failures.push_back("session " + std::to_string(i) + ": " + e.what());
            }
        });
    for (std::thread& t : threads) t.join();
    return failures;
}

// Runs `attempt` again (at most twelve times in all) when the server ended its transaction as a deadlock
// victim, after a random pause that grows with the attempts, as a client that retries does; counts the
// retries.
inline void RetriedOnDeadlock(std::atomic<int>& retries, const std::function<void()>& attempt) {
    std::minstd_rand random(static_cast<unsigned>(std::hash<std::thread::id>()(std::this_thread::get_id())));
    for (int n = 1;; ++n) {
        try {
            attempt();
            return;
        } catch (const std::exception& e) {
            if (std::getenv("QO_CONCURRENCY_TRACE")) std::fprintf(stderr, "attempt %d: %s\n", n, e.what());
            if (!IsDeadlock(e) || n == 12) throw;
            retries.fetch_add(1);
            const unsigned most = std::min(50u << std::min(n, 5), 1000u);
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % most));
        }
    }
}

// One transaction of a session: `work` between start and commit, rolled back on failure.
inline void Transaction(TDBManager& dbm, std::atomic<int>& retries, const std::function<void()>& work) {
    RetriedOnDeadlock(retries, [&] {
        dbm.StartTransaction("app1");
        try {
            work();
            dbm.Commit("app1");
        } catch (...) {
            dbm.RollBack("app1");
            throw;
        }
    });
}

inline void ReportRetries(const std::atomic<int>& retries) {
    if (retries.load() > 0)
        ::testing::Test::RecordProperty("deadlock_retries", std::to_string(retries.load()));
}

// How the second of two overlapping transactions went.
struct SecondRun {
    bool waited = false;  // it was still running when the first committed: it waited for a lock
    std::string failure;  // "" when it committed
};

// Runs `first` in a transaction of its own session and keeps it open while `second` runs on another thread
// in a transaction of its session, gives `second` half a second, then commits the first.
inline SecondRun SecondWhileFirstOpen(TDBManager& firstDbm, const std::function<void()>& first,
                                      TDBManager& secondDbm, const std::function<void()>& second) {
    firstDbm.StartTransaction("app1");
    first();
    SecondRun run;
    std::atomic<bool> done{false};
    std::thread other([&] {
        try {
            secondDbm.StartTransaction("app1");
            try {
                second();
                secondDbm.Commit("app1");
            } catch (...) {
                secondDbm.RollBack("app1");
                throw;
            }
        } catch (const std::exception& e) {
            run.failure = e.what();
        }
        done = true;
    });
    for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    run.waited = !done;
    firstDbm.Commit("app1");
    other.join();
    return run;
}

// ---- trees -----------------------------------------------------------------------------------------

struct TreeSession : Client {
    TreeSession(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : Client(db, kind, password, storetest::Form()) {
        tree.DBM = session.dbm.get();
        tree.qop = provider.get();
        tree.TreeTable = "acctree";
        tree.TreeLink = "acctreelink";
    }
    // A node added as the controller's save adds it: the duplicate check, then the insert.
    void Add(const std::string& name, long parent, long id) {
        if (tree.duplicate(platform::LowerCase(name), static_cast<double>(parent)))
            throw platform::Exception("Unable to Create Node");
        tree.TreeAdd(name, "i", "sinv", "sinv", "docno", static_cast<double>(parent), static_cast<double>(id),
                     static_cast<double>(id + 1000));
    }
    TTreeObj tree;
};

// Name, order and level of every node, in tree order ("Top:1:1").
inline std::vector<std::string> TreeRows(db::IDbConnection& a) {
    std::vector<std::string> out;
    for (const mdmapservertest::Node& n : mdmapservertest::ReadTree(a, "acctree"))
        out.push_back(n.name + ":" + std::to_string(n.order) + ":" + std::to_string(n.level));
    return out;
}

// The name of every node's parent ("" for a top-level node), by node name.
inline std::map<std::string, std::string> ParentNames(db::IDbConnection& a) {
    std::map<std::string, std::string> out;
    auto r = a.Query("select a.name, b.name from acctree a left join acctree b on b.treeid = a.parent", {});
    for (int64_t i = 0; i < r->RowCount(); ++i)
        out[std::string(r->Value(i, 0))] = r->IsNull(i, 1) ? "" : std::string(r->Value(i, 1));
    return out;
}

// A fresh schema with the tree tables and `n` tree sessions on it.
struct TreeSchema {
    TreeSchema(const testsupport::ServerSettings& s, const std::string& kind, int n) : db(s, kind) {
        storeservertest::MakeTables(db, kind, s.password, storetest::Form());
        mdmapservertest::MakeTreeTables(db.admin(), "acc");
        for (int i = 0; i < n; ++i) sessions.push_back(std::make_unique<TreeSession>(db, kind, s.password));
    }
    TreeSession& operator[](int i) { return *sessions[static_cast<size_t>(i)]; }
    dbmtest::TestDb db;
    std::vector<std::unique_ptr<TreeSession>> sessions;
};

// Session A adds a child under Top and keeps its transaction open; session B adds a top-level node, which
// waits on the tree's lock until A commits. B's insert must count A's node.
inline void TreeInsertWaitsForTheOtherSave(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeTreeTables(a, "acc");
    TreeSession first(db, kind, s.password), second(db, kind, s.password);
    first.Add("Top", 0, 1);
    first.Add("c", 1, 2);

    TDBManager& dbm = *first.session.dbm;
    dbm.StartTransaction("app1");
    first.Add("d", 1, 4);
    std::string failure;
    std::atomic<bool> checked{false}, added{false}, failed{false};
    std::thread other([&] {
        try {
            TDBManager& otherDbm = *second.session.dbm;
            otherDbm.StartTransaction("app1");
            // the duplicate check reads the tree before the lock is asked for
            if (second.tree.duplicate("z", 0)) throw platform::Exception("Unable to Create Node");
            checked = true;
            second.tree.TreeAdd("Z", "i", "sinv", "sinv", "docno", 0, 3, 1003);
            added = true;
            otherDbm.Commit("app1");
        } catch (const std::exception& e) {
            failure = e.what();
            failed = true;
        }
    });
    while (!checked && !failed) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const bool waited = !added;
    dbm.Commit("app1");
    other.join();
    EXPECT_TRUE(waited) << "the second save did not wait for the first";
    EXPECT_EQ(failure, "");
    EXPECT_EQ(TreeRows(a), (std::vector<std::string>{"Top:1:1", "c:2:2", "d:3:2", "Z:4:1"}));
    mdmapservertest::ExpectTreeInvariants(a, "acc", "two sessions");
}

// Session A changes the tree and keeps its transaction open; session B's change waits on the tree's lock
// until A commits, and then works from the tree as A left it, not as B first read it. Cases: B removes the
// third of four top-level nodes after A removed the first (B closes the gap where its node then stands);
// B moves X in front of its first sibling after A gave X a child (a node with children is not moved: B
// fails and the child stays directly after X); B adds a child under a node that A removed (a parent no node
// carries: the node stands at top level after the last node).
inline void TreeChangesWaitForTheOtherSave(const testsupport::ServerSettings& s, const std::string& kind) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, long>> nodes;  // name and parent id; ids count from 1
        std::function<void(TreeSession&)> first, second;
        std::string failure;
        std::vector<std::string> rows;
        bool strayParent = false;  // a node is left under a parent id no node carries
    };
    const Case cases[] = {
        {"two removals",
         {{"A1", 0}, {"A2", 0}, {"A3", 0}, {"A4", 0}},
         [](TreeSession& t) { t.tree.TreeDel(0, 0, 1001); },
         [](TreeSession& t) { t.tree.TreeDel(0, 0, 1003); },
         "",
         {"A2:1:1", "A4:2:1"}},
        {"a move after a child insert",
         {{"P1", 0}, {"X", 0}, {"P3", 0}},
         [](TreeSession& t) { t.Add("c", 2, 4); },
         [](TreeSession& t) { t.tree.SortN("X", "P1", 2, 0, "Root", ""); },
         "Unable to move Node. Children Exists",
         {"P1:1:1", "X:2:1", "c:3:2", "P3:4:1"}},
        {"an insert under a parent being removed",
         {{"P1", 0}, {"P", 0}, {"Q", 0}},
         [](TreeSession& t) { t.tree.TreeDel(0, 0, 1002); },
         [](TreeSession& t) { t.Add("c", 2, 4); },
         "",
         {"P1:1:1", "Q:2:1", "c:3:1"},
         true},
    };
    for (const Case& c : cases) {
        TreeSchema tree(s, kind, 2);
        db::IDbConnection& a = tree.db.admin();
        TreeSession &first = tree[0], &second = tree[1];
        long id = 0;
        for (const auto& [name, parent] : c.nodes) first.Add(name, parent, ++id);
        const SecondRun run = SecondWhileFirstOpen(
            *first.session.dbm, [&] { c.first(first); }, *second.session.dbm, [&] { c.second(second); });
        EXPECT_TRUE(run.waited) << c.name << ": the second save did not wait for the first";
        EXPECT_EQ(run.failure, c.failure) << c.name;
        EXPECT_EQ(TreeRows(a), c.rows) << c.name;
        if (c.strayParent)
            EXPECT_EQ(mdmapservertest::ReadLinks(a, "acctreelink"),
                      (std::set<std::pair<long, long>>{{2, 4}}));
        else
            mdmapservertest::ExpectTreeInvariants(a, "acc", c.name);
    }
}

// Rounds of sessions that each add a node under a parent picked from the tree as it stood before the round
// (the same parent for several sessions now and then, and top-level nodes); after every round the tree
// keeps its invariants and holds exactly the nodes asked for, under the parents asked for: what the same
// inserts made one after the other give.
inline void TreeInsertsOfManySessions(const testsupport::ServerSettings& s, const std::string& kind) {
    constexpr int kSessions = 4;
    TreeSchema sessions(s, kind, kSessions);
    db::IDbConnection& a = sessions.db.admin();
    sessions[0].Add("Root", 0, 1);
    std::map<std::string, std::string> parentOf = {{"Root", ""}};
    std::vector<std::pair<long, std::string>> nodes = {{1, "Root"}};
    long nextId = 2;
    std::atomic<int> retries{0};
    unsigned seed = 17;
    const auto random = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < Rounds(); ++round) {
        struct Insert {
            std::string name;
            long parent, id;
        };
        std::vector<Insert> inserts;
        for (int i = 0; i < kSessions; ++i) {
            // one pick in (n + 1) is a top-level node; the second session shares the first one's parent
            const unsigned pick = random() % (nodes.size() + 1);
            long parent = pick < nodes.size() ? nodes[pick].first : 0;
            if (i == 1 && inserts[0].parent != 0) parent = inserts[0].parent;
            inserts.push_back({"R" + std::to_string(round) + "s" + std::to_string(i), parent, nextId++});
        }
        const std::vector<std::string> failures = RunTogether(kSessions, [&](int i) {
            TreeSession& t = sessions[i];
            const Insert& in = inserts[static_cast<size_t>(i)];
            Transaction(*t.session.dbm, retries, [&] { t.Add(in.name, in.parent, in.id); });
        });
        ASSERT_EQ(failures, std::vector<std::string>{}) << "round " << round;
        for (const Insert& in : inserts) {
            const auto parent =
                std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.first == in.parent; });
            parentOf[in.name] = parent == nodes.end() ? "" : parent->second;
            nodes.push_back({in.id, in.name});
        }
        mdmapservertest::ExpectTreeInvariants(a, "acc", "round " + std::to_string(round));
        if (::testing::Test::HasFatalFailure()) return;
        ASSERT_EQ(ParentNames(a), parentOf) << "round " << round;
    }
    ReportRetries(retries);
}

// Rounds of sessions that each add a node, remove a leaf or move a leaf in front of a sibling, the targets
// of one round apart from each other (no node is removed or moved while another session gives it a child):
// after every round the tree keeps its invariants and holds exactly the nodes left, under their parents.
inline void TreeMovesAndDeletesOfManySessions(const testsupport::ServerSettings& s, const std::string& kind) {
    constexpr int kSessions = 4;
    TreeSchema sessions(s, kind, kSessions);
    db::IDbConnection& a = sessions.db.admin();
    struct Node {
        std::string name;
        long parent;
    };
    std::map<long, Node> nodes;  // by id
    long nextId = 1;
    for (const long parent : {0L, 0L, 1L, 1L, 0L, 3L, 2L, 0L}) {
        const long id = nextId++;
        nodes[id] = {"N" + std::to_string(id), parent};
        sessions[0].Add(nodes[id].name, parent, id);
    }
    const auto nameOf = [&](long id) { return id == 0 ? std::string("Root") : nodes.at(id).name; };
    const auto isLeaf = [&](long id) {
        return std::none_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n.second.parent == id; });
    };
    std::atomic<int> retries{0};
    std::minstd_rand random(23);
    for (int round = 0; round < Rounds(); ++round) {
        struct Step {
            char what;  // 'a'dd, 'd'elete, 'm'ove
            long id, parent, target;
        };
        std::vector<Step> steps;
        std::set<long> busy;  // nodes removed, moved, moved before or given a child in this round
        const auto pick = [&](auto&& fits) -> long {
            std::vector<long> candidates;
            for (const auto& [id, n] : nodes)
                if (!busy.count(id) && fits(id)) candidates.push_back(id);
            return candidates.empty() ? -1 : candidates[random() % candidates.size()];
        };
        for (int i = 0; i < kSessions; ++i) {
            const unsigned what = random() % 3;
            long leaf = what == 0 ? -1 : pick([&](long id) { return isLeaf(id); });
            long sibling = -1;
            if (leaf > 0 && what == 2)
                sibling =
                    pick([&](long id) { return id != leaf && nodes.at(id).parent == nodes.at(leaf).parent; });
            if (what == 1 && leaf > 0) {
                steps.push_back({'d', leaf, nodes.at(leaf).parent, 0});
                busy.insert(leaf);
            } else if (what == 2 && leaf > 0 && sibling > 0) {
                steps.push_back({'m', leaf, nodes.at(leaf).parent, sibling});
                busy.insert({leaf, sibling});
            } else {
                const long parent = random() % 4 == 0 ? 0 : pick([](long) { return true; });
                steps.push_back({'a', nextId++, std::max(parent, 0L), 0});
                if (parent > 0) busy.insert(parent);
            }
        }
        const std::vector<std::string> failures = RunTogether(kSessions, [&](int i) {
            TreeSession& t = sessions[i];
            const Step& st = steps[static_cast<size_t>(i)];
            Transaction(*t.session.dbm, retries, [&] {
                if (st.what == 'a')
                    t.Add("N" + std::to_string(st.id), st.parent, st.id);
                else if (st.what == 'd')
                    t.tree.TreeDel(0, 0, static_cast<double>(st.id + 1000));
                else
                    t.tree.SortN(nameOf(st.id), nameOf(st.target), static_cast<double>(st.id),
                                 static_cast<double>(st.parent), nameOf(st.parent), "");
            });
        });
        ASSERT_EQ(failures, std::vector<std::string>{}) << "round " << round;
        for (const Step& st : steps) {
            if (st.what == 'a') nodes[st.id] = {"N" + std::to_string(st.id), st.parent};
            if (st.what == 'd') nodes.erase(st.id);
        }
        mdmapservertest::ExpectTreeInvariants(a, "acc", "round " + std::to_string(round));
        if (::testing::Test::HasFatalFailure()) return;
        std::map<std::string, std::string> expected;
        for (const auto& [id, n] : nodes) expected[n.name] = n.parent == 0 ? "" : nameOf(n.parent);
        ASSERT_EQ(ParentNames(a), expected) << "round " << round;
    }
    ReportRetries(retries);
}

// ---- auto numbers ------------------------------------------------------------------------------------

// Sessions saving new records of one number series at once: every number once, no gap, the series as the
// same saves one after the other give it.
inline void AutoNumbersOfOneSeries(const testsupport::ServerSettings& s, const std::string& kind) {
    constexpr int kSessions = 4;
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::NumberedForm());
    storeservertest::SequenceRow(db.admin(), "INV/", "T", 1, 5);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kSessions; ++i)
        clients.push_back(std::make_unique<Client>(db, kind, s.password, storetest::NumberedForm()));
    std::atomic<int> retries{0};
    const int rounds = Rounds();
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::string> failures = RunTogether(kSessions, [&](int i) {
            Client& c = *clients[static_cast<size_t>(i)];
            RetriedOnDeadlock(retries, [&] {
                c.FillNew(1);
                c.Save();
            });
        });
        ASSERT_EQ(failures, std::vector<std::string>{}) << "round " << round;
    }
    const std::vector<std::string> numbers = Column(db.admin(), "select docno from sinv order by docno");
    std::vector<std::string> series;
    for (int i = 1; i <= rounds * kSessions; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "INV/%05d", i);
        series.push_back(text);
    }
    EXPECT_EQ(numbers, series);
    EXPECT_EQ(One(db.admin(), "select lastno from sequence"), std::to_string(rounds * kSessions + 1));
    ReportRetries(retries);
}

// ---- postings into one target ------------------------------------------------------------------------

// The master rows the invoice form's maps write: stock per item, invoices per customer, sales per item.
inline std::vector<std::string> MasterRows(db::IDbConnection& a) {
    std::vector<std::string> out = mdmapservertest::Stock(a);
    for (const std::string& count : Column(a, "select invoices from customer order by customerid"))
        out.push_back("invoices " + count);
    for (const std::string& sale : mdmapservertest::Sales(a))
        out.push_back(sale.substr(0, sale.rfind(' ')));  // without the row's own id
    return out;
}

// Sessions saving invoices of one customer at once whose maps add to the stock of the same items, count
// the customer's invoices and accumulate sales per item: the master rows end as the same saves one after the
// other leave them. (On MariaDB such saves can end one as a deadlock victim, which is retried: see
// PostingsOfOneCustomerWhileOneIsOpen.)
inline void PostingsIntoOneTarget(const testsupport::ServerSettings& s, const std::string& kind) {
    constexpr int kSessions = 4;
    using Rows = std::vector<std::tuple<std::string, std::string, std::string>>;
    const auto invoice = [](int round, int session) {
        return Rows{
            {"item1", std::to_string(1 + session), "1.25"},
            {session % 2 ? "item2" : "item3", std::to_string(round % 5 + 1), std::to_string(session) + ".5"}};
    };
    const auto fill = [&](mdmapservertest::MappedClient& c, int round, int session) {
        c.Fill(invoice(round, session), "t");
    };
    const auto prepare = [&](dbmtest::TestDb& db) {
        storeservertest::MakeTables(db, kind, s.password, mdmapservertest::MappedForm());
        mdmapservertest::MakeMasterTables(db.admin());
    };
    const int rounds = Rounds();

    dbmtest::TestDb serialDb(s, kind);
    prepare(serialDb);
    {
        mdmapservertest::MappedClient c(serialDb, kind, s.password);
        for (int round = 0; round < rounds; ++round)
            for (int i = 0; i < kSessions; ++i) {
                fill(c, round, i);
                c.SaveWithMaps();
            }
    }

    dbmtest::TestDb db(s, kind);
    prepare(db);
    std::vector<std::unique_ptr<mdmapservertest::MappedClient>> clients;
    for (int i = 0; i < kSessions; ++i)
        clients.push_back(std::make_unique<mdmapservertest::MappedClient>(db, kind, s.password));
    std::atomic<int> retries{0};
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::string> failures = RunTogether(kSessions, [&](int i) {
            mdmapservertest::MappedClient& c = *clients[static_cast<size_t>(i)];
            RetriedOnDeadlock(retries, [&] {
                fill(c, round, i);
                c.SaveWithMaps();
            });
        });
        ASSERT_EQ(failures, std::vector<std::string>{}) << "round " << round;
    }
    EXPECT_EQ(MasterRows(db.admin()), MasterRows(serialDb.admin()));
    EXPECT_EQ(One(db.admin(), "select invoices from customer where customerid = 55"),
              std::to_string(rounds * kSessions));
    ReportRetries(retries);
}

// Session A has written an invoice of the customer (its row refers to the customer) and not yet its maps;
// session B saves another invoice of that customer with its maps. On PostgreSQL B's lock on the customer's
// master row does not wait for A's reference to it, so B commits while A is open and A's maps then follow.
// InnoDB has no row lock that leaves the shared lock of a foreign-key check alone: there B waits, A's lock
// closes the cycle and the server ends one of the two as a deadlock victim, which fails with the deadlock
// error (a client retries it) while the other commits; nothing of the victim stays.
inline void PostingsOfOneCustomerWhileOneIsOpen(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, mdmapservertest::MappedForm());
    db::IDbConnection& a = db.admin();
    mdmapservertest::MakeMasterTables(a);
    mdmapservertest::MappedClient first(db, kind, s.password), second(db, kind, s.password);
    TDBManager& dbm = *first.session.dbm;
    first.Fill({{"item1", "2", "1.25"}}, "t");
    dbm.StartTransaction("app1");
    first.sd->StoreTrans();
    // What ended each save: "" when it committed, "deadlock" for a deadlock victim, else the message.
    std::string firstEnd, secondEnd;
    const auto ending = [](const std::exception& e) {
        return IsDeadlock(e) ? std::string("deadlock") : e.what();
    };
    std::atomic<bool> done{false};
    std::thread other([&] {
        try {
            second.Fill({{"item1", "3", "1.50"}}, "t");
            second.SaveWithMaps();
        } catch (const std::exception& e) {
            secondEnd = ending(e);
        }
        done = true;
    });
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool finished = done;
    try {
        first.map.DoUpdate();
        dbm.Commit("app1");
    } catch (const std::exception& e) {
        first.map.ClearDataList();
        dbm.RollBack("app1");
        firstEnd = ending(e);
    }
    other.join();
    if (IsMySqlDialect(kind)) {
        EXPECT_TRUE((firstEnd == "deadlock" && secondEnd == "") ||
                    (firstEnd == "" && secondEnd == "deadlock"))
            << "first: " << firstEnd << ", second: " << secondEnd;
        EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "1");
        EXPECT_EQ(One(a, "select count(*) from sinv"), "1");
        EXPECT_EQ(mdmapservertest::Stock(a).front(),
                  firstEnd == "" ? "item1 102.00 1.25" : "item1 103.00 1.50");
        return;
    }
    EXPECT_TRUE(finished) << "the second save waited for the first one's reference to the customer";
    EXPECT_EQ(firstEnd, "");
    EXPECT_EQ(secondEnd, "");
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "2");
    EXPECT_EQ(mdmapservertest::Stock(a).front(), "item1 105.00 1.50");
}

// ---- amendments of one record ----------------------------------------------------------------------

// Sessions recording amendments of one stored record at once: each amendment is its own snapshot row
// under its own number, holding its author's change, and the record's tables stay as saved.
inline void AmendmentsOfOneRecord(const testsupport::ServerSettings& s, const std::string& kind) {
    constexpr int kSessions = 4;
    std::string form = storetest::Form();
    form.replace(0, 6, "<root amendment=\"true\">");
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, form);
    db::IDbConnection& a = db.admin();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kSessions; ++i) {
        clients.push_back(std::make_unique<Client>(db, kind, s.password, form));
        clients.back()->gf().username = clients.back()->sd->UserName = "user" + std::to_string(i);
    }
    clients[0]->FillNew(2);
    clients[0]->Save();
    const double id = clients[0]->sd->PrimaryTableId;
    std::atomic<int> retries{0};
    const int rounds = Rounds();
    std::vector<std::string> expected;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::string> failures = RunTogether(kSessions, [&](int i) {
            Client& c = *clients[static_cast<size_t>(i)];
            Transaction(*c.session.dbm, retries, [&] {
                c.sd->LoadTrans(id);
                c.sd->SubmitValue("docno", 1, "r" + std::to_string(round) + "u" + std::to_string(i), "", 0, 0,
                                  0);
                c.sd->StoreTrans();
            });
        });
        ASSERT_EQ(failures, std::vector<std::string>{}) << "round " << round;
        for (int i = 0; i < kSessions; ++i)
            expected.push_back("user" + std::to_string(i) + " r" + std::to_string(round) + "u" +
                               std::to_string(i));
    }
    std::vector<std::string> got;
    auto r = a.Query("select amendedby, fieldlist from qoamend", {});
    const std::regex change("~(r[0-9]+u[0-9]+)~");
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        const std::string list(r->Value(i, 1));
        std::smatch m;
        got.push_back(std::string(r->Value(i, 0)) + " " +
                      (std::regex_search(list, m, change) ? m[1].str() : std::string("-")));
    }
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(One(a, "select count(distinct amendno) from qoamend"), std::to_string(rounds * kSessions));
    EXPECT_EQ(One(a, "select docno from sinv"), "");  // the record is untouched
    ReportRetries(retries);
}

// ---- linked postings into one target form -------------------------------------------------------------

// What the linked postings of a set of source records wrote: row counts per target table, each once per
// source row or record, and the check rows left.
inline std::vector<std::string> LinkedTargets(db::IDbConnection& a) {
    std::vector<std::string> out;
    for (const std::string t : {"ltb", "ltc", "ltd", "ltdline", "ltdgrp"})
        out.push_back(t + " " + One(a, "select count(*) from " + t) + " " +
                      One(a, "select count(distinct " + t + "id) from " + t));
    out.push_back("tob " + One(a, "select count(distinct sourceid) from ltb where mapname = 'tob'"));
    out.push_back("tod " + One(a, "select count(distinct sourceid) from ltd"));
    out.push_back("dqty " + One(a, "select sum(dqty) from ltd"));
    out.push_back("gtot " + One(a, "select sum(gtot) from ltdgrp"));
    return out;
}

// Sessions saving source records at once whose linked postings write new records into the same target
// forms: the targets hold what the same saves one after the other leave, each target under an id of its
// own.
inline void LinkedPostingsIntoOneTarget(const testsupport::ServerSettings& s, const std::string& kind) {
    constexpr int kSessions = 4;
    using providelinkservertest::Source;
    const auto fill = [](Source& src, const std::string& schema, int round, int session) {
        src.call->Clear();
        src.Fill(
            "S" + std::to_string(round) + "-" + std::to_string(session), "t", schema,
            {{"A", std::to_string(session + 1), "t", "t"}, {"B", std::to_string(round % 3 + 1), "t", "f"}});
    };
    const auto prepare = [&](dbmtest::TestDb& db) {
        providelinkservertest::MakeForms(db, kind, s.password, {"ltb.xml", "ltc.xml", "ltd.xml", "lsrc.xml"});
    };
    const int rounds = std::min(Rounds(), 10);

    dbmtest::TestDb serialDb(s, kind);
    prepare(serialDb);
    {
        Source src(serialDb, kind, s.password);
        for (int round = 0; round < rounds; ++round)
            for (int i = 0; i < kSessions; ++i) {
                fill(src, serialDb.name(), round, i);
                src.Save();
            }
    }

    dbmtest::TestDb db(s, kind);
    prepare(db);
    std::vector<std::unique_ptr<Source>> sources;
    for (int i = 0; i < kSessions; ++i) {
        sources.push_back(std::make_unique<Source>(db, kind, s.password));
        sources.back()->session.dbm->gf->SessionId = "s" + std::to_string(i + 1);
    }
    std::atomic<int> retries{0};
    for (int round = 0; round < rounds; ++round) {
        const std::vector<std::string> failures = RunTogether(kSessions, [&](int i) {
            Source& src = *sources[static_cast<size_t>(i)];
            RetriedOnDeadlock(retries, [&] {
                fill(src, db.name(), round, i);
                src.Save();
            });
        });
        ASSERT_EQ(failures, std::vector<std::string>{}) << "round " << round;
    }
    EXPECT_EQ(LinkedTargets(db.admin()), LinkedTargets(serialDb.admin()));
    EXPECT_EQ(One(db.admin(), "select count(*) from lsrc"), std::to_string(rounds * kSessions));
    ReportRetries(retries);
}

// ---- the first import into a fresh schema ------------------------------------------------------------

// Sessions starting the first import runs of a schema without the run-log tables at once: each run finds
// the tables made (by itself or by another) and logs its own row.
inline void FirstImportsMakeTheLogTablesOnce(const testsupport::ServerSettings& s, const std::string& kind) {
    constexpr int kSessions = 4;
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    db::IDbConnection& a = db.admin();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kSessions; ++i)
        clients.push_back(std::make_unique<Client>(db, kind, s.password, storetest::Form()));
    const int rounds = std::min(Rounds(), 10);
    for (int round = 0; round < rounds; ++round) {
        a.ExecuteDirect("drop table importdatadetails");
        a.ExecuteDirect("drop table importdataexceptions");
        const std::vector<std::string> failures = RunTogether(kSessions, [&](int i) {
            TImport(clients[static_cast<size_t>(i)]->provider.get()).StartImportLog("sinv", i + 1, nullptr);
        });
        ASSERT_EQ(failures, std::vector<std::string>{}) << "round " << round;
        EXPECT_EQ(Column(a, "select recordid from importdatadetails order by recordid"),
                  (std::vector<std::string>{"1", "2", "3", "4"}));
    }
}

// ---- the form models of a service host --------------------------------------------------------------

// Service sessions binding one stored form at once, each several times: every binding gets a whole model
// of the definition stored last (its caption and numbered field), the first ones after a change loading
// it while the others copy the prototype another thread may be publishing.
inline void FormModelsOfSessionsAtOnce(const testsupport::ServerSettings& s, const std::string& kind) {
    constexpr int kSessions = 4, kBindings = 5;
    dbmtest::TestDb db(s, kind);
    storeservertest::MakeTables(db, kind, s.password, storetest::Form());
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kSessions; ++i) {
        clients.push_back(std::make_unique<Client>(db, kind, s.password, storetest::Form()));
        clients.back()->gf().connectionname = "app1";  // the project a definition write names
    }
    const int rounds = std::min(Rounds(), 10);
    for (int round = 0; round < rounds; ++round) {
        const std::string caption = "Sales " + std::to_string(round);
        std::string form = storetest::NumberedForm();
        form.replace(form.find("<a2>Sales</a2>"), 14, "<a2>" + caption + "</a2>");
        platform::TXMLDocument doc = platform::TXMLDocument::FromXML(form);
        clients[0]->provider->SetStructure("tstructs", "sinv", caption, doc, false);
        const std::vector<std::string> failures = RunTogether(kSessions, [&](int i) {
            TQoProvider& provider = *clients[static_cast<size_t>(i)]->provider;
            for (int n = 0; n < kBindings; ++n) {
                const std::unique_ptr<TStructDef> m = TStructDefCache::Host().Definition(provider, "sinv");
                const pFld docno = m->GetField("docno");
                if (m->Caption != caption || !docno || docno->ModeofEntry != "autogenerate" ||
                    m->flds.size() != 12)
                    throw std::runtime_error("binding " + std::to_string(n) + " got model " + m->Caption);
            }
        });
        ASSERT_EQ(failures, std::vector<std::string>{}) << "round " << round;
    }
}

}  // namespace concurrencytest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_CONCURRENCY_SERVER_CASES(Suite, server, kind)                                                     \
    QO_SERVER_CASES(Suite, server, kind, concurrencytest, TreeInsertWaitsForTheOtherSave,                    \
                    TreeInsertsOfManySessions, TreeChangesWaitForTheOtherSave,                               \
                    TreeMovesAndDeletesOfManySessions, AutoNumbersOfOneSeries, PostingsIntoOneTarget,        \
                    PostingsOfOneCustomerWhileOneIsOpen, AmendmentsOfOneRecord, LinkedPostingsIntoOneTarget, \
                    FirstImportsMakeTheLogTablesOnce, FormModelsOfSessionsAtOnce)
