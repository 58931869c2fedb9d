// The compact pick-list JSON of a select field: the envelope with the row total and the field's name,
// and its rows: display texts (with the id for a source-key field) joined by "~", or, in quick-data mode,
// row objects carrying the values of the form fields filled from the chosen row.
#include "services/uKMVTStructObj.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "services/ChoiceSql.h"
#include "services/DatasetText.h"
#include "services/FormJsonText.h"
#include "transactions/uDbCall.h"

using namespace platform;

namespace {

bool IsSearchService(const std::string& name) {
    return name == "GetSearchResult" || name == "AutoGetSearchResult";
}

}  // namespace

// A detail text inside a JSON string: backslashes doubled, double quotes escaped, and the other control
// characters written as \u00XX, so that no value ends the string.
std::string TKMVTStructObj::PickDetailText(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : s) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void TKMVTStructObj::CollectDetailColumns(TFld* f, TXDS& query, TStringList& names, TStringList& columns) {
    const TXMLNode root = dbCall->Struct->XML().DocumentElement();
    const TXMLNode own = root ? root.FindNode(f->FieldName) : TXMLNode();
    const std::vector<std::string> result = query.Fields();
    for (const std::string& name :
         choicesql::DependentFieldNames(own ? own.FindNode(formcode::kFieldDependencies) : TXMLNode())) {
        const pFld d = dbCall->Struct->GetField(name);
        if (!d || d->LinkField != f->FieldName || d->ModeofEntry != "fill") continue;
        bool found = false;
        for (const std::string& c : result) found = found || SameText(c, d->SourceField);
        if (!found) continue;
        names.Add(d->FieldName);
        columns.Add(d->SourceField);
    }
}

std::string TKMVTStructObj::PickRowsToJSON(TFld* f, TXDS& query, int valueColumn) {
    const int count = DatasetRecordCount(query);
    Trace("CDS Record Count : " + IntToStr(count));
    if (count == 0) return std::string();
    const std::vector<std::string> columns = query.Fields();
    if (valueColumn < 0 || valueColumn >= static_cast<int>(columns.size()))
        throw Exception("List index out of bounds (" + IntToStr(valueColumn) + ")");
    const bool details = FastDataFlag && IsSearchService(servicename);
    TStringList names, sources;
    if (details) CollectDetailColumns(f, query, names, sources);
    std::string out, lastDetail;
    for (query.first(); !query.eof(); query.next()) {
        const std::string display =
            formjson::Text(query.fieldbyname(columns[static_cast<size_t>(valueColumn)]).AsString(),
                           formjson::TBreaks::DropDown);
        if (display.empty()) continue;
        const std::string id = f->SourceKey ? formjson::Text(query.fieldbyname(columns[0]).AsString()) : "";
        if (FastDataFlag) {
            std::string detail;
            if (details && names.Count() > 0) {
                std::string text;
                for (int i = 0; i < names.Count(); ++i) {
                    const std::string v = query.fieldbyname(sources[i]).AsString();
                    text += names[i] + (v.empty() ? "" : "~" + v) + "^";
                }
                text.pop_back();
                text = PickDetailText(text);
                if (!Trim(text).empty()) detail = "\",\"d\":\"" + text;
            }
            out += "{\"i\":\"" + display + "\",\"v\":\"" + id + detail + "\"},";
            lastDetail = detail;
        } else {
            out += (f->SourceKey ? id + "^" : std::string()) + display + "~";
        }
    }
    if (!out.empty()) out.pop_back();
    if (out.empty()) return out;
    out = FastDataFlag ? "{\"dfname\":\"" + lastDetail + "\"},{\"data\":[" + out + "]}"
                       : "{\"fvalue\":\"" + out + "\"}";
    Trace("JSon String : " + out);
    return out;
}

// The envelope of a field's pick list: its rows after the total and the name (and idupdate when one is
// given), or the total and the name alone when there are no rows.
std::string TKMVTStructObj::PickEnvelope(TFld* f, const std::string& fname, const std::string* idupdate,
                                         TXDS* query, const std::function<void()>& run) {
    std::string name = fname, rows;
    if (query) {
        if (run) run();
        if (name.empty()) name = f->FieldName;
        rows = PickRowsToJSON(f, *f->QSelect, f->SourceKey ? 1 : 0);
    }
    const std::string total = IntToStr(dbm->gf->pagination_totalrows);
    name = formjson::Text(name);
    const std::string answer =
        rows.empty()
            ? "{\"pickdata\":[{\"rcount\":\"" + total + "\"},{\"fname\":\"" + name + "\"}]}"
            : "{\"pickdata\":[{\"rcount\":\"" + total + "\"}," +
                  (idupdate ? "{\"idupdate\":\"" + formjson::Text(*idupdate) + "\"}," : std::string()) +
                  "{\"fname\":\"" + name + "\"}," + rows + "]}";
    Trace("JSon String : " + answer);
    return answer;
}

std::string TKMVTStructObj::SearchPickListToJSON(TFld* f, const std::string& fname, const std::string& value,
                                                 const std::string& cond, TXDS* query) {
    return PickEnvelope(f, fname, nullptr, query, [&] { GetPickListSQLResult(f, fname, value, cond, ""); });
}

std::string TKMVTStructObj::PickListToJSON(TFld* f, const std::string& fname, const std::string& value,
                                           const std::string& idupdate, TXDS* query) {
    return PickEnvelope(f, fname, &idupdate, query, [&] { GetPickListSQLResult(f, fname, value, "", ""); });
}

std::string TKMVTStructObj::OpenPickListToJSON(TFld* f, const std::string& fname, const std::string& value,
                                               const std::string& idupdate, TXDS* query) {
    // An open query is written with the rows it holds.
    const bool open = query && query->Active();
    return PickEnvelope(f, fname, &idupdate, query, [&] {
        if (!open) GetPickListSQLResult(f, fname, value, "", "");
    });
}
