// The page, print and PDF-flag steps (7.7.1.0 to 7.7.8.0): the name and caption widths and keys of the
// print tables, the page-detail rows and the page type of every page derived from its stored definition,
// and the pdf flag of every form that has a PDF print format.
//
// On "oracle" and "ms sql" the statements run as written; on "postgre" and "mysql"/"mariadb" the tables
// and columns are the catalogue's (the ensure of the step) and only the rows are written.
#include "schemaupdate/uUpdateMgr.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/uQoProvider.h"

using platform::TXMLDocument;
using platform::TXMLNode;

namespace {

using Item = TupdateMgr::TStepItem;
using Plan = TupdateMgr::TStepPlan;

std::string KeyQuery(const std::string& table) {
    return "SELECT OBJECT_NAME(OBJECT_ID) AS NameofConstraint FROM sys.objects WHERE type_desc LIKE "
           "'PRIMARY_KEY%' and lower(OBJECT_NAME(parent_object_id)) = '" +
           table + "'";
}

}  // namespace

TupdateMgr::TStepPlan TupdateMgr::PrintKeyPlan(const std::string& printsKey,
                                               const std::string& printpropsKey) {
    Plan plan;
    if (!printsKey.empty()) {
        plan.push_back({Item::Silent, "Alter table prints Drop constraint " + printsKey, ""});
        if (!printpropsKey.empty())
            plan.push_back({Item::Silent, "Alter table printprops Drop Constraint " + printpropsKey, ""});
    }
    for (const char* sql : {"Alter table prints alter column name varchar(25) not null",
                            "Alter table prints alter column caption varchar(25) not null",
                            "Alter table printprops alter column name varchar(25) not null",
                            "Alter table printprops alter column caption varchar(25) not null"})
        plan.push_back({Item::Silent, sql, ""});
    plan.push_back({Item::Silent,
                    "alter table printprops Add constraint " +
                        (printpropsKey.empty() ? std::string("PK_printprops_008") : printpropsKey) +
                        " Primary Key(name,blobno)",
                    ""});
    plan.push_back({Item::Silent,
                    "alter table prints Add constraint " +
                        (printsKey.empty() ? std::string("PK_ptints_009") : printsKey) +
                        " Primary Key(name,blobno)",
                    ""});
    return plan;
}

TupdateMgr::TStepPlan TupdateMgr::PageStepPlan(const std::string& step, const std::string& kind) {
    const bool ensure = IsEnsureKind(kind);
    const std::string v = Varchar(kind);
    Plan plan;
    if (step == "AlterPrintsTable") {
        if (ensure) {
            plan.push_back({Item::Ensure, "7.7.1.0", step});
        } else if (kind == "ms sql") {
            plan.push_back({Item::Silent, KeyQuery("prints"), ""});
            plan.push_back({Item::Silent, KeyQuery("printprops"), ""});
            for (const TStepItem& item : PrintKeyPlan("", "")) plan.push_back(item);
        } else {
            plan.push_back(
                {Item::Silent, "alter table prints modify (name varchar2(25),caption varchar2(25))", ""});
            plan.push_back(
                {Item::Silent, "alter table printprops modify (name varchar2(25),caption varchar2(25))", ""});
        }
    } else if (step == "Createqopagedetail") {
        plan.push_back({Item::Heading, "Creating qopagedetail table", ""});
        plan.push_back(ensure ? Item{Item::Ensure, "7.7.5.0", step}
                              : Item{Item::Noted,
                                     "create table qopagedetail (name " + v + "(15),sname " + v +
                                         "(15),stype " + v + "(1))",
                                     ""});
        plan.push_back({Item::Heading, "Updating qopagedetail table", ""});
    } else if (step == "UpdPageType") {
        plan.push_back({Item::Heading, "Creating qopagedetail table", ""});
        plan.push_back(ensure ? Item{Item::Ensure, "7.7.8.0", step}
                              : Item{Item::Noted, "alter table qopages add pagetype " + v + "(15)", ""});
    }
    return plan;
}

namespace {

// The statements of one guard run untraced until the first failure, whose message is answered.
std::string FirstFailure(const std::function<void(const std::string&)>& exec, const Plan& plan) {
    for (const Item& item : plan) {
        try {
            exec(item.text);
        } catch (const db::DbError& e) {
            return e.what();
        }
    }
    return {};
}

// The first row's NameofConstraint of a key query, empty when there is none or the query fails.
std::string KeyName(db::IDbConnection& c, const std::string& sql) {
    try {
        auto r = c.QueryDirect(sql);
        return r->RowCount() > 0 ? TupdateMgr::CellText(*r, 0, 0) : std::string();
    } catch (const db::DbError&) {
        return {};
    }
}

}  // namespace

void TupdateMgr::AlterPrintsTable() {
    const std::string kind = SessionDialect();
    const auto exec = [this](const std::string& sql) { Exec(sql); };
    if (IsEnsureKind(kind)) {
        RunPlan(PageStepPlan("AlterPrintsTable", kind));
        return;
    }
    if (kind != "ms sql") {
        FirstFailure(exec, PageStepPlan("AlterPrintsTable", kind));
        return;
    }
    const std::string printsKey = KeyName(Conn(), KeyQuery("prints"));
    const std::string printpropsKey = KeyName(Conn(), KeyQuery("printprops"));
    const Plan plan = PrintKeyPlan(printsKey, printpropsKey);
    // The drops (guard 3) end silently; the alters and keys (guard 4) report their failure.
    const size_t dropped = printsKey.empty() ? 0 : printpropsKey.empty() ? 1 : 2;
    const Plan drops(plan.begin(), plan.begin() + static_cast<std::ptrdiff_t>(dropped));
    const Plan rest(plan.begin() + static_cast<std::ptrdiff_t>(dropped), plan.end());
    FirstFailure(exec, drops);
    if (const std::string failure = FirstFailure(exec, rest); !failure.empty()) {
        Trace(failure);
        Message(failure);
    }
}

std::vector<TupdateMgr::TPageDetail> TupdateMgr::PageDetails(const TXMLDocument& definition) {
    std::vector<TPageDetail> rows;
    if (definition.IsEmpty() || !definition.DocumentElement()) return rows;
    for (const TXMLNode& item : definition.DocumentElement().ChildElements()) {
        const std::string cat = item.Attribute("cat");
        TPageDetail row;
        if (cat == "iview")
            row = {item.Attribute("name"), "i"};
        else if (cat == "tstruct")
            row = {item.Attribute("transid"), "t"};
        else if (cat == "tree")
            row = {item.Attribute("transid"), "r"};
        if (!row.stype.empty() && !row.sname.empty()) rows.push_back(row);
    }
    return rows;
}

void TupdateMgr::FillPageDetail(const std::string& name, const TXMLDocument& definition) {
    Exec("delete from qopagedetail where name = " + platform::QuotedStr(name));
    for (const TPageDetail& row : PageDetails(definition))
        Exec("insert into qopagedetail(name,sname,stype) values (" + platform::QuotedStr(name) + "," +
             platform::QuotedStr(row.sname) + "," + platform::QuotedStr(row.stype) + ")");
}

void TupdateMgr::CreateQoPageDetail() {
    const Plan plan = PageStepPlan("Createqopagedetail", SessionDialect());
    RunPlan(plan);
    try {
        auto pages = Conn().QueryDirect("select name from qopages");
        for (int64_t i = 0; i < pages->RowCount(); ++i) {
            const std::string name = CellText(*pages, i, 0);
            const TXMLDocument definition = qop->GetStructure("qopages", name, "", "");
            try {
                FillPageDetail(name, definition);
            } catch (const std::exception&) {
                Trace("Error while updating from " + name);
            }
        }
    } catch (const std::exception& e) {
        // A page that cannot be read ends the step; the run goes on.
        Trace(e.what());
    }
}

void TupdateMgr::UpdatePdfFlagToTStructsXML() {
    Trace("Updating pdf Attributes for TStructs");
    try {
        Trace("Reading pdfprops table");
        auto rows = Conn().QueryDirect("select distinct transid from pdfprops where blobno = 1");
        for (int64_t i = 0; i < rows->RowCount(); ++i) {
            if (pb) pb();
            const std::string transid = CellText(*rows, i, 0);
            auto stored = Conn().Query("select caption from tstructs where lower(name) = :n and blobno = 1",
                                       {db::Param::Text("n", platform::LowerCase(transid))});
            if (stored->RowCount() == 0) throw platform::Exception("The form " + transid + " is not stored");
            TXMLDocument form = qop->GetStructure("tstructs", transid, "", "");
            if (form.IsEmpty() || !form.DocumentElement())
                throw platform::Exception("The form " + transid + " cannot be read");
            TXMLNode root = form.DocumentElement();
            root.SetAttribute("pdf", "yes");
            // A root that names no form is stored under the form it was read from, with its caption.
            std::string name = root.Attribute("name"), caption = root.Attribute("caption");
            if (name.empty()) name = transid;
            if (caption.empty()) caption = CellText(*stored, 0, 0);
            qop->SetStructure("tstructs", name, caption, form, false);
            Trace("PDF attributes is set for TStruct " + caption + " - " + name);
            if (pb) pb();
        }
    } catch (const std::exception& e) {
        Trace(std::string("error encounterd while executing ") + e.what());
    }
}

std::string TupdateMgr::PageType(const TXMLDocument& document) {
    if (document.IsEmpty() || !document.DocumentElement()) return {};
    int containers = 0;
    std::string last;
    for (const TXMLNode& child : document.DocumentElement().ChildElements()) {
        if (!child.HasAttribute("cat")) continue;
        const std::string cat = platform::LowerCase(child.Attribute("cat"));
        if (cat == "cntr")
            ++containers;
        else if (!cat.empty() && std::string("tstructiviewtree").find(cat) != std::string::npos)
            last = child.NodeName();
    }
    if (containers >= 2) return "stem";
    if (last.empty()) return {};
    const size_t sep = last.find("__");
    const std::string prefix = last.substr(0, sep);
    const std::string target =
        sep == std::string::npos ? std::string() : platform::Trim(last.substr(sep + 2));
    if (prefix == "tstruct") return "t" + target;
    if (prefix == "view") return "i" + target;
    if (prefix == "tree") return "r" + target;
    return target;
}

void TupdateMgr::SetPageType(const TXMLDocument& document, const std::string& page) {
    if (document.IsEmpty() || !document.DocumentElement()) return;
    // A root without a name attribute is the page it was read for.
    const std::string root = document.DocumentElement().Attribute("name");
    Exec("update qopages set pagetype=" + platform::QuotedStr(PageType(document)) +
         " where name = " + platform::QuotedStr(root.empty() ? page : root));
}

void TupdateMgr::UpdPageType() {
    RunPlan(PageStepPlan("UpdPageType", SessionDialect()));
    try {
        auto pages = Conn().QueryDirect("select name,caption from qopages where blobno =1");
        for (int64_t i = 0; i < pages->RowCount(); ++i) {
            const std::string name = CellText(*pages, i, 0);
            try {
                const std::string file = RunFolder() + "xm.xml";
                qop->dbm->ReadMemo("props", "qopages", "name = " + platform::QuotedStr(name), file);
                const std::string text =
                    platform::FileExists(file) ? platform::ReadFileBytes(file) : std::string();
                platform::DeleteFile(file);
                SetPageType(TXMLDocument::FromXML(text), name);
            } catch (const std::exception&) {
                // A page whose definition cannot be read or parsed keeps its type; the next page follows.
            }
        }
    } catch (const std::exception&) {
        // Without the pages there is nothing to type.
    }
}
