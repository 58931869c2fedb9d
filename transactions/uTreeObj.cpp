// The tree and link tables of a tree form.
#include "transactions/uTreeObj.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/DbKinds.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Ids and orders go into statements as plain decimal text.
std::string N(double v) {
    // Without exponent or decimals: 1234567 goes into the statement as 1234567. Fifteen digits
    // stay exact, since a double holds every whole number of that length.
    return FloatToStrF(v, ffFixed, 15, 0);
}

double Num(const std::string& s) {
    return s.empty() ? 0.0 : StrToFloat(s);
}

std::unique_ptr<TXDS> Dataset(TDBManager& dbm) {
    return dbm.GetXDS(nullptr);
}

std::string KindOf(TDBManager& dbm) {
    return SqlDialect(dbm.gf->dbase);
}

}  // namespace

// Table names cannot be bound as parameters and are joined into the SQL text, so the methods that
// run statements on the two tables call this first.
void TTreeObj::CheckTables() const {
    if (!DBM) throw EDatabaseError("The tree has no database session.");
    for (const std::string* t : {&TreeTable, &TreeLink})
        if (!IsValidIdent(*t, true)) throw EDatabaseError("'" + *t + "' is not a valid table name");
}

void TTreeObj::Trace(const std::string& s) const {
    if (DBM && DBM->gf && DBM->gf->DoDebug && DBM->gf->DoDebug->Msg) DBM->gf->DoDebug->Msg(s);
}

void TTreeObj::Run(TXDS& q, const std::string& sql) const {
    q.close();
    q.SetSqlText(sql);
    if (DBM->gf->RemoteLogin)
        q.open();
    else
        q.execsql();
}

double TTreeObj::Single(const std::string& sql, double none) const {
    std::unique_ptr<TXDS> q = Dataset(*DBM);
    q->SetSqlText(sql);
    q->open();
    double v = none;
    if (!q->isempty()) {
        const std::string text = q->Query()->FieldText(0);
        v = Num(text);
    }
    q->close();
    return v;
}

// The lock text is joined on without a space, so it has to bring its own. For table t and
// condition treeorder>=5, the general form is "select * from t where treeorder>=5" followed by the
// lock text.
std::string TTreeObj::LockStatement(const std::string& condition) const {
    const std::string kind = KindOf(*DBM);
    const std::string lock = DBM->gf->forupdate;
    const std::string where = condition.empty() ? std::string() : " where " + condition;
    // The table hint of MS SQL stands after the table name; "access" locks no rows.
    if (kind == "access") return "select * from " + TreeTable + where;
    if (kind == "ms sql") return "select * from " + TreeTable + lock + where;
    return "select * from " + TreeTable + where + lock;
}

// A top-level node has no parent row, so the outer join keeps it with an empty parent name, which
// is replaced by 'Root'. With an inner join, looking up a node under "Root" would find nothing.
std::string TTreeObj::NodeOrderStatement(const std::string& name, const std::string& parentName) const {
    const std::string kind = KindOf(*DBM);
    const std::string null = DBM->gf->SqlNull;
    const std::string T = TreeTable;
    if (kind == "oracle")
        return "select a.treeorder from " + T + " a," + T + " b where a.parent =  b.treeid(+)" +
               " and a.name||" + null + "(b.name,'Root')=" + QuotedStr(name + parentName);
    // The other kinds compare the two names apart, which also keeps "ab"+"c" from matching "a"+"bc".
    return "select a.treeorder from " + T + " a left outer join " + T +
           " b on a.parent = b.treeid where a.name=" + QuotedStr(name) + " and " + null +
           "(b.name,'Root')=" + QuotedStr(parentName);
}

// Callers keep the returned dataset open until their last write, and take the positions they write
// from reads made after this call.
std::unique_ptr<TXDS> TTreeObj::LockFromParent(double parent, double* parentLevel) {
    if (parentLevel) *parentLevel = 0;
    std::unique_ptr<TXDS> lock = Dataset(*DBM);
    // Order 0 leaves the condition empty, which locks the whole table. Parent 7 seen at 12 gives
    // "(treeorder>=12 or treeid=7)", so its row is caught even if it has moved to 9 meanwhile.
    const auto lockFrom = [&](double order, bool withParent) {
        lock->close();
        std::string condition;
        if (order > 0) condition = "treeorder>=" + N(order);
        if (order > 0 && withParent) condition = "(" + condition + " or treeid=" + N(parent) + ")";
        lock->SetSqlText(LockStatement(condition));
        lock->open();
    };
    // The parent's position as it stands before the lock: a save of another session that commits while
    // this one waits for the lock can still move it, so the parent's own row is locked with the rows from
    // that position on, and its position is taken again from the locked row. Once the parent's row is held
    // nothing before it can be inserted, removed or moved across it.
    const double seen =
        parent > 0 ? Single("select treeorder from " + TreeTable + " where treeid=" + N(parent), 0) : 0;
    lockFrom(seen, true);
    if (seen <= 0) return lock;
    double order = 0;
    // The lock statement has no order by, so the parent's row can come anywhere in the result and
    // is searched by id.
    for (; !lock->eof(); lock->next())
        if (Num(lock->fieldbyname("treeid").AsString()) == parent) {
            order = Num(lock->fieldbyname("treeorder").AsString());
            if (parentLevel) *parentLevel = Num(lock->fieldbyname("treelevel").AsString());
            break;
        }
    // Removed meanwhile: the whole table, as for a parent that was never there. Moved towards the top:
    // the rows between its position now and the one seen are its own descendants and are locked too.
    if (order <= 0)
        lockFrom(0, false);
    else if (order < seen)
        lockFrom(order, false);
    // A parent that moved towards the end needs no second lock: seen at 12 and now at 15, the rows
    // from 15 on are within treeorder>=12.
    return lock;
}

// Finds the position right after the parent's last descendant. With the parent at order 3, level
// 1, followed by 4 (level 2), 5 (level 3) and 6 (level 1), the answer is 6; a childless parent at
// 3 gives 4. TreeAdd calls it under the lock, otherwise two sessions could get the same position.
int TTreeObj::GetInsertOrder(double Parent) {
    CheckTables();
    std::unique_ptr<TXDS> q = Dataset(*DBM);
    q->SetSqlText("select treeid,treeorder,treelevel from " + TreeTable + " where treeid=" + N(Parent));
    q->open();
    if (!q->isempty() && Num(q->fieldbyname("treeid").AsString()) > 0) {
        const int order = static_cast<int>(Num(q->fieldbyname("treeorder").AsString()));
        const int level = static_cast<int>(Num(q->fieldbyname("treelevel").AsString()));
        q->close();
        q->SetSqlText("select * from " + TreeTable + " where treeorder > " + IntToStr(order) +
                      " order by treeorder,treelevel");
        q->open();
        int last = order;
        for (; !q->eof(); q->next()) {
            if (Num(q->fieldbyname("treelevel").AsString()) <= level) break;
            last = static_cast<int>(Num(q->fieldbyname("treeorder").AsString()));
        }
        q->close();
        return last + 1;
    }
    q->close();
    // Parent 0 or an unknown one: the node goes after the last row. An empty table has no maximum,
    // which is turned into 0, so the first node gets 1.
    return static_cast<int>(
               Single("select " + DBM->gf->SqlNull + "(max(treeorder),0) cnt from " + TreeTable, 0)) +
           1;
}

void TTreeObj::InsertLink(TXDS& link, double parent, double child, bool trace) {
    link.close();
    link.SetSqlText("insert into " + TreeLink + " (parent, child) values ( :parent , :child )");
    link.AssignParam(0, N(parent), "n");
    link.AssignParam(1, N(child), "n");
    link.execsql();
    if (trace) Trace(N(parent) + "  " + N(child));
}

// Copies the parent's own link rows for the child, so these must be complete beforehand. In the
// chain 1, 2, 3 a new node 4 under 3 finds (1,3) and (2,3), inserts (1,4) and (2,4), and then
// (3,4). The ancestors are still being read during the inserts, hence two datasets.
void TTreeObj::LinkToAncestors(TXDS& link, TXDS& up, double parent, double child, bool trace) {
    up.close();
    up.SetSqlText("select parent,child from " + TreeLink + " where child=:parent");
    up.AssignParam(0, N(parent), "n");
    up.open();
    for (; !up.eof(); up.next()) InsertLink(link, Num(up.fieldbyname("parent").AsString()), child, trace);
    up.close();
    if (parent > 0) InsertLink(link, parent, child, trace);
}

void TTreeObj::TreeAdd(const std::string& Name, const std::string& gori, const std::string& transid,
                       const std::string& ptable, const std::string& pfield, double Parent, double Treeid,
                       double recid) {
    CheckTables();
    double parentLevel = 0;
    std::unique_ptr<TXDS> lock = LockFromParent(Parent, &parentLevel);
    // A parent that another session removed leaves the node at top level after the last node, where
    // GetInsertOrder puts it.
    const int level = static_cast<int>(parentLevel) + 1;
    const int pos = GetInsertOrder(Parent);
    std::unique_ptr<TXDS> q = Dataset(*DBM);
    // Makes room before the node is written; done afterwards, the update would shift the new node
    // as well. With position 6, the rows at 6 and 7 go to 7 and 8.
    Run(*q, "update " + TreeTable + " set treeorder=treeorder+1 where treeorder>=" + IntToStr(pos));
    q->close();
    q->Append(TreeTable);
    q->Submit("treeid", N(Treeid), "n");
    q->Submit("parent", N(Parent), "n");
    q->Submit("recordid", N(recid), "n");
    q->Submit("treeorder", IntToStr(pos), "n");
    q->Submit("treelevel", IntToStr(level), "n");
    q->Submit("name", Name, "c");
    q->Submit("gori", gori, "c");
    q->Submit("transid", transid, "c");
    q->Submit("ptable", ptable, "c");
    q->Submit("pField", pfield, "c");
    q->Post();
    q->close();

    std::unique_ptr<TXDS> link = Dataset(*DBM);
    link->SetSqlText("delete from " + TreeLink + " where child = :recid");
    link->AssignParam(0, N(Treeid), "n");
    link->execsql();
    std::unique_ptr<TXDS> up = Dataset(*DBM);
    LinkToAncestors(*link, *up, Parent, Treeid, false);
    link->close();
    lock->close();
}

bool TTreeObj::duplicate(const std::string& nm, double pid) {
    CheckTables();
    return Single("select count(*) cnt from " + TreeTable + " where parent=" + N(pid) + " and " +
                      DBM->gf->SQLLower + "(name)=" + QuotedStr(LowerCase(nm)),
                  0) > 0;
}

bool TTreeObj::isChildExists(double Treeid, double Recordid) {
    CheckTables();
    Trace("Executing isChildExists");
    if (Treeid == 0) {
        // With Treeid 0 the node is looked up by its record. Going on with 0 would count the rows
        // whose parent is 0, which are not the children of a node.
        Treeid = Single("select treeid from " + TreeTable + " where recordid=" + N(Recordid), 0);
        // A record without a node has no children.
        if (Treeid == 0) {
            Trace("Cnt - 0");
            return false;
        }
    }
    const double cnt = Single("select count(*) cnt from " + TreeTable + " where parent=" + N(Treeid), 0);
    Trace("Cnt - " + N(cnt));
    return cnt > 0;
}

void TTreeObj::TreeDel(double Treeid, double Parent, double Recordid) {
    CheckTables();
    const std::string node = Recordid > 0 ? "Recordid=" + N(Recordid) : "treeid=" + N(Treeid);
    {
        std::unique_ptr<TXDS> q = Dataset(*DBM);
        q->SetSqlText("select treeorder,treeid,parent from " + TreeTable + " where " + node);
        q->open();
        // A record without a node: nothing to remove.
        if (q->isempty()) return;
        // A record id takes precedence: the node and parent it leads to replace the caller's
        // arguments, so the lock below starts from the stored parent.
        if (Recordid > 0) {
            Treeid = Num(q->fieldbyname("treeid").AsString());
            Parent = Num(q->fieldbyname("parent").AsString());
        }
        q->close();
    }
    std::unique_ptr<TXDS> lock = LockFromParent(Parent, nullptr);
    // The node's position and children are read under the lock: a save of another session that held it
    // may have moved the node or given it a child since the reads above.
    const double order = Single("select treeorder from " + TreeTable + " where treeid=" + N(Treeid), 0);
    if (Single("select count(*) cnt from " + TreeTable + " where parent=" + N(Treeid), 0) > 0)
        throw EDatabaseError("Unable to delete Node. Children Exists");
    std::unique_ptr<TXDS> q = Dataset(*DBM);
    // Without children the node is no one's ancestor, so the rows that name it as child are its
    // only link rows.
    q->SetSqlText("delete from " + TreeLink + " where child = :child");
    q->AssignParam(0, N(Treeid), "n");
    q->execsql();
    Run(*q, "delete from " + TreeTable + " where treeid=" + N(Treeid));
    // Removing position 6 of 8 moves 7 and 8 to 6 and 7. Order 0 means the node's row was gone by
    // then; without the test, every positive position would be lowered.
    if (order > 0) Run(*q, "update " + TreeTable + " set treeorder=treeorder-1 where treeorder>" + N(order));
    q->close();
    lock->close();
}

// Position, level and links do not depend on the name, so no lock or renumbering is needed.
// Whether the name is already in use is not tested here.
void TTreeObj::TreeEdit(double Treeid, const std::string& newname) {
    CheckTables();
    std::unique_ptr<TXDS> q = Dataset(*DBM);
    q->Edit(TreeTable, "treeid=" + N(Treeid));
    q->Submit("name", newname, "c");
    q->Post();
    q->close();
}

// Only the row of Treeid itself is moved, which is why children are refused: they would stay
// behind at their old positions.
void TTreeObj::SortN(const std::string& nm1, const std::string& nm2, double Treeid, double parent,
                     const std::string& pname, const std::string& treename) {
    (void)treename;
    CheckTables();
    std::unique_ptr<TXDS> lock = LockFromParent(parent, nullptr);
    // Under the lock: a save of another session that held it may have given the node a child.
    if (Single("select count(*) cnt from " + TreeTable + " where parent=" + N(Treeid), 0) > 0)
        throw EDatabaseError("Unable to move Node. Children Exists");
    const double b = Single(NodeOrderStatement(nm1, pname), 0);
    const double d = Single(NodeOrderStatement(nm2, pname), 0);
    if (b > 0 && d > 0 && b != d) {
        std::unique_ptr<TXDS> q = Dataset(*DBM);
        const std::string T = TreeTable;
        if (d < b) {
            // Towards the top, from 6 to in front of 4: the node takes 4, and the rows at 4 and 5
            // go to 5 and 6. The node already stands within the shifted range, so the second
            // update leaves it out by id.
            Run(*q, "update " + T + " set treeorder = " + N(d) + " where treeid=" + N(Treeid));
            Run(*q, "update " + T + " set treeorder = treeorder +1 where treeorder >= " + N(d) +
                        " and treeid <> " + N(Treeid) + " and treeorder < " + N(b));
        } else {
            // Towards the end, from 3 to in front of 6: the node takes 5, the rows at 4 and 5 go
            // to 3 and 4, and the sibling stays at 6. If the sibling follows directly, d - 1
            // equals b and nothing changes.
            Run(*q, "update " + T + " set treeorder = " + N(d - 1) + " where treeid=" + N(Treeid));
            Run(*q, "update " + T + " set treeorder = treeorder - 1 where treeorder < " + N(d) +
                        " and treeid<>" + N(Treeid) + " and treeorder > " + N(b));
        }
        q->close();
    }
    lock->close();
}

std::string TTreeObj::FixTreeLink() {
    CheckTables();
    std::unique_ptr<TXDS> link = Dataset(*DBM);
    Run(*link, "delete from " + TreeLink);
    std::unique_ptr<TXDS> nodes = Dataset(*DBM);
    // Treeorder puts a parent before its descendants, so its links are complete when a child
    // copies them; in another order ancestors would be missing. Level 1 nodes have no ancestors
    // and are left out.
    nodes->SetSqlText("select name,parent,treeid,Treelevel from " + TreeTable +
                      " where treelevel > 1 order by treeorder");
    nodes->open();
    std::unique_ptr<TXDS> up = Dataset(*DBM);
    for (; !nodes->eof(); nodes->next()) {
        const double parent = Num(nodes->fieldbyname("parent").AsString());
        const double id = Num(nodes->fieldbyname("treeid").AsString());
        Trace("Fixing Link for " + nodes->fieldbyname("name").AsString() + " Treelevel " +
              nodes->fieldbyname("Treelevel").AsString());
        LinkToAncestors(*link, *up, parent, id, true);
    }
    nodes->close();
    link->close();
    return "Finished successfully";
}

double TTreeObj::GetPRecordid(double treeid) {
    CheckTables();
    return Single("select recordid from " + TreeTable + " where treeid=" + N(treeid), 0);
}

void TTreeObj::UpdateParentid(double recid, double PRecordid, const std::string& PrimaryTable,
                              const std::string& tparent) {
    if (!qop) return;
    if (!IsValidIdent(PrimaryTable, true)) {
        Trace("'" + PrimaryTable + "' is not a valid table name");
        return;
    }
    // The key column is the table's name followed by id: for table item, record 5 and parent
    // record 3, the first statement is "update item set parentid=3 where itemid=5".
    const std::string statements[] = {"update " + PrimaryTable + " set parentid=" + N(PRecordid) + " where " +
                                          PrimaryTable + "id=" + N(recid),
                                      "update " + PrimaryTable + " set parentval=" + QuotedStr(tparent) +
                                          " where " + PrimaryTable + "id=" + N(recid)};
    // Each statement has its own try, so when one fails the other still runs. The failure is only
    // traced; the caller does not learn of it.
    for (const std::string& sql : statements) {
        try {
            qop->ExecSQL(sql, "", "", false);
        } catch (const std::exception& e) {
            Trace(e.what());
        }
    }
}
