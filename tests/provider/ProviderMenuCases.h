/*
 * Builds page trees in the qopages table, lets the provider edit them or turn them into menu
 * documents, and checks the result. A case opens its own database, seeds it with WritePages, opens
 * a provider session, and sets the session's roles before asking for a menu. Editing cases send
 * the children of one parent to AlterMenu, then read the table back with ReadTreeRows and test it
 * with TreeFault. Document cases walk the returned XML with Entry. The steps inside a case share
 * one database and one session, so a later step starts from the rows, roles and language the
 * earlier ones left, and their order matters.
 */
#pragma once
// Menu documents and menu editing on a real server; the per-server test files call these cases.
#include <algorithm>
#include <random>
#include <sstream>

#include "tests/provider/ProviderServerCases.h"

namespace provtest {

// One row for WritePages. The constructor lets a braced list stop after the level, which gives a
// visible entry without an icon.
struct PageSpec {
    PageSpec(std::string n, std::string c, std::string t, std::string p, std::string pt, int l,
             std::string v = "T", std::string i = {})
        : name(std::move(n)),
          caption(std::move(c)),
          type(std::move(t)),
          parent(std::move(p)),
          pagetype(std::move(pt)),
          level(l),
          visible(std::move(v)),
          icon(std::move(i)) {}
    // An empty parent means a top-level entry and is stored as null. TreeFault expects parent to
    // be the exact name of an earlier row, one level up.
    std::string name, caption, type, parent, pagetype;
    int level;
    std::string visible, icon;
};

// Writes `pages` as the page tree in the given order, numbering ordno from 1.
inline void WritePages(TestDb& db, const std::vector<PageSpec>& pages) {
    // Rows go out in batches of 500 per insert, so 2,180 pages take five statements and an empty
    // list sends none. The position is taken from i, not from the place in the batch, so numbering
    // runs on across statements.
    for (size_t start = 0; start < pages.size(); start += 500) {
        std::string sql =
            "insert into qopages "
            "(name,caption,type,visible,img,parent,ordno,levelno,pagetype,blobno,props,icon) "
            "values ";
        for (size_t i = start; i < pages.size() && i < start + 500; ++i) {
            const PageSpec& p = pages[i];
            if (i > start) sql += ",";
            // Texts are put between quotes as they are, so a spec must not contain a single quote.
            // Props is filled for the page type "web" alone, as "link" plus the name: Page2 gets
            // linkPage2, which NestedMenuDocuments later expects as its target and url.
            sql += "('" + p.name + "','" + p.caption + "','" + p.type + "','" + p.visible + "',''," +
                   (p.parent.empty() ? std::string("null") : "'" + p.parent + "'") + "," +
                   std::to_string(i + 1) + "," + std::to_string(p.level) + ",'" + p.pagetype + "',1," +
                   (p.pagetype == "web" ? "'link" + p.name + "'" : std::string("null")) + "," +
                   (p.icon.empty() ? std::string("null") : "'" + p.icon + "'") + ")";
        }
        Exec(db, sql);
    }
}

// A menu of `heads` top-level heads, each with `subs` sub-heads of `pages` pages.
inline std::vector<PageSpec> BigMenu(int heads, int subs, int pages) {
    // Entries are listed depth first, each head directly followed by its subtree, because
    // WritePages turns list order into positions.
    std::vector<PageSpec> v;
    // Heads and pages draw from one counter, so no number occurs twice: BigMenu(20, 9, 10) starts
    // Head1, Head2, Page3 to Page12, Head13.
    int n = 0;
    for (int h = 1; h <= heads; ++h) {
        const std::string head = "Head" + std::to_string(++n);
        v.push_back({head, "H" + std::to_string(h), "h", "", "", 0});
        for (int s = 1; s <= subs; ++s) {
            const std::string sub = "Head" + std::to_string(++n);
            v.push_back({sub, "S" + std::to_string(s), "h", head, "", 1});
            for (int p = 1; p <= pages; ++p)
                v.push_back({"Page" + std::to_string(++n), "P" + std::to_string(p), "p", sub,
                             "tf" + std::to_string(p), 2});
        }
    }
    return v;
}

// The page tree takes up to thousands of entries here: the position column is widened for them.
inline void WidenOrdno(TestDb& db, const std::string& kind) {
    // The two servers spell a column type change differently; any kind other than "postgre" gets
    // the MariaDB form. Call this before WritePages when the list is long.
    Exec(db, kind == "postgre" ? "alter table qopages alter column ordno type numeric(6)"
                               : "alter table qopages modify ordno numeric(6)");
}

// A page row as read back from the table. A top-level row must show an empty parent here, since
// TreeFault and MenuNode both compare with the empty string.
struct TreeEntry {
    std::string name, parent;
    int ordno, level;
};

inline std::vector<TreeEntry> ReadTreeRows(Prov& p) {
    // The loop below reads the columns by place, so the select list and the Child indexes must
    // change together. The sort by ordno matters too: TreeFault compares each row's position with
    // its index.
    platform::TXMLDocument d = p.provider->ExecSQL(
        "select name,parent,ordno,levelno from qopages where blobno=1 order by ordno", "", "", true);
    std::vector<TreeEntry> rows;
    for (const platform::TXMLNode& r : d.DocumentElement().FindNode("data").ChildElements())
        rows.push_back({r.Child(0).InnerText(), r.Child(1).InnerText(), std::stoi(r.Child(2).InnerText()),
                        std::stoi(r.Child(3).InnerText())});
    return rows;
}

// The rules of the page tree: dense positions from 1, depth at most one deeper than the row before, the
// parent is the nearest earlier row one level up, top-level rows have none.
inline std::string TreeFault(const std::vector<TreeEntry>& rows) {
    // Holds the names on the path from the top level to the row before, one per level; its size is
    // therefore the deepest level the next row may have. It starts empty, so the first row must be
    // at level 0.
    std::vector<std::string> open;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TreeEntry& r = rows[i];
        std::ostringstream where;
        where << "row " << i << " (" << r.name << ")";
        if (r.ordno != static_cast<int>(i) + 1) return where.str() + ": ordno " + std::to_string(r.ordno);
        if (r.level > static_cast<int>(open.size()))
            return where.str() + ": jumps to level " + std::to_string(r.level);
        // Cutting the path to the row's level leaves its ancestors, the parent last. With Head1,
        // Head2, Page3 open, a row at level 1 cuts the path to Head1, which must then be its
        // parent. Level 0 leaves nothing, hence the separate case before back() is called.
        open.resize(r.level);
        const std::string expected = r.level == 0 ? std::string() : open.back();
        if (r.parent != expected) return where.str() + ": parent '" + r.parent + "' not '" + expected + "'";
        open.push_back(r.name);
    }
    // An empty text means the tree keeps the rules; callers compare with "" so that a failing test
    // prints the fault itself.
    return {};
}

// The whole table as one text, for comparing before and after. Sorting by name rather than
// position keeps the row order independent of the ordno values being compared.
inline std::string Snapshot(Prov& p) {
    return p.provider
        ->ExecSQL("select name,caption,parent,ordno,levelno,type from qopages order by name", "", "", true)
        .Xml();
}

// The children of `parent` ("zantroroot": the top level) as the menu editor submits them.
inline platform::TXMLDocument MenuNode(const std::vector<TreeEntry>& rows, const std::string& parent) {
    platform::TXMLDocument d = platform::TXMLDocument::FromXML("<node/>");
    d.DocumentElement().SetAttribute("name", parent);
    // Top-level rows carry an empty parent, so the root's special name has to be translated before
    // comparing. Children come out in the order of rows, which is their menu order when rows comes
    // from ReadTreeRows.
    const std::string key = parent == "zantroroot" ? std::string() : parent;
    for (const TreeEntry& r : rows)
        if (r.parent == key) d.DocumentElement().AddChild("c").SetAttribute("name", r.name);
    return d;
}

// Runs 30 edits on a tree of 2,000 entries and checks the tree rules after each, then breaks one
// edit halfway and expects the table unchanged.
inline void RandomMenuEditsKeepTheTree(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    WidenOrdno(db, kind);
    WritePages(db, BigMenu(20, 9, 10));
    Prov p(db, kind, s);
    p.gf().userroles = "default,clerk";
    TQoProvider& q = *p.provider;
    ASSERT_EQ(TreeFault(ReadTreeRows(p)), "");
    // The seed is fixed and values are taken with % instead of a library distribution, so the same
    // edits are chosen on both servers and a failing step can be repeated.
    std::mt19937 rng(7);
    int adds = 0, moves = 0, deletes = 0;
    for (int step = 0; step < 30; ++step) {
        // Read again at each step, because the edit before has changed names, parents and
        // positions.
        const std::vector<TreeEntry> rows = ReadTreeRows(p);
        // Possible parents are the top level and the entries whose name begins with "Head".
        // Entries added without a url get such names too, so they can become parents in later
        // steps.
        std::vector<std::string> heads = {"zantroroot"};
        for (const TreeEntry& r : rows)
            if (r.name.rfind("Head", 0) == 0) heads.push_back(r.name);
        const std::string parent = heads[rng() % heads.size()];
        platform::TXMLDocument node = MenuNode(rows, parent);
        platform::TXMLNode root = node.DocumentElement();
        std::vector<platform::TXMLNode> kids = root.ChildElements();
        const int op = static_cast<int>(rng() % 3);
        // Fewer than two children always means an addition: a move needs two, and with one child
        // the modulo in the move branch would divide by zero.
        if (op == 0 || kids.size() < 2) {
            // Picks one of size + 1 slots. With three children the values are 0 to 3, where 3
            // stands for the end and is passed on as -1.
            const int at = kids.empty() ? -1 : static_cast<int>(rng() % (kids.size() + 1));
            platform::TXMLNode add = root.AddChild("c", at == static_cast<int>(kids.size()) ? -1 : at);
            // An empty name marks a new entry; AlterMenu gives it its name, and the url decides
            // between page and head, as MenuEditingCases checks.
            add.SetAttribute("name", "");
            add.SetAttribute("target", "New " + std::to_string(step));
            add.SetAttribute("url", rng() % 2 ? "new.aspx" : "");
            ++adds;
        } else if (op == 1) {
            // One child moves to an earlier place.
            const size_t from = 1 + rng() % (kids.size() - 1), to = rng() % from;
            // The target index is always smaller than the source index, so taking the child out
            // first does not shift it. With five children, from 3 and to 1 give the order 0, 3, 1,
            // 2, 4.
            platform::TXMLNode moved = root.RemoveChild(kids[from]);
            root.InsertChild(static_cast<int>(to), moved);
            root.SetAttribute("move", "True");
            ++moves;
        } else {
            // A deletion is expressed by absence: the child is missing from the submitted list
            // while its row is still in the table.
            root.RemoveChild(kids[rng() % kids.size()]);
            ++deletes;
        }
        q.AlterMenu(root);
        // Stops at the first broken tree, as later steps would only build on it; the message names
        // the step and the edited parent.
        ASSERT_EQ(TreeFault(ReadTreeRows(p)), "") << "after step " << step << " under " << parent;
    }
    // Guards the test itself: another seed or step count could leave out one kind of edit without
    // any other check failing.
    EXPECT_GT(adds, 0);
    EXPECT_GT(moves, 0);
    EXPECT_GT(deletes, 0);

    // A failure in the middle of an edit leaves the table as it was.
    const std::vector<TreeEntry> rows = ReadTreeRows(p);
    const std::string before = Snapshot(p);
    platform::TXMLDocument node = MenuNode(rows, "zantroroot");
    std::vector<platform::TXMLNode> kids = node.DocumentElement().ChildElements();
    // Two children are removed below and at least one must stay in the submission.
    ASSERT_GE(kids.size(), 3u);
    node.DocumentElement().RemoveChild(kids[0]);
    node.DocumentElement().RemoveChild(kids[1]);
    int deleting = 0;
    // The debug message serves as the point of failure. The exception comes with the second
    // "deleting " message, when the edit is already under way, so a changed message text would
    // keep it from being thrown.
    p.gf().DoDebug->Msg = [&](const std::string& t) {
        if (t.rfind("deleting ", 0) == 0 && ++deleting == 2) throw platform::Exception("injected");
    };
    EXPECT_THROW(q.AlterMenu(node.DocumentElement()), platform::Exception);
    // Shows that the exception came from the second deletion and not from something earlier, which
    // would make the comparison of snapshots prove little.
    EXPECT_EQ(deleting, 2);
    EXPECT_EQ(Snapshot(p), before);
}

// A chain of edits on one small tree. The expected orders and the generated names Page8, Head9 and
// Head3 depend on the edits before them.
inline void MenuEditingCases(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    WritePages(db, {{"Head1", "A", "h", "", "", 0},
                    {"Page1", "A1", "p", "Head1", "tf", 1},
                    {"Head2", "B", "h", "", "", 0},
                    {"Head3", "C", "h", "", "", 0},
                    {"Page2", "C1", "p", "Head3", "tf", 1},
                    {"Page 7", "C2", "p", "Head3", "tf", 1},
                    {"Pagex", "X", "p", "Head3", "tf", 1},
                    {"inbox", "Inbox", "p", "", "", 0}});
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    p.gf().userroles = "default,clerk,admin";
    // The highest number in use is the 7 of "Page 7", whose name contains a blank; Pagex and inbox
    // contribute no number.
    EXPECT_EQ(q.NextMenuNo(), 8);

    // C, A, B submitted with move: C's subtree first, then A with its page, then B; inbox stays last.
    platform::TXMLDocument node = platform::TXMLDocument::FromXML(
        "<n name=\"zantroroot\" move=\"True\"><c name=\"head3\"/><c name=\"Head1\"/><c name=\"Head2\"/>"
        "<c name=\"inbox\"/></n>");
    // The submission spells the first name "head3", yet the row Head3 must be found, so names
    // match without regard to case.
    q.AlterMenu(node.DocumentElement());
    std::vector<std::string> order;
    for (const TreeEntry& r : ReadTreeRows(p)) order.push_back(r.name);
    EXPECT_EQ(order, (std::vector<std::string>{"Head3", "Page2", "Page 7", "Pagex", "Head1", "Page1", "Head2",
                                               "inbox"}));
    EXPECT_EQ(TreeFault(ReadTreeRows(p)), "");

    // A new page between two children goes before the following one; after all, at the end of the subtree.
    node = platform::TXMLDocument::FromXML(
        "<n name=\"Head3\"><c name=\"Page2\"/><c name=\"\" target=\"New\" url=\"n.aspx\"/><c name=\"Page "
        "7\"/>"
        "<c name=\"Pagex\"/><c name=\"\" target=\"Last\" url=\"\"/></n>");
    q.AlterMenu(node.DocumentElement());
    order.clear();
    for (const TreeEntry& r : ReadTreeRows(p)) order.push_back(r.name);
    // Numbers are handed out in submission order: the entry with a url becomes Page8, the one
    // without becomes Head9. Head9 closes the subtree of Head3 and so stands before Head1.
    EXPECT_EQ(order, (std::vector<std::string>{"Head3", "Page2", "Page8", "Page 7", "Pagex", "Head9", "Head1",
                                               "Page1", "Head2", "inbox"}));
    EXPECT_EQ(p.One("select type from qopages where name = 'Head9'"), "h");
    EXPECT_EQ(p.One("select props from qopages where name = 'Page8'"), "n.aspx");
    // The session has three roles but two grants are written, for clerk and admin; the next check
    // shows that the default role gets none.
    EXPECT_EQ(p.One("select count(*) n from qouseraccess where sname = 'Page8' and stype = 'p'"), "2");
    EXPECT_EQ(p.One("select count(*) n from qouseraccess where rname = 'default'"), "0");
    EXPECT_EQ(TreeFault(ReadTreeRows(p)), "");

    // A new top-level head goes after every other row; a removed child takes its subtree with it.
    node = platform::TXMLDocument::FromXML(
        "<n name=\"zantroroot\"><c name=\"Head1\"/><c name=\"Head2\"/><c name=\"inbox\"/>"
        "<c name=\"\" target=\"Top\" url=\"\"/></n>");
    // Head3 is absent from this list, so it goes with its five children. The highest number left
    // is then 2, and the new head is named Head3 again: the Head3 expected below is the new entry,
    // not the old one.
    q.AlterMenu(node.DocumentElement());
    order.clear();
    for (const TreeEntry& r : ReadTreeRows(p)) order.push_back(r.name);
    // The new head follows every row read, which leaves out the inbox.
    EXPECT_EQ(order, (std::vector<std::string>{"Head1", "Page1", "Head2", "Head3", "inbox"}));
    EXPECT_EQ(p.One("select levelno from qopages where name = 'Head3'"), "0");
    EXPECT_EQ(TreeFault(ReadTreeRows(p)), "");

    // HTML pages: appended with the next position, then only caption and date change.
    q.UpdateQopagesTableforHTMLPage("5", "Welcome", "sect", true, nullptr);
    // Five rows were left by the edit above, so the appended page takes position 6.
    EXPECT_EQ(p.One("select ordno from qopages where name = 'HP5'"), "6");
    EXPECT_EQ(p.One("select props from qopages where name = 'HP5'"), "htmlPages.aspx?load=5");
    EXPECT_EQ(p.One("select websubtype from qopages where name = 'HP5'"), "htmlpage");
    q.UpdateQopagesTableforHTMLPage("5", "Hello", "sect", false, nullptr);
    EXPECT_EQ(p.One("select caption from qopages where name = 'HP5'"), "Hello");
    EXPECT_EQ(p.One("select count(*) n from qopages where name = 'HP5'"), "1");
    q.UpdateQopagesTableforHTMLPage("2", "Std", "ad_sp", true, nullptr);
    EXPECT_EQ(p.One("select props from qopages where name = 'SP2'"), "standardPage.aspx?pageid=2");
    // Clearing the trace first limits the count below to the message of this one call.
    p.trace.clear();
    q.UpdateQopagesTableforHTMLPage("", "x", "sect", true, nullptr);
    EXPECT_EQ(p.Count("Invalid HTML page name..."), 1);
    Exec(db, "delete from qopages");
    // With no rows at all numbering starts at 1, and the result is text, not a number.
    EXPECT_EQ(q.GetHTMLOrdNo(nullptr), "1");
}

// Follows a path of zero-based indexes from the document's root: "0/1" is the second entry of the
// first one, and an empty path gives the root itself.
inline platform::TXMLNode Entry(const platform::TXMLDocument& d, const std::string& path) {
    platform::TXMLNode n = d.DocumentElement();
    std::istringstream in(path);
    std::string i;
    while (std::getline(in, i, '/')) {
        std::vector<platform::TXMLNode> entries;
        // Icon elements sit among an entry's children and are skipped, so indexes count menu
        // entries alone. A missing index makes at() throw, which fails the test at that spot.
        for (const platform::TXMLNode& c : n.ChildElements())
            if (c.NodeName() != "icon") entries.push_back(c);
        n = entries.at(std::stoi(i));
    }
    return n;
}

inline void NestedMenuDocuments(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    std::vector<PageSpec> pages = {{"Head1", "Sales", "h", "", "", 0, "T", "fa-sale|big"},
                                   {"Page1", "Orders", "p", "Head1", "tord", 1, "T", "fa-x"},
                                   {"Head2", "Sub", "h", "Head1", "", 1},
                                   {"Page2", "Deep", "p", "Head2", "web", 2},
                                   {"Head3", "Hidden", "h", "", "", 0, "F"},
                                   {"Page3", "UnderHidden", "p", "Head3", "iinv", 1},
                                   {"Head4", "Stock", "h", "", "", 0},
                                   {"Page4", "HiddenPage", "p", "Head4", "tx", 1, "F"},
                                   {"Page5", "Below", "p", "Page4", "ty", 2},
                                   {"Page6", "Stem", "p", "Head4", "stem", 1}};
    WritePages(db, pages);
    // WritePages does not write webenable, so it is set here. It takes Page1 out of the web menu,
    // while the arranging menu below still lists it.
    Exec(db, "update qopages set webenable = 'f' where name = 'Page1'");
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    p.gf().userroles = "default";

    platform::TXMLDocument menu = q.MultiLevelMenuXML("", "");
    // The attribute gives the deepest level in the document, here that of Page2; a menu without
    // entries has -1, as the last check shows.
    EXPECT_EQ(menu.DocumentElement().Attribute("max"), "2");
    ASSERT_EQ(menu.DocumentElement().ChildCount(), 2);  // the hidden head is gone with its page
    platform::TXMLNode h1 = Entry(menu, "0");
    EXPECT_EQ(h1.NodeName(), "parent");
    EXPECT_EQ(h1.Attribute("oname"), "Head1");
    // The stored icon "fa-sale|big" is split at the bar into a text and a class.
    EXPECT_EQ(h1.FindNode("icon").FindNode("text").InnerText(), "fa-sale");
    EXPECT_EQ(h1.FindNode("icon").FindNode("addClass").InnerText(), "big");
    platform::TXMLNode deep = Entry(menu, "0/0/0");  // Page1 has webenable 'f'
    EXPECT_EQ(deep.Attribute("oname"), "Page2");
    EXPECT_EQ(deep.Attribute("target"), "linkPage2");
    EXPECT_EQ(deep.Attribute("url"), "linkPage2");
    EXPECT_EQ(deep.Attribute("level"), "2");
    EXPECT_EQ(Entry(menu, "1").ChildCount(), 0);  // hidden page hides its child, stem is left out

    platform::TXMLDocument arrange = q.MenuXMLForArrangeMenu("", "");
    ASSERT_EQ(arrange.DocumentElement().ChildCount(), 3);
    EXPECT_EQ(Entry(arrange, "1").Attribute("visible"), "F");
    // The first letter of the page type picks the kind of page and the rest names it: "iinv" leads
    // to the iview inv, "tord" to the tstruct ord.
    EXPECT_EQ(Entry(arrange, "1/0").Attribute("target"), "iview.aspx?ivname=inv");
    EXPECT_EQ(Entry(arrange, "0/0").Attribute("target"), "tstruct.aspx?transid=ord");
    EXPECT_EQ(Entry(arrange, "0/0").FindNode("icon").InnerText(), "fa-x");
    EXPECT_EQ(Entry(arrange, "2").ChildCount(), 2);

    // The filter menu hides a hidden head's subtree, but only the hidden page itself.
    platform::TXMLDocument filter = q.MultiLevelFilterMenuXML();
    ASSERT_EQ(filter.DocumentElement().ChildCount(), 2);
    EXPECT_EQ(Entry(filter, "1").Attribute("oname"), "Head4");
    // Page5 moves up to stand directly under Head4 in place of its hidden parent Page4. The other
    // entry is Page6, the stem page that the web menu leaves out.
    ASSERT_EQ(Entry(filter, "1").ChildCount(), 2);
    EXPECT_EQ(Entry(filter, "1/0").Attribute("oname"), "Page5");

    // A restricted user granted only the deep page: the filter menu brings every ancestor, the web menu
    // only the direct parent, whose child then finds no place.
    Exec(db, "insert into qouseraccess (rname, sname, stype) values ('clerk', 'Page2', 'p')");
    p.gf().userroles = "clerk";
    // Set together with userroles: the same roles again, as a list of quoted names. Changing just
    // one would leave the session with two different role lists.
    p.gf().inuserroles = "'clerk'";
    filter = q.MultiLevelFilterMenuXML();
    EXPECT_EQ(Entry(filter, "0").Attribute("oname"), "Head1");
    EXPECT_EQ(Entry(filter, "0/0").Attribute("oname"), "Head2");
    EXPECT_EQ(Entry(filter, "0/0/0").Attribute("oname"), "Page2");
    p.trace.clear();
    menu = q.MultiLevelMenuXML("", "");
    ASSERT_EQ(menu.DocumentElement().ChildCount(), 1);
    EXPECT_EQ(Entry(menu, "0").NodeName(), "child");
    EXPECT_EQ(Entry(menu, "0").Attribute("oname"), "Head2");
    EXPECT_EQ(Entry(menu, "0").ChildCount(), 0);
    EXPECT_EQ(p.Count("Parent not found 1"), 1);
    p.gf().userroles = "nobody";
    p.gf().inuserroles = "'nobody'";
    // A restricted role without a single grant raises, whereas an empty page table under the
    // default role gives an empty menu.
    EXPECT_THROW(q.MultiLevelMenuXML("", ""), platform::Exception);

    // A session language: translated captions where a translation exists.
    Exec(db,
         "insert into qolanguage (lngname, sname, dispname, compname, compcaption) values ('French', 'menu', "
         "'French', 'head1', 'Ventes')");
    p.gf().userroles = "default";
    p.gf().Applanguage = "French";
    menu = q.MultiLevelMenuXML("", "");
    // The translation is stored under 'head1' in lower case and still applies to Head1; Stock has
    // no translation and keeps its own caption.
    EXPECT_EQ(Entry(menu, "0").Attribute("name"), "Ventes");
    EXPECT_EQ(Entry(menu, "1").Attribute("name"), "Stock");
    p.gf().Applanguage = "";

    // The missing web-menu column is added on the first call.
    Exec(db, kind == "postgre" ? "alter table qopages drop column webenable"
                               : "alter table qopages drop webenable");
    EXPECT_FALSE(q.FieldFound("webenable", "qopages"));
    menu = q.MultiLevelMenuXML("", "");
    // Dropping the column also lost the 'f' of Page1, so the check looks at the two top-level
    // heads, which do not depend on it.
    EXPECT_EQ(menu.DocumentElement().ChildCount(), 2);
    EXPECT_TRUE(q.FieldFound("webenable", "qopages"));
    // Any other failure is raised.
    Exec(db, kind == "postgre" ? "alter table qopages drop column icon" : "alter table qopages drop icon");
    EXPECT_THROW(q.MultiLevelMenuXML("", ""), platform::Exception);
    // The table is emptied as well as repaired, so that the last check sees a valid table without
    // entries.
    Exec(db, "delete from qopages");
    Exec(db, kind == "postgre" ? "alter table qopages add icon text" : "alter table qopages add icon text");
    EXPECT_EQ(q.MultiLevelMenuXML("", "").Xml(), "<root max=\"-1\"></root>");
}

inline void TwoThousandGrantsComeInChunks(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    WidenOrdno(db, kind);
    // Gives 20 heads, 180 sub-heads and 1,980 pages.
    const std::vector<PageSpec> pages = BigMenu(20, 9, 11);
    WritePages(db, pages);
    // clerk: every page and every top-level head (2,000 grants); viewer: the pages alone.
    std::vector<std::string> rows;
    int n = 0;
    for (const PageSpec& pg : pages) {
        if (pg.type == "p") rows.push_back("('viewer','" + pg.name + "','p')");
        // The counter belongs to the same if through the comma, so it counts clerk's rows alone:
        // 1,980 pages and 20 heads. Sub-heads are at level 1 and are granted to neither role.
        if (pg.type == "p" || pg.level == 0) rows.push_back("('clerk','" + pg.name + "','p')"), ++n;
    }
    Exec(db, "insert into qouseraccess (rname, sname, stype) values " + platform::JoinStrings(rows, ","));
    ASSERT_EQ(n, 2000);
    Prov p(db, kind, s);
    p.gf().userroles = "clerk";
    p.gf().inuserroles = "'clerk'";
    // Both builders must bring in the ungranted sub-heads as direct parents of granted pages;
    // without them the counts 9 and 11 below could not be reached.
    for (bool arrange : {false, true}) {
        platform::TXMLDocument menu =
            arrange ? p.provider->MenuXMLForArrangeMenu("", "") : p.provider->MultiLevelMenuXML("", "");
        ASSERT_EQ(menu.DocumentElement().ChildCount(), 20);
        // The last head and its last sub-head are checked because they stand at the end of the
        // page order, where rows lost from a final portion would show.
        EXPECT_EQ(Entry(menu, "19").ChildCount(), 9);
        EXPECT_EQ(Entry(menu, "19/8").ChildCount(), 11);
        EXPECT_EQ(menu.DocumentElement().Attribute("max"), "2");
    }
    // The filter menu brings the ungranted heads and sub-heads.
    p.gf().userroles = "viewer";
    p.gf().inuserroles = "'viewer'";
    platform::TXMLDocument filter = p.provider->MultiLevelFilterMenuXML();
    // Viewer has no head at either level, so both the 20 heads and their sub-heads must come from
    // walking up from the granted pages.
    ASSERT_EQ(filter.DocumentElement().ChildCount(), 20);
    EXPECT_EQ(Entry(filter, "19").ChildCount(), 9);
    EXPECT_EQ(Entry(filter, "19/8").ChildCount(), 11);
}

}  // namespace provtest
