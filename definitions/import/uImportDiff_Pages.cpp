// Page and list-view imports, and the ordering of the imported pages in the menu tree of qopages.
#include "definitions/import/uImportDiff.h"

#include <set>

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

std::string q(const std::string& v) {
    return QuotedStr(v);
}

// The integer of a page attribute; empty is 0.
int PageNumber(const std::string& text) {
    return text.empty() ? 0 : StrToInt(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------- pages

void TImportDiff::ImportPage(const std::string& FileName) {
    const std::string folder = ExtractFilePath(FileName);
    const std::string copy = folder + "c__" + ChangeFileExt(ExtractFileName(FileName), ".xml");
    if (FileExists(copy)) {
        FXML = TXMLDocument::FromXML(ReadTextFile(copy));
    } else if (FileExists(FileName) || FileExists(folder + "c__" + ExtractFileName(FileName))) {
        FXML = TXMLDocument::FromXML(ReadDefinitionFile(FileName));
    } else if (!pageDocumentGiven_) {
        throw EInOutError("Cannot open file \"" + copy + "\". No such file or directory");
    }
    Enode = FXML.DocumentElement();
    if (!Enode) throw Exception("The page definition " + FileName + " has no root element");
    const std::string pageName = Enode.Attribute("name");

    if (!FromService && !(SelectedPage && SelectedPage->IndexOf(LowerCase(pageName)) >= 0)) return;
    if (!FromService && StepIt) StepIt();
    if (ImportedPages.IndexOf(pageName) >= 0) return;

    const std::string pageCaption = Enode.Attribute("caption");
    if (!pinfo) pinfo = std::make_unique<TStringList>();
    const std::string parent = GetPageParent(pageName, Enode.Attribute("parent"));
    Enode.SetAttribute("parent", parent);
    const int ordno = PageNumber(Enode.Attribute("ordno"));
    PageNumber(Enode.Attribute("levelno"));

    AdjustRowStamps(FXML);
    Qopro->SetStructure("qopages", pageName, pageCaption, FXML, true);
    ServiceCleanUp(FileName, true);
    ImportedPages.Add(pageName);

    const std::string img = Enode.Attribute("img");
    const std::string visible = Enode.Attribute("visible");
    const std::string ptype = Enode.Attribute("ptype");
    const std::string pgtype = Enode.Attribute("pgtype");
    Trace("updating qopages...");
    Ixds = Qopro->dbm->GetXDS(nullptr);
    Ixds->setbuffered(true);
    const std::string sql = "update qopages set parent=" + q(parent) + ",img=" + q(img) +
                            ",visible=" + q(visible) + ",type=" + q(ptype) + ",pagetype=" + q(pgtype) +
                            " where name=" + q(pageName);
    try {
        SetStatement(*Ixds, sql);
        if (Qopro->dbm->gf->RemoteLogin)
            Ixds->open();
        else
            Ixds->execsql();
        Ixds->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error: ") + e.what());
        Trace(sql);
    }
    if (ptype == "p") SavePageStruct(FXML, pageName);

    Trace("Adding page info");
    pinfo->Add(IntToStr(ordno) + "," + pageName + "," + parent);
    Ixds.reset();
    selected_struct = true;
}

std::string TImportDiff::GetPageParent(const std::string& PageName, const std::string& Parent) {
    const std::string lower = Qopro->dbm->gf->SQLLower;
    auto storedParent = [&](const std::string& name, bool& found) {
        x1->close();
        SetStatement(*x1, "select parent from qopages where " + lower + "(name)=" + q(LowerCase(name)));
        x1->open();
        found = !x1->eof();
        const std::string value = found ? x1->fieldbyname("parent").AsString() : std::string();
        x1->close();
        return value;
    };
    bool found = false;
    if (!Parent.empty()) {
        storedParent(Parent, found);
        if (found) return Parent;
    }
    const std::string own = storedParent(PageName, found);
    return found ? own : std::string();
}

void TImportDiff::SavePageStruct(TXMLDocument& Doc, const std::string& PageName) {
    try {
        for (const TXMLNode& child : Doc.DocumentElement().ChildElements()) {
            const std::string cat = child.Attribute("cat");
            std::string stype, sname;
            if (cat == "iview") {
                stype = "i";
                sname = child.Attribute("name");
            } else if (cat == "tstruct") {
                stype = "t";
                sname = child.Attribute("transid");
            } else if (cat == "tree") {
                stype = "r";
                sname = child.Attribute("transid");
            }
            if (stype.empty() || sname.empty() || CheckInPageDetails(PageName, stype, sname)) continue;
            Qopro->ExecSQL("insert into qopagedetail(name,sname,stype) values (" + q(PageName) + "," +
                               q(sname) + "," + q(stype) + ")",
                           "", "", false);
        }
    } catch (const std::exception& e) {
        TGeneralFunctions& gf = *Qopro->dbm->gf;
        if (gf.DoDebug) gf.DoDebug->Log(gf.Qop_logstr + "\\uPagedesign\\SavePageStruct - " + e.what());
    }
}

bool TImportDiff::CheckInPageDetails(const std::string& PageName, const std::string& SType,
                                     const std::string& SName) {
    TGeneralFunctions& gf = *Qopro->dbm->gf;
    const std::string lower = gf.SQLLower;
    try {
        x1->close();
        SetStatement(*x1, "select name from qopagedetail where " + lower + "(name)=" +
                              q(LowerCase(PageName)) + " and " + lower + "(sname)=" + q(LowerCase(SName)) +
                              " and " + lower + "(stype)=" + q(LowerCase(SType)));
        x1->open();
        const bool found = !x1->eof();
        x1->close();
        return found;
    } catch (const std::exception& e) {
        x1->close();
        if (gf.DoDebug) gf.DoDebug->Log(gf.Qop_logstr + "\\uPagedesign\\CheckInPageDetails - " + e.what());
        return false;
    }
}

void TImportDiff::ImportListView(const std::string& FileName) {
    TXMLDocument doc = TXMLDocument::FromXML(ReadDefinitionFile(FileName));
    Status("Importing ListView for TStruct - " + Transid + " (" + Caption + ")");
    TXMLNode root = doc.DocumentElement();
    const std::string name = root ? root.Attribute("name") : std::string();
    const std::string caption = root ? root.Attribute("caption") : std::string();
    AdjustRowStamps(doc);
    Qopro->SetStructure("lviews", name, caption, "all", name, "", doc, false);
    ServiceCleanUp(FileName, true);
}

// ------------------------------------------------------------------------------------------ page order

int TImportDiff::ComparePageInfo(const TStringList& list, int index1, int index2) {
    auto number = [&list](int index) {
        const std::string& e = list[index];
        return StrToInt(e.substr(0, e.find(',')));
    };
    return number(index1) - number(index2);
}

void TImportDiff::SetPageOrder() {
    if (!pinfo) return;
    Trace("");
    Trace("Before Sorting page order from xml : ");
    Trace("");
    Trace(pinfo->CommaText());
    pinfo->CustomSort(&TImportDiff::ComparePageInfo);
    Trace("");
    Trace("After Sorting page order from xml : ");
    Trace("");
    Trace(pinfo->CommaText());
    Trace("");
    for (int i = 0; i < pinfo->Count(); ++i) {
        const std::string entry = (*pinfo)[i] + ",";
        const size_t first = entry.find(',');
        const size_t second = entry.find(',', first + 1);
        const size_t third = entry.find(',', second + 1);
        PlacePage(entry.substr(first + 1, second - first - 1), entry.substr(second + 1, third - second - 1));
    }
    pinfo.reset();
}

std::string TImportDiff::GetSQLValue(const std::string& sql, const std::string& column) {
    x1->close();
    SetStatement(*x1, sql);
    x1->open();
    const std::string value = x1->eof() ? std::string() : x1->fieldbyname(column).AsString();
    x1->close();
    return value;
}

void TImportDiff::ExecPageSQL(const std::string& sql) {
    x1->close();
    SetStatement(*x1, sql);
    x1->execsql();
    x1->close();
}

void TImportDiff::PlacePage(const std::string& name, const std::string& parent) {
    x1->close();
    SetStatement(*x1, "select parent, ordno from qopages where " + Qopro->dbm->gf->SQLLower +
                          "(name)=" + q(LowerCase(name)));
    x1->open();
    if (x1->eof()) {
        x1->close();
        return;
    }
    const std::string storedParent = x1->fieldbyname("parent").AsString();
    const std::string storedOrdno = x1->fieldbyname("ordno").AsString();
    x1->close();
    if (storedParent == parent && !storedOrdno.empty()) return;
    if (!parent.empty() && !GetSQLValue("select * from qopages where name= " + q(parent), "name").empty())
        PlacePageUnderParent(parent, name);
    else
        PlacePageAtEnd(name);
    SetPageLevel(name);
}

void TImportDiff::PlacePageUnderParent(const std::string& parent, const std::string& name) {
    const std::string sql = "select ordno,levelno from qopages where name= " + q(parent);
    const std::string pord = Trim(GetSQLValue(sql, "ordno"));
    const std::string plev = Trim(GetSQLValue(sql, "levelno"));
    if (pord.empty()) {
        PlacePageAtEnd(name);
        return;
    }
    // A parent without a level is a top-level page.
    const int level = plev.empty() ? 0 : StrToInt(plev);
    const int po = StrToInt(pord);
    int last = GetLastChildOrdNo(po);
    if (last == 0) last = po;
    const std::string next =
        Trim(GetSQLValue("select ordno from qopages where ordno >= " + IntToStr(po) +
                             " and levelno <= " + IntToStr(level) + " and " + Qopro->dbm->gf->SQLLower +
                             "(name) <> " + q(LowerCase(parent)) + " and visible = 'T' order by ordno",
                         "ordno"));
    if (!next.empty() && StrToInt(next) - last < 2)
        ExecPageSQL("update qopages set ordno=ordno+1 where ordno>" + IntToStr(last));
    ExecPageSQL("update qopages set ordno = " + IntToStr(last + 1) + " where name = " + q(name));
}

int TImportDiff::GetLastChildOrdNo(int v) {
    int result = 0;
    std::set<std::string> seen;  // the stored parent links may hold a cycle
    do {
        const std::string n = GetSQLValue("Select name from qopages where ordno = " + q(IntToStr(v)) +
                                              " and (name not like 'PageTs%' and name not like 'PageIv%' )",
                                          "name");
        std::string m;
        if (!n.empty()) {
            if (!seen.insert(n).second) break;
            m = Trim(GetSQLValue("select max(ordno) cnt from qopages where parent=" + q(n), "cnt"));
        }
        v = m.empty() ? 0 : StrToInt(m);
        if (v != 0) result = v;
    } while (v != 0);
    return result;
}

void TImportDiff::PlacePageAtEnd(const std::string& name) {
    const std::string m = Trim(GetSQLValue(
        "select max(ordno) cnt from qopages where " + Qopro->dbm->gf->SqlNull + "(ordno,0)>0", "cnt"));
    const int n = m.empty() ? 0 : StrToInt(m);
    ExecPageSQL("update qopages set ordno = " + IntToStr(n + 1) + ",Parent='' where name = " + q(name));
}

void TImportDiff::SetPageLevel(const std::string& name) {
    const std::string p = GetSQLValue("select parent from qopages where name= " + q(name), "parent");
    int level = 0;
    if (!p.empty()) {
        const std::string l =
            Trim(GetSQLValue("Select levelno from qopages where name = " + q(p), "levelno"));
        level = l.empty() ? 0 : StrToInt(l) + 1;
    }
    ExecPageSQL("update qopages set levelno = " + IntToStr(level) + " where name =" + q(name));
}
