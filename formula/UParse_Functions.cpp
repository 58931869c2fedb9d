// The built-in function catalogue and its dispatcher.
#include "formula/UParse.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "data/uDBManager.h"
#include "formula/NumberText.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/PlainNumbers.h"
#include "platform/Strings.h"

using namespace platform;
using formula_numbers::WriteNumber;

namespace {

// The formula language's functions (of two rows of one name the first holds), with the arguments a call
// may give: the functions that read every argument take them all, the host's callbacks and file
// functions their first and up to all of theirs; -1 for those that read none of them.
constexpr TFunctionRow Catalogue[] = {
    {"Power", 'n', 2, 2},
    {"abs", 'n', 1, 1},
    {"IsEmpty", 'c', 1, 1},
    {"IsEmptyValue", 'c', 2, 2},
    {"Upper", 'c', 1, 1},
    {"Lower", 'c', 1, 1},
    {"DTOC", 'c', 1, 1},
    {"CMonthYear", 'c', 1, 1},
    {"CTOD", 'd', 1, 1},
    {"MakeDate", 'd', 3, 3},
    {"Rnd", 'n', 2, 2},
    {"Stuff", 'n', 3, 3},
    {"Round", 'n', 2, 2},
    {"IIF", 'v', 3, 3},
    {"AmtWord", 'c', 1, 1},
    {"CurrAmtWord", 'c', 5, 5},
    {"Val", 'n', 1, 1},
    {"Str", 'c', 1, 1},
    {"SubStr", 'c', 3, 3},
    {"AddToDate", 'd', 2, 2},
    {"Date", 'd', 0, 0},
    {"Time", 's', 0, 0},
    {"dayofdate", 'n', 1, 1},
    {"monthofdate", 'n', 1, 1},
    {"yearofdate", 'n', 1, 1},
    {"MandY", 'c', 1, 1},
    {"DaysElapsed", 'n', 2, 2},
    {"TimeElapsed", 'n', 2, 2},
    {"GetLength", 'n', 1, 1},
    {"AddToTime", 'c', 2, 2},
    {"FormatDateTime", 'c', 2, 2},
    {"AddToMonth", 'd', 2, 2},
    {"LastDayOfMonth", 'd', 1, 1},
    {"ValidEncodeDate", 'd', 3, 3},
    {"Eval", 's', 1, 1},
    {"Trim", 's', 1, 1},
    {"RegVar", 's', 2, 3},
    {"IsVarEmpty", 's', 1, 1},
    {"sqlget", 's', 2, 2},
    {"findrecord", 's', 3, 3},
    {"firesql", 's', 2, 2},
    {"getdelimitedstr", 's', 3, 3},
    {"extractnum", 's', 1, 1},
    {"trimspace", 's', 1, 1},
    {"findandreplace", 's', 3, 3},
    {"domrp", 's', 2, 2},
    {"mod", 'n', 2, 2},
    {"verifytree", 's', 1, 1},
    {"buildtreelink", 's', -1, -1},
    {"convertmd5", 's', 1, 1},
    {"bulkexecute", 's', 1, 1},
    {"constructtable", 's', 2, 2},
    {"posttotable", 's', 2, 3},
    {"settoredis", 's', 3, 5},
    {"getfromredis", 's', 2, 3},
    {"savesqlresult", 's', 3, 3},
    {"setdeps", 's', 1, 1},
    {"doStoredProc", 's', 3, 3},
    {"sqlpost", 's', 1, 5},
    {"nowstring", 's', 0, 0},
    {"exportsql", 's', 1, 5},
    {"postfromiview", 's', 1, 4},
    {"downloadattachment", 's', 1, 4},
    {"QopCeil", 'n', 1, 1},
    {"QopFloor", 'n', 1, 1},
    {"Days360", 'n', 2, 3},
    {"NetWorkDays", 'n', 3, 4},
    {"SQLRegVar", 'n', 1, 2},
    {"encryptstr", 's', 1, 1},
    {"decryptstr", 's', 1, 1},
    {"CreateTStruct", 's', 1, 1},
    {"DeleteStructure", 's', 1, 1},
    {"DeleteStructureWithDC", 's', 1, 1},
    {"OpenTstruct", 's', 1, 4},
    {"OpenIview", 's', 1, 4},
    {"Save", 's', 1, 1},
    {"Pdf", 's', 1, 7},
    {"ShowMessage", 's', 1, 2},
    {"PrintForm", 's', 1, 2},
    {"PreviewForm", 's', 1, 4},
    {"CancelTransaction", 's', 1, 3},
    {"DeleteTransaction", 's', 1, 2},
    {"LoadTransaction", 's', 1, 5},
    {"ViewAttachment", 's', 1, 1},
    {"ImportIntoGrid", 's', 1, 4},
    {"CSVImporting", 's', 1, 6},
    {"Post", 's', 1, 3},
    {"clonedir", 's', 2, 2},
    {"clonefile", 's', 2, 3},
    {"createfile", 's', 1, 3},
    {"removefile", 's', 1, 1},
    {"xcopydir", 's', 2, 2},
    {"xcopyfile", 's', 2, 3},
    {"deletedir", 's', 1, 1},
    {"GetCsvHeader", 's', 1, 1},
    {"ConvertExcelToCSVFile", 's', 2, 4},
    {"ConvertFile", 's', 2, 3},
    {"CopyFileFromTableToFolder", 's', 2, 2},
    {"ReadTstructDef", 's', 1, 1},
    {"WriteTstructDef", 's', 2, 2},
    {"DeleteTStructDef", 's', 1, 3},
    {"ReadIviewDef", 's', 1, 1},
    {"DeleteIviewDef", 's', 1, 2},
    {"ReadQoGloDef", 's', -1, -1},
    {"DoSaveAsStructure", 's', 1, 4},
    {"Notify", 's', 1, 4},
    {"StringPOS", 's', 3, 3},
    {"GetQoValue", 's', 1, 3},
};
static_assert(sizeof Catalogue / sizeof Catalogue[0] == 108);

}  // namespace

TEVAL::FunctionCatalogue TEVAL::MakeCatalogue(const FunctionCatalogue* base,
                                              std::span<const TFunctionRow> rows) {
    FunctionCatalogue table;
    if (base) table = *base;
    table.reserve(table.size() + rows.size());
    for (const TFunctionRow& row : rows)
        table.emplace(LowerCase(row.name), TFunctionEntry{row.type, row.least, row.most});
    return table;
}

// Built at the first evaluator's creation (thread-safely) and never changed after.
const TEVAL::FunctionCatalogue& TEVAL::BuiltInFunctions() {
    static const FunctionCatalogue table = MakeCatalogue(nullptr, Catalogue);
    return table;
}

// Functions that change the database, files, folders or session settings, call out to the host or run
// commands. While names are only being collected they do nothing.
bool TEVAL::HasEffects(const std::string& n) {
    static const std::unordered_set<std::string> names = {
        "domrp", "bulkexecute", "constructtable", "posttotable", "settoredis", "savesqlresult", "setdeps",
        "dostoredproc", "sqlpost", "exportsql", "postfromiview", "downloadattachment",
        "createtstruct", "deletestructure", "deletestructurewithdc", "opentstruct", "openiview", "save", "pdf",
        "showmessage", "printform", "previewform", "canceltransaction", "deletetransaction",
        "loadtransaction", "viewattachment", "importintogrid", "csvimporting", "post", "clonedir",
        "clonefile", "createfile", "removefile", "xcopydir", "xcopyfile", "deletedir",
        "convertexceltocsvfile", "convertfile", "copyfilefromtabletofolder", "writetstructdef",
        "deletetstructdef", "deleteiviewdef", "dosaveasstructure", "notify"};
    return names.count(n) > 0;
}

double TEVAL::ReadNumber(const std::string& s) {
    return StrToFloat(s, Fmt());
}

int TEVAL::ReadInt(const std::string& s) const {
    return StrToInt(s);
}

double TEVAL::ReadDate(const std::string& s) {
    return StrToDate(s, Fmt());
}

double TEVAL::ReadDateTime(const std::string& s) {
    return StrToDateTime(s, Fmt());
}

std::string TEVAL::WriteDate(double d) {
    return DateToStr(d, Fmt());
}

std::string TEVAL::WriteDateTime(double d) {
    return DateTimeToStr(d, Fmt());
}

namespace {

bool IsLowerCase(const std::string& s) {
    return std::none_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

}  // namespace

bool (*TEVAL::OperandRoutine(const std::string& n, unsigned& args))(TEVAL&, TPrep&) {
    if (n == "abs") return args = 1u << 1, AbsOfOperands;
    if (n == "iif") return args = 1u << 1 | 1u << 2 | 1u << 3, IifOfOperands;
    if (n == "round") return args = 1u << 1 | 1u << 2, RoundOfOperands;
    return args = 0, nullptr;
}

// What abs's routine answers for a plain number (WriteNumber of its size); declined for other texts.
bool TEVAL::AbsOfOperands(TEVAL& ev, TPrep& call) {
    double v = 0;
    if (!ev.PlainNumber(call.kept[1], v)) return false;
    ev.SetCallNumber(call, std::fabs(v));
    return true;
}

// What iif's routine answers: the second argument when the first one's text is not "0", else the third
// (a blank one empty), a number left as it is.
bool TEVAL::IifOfOperands(TEVAL&, TPrep& call) {
    const Operand& condition = call.kept[1];
    bool yes = true;  // a number's text is never "0": zero is not kept as a number
    if (!condition.pending) {
        const std::string& t = condition.ref ? *condition.ref : condition.own;
        yes = !(t.size() == 1 && t[0] == '0');
    } else if (condition.result == 0) {
        return false;
    }
    const Operand& chosen = call.kept[yes ? 2 : 3];
    if (chosen.pending) {
        call.resultKept = true;
        call.resultNumber = chosen.result;
        call.resultForm = chosen.form;
        return true;
    }
    const std::string& t = chosen.ref ? *chosen.ref : chosen.own;
    if (IsBlankMark(t))
        call.result.clear();
    else
        call.result = t;
    return true;
}

// What round's routine answers for a plain number and a plain count of decimals; declined for others.
// The number's shortest text has the digits it was read from or made of (a plain text of at most 15
// digits reads as the double nearest to it, whose shortest text it then is).
bool TEVAL::RoundOfOperands(TEVAL& ev, TPrep& call) {
    Operand& x = call.kept[1];
    double v = 0;
    if (!ev.PlainNumber(x, v)) return false;
    TShortestDecimal digits;
    if (x.pending) {
        const bool whole = x.form.decimals < 0;
        digits.digits =
            whole ? static_cast<uint64_t>(std::llabs(static_cast<int64_t>(x.result))) : x.form.digits;
        digits.scale = whole ? 0 : -x.form.decimals;
    } else {
        bool negative = false;
        int decimals = 0;
        formula_numbers::ReadPlainDigits(x.ref ? *x.ref : x.own, ev.fmt_.DecimalSeparator, digits.digits,
                                         decimals, negative);
        digits.scale = -decimals;
    }
    while (digits.digits != 0 && digits.digits % 10 == 0) digits.digits /= 10, ++digits.scale;
    std::string scratch;
    int places = 0;
    if (!TryPlainInt(ev.OperandText(call.kept[2], scratch), places)) return false;
    ev.SetCallNumber(call, ev.gf().RealRound(v, digits, places));
    return true;
}

void TEVAL::CallFunction(const std::string& FncName, TParamArray& Params, int /*ParamCount*/, std::string& Result) {
    const bool lower = IsLowerCase(FncName);
    std::string folded;
    if (!lower) folded = LowerCase(FncName);
    const std::string& n = lower ? FncName : folded;
    const auto& table = DispatchTable();
    auto it = table.find(n);
    RunRoutine(n, it != table.end() ? it->second : nullptr, Params, Result);
}

void TEVAL::RunRoutine(const std::string& n, Handler routine, TParamArray& Params, std::string& Result) {
    for (auto& p : Params)
        if (IsBlankMark(p)) p.clear();
    if (AnalysisMode() && HasEffects(n)) return;
    if (routine) routine(*this, Params, Result);
}

void TEVAL::ResolveCalls(int handle) {
    // Only an evaluator of this very class takes routines directly: a subclass may override
    // CallFunction, which then is called by name on every run.
    const bool own = typeid(*this) == typeid(TEVAL);
    // No call before this one runs code outside the evaluator (which might change the session's
    // settings): the settings taken at the start of the run hold for a call worked on numbers.
    bool settingsHold = true;
    const int count = static_cast<int>(PrepList.size());
    for (int pos = handle; pos < count && PrepList[pos]->num == handle; ++pos) {
        TPrep& c = *PrepList[pos];
        if (!c.OwnCall) continue;
        const TFunctions& f = *c.OwnCall;
        c.isEval = f.Fname == "eval";
        if (!own || !IsLowerCase(f.Fname)) {
            settingsHold = false;
            continue;
        }
        const auto& table = DispatchTable();
        const auto it = table.find(f.Fname);
        c.resolved = true;
        c.routine = it != table.end() ? it->second : nullptr;
        unsigned args = 0;
        c.onOperands = settingsHold ? OperandRoutine(f.Fname, args) : nullptr;
        // The entries of the arguments it takes; between the first of them and the call, only calls
        // that work on operands too (no code that could change the variables whose values are kept).
        std::vector<TPrep*> entries;
        unsigned given = 0;
        int first = pos;
        for (int a = handle; a < pos && c.onOperands; ++a) {
            TPrep& e = *PrepList[a];
            if (e.OwnCall || e.FCall != &f || e.pIndex < 1 || e.pIndex > MaxFncParams) continue;
            first = std::min(first, a);
            if (!(args & (1u << e.pIndex))) continue;
            entries.push_back(&e);
            given |= 1u << e.pIndex;
        }
        for (int a = first; a < pos && c.onOperands; ++a)
            if (PrepList[a]->OwnCall && !PrepList[a]->onOperands) c.onOperands = nullptr;
        if (c.onOperands && given == args) {
            c.operandArgs = args;
            c.kept.resize(MaxFncParams + 1);
            for (TPrep* e : entries) e->operandArgOf = pos;
        } else {
            c.onOperands = nullptr;
        }
        // The routines that work on operands change nothing of the session either way.
        if (!c.onOperands && !OperandRoutine(f.Fname, args)) settingsHold = false;
    }
}

const std::unordered_map<std::string, TEVAL::Handler>& TEVAL::DispatchTable() {
    static const std::unordered_map<std::string, Handler> table = [] {
        std::unordered_map<std::string, Handler> all = CallbackTable();
        all.insert(RoutineTable().begin(), RoutineTable().end());
        return all;
    }();
    return table;
}

// The functions answered by host callbacks (and the three with built-in fallbacks).
const std::unordered_map<std::string, TEVAL::Handler>& TEVAL::CallbackTable() {
    static const std::unordered_map<std::string, Handler> table = {
        {"sqlget",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnSQLGet) {
                 std::string s;
                 e.OnSQLGet(p[1], p[2], s);
                 r = s;
             } else if (e.KeptQuery(p[1])) {
                 r = e.SqlGet(p[1], p[2]);
             }
         }},
        {"findrecord",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnFindRecord) {
                 std::string s;
                 e.OnFindRecord(p[1], p[2], p[3], s);
                 r = s;
             } else if (e.KeptQuery(p[1])) {
                 r = e.FindRecord(p[1], p[2], p[3]);
             }
         }},
        {"firesql",
         [](TEVAL& e, const TParamArray& p, std::string&) {
             if (e.AnalysisMode() && !StartsText("select", TrimLeft(p[2]))) return;
             if (e.OnFireSQL)
                 e.OnFireSQL(p[1], p[2]);
             else
                 e.FireSql(p[1], p[2]);
         }},
        {"sqlpost",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnSQLPost) r = e.OnSQLPost(p[1], p[2], p[3], p[4], p[5]);
         }},
        {"exportsql",
         [](TEVAL& e, const TParamArray& p, std::string&) {
             if (e.OnExportSQL)
                 e.OnExportSQL(p[1], p[2], p[3], p[4], p[5]);
             else
                 e.DoExportSQL(p[1], p[2], p[3], p[4], p[5]);
         }},
        {"postfromiview",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnPostFromIview) r = e.OnPostFromIview(p[1], p[2], p[3], p[4]);
         }},
        {"downloadattachment",
         [](TEVAL& e, const TParamArray& p, std::string&) {
             if (e.OnDownLoadAttachment) e.OnDownLoadAttachment(p[1], p[2], p[3], p[4]);
         }},
        {"createtstruct",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnCreateTStruct) r = e.OnCreateTStruct(p[1]);
         }},
        {"deletestructure",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnDeleteTStructure) r = e.OnDeleteTStructure(p[1]);
         }},
        {"deletestructurewithdc",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnDeleteStructureWithDC) r = e.OnDeleteStructureWithDC(p[1]);
         }},
        {"opentstruct",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnOpenTstruct) r = e.OnOpenTstruct(p[1], p[2], p[3], p[4]);
         }},
        {"openiview",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnOpenIview) r = e.OnOpenIview(p[1], p[2], p[3], p[4]);
         }},
        {"save",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnSave) r = e.OnSave(p[1]);
         }},
        {"pdf",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnPdf) r = e.OnPdf(p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
         }},
        {"showmessage",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnShowMessage) r = e.OnShowMessage(p[1], p[2]);
         }},
        {"printform",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnPrintForm) r = e.OnPrintForm(p[1], p[2]);
         }},
        {"previewform",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnPreviewForm) r = e.OnPreviewForm(p[1], p[2], p[3], p[4]);
         }},
        {"canceltransaction",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnCancelTransaction) r = e.OnCancelTransaction(p[1], p[2], p[3]);
         }},
        {"deletetransaction",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnDeleteTransaction) r = e.OnDeleteTransaction(p[1], p[2]);
         }},
        {"loadtransaction",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnLoadTransaction) r = e.OnLoadTransaction(p[1], p[2], p[3], p[4], p[5]);
         }},
        {"viewattachment",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnViewAttachment) r = e.OnViewAttachment(p[1]);
         }},
        {"importintogrid",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnImportIntoGrid) r = e.OnImportIntoGrid(p[1], p[2], p[3], p[4]);
         }},
        {"csvimporting",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnCSVImporting) r = e.OnCSVImporting(p[1], p[2], p[3], p[4], p[5], p[6]);
         }},
        {"post",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnPost) r = e.OnPost(p[1], p[2], p[3]);
         }},
        {"copyfilefromtabletofolder",
         [](TEVAL& e, const TParamArray& p, std::string&) {
             if (e.OnCopyFileFromTableToFolder) e.OnCopyFileFromTableToFolder(p[1], p[2]);
         }},
        {"readtstructdef",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnReadTStructDef) r = e.OnReadTStructDef(p[1]);
         }},
        {"writetstructdef",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnWriteTStructDef) r = e.OnWriteTStructDef(p[1], p[2]);
         }},
        {"deletetstructdef",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnDeleteTStructDef) r = e.OnDeleteTStructDef(p[1], false, "");
         }},
        {"readiviewdef",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnReadIviewDef) r = e.OnReadIviewDef(p[1]);
         }},
        {"deleteiviewdef",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnDeleteIviewDef) r = e.OnDeleteIviewDef(p[1], false);
         }},
        {"readqoglodef",
         [](TEVAL& e, const TParamArray&, std::string& r) {
             if (e.OnReadQoGloDef) r = e.OnReadQoGloDef();
         }},
        {"dosaveasstructure",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnDoSaveAsStructure) r = e.OnDoSaveAsStructure(p[1], p[2], p[3], p[4]);
         }},
        {"notify",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             if (e.OnNotify) r = e.OnNotify(p[1], p[2], p[3], p[4]);
         }},
    };
    return table;
}

// The functions run by routines of the evaluator and by the dispatcher itself.
const std::unordered_map<std::string, TEVAL::Handler>& TEVAL::RoutineTable() {
    static const std::unordered_map<std::string, Handler> table = {
        {"power",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const double b = StrToCurr(p[1], e.Fmt()).ToDouble();
             const double x = StrToCurr(p[2], e.Fmt()).ToDouble();
             r = e.EvaluatePower(b, x);
         }},
        {"abs", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.AbsText(p[1]); }},
        {"isempty", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.IsEmpty(p[1]); }},
        {"isemptyvalue", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.IsEmptyValue(p[1], p[2]); }},
        {"upper", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.Upper(p[1]); }},
        {"lower", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.Lower(p[1]); }},
        {"dtoc", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.DTOC(e.ReadDateTime(p[1])); }},
        {"cmonthyear",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.CMonthYear(e.ReadDateTime(p[1])); }},
        {"ctod", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.WriteDate(e.CTOD(p[1])); }},
        {"makedate",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const int d = e.ReadInt(p[1]), m = e.ReadInt(p[2]), y = e.ReadInt(p[3]);
             try {
                 r = e.WriteDate(EncodeDate(y, m, d));
             } catch (const std::exception& x) {
                 e.ErrorLog("CallFunction", x.what());
                 r.clear();
             }
         }},
        {"rnd",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const double v = e.ReadNumber(p[1]);
             r = WriteNumber(e.Rnd(v, e.ReadInt(p[2])), e.Fmt());
         }},
        {"stuff", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.Stuff(p[1], p[2], e.ReadInt(p[3])); }},
        {"round",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const double v = e.ReadNumber(p[1]);
             r = WriteNumber(e.Round(v, e.ReadInt(p[2])), e.Fmt());
         }},
        {"iif", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.IIF(p[1] != "0", p[2], p[3]); }},
        {"amtword", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.AmtWord(e.ReadNumber(p[1])); }},
        {"curramtword",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const double v = e.ReadNumber(p[1]);
             const bool mrep = !p[4].empty() && (p[4][0] == 't' || p[4][0] == 'T');
             r = e.CurrAmtWord(v, p[2], p[3], mrep, e.ReadInt(p[5]));
         }},
        {"val",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             std::string s = e.gf().RemoveCommas(p[1].empty() ? std::string("0") : p[1]);
             try {
                 if (!s.empty() && s[0] == '(')
                     r = WriteNumber(0 - e.ReadNumber(s.substr(1, s.size() >= 2 ? s.size() - 2 : 0)), e.Fmt());
                 else
                     r = WriteNumber(e.ReadNumber(s), e.Fmt());
             } catch (const std::exception& x) {
                 e.ErrorLog("CallFunction", x.what());
                 r = '0';
             }
         }},
        {"str", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.Str(e.ReadNumber(p[1])); }},
        {"substr",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             r = e.SubStr(p[1], e.ReadInt(p[2]), e.ReadInt(p[3]));
         }},
        {"addtodate",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             try {
                 const double d = e.ReadDate(p[1]);
                 r = e.WriteDate(e.AddToDate(d, e.ReadInt(p[2])));
             } catch (const std::exception& x) {
                 e.ErrorLog("CallFunction", x.what());
                 const TFormatSettings& s = e.gf().ShortDateFormat;
                 r = FormatDateTime(s.ShortDateFormat, EncodeDate(1990, 1, 1), s);
             }
         }},
        {"date",
         [](TEVAL& e, const TParamArray&, std::string& r) { r = e.WriteDate(DateOf(e.dbm().GetServerDateTime())); }},
        {"time", [](TEVAL& e, const TParamArray&, std::string& r) { r = TimeToStr(Time(), e.Fmt()); }},
        {"dayofdate",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = IntToStr(DayOf(e.ReadDateTime(p[1]))); }},
        {"monthofdate",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = IntToStr(MonthOf(e.ReadDateTime(p[1]))); }},
        {"yearofdate",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = IntToStr(YearOf(e.ReadDateTime(p[1]))); }},
        {"mandy", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.MandY(e.ReadDateTime(p[1])); }},
        {"dayselapsed",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = WriteNumber(e.DaysElapsed(p[1], p[2]), e.Fmt()); }},
        {"timeelapsed",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = WriteNumber(e.TimeElapsed(p[1], p[2]), e.Fmt()); }},
        {"getlength", [](TEVAL& e, const TParamArray& p, std::string& r) { r = IntToStr(e.GetLength(p[1])); }},
        {"addtotime",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.AddToTime(p[1], e.ReadNumber(p[2])); }},
        {"formatdatetime",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             r = FormatDateTime(p[1], e.ReadDateTime(p[2]), e.Fmt());
         }},
        {"addtomonth",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const double d = e.ReadDateTime(p[1]);
             r = e.WriteDateTime(e.AddToMonth(d, e.ReadInt(p[2])));
         }},
        {"lastdayofmonth",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             r = e.WriteDateTime(e.LastDayOfMonth(e.ReadDateTime(p[1])));
         }},
        {"validencodedate",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const int y = e.ReadInt(p[1]), m = e.ReadInt(p[2]), d = e.ReadInt(p[3]);
             r = e.WriteDateTime(e.ValidEncodeDate(y, m, d));
         }},
        {"eval", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.Eval(p[1]); }},
        {"trim", [](TEVAL&, const TParamArray& p, std::string& r) { r = Trim(p[1]); }},
        {"regvar",
         [](TEVAL& e, const TParamArray& p, std::string&) {
             e.RegisterVar(p[1], p[2].empty() ? 'c' : p[2][0], p[3]);
         }},
        {"isvarempty", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.IsVarEmpty(p[1]); }},
        {"getdelimitedstr",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.GetDelimitedStr(p[1], p[2], p[3]); }},
        {"extractnum", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.ExtractNum(p[1]); }},
        {"trimspace", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.TrimSpace(p[1]); }},
        {"findandreplace",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.FindAndReplace(p[1], p[2], p[3]); }},
        {"domrp", [](TEVAL& e, const TParamArray& p, std::string&) { e.DoMRP(p[1], p[2]); }},
        {"mod",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const int a = e.ReadInt(p[1]);
             r = IntToStr(e.Modulus(a, e.ReadInt(p[2])));
         }},
        {"verifytree", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.VerifyTree(p[1]); }},
        {"buildtreelink", [](TEVAL&, const TParamArray&, std::string&) {}},
        {"qomemload", [](TEVAL&, const TParamArray&, std::string&) {}},
        {"convertmd5", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.ConvertMd5(p[1]); }},
        {"bulkexecute",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const std::string msg = e.BulkExecute(p[1]);
             if (!msg.empty()) {
                 if (e.gf().IsService) throw Exception(msg);
                 e.ShowMessage(msg);
             }
             r = msg;
         }},
        {"constructtable", [](TEVAL& e, const TParamArray& p, std::string&) { e.ConstructTable(p[1], p[2]); }},
        {"posttotable", [](TEVAL& e, const TParamArray& p, std::string&) { e.PosttoTable(p[1], p[2], p[3]); }},
        {"settoredis",
         [](TEVAL& e, const TParamArray& p, std::string&) {
             if (!p[4].empty())
                 e.SetToRedis(p[1], p[2], p[3], p[4], e.ReadInt(p[5]));
             else
                 e.SetToRedisConn(p[1], p[2], p[3]);
         }},
        {"getfromredis",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             r = !p[3].empty() ? e.GetFromRedis(p[1], p[2], p[3]) : e.GetFromRedisConn(p[1], p[2]);
         }},
        {"savesqlresult",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const std::string msg = e.SaveSqlResult(p[1], p[2], p[3]);
             if (!msg.empty()) throw Exception(msg);
             r = msg;
         }},
        {"setdeps", [](TEVAL& e, const TParamArray& p, std::string&) { e.SetDeps(p[1]); }},
        {"dostoredproc",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             e.doStoredProc(p[1], p[2], p[3]);
             r = "false";
         }},
        {"nowstring", [](TEVAL& e, const TParamArray&, std::string& r) { r = e.gf().NowString(); }},
        {"qopceil", [](TEVAL& e, const TParamArray& p, std::string& r) { r = IntToStr(e.QopCeil(e.ReadNumber(p[1]))); }},
        {"qopfloor",
         [](TEVAL& e, const TParamArray& p, std::string& r) { r = IntToStr(e.QopFloor(e.ReadNumber(p[1]))); }},
        {"days360",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const double a = e.ReadDate(p[1]), b = e.ReadDate(p[2]);
             r = IntToStr(e.Days360(a, b, p[3]));
         }},
        {"networkdays",
         [](TEVAL& e, const TParamArray& p, std::string& r) {
             const double a = e.ReadDate(p[1]), b = e.ReadDate(p[2]);
             r = IntToStr(e.NetWorkDays(a, b, e.ReadInt(p[3]), p[4]));
         }},
        {"sqlregvar", [](TEVAL& e, const TParamArray& p, std::string&) { e.SQLRegVar(p[1], p[2]); }},
        {"encryptstr", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.EncryptStr(p[1]); }},
        {"decryptstr", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.DecryptStr(p[1]); }},
        {"clonedir", [](TEVAL& e, const TParamArray& p, std::string&) { e.CloneDir(p[1], p[2]); }},
        {"clonefile", [](TEVAL& e, const TParamArray& p, std::string&) { e.CloneFile(p[1], p[2], p[3]); }},
        {"createfile", [](TEVAL& e, const TParamArray& p, std::string&) { e.CreateFile(p[1], p[2], p[3]); }},
        {"removefile", [](TEVAL& e, const TParamArray& p, std::string&) { e.RemoveFile(p[1]); }},
        {"xcopydir", [](TEVAL& e, const TParamArray& p, std::string&) { e.XCopyDir(p[1], p[2]); }},
        {"xcopyfile", [](TEVAL& e, const TParamArray& p, std::string&) { e.XCopy(p[1], p[2], p[3]); }},
        {"deletedir", [](TEVAL& e, const TParamArray& p, std::string&) { e.DeleteDir(p[1]); }},
        {"getcsvheader", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.GetCsvHeader(p[1]); }},
        {"convertexceltocsvfile",
         [](TEVAL& e, const TParamArray& p, std::string&) { e.ConvertExcelToCSVFile(p[1], p[2], p[3], p[4]); }},
        {"convertfile", [](TEVAL& e, const TParamArray& p, std::string&) { e.ConvertFile(p[1], p[2], p[3]); }},
        {"stringpos", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.StringPos(p[1], p[2], p[3]); }},
        {"getqovalue", [](TEVAL& e, const TParamArray& p, std::string& r) { r = e.GetQoValue(p[1], p[2], p[3]); }},
    };
    return table;
}
