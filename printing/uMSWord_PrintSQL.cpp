// Print SQLs into the Word print engine's field list, brace references in their text, and the expression
// sets of table PRINTSEXPR.
//
// Values never change what a statement does: parameters are bound, and a {name} reference takes the
// variable's value once (the inserted text is not scanned again): inside a quoted literal with its quotes
// doubled, outside one only when it is a valid number or a name (a table or column named by a variable).
#include "printing/uMSWord.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Strings.h"

using namespace platform;

namespace printsql {

// Whether position pos of the statement lies inside a single-quoted literal.
bool InsideQuotes(const std::string& sql, size_t pos) {
    bool inside = false;
    for (size_t i = 0; i < pos; ++i)
        if (sql[i] == '\'') inside = !inside;  // a doubled quote leaves and enters again
    return inside;
}

bool IsNumberText(const std::string& s) {
    double v = 0;
    TFormatSettings fs = DefaultFormatSettings();
    fs.DecimalSeparator = '.';
    return !Trim(s).empty() && s.find_first_of(" \t\r\n,") == std::string::npos && TryStrToFloat(s, v, fs);
}

}  // namespace printsql

using namespace printsql;

void TMSWord::LoadPrintSQL(const std::string& /*SQLName*/, const std::string& SQLText) {
    if (!dbm) throw Exception("The print SQL has no database session.");
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->SetSqlText(SQLText);
    Trace(">>Opening Sql");
    Trace(SQLText);
    Trace(">>Replacing Param Values");
    BindPrintParams(*ds);
    ds->open();
    const int defaultDecimals = DefaultDecimals.empty() ? 0 : StrToInt(Trim(DefaultDecimals));
    const std::vector<std::string> names = ds->Fields();
    int row = 1;
    while (!ds->eof()) {
        for (const std::string& name : names) {
            const TXField& f = ds->fieldbyname(name);
            const std::string kind = dbm->gf ? dbm->gf->GetDataType(f.DataType) : std::string();
            std::string type = "c";
            int decimals = 0;
            if (kind == "Numeric") {
                type = "n";
                const std::string d = Var(name + "decimals");
                decimals = !d.empty() ? StrToInt(Trim(d)) : defaultDecimals;
            } else if (kind == "Date") {
                type = "d";
            }
            AddToList(name, row, type, f.AsString(), decimals);
        }
        ++row;
        ds->next();
    }
    ds->close();
}

void TMSWord::LoadPrintSQLs() {
    const TXMLNode root = PrintSQLS.DocumentElement();
    if (!root) return;
    const std::vector<TXMLNode> sources = root.ChildElements();
    if (sources.empty()) return;
    const std::vector<TXMLNode> sqls = sources.front().ChildElements();
    for (size_t i = 0; i < sqls.size(); ++i) LoadPrintSQL(std::to_string(i), sqls[i].InnerText());
}

void TMSWord::BindPrintParams(TXDS& ds) {
    // The dataset gives its statement back with a line end: the statement is the text before it.
    const std::string text = TrimRight(ds.SqlText());
    if (text.find('{') != std::string::npos) ds.SetSqlText(ExpandBraces(text));
    TStringList& names = ds.GetParamNames();
    for (int i = 0; i < names.Count(); ++i) {
        const std::string name = names[i];
        std::string value = Var(name);
        const std::string type = parser ? parser->LastVarType() : std::string();
        Trace(name + "=" + value);
        if (value.empty() && type == "n") value = "0";
        ds.AssignParam(i, value, type.empty() ? "c" : type);
    }
}

std::string TMSWord::ExpandBraces(const std::string& text) {
    std::string s = text;
    size_t from = 0;
    for (;;) {
        const size_t open = s.find('{', from);
        if (open == std::string::npos) return s;
        const size_t close = s.find('}', open);
        if (close == std::string::npos) throw Exception("Invalid sql " + text);
        const std::string name = s.substr(open + 1, close - open - 1);
        std::string value = Var(name);
        const std::string type = parser ? parser->LastVarType() : std::string();
        if (InsideQuotes(s, open)) {
            if (type == "n" && !value.empty() && !IsNumberText(value)) throw Exception("Invalid sql " + text);
            value = StringReplace(value, "'", "''", rfReplaceAll);
        } else if (!(value.empty() || IsNumberText(value) || (type != "n" && IsValidIdent(value, true)))) {
            throw Exception("Invalid sql " + text);
        }
        s = s.substr(0, open) + value + s.substr(close + 1);
        from = open + value.size();
    }
}

void TMSWord::LoadExprSet(const std::string& /*Transid*/, const std::string& DocName) {
    if (!dbm) throw Exception("The expression set has no database session.");
    std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
    ds->SetSqlText("Select * from PRINTSEXPR where name = :t");
    ds->GetParamNames();
    ds->AssignParam(0, DocName, "c");
    ds->open();
    if (ds->eof()) {
        ds->close();
        return;
    }
    TStringList lines;
    lines.SetText(ds->fieldbyname("props").AsString());
    ds->close();
    const std::string marker = "{beforeprintdoc " + DocName + "}";
    for (int i = 0; i < ExprSetList.Count(); ++i)
        if (SameText(ExprSetList[i], marker)) return;
    bool open = false;
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = Trim(lines[i]);
        if (StartsStr("{", line)) {
            line = LowerCase(line);
            open = line == marker;
        }
        if (open) ExprSetList.Add(line);
    }
}
