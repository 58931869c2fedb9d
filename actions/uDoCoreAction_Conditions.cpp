// The action engine and the formula language: condition steps and the scripts of user-defined tasks,
// also run once per selected iview row.
#include "actions/uDoCoreAction.h"

#include <array>

#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The operators of a comparison, in the order the text is searched for them.
constexpr std::array<const char*, 9> kOperators = {"<=",      ">=",           "=",       "<>", "<", ">",
                                                   "Between", "Not Contains", "Contains"};

bool SingleCharOperator(const std::string& op) {
    return op == "=" || op == "<" || op == ">";
}

}  // namespace

bool TDoCoreAction::EvalCondition(const TXMLNode& n) {
    TGeneralFunctions& g = *qop->dbm->gf;
    const std::string exprset = Trim(n.Attribute("exprset"));
    if (!exprset.empty()) {
        const int dash = Pos('-', exprset);
        const std::string varName = dash > 0 ? Trim(Copy(exprset, 1, dash - 1)) : std::string();
        std::string expr = dash > 0 ? Copy(exprset, dash + 1) : exprset;
        std::string type;
        if (!varName.empty()) {
            CoreParser->GetVarValue(varName);
            type = LowerCase(CoreParser->LastVarType());
        }
        if (type == "d") {
            expr = StringReplace(expr, "{", "ctod({", rfReplaceAll);
            expr = StringReplace(expr, "}", "})", rfReplaceAll);
        }
        // A condition that cannot be evaluated is an error of the action, not a false branch.
        if (!CoreParser->Evaluate(expr)) throw Exception(CoreParser->ErrorMsg);
        // Logical functions answer "T"; the comparison operators of the formula language answer 1.
        const std::string value = UpperCase(CoreParser->Value());
        return value == "T" || value == "1";
    }

    const std::string text = n.Text();
    Trace("Evaluating " + text);
    if (text.empty()) return true;
    std::string op;
    for (const char* candidate : kOperators)
        if (Pos(candidate, text) > 0) {
            op = candidate;
            break;
        }
    if (op.empty()) return false;

    std::string left, right;
    if (SingleCharOperator(op)) {
        left = Trim(g.GetNthString(text, 1, op[0]));
        right = Trim(g.GetNthString(text, 2, op[0]));
    } else {
        const int at = Pos(op, text);
        left = Trim(Copy(text, 1, at - 1));
        right = Trim(Copy(text, at + static_cast<int>(op.size())));
    }
    Trace("Value of " + left);
    std::string value = CoreParser->GetVarValue(left);
    if (value.empty()) value = "''";
    Trace("is " + value);
    if (!right.empty() && right[0] == ':') right = GetParamValue(right);

    if (op == "<=") return value <= right;
    if (op == ">=") return value >= right;
    if (op == "=") return value == right;
    if (op == "<>") return value != right;
    if (op == "<") return value < right;
    if (op == ">") return value > right;
    if (op == "Not Contains") return Pos(right, value) == 0;
    if (op == "Contains") return Pos(right, value) > 0;
    return false;  // "Between" compares nothing: stored conditions rely on it being false
}

bool TDoCoreAction::GetCResult(const TXMLNode& n) {
    return EvalCondition(n);
}

// ---------------------------------------------------------------------------------------------------
// User-defined tasks

void TDoCoreAction::AssignParserHooks() {
    TSorvoEVAL& p = *CoreParser;
    p.OnSQLPost = [this](const std::string& sql, const std::string& target, const std::string& group,
                         const std::string& primary, const std::string& sqlName) {
        return SQLPost(sql, target, group, primary, sqlName);
    };
    p.OnSetCaption = [this](const std::string& field, const std::string& caption) {
        SetFieldCaption(field, caption);
    };
    p.OnPostFromIview = [this](const std::string& target, const std::string& group,
                               const std::string& primary,
                               const std::string& map) { return PostFromIview(target, group, primary, map); };
    p.OnDownLoadAttachment = [this](const std::string& transid, const std::string& recordId,
                                    const std::string& names, const std::string& path) {
        DownLoadAttachment(transid, recordId, names, path);
    };
    p.OnSendToSign = OnUpdateDigiSign;
    p.OnCreateTStruct = [this](const std::string& transid) { return CreateTStruct(transid); };
    p.OnDeleteTStructure = [this](const std::string& name) { return DeleteStructure(name); };
    p.OnCreateIview = [this](const std::string& name, const std::string& caption, const std::string& sql,
                             const std::string& params) { return CreateIview(name, caption, sql, params); };
    p.OnSaveIview = [this](const std::string& name, const std::string& page) {
        return SaveIview(name, page);
    };
    p.OnDeleteIview = [this](const std::string& name) { return DeleteIview(name); };
    p.OnDeleteStructureWithDC = [this](const std::string& name) { return DeleteStructureWithDC(name); };
    p.OnReadTStructDef = [this](const std::string& transid) { return ReadTStructDef(transid); };
    p.OnWriteTStructDef = [this](const std::string& transid, const std::string& xml) {
        return WriteTStructDef(transid, xml);
    };
    p.OnDeleteTStructDef = [this](const std::string& transid, bool app, const std::string& tables) {
        return DeleteTStructDef(transid, app, tables);
    };
    p.OnReadIviewDef = [this](const std::string& name) { return ReadIviewDef(name); };
    p.OnDeleteIviewDef = [this](const std::string& name, bool app) { return DeleteIviewDef(name, app); };
    p.OnReadQoGloDef = [this] { return ReadQoGloDef(); };
    p.OnDoSaveAsStructure = [this](const std::string& kind, const std::string& from, const std::string& to,
                                   const std::string& caption) {
        return DoSaveAsStructure(kind, from, to, caption);
    };
}

void TDoCoreAction::EvalUserDefinedTask(const TXMLNode& n) {
    if (!n || n.ChildCount() == 0) return;
    const TXMLNode S = n.Child(0);
    AssignParserHooks();
    Trace("Assigning expression set to parser");
    TStringList lines;
    for (const TXMLNode& line : S.ChildElements()) lines.Add(line.Text());
    const std::string joined = lines.Text();
    const bool rowMode = SelectedRowList && stype == "iviews" &&
                         (Pos("@start", joined) > 0 || Pos("@row", joined) > 0 || Pos("@end", joined) > 0);
    if (rowMode) {
        Trace("Expression: " + joined);
        EvalRowExprSet(lines);
        return;
    }
    Trace("Expression : " + joined);
    CoreParser->raiseonactionerr = breakonerror;
    RunScript(lines);
}

void TDoCoreAction::RunScript(TStringList& lines) {
    CoreParser->ExprSet = &lines;
    const ScopeExit done([this] { CoreParser->ExprSet = nullptr; });
    CoreParser->EvalExprSet(0);
}

void TDoCoreAction::EvalRowExprSet(TStringList& lines) {
    TStringList start, row, end;
    TStringList* current = nullptr;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string t = LowerCase(Trim(lines[i]));
        if (t == "@start")
            current = &start;
        else if (Pos("@row", t) > 0)
            current = &row;
        else if (t == "@end")
            current = &end;
        else if (current)
            current->Add(lines[i]);
    }
    if (start.Count() > 0) RunScript(start);
    if (row.Count() > 0) {
        // Row 0 of the selected-row grid holds the column names; the data rows follow.
        for (int r = 1; r < SelectedRowList->RowCount(); ++r) {
            RegisterIviewRowVars(StrToInt(SelectedRowList->Cell(0, r)));
            RunScript(row);
        }
    }
    if (end.Count() > 0) RunScript(end);
}
