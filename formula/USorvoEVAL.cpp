// The transaction evaluator: creation, the catalogue of its functions and their dispatch, with the
// failure path of every function call.
#include "formula/USorvoEVAL.h"

#include <unordered_map>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// The routine of the names registered without work.
void NoWork(TSorvoEVAL&, const TParamArray&, std::string&) {}

}  // namespace

// The table is built on the first call and every later evaluator gets the same one. It joins the
// formula language's own functions with the rows of TransactionFunctionRows. The constructor hands
// it to the base class before the members of this class exist, so nothing here may depend on the
// evaluator being created.
const TEVAL::FunctionCatalogue& TSorvoEVAL::Functions() {
    static const FunctionCatalogue table = MakeCatalogue(&BuiltInFunctions(), TransactionFunctionRows());
    return table;
}

// The base class receives the catalogue first, then the variables are registered with empty text,
// and last the stock checker is created. Expressions can thus name these variables before the host
// has given them a value.
TSorvoEVAL::TSorvoEVAL(TQoProvider* QoPro) : TEVAL(QoPro, Functions()) {
    // These carry the type letter n, the one used by the rows that answer with a number, yet start
    // as empty text and not as 0. Code that reads one before it is set has to cope with an empty
    // string.
    for (const char* n : {"Op_StockQty", "Op_StockValue", "Rec_stockqty", "Rec_StockValue", "Iss_StockQty",
                          "Iss_StockValue", "ActiveRow", "ActiveCol", "ActivePRow", "WF_Applevel"})
        RegisterVar(n, 'n', "");
    RegisterVar("WF_Status", 'c', "");
    RegisterVar("WF_Maxlevel", 'n', "");
    RegisterVar("Qop_Attachedfiles", 'c', "");
    RegisterVar("Qop_LoadedImages", 'c', "");
    RegisterVar("PriorRow", 'n', "");
    RegisterVar("NextRow", 'n', "");
    // The checker gets no database manager here. The CheckStock row gives it the provider's
    // current one before each check, so any new use of valuestock has to do the same first.
    valuestock = std::make_unique<TValueStock>();
}

// The stock checker is released before the dataset is closed. The dataset is optional, as an
// evaluator that never needed one has nothing to close.
TSorvoEVAL::~TSorvoEVAL() {
    valuestock.reset();
    if (qods) qods->close();
}

// The caller owns the evaluator and sees it just through the interface. Taking the provider by
// reference means a null pointer cannot reach the constructor from here, although the constructor
// itself takes a pointer.
std::unique_ptr<IFormulaEvaluator> NewTransactionEvaluator(TQoProvider& provider) {
    return std::make_unique<TSorvoEVAL>(&provider);
}

// ------------------------------------------------------------------------------------- small helpers

double TSorvoEVAL::ReadNum(const std::string& s) {
    // Reading uses the evaluator's format settings, the same ones NumText writes with. That keeps
    // both directions in step when the result of one function becomes the argument of another.
    return StrToFloat(s, Fmt());
}

// Whole numbers are read without the format settings, unlike ReadNum and ReadDT, so this suits
// rows, counts and positions but not amounts with decimals.
int TSorvoEVAL::ReadInteger(const std::string& s) const {
    return StrToInt(s);
}

// The moment comes back as a plain double, which is how the stock functions and PrepareBOM take
// it. The order of day and month in the text has to match the evaluator's format settings.
double TSorvoEVAL::ReadDT(const std::string& s) {
    return StrToDateTime(s, Fmt());
}

// Fmt() is not a const method, hence the cast; it lets this method stay const for its callers. The
// settings are the ones ReadNum reads with.
std::string TSorvoEVAL::NumText(double v) const {
    return formula_numbers::WriteNumber(v, const_cast<TSorvoEVAL*>(this)->Fmt());
}

std::string TSorvoEVAL::IntText(int v) const {
    return IntToStr(v);
}

// Whether the variable exists is known just from a side effect: GetVarValue leaves the type it
// found in FLastVarType, and an empty type means no such variable. The test must follow the read
// directly, before another lookup replaces the type. A variable that exists with an empty value
// still gives true, and value is overwritten even when the answer is false.
bool TSorvoEVAL::HasVar(const std::string& name, std::string& value) {
    value = GetVarValue(name);
    return !FLastVarType.empty();
}

// Names are collected just when FromDev() holds, and in lower case, so that each is listed once
// whatever its spelling: "Qty" followed by "QTY" leaves the single entry "qty". CallFunction uses
// this in analysis mode for functions that act on a field.
void TSorvoEVAL::NoteVarUsed(const std::string& name) {
    if (!FromDev()) return;
    const std::string n = LowerCase(name);
    if (Varsused().IndexOf(n) < 0) Varsused().Add(n);
}

void TSorvoEVAL::LogFailure(const std::string& routine, const std::string& message) {
    TGeneralFunctions& g = gf();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uSorvoEval\\" + routine + " - " + message);
}

// ------------------------------------------------------------------------------------------- dispatch

void TSorvoEVAL::CallFunction(const std::string& FncName, TParamArray& Params, int ParamCount,
                              std::string& Result) {
    // Clearing first keeps the text of an earlier call from passing as this one's answer. It
    // matters for the rows that write no result, such as those with NoWork or with a callback the
    // host has not assigned.
    Result.clear();
    // An argument that is exactly "~e~" stands for an empty one. It is emptied before anything
    // runs, so the base class and the empty() tests in the rows treat it like an argument left
    // out. The change is made in the caller's own array and is still there after the call.
    for (auto& p : Params)
        if (p == "~e~") p.clear();
    try {
        // The lookup uses the lower-case name, so "GETVALUE" and "GetValue" reach the same row.
        // The index must therefore hold its keys in lower case too, although the rows are written
        // in mixed case.
        const std::string n = LowerCase(FncName);
        // The base class runs first for every name, and a row found below may then overwrite its
        // result. For "GetLength" the text that remains is the one written by the row here.
        TEVAL::CallFunction(n, Params, ParamCount, Result);
        const TransactionRow* row = FindTransactionRow(n);
        // A name without a row belongs to the formula language alone, and the base class's result
        // stands.
        if (!row) return;
        // In analysis mode an expression is examined without carrying out its effects, so just the
        // rows marked Reads go on to run. A row marked NotesField has its first argument recorded
        // as a used field instead: setvalue with "Qty", 1 and 5 notes "qty", provided FromDev()
        // holds, and the field is not set. A new row with any effect must not be marked Reads, or
        // analysis would carry it out.
        if (AnalysisMode() && row->effect != TFunctionEffect::Reads) {
            if (row->effect == TFunctionEffect::NotesField) NoteVarUsed(Params[1]);
            return;
        }
        // Rows address arguments by fixed positions starting at 1, and look at optional ones even
        // when they were left out: "Sum" tests args[4] in a call with three arguments. Params must
        // therefore reach beyond ParamCount, up to index 10 for CheckStock and ExecuteAPI, with
        // empty text in the unused places.
        row->run(*this, Params, Result);
    } catch (const ENumberOutOfRange&) {
        throw;  // a number the expression cannot hold refuses the expression, whatever function met it
    } catch (const EExpressionError&) {
        throw;  // so does an expression of the function's that the language cannot read
    } catch (const Exception& x) {
        // Handlers are tried in order, so the two above must stay ahead of this general one.
        // Without a provider the failure ends here: nothing is logged or raised, and the caller
        // gets whatever Result held at that moment.
        if (!qop) return;
        TGeneralFunctions& g = gf();
        LogFailure("CallFunction", x.what());
        Trace(std::string("  ") + x.what());
        // The failure becomes the current action error just when raiseonactionerr is set. The test
        // below looks at the shared error text and not at this flag, so a text left there by an
        // earlier step also causes a throw, and with that earlier text. When the text is empty,
        // the failure is logged and traced and the expression carries on.
        if (raiseonactionerr) g.ErrorInActionExecution = x.what();
        if (!g.ErrorInActionExecution.empty()) throw Exception(g.ErrorInActionExecution);
    }
}

// The name must already be in lower case, as CallFunction passes it. A null pointer means that
// this class has no row of that name, which is an ordinary outcome for the formula language's
// functions.
const TSorvoEVAL::TransactionRow* TSorvoEVAL::FindTransactionRow(const std::string& n) {
    // The index is built once, on the first lookup, and keeps pointers into the table. They stay
    // valid because the rows have static storage; a table built for each call would leave them
    // dangling.
    static const std::unordered_map<std::string, const TransactionRow*> index =
        IndexRows(TransactionFunctionRows());
    const auto it = index.find(n);
    return it == index.end() ? nullptr : it->second;
}

// The transaction evaluator's functions, one row each in the order of their registration, after the
// formula language's: as in its rows (UParse_Functions.cpp), every count between the fewest and the most
// is taken. "GetLength" and "sqlregvar" are the formula language's too, whose row gives their type and
// counts; both routines run, the formula language's first. The routines that read a number for a
// callback read it only when the callback is assigned.
std::span<const TSorvoEVAL::TransactionRow> TSorvoEVAL::TransactionFunctionRows() {
    using enum TFunctionEffect;
    // A row holds the name, the type letter of the result, the fewest and most arguments, the
    // effect that analysis mode goes by, and the routine. The row routines capture nothing, which
    // lets them stand in a constant table; they reach all state through eval. New rows must keep
    // to that.
    static constexpr TransactionRow rows[] = {
        {"Total", 'n', 1, 1, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.Total(args[1]));
         }},
        // without a parent row over the record's own rows, with one the host's sub-grid
        {"Sum", 'n', 3, 4, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // The test is for empty text, not for zero, so a parent row given as "0" still goes
             // to the host's sub-grid.
             result = eval.NumText(args[4].empty()
                                       ? eval.Sum(args[1], args[2], args[3])
                                       : eval.Sum(args[1], args[2], args[3], eval.ReadInteger(args[4])));
         }},
        // without a parent row over the record's own rows, with one the host's sub-grid
        {"SumTill", 'n', 4, 5, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // The last row to count is read in both cases, while the parent row is read just when
             // it is given. An empty parent row thus never reaches ReadInteger.
             const int row = eval.ReadInteger(args[4]);
             result = eval.NumText(
                 args[5].empty() ? eval.SumTill(args[1], args[2], args[3], row)
                                 : eval.SumTill(args[1], args[2], args[3], row, eval.ReadInteger(args[5])));
         }},
        {"GetMax", 'n', 1, 1, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetMax(args[1]));
         }},
        {"GetMin", 'n', 1, 1, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetMin(args[1]));
         }},
        // without a parent row from the record's own rows, with one from the host's sub-grid
        {"GetValue", 'c', 2, 3, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             const int row = eval.ReadInteger(args[2]);
             result = args[3].empty() ? eval.GetValue(args[1], row)
                                      : eval.GetValue(args[1], row, eval.ReadInteger(args[3]));
         }},
        {"GetId", 'n', 2, 2, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // Ids are handled as floating numbers, here as in the rows that read one with
             // ReadNum. They are therefore written with NumText, which is not bound to the range
             // of an int.
             result = eval.NumText(eval.GetId(args[1], eval.ReadInteger(args[2])));
         }},
        // without a parent row among the record's own rows, with one in the host's sub-grid
        {"GetRow", 'n', 2, 3, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result =
                 eval.IntText(args[3].empty() ? eval.GetRow(args[1], args[2])
                                              : eval.GetRow(args[1], args[2], eval.ReadInteger(args[3])));
         }},
        {"GetRowCount", 'n', 1, 1, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetRowCount(args[1]));
         }},
        // without a location 0; without company, branch and batch no filter
        {"GetStockValue", 'n', 4, 8, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // The sixth argument decides for all three at the end. If it is empty, the seventh
             // and eighth are not looked at and three zeros are passed. If it is given, the other
             // two are read as numbers as well, so the three belong together in a call.
             const bool more = !args[6].empty();
             result = eval.NumText(
                 eval.GetStockValue(eval.ReadNum(args[1]), eval.ReadDT(args[2]), eval.ReadNum(args[3]),
                                    args[4], args[5], more ? eval.ReadNum(args[6]) : 0,
                                    more ? eval.ReadNum(args[7]) : 0, more ? eval.ReadNum(args[8]) : 0));
         }},
        // without a location 0; without company, branch and batch no filter
        {"GetCostRate", 'n', 4, 8, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // The same rule as in GetStockValue: the sixth argument decides whether the last
             // three are read or passed as 0.
             const bool more = !args[6].empty();
             result = eval.NumText(
                 eval.GetCostRate(eval.ReadNum(args[1]), eval.ReadDT(args[2]), eval.ReadNum(args[3]), args[4],
                                  args[5], more ? eval.ReadNum(args[6]) : 0, more ? eval.ReadNum(args[7]) : 0,
                                  more ? eval.ReadNum(args[8]) : 0));
         }},
        // without a location 0; without company, branch and batch no filter
        {"GetClosingStock", 'n', 3, 7, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // This function has one argument fewer ahead of the optional numbers, so here the
             // fifth decides for the fifth, sixth and seventh. Copying the positions from
             // GetStockValue would shift them by one.
             const bool more = !args[5].empty();
             result = eval.NumText(eval.GetClosingStock(eval.ReadNum(args[1]), eval.ReadDT(args[2]), args[3],
                                                        args[4], more ? eval.ReadNum(args[5]) : 0,
                                                        more ? eval.ReadNum(args[6]) : 0,
                                                        more ? eval.ReadNum(args[7]) : 0));
         }},
        // without decimals 2; without locations 0
        {"CheckStock", 'c', 7, 10, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // The manager is set again on each call, so the checker works with the one the
             // provider holds now and not with one remembered from an earlier check. It has to
             // come before CheckStock is called.
             eval.valuestock->dbm = eval.qop->dbm;
             // When the variable "onsave" holds exactly a lower-case "l", the stock is not
             // examined and the answer is "T" at once.
             if (eval.GetVarValue("onsave") == "l") {
                 result = "T";
                 return;
             }
             // All ten arguments go on as text, unlike in the other stock functions. Those left
             // out arrive empty, and it is CheckStock that puts the defaults in their place.
             result = eval.valuestock->CheckStock(args[1], args[2], args[3], args[4], args[5], args[6],
                                                  args[7], args[8], args[9], args[10]);
         }},
        {"Getinteger", 'n', 1, 1, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.Getinteger(eval.ReadNum(args[1])));
         }},
        {"GetLength", 'n', 1, 1, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetLength(args[1]));
         }},
        {"GetMod", 'n', 2, 2, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetMod(eval.ReadInteger(args[1]), eval.ReadInteger(args[2])));
         }},
        {"FieldChanged", 's', 2, 2, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.FieldChanged(args[1], eval.ReadInteger(args[2]));
         }},
        // without a value the field is emptied
        {"setvalue", 's', 2, 3, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // The new value is passed on as text without conversion. In analysis mode this line
             // is not reached, and CallFunction notes the field name instead.
             result = eval.SetValue(args[1], eval.ReadInteger(args[2]), args[3]);
         }},
        // registered without work: a call does nothing
        {"addrow", 's', -1, -1, Reads, NoWork},
        // registered without work: a call does nothing
        {"deleterow", 's', -1, -1, Reads, NoWork},
        // without a prefix the host is given an empty one
        {"setsequence", 's', 1, 2, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // Marked as Changes, so examining an expression does not touch the host's sequence.
             result = eval.SetSequence(args[1], args[2]);
         }},
        // without a prefix the host is given an empty one
        {"setextsequence", 's', 2, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.SetExtSequence(args[1], args[2], args[3]);
         }},
        // without flags no digit groups; without markers none
        {"formatamount", 's', 2, 6, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.FormatAmount(eval.ReadNum(args[1]), eval.ReadInteger(args[2]), args[3], args[4],
                                        args[5], args[6]);
         }},
        // without flags no digit groups; without a kind no mark
        {"formataccamount", 's', 2, 6, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.FormatAccAmount(eval.ReadNum(args[1]), eval.ReadInteger(args[2]), args[3], args[4],
                                           args[5], args[6]);
         }},
        // without a character blanks
        {"leftpad", 's', 2, 3, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // Just the first character of the third argument counts: "0*" pads with "0". The test
             // for empty text has to come first, as there would be no first character to take.
             result = eval.LeftPad(args[1], eval.ReadInteger(args[2]), args[3].empty() ? ' ' : args[3][0]);
         }},
        // without a character blanks
        {"pad", 's', 2, 3, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.Pad(args[1], eval.ReadInteger(args[2]), args[3].empty() ? ' ' : args[3][0]);
         }},
        // registered without work: a call does nothing
        {"CreateDbf", 's', -1, -1, Reads, NoWork},
        // registered without work: a call does nothing
        {"CreateFromDBf", 's', -1, -1, Reads, NoWork},
        {"getold", 's', 2, 2, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetOld(args[1], eval.ReadInteger(args[2]));
         }},
        {"getoldid", 'n', 2, 2, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.GetOldId(args[1], eval.ReadInteger(args[2])));
         }},
        // the formula language's row gives its type and counts
        {"sqlregvar", 's', 1, 2, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.RegVarsFromRows(args[1]); }},
        {"getroundoff", 'n', 4, 4, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // Width and decimals are members through which GetRoundOff reports the format of its
             // number. They are zeroed first so that values left by an earlier call cannot shape
             // this result.
             eval.FieldWidth = 0;
             eval.FieldDec = 0;
             const double x =
                 eval.GetRoundOff(args[1], args[2], eval.ReadInteger(args[3]), eval.ReadInteger(args[4]));
             // A width of at least 1 means a fixed format was found. With width 10 and 2 decimals,
             // 12.5 is written with two decimals as 12.50, given a point as the separator; without
             // a width NumText would write it without the padding zero.
             result = eval.FieldWidth >= 1
                          ? FloatToStrF(x, ffFixed, eval.FieldWidth, eval.FieldDec, eval.Fmt())
                          : eval.NumText(x);
         }},
        // without a value the setting is emptied
        {"setsystemvar", 's', 1, 2, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.SetSystemVar(args[1], args[2]);
         }},
        {"xrun", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.XRun(args[1]); }},
        {"opendialog", 's', 0, 0, Changes,
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) {
             // The host may leave this callback unassigned, as with the others tested in this
             // table. The row then does nothing and raises no error, so an expression cannot tell
             // a missing dialog from an empty answer.
             if (eval.OpenDialog1) result = eval.OpenDialog1();
         }},
        {"savedialog", 's', 0, 0, Changes,
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) {
             if (eval.SaveDialog1) result = eval.SaveDialog1();
         }},
        // registered without work: a call does nothing
        {"placeform", 's', -1, -1, Reads, NoWork},
        // registered without work: a call does nothing
        {"hideframe", 's', -1, -1, Reads, NoWork},
        {"activatetotal", 's', 1, 2, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.onActivateTotal) eval.onActivateTotal(args[1], args[2]);
         }},
        {"hidecolumn", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnHidecolumn) eval.OnHidecolumn(args[1]);
         }},
        {"explodebom", 's', 0, 0, Changes,
         [](TSorvoEVAL& eval, const TParamArray&, std::string&) {
             // NewBOM provides the TBOM object, and the row says just what to do with it, so
             // neither BOM function creates or releases one itself.
             eval.NewBOM([](TBOM& bom) { bom.ExplodeBOM(); });
         }},
        {"preparebom", 's', 3, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // The date is read before NewBOM is called, so a failure in reading it comes before
             // any BOM work begins. The lambda holds d and args by reference, which requires
             // NewBOM to run it before returning and not to keep it.
             const double d = eval.ReadDT(args[3]);
             eval.NewBOM([&](TBOM& bom) { bom.PrepareBOM(args[1], args[2], d); });
         }},
        // registered without work: a call does nothing
        {"poststring", 's', -1, -1, Reads, NoWork},
        // the third has no effect
        {"filewrite", 's', 2, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             eval.DoFileWrite(args[1], args[2], args[3]);
         }},
        {"bulkfilewrite", 's', 3, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             eval.BulkFileWrite(args[1], args[2], args[3]);
         }},
        // the third has no effect
        {"writetofile", 's', 2, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             eval.WriteToFile(args[1], args[2], args[3]);
         }},
        {"createworddoc", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.CreateWordDoc(args[1]); }},
        {"copyfile", 's', 2, 2, Changes,
         [](TSorvoEVAL&, const TParamArray& args, std::string&) {
             // The failure is caught here so that it does not reach the handler in CallFunction. A
             // failed copy is therefore not logged, does not set the action error and leaves the
             // rest of the expression running.
             try {
                 CopyFile(args[1], args[2], true);
             } catch (const Exception&) {
                 // Success or failure of the copy is not reported.
             }
         }},
        // without flags unquoted and every value
        {"getallvalues", 's', 1, 3, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetAllValues(args[1], args[2], args[3].empty() ? std::string("f") : args[3]);
         }},
        {"getdependency", 's', 1, 1, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetDependency(args[1]);
         }},
        {"GetRCell", 's', 2, 2, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // The row number is read ahead of the test, so it is converted even when the host has
             // assigned no callback.
             const int row = eval.ReadInteger(args[2]);
             if (eval.OnGetRCell) result = eval.OnGetRCell(args[1], row);
         }},
        // the host's: dates left out are 30/12/1899, the id 0
        {"getledgerdetails", 's', 1, 8, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // Leaving at once spares the conversions below, so without a host callback the dates
             // and the id are not even read.
             if (!eval.OnGetLedgerDetails) return;
             // This date is day zero of the platform's date count, so a date left out reaches the
             // host as 0. The text is written day first, and the evaluator's format settings have
             // to read it in that order.
             const std::string d2 = args[2].empty() ? "30/12/1899" : args[2];
             const std::string d4 = args[4].empty() ? "30/12/1899" : args[4];
             const std::string n7 = args[7].empty() ? "0" : args[7];
             const double refDt = StrToDate(d2, eval.Fmt()), chqDt = StrToDate(d4, eval.Fmt());
             // The host writes its answer into a copy. Result is replaced just after the callback
             // has returned, so a callback that fails halfway leaves it as it was.
             std::string s = result;
             eval.OnGetLedgerDetails(args[1], refDt, args[3], chqDt, args[5], args[6], eval.ReadNum(n7),
                                     args[8], s);
             result = s;
         }},
        {"GetCell", 'c', 1, 3, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnGetCell) result = eval.OnGetCell(args[1], args[2], args[3]);
         }},
        {"getsubtotal", 'n', 2, 2, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.GetSubTotal(args[1], eval.ReadInteger(args[2])));
         }},
        {"getsubdelimitedstr", 's', 4, 4, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetSubDelimitedStr(args[1], args[2], args[3], eval.ReadInteger(args[4]));
         }},
        {"fill", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // A function with no result of its own: the text stays as it was before the row ran,
             // whether or not the host did the work.
             if (eval.OnFill) eval.OnFill(args[1]);
         }},
        {"bulkprinting", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnBulkPrinting) eval.OnBulkPrinting(args[1]);
         }},
        {"initgrid", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnInitGrid) eval.OnInitGrid(eval.ReadInteger(args[1]));
         }},
        {"refreshframe", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnRefreshFrame) eval.OnRefreshFrame(eval.ReadInteger(args[1]));
         }},
        {"dofillgrid", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnDoFillGrid) eval.OnDoFillGrid(args[1]);
         }},
        {"createpkt", 's', 1, 2, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnCreatePkt) eval.OnCreatePkt(args[1], args[2]);
         }},
        {"loadandsave", 's', 1, 2, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnLoadAndSave) eval.OnLoadAndSave(args[1], args[2]);
         }},
        {"savetrans", 's', 0, 0, Changes,
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) {
             // The text returned by the host is passed on unchanged as the function's result, so
             // its meaning is settled between the host and the expression.
             if (eval.OnSaveTrans) result = eval.OnSaveTrans();
         }},
        {"validatetrans", 's', 0, 0, Changes,
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) {
             if (eval.OnValidateTrans) result = eval.OnValidateTrans();
         }},
        {"randomno", 's', 0, 0, Reads,
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) { result = eval.RandomNo(); }},
        {"saveimage", 's', 4, 4, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             eval.SaveImage(args[1], args[2], eval.ReadNum(args[3]), args[4]);
         }},
        // without a source record id the record of the id p1 is copied into this form
        {"copytrans", 's', 1, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // The first argument changes its meaning with the number given. Alone it is read as a
             // record id: copytrans with 1005 calls OnCopyTrans(1005). With a second argument it
             // is passed on as text and the second is the id: "inv", 1005 and "x" call
             // OnCopyTransAndSave("inv", 1005, "x"). Neither callback stands in for the other when
             // one is unassigned.
             if (args[2].empty()) {
                 if (eval.OnCopyTrans) eval.OnCopyTrans(eval.ReadNum(args[1]));
             } else if (eval.OnCopyTransAndSave) {
                 eval.OnCopyTransAndSave(args[1], eval.ReadNum(args[2]), args[3]);
             }
         }},
        {"duptrans", 's', 4, 4, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // The second and fourth arguments are read as numbers just after the callback is
             // known to exist, so without a host the call has no effect at all.
             if (eval.OnDupTrans)
                 eval.OnDupTrans(args[1], eval.ReadNum(args[2]), args[3], eval.ReadNum(args[4]));
         }},
        {"sqlresave", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.SQLReSave(args[1]); }},
        {"WithTransaction", 's', 2, 2, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.WithTransaction(args[1], eval.ReadNum(args[2]));
         }},
        {"EndWith", 's', 0, 0, Changes,
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) { result = eval.EndWith(); }},
        {"SetValidValue", 's', 2, 2, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnSetValidValue) result = eval.OnSetValidValue(args[1], eval.ReadInteger(args[2]));
         }},
        {"FetchData", 's', 1, 1, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.FetchData(args[1]); }},
        {"SetCaption", 's', 1, 2, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetCaption) eval.OnSetCaption(args[1], args[2]);
         }},
        {"NewTrans", 's', 0, 0, Changes,
         [](TSorvoEVAL& eval, const TParamArray&, std::string&) {
             if (eval.OnNewTrans) eval.OnNewTrans();
         }},
        {"refreshfield", 's', 2, 2, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnRefreshField) result = eval.OnRefreshField(args[1], eval.ReadInteger(args[2]));
         }},
        {"SetTabStop", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetTabStop) eval.OnSetTabStop(args[1]);
         }},
        {"SendMail", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // Testing the callback first avoids parsing the XML when nobody would receive it.
             if (!eval.OnSendMail) return;
             // The document is local to this routine and ends with it. The host is handed its root
             // node during the call and has to finish its work with the document before returning.
             TXMLDocument doc;
             doc.LoadFromXML(args[1]);
             TXMLNode root = doc.DocumentElement();
             eval.OnSendMail(root);
         }},
        {"GetSourceImage", 's', 3, 3, Reads,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetSourceImage(args[1], args[2], eval.ReadNum(args[3]));
         }},
        {"SetFont", 's', 1, 4, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // Just the first argument is required. The others arrive as empty text when left out,
             // and the host decides what an empty one means.
             if (eval.OnSetFont) eval.OnSetFont(args[1], args[2], args[3], args[4]);
         }},
        {"SetFieldStatus", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetFieldStatus) eval.OnSetFieldStatus(args[1]);
         }},
        {"SetBtnStatus", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetBtnStatus) eval.OnSetBtnStatus(args[1]);
         }},
        {"SetDcStatus", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetDcStatus) eval.OnSetDcStatus(args[1]);
         }},
        {"FillOnLoad", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnFillOnLoad) eval.OnFillOnLoad(args[1]);
         }},
        {"DoMassUpdate", 's', 0, 0, Changes,
         [](TSorvoEVAL& eval, const TParamArray&, std::string&) { eval.DoMassUpdate(); }},
        {"SendToSign", 's', 1, 2, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.SendToSign(args[1], args[2]); }},
        {"DupRow", 's', 3, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // All three are required and read as whole numbers, once the callback is known to be
             // assigned.
             if (eval.OnDupRow)
                 eval.OnDupRow(eval.ReadInteger(args[1]), eval.ReadInteger(args[2]),
                               eval.ReadInteger(args[3]));
         }},
        {"SelectFirst", 's', 2, 2, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // In analysis mode the field is noted as used and the host's selection is not
             // started, as the row is marked NotesField.
             if (eval.OnSelectFirst) eval.OnSelectFirst(args[1], eval.ReadInteger(args[2]));
         }},
        {"SelectNext", 's', 2, 2, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSelectNext) eval.OnSelectNext(args[1], eval.ReadInteger(args[2]));
         }},
        {"setfocus", 's', 2, 2, NotesField,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetFocus) eval.OnSetFocus(args[1], eval.ReadInteger(args[2]));
         }},
        {"PostRowDataFromIview", 's', 1, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.PostRowDataFromIview) eval.PostRowDataFromIview(args[1], args[2], args[3]);
         }},
        {"ReSendWorkFlowMail", 's', 3, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             // The id in the second place is read as a floating number and the third as a whole
             // number, so the two conversions must not be swapped.
             if (eval.ReSendWorkFlowMail)
                 eval.ReSendWorkFlowMail(args[1], eval.ReadNum(args[2]), eval.ReadInteger(args[3]));
         }},
        {"CreateIview", 's', 1, 4, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.CreateIview(args[1], args[2], args[3], args[4]);
         }},
        {"SaveIview", 's', 1, 2, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.SaveIview(args[1], args[2]); }},
        {"DeleteIview", 's', 1, 1, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.DeleteIview(args[1]);
         }},
        // the last three may be left out: not given
        {"ExecuteAPI", 's', 7, 10, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             // Ten texts are passed in every case. An argument left out and one given as empty
             // text look the same to ExecuteAPI.
             result = eval.ExecuteAPI(args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8],
                                      args[9], args[10]);
         }},
        {"DesignFastReport", 's', 3, 3, Changes,
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.DesignFastReport(args[1], args[2], args[3]);
         }},
    };
    // The build stops if a row is added or dropped without changing this number, which guards
    // against a function vanishing from the catalogue unnoticed. Change it together with the
    // table.
    static_assert(std::size(rows) == 97);
    // The span does not own the rows; it points at static storage and so stays valid after the
    // return. Both the catalogue and the index in FindTransactionRow are built from it.
    return rows;
}
