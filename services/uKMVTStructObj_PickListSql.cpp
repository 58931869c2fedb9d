// The preparation of a pick-list query that the client sends: its dynamic-filter markers turned into a
// condition on the typed text (a bound parameter), its value macros and parameter list macros written
// as literals of their type from the form runtime's variables, then opened with paging.
#include <memory>

#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "services/ChoiceSql.h"
#include "services/DatasetText.h"
#include "services/uKMVTStructObj.h"
#include "transactions/uValidate.h"

using namespace platform;

// Gives the column lists of the query's dynamic-filter markers, or none when the field's a7/a22
// node exists with a "txt" other than "t". A field without those nodes still gets its lists. An
// empty answer makes OpenSearchPickList leave the markers alone and count the query as unfiltered.
std::vector<std::string> TKMVTStructObj::GetDynamicFilterColumns(const std::string& field,
                                                                 const std::string& sql) {
    const TXMLNode root = StructXml.DocumentElement();
    const TXMLNode own = root ? root.FindNode(field) : TXMLNode();
    const TXMLNode a7 = own ? own.FindNode("a7") : TXMLNode();
    const TXMLNode a22 = a7 ? a7.FindNode("a22") : TXMLNode();
    if (a22 && a22.Attribute("txt") != "t") return {};
    return choicesql::DynamicFilterColumnLists(sql);
}

std::string TKMVTStructObj::ApplyDynamicFilter(const std::string& sql, const std::string& value,
                                               const std::vector<std::string>& columnLists,
                                               const std::string& cond, TValidate& v) {
    TGeneralFunctions& g = *dbm->gf;
    const choicesql::TCondKind kind = choicesql::ClassifyCond(cond, false);
    // The text is lowered here and the name of the SQL lower function goes to the condition below,
    // so both sides of the comparison are in lower case.
    const std::string lower = LowerCase(value);
    const bool like = kind == choicesql::TCondKind::Like || cond == "like";
    // The typed text lives only in this variable: DynamicFilterCondition receives the column, the
    // kind and cond, but not the value. The variable must therefore be registered before the query
    // is opened.
    v.Parser->RegisterVar("qop_dynamicfilter", "c", like ? choicesql::LikePattern(cond, lower) : lower);
    // The upper bound of "between" is never sent: the range is open above nothing.
    if (kind == choicesql::TCondKind::Between) v.Parser->RegisterVar("qop_dynamicfilter2", "c", "");
    const std::string L = g.SQLLower.empty() ? std::string("lower") : g.SQLLower;
    const choicesql::TCondKind used = like ? choicesql::TCondKind::Like : kind;
    return choicesql::ReplaceDynamicFilterMarkers(sql, [&](int k, const std::string&) {
        // Markers count from 1 and the vector from 0: marker 2 reads columnLists[1], and marker 3
        // with two lists throws instead of reading past the end.
        if (k > static_cast<int>(columnLists.size()))
            throw Exception("No column list for dynamic filter " + IntToStr(k));
        return choicesql::DynamicFilterCondition(
            L, Trim(g.GetNthString(columnLists[static_cast<size_t>(k - 1)], 1, ',')), used, cond);
    });
}

std::string TKMVTStructObj::ReplaceBraceMacros(const std::string& sql, TValidate& v) {
    TGeneralFunctions& g = *dbm->gf;
    const std::string text = choicesql::ReplaceBraceMacros(
        sql,
        [&](const std::string& written) {
            // A trailing "*" asks for a list: "ids*" reads the variable "ids" and may give several
            // items, while "ids" gives exactly one.
            const bool list = !written.empty() && written.back() == '*';
            const std::string name = list ? Trim(written.substr(0, written.size() - 1)) : written;
            std::string value = v.GetValue(name, 1);
            // LastVarType describes the variable read last, so it has to be asked right after
            // GetValue and before another variable is read.
            const bool numeric = UpperCase(v.Parser->LastVarType()) == "N";
            choicesql::TMacroValue m;
            m.type = numeric ? choicesql::TMacroType::Number : choicesql::TMacroType::Text;
            m.list = list;
            if (!list) {
                // An empty number becomes "0" so that the SQL still has an operand there; an empty
                // text stays as an empty item.
                m.items.push_back(numeric ? (value.empty() ? "0" : g.RemoveCommas(value)) : value);
            } else {
                // A numeric list is taken from AppVars by name instead of from GetValue's result;
                // without AppVars it has no items. The text is then split at "~" and empty parts
                // are dropped: "3~~7" gives the items 3 and 7.
                if (numeric) value = g.AppVars ? g.AppVars->Values(name) : std::string();
                for (const std::string& item : value.find('~') == std::string::npos
                                                   ? std::vector<std::string>{value}
                                                   : SplitString(value, "~"))
                    if (!item.empty()) m.items.push_back(numeric ? g.RemoveCommas(item) : item);
            }
            Trace(name + " = " + choicesql::MacroLiteral(m, false));
            return m;
        },
        true);
    // The colon parameters are replaced in the text that the brace pass returns, so one call of
    // this method handles both forms.
    return ReplaceColonParams(text, v);
}

std::string TKMVTStructObj::ReplaceColonParams(const std::string& sql, TValidate& v) {
    TGeneralFunctions& g = *dbm->gf;
    return choicesql::ReplaceColonParams(sql, [&](const std::string& name) {
        const std::string value = v.GetValue(name, 1);
        choicesql::TMacroValue m;
        m.type = UpperCase(v.Parser->LastVarType()) == "N" ? choicesql::TMacroType::Number
                                                           : choicesql::TMacroType::Text;
        // An empty value adds no item, even for a number, unlike a single brace macro, where an
        // empty number is written as "0".
        if (!value.empty())
            m.items.push_back(m.type == choicesql::TMacroType::Number ? g.RemoveCommas(value) : value);
        Trace(name + " = (" + choicesql::MacroLiteral(m, false) + ")");
        return m;
    });
}

// Rewrites the dataset's own command text in steps, then opens it: filter markers first, macros
// next, and the result is stored only after the select check. The dataset is passed as a reference
// to its owning pointer, so a caller should read it again through that pointer afterwards.
void TKMVTStructObj::OpenSearchPickList(const std::string& field, const std::string& text,
                                        const std::string& cond, std::unique_ptr<TXDS>& ds, TValidate& v) {
    Trace("Geting PickList SQL result");
    std::string sql = DatasetCommandText(*ds);
    const std::vector<std::string> lists = GetDynamicFilterColumns(field, sql);
    const bool filtered = LowerCase(sql).find("dynamicfilter") != std::string::npos && !lists.empty();
    if (filtered) sql = ApplyDynamicFilter(sql, text, lists, cond, v);
    if (sql.find('{') != std::string::npos || sql.find("(:") != std::string::npos)
        sql = ReplaceBraceMacros(sql, v);
    // The check looks at the final text, after all replacements. When it throws, the dataset still
    // holds its former command text.
    if (!StartsText("select", Trim(sql))) throw Exception("The pick-list query is not a select statement");
    SetDatasetCommandText(*ds, sql);
    // The field's own variable gets the typed text only after the macro pass, so a macro naming
    // this field is not filled from this line.
    v.Parser->RegisterVar(field, "c", text);
    v.DynamicSQL.clear();
    v.NonDynamicFilterSQL = !filtered;
    v.AutoQueryOpen(ds, 1, "0", text);
    Trace("Geting PickList SQL result over");
}
