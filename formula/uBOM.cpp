// Bill-of-materials explosion into bomtree, revision of trees and their use in other BOMs, and the
// preparation of trees for an effective date.
#include "formula/uBOM.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/SessionNotice.h"
#include "formula/StatementParams.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// A Boolean column as the drivers hand it out: "True" from a Boolean column, "1" from a one-digit
// integer, "T" from a text flag.
bool FlagIsSet(const std::string& text) {
    // Anything else counts as not set, empty text included.
    const std::string t = LowerCase(Trim(text));
    return t == "t" || t == "true" || t == "1";
}

// Reads a whole number from a column whose text may carry decimals: "3.00" gives 3. Empty text
// gives 0, which ApplyRevisedBOM relies on when a Min() finds no row.
int ReadInt(TXDS& q, const std::string& column) {
    const std::string text = Trim(q.fieldbyname(column).AsString());
    return text.empty() ? 0 : static_cast<int>(StrToFloat(text, FixedFormatSettings()));
}

}  // namespace

TBOM::TBOM() = default;

// Closes the queries that a walk cut short by an exception would leave open.
TBOM::~TBOM() {
    EndWalk();
}

// ---------------------------------------------------------------------------------------------- helpers

std::unique_ptr<TXDS> TBOM::NewXDS(const std::string& name) const {
    return std::make_unique<TXDS>(name, dbm->Connection, dbm->gf);
}

// Binds values by name, ignoring case, so their order does not matter. A value whose name the
// statement lacks is passed over, which lets the statements taken from the XML use only some of
// the names offered. A parameter without a matching value stays unassigned.
void TBOM::Prepare(TXDS& q, const std::string& sql, const std::vector<Bound>& values) const {
    q.close();
    SetStatementText(q, sql);
    const std::vector<std::string> names = StatementParamNames(q);
    for (int i = 0; i < static_cast<int>(names.size()); ++i)
        for (const Bound& b : values)
            if (SameText(names[i], b.name)) q.AssignParam(i, b.value, std::string(1, b.type));
}

// Runs a statement on the one shared work query, made at first use. Code that is still reading
// rows therefore needs a query of its own, because the next Exec closes and refills this one.
void TBOM::Exec(const std::string& sql, const std::vector<Bound>& values) {
    if (!work) work = NewXDS("Work");
    Prepare(*work, sql, values);
    // A remote-login session runs every statement by opening it.
    if (dbm->gf->RemoteLogin)
        work->open();
    else
        work->execsql();
}

void TBOM::OpenOn(TXDS& q, const std::string& sql, const std::vector<Bound>& values) const {
    Prepare(q, sql, values);
    q.open();
}

void TBOM::Trace(const std::string& s) const {
    SessionTrace(dbm, s);
}

void TBOM::ShowMessage(const std::string& text) const {
    SessionMessage(dbm, OnShowMessage, text);
}

// The callback takes precedence: if it is set and returns nothing, the provider is not asked.
std::optional<TXMLDocument> TBOM::BOMDocument() const {
    if (OnGetBOMXML) return OnGetBOMXML();
    return qop ? qop->GetBOMXML() : std::nullopt;
}

// Leaves the query on its first row when it has to count by walking, so a caller in the middle of
// a loop would lose its place.
int TBOM::CountRows(TXDS& q) {
    if (TXQuery* dq = q.Query()) return static_cast<int>(dq->RowCount());
    int n = 0;
    for (q.first(); !q.eof(); q.next()) ++n;
    q.first();
    return n;
}

// Drops all the state of a walk. QList, parents and ords belong together and must be cleared
// together.
void TBOM::EndWalk() {
    for (auto& c : QList) c->close();
    QList.clear();
    ords.Clear();
    parents.Clear();
}

// ============================================================================================ explosion

void TBOM::ExplodeBOM() {
    const std::optional<TXMLDocument> doc = BOMDocument();
    Trace(">>Executing Explode BOM");
    // Without a document nothing can be built: the requests stay for a later run.
    if (!doc || doc->IsEmpty()) {
        ShowMessage("Unable to find the xbom node in XML");
        return;
    }
    // The document is handed on as text, and each request parses it anew.
    const std::string text = doc->Xml();
    std::unique_ptr<TXDS> q1 = NewXDS("Q1"), q2 = NewXDS("Q2");
    q1->SetSqlText("Select * from CreateBOM");
    q1->open();
    for (; !q1->eof(); q1->next()) {
        const std::string item = q1->fieldbyname("itemid").AsString();
        // Every action other than "new" is handled as a revision.
        if (LowerCase(q1->fieldbyname("bomaction").AsString()) == "new")
            CreateBOMTree(item, text);
        else
            ReviseBOMTree(item, text);
        // Goes through q2 because q1 is still being read. The delete is by item, so it clears all
        // requests of that item at once. It also runs when the build ended early with a message;
        // only an exception leaves the request in place.
        Prepare(*q2, "delete from createbom where itemid=:id", {{"id", item}});
        q2->execsql();
    }
    q1->close();
}

// Builds the tree depth first without recursion. QList holds one open query per level, positioned
// on the child being expanded, and parents holds the item whose children that query lists. Rows
// are stored level by level as they are met, so their order numbers follow the walk only after the
// renumbering at the end.
void TBOM::CreateBOMTree(const std::string& ItemId, const std::string& Text) {
    EndWalk();
    // The two zeros are end markers. Order numbers are inserted between them, and the renumbering
    // runs over the inner entries only.
    ords.Add("0");
    ords.Add("0");
    // OrderNo is the number of rows stored so far, Counter the place in ords of the child being
    // visited, and Level + 1 the level number given to the statement.
    int OrderNo = 0, Counter = 0, Level = 0;
    std::string Parent = ItemId;
    bool Cyclic = false;

    const TXMLDocument doc = TXMLDocument::FromXML(Text);
    const TXMLNode xbom = doc.DocumentElement().FindNode("xbom");
    if (!xbom) {
        ShowMessage("Unable to find the xbom node in XML");
        return;
    }
    const TXMLNode create = xbom.FindNode("createbom");
    if (!create) {
        ShowMessage("Unable to find the createbom node in xbom Node");
        return;
    }
    // This select is run alone to read the children and also behind "Insert into bomtree", so its
    // columns must fit that table in order. The walk needs orderno, childid and hasbom from it.
    const std::string S = create.Text();

    Trace("id - " + ItemId);
    // The old tree goes first, so a repeated request replaces it instead of adding to it.
    Exec("delete from bomtree where bomid=:id", {{"id", ItemId}});

    auto values = [&] {
        const std::vector<Bound> v = {{"prmparentid", Parent},
                                      {"prmorderno", IntToStr(OrderNo)},
                                      {"prmbomid", ItemId},
                                      {"prmlevelno", IntToStr(Level + 1)}};
        for (const Bound& b : v) Trace(std::string(b.name) + " - " + b.value);
        return v;
    };
    auto openChildren = [&] {
        auto q = NewXDS("Q");
        OpenOn(*q, S, values());
        QList.push_back(std::move(q));
    };

    openChildren();
    parents.Add(Parent);
    for (;;) {
        TXDS& last = *QList.back();
        if (!last.isempty()) {
            // All children of Parent are stored at once; the first child is always expanded.
            Exec("Insert into bomtree " + S, values());
            // Raised only after the insert, so that the read and the insert of the same children
            // were given the same prmorderno.
            OrderNo += CountRows(last);
            Counter += 1;
            int at = Counter;
            // The children go into ords directly behind their parent, ahead of the parent's
            // remaining siblings. With B and C numbered 1 and 2 and D below B numbered 3, ords
            // becomes 0, 1, 3, 2, 0.
            for (last.first(); !last.eof(); last.next())
                ords.Insert(at++, last.fieldbyname("orderno").AsString());
            last.first();
            Parent = last.fieldbyname("childid").AsString();
        } else {
            // Back up to the next sibling with a BOM of its own, leaving exhausted levels.
            bool found = false;
            // The query just opened found no children, so it and its entry in parents go, and the
            // level above is current again.
            QList.pop_back();
            parents.Delete(parents.Count() - 1);
            while (!QList.empty()) {
                TXDS& up = *QList.back();
                up.next();
                if (up.eof()) {
                    up.close();
                    QList.pop_back();
                    parents.Delete(parents.Count() - 1);
                    continue;
                }
                // Each sibling passed moves Counter on by one, whether or not it has a BOM. A
                // level that runs out does not move it, since its last child was already counted.
                Counter += 1;
                if (FlagIsSet(up.fieldbyname("hasbom").AsString())) {
                    Parent = up.fieldbyname("childid").AsString();
                    found = true;
                    break;
                }
            }
            // All levels are used up and the tree is complete.
            if (!found) break;
        }
        Level = static_cast<int>(QList.size()) - 1;
        openChildren();
        // Taken again now that the new query is on the list, so that the insert stores a levelno
        // equal to the depth of QList: 1 for the children of the item, 2 for theirs.
        Level = static_cast<int>(QList.size()) - 1;
        // An item that is already being expanded further up would never come to an end. The check
        // stands before the insert of the next round, so the children of the repeated item are not
        // stored a second time.
        if (parents.IndexOf(Parent) >= 0) {
            Cyclic = true;
            ShowMessage("Cyclic reference encountered in BOMTree. Parent Id " + Parent);
            break;
        }
        parents.Add(Parent);
    }

    if (!Cyclic) {
        // Negative intermediate numbers keep the new order numbers apart from the old ones.
        for (int i = 1; i <= ords.Count() - 2; ++i) {
            // Row i of the walk gets number i. With ords 0, 1, 3, 2, 0 the numbers 1, 3 and 2
            // become -1, -2 and -3, then 1, 2 and 3. Writing 2 directly for the old 3 would mix
            // that row with the one still numbered 2.
            const std::vector<Bound> v = {{"newno", IntToStr(-i)}, {"oldno", ords[i]}, {"bomid", ItemId}};
            for (const Bound& b : v) Trace(std::string(b.name) + " - " + b.value);
            Exec("update bomtree set orderno = :newno where orderno = :oldno and bomid=:bomid", v);
        }
        Exec("update bomtree set orderno = abs(orderno) where orderno < 0", {});
    }
    EndWalk();
}

// Starts from the rows that revisemod yields, then splices in the N added lines one at a time,
// each with a copy of its child's own tree, and at last carries the result into the BOMs that use
// the item.
void TBOM::ReviseBOMTree(const std::string& ItemId, const std::string& Text) {
    const TXMLDocument doc = TXMLDocument::FromXML(Text);
    const TXMLNode xbom = doc.DocumentElement().FindNode("xbom");
    if (!xbom) {
        ShowMessage("xbom tag is not found in xml doc");
        return;
    }
    const TXMLNode mod = xbom.FindNode("revisemod");
    if (!mod) {
        ShowMessage("<revisemod> tag is not found in <xbom> node");
        return;
    }
    Exec("Insert into bomtree " + mod.Text(), {{"parentid", ItemId}});
    Exec("update bomtree set orderno=abs(orderno) where orderno<0 and bomid=:itemid", {{"itemid", ItemId}});

    const TXMLNode count = xbom.FindNode("revisecount");
    if (!count) {
        ShowMessage("<revisecount> tag is not found in <xbom> tag");
        return;
    }
    std::unique_ptr<TXDS> q = NewXDS("Q");
    OpenOn(*q, count.Text(), {{"parentid", ItemId}});
    const int N = CountRows(*q);
    q->close();

    // Total shift caused by the lines spliced in so far. T is taken as a number from before these
    // splices, so T + Offset is the line's present place.
    int Offset = 0;
    for (int K = 1; K <= N; ++K) {
        const TXMLNode add = xbom.FindNode("revisenew");
        if (!add) {
            ShowMessage("<revisenew> tag is not found in <xbom> tag");
            return;
        }
        Exec("delete from bomtemp", {});
        Exec("insert into bomtemp " + add.Text(), {{"parentid", ItemId}, {"rno", IntToStr(K)}});
        OpenOn(*q, "select * from bomtemp", {});
        if (q->eof()) continue;
        const int T = ReadInt(*q, "orderno");
        const std::string C = q->fieldbyname("childid").AsString();
        q->close();
        Exec("update bomtemp set orderno = orderno + :uorderno", {{"uorderno", IntToStr(Offset)}});
        Exec("insert into bomtemp select * from bomtree where bomid = :prmbomid", {{"prmbomid", C}});
        // F is the number of rows in the copied tree plus one for the new line. With T = 3, Offset
        // = 0 and a copy of two different lines, the copies get 4 and 5 and F is 3.
        const int F = RenumberCopiedTree(C, T + Offset);
        // The copied rows are told from the new line by their bomid, so this must come before the
        // bomid is changed to the revised item.
        Exec("update bomtemp set levelno = levelno+1 where bomid = :childid", {{"childid", C}});
        Exec("update bomtemp set bomid = :bomid where bomid = :childid", {{"bomid", ItemId}, {"childid", C}});
        // Makes room before the insert; afterwards the new rows would be moved as well. In the
        // example the old rows from 3 on move to 6 on, leaving 3 to 5 free.
        Exec("update bomtree set orderno = orderno + :uorderno where bomid = :bomid and orderno >= :porderno",
             {{"uorderno", IntToStr(F)}, {"bomid", ItemId}, {"porderno", IntToStr(T + Offset)}});
        Exec("insert into bomtree select * from bomtemp", {});
        Offset += F;
    }

    // The BOMs that use the item take over its new tree.
    OpenOn(*q, "Select ParentId as ChangeBOM from ApplyRevisions where bomid = :itemid",
           {{"itemid", ItemId}});
    if (q->eof())
        OpenOn(*q, "Select BOMID as ChangeBOM from BOMTree where ChildId = :itemid", {{"itemid", ItemId}});
    // The list is read to its end first, because ApplyRevisedBOM rewrites bomtree, which the query
    // may be reading.
    std::vector<std::string> boms;
    for (; !q->eof(); q->next()) boms.push_back(q->fieldbyname("changebom").AsString());
    q->close();
    for (const std::string& b : boms) ApplyRevisedBOM(b, ItemId);
}

// Numbers the rows of BomId in bomtemp from StartOrder + 1 and returns their count plus one. With
// StartOrder 10, two versions of line A followed by line B get 11, 11 and 12, and the result is 4.
// As rows are counted and not numbers, shared numbers leave a gap but cannot cause an overlap.
int TBOM::RenumberCopiedTree(const std::string& BomId, int StartOrder) {
    std::unique_ptr<TXDS> q = NewXDS("Q");
    OpenOn(*q, "select * from bomtemp where BOMId = :prmbomid order by orderno", {{"prmbomid", BomId}});
    int V = StartOrder + 1, rows = 0;
    std::string LastParent = "0", LastChild = "0";
    while (!q->eof()) {
        ++rows;
        LastParent = q->fieldbyname("parentid").AsString();
        LastChild = q->fieldbyname("childid").AsString();
        Exec(
            "update bomtemp set orderno = :prmuord where bomid = :prmbomid and parentid = :prmparentid and "
            "childid = :prmchildid and orderno = :prmord",
            {{"prmuord", IntToStr(V)},
             {"prmbomid", BomId},
             {"prmparentid", LastParent},
             {"prmchildid", LastChild},
             {"prmord", q->fieldbyname("orderno").AsString()}});
        q->next();
        // Consecutive rows of the same parent and child (versions of one line) share a number.
        if (!q->eof() && (q->fieldbyname("parentid").AsString() != LastParent ||
                          q->fieldbyname("childid").AsString() != LastChild))
            V += 1;
    }
    q->close();
    return rows + 1;
}

// Replaces the sub-tree below each occurrence of ItemId in ParentBom by the item's present tree.
// The row of the occurrence itself stays. For an occurrence at order 4, level 2, with the next row
// of level 2 or less at 7, rows 5 and 6 are replaced.
void TBOM::ApplyRevisedBOM(const std::string& ParentBom, const std::string& ItemId) {
    Exec("delete from bomtemp", {});
    std::unique_ptr<TXDS> occ = NewXDS("Q"), q = NewXDS("Q");
    OpenOn(*occ, "Select * from BOMTree where BOMId = :BOMId and ChildId = :ItemId",
           {{"BOMId", ParentBom}, {"ItemId", ItemId}});
    // Each splice moves the rows after it; an occurrence further down is found at its moved place.
    std::vector<std::pair<int, int>> moved;  // order number of an occurrence as read, its shift
    for (; !occ->eof(); occ->next()) {
        int O = ReadInt(*occ, "orderno");
        const int L = ReadInt(*occ, "levelno");
        const int readO = O;
        // Compares the numbers as read, not the moved ones. If occurrences were read at 4 and 12
        // and the first splice shifted by 3, the second is handled at 15.
        for (const auto& [at, by] : moved)
            if (at < readO) O += by;

        Exec("Insert into bomtemp select * from bomtree where BOMId = :Itemid", {{"Itemid", ItemId}});
        OpenOn(*q, "select * from bomtemp", {});
        const int itemRows = CountRows(*q);
        q->close();
        const int Start = O + 1;
        // The sub-tree ends before the next row at the occurrence's level or above.
        OpenOn(
            *q,
            "Select Min(OrderNo) As MaxOrd from BOMTree where BOMId = :BomId and OrderNo > :StartOrder and "
            "LevelNo <= :LevelNo",
            {{"BomId", ParentBom}, {"StartOrder", IntToStr(O)}, {"LevelNo", IntToStr(L)}});
        // No following row gives an empty minimum, which reads as 0 and makes End -1. If the next
        // row comes directly after the occurrence, End is Start - 1 and nothing is deleted.
        int End = ReadInt(*q, "maxord") - 1;
        q->close();
        // The sub-tree reaches the end of the BOM, so the delete takes everything from Start on.
        // This relies on order numbers not going beyond 32000.
        if (End < 0) End = 32000;
        // New size less the span of old numbers. Five new rows in place of 5 and 6 give 3, so the
        // row at 7 moves to 10; a smaller tree gives a negative shift.
        const int shift = itemRows - (End - Start + 1);
        Exec("Delete from BOMTree where BOMId = :Bomid and OrderNo >= :StartOrder and OrderNo <= :EndOrder",
             {{"Bomid", ParentBom}, {"StartOrder", IntToStr(Start)}, {"EndOrder", IntToStr(End)}});
        if (End < 32000)
            Exec(
                "Update BOMTree Set OrderNo = OrderNo + :RCount where BOMId = :BOMId and OrderNo > :EndOrder",
                {{"RCount", IntToStr(shift)}, {"BOMId", ParentBom}, {"EndOrder", IntToStr(End)}});
        // The item's own numbers and levels count from 1, so adding those of the occurrence puts
        // them right below it: at order 4, level 2, the first row becomes order 5, level 3.
        Exec(
            "Update BOMTemp set OrderNo = :StartOrder + OrderNo, BOMId = :BOMId, LevelNo = LevelNo + "
            ":ParentLevel",
            {{"StartOrder", IntToStr(O)}, {"BOMId", ParentBom}, {"ParentLevel", IntToStr(L)}});
        // Must follow the shift, which would otherwise also move the new rows numbered above End.
        Exec("insert into bomtree select * from bomtemp", {});
        // The next round counts and inserts the whole of bomtemp, so nothing may remain in it.
        Exec("delete from bomtemp", {});
        moved.emplace_back(readO, End < 32000 ? shift : 0);
    }
    occ->close();
}

// ========================================================================================== preparation

std::string TBOM::CreateWorkTableText(const std::string& kind, const std::string& tmp) {
    if (kind == "ms sql" || kind == "access") return "select * into " + tmp + " from bomtree where 1=0";
    return "create table " + tmp + " as select * from bomtree where 1=0";
}

std::string TBOM::AddConnectNoText(const std::string& kind, const std::string& tmp) {
    // Access has no exact numeric of five digits; its whole-number type holds them.
    if (kind == "access") return "alter table " + tmp + " add connectno integer";
    return "alter table " + tmp + " add connectno numeric(5)";
}

// Itemid is either one item or a select whose first column lists the items, each of which is then
// prepared in turn.
void TBOM::PrepareBOM(const std::string& TableName, const std::string& Itemid, TDateTime EffectiveDate) {
    // The name becomes part of the statement text, as a table name cannot be bound as a parameter,
    // so it is checked before any use.
    qosql::CheckTableName(TableName);
    if (LowerCase(Copy(Trim(Itemid), 1, 6)) != "select") {
        PrepareItemBOM(TableName, Itemid, EffectiveDate);
        return;
    }
    const std::string sql = OnReplaceTempTable ? OnReplaceTempTable(Itemid) : Itemid;
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->SetSqlText(sql);
    q->open();
    const std::vector<std::string> columns = q->Fields();
    for (; !q->eof(); q->next())
        PrepareItemBOM(TableName, q->fieldbyname(columns.at(0)).AsString(), EffectiveDate);
    q->close();
}

// Copies the item's tree into T under the session's connectno, then walks it in order and deletes
// what is not in force on D. T must have the columns of bomtree in the same order, followed by
// connectno, because rows are copied with "select *".
void TBOM::PrepareItemBOM(const std::string& T, const std::string& ItemId, TDateTime D) {
    Trace(">>Executing Prepare BOM-");
    const std::string kind = dbm->Connection->DbType;
    // The same number names the working table and marks the rows in T: 7 gives btemp7 and
    // connectno 7.
    const std::string C = IntToStr(dbm->gf->SesCount);
    const std::string Tmp = "btemp" + C;
    try {
        Exec("drop table " + Tmp, {});
    } catch (const std::exception&) {
        // a working table left by an earlier run is gone; none at all is just as good
    }
    Exec(CreateWorkTableText(kind, Tmp), {});
    Trace("itemid - " + ItemId);
    // Adds the item itself as the top row, at order 0 and level 0.
    Exec("insert into " + Tmp +
             " (orderno, parentid, childid, bomid, parentqty, childqty, levelno) values "
             "(0,:itemid,:itemid,:itemid, "
             "1,1,0)",
         {{"itemid", ItemId}});
    Exec("insert into " + Tmp + " select * from bomtree where bomid = :itemid", {{"itemid", ItemId}});
    // Added only after the copy, since "select * from bomtree" has no value for this column.
    Exec(AddConnectNoText(kind, Tmp), {});
    Trace("c - " + C);
    Exec("update " + Tmp + " set connectno=:c", {{"c", C}});
    Trace("cno - " + C);
    Trace("id - " + ItemId);
    // Clears what an earlier preparation of this item left under the same connectno; other items
    // and numbers keep their rows.
    Exec("delete from " + T + " where connectno=:cno and bomid=:id", {{"cno", C}, {"id", ItemId}});
    Exec("Insert into " + T + " select * from " + Tmp, {});
    Exec("drop table " + Tmp, {});

    // Of the dated versions of each line only the latest one in force stays; lines not yet in force or
    // deleted by then go together with everything beneath them.
    auto remove = [&](const std::string& where, const std::string& ono, const TDateTime* edate) {
        std::vector<Bound> v = {{"ono", ono}, {"bomid", ItemId}, {"cno", C}};
        if (edate) v.push_back({"edate", DateTimeToStr(*edate), 'd'});
        Exec("delete from " + T + " where " + where, v);
    };
    const std::string version =
        "orderno = :ono and effectivedate = :edate and bomid=:bomid and connectno=:cno";
    const std::string upTo = "orderno = :ono and effectivedate <= :edate and bomid=:bomid and connectno=:cno";
    const std::string row = "orderno = :ono and bomid=:bomid and connectno=:cno";
    const std::string future = "orderno = :ono and bomid=:bomid and connectno=:cno and effectivedate=:edate";

    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    OpenOn(
        *q,
        "Select * from " + T + " where bomid = :bomid and connectno = :cno order by orderno, effectivedate",
        {{"bomid", ItemId}, {"cno", C}});
    // These describe the version of the current line that is kept so far. Versions effective on
    // days 10, 20 and 30 with D at day 25: 10 is deleted on reaching 20, 30 by its own date, and
    // 20 stays.
    std::string Parent, Child, Order;
    TDateTime Date = 0;
    // Level of a line that was removed, or -1 if there is none. While it is set, deeper rows are
    // removed too.
    int Skip = -1;
    auto startLine = [&] {
        Parent = q->fieldbyname("parentid").AsString();
        Child = q->fieldbyname("childid").AsString();
        Order = q->fieldbyname("orderno").AsString();
        Date = q->fieldbyname("effectivedate").AsDateTime();
        const int L = ReadInt(*q, "levelno");
        // Versions come in date order, so if the first is not yet in force, none of the line is.
        if (Date > D) {
            remove(future, Order, &Date);
            Skip = L;
        } else if (LowerCase(q->fieldbyname("rstatus").AsString()) == "d") {
            remove(upTo, Order, &Date);
            Skip = L;
        }
    };
    if (!q->eof()) {
        startLine();
        q->next();
    }
    for (; !q->eof(); q->next()) {
        if (q->fieldbyname("parentid").AsString() == Parent &&
            q->fieldbyname("childid").AsString() == Child) {
            const TDateTime e = q->fieldbyname("effectivedate").AsDateTime();
            if (e > D) {
                remove(future, q->fieldbyname("orderno").AsString(), &e);
                continue;
            }
            // A later version in force replaces the one kept. If that one was already removed,
            // this matches no row.
            remove(version, Order, &Date);
            // The line is in force again through this version, so the rows beneath it are to be
            // kept.
            if (LowerCase(q->fieldbyname("rstatus").AsString()) != "d") Skip = -1;
        }
        if (Skip >= 0) {
            // After a removed line at level 2, rows at levels 3 and 4 go; the first row at level 2
            // or less ends the removal and is judged for itself.
            if (ReadInt(*q, "levelno") > Skip) {
                remove(row, q->fieldbyname("orderno").AsString(), nullptr);
                continue;
            }
            Skip = -1;
        }
        startLine();
    }
    q->close();

    // Moves the top row from order 0, level 0 to 1 and 1, and everything below it along. It comes
    // last because the walk deletes by the order numbers it read.
    Exec("update " + T + " set orderno=orderno+1, levelno=levelno+1 where connectno=:cno and bomid=:id",
         {{"cno", C}, {"id", ItemId}});
}
