/*
 * Builds the menu page that shows one form or one iview and writes it to the database; the
 * statement helpers in defsql serve the iview builder as well. A caller sets Qop, name, caption
 * and stype and calls SavePageXML, which fills the document in pxml through inode, replaces the
 * access rows and then stores page row, type, order and detail row. The running number used in
 * container names is raised in the session's GlobalProps and written back near the end. The old
 * page row is removed before the new one is stored, so these steps can't be swapped.
 */
#include "definitions/uAutoPageCreate.h"

#include <exception>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace defsql {

void Trace(TQoProvider& qop, const std::string& s) {
    TGeneralFunctions* gf = qop.dbm ? qop.dbm->gf : nullptr;
    if (gf && gf->DoDebug && gf->DoDebug->Msg) gf->DoDebug->Msg(s);
}

void Log(TQoProvider& qop, const std::string& unit, const std::string& routine, const std::string& message) {
    TGeneralFunctions* gf = qop.dbm ? qop.dbm->gf : nullptr;
    if (gf && gf->DoDebug) gf->DoDebug->Log(gf->Qop_logstr + "\\" + unit + "\\" + routine + " - " + message);
}

std::unique_ptr<TXDS> NewBufferedXDS(TQoProvider& qop) {
    std::unique_ptr<TXDS> d(qop.dbm->GetXDS(nullptr));
    d->setbuffered(true);
    return d;
}

void Run(TQoProvider& qop, TXDS& d, const std::string& sql) {
    // The guard is a local object, so it is in force for the whole statement and ends when Run
    // returns or throws.
    const TDefinitionWrite definitionWrite(qop.dbm);
    d.close();
    SetStatement(d, sql);
    if (qop.dbm->gf->RemoteLogin)
        d.open();
    else
        d.execsql();
}

bool HasRows(TQoProvider& qop, const std::string& sql) {
    // A dataset of its own keeps a result set that the caller is still reading untouched.
    std::unique_ptr<TXDS> d(qop.dbm->GetXDS(nullptr));
    d->SetSqlText(sql);
    d->open();
    const bool found = !d->isempty();
    d->close();
    return found;
}

void InsertRoleAccessRows(TQoProvider& qop, TXDS& d, const std::string& sname, const std::string& stype,
                          const std::string& unit) {
    const TGeneralFunctions& g = *qop.dbm->gf;
    for (int i = 1;; ++i) {
        const std::string role = g.GetNthString(g.userroles, i);
        if (role.empty()) break;
        if (role == "default") continue;
        const std::string sql = "insert into qouseraccess(rname,sname,stype,blobno) values (" +
                                QuotedStr(role) + "," + QuotedStr(sname) + "," + QuotedStr(stype) + "," +
                                QuotedStr("1") + ")";
        try {
            Run(qop, d, sql);
            Trace(qop, "Firing SQL " + sql + " <OK>");
        } catch (const std::exception& e) {
            Log(qop, unit, "SavetoUserAccess", e.what());
            Trace(qop, "Firing SQL " + sql + " <error> " + e.what());
        }
    }
}

}  // namespace defsql

TAutoPageCreate::TAutoPageCreate()
    : pxml(TXMLDocument::FromXML("<root></root>")), tmpxml(TXMLDocument::FromXML("<root></root>")) {
    // A handle into pxml, not a copy: what the builders add under inode is what SavePageXML
    // stores.
    inode = pxml.DocumentElement();
}

TAutoPageCreate::~TAutoPageCreate() = default;

TGeneralFunctions& TAutoPageCreate::G() const {
    // Qop and its dbm are used without a check, so the caller must set Qop before SavePageXML or
    // RemoveUserAccess.
    return *Qop->dbm->gf;
}

void TAutoPageCreate::SavePageXML() {
    TQoProvider& qop = *Qop;
    TGeneralFunctions& g = G();
    q = defsql::NewBufferedXDS(qop);
    // On an empty table max(ordno) is null, which arrives as an empty text and is turned into
    // order number 1 below.
    SetStatement(*q, "select max(ordno) + 1 from qopages");
    q->open();
    std::string orderNo = q->CDS && q->CDS->FieldCount() > 0 ? Trim(q->CDS->Fields(0).AsString()) : "";
    q->close();
    SetStatement(*q, "select * from qopages where caption=" + QuotedStr(caption));
    q->open();
    const bool captionTaken = !q->isempty();
    q->close();
    if (orderNo.empty()) orderNo = "1";
    // The next order number comes from the table; it goes into the statement below as a number.
    const std::string orderNumber = FloatToStr(StrToFloat(orderNo));

    const bool form = stype == "tstruct";
    if (form)
        BuildTStructPage();
    else
        BuildIviewPage();
    // A form abc gets the page PageTsabc, an iview abc the page PageIvabc, so the two can exist
    // side by side.
    const std::string pageName = (form ? "PageTs" : "PageIv") + name;
    const std::string detailLetter = form ? "t" : "i";
    // A caption that another row already carries gets the order number as a suffix: Sales with
    // order number 12 becomes Sales_12.
    const std::string pageCaption = captionTaken ? caption + "_" + orderNumber : caption;

    // pname has to be set first, because the access-row methods work on it. SavetoUserAccess may
    // also delete the qopages row of this name, so it must run before SetStructure writes the new
    // row.
    pname = pageName;
    SavetoUserAccess();

    inode.SetAttribute("visible", "T");
    inode.SetAttribute("type", "p");
    inode.SetAttribute("defpage", "T");
    if (!ParentName.empty()) inode.SetAttribute("parent", ParentName);
    qop.SetStructure("qopages", pageName, pageCaption, pxml, false);
    // Updates the row that SetStructure has just written, so it can't come earlier.
    SetPageType();

    // A page under a parent is tied to it and its ordno is not set here; a page without a parent
    // goes to level 0 with the next order number.
    if (!ParentName.empty())
        qop.ExecSQL("update qopages set visible = " + QuotedStr("T") + ", type = " + QuotedStr("p") +
                        ", parent =" + QuotedStr(ParentName) + " where name = " + QuotedStr(pageName),
                    "", "", false);
    else
        qop.ExecSQL("update qopages set ordno =  " + orderNumber +
                        ", levelno = 0, visible = " + QuotedStr("T") + ", type = " + QuotedStr("p") +
                        " where name = " + QuotedStr(pageName),
                    "", "", false);

    const std::string orderFile =
        IncludeTrailingPathDelimiter(IncludeTrailingPathDelimiter(g.StartPath) + "Structures\\" + g.AppName) +
        "pageorder.qoprops";
    // The order is reset in both places: the local file is deleted and the stored pageorder row is
    // replaced by an empty root.
    if (FileExists(orderFile)) DeleteFile(orderFile);
    qop.SetStructure("qoprops", "pageorder", "pageorder", tmpxml, false);

    SaveLocalNum();
    q->close();
    q.reset();
    // The page holds the one form or iview: its detail rows are replaced by that one row, so that writing
    // the page again (a form imported again after its page was removed) adds no second row.
    qop.ExecSQL("delete from qopagedetail where name = " + QuotedStr(pageName), "", "", false);
    qop.ExecSQL("insert into qopagedetail(name,sname,stype) values (" + QuotedStr(pageName) + "," +
                    QuotedStr(name) + "," + QuotedStr(detailLetter) + ")",
                "", "", false);
}

void TAutoPageCreate::SaveLocalNum() {
    TGeneralFunctions& g = G();
    // BuildPage raised the number in GlobalProps alone. It is copied from there to the stored row
    // and to AppXML, so that the next session and this one go on counting from the same value.
    const std::string localNum = g.GlobalProps ? g.GlobalProps.Attribute("LocalNum") : std::string();
    // The stored row is read again, so that properties a release imported after this session connected
    // are kept; only the running number changes.
    TXMLDocument stored = Qop->GetStructure("qoprops", "app", "", "");
    if (stored.IsEmpty()) stored = TXMLDocument::FromXML("<root/>");
    stored.DocumentElement().GetOrAddChild("props").SetAttribute("LocalNum", localNum);
    Qop->SetStructure("qoprops", "app", "", stored, false);
    if (g.AppXML.IsEmpty()) g.AppXML = TXMLDocument::FromXML("<root/>");
    g.AppXML.DocumentElement().GetOrAddChild("props").SetAttribute("LocalNum", localNum);
}

void TAutoPageCreate::BuildTStructPage() {
    BuildPage(true);
}

void TAutoPageCreate::BuildIviewPage() {
    BuildPage(false);
}

void TAutoPageCreate::BuildPage(bool form) {
    // With LocalNum at 4, a form abc gives the siblings Container5 and tstruct__abc. They refer to
    // each other by name: the container holds the element's name in st, the element holds the
    // container's name in parent. SetPageType later reads the type from st, so the double
    // underscore must stay.
    const std::string container = "Container" + IntToStr(NextLocalNum());
    const std::string element = (form ? "tstruct__" : "view__") + name;
    xnode = inode.FindNode(container);
    if (!xnode) {
        xnode = inode.AddChild(container);
        xnode.SetAttribute("paged", "False");
        xnode.SetAttribute("align", "Client");
        G().IcompChanged = true;
    }
    xnode.SetAttribute("cat", "cntr");
    xnode.SetAttribute("parent", "ClientPanel");
    xnode.SetAttribute("defpage", "T");
    xnode.SetAttribute("tlhw", "0,0,0,0");
    xnode.SetAttribute("st", element);
    xnode = inode.GetOrAddChild(element);
    xnode.SetAttribute("cat", form ? "tstruct" : "iview");
    xnode.SetAttribute(form ? "transid" : "name", name);
    xnode.SetAttribute("parent", container);
    xnode.SetAttribute("align", "Client");
}

int TAutoPageCreate::NextLocalNum() {
    TGeneralFunctions& g = G();
    if (!g.GlobalProps) {
        // A session without application properties keeps its running number in a props element of its own.
        if (g.AppXML.IsEmpty()) g.AppXML = TXMLDocument::FromXML("<root/>");
        // This is a clone, so raising the number in it doesn't change AppXML; SaveLocalNum carries
        // it over.
        g.GlobalProps = g.AppXML.DocumentElement().GetOrAddChild("props").CloneNode(true);
    }
    if (!g.GlobalProps.HasAttribute("LocalNum")) g.GlobalProps.SetAttribute("LocalNum", "0");
    // The number is raised before use: a missing LocalNum counts as 0 and the first container is
    // number 1.
    const int n = StrToInt(g.GlobalProps.Attribute("LocalNum")) + 1;
    g.GlobalProps.SetAttribute("LocalNum", IntToStr(n));
    return n;
}

void TAutoPageCreate::SetPageType() {
    enode = pxml.DocumentElement();
    int containers = 0;
    std::string st;
    std::string pageType;
    for (const TXMLNode& child : enode.ChildElements()) {
        if (LowerCase(child.Attribute("cat")) != "cntr") continue;
        st = child.Attribute("st");
        // Positions count from 1. In tstruct__abc the underscores start at 8, so the name is read
        // from 10 and gives abc, and the kind is the first 7 characters, tstruct; the stored type
        // becomes tabc.
        const int p = Pos("__", st);
        pageType = p > 0 ? Trim(Copy(st, p + 2, MaxInt)) : std::string();
        ++containers;
    }
    // With two or more containers no single element can name the page, so the type is a fixed
    // word. With one, the letter in front tells the kinds apart: view__abc gives iabc, or nabc
    // when InteractiveFlag is set.
    if (containers >= 2) {
        pageType = "stem";
    } else {
        const int p = Pos("__", st);
        const std::string kind = p > 0 ? Copy(st, 1, p - 1) : st;
        if (kind == "tstruct")
            pageType = "t" + pageType;
        else if (kind == "view")
            pageType = (InteractiveFlag ? "n" : "i") + pageType;
        else if (kind == "tree")
            pageType = "r" + pageType;
    }
    Qop->ExecSQL("update qopages set pagetype=" + QuotedStr(pageType) +
                     " where name = " + QuotedStr(enode.Attribute("name")),
                 "", "", false);
}

void TAutoPageCreate::SavetoUserAccess() {
    const TDefinitionWrite definitionWrite(Qop->dbm);
    if (removedPage != pname) RemoveUserAccess();
    TQoProvider& qop = *Qop;
    const TGeneralFunctions& g = G();
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(qop);
    // With this flag RemoveUserAccess leaves the access rows alone. Here the rows of the session's
    // own roles are deleted, so that the inserts below don't double them, and the rows of other
    // roles stay.
    if (bSkipUserAccessDelOnWriteDef && !g.userroles.empty() && g.userroles != "default") {
        std::string roles;
        for (int i = 1;; ++i) {
            const std::string role = g.GetNthString(g.userroles, i);
            if (role.empty()) break;
            roles += (roles.empty() ? "" : ",") + QuotedStr(role);
        }
        d->close();
        SetStatement(*d, "delete from qouseraccess where stype = 'p' and sname = " + QuotedStr(pname) +
                             " and " + "rname in (" + roles + ")");
        d->execsql();
    }
    defsql::InsertRoleAccessRows(qop, *d, pname, "p", "uAutoPageCreate");
}

bool TAutoPageCreate::RemoveUserAccess() {
    TQoProvider& qop = *Qop;
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(qop);
    // Declared outside the try block so that the handler can trace the statement that failed.
    std::string sql;
    try {
        if (!bSkipUserAccessDelOnWriteDef) {
            sql = "delete from qouseraccess where stype = 'p' and sname = " + QuotedStr(pname);
            defsql::Run(qop, *d, sql);
        }
        sql = "delete from qopages where name = " + QuotedStr(pname);
        defsql::Run(qop, *d, sql);
        return true;
    } catch (const std::exception& e) {
        defsql::Log(qop, "uAutoPageCreate", "RemoveUserAccess", e.what());
        defsql::Trace(qop, "Firing SQL " + sql + " <error> " + e.what());
    }
    return false;
}
