// The steps that look after stored images and PDF print formats: the reference count that deletes images
// no definition names, the image column from text to binary, the table of PDF images, and the one-time
// rewrite of every PDF print format (elements ordered by top, boxes named as the parents of what they
// enclose).
//
// On "postgre" and "mysql"/"mariadb" the DDL is the catalogue's (ensure), and the image conversion uses
// the kind's own long-text and binary types; "oracle" and "ms sql" run the statements as written.
#include "schemaupdate/uUpdateMgr.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/CatalogEnsure.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace {

using Item = TupdateMgr::TStepItem;

// The column definition of `name` in the catalogue's images table, or a column of `type` for the kind.
std::string ImagesColumn(const std::string& name, const std::string& type, const std::string& kind) {
    schemacatalog::BaselineColumn c{name, type};
    return name + " " + schemacatalog::BaselineColumnType(c, kind);
}

std::string Add(const std::string& kind, const std::string& column) {
    return "alter table images add " + std::string(kind == "postgre" ? "column " : "") + column;
}

// The attributes a PDF element keeps when it is rebuilt: those of every element, then those of its type.
const std::vector<std::string>& PdfAttributes(const std::string& type) {
    static const std::vector<std::string> any = {"name", "type", "top", "left", "width", "height"};
    static const std::vector<std::string> text = {
        "name", "type",   "top",      "left",  "width", "height", "fontcolor", "fontsize",
        "bold", "italic", "constant", "field", "al",    "border", "linecolor", "applycomma"};
    static const std::vector<std::string> grid = {
        "name",      "type",     "top",     "left",       "width",     "height",   "fontcolor",
        "fontsize",  "rows",     "cols",    "colwidths",  "coltypes",  "colnames", "datasource",
        "rowheight", "startrow", "heading", "titlecolor", "linecolor", "showg",    "trcount"};
    static const std::vector<std::string> box = {"name",  "type",   "top",       "left",
                                                 "width", "height", "linecolor", "linestyle"};
    static const std::vector<std::string> image = {"name",  "type",   "top",   "left",
                                                   "width", "height", "field", "constant"};
    const std::string t = platform::LowerCase(type);
    if (t == "textbox" || t == "memo") return text;
    if (t == "grid") return grid;
    if (t == "box") return box;
    if (t == "image") return image;
    return any;
}

int WholeNumber(const TXMLNode& e, const char* attribute) {
    return platform::StrToInt(e.Attribute(attribute));
}

// Replaces the element child `at` of `section` by a new element named as `from`, carrying the attributes
// of from's type.
void Rebuild(TXMLNode section, int at, const std::string& name,
             const std::vector<std::pair<std::string, std::string>>& attributes) {
    section.DeleteChild(at);
    TXMLNode n = section.AddChild(name, at);
    for (const auto& [key, value] : attributes) n.SetAttribute(key, value);
}

std::vector<std::pair<std::string, std::string>> Kept(const TXMLNode& e) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& a : PdfAttributes(e.Attribute("type")))
        if (e.HasAttribute(a)) out.emplace_back(a, e.Attribute(a));
    return out;
}

}  // namespace

// ---- statements

TupdateMgr::TStepPlan TupdateMgr::ImageStepPlan(const std::string& step, const std::string& kind) {
    TStepPlan plan;
    const bool ensure = IsEnsureKind(kind);
    if (step == "createpdfimagetable") {
        plan.push_back({Item::Heading, "Creating pdfimage table", ""});
        if (ensure)
            plan.push_back({Item::Ensure, "7.6.3.0", step});
        else if (kind == "ms sql")
            plan.push_back(
                {Item::Noted,
                 "create table pdfimage (NAME VARCHAR(50), PDFNAME VARCHAR(20), IMG VARBINARY(MAX), "
                 "BLOBNO NUMERIC(3))",
                 ""});
        else
            plan.push_back(
                {Item::Noted,
                 "create table pdfimage (NAME VARCHAR2(50), PDFNAME VARCHAR2(20), IMG BLOB, BLOBNO "
                 "NUMBER(3))",
                 ""});
    } else if (step == "alterpdfimagetable") {
        plan.push_back({Item::Heading, "Alterting pdfimage table", ""});
        if (ensure) {
            plan.push_back({Item::Ensure, "7.7.3.0", step});
        } else if (kind == "ms sql") {
            plan.push_back({Item::Noted, "alter table pdfimage alter column name varchar(50)", ""});
            plan.push_back({Item::Noted, "alter table pdfimage alter column pdfname varchar(50)", ""});
        } else {
            plan.push_back({Item::Noted, "alter table pdfimage modify(name varchar2(50))", ""});
            plan.push_back({Item::Noted, "alter table pdfimage modify(pdfname varchar2(50))", ""});
        }
    } else if (step == "updateimgtable") {
        if (ensure)
            plan.push_back({Item::Ensure, "7.4.3.6", step});
        else
            plan.push_back({Item::Silent, "alter table images add imgcount numeric(3)", ""});
        // Oracle's nvl elsewhere is coalesce, so that unreferenced images go there too.
        plan.push_back(
            {Item::Run,
             std::string("delete from images where ") + (ensure ? "coalesce" : "nvl") + "(imgcount,0)=0",
             ""});
    }
    return plan;
}

// ---- updateimgtable

std::vector<std::string> TupdateMgr::ImageReferences(const std::string& table, const TXMLNode& root) {
    std::vector<std::string> names;
    const auto add = [&](const std::string& name) {
        if (!name.empty()) names.push_back(name);
    };
    if (table == "qopages") {
        add(root.Attribute("img"));
        for (const TXMLNode& c : root.ChildElements())
            if (c.Attribute("cat") == "img") names.push_back(c.Attribute("file"));
    } else if (table == "tstructs" || table == "iviews") {
        if (const TXMLNode comps = root.FindNode("comps"))
            for (const TXMLNode& c : comps.ChildElements()) add(c.Attribute("img"));
    } else if (table == "qoptree") {
        add(root.Attribute("gimage"));
        add(root.Attribute("iimage"));
        for (const TXMLNode& c : root.ChildElements()) add(c.Attribute("image"));
    } else if (table == "qoprops") {  // the page-order document
        for (const TXMLNode& c : root.ChildElements()) add(c.Attribute("img"));
    }
    return names;
}

void TupdateMgr::UpdateImgTable(bool) {
    const TStepPlan plan = ImageStepPlan("updateimgtable", StoredKindLower());
    RunPlan({plan.front()});
    db::IDbConnection& c = Conn();
    std::vector<std::string> names;
    for (const char* table : {"qopages", "tstructs", "iviews", "qoptree"}) {
        if (pb) pb();
        auto rows = c.QueryDirect(std::string("select name from ") + table + " where blobno=1");
        for (int64_t i = 0; i < rows->RowCount(); ++i) {
            if (pb) pb();
            const TXMLDocument d = qop->GetStructure(table, std::string(rows->Value(i, 0)), "", "");
            if (d.IsEmpty() || !d.DocumentElement()) continue;
            for (const std::string& n : ImageReferences(table, d.DocumentElement())) names.push_back(n);
        }
    }
    // The menu column of the pages and the page-order document name images as well. On PostgreSQL a failed
    // probe would end the entry's transaction: there the column is looked up in the schema.
    bool hasImg = false;
    if (IsEnsureKind(StoredKindLower())) {
        const auto live = schemaensure::ReadLiveSchema(c).tables;
        const auto t = live.find("qopages");
        hasImg = t != live.end() && t->second.count("img") > 0;
    } else {
        hasImg = qop->FieldFound("img", "qopages");
    }
    if (hasImg) {
        auto rows = c.QueryDirect("select img from qopages where img is not null");
        for (int64_t i = 0; i < rows->RowCount(); ++i) names.emplace_back(rows->Value(i, 0));
    }
    const TXMLDocument order = qop->GetStructure("qoprops", "pageorder", "", "");
    if (!order.IsEmpty() && order.DocumentElement())
        for (const std::string& n : ImageReferences("qoprops", order.DocumentElement())) names.push_back(n);

    c.ExecuteDirect("update images set imgcount = 0");
    for (const std::string& n : names) {
        if (pb) pb();
        if (!n.empty())
            c.Execute("update images set imgcount = imgcount+1 where name=:n", {db::Param::Text("n", n)});
    }
    RunPlan({plan.back()});
}

// ---- ImageUpdate

void TupdateMgr::ImageUpdate() {
    Trace("Executing ImageUpdate");
    if (!qop->TableFound("images")) return;
    const std::string kind = StoredKindLower();
    const bool ensure = IsEnsureKind(kind);
    // The images move through the column imgtmp: the text column img is copied into it and counted, img
    // goes and comes back binary, each image is written back from imgtmp, and imgtmp goes once every image
    // is in img. A run that finds imgtmp goes on from it: while img is text it holds the images and is
    // copied again; once it is gone or binary, imgtmp holds them. Binary images without imgtmp are left
    // alone (converted already, or made binary).
    const auto has = [&](const std::string& column) {
        if (!ensure) return qop->FieldFound(column, "images");
        const auto live = schemaensure::ReadLiveSchema(Conn()).tables;
        const auto t = live.find("images");
        return t != live.end() && t->second.count(column) > 0;
    };
    const bool binary = ColumnIsBinary("images", "img");
    const bool text = !binary && has("img");
    const bool copy = has("imgtmp");
    if (!copy && !text) return;
    const auto step = [&] {
        if (pb) pb();
    };
    const auto count = [&](const std::string& where) {
        auto r = Conn().QueryDirect("select count(*) from images where " + where);
        return r->RowCount() == 0 ? std::string() : std::string(r->Value(0, 0));
    };
    if (text) {
        step();
        if (!copy)
            RunStatement(ensure ? Add(kind, ImagesColumn("imgtmp", "text", kind))
                                : "alter table images add imgtmp Nclob");
        step();
        RunStatement("update images set imgtmp = img");
        // img goes only when every image has its copy.
        if (count("img is not null and imgtmp is null") != "0")
            throw platform::Exception("The images were not copied: img is kept");
        step();
        RunStatement("alter table images drop column img");
    }
    if (!binary) {
        step();
        RunStatement(ensure
                         ? Add(kind, schemacatalog::BaselineColumnDefinition(
                                         *schemacatalog::PlatformTables().Find("images")->Find("img"), kind))
                         : "alter table images add img blob");
    }
    try {
        if (ensure) {
            // Each row's text becomes its bytes in one statement: the server's own conversion.
            Exec(kind == "postgre" ? "update images set img = convert_to(imgtmp, 'UTF8')"
                                   : "update images set img = imgtmp");
            if (count("imgtmp is not null and img is null") != "0")
                throw platform::Exception("an image was not written back");
        } else {
            // The pieces of a name written back are new rows without imgtmp: the names that still have it
            // are those left to write.
            auto rows = Conn().QueryDirect("select distinct name from images where imgtmp is not null");
            for (int64_t i = 0; i < rows->RowCount(); ++i) {
                const std::string name(rows->Value(i, 0));
                const std::string where = "name=" + platform::QuotedStr(name);
                platform::TStringStream text;
                qop->dbm->ReadMemo("imgtmp", "images", where, text);
                const std::string file = RunFolder() + "img" + qop->dbm->gf->GetNumber();
                text.SaveToFile(file);
                qop->dbm->WriteBlob("img", "images", where, file);
                platform::DeleteFile(file);
            }
            if (count("imgtmp is not null") != "0")
                throw platform::Exception("an image was not written back");
        }
    } catch (const std::exception& e) {
        Trace(e.what());
        // The text copies stay in imgtmp: without them the images would be lost.
        throw platform::Exception(std::string("The images were not carried over: ") + e.what());
    }
    RunStatement("alter table images drop column imgtmp");
}

// ---- pdfimage

void TupdateMgr::CreatePdfImageTable() {
    RunPlan(ImageStepPlan("createpdfimagetable", SessionDialect()));
}

void TupdateMgr::AlterPdfImageTable() {
    RunPlan(ImageStepPlan("alterpdfimagetable", SessionDialect()));
}

// ---- updatepdfformat

std::string TupdateMgr::PdfBackupName(double now) {
    const std::string name =
        "pdfprops" + platform::FormatDateTime("ddmm", now) + "_" + platform::FormatDateTime("hhnnss", now);
    qosql::CheckIdentifier(name);
    return name;
}

void TupdateMgr::SortPdfElements(TXMLNode section) {
    const size_t passes = section.ChildElements().size();
    for (size_t pass = 0; pass < passes; ++pass) {
        for (size_t j = 0;; ++j) {
            const std::vector<TXMLNode> kids = section.ChildElements();
            if (j + 1 >= kids.size()) break;
            const TXMLNode a = kids[j], b = kids[j + 1];
            if (WholeNumber(b, "top") >= WholeNumber(a, "top")) continue;
            const std::string aName = a.NodeName(), bName = b.NodeName();
            const auto aKept = Kept(a), bKept = Kept(b);
            const int at = section.IndexOf(a);
            Rebuild(section, at, bName, bKept);
            Rebuild(section, section.IndexOf(section.ChildElements()[j + 1]), aName, aKept);
        }
    }
}

void TupdateMgr::AssignBoxParent(TXMLNode section, int k) {
    const std::vector<TXMLNode> kids = section.ChildElements();
    const TXMLNode box = kids[static_cast<size_t>(k)];
    const int T = WholeNumber(box, "top"), L = WholeNumber(box, "left"), W = WholeNumber(box, "width"),
              H = WholeNumber(box, "height");
    for (size_t i = static_cast<size_t>(k) + 1; i < kids.size(); ++i) {
        TXMLNode e = kids[i];
        const int left = WholeNumber(e, "left"), top = WholeNumber(e, "top");
        if (L < left && left < L + W && T < top && top < T + H) e.SetAttribute("parent", box.NodeName());
    }
}

void TupdateMgr::AssignBoxParents(TXMLNode section) {
    const std::vector<TXMLNode> kids = section.ChildElements();
    for (size_t k = 0; k < kids.size(); ++k)
        if (kids[k].Attribute("type") == "box") AssignBoxParent(section, static_cast<int>(k));
}

void TupdateMgr::UpdatePdfFormat() {
    Trace("updating PDFProps");
    const std::string kind = SessionDialect();
    try {
        const std::string backup = PdfBackupName(platform::Now());
        // Formats to keep: without any (a new schema) no back-up is left behind.
        auto held = Conn().QueryDirect("select count(*) from pdfprops");
        const bool formats =
            held->RowCount() > 0 && !held->IsNull(0, 0) && std::string(held->Value(0, 0)) != "0";
        // A back-up of this second is one a run stopped just now made: it holds the formats as they were.
        if (formats && !qop->TableFound(backup))
            Conn().ExecuteDirect(kind == "ms sql" ? "select *  into " + backup + " from pdfprops "
                                                  : "create table " + backup + " as select * from pdfprops");
        auto rows = Conn().QueryDirect("select name,transid from pdfprops where blobno=1");
        const std::string lower = qop->dbm->gf->SQLLower.empty() ? "lower" : qop->dbm->gf->SQLLower;
        for (int64_t i = 0; i < rows->RowCount(); ++i) {
            const std::string name(rows->Value(i, 0));
            const std::string transid = rows->IsNull(i, 1) ? std::string() : std::string(rows->Value(i, 1));
            TXMLDocument xml = qop->GetStructure("pdfprops", name, name, "");
            if (xml.IsEmpty() || !xml.DocumentElement())
                throw platform::Exception("The PDF format " + name + " cannot be read");
            TXMLNode root = xml.DocumentElement();
            if (!root.Attribute("format").empty()) continue;
            std::vector<TXMLNode> sections;
            for (const char* s : {"reportheader", "reportfooter"})
                if (const TXMLNode n = root.FindNode(s)) sections.push_back(n);
            if (const TXMLNode page = root.FindNode("page")) {
                for (const char* s : {"pageheader", "pagefooter"})
                    if (const TXMLNode n = page.FindNode(s)) sections.push_back(n);
                if (const TXMLNode controls = page.FindNode("controls"))
                    for (const TXMLNode& n : controls.ChildElements()) sections.push_back(n);
            }
            for (const TXMLNode& s : sections) {
                SortPdfElements(s);
                AssignBoxParents(s);
            }
            root.SetAttribute("format", "new");
            Trace("Update PDF -     " + name);
            // The rewrite stores the format without its transid: both go in one transaction, so that a
            // format marked new (which no later run touches) has its transid back.
            db::IDbConnection& c = Conn();
            const bool own = !c.InTransaction();
            if (own) c.StartTransaction();
            platform::ScopeExit rollBack([&] {  // unless both are written
                if (own && c.InTransaction()) c.Rollback();
            });
            qop->SetStructure("pdfprops", name, name, xml, false);
            c.Execute("update pdfprops set transid = :t where " + lower + "(name)=:n",
                      {db::Param::Text("t", transid), db::Param::Text("n", platform::LowerCase(name))});
            rollBack.Release();
            if (own) c.Commit();
        }
    } catch (const std::exception& e) {
        Trace(e.what());
        // The formats rewritten so far keep their new form; the run stops here, so that the failure is seen.
        throw;
    }
}
