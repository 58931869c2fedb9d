#pragma once
// Master-data maps and tree tables on a real server, written once and run on each kind: random tree
// inserts, moves and deletes keep the tree's invariants; the invoice form's maps keep stock per item, an
// invoice count per customer and the highest price through saves, a re-save and a delete of the record store.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"
#include "transactions/uMDMap.h"
#include "transactions/uTreeObj.h"

namespace mdmapservertest {

using namespace storeservertest;
using platform::FloatToStrF;

// ---- trees ----------------------------------------------------------------------------------------

inline void MakeTreeTables(db::IDbConnection& a, const std::string& prefix) {
    a.ExecuteDirect(
        "create table " + prefix +
        "tree (treeid numeric(16,0), parent numeric(16,0), recordid numeric(16,0), treeorder "
        "numeric(10,0), treelevel numeric(5,0), name varchar(40), gori varchar(1), transid varchar(8), "
        "ptable varchar(40), pfield varchar(40))");
    a.ExecuteDirect("create table " + prefix + "treelink (parent numeric(16,0), child numeric(16,0))");
}

struct Node {
    long id, parent, order, level;
    std::string name;
};

inline std::vector<Node> ReadTree(db::IDbConnection& a, const std::string& t) {
    std::vector<Node> out;
    auto r =
        a.Query("select treeid, parent, treeorder, treelevel, name from " + t + " order by treeorder", {});
    for (int64_t i = 0; r && i < r->RowCount(); ++i)
        out.push_back({std::stol(std::string(r->Value(i, 0))), std::stol(std::string(r->Value(i, 1))),
                       std::stol(std::string(r->Value(i, 2))), std::stol(std::string(r->Value(i, 3))),
                       std::string(r->Value(i, 4))});
    return out;
}

inline std::set<std::pair<long, long>> ReadLinks(db::IDbConnection& a, const std::string& l) {
    std::set<std::pair<long, long>> out;
    auto r = a.Query("select parent, child from " + l, {});
    for (int64_t i = 0; r && i < r->RowCount(); ++i)
        out.insert({std::stol(std::string(r->Value(i, 0))), std::stol(std::string(r->Value(i, 1)))});
    return out;
}

// Orders 1..n, levels from the parents, each subtree right after its node, one link row per ancestor.
inline void ExpectTreeInvariants(db::IDbConnection& a, const std::string& prefix, const std::string& step) {
    const std::vector<Node> nodes = ReadTree(a, prefix + "tree");
    std::map<long, const Node*> byId;
    for (const Node& n : nodes) byId[n.id] = &n;
    std::set<std::pair<long, long>> expected;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Node& n = nodes[i];
        ASSERT_EQ(n.order, static_cast<long>(i + 1)) << step;
        const long parentLevel = n.parent == 0 ? 0 : byId.at(n.parent)->level;
        ASSERT_EQ(n.level, parentLevel + 1) << step << " node " << n.name;
        for (long p = n.parent; p != 0; p = byId.at(p)->parent) expected.insert({p, n.id});
        // The node's subtree: the following rows of greater level are exactly its descendants.
        for (size_t j = i + 1; j < nodes.size() && nodes[j].level > n.level; ++j) {
            long p = nodes[j].parent;
            while (p != 0 && p != n.id) p = byId.at(p)->parent;
            ASSERT_EQ(p, n.id) << step << " " << nodes[j].name << " inside the subtree of " << n.name;
        }
    }
    ASSERT_EQ(ReadLinks(a, prefix + "treelink"), expected) << step;
}

inline void RandomTreeOperations(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, storetest::Form());
    db::IDbConnection& a = db.admin();
    MakeTreeTables(a, "acc");
    Client c(db, kind, s.password, storetest::Form());
    TDBManager& dbm = *c.session.dbm;
    TTreeObj tree;
    tree.DBM = &dbm;
    tree.qop = c.provider.get();
    tree.TreeTable = "acctree";
    tree.TreeLink = "acctreelink";

    // The first node of an empty tree.
    tree.TreeAdd("Root1", "i", "sinv", "sinv", "docno", 0, 1, 101);
    EXPECT_EQ(One(a, "select treeorder from acctree where treeid = 1"), "1");
    EXPECT_EQ(One(a, "select count(*) from acctreelink"), "0");
    EXPECT_EQ(tree.FixTreeLink(), "Finished successfully");

    std::mt19937 random(29);
    std::vector<long> ids = {1};
    std::map<long, std::string> names = {{1, "Root1"}};
    std::map<long, long> parents = {{1, 0}};
    long next = 2;
    const auto pick = [&](const std::vector<long>& v) { return v[random() % v.size()]; };
    const auto childCount = [&](long id) {
        return std::count_if(parents.begin(), parents.end(), [&](const auto& p) { return p.second == id; });
    };
    for (int step = 0; step < 80; ++step) {
        const int what = static_cast<int>(random() % 10);
        dbm.StartTransaction("app1");
        std::string done;
        std::pair<long, long> moved{0, 0};
        if (what < 6 || ids.size() < 3) {
            const long parent = random() % 5 == 0 ? 0 : pick(ids);
            const long id = next++;
            const std::string name = "N" + std::to_string(id);
            ASSERT_FALSE(tree.duplicate(platform::LowerCase(name), static_cast<double>(parent)));
            tree.TreeAdd(name, "i", "sinv", "sinv", "docno", static_cast<double>(parent),
                         static_cast<double>(id), static_cast<double>(id + 100));
            ASSERT_TRUE(tree.duplicate(platform::LowerCase(name), static_cast<double>(parent)));
            ids.push_back(id);
            names[id] = name;
            parents[id] = parent;
            done = "add " + name;
        } else if (what < 8) {
            const long id = pick(ids);
            const bool children = childCount(id) > 0;
            EXPECT_EQ(tree.isChildExists(0, static_cast<double>(id + 100)), children);
            if (children) {
                EXPECT_THROW(tree.TreeDel(0, 0, static_cast<double>(id + 100)), platform::EDatabaseError);
            } else {
                tree.TreeDel(0, 0, static_cast<double>(id + 100));
                ids.erase(std::find(ids.begin(), ids.end(), id));
                parents.erase(id);
            }
            done = "delete " + names[id];
        } else {
            // A leaf moves in front of a sibling.
            const long id = pick(ids);
            std::vector<long> siblings;
            for (const auto& [other, p] : parents)
                if (p == parents[id] && other != id) siblings.push_back(other);
            if (childCount(id) == 0 && !siblings.empty()) {
                const long target = pick(siblings);
                const long parent = parents[id];
                tree.SortN(names[id], names[target], static_cast<double>(id), static_cast<double>(parent),
                           parent == 0 ? "Root" : names[parent], "");
                moved = {id, target};
                done = "move " + names[id] + " before " + names[target];
            }
        }
        dbm.Commit("app1");
        if (moved.first) {
            const auto order = [&](long n) {
                return std::stol(One(a, "select treeorder from acctree where treeid = " + std::to_string(n)));
            };
            EXPECT_EQ(order(moved.first) + 1, order(moved.second)) << done;
        }
        ExpectTreeInvariants(a, "acc", std::to_string(step) + " " + done);
        if (::testing::Test::HasFatalFailure()) return;
    }
    const std::set<std::pair<long, long>> links = ReadLinks(a, "acctreelink");
    EXPECT_EQ(tree.FixTreeLink(), "Finished successfully");
    EXPECT_EQ(ReadLinks(a, "acctreelink"), links);
    EXPECT_FALSE(links.empty());

    // A record without a node has no children, and removing it changes nothing.
    EXPECT_FALSE(tree.isChildExists(0, 99999));
    const auto before = ReadTree(a, "acctree").size();
    tree.TreeDel(0, 0, 99999);
    EXPECT_EQ(ReadTree(a, "acctree").size(), before);
    EXPECT_EQ(tree.GetPRecordid(1), 101);
    EXPECT_EQ(tree.GetPRecordid(99999), 0);
    // A parent no node carries: a top-level node after the last one, still linked to that parent id.
    const long last = static_cast<long>(ReadTree(a, "acctree").size());
    tree.TreeAdd("Stray", "i", "sinv", "sinv", "docno", 88888, 5000, 5100);
    EXPECT_EQ(One(a, "select treeorder from acctree where treeid = 5000"), std::to_string(last + 1));
    EXPECT_EQ(One(a, "select treelevel from acctree where treeid = 5000"), "1");
    EXPECT_EQ(Column(a, "select parent from acctreelink where child = 5000"),
              std::vector<std::string>{"88888"});
    tree.TreeEdit(1, "Renamed");
    EXPECT_EQ(One(a, "select name from acctree where treeid = 1"), "Renamed");
    EXPECT_TRUE(tree.duplicate("RENAMED", 0));
    EXPECT_FALSE(tree.duplicate("renamed", 1));
    a.ExecuteDirect("alter table sinv add parentid numeric(16,0)");
    a.ExecuteDirect("alter table sinv add parentval varchar(40)");
    c.FillNew(1);
    c.Save();
    tree.UpdateParentid(c.sd->PrimaryTableId, 101, "sinv", "O'Brien");
    EXPECT_EQ(Num(One(a, "select parentid from sinv")), 101);
    EXPECT_EQ(One(a, "select parentval from sinv"), "O'Brien");
}

// ---- the invoice form's maps through the record store ---------------------------------------------

inline std::string MapNode(const std::string& name, const std::string& props) {
    return "<" + name + " cat=\"mdmap\"><a16>False</a16><a3>stk</a3>" + props + "</" + name + ">\n";
}

// The invoice form with a header control field postprice and four maps: quantities added to stock per
// item, invoices counted per customer, the highest price per item kept while postprice is "t" (coded
// nodes), and a map text that appends a sales row per item with its quantity and row count.
inline std::string MappedForm() {
    std::string x = storetest::Form();
    x.replace(x.find("<dc2 cat"), 0,
              "<postprice cat=\"field\" dcno=\"1\"><a1>postprice</a1><a2>Post "
              "price</a2><a3>Character</a3><a4>1</a4>"
              "<a5>0</a5><a6>Accept</a6><a7/><a12>True</a12></postprice>\n");
    x.insert(
        x.rfind("</root>"),
        MapNode("stockqty",
                "<a4>onhand</a4><a5>qty</a5><a6>itemcode</a6><a7>item</a7><a8>stock</a8>"
                "<a9>Add</a9><a14>2</a14>") +
            MapNode("custcount",
                    "<a4>invoices</a4><a5/><a6>default</a6><a7>customer</a7><a8>customer</a8>"
                    "<a9>Inc</a9>") +
            MapNode("topprice",
                    "<a4>maxprice</a4><a5>price</a5><a6>itemcode</a6><a7>item</a7><a8>stock</a8>"
                    "<a9>Highest</a9><a11>postprice</a11><a14>2</a14>") +
            "<itemsales cat=\"mdmap\"><a15><l>transid=sinv</l><l>sourceframe=2</l><l>tablename=itemsales</l>"
            "<l>append=True</l><l>@itemcode=item</l><l>+sold=qty,2</l><l>^rowcnt=x</l></a15></itemsales>\n");
    return x;
}

struct MappedClient : Client {
    MappedClient(dbmtest::TestDb& db, const std::string& kind, const std::string& password)
        : Client(db, kind, password, MappedForm()) {
        map.LoadDef(def.get());
        sd->MDMap = &map;
    }
    // A save with the maps written in the same database transaction, as the controller runs it.
    void SaveWithMaps() {
        TDBManager& dbm = *session.dbm;
        dbm.StartTransaction("app1");
        try {
            sd->StoreTrans();
            map.DoUpdate();
            dbm.Commit("app1");
        } catch (...) {
            map.ClearDataList();
            dbm.RollBack("app1");
            throw;
        }
        const double id = sd->PrimaryTableId;
        sd->EndSave();
        sd->SetRecid(id);
    }
    void DeleteWithMaps() {
        TDBManager& dbm = *session.dbm;
        dbm.StartTransaction("app1");
        sd->DeleteTrans(0);
        map.DoUpdate();
        dbm.Commit("app1");
    }
    // A new invoice of customer 55 with (item, qty, price) rows.
    void Fill(const std::vector<std::tuple<std::string, std::string, std::string>>& rows,
              const std::string& post) {
        sd->ClearFieldList();
        sd->NewTrans = true;
        sd->SubmitValue("docno", 1, "", "", 0, 0, 0);
        sd->SubmitValue("docdate", 1, "05/03/2024", "", 0, 0, 0);
        sd->SubmitValue("customer", 1, "Acme", "", 55, 0, 0);
        sd->SubmitValue("postprice", 1, post, "", 0, 0, 0);
        int r = 0;
        for (const auto& [item, qty, price] : rows) {
            ++r;
            sd->SubmitValue("item", r, item, "", 0, 0, 0);
            sd->SubmitValue("qty", r, qty, "", 0, 0, 0);
            sd->SubmitValue("price", r, price, "", 0, 0, 0);
            sd->SubmitValue("sinvdetrow", r, "", "", 0, 0, 0);
        }
    }
    TMDMap map;
};

inline std::vector<std::string> Stock(db::IDbConnection& a) {
    std::vector<std::string> out;
    auto r = a.Query("select itemcode, onhand, maxprice from stock order by itemcode", {});
    for (int64_t i = 0; r && i < r->RowCount(); ++i)
        out.push_back(std::string(r->Value(i, 0)) + " " +
                      FloatToStrF(Num(std::string(r->Value(i, 1))), platform::ffFixed, 15, 2) + " " +
                      (r->IsNull(i, 2)
                           ? std::string("-")
                           : FloatToStrF(Num(std::string(r->Value(i, 2))), platform::ffFixed, 15, 2)));
    return out;
}

// Item, quantity, row count and id of each sales row.
inline std::vector<std::string> Sales(db::IDbConnection& a) {
    std::vector<std::string> out;
    auto r = a.Query("select itemcode, sold, rowcnt, itemsalesid from itemsales order by itemcode", {});
    for (int64_t i = 0; r && i < r->RowCount(); ++i)
        out.push_back(std::string(r->Value(i, 0)) + " " +
                      FloatToStrF(Num(std::string(r->Value(i, 1))), platform::ffFixed, 15, 2) + " " +
                      FloatToStrF(Num(std::string(r->Value(i, 2))), platform::ffFixed, 15, 0) + " " +
                      FloatToStrF(Num(std::string(r->Value(i, 3))), platform::ffFixed, 15, 0));
    return out;
}

// The master tables of the mapped invoice form: stock of three items, sales per item and a count of
// invoices per customer.
inline void MakeMasterTables(db::IDbConnection& a) {
    a.ExecuteDirect(
        "create table stock (stockid numeric(16,0), itemcode varchar(20), onhand numeric(14,2), "
        "maxprice numeric(10,2))");
    for (int i = 1; i <= 3; ++i)
        a.ExecuteDirect("insert into stock values (" + std::to_string(i) + ", 'item" + std::to_string(i) +
                        "', 100, null)");
    a.ExecuteDirect(
        "create table itemsales (itemsalesid numeric(16,0), itemcode varchar(20), sold numeric(14,2), "
        "rowcnt numeric(10,0))");
    a.ExecuteDirect("alter table customer add invoices numeric(10,0)");
    a.ExecuteDirect("update customer set invoices = 0");
}

inline void StoreSavesWithMaps(const testsupport::ServerSettings& s, const std::string& kind) {
    dbmtest::TestDb db(s, kind);
    MakeTables(db, kind, s.password, MappedForm());
    db::IDbConnection& a = db.admin();
    MakeMasterTables(a);

    MappedClient c(db, kind, s.password);
    ASSERT_EQ(c.map.GetDefList().size(), 4u) << ::testing::PrintToString(c.trace);
    c.Fill({{"item1", "11", "1.25"}, {"item2", "12", "2.50"}}, "t");
    c.SaveWithMaps();
    const double first = c.sd->PrimaryTableId;
    EXPECT_EQ(Stock(a),
              (std::vector<std::string>{"item1 111.00 1.25", "item2 112.00 2.50", "item3 100.00 -"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "1");
    EXPECT_EQ(Sales(a), (std::vector<std::string>{"item1 11.00 1 0", "item2 12.00 1 0"}));

    // Two rows of one item: one master update for it.
    c.trace.clear();
    c.Fill({{"item1", "1", "3.00"}, {"item1", "2", "0.50"}}, "t");
    c.SaveWithMaps();
    const double second = c.sd->PrimaryTableId;
    EXPECT_EQ(Stock(a),
              (std::vector<std::string>{"item1 114.00 3.00", "item2 112.00 2.50", "item3 100.00 -"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "2");
    EXPECT_EQ(c.Statements("update stock"), 1);
    EXPECT_EQ(c.Statements("update customer"), 1);

    // A re-save of the first invoice: row 1's quantity changes, row 2 goes (item2's highest price is
    // recomputed over no rows left), a row for item3 comes.
    MappedClient e(db, kind, s.password);
    TStoreData& sd = *e.sd;
    sd.LoadTrans(first);
    sd.SubmitValue("qty", 1, "20", "", 0, 0, 0);
    sd.DeleteRow(2, 2);
    sd.AddGridRow(2);
    sd.SubmitValue("item", 2, "item3", "", 0, 0, 0);
    sd.SubmitValue("qty", 2, "5", "", 0, 0, 0);
    sd.SubmitValue("price", 2, "4.00", "", 0, 0, 0);
    e.SaveWithMaps();
    EXPECT_EQ(Stock(a),
              (std::vector<std::string>{"item1 123.00 3.00", "item2 100.00 0.00", "item3 105.00 4.00"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "2");

    // Switching the control field off reverses the first invoice's prices: item3's equals the stored highest,
    // which is recomputed over the item's rows (the invoice's own row still among them).
    MappedClient f(db, kind, s.password);
    f.sd->LoadTrans(first);
    f.sd->SubmitValue("postprice", 1, "f", "", 0, 0, 0);
    f.SaveWithMaps();
    EXPECT_EQ(Stock(a),
              (std::vector<std::string>{"item1 123.00 3.00", "item2 100.00 0.00", "item3 105.00 4.00"}));

    // Deleting the second invoice reverses its rows; item1's highest price is recomputed from the rows left.
    MappedClient g(db, kind, s.password);
    g.sd->LoadTrans(second);
    g.DeleteWithMaps();
    EXPECT_EQ(Stock(a),
              (std::vector<std::string>{"item1 120.00 1.25", "item2 100.00 0.00", "item3 105.00 4.00"}));
    EXPECT_EQ(One(a, "select invoices from customer where customerid = 55"), "1");
    // Rows added by a re-save count no line: a re-save's rows add the difference of the row count.
    EXPECT_EQ(Sales(a), (std::vector<std::string>{"item1 20.00 1 0", "item2 0.00 0 0", "item3 5.00 0 0"}));
}

}  // namespace mdmapservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_MDMAP_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, mdmapservertest, RandomTreeOperations, StoreSavesWithMaps)
