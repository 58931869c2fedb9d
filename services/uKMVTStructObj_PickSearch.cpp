// The pick-list search and the multi-select list of the form service: the client's pick-list query,
// narrowed by the typed text and opened with paging, answered as pick-list rows (display text, key and
// the values of the fields filled from the chosen row) or as whole rows.
#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "services/ChoiceSql.h"
#include "services/DatasetText.h"
#include "services/FormJsonText.h"
#include "services/MaskSecrets.h"
#include "services/uKMVDataObj.h"
#include "services/uKMVTStructObj.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// A pick-list row's dependent values: every line break one "<br>", then the detail escaping.
std::string PickDependentText(const std::string& s) {
    std::string t = StringReplace(s, "\r\n", "<br>", rfReplaceAll);
    t = StringReplace(StringReplace(t, "\n", "<br>", rfReplaceAll), "\r", "<br>", rfReplaceAll);
    return TKMVTStructObj::PickDetailText(t);
}

std::string Shown(const std::string& s) {
    return formjson::Text(s, formjson::TBreaks::DropDown);
}

}  // namespace

void TKMVTStructObj::GetPickFillFields(const std::string& field, TXDS& ds, const TXMLNode& dependants,
                                       std::vector<std::string>& names, std::vector<std::string>& columns) {
    const TXMLNode root = StructXml.DocumentElement();
    const std::vector<std::string> result = ds.Fields();
    for (const std::string& name : choicesql::DependentFieldNames(dependants)) {
        const TXMLNode d = root ? root.FindNode(name) : TXMLNode();
        const TXMLNode a7 = d ? d.FindNode("a7") : TXMLNode();
        if (!a7) continue;
        const TXMLNode a27 = a7.FindNode("a27"), a28 = a7.FindNode("a28");
        if (!a27 || !a28 || LowerCase(a27.Text()) != LowerCase(field)) continue;
        const std::string source = a28.Text();
        bool found = false;
        for (const std::string& c : result) found = found || SameText(c, source);
        if (!found) continue;
        names.push_back(name);
        columns.push_back(source);
    }
}

std::string TKMVTStructObj::PickRows(const std::string& field, TXDS& ds, int displayColumn, bool sourceKey,
                                     bool multi) {
    Trace("CDS Record Count : " + IntToStr(DatasetRecordCount(ds)));
    const TXMLNode root = StructXml.DocumentElement();
    const TXMLNode own = root ? root.FindNode(field) : TXMLNode();
    std::vector<std::string> names, sources;
    GetPickFillFields(field, ds, own ? own.FindNode("a58") : TXMLNode(), names, sources);
    std::string D;
    for (const std::string& n : names) D += n + "^";
    const std::vector<std::string> columns = ds.Fields();
    if (!ds.isempty() && (displayColumn >= static_cast<int>(columns.size())))
        throw Exception("List index out of bounds (" + IntToStr(displayColumn) + ")");
    std::string data;
    if (!ds.isempty())
        for (ds.first(); !ds.eof(); ds.next()) {
            const std::string display =
                ds.fieldbyname(columns[static_cast<size_t>(displayColumn)]).AsString();
            if (!multi && Shown(display).empty()) continue;
            std::string dv;
            for (const std::string& c : sources) dv += ds.fieldbyname(c).AsString() + "^";
            if (!dv.empty()) dv.pop_back();
            dv = multi ? PickDetailText(dv) : PickDependentText(dv);
            const std::string key = sourceKey ? ds.fieldbyname(columns[0]).AsString() : std::string();
            const std::string vd =
                ",\"v\":\"" + key + "\"" + (Trim(dv).empty() ? "" : ",\"d\":\"" + dv + "\"");
            std::string row;
            if (multi) {
                for (size_t i = 0; i < columns.size(); ++i) {
                    if (IsRowNumberColumn(columns[i])) continue;
                    const std::string text = ds.fieldbyname(columns[i]).AsString();
                    row += std::string(row.empty() ? "" : ",") + "\"" + Shown(LowerCase(columns[i])) +
                           "\":\"" + Shown(text) + "\"";
                    if (static_cast<int>(i) == displayColumn && !text.empty()) row += vd;
                }
            } else {
                row = "\"i\":\"" + Shown(display) + "\"" + vd;
            }
            data += std::string(data.empty() ? "" : ",") + "{" + row + "}";
        }
    return "{\"dfname\":\"" + D + "\"},{\"data\":[" + data + "]}";
}

std::string TKMVTStructObj::PickRowsToJSON(const std::string& field, TXDS& ds, int displayColumn,
                                           bool sourceKey) {
    return PickRows(field, ds, displayColumn, sourceKey, false);
}

std::string TKMVTStructObj::MultiSelectRowsToJSON(const std::string& field, TXDS& ds, int displayColumn,
                                                  bool sourceKey) {
    return PickRows(field, ds, displayColumn, sourceKey, true);
}

std::string TKMVTStructObj::PickEnvelope(const char* key, const std::string& field, const std::string& text,
                                         const std::string& cond, std::unique_ptr<TXDS>& ds, TValidate& v) {
    const TXMLNode root = StructXml.DocumentElement();
    const TXMLNode own = root ? root.FindNode(field) : TXMLNode();
    const TXMLNode a17 = own ? own.FindNode("a17") : TXMLNode();
    const bool sourceKey = a17 && a17.Text() == "True";
    OpenSearchPickList(field, text, cond, ds, v);
    const int display = sourceKey ? 1 : 0;
    const std::string rows = std::string_view(key) == "multiselectdata"
                                 ? MultiSelectRowsToJSON(field, *ds, display, sourceKey)
                                 : PickRowsToJSON(field, *ds, display, sourceKey);
    const std::string answer = "{\"" + std::string(key) + "\":[{\"rcount\":\"" +
                               IntToStr(dbm->gf->pagination_totalrows) + "\"},{\"fname\":\"" + field +
                               "\"}," + rows + "]}";
    Trace("JSon String : " + answer);
    return answer;
}

std::string TKMVTStructObj::SearchPickListToJSON(const std::string& field, const std::string& text,
                                                 const std::string& cond, std::unique_ptr<TXDS>& ds,
                                                 TValidate& v) {
    return PickEnvelope("pickdata", field, text, cond, ds, v);
}

std::string TKMVTStructObj::MultiSelectToJSON(const std::string& field, const std::string& text,
                                              const std::string& cond, std::unique_ptr<TXDS>& ds,
                                              TValidate& v) {
    return PickEnvelope("multiselectdata", field, text, cond, ds, v);
}

std::string TKMVTStructObj::PickListSearch(const char* name, bool multi, const std::string& s,
                                           const std::string& sxml) {
    ValidateSessionAppKey = false;
    SetDefaultValues = false;
    GetServerDT = false;
    return RunFrame(*FindOperation(name), s, [&]() -> std::string {
        StructXml = LoadXMLDoc(sxml);
        const TXMLNode root = XMLDoc.DocumentElement();
        const std::string cond = LowerCase(Trim(root.Attribute("cond")));
        const TXMLNode sqltext = root.FindNode("sqltext");
        if (!sqltext) throw Exception("");
        dbm->gf->DisplayTotRows = false;
        ReadPaging(multi);
        Trace("Received XMl " + MaskSecrets(s));
        Trace("Creating DbCall");
        // The form is bound for its access letter only: a user barred from it reads none of its lists.
        const std::string transid = root.Attribute("transid");
        KMVDataObj->CreateAndSetDbCall(transid, "", nullptr);
        if (KMVDataObj->CheckForAccess(transid) == "n")
            throw Exception("User does not have access to this structure...");
        TValidate v(QoProvider);
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        ds->setbuffered(true);
        SetDatasetCommandText(*ds, sqltext.Text());
        const std::string field = root.Attribute("field");
        const std::string value = root.Attribute("value");
        std::string result = multi ? MultiSelectToJSON(field, value, cond, ds, v)
                                   : SearchPickListToJSON(field, value, cond, ds, v);
        // These calls make no new session key.
        GenerateSessionAppKey = false;
        return result;
    });
}

std::string TKMVTStructObj::AutoGetSearchResultNew(const std::string& s, const std::string& sxml) {
    return PickListSearch("AutoGetSearchResultNew", false, s, sxml);
}

std::string TKMVTStructObj::GetMultiSelectValues(const std::string& s, const std::string& sxml) {
    return PickListSearch("GetMultiSelectValues", true, s, sxml);
}
