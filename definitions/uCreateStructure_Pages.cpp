// The form's menu page: where it belongs in the menu, its creation after the import, and its order, icon
// and visibility afterwards.
#include "definitions/uCreateStructure.h"

#include <cstdint>
#include <exception>

#include "definitions/uAutoPageCreate.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The text when it reads as a whole number, else "0".
std::string WholeNumberOrZero(const std::string& text) {
    // Order and level go unquoted into the update of RestorePageOrder, so an empty or non-numeric
    // column has to become a number. The text is rebuilt from the value: " 012 " gives "12".
    int64_t value = 0;
    return TryStrToInt64(Trim(text), value) ? std::to_string(value) : std::string("0");
}

// The first row's `column` of `sql` on the buffered dataset d; `found` tells whether there was a row.
std::string FirstValue(TXDS& d, const std::string& sql, const std::string& column, bool& found) {
    // Closed before and after use, so the same dataset can serve one lookup after another. An
    // empty result can mean an empty column or no row; `found` tells them apart.
    d.close();
    SetStatement(d, sql);
    d.open();
    found = !d.isempty();
    std::string value;
    if (found) {
        d.first();
        value = d.fieldbyname(column).AsString();
    }
    d.close();
    return value;
}

}  // namespace

// Shared by the updates below. The page name is "pagets" plus the form name, lowered on both
// sides.
std::string TCreateStructure::PageCondition() const {
    return G().SQLLower + "(name) = " + QuotedStr("pagets" + LowerCase(FName));
}

void TCreateStructure::ResolveMenuPosition() {
    accpage = !CreateDefPage;
    // Order and level of the present page, "0" for both when there is none. RestorePageOrder
    // relies on the order read here when the menu position is "default".
    OrdNum = GetPageOrder(FName, LvlNum);
    const std::string pos = LowerCase(menupos);
    bool found = false;
    if (pos == "default") {
        FolderName = "Default";
    } else if (pos == "add under") {
        // The form stays under the parent its page already has; without such a page FolderName
        // keeps its value.
        const std::string parent = FirstValue(*MXDS,
                                              "select parent from qopages where " + G().SQLLower +
                                                  "(name)=" + QuotedStr(LowerCase("PageTs" + FName)),
                                              "parent", found);
        if (found) FolderName = parent;
    } else if (pos == "insert after" || pos == "insert before") {
        // The first character is dropped before the search for a backslash. "\Sales\Orders" leaves
        // "Sales\Orders", whose last part "orders" is the anchor, and the folder is the anchor
        // page's parent. "\Orders" leaves no backslash and goes to "Default".
        const std::string path = menulist.empty() ? std::string() : menulist.substr(1);
        if (path.find('\\') == std::string::npos) {
            FolderName = "Default";
            return;
        }
        const std::string anchor = LowerCase(menulist.substr(menulist.rfind('\\') + 1));
        const std::string parent = FirstValue(
            *MXDS, "select parent from qopages where " + G().SQLLower + "(caption)=" + QuotedStr(anchor),
            "parent", found);
        if (found) FolderName = parent;
        // Reached with an empty name when the anchor page is missing or has no parent, so the page
        // still gets a folder.
        if (FolderName.empty()) FolderName = "Default";
    }
}

std::string TCreateStructure::GetPageOrder(const std::string& name, std::string& level) {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qop);
    d->close();
    SetStatement(*d, "select ordno,levelno from qopages where " + G().SQLLower +
                         "(name) = " + QuotedStr(LowerCase("pagets" + name)));
    d->open();
    if (d->isempty()) {
        d->close();
        level = "0";
        return "0";
    }
    d->first();
    level = WholeNumberOrZero(d->fieldbyname("levelno").AsString());
    const std::string order = WholeNumberOrZero(d->fieldbyname("ordno").AsString());
    d->close();
    return order;
}

bool TCreateStructure::FormPageExists(const std::string& name) {
    try {
        bool found = false;
        // The value is dropped; `found` alone answers the question.
        FirstValue(*MXDS,
                   "select name from qopages where " + G().SQLLower +
                       "(name) = " + QuotedStr(LowerCase("pagets" + name)),
                   "name", found);
        return found;
    } catch (const std::exception& e) {
        errstr = std::string(e.what()).substr(0, 199);
        if (!errstr.empty()) throw Exception(errstr);
        return false;
    }
}

void TCreateStructure::CreateFormPage() {
    // Goes first because it saves the old page's icon in tsIcon, which RestorePageOrder writes
    // back, and because its answer decides whether removedPage is set.
    const bool removed = RemoveFormPage("tstruct", FName);
    TAutoPageCreate page;
    page.Qop = Qop;
    page.stype = "tstruct";
    page.name = FName;
    page.caption = FCaption;
    PageCaption = FCaption;
    // A folder name that contains "default" in any case leaves ParentName unset here. While it is
    // empty, SavePageXML still runs, but the method returns before the page is imported.
    if (Pos("default", LowerCase(FolderName)) == 0) page.ParentName = FolderName;
    page.bSkipUserAccessDelOnWriteDef = bSkipUserAccessDelOnWriteDef;
    // The page's rows were removed above; nothing between writes them.
    if (removed) page.removedPage = "PageTs" + FName;
    page.SavePageXML();
    if (page.ParentName.empty()) return;
    TXMLDocument pageXml = page.GetPageXML();
    TXMLNode root = pageXml.DocumentElement();
    root.SetAttribute("name", "PageTs" + FName);
    root.SetAttribute("caption", FCaption);
    root.SetAttribute("ptype", "p");
    root.SetAttribute("pgtype", "t" + FName);
    ImportFormPage(pageXml);
}

bool TCreateStructure::RemoveFormPage(const std::string& kind, const std::string& name) {
    TAutoPageCreate page;
    page.Qop = Qop;
    page.dtopint = dtopint;
    page.bSkipUserAccessDelOnWriteDef = bSkipUserAccessDelOnWriteDef;
    page.stype = kind;
    // Read before RemoveUserAccess runs, while the old page can still supply its icon.
    tsIcon = GetPageIcon("PageTs" + name);
    const bool iview = kind == "iview";
    page.pname = (iview ? "PageIv" : "PageTs") + name;
    // Two names are cleared, for a form "PageTs" plus its name and then "ts_" plus its name. The
    // answer reports the first alone.
    const bool removed = page.RemoveUserAccess();
    page.pname = (iview ? "iv_" : "ts_") + name;
    page.RemoveUserAccess();
    return removed;
}

std::string TCreateStructure::GetPageIcon(const std::string& pagename) {
    std::unique_ptr<TXDS> d = defsql::NewBufferedXDS(*Qop);
    bool found = false;
    return FirstValue(*d, "select icon from qopages where name = " + QuotedStr(pagename), "icon", found);
}

void TCreateStructure::RestorePageOrder() {
    // A saved order survives only for the position "default" and when it is not "0"; otherwise
    // order and level are read again from the page as it now stands.
    if (OrdNum == "0" || LowerCase(menupos) != "default") OrdNum = GetPageOrder(FName, LvlNum);
    std::string sql = "update qopages set ordno = " + OrdNum + ", levelno = " + LvlNum;
    // Without a saved icon the column is left out, so the update does not blank the page's present
    // icon.
    if (!tsIcon.empty()) sql += ", icon = " + QuotedStr(tsIcon);
    Qop->ExecSQL(sql + " where " + PageCondition(), "", "", false);
}

void TCreateStructure::HideFormPage() {
    Qop->ExecSQL("update qopages set visible = 'F' where " + PageCondition(), "", "", false);
}
