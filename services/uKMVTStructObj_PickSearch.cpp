// The pick-list search and the multi-select list of the form service: a select field's pick-list query,
// from the stored definition of the form, narrowed by the typed text and opened with paging as the field
// choices open it, answered as pick-list rows (display text, key and the values of the fields filled from
// the chosen row) or as whole rows.
#include "services/uKMVTStructObj.h"

#include <string_view>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "services/ChoiceSql.h"
#include "services/DatasetText.h"
#include "services/FormJsonText.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// A pick-list row's dependent values: every line break one "<br>", then the detail escaping.
std::string PickDependentText(const std::string& s) {
    // The pair goes first: "a\r\nb" becomes "a<br>b", while replacing the single characters first
    // would give two breaks.
    std::string t = StringReplace(s, "\r\n", "<br>", rfReplaceAll);
    t = StringReplace(StringReplace(t, "\n", "<br>", rfReplaceAll), "\r", "<br>", rfReplaceAll);
    return TKMVTStructObj::PickDetailText(t);
}

std::string Shown(const std::string& s) {
    return formjson::Text(s, formjson::TBreaks::DropDown);
}

}  // namespace

// Appends to two parallel vectors: columns[i] is the query column that fills the form field
// names[i]. A dependent field counts only if its details node links it to this field, compared
// without regard to case, and names a source column.
void TKMVTStructObj::GetPickFillFields(const std::string& field, TXDS& ds, const TXMLNode& dependants,
                                       std::vector<std::string>& names, std::vector<std::string>& columns) {
    const TXMLNode root = dbCall->Struct->XML().DocumentElement();
    const std::vector<std::string> result = ds.Fields();
    for (const std::string& name : choicesql::DependentFieldNames(dependants)) {
        const TXMLNode d = root ? root.FindNode(name) : TXMLNode();
        const TXMLNode a7 = d ? d.FindNode(formcode::kFieldDetails) : TXMLNode();
        if (!a7) continue;
        const TXMLNode a27 = a7.FindNode(formcode::kDetailsLinkField),
                       a28 = a7.FindNode(formcode::kDetailsFillSourceField);
        if (!a27 || !a28 || LowerCase(a27.Text()) != LowerCase(field)) continue;
        const std::string source = a28.Text();
        bool found = false;
        // A source column that the query does not return is left out, because PickRows later reads
        // each collected column from every row it writes.
        for (const std::string& c : result) found = found || SameText(c, source);
        if (!found) continue;
        names.push_back(name);
        columns.push_back(source);
    }
}

// Builds the two objects that PickEnvelope places after the total and the name. Without rows they
// are still written, with an empty "data" array.
std::string TKMVTStructObj::PickRows(const std::string& field, TXDS& ds, int displayColumn, bool sourceKey,
                                     bool multi) {
    Trace("CDS Record Count : " + IntToStr(DatasetRecordCount(ds)));
    const TXMLNode root = dbCall->Struct->XML().DocumentElement();
    const TXMLNode own = root ? root.FindNode(field) : TXMLNode();
    std::vector<std::string> names, sources;
    GetPickFillFields(field, ds, own ? own.FindNode(formcode::kFieldDependencies) : TXMLNode(), names,
                      sources);
    std::string D;
    // Each name keeps its "^", the last one too: the fields a and b give "a^b^". The values of a
    // row follow the same order but lose the final separator.
    for (const std::string& n : names) D += n + "^";
    const std::vector<std::string> columns = ds.Fields();
    // Checked once before the loop, since every row indexes columns with displayColumn. An empty
    // dataset passes, as no column is read then.
    if (!ds.isempty() && (displayColumn >= static_cast<int>(columns.size())))
        throw Exception("List index out of bounds (" + IntToStr(displayColumn) + ")");
    std::string data;
    if (!ds.isempty())
        for (ds.first(); !ds.eof(); ds.next()) {
            const std::string display =
                ds.fieldbyname(columns[static_cast<size_t>(displayColumn)]).AsString();
            // A pick list drops a row that has nothing to show; the multi-select list keeps it.
            // The test uses the converted text, the same one that is written below.
            if (!multi && Shown(display).empty()) continue;
            std::string dv;
            for (const std::string& c : sources) dv += ds.fieldbyname(c).AsString() + "^";
            // Only the last separator goes, so empty values keep their place: "12" and an empty
            // value give "12^^", then "12^". A single empty value leaves nothing, and "d" is then
            // omitted.
            if (!dv.empty()) dv.pop_back();
            dv = multi ? PickDetailText(dv) : PickDependentText(dv);
            const std::string key = sourceKey ? ds.fieldbyname(columns[0]).AsString() : std::string();
            // "v" is written even when it is empty, for a field without a source key, while "d"
            // appears only when it has more than blanks.
            const std::string vd =
                ",\"v\":\"" + key + "\"" + (Trim(dv).empty() ? "" : ",\"d\":\"" + dv + "\"");
            std::string row;
            if (multi) {
                for (size_t i = 0; i < columns.size(); ++i) {
                    // The row-number column is not sent, but i still counts it, so displayColumn
                    // refers to a position in the full column list.
                    if (IsRowNumberColumn(columns[i])) continue;
                    const std::string text = ds.fieldbyname(columns[i]).AsString();
                    // The comma depends on what has been written rather than on i, because the
                    // first column may have been skipped.
                    row += std::string(row.empty() ? "" : ",") + "\"" + Shown(LowerCase(columns[i])) +
                           "\":\"" + Shown(text) + "\"";
                    // The key and the dependent values follow the display column directly. A row
                    // whose display value is empty keeps its other columns but carries no "v" or
                    // "d".
                    if (static_cast<int>(i) == displayColumn && !text.empty()) row += vd;
                }
            } else {
                row = "\"i\":\"" + Shown(display) + "\"" + vd;
            }
            // Skipped rows make the loop position useless for the comma, so the collected text
            // decides.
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

// Opens the query first and only then reads the rows and the total. The name fname is not passed
// to the open; it is only returned in the answer.
std::string TKMVTStructObj::PickEnvelope(const char* key, TFld& f, const std::string& fname,
                                         const std::string& text, const std::string& cond) {
    GetPickListSQLResult(&f, "", text, cond, "");
    // With a source key the first column is the key and the second the display text, so such a
    // query needs at least two columns; otherwise the first column is shown.
    const int display = f.SourceKey ? 1 : 0;
    TXDS& rowsRead = *f.QSelect;  // the pick-list open may have made a new dataset
    // The string_view makes this a comparison of characters; comparing the two pointers would not
    // be reliable.
    const std::string rows = std::string_view(key) == "multiselectdata"
                                 ? MultiSelectRowsToJSON(f.FieldName, rowsRead, display, f.SourceKey)
                                 : PickRowsToJSON(f.FieldName, rowsRead, display, f.SourceKey);
    const std::string answer = "{\"" + std::string(key) + "\":[{\"rcount\":\"" +
                               IntToStr(dbm->gf->pagination_totalrows) + "\"},{\"fname\":\"" + fname +
                               "\"}," + rows + "]}";
    Trace("JSon String : " + answer);
    return answer;
}

std::string TKMVTStructObj::SearchPickListToJSON(TFld& f, const std::string& fname, const std::string& text,
                                                 const std::string& cond) {
    return PickEnvelope("pickdata", f, fname, text, cond);
}

std::string TKMVTStructObj::MultiSelectToJSON(TFld& f, const std::string& fname, const std::string& text,
                                              const std::string& cond) {
    return PickEnvelope("multiselectdata", f, fname, text, cond);
}

// Common path of both public calls: multi chooses the paging mode and the shape of the answer. The
// work runs inside RunFrame's callback, which reads the request from XMLDoc.
std::string TKMVTStructObj::PickListSearch(TKMVTStructOp operation, bool multi, const std::string& s,
                                           const std::string& sxml) {
    SetDefaultValues = false;
    GetServerDT = false;
    return RunFrame(Operation(operation), s, [&]() -> std::string {
        const TXMLNode root = XMLDoc.DocumentElement();
        // Lowered and trimmed because ApplyDynamicFilter compares the condition with "like"
        // exactly: " Like " must arrive as "like".
        const std::string cond = LowerCase(Trim(root.Attribute("cond")));
        dbm->gf->DisplayTotRows = false;
        ReadPaging(multi);
        // The query is the field's own, from the stored definition of the form, with its parameters bound
        // from the call's values: a query text that the request carries (sqltext) is never run.
        if (root.FindNode("sqltext")) Trace("The request's sqltext is not run: the field's own query is");
        BindForFillGrid(s, sxml, false);
        dbCall->Validate->Loading = true;
        // The attribute is kept as sent for the answer's "fname", while the lookup uses the
        // trimmed form: " city" finds the field city and is returned with its blank.
        const std::string field = root.Attribute("field");
        fld = dbCall->Struct->GetField(Trim(field));
        // Both checks must come before the answer is built, since PickEnvelope dereferences the
        // field and its QSelect without testing them.
        if (!fld) throw Exception("Field " + Trim(field) + " is not a field of the form");
        if (!fld->QSelect) throw Exception("Field " + Trim(field) + " has no pick list");
        const std::string value = root.Attribute("value");
        std::string result = multi ? MultiSelectToJSON(*fld, field, value, cond)
                                   : SearchPickListToJSON(*fld, field, value, cond);
        // These calls make no new session key: the key they were given stays the session's.
        GenerateSessionAppKey = false;
        return result;
    });
}

std::string TKMVTStructObj::AutoGetSearchResultNew(const std::string& s, const std::string& sxml) {
    return PickListSearch(TKMVTStructOp::AutoGetSearchResultNew, false, s, sxml);
}

// Unlike the pick-list search, this returns whole rows under "multiselectdata", including those
// with an empty display text.
std::string TKMVTStructObj::GetMultiSelectValues(const std::string& s, const std::string& sxml) {
    return PickListSearch(TKMVTStructOp::GetMultiSelectValues, true, s, sxml);
}
