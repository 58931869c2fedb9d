// Variables brought in from the database: "sqlregvar" (also kept as memory variables for the form data
// service), the session's variable functions with JSON results, the parameter names of a statement, and
// "getqovalue" over a JSON rule held in a variable.
#include "formula/UParse.h"

#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/StatementParams.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Concat.h"
#include "platform/Json.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

const char* const LoginServices[] = {"Login", "Get Global Variables", "OpenSessionForFlutter",
                                     "LoginWithUserKey"};

bool IsLoginService(const std::string& name) {
    for (const char* s : LoginServices)
        if (name == s) return true;
    return false;
}

// The type letter of a column-mode column by its class; 0 for a column that registers nothing.
char ColumnLetter(const std::string& cls) {
    if (cls == "numeric") return 'n';
    if (cls == "date") return 'd';
    if (cls == "image") return 0;
    return 'c';  // character, text, unknown and the kinds without a class
}

// A part of a rule document read as an object; anything else is an invalid typecast, as reading it was.
const TJSONValue& AsObject(const TJSONValue& v) {
    if (!v.is_object()) throw Exception("Invalid class typecast");
    return v;
}

}  // namespace

void TEVAL::MemVarUpdate(const std::string& name, const std::string& value, char letter) {
    const int i = MemVarList.IndexOfName(name);
    if (i < 0) {
        MemVarList.Add(name + "=" + value);
        MemTypeStr += letter;
        return;
    }
    MemVarList.SetStrings(i, name + "=" + value);
    if (static_cast<int>(MemTypeStr.size()) <= i) MemTypeStr.resize(static_cast<size_t>(i) + 1, 'c');
    MemTypeStr[static_cast<size_t>(i)] = letter;
}

void TEVAL::SQLRegVar(const std::string& SQLText, const std::string& Direct) {
    if (!qop || !qop->dbm || !qop->dbm->Connection) return;
    std::unique_ptr<TXDS> q = NewBufferedQuery(SQLText);
    if (CallFromGetDep == "yes")
        for (const std::string& p : StatementParamNames(*q)) {
            const std::string name = LowerCase(p);
            if (FVarsused.IndexOf(name) < 0) FVarsused.Add(name);
        }
    // While names are only being collected a statement that could change data is not run.
    if (AnalysisMode() && !StartsText("select", TrimLeft(SQLText))) return;
    ReplaceParams(*q);
    q->open();
    TClientDataSet& rows = *q->CDS;
    const std::string mode = LowerCase(Direct);
    if (mode == "true" || mode == "t") {
        for (rows.First(); !rows.Eof(); rows.Next())
            for (int i = 0; i < rows.FieldCount(); ++i) {
                TField& f = rows.Fields(i);
                const char letter = ColumnLetter(LowerCase(gf().GetDataType(f.DataType())));
                if (!letter) continue;
                const std::string value = f.AsString();
                RegisterVar(f.FieldName(), letter, value);
                MemVarUpdate(f.FieldName(), value, letter);
            }
    } else {
        TField* name = rows.FindField("varname");
        TField* value = rows.FindField("varvalue");
        TField* type = rows.FindField("vartype");
        if (name && value && type)
            for (rows.First(); !rows.Eof(); rows.Next()) {
                const std::string t = type->AsString();
                const char letter = t.empty() ? 'c' : t[0];
                RegisterVar(name->AsString(), letter, value->AsString());
                MemVarUpdate(name->AsString(), value->AsString(), letter);
            }
    }
    q->close();
}

std::string TEVAL::QoMemLoad(const std::string& sFnName, const std::string& sParamVars) {
    std::string result;
    TGeneralFunctions& g = gf();
    std::unique_ptr<TXDS> q;
    try {
        if (sFnName.empty() || !IsValidIdent(sFnName, true)) throw Exception("Invalid function name.");
        Trace("QoMemLoad - functionname : " + sFnName);
        std::string list;
        for (int i = 1;; ++i) {
            const std::string item = g.GetNthString(sParamVars, i);
            if (item.empty()) break;
            std::string value = GetVarValue(item);
            if (value.empty() && g.AppVars) value = g.AppVars->Values(item);
            list += Concat(list.empty() ? "" : ",", QuotedStr(value));
        }
        if (!list.empty()) Trace("QoMemLoad - fnparams : " + list);
        q = NewBufferedQuery(QoMemLoadStatement(dbm().Connection->DbType, sFnName, list));
        q->open();
        TClientDataSet& rows = *q->CDS;
        if (!rows.IsEmpty()) result = rows.FieldByName("memvars").AsString();
        q->close();
        Trace("QoMemLoad - function result : " + result);
        if (result.empty()) return result;
        if (std::optional<TJSONValue> parsed = TryParseJSON(result)) {
            if (!parsed->is_array()) throw Exception("The function result is not a JSON array");
            if (parsed->empty()) throw Exception("The function result is an empty JSON array");
            const TJSONValue& vars = AsObject(parsed->front());
            Trace("QoMemLoad - registering vars...");
            const bool login = IsLoginService(g.ServiceName);
            for (auto it = vars.begin(); it != vars.end(); ++it) {
                const std::string& key = it.key();
                std::string value = JSONValueText(it.value());
                Trace("1) Key=" + key + " Value=" + value);
                const char letter = key.empty() ? 'c' : key.back();
                const std::string name = key.empty() ? key : key.substr(0, key.size() - 1);
                if (value == "null") value.clear();
                RegisterVar(name, letter, value);
                if (g.AppVars && login) {
                    g.AppVarTypes += letter;
                    g.AppVars->Add(name + "=" + value);
                }
            }
            g.QoMemVars = login ? std::string() : result;
        }
        Trace("Resulr of QoMemLoad : " + result);
        return result;
    } catch (const std::exception& e) {
        Trace(e.what());
        if (g.DoDebug) g.DoDebug->Log(std::string("uParse\\QoMemLoad Error : ") + e.what());
        if (q) q->close();
        return {};
    }
}

std::string TEVAL::QoMemLoadStatement(const std::string& kind, const std::string& fn,
                                      const std::string& list) {
    const std::string call = list.empty() ? fn : fn + "(" + list + ")";
    return "select " + call + " as memvars" + (kind == "oracle" ? " from dual" : "");
}

std::string TEVAL::ExtractQueryParams(const std::string& sqltext) {
    std::unique_ptr<TXDS> q = NewBufferedQuery(ReplaceBraces(sqltext));
    return JoinStrings(StatementParamNames(*q), ",");
}

std::string TEVAL::GetQoValue(const std::string& rule, const std::string& variable, const std::string& code) {
    std::string result;
    if (Trim(rule).empty()) return result;
    Trace("GetQoValue - Rule : " + rule);
    Trace("GetQoValue - Variable : " + variable);
    const std::optional<TJSONValue> doc = TryParseJSON(GetVarValue(rule));
    if (!doc) return result;
    const TJSONValue& root = AsObject(*doc);
    if (!code.empty()) Trace("GetQoValue - Code : " + code);
    const TJSONValue* codeValue = FindPair(root, code);
    if (!codeValue) return result;
    const TJSONValue& codeObject = AsObject(*codeValue);
    const TJSONValue* lookup = &codeObject;
    if (const TJSONValue* variations = FindPair(codeObject, "variations")) {
        const std::string v = JSONValueText(*variations);
        Trace("GetQoValue - variations : " + v);
        const std::string selector = gf().GetNthString(v, 2, '~');
        const std::string selected = GetVarValue(selector);
        if (!selected.empty()) {
            Trace("GetQoValue - vName : " + selector);
            if (const TJSONValue* options = FindPair(codeObject, selector)) {
                const TJSONValue& byValue = AsObject(*options);
                for (auto it = byValue.begin(); it != byValue.end(); ++it)
                    if (SameText(it.key(), selected)) {
                        Trace("GetQoValue - variation : " + selected);
                        lookup = &AsObject(it.value());
                        break;
                    }
            }
        }
    }
    if (const TJSONValue* found = FindPair(*lookup, variable)) {
        result = JSONValueText(*found);
        Trace("GetQoValue - Result : " + result);
    }
    return result;
}
