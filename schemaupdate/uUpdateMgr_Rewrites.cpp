// The steps that rewrite stored definitions and the page order: the alignment of non-numeric iview
// columns, the print-form flag of forms, the page-order document built from the pages, and the menu
// columns of qopages written from it.
#include "schemaupdate/uUpdateMgr.h"

#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "models/ViewCodes.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/CatalogEnsure.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace {

// The menu columns of qopages as the statements add them.
const std::vector<std::pair<std::string, std::string>> kMenuColumns = {
    {"img", "varchar2(50)"},    {"visible", "char(1)"},  {"type", "char(1)"},
    {"parent", "varchar2(15)"}, {"ordno", "numeric(3)"}, {"levelno", "numeric(3)"}};

}  // namespace

std::string TupdateMgr::RunFolder() {
    if (runFolder_.empty()) {
        const TGeneralFunctions& gf = *qop->dbm->gf;
        runFolder_ = gf.StartPath + "temp\\upd" + qop->dbm->gf->GetNumber() + "\\";
        platform::ForceDirectories(runFolder_);
    }
    return runFolder_;
}

// Does nothing when no folder was asked for. The path is cleared after the removal, so a later
// RunFolder call makes a new folder instead of handing out the path of one that is gone.
void TupdateMgr::RemoveRunFolder() {
    if (runFolder_.empty()) return;
    platform::RemoveTree(runFolder_);
    runFolder_.clear();
}

// Reads the iviews one at a time, sets the alignment of their non-numeric columns to Left and
// stores them again. Numeric columns keep the alignment they have.
void TupdateMgr::AlignmentCorrection() {
    Trace("Executing AlignmentCorrection");
    const TXMLDocument list = qop->GetAllStructures("iviews");
    if (list.IsEmpty()) return;
    for (const TXMLNode& entry : list.DocumentElement().ChildElements()) {
        const std::string name = entry.NodeName();
        const std::string caption = entry.Text();
        TXMLDocument d = qop->GetStructure("iviews", name, "", "");
        // An iview that is listed but gives no structure is passed over, and the loop goes on with
        // the next.
        if (d.IsEmpty()) continue;
        for (TXMLNode col : d.DocumentElement().ChildElements()) {
            const std::string cat = col.Attribute("cat");
            // Other children of the root are not columns of the iview, and giving them an
            // alignment child would alter unrelated parts of the definition.
            if (cat != "querycol" && cat != "column") continue;
            // The node may be missing. The type is then empty, which counts as non-numeric, so the
            // column is aligned left as well. An alignment already stored, say Right on a text
            // column, is overwritten. The short form is compared with case and the long one
            // without: "n", "numeric" and "Numeric" are left as they are.
            const TXMLNode a4 = col.FindNode(viewcode::kColumnDataType);
            const std::string type = a4 ? a4.Text() : std::string();
            if (type != "n" && platform::LowerCase(type) != "numeric")
                col.GetOrAddChild(viewcode::kColumnAlignment).SetText("Left");
        }
        // Stored even when no column changed. The caption is passed along from the list entry.
        qop->SetStructure("iviews", name, caption, d, false);
    }
}

// The prints table is searched by the form's name with a "t" in front: " Inv01 " is trimmed and
// lowered and looked up as "tinv01". Both sides are lowered, the column by the database's own
// function, or by "lower" when SQLLower is empty. Only the presence of a row counts, not what it
// holds.
bool TupdateMgr::HasPrintForms(const std::string& sname) {
    const std::string lower = qop->dbm->gf->SQLLower.empty() ? "lower" : qop->dbm->gf->SQLLower;
    auto r =
        Conn().Query("select distinct caption,name,printdoctype from prints where " + lower + "(sname) = :s",
                     {db::Param::Text("s", "t" + platform::LowerCase(platform::Trim(sname)))});
    return r->RowCount() > 0;
}

void TupdateMgr::UpdatePrintForm() {
    Trace("Executing UpdatePrintForm");
    const TXMLDocument list = qop->GetAllStructures("tstructs");
    if (list.IsEmpty()) return;
    for (const TXMLNode& entry : list.DocumentElement().ChildElements()) {
        const std::string name = entry.NodeName();
        TXMLDocument d = qop->GetStructure("tstructs", name, "", "");
        if (d.IsEmpty()) continue;
        // The flag is written in both cases, so a form that has lost its print forms goes from
        // "yes" back to "no".
        d.DocumentElement().SetAttribute("pform", HasPrintForms(name) ? "yes" : "no");
        qop->SetStructure("tstructs", name, entry.Text(), d, false);
    }
}

// The order of the work matters. The img and visible columns are the source, so they are first
// copied into the page structures and the pageorder document, and dropped only after that document
// is stored. A drop any earlier would lose the values.
void TupdateMgr::CreatePageOrder() {
    Trace("Executing CreatePageOrder");
    const std::string kind = StoredKindLower();
    try {
        db::IDbConnection& c = Conn();
        // Naming the columns makes this select fail once they have been dropped. Control then goes
        // to the handler below before anything is stored, so a repeated run does not replace a
        // good page order with an empty one.
        auto r = c.QueryDirect("select name,img,visible,caption from qopages where blobno=1 ");
        TXMLDocument order = TXMLDocument::FromXML("<root></root>");
        for (int64_t i = 0; i < r->RowCount(); ++i) {
            const std::string name = CellText(*r, i, 0), img = CellText(*r, i, 1),
                              visible = CellText(*r, i, 2), caption = CellText(*r, i, 3);
            TXMLDocument page = qop->GetStructure("qopages", name, "", "");
            // A page whose structure is empty is not stored again, yet it still gets its entry in
            // the order below.
            if (!page.IsEmpty()) {
                page.DocumentElement().SetAttribute("img", img);
                page.DocumentElement().SetAttribute("visible", visible);
                qop->SetStructure("qopages", name, caption, page, false);
            }
            // The page name becomes the element name and the caption its text. A row PgHome,
            // home.png, T, Home gives <PgHome img="home.png" visible="T">Home</PgHome>, the shape
            // UpdatePorderOneTime reads back.
            TXMLNode n = order.DocumentElement().AddChild(name);
            n.SetText(caption);
            n.SetAttribute("img", img);
            n.SetAttribute("visible", visible);
        }
        order.SaveToFile(RunFolder() + "pageorder.xml");
        // A page order stored again (by a run that finishes one stopped before the drop) keeps the stamps
        // it was first stored with.
        const TXMLDocument stored = qop->GetStructure("qoprops", "pageorder", "", "");
        const TXMLNode first = stored.IsEmpty() ? TXMLNode() : stored.DocumentElement();
        // Having createdon is the test for an order that carries stamps. Without it none of the
        // six attributes is copied.
        if (first && first.HasAttribute("createdon")) {
            TXMLNode root = order.DocumentElement();
            for (const char* a : {"name", "caption", "createdon", "createdby", "importedon", "importedby"})
                root.SetAttribute(a, first.Attribute(a));
        }
        qop->SetStructure("qoprops", "pageorder", "pageorder", order, false);
        if (IsEnsureKind(kind)) {
            // The drop is sent only when the three columns are there, in the kind's own syntax.
            const auto live = schemaensure::ReadLiveSchema(c).tables;
            const auto t = live.find("qopages");
            // The three columns go in a single statement, so one that is missing would make the
            // whole drop fail. In that case no column is dropped.
            if (t != live.end() && t->second.count("img") && t->second.count("visible") &&
                t->second.count("ordno"))
                RunStatement(
                    kind == "postgre"
                        ? "alter table qopages drop column img, drop column visible, drop column ordno"
                        : "alter table qopages drop img, drop visible, drop ordno");
        } else {
            RunPlan(RewriteStepPlan("createpageorder", kind));
        }
    } catch (const std::exception& e) {
        // Pages without the columns (made so, or dropped already) end the step; so does a statement
        // failure the step passes over.
        if (!PassesOver(e)) throw;
        Trace(std::string("Firing SQL - select * from qopages where blobno=1 order by ordno  <error> ") +
              e.what());
    }
}

// For createpageorder the ensure kinds get an empty plan, because CreatePageOrder sends their drop
// itself. The menu columns are added by six separate statements, the first being "alter table
// qopages add (img varchar2(50))", so that an existing column makes just its own add fail.
TupdateMgr::TStepPlan TupdateMgr::RewriteStepPlan(const std::string& step, const std::string& kind) {
    TStepPlan plan;
    if (step == "createpageorder" && !IsEnsureKind(kind))
        plan.push_back({TStepItem::Guarded, "ALTER TABLE QOPAGES DROP (IMG,VISIBLE,ORDNO)", ""});
    if (step == "UpdatePorderOneTime") {
        if (IsEnsureKind(kind)) return {{TStepItem::Ensure, "7.4.3.0", step}};
        for (const auto& [name, type] : kMenuColumns)
            plan.push_back({TStepItem::Logged, "alter table qopages add (" + name + " " + type + ")", ""});
    }
    return plan;
}

// Returns how many of the six menu columns could not be added. 0 means all were new and 6 that
// none was, which UpdatePorderOneTime takes as the sign that there is nothing to do. Both paths
// must keep this meaning.
int TupdateMgr::AddPageOrderColumns() {
    const std::string kind = StoredKindLower();
    int failures = 0;
    if (IsEnsureKind(kind)) {
        // A column that is there already counts as a failed add. img and visible, which the page-order
        // step may have dropped, come back in the catalogue's form.
        const auto live = schemaensure::ReadLiveSchema(Conn()).tables;
        const auto t = live.find("qopages");
        std::vector<std::string> missing;
        for (const auto& [name, type] : kMenuColumns) {
            if (pb) pb();
            if (t != live.end() && t->second.count(name))
                ++failures;
            else
                missing.push_back(name);
        }
        // The ensure runs after the count. If it ran first, columns it had just made would be
        // counted as present, and the caller could stop too early. When img, visible and ordno
        // were dropped and the other three remain, the result is 3.
        RunPlan(RewriteStepPlan("UpdatePorderOneTime", kind));
        const schemacatalog::BaselineTable* table = schemacatalog::PlatformTables().Find("qopages");
        for (const std::string& name : missing)
            if (name == "img" || name == "visible")
                RunStatement("alter table qopages add " + std::string(kind == "postgre" ? "column " : "") +
                             schemacatalog::BaselineColumnDefinition(*table->Find(name), kind));
        return failures;
    }
    // The items are run here one by one, not through RunPlan, because each failure has to be
    // counted. Only a database error counts; another exception leaves the method.
    for (const TStepItem& item : RewriteStepPlan("UpdatePorderOneTime", kind)) {
        if (pb) pb();
        try {
            RunStatement(item.text);
        } catch (const db::DbError&) {
            ++failures;
        }
    }
    return failures;
}

// Carries the stored page order into the menu columns of qopages: one row is updated or inserted
// for each entry, with its place, its kind and its parent.
void TupdateMgr::UpdatePorderOneTime() {
    if (AddPageOrderColumns() == 6) return;
    db::IDbConnection& c = Conn();
    // Without a page order, or at a page the page reader does not give, the step ends there and the run
    // goes on with its next entry.
    auto r = c.QueryDirect("select props from qoprops where name = 'pageorder'");
    if (r->RowCount() == 0) {
        Trace("The page order is not stored");
        return;
    }
    // ReadMemo hands the text over in a file, which is deleted as soon as it is read. A missing or
    // blank file is replaced by an empty root, so the loop has no entries and only the last update
    // runs.
    const std::string file = RunFolder() + "xmlmemo" + qop->dbm->gf->GetNumber();
    qop->dbm->ReadMemo("props", "qoprops", "name = 'pageorder'", file);
    const std::string text = platform::FileExists(file) ? platform::ReadFileBytes(file) : std::string();
    platform::DeleteFile(file);
    const TXMLDocument order = TXMLDocument::FromXML(platform::Trim(text).empty() ? "<root/>" : text);
    int heads = 0;
    const std::vector<TXMLNode> entries = order.DocumentElement().ChildElements();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (pb) pb();
        const TXMLNode& e = entries[i];
        const std::string name = e.NodeName();
        const std::string caption = e.Text();
        std::string type = "p";
        // Three marks make an entry a head: a name beginning with "head" in any case, group "true"
        // in any case, or parent exactly "nil". Other entries are pages of type "p".
        if (platform::LowerCase(platform::Trim(name.substr(0, 4))) == "head" ||
            platform::LowerCase(e.Attribute("group")) == "true" || e.Attribute("parent") == "nil")
            type = "h";
        std::string parent;
        if (type == "h") {
            // The count of heads so far is stored as levelno, so pages share the number of the
            // head above them. For Head1, PgA, PgB, Head2, PgC the levels are 1, 1, 1, 2, 2, and a
            // page ahead of the first head has 0.
            ++heads;
        } else {
            parent = e.Attribute("parent");
            // Cuts through the first dash and the one character after it: "1- Head2" becomes
            // "Head2". Text without a dash is kept whole. A head never gets here, so its parent
            // stays empty.
            if (const size_t dash = parent.find('-'); dash != std::string::npos)
                parent.erase(0, std::min(parent.size(), dash + 2));
            parent = platform::Trim(parent);
        }
        std::string img = e.Attribute("img"), visible = e.Attribute("visible");
        // Read outside the try below, so a page that is not given ends the step instead of being
        // skipped. Entries already handled were written by then, but the closing update of visible
        // is not reached.
        const auto page = qop->GetPage(name, "", "");
        if (!page) {
            Trace("The page " + name + " cannot be read");
            return;
        }
        // The values in the page order win; the page's own root only fills those that are empty
        // there.
        if (img.empty()) img = page->DocumentElement().Attribute("img");
        if (visible.empty()) visible = page->DocumentElement().Attribute("visible");
        try {
            // Both statements share these values. The place is i + 1 and counts heads too, so the
            // first entry has 1, and a skipped entry leaves a gap. The caption is added for the
            // insert alone, which means that an update leaves the stored caption untouched.
            const auto menu = [&] {
                return std::vector<db::Param>{db::Param::Text("t", type),
                                              db::Param::Text("p", parent),
                                              db::Param::Integer("o", std::to_string(i + 1)),
                                              db::Param::Integer("l", std::to_string(heads)),
                                              db::Param::Text("g", img),
                                              db::Param::Text("v", visible),
                                              db::Param::Text("n", name)};
            };
            auto found = c.Query("select name from qopages where name = :n", {db::Param::Text("n", name)});
            if (found->RowCount() > 0) {
                c.Execute(
                    "update qopages set type = :t, parent = :p, ordno = :o, levelno = :l, img = :g, "
                    "visible = :v where name = :n",
                    menu());
            } else {
                std::vector<db::Param> params = menu();
                params.push_back(db::Param::Text("c", caption));
                c.Execute(
                    "insert into qopages (name, caption, type, parent, img, visible, ordno, levelno, blobno) "
                    "values (:n, :c, :t, :p, :g, :v, :o, :l, 1)",
                    params);
            }
        } catch (const std::exception&) {
            // The entry is skipped.
        }
    }
    // Covers the whole table, including pages that are not in the page order. Oracle keeps an
    // empty string as null, so there a page with an empty visible also becomes 'F'.
    c.ExecuteDirect("update qopages set visible = 'F' where visible is null");
}
