// The transaction evaluator: creation, the catalogue of its functions and their dispatch, with the
// failure path of every function call.
#include "formula/USorvoEVAL.h"

#include <unordered_map>
#include <unordered_set>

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

// The transaction evaluator's functions, after the formula language's (whose rows of a name hold).
constexpr TFunctionRow Catalogue[] = {
    {"Total", 'n'},
    {"Sum", 'n'},
    {"SumTill", 'n'},
    {"GetMax", 'n'},
    {"GetMin", 'n'},
    {"GetValue", 'c'},
    {"GetId", 'n'},
    {"GetRow", 'n'},
    {"GetRowCount", 'n'},
    {"GetStockValue", 'n'},
    {"GetCostRate", 'n'},
    {"GetClosingStock", 'n'},
    {"CheckStock", 'c'},
    {"Getinteger", 'n'},
    {"GetLength", 'n'},
    {"GetMod", 'n'},
    {"FieldChanged", 's'},
    {"setvalue", 's'},
    {"addrow", 's'},
    {"deleterow", 's'},
    {"setsequence", 's'},
    {"setextsequence", 's'},
    {"formatamount", 's'},
    {"formataccamount", 's'},
    {"leftpad", 's'},
    {"pad", 's'},
    {"CreateDbf", 's'},
    {"CreateFromDBf", 's'},
    {"getold", 's'},
    {"getoldid", 'n'},
    {"sqlregvar", 's'},
    {"getroundoff", 'n'},
    {"setsystemvar", 's'},
    {"xrun", 's'},
    {"opendialog", 's'},
    {"savedialog", 's'},
    {"placeform", 's'},
    {"hideframe", 's'},
    {"activatetotal", 's'},
    {"hidecolumn", 's'},
    {"explodebom", 's'},
    {"preparebom", 's'},
    {"poststring", 's'},
    {"filewrite", 's'},
    {"bulkfilewrite", 's'},
    {"writetofile", 's'},
    {"createworddoc", 's'},
    {"copyfile", 's'},
    {"getallvalues", 's'},
    {"getdependency", 's'},
    {"GetRCell", 's'},
    {"getledgerdetails", 's'},
    {"GetCell", 'c'},
    {"getsubtotal", 'n'},
    {"getsubdelimitedstr", 's'},
    {"fill", 's'},
    {"bulkprinting", 's'},
    {"initgrid", 's'},
    {"refreshframe", 's'},
    {"dofillgrid", 's'},
    {"createpkt", 's'},
    {"loadandsave", 's'},
    {"savetrans", 's'},
    {"validatetrans", 's'},
    {"randomno", 's'},
    {"saveimage", 's'},
    {"copytrans", 's'},
    {"duptrans", 's'},
    {"sqlresave", 's'},
    {"WithTransaction", 's'},
    {"EndWith", 's'},
    {"SetValidValue", 's'},
    {"FetchData", 's'},
    {"SetCaption", 's'},
    {"NewTrans", 's'},
    {"refreshfield", 's'},
    {"SetTabStop", 's'},
    {"SendMail", 's'},
    {"GetSourceImage", 's'},
    {"SetFont", 's'},
    {"SetFieldStatus", 's'},
    {"SetBtnStatus", 's'},
    {"SetDcStatus", 's'},
    {"FillOnLoad", 's'},
    {"DoMassUpdate", 's'},
    {"SendToSign", 's'},
    {"DupRow", 's'},
    {"SelectFirst", 's'},
    {"SelectNext", 's'},
    {"setfocus", 's'},
    {"PostRowDataFromIview", 's'},
    {"ReSendWorkFlowMail", 's'},
    {"CreateIview", 's'},
    {"SaveIview", 's'},
    {"DeleteIview", 's'},
    {"ExecuteAPI", 's'},
    {"DesignFastReport", 's'},
};
static_assert(sizeof Catalogue / sizeof Catalogue[0] == 97);

}  // namespace

const TEVAL::FunctionCatalogue& TSorvoEVAL::Functions() {
    static const FunctionCatalogue table = MakeCatalogue(&BuiltInFunctions(), Catalogue);
    return table;
}

TSorvoEVAL::TSorvoEVAL(TQoProvider* QoPro) : TEVAL(QoPro, Functions()) {
    for (const char* n : {"Op_StockQty", "Op_StockValue", "Rec_stockqty", "Rec_StockValue", "Iss_StockQty",
                          "Iss_StockValue", "ActiveRow", "ActiveCol", "ActivePRow", "WF_Applevel"})
        RegisterVar(n, 'n', "");
    RegisterVar("WF_Status", 'c', "");
    RegisterVar("WF_Maxlevel", 'n', "");
    RegisterVar("Qop_Attachedfiles", 'c', "");
    RegisterVar("Qop_LoadedImages", 'c', "");
    RegisterVar("PriorRow", 'n', "");
    RegisterVar("NextRow", 'n', "");
    valuestock = std::make_unique<TValueStock>();
}

TSorvoEVAL::~TSorvoEVAL() {
    valuestock.reset();
    if (qods) qods->close();
}

std::unique_ptr<IFormulaEvaluator> NewTransactionEvaluator(TQoProvider& provider) {
    return std::make_unique<TSorvoEVAL>(&provider);
}

// ------------------------------------------------------------------------------------- small helpers

double TSorvoEVAL::ReadNum(const std::string& s) {
    return StrToFloat(s, Fmt());
}

int TSorvoEVAL::ReadInteger(const std::string& s) const {
    return StrToInt(s);
}

double TSorvoEVAL::ReadDT(const std::string& s) {
    return StrToDateTime(s, Fmt());
}

std::string TSorvoEVAL::NumText(double v) const {
    return formula_numbers::WriteNumber(v, const_cast<TSorvoEVAL*>(this)->Fmt());
}

std::string TSorvoEVAL::IntText(int v) const {
    return IntToStr(v);
}

bool TSorvoEVAL::HasVar(const std::string& name, std::string& value) {
    value = GetVarValue(name);
    return !FLastVarType.empty();
}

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

// Functions that change data, files, settings or the host's screen, run commands or call out over HTTP.
// While names are only being collected they do nothing (their field-name argument is still noted).
bool TSorvoEVAL::SorvoHasEffects(const std::string& n) {
    static const std::unordered_set<std::string> names = {"setvalue",
                                                          "setsequence",
                                                          "setextsequence",
                                                          "setsystemvar",
                                                          "xrun",
                                                          "opendialog",
                                                          "savedialog",
                                                          "activatetotal",
                                                          "hidecolumn",
                                                          "explodebom",
                                                          "preparebom",
                                                          "filewrite",
                                                          "bulkfilewrite",
                                                          "writetofile",
                                                          "createworddoc",
                                                          "copyfile",
                                                          "fill",
                                                          "bulkprinting",
                                                          "initgrid",
                                                          "refreshframe",
                                                          "dofillgrid",
                                                          "createpkt",
                                                          "loadandsave",
                                                          "savetrans",
                                                          "validatetrans",
                                                          "saveimage",
                                                          "copytrans",
                                                          "duptrans",
                                                          "sqlresave",
                                                          "withtransaction",
                                                          "endwith",
                                                          "setvalidvalue",
                                                          "fetchdata",
                                                          "setcaption",
                                                          "newtrans",
                                                          "refreshfield",
                                                          "settabstop",
                                                          "sendmail",
                                                          "setfont",
                                                          "setfieldstatus",
                                                          "setbtnstatus",
                                                          "setdcstatus",
                                                          "fillonload",
                                                          "domassupdate",
                                                          "sendtosign",
                                                          "duprow",
                                                          "selectfirst",
                                                          "selectnext",
                                                          "setfocus",
                                                          "postrowdatafromiview",
                                                          "resendworkflowmail",
                                                          "createiview",
                                                          "saveiview",
                                                          "deleteiview",
                                                          "executeapi",
                                                          "designfastreport"};
    return names.count(n) > 0;
}

void TSorvoEVAL::CallFunction(const std::string& FncName, TParamArray& Params, int ParamCount,
                              std::string& Result) {
    Result.clear();
    for (auto& p : Params)
        if (p == "~e~") p.clear();
    try {
        const std::string n = LowerCase(FncName);
        TEVAL::CallFunction(n, Params, ParamCount, Result);
        const auto& table = SorvoTable();
        auto it = table.find(n);
        if (it == table.end()) return;
        if (AnalysisMode() && SorvoHasEffects(n)) {
            static const std::unordered_set<std::string> fieldFirst = {
                "setvalue", "fetchdata",   "setvalidvalue", "refreshfield", "setcaption",
                "setfont",  "selectfirst", "selectnext",    "setfocus"};
            if (fieldFirst.count(n)) NoteVarUsed(Params[1]);
            return;
        }
        it->second(*this, Params, Result);
    } catch (const ENumberOutOfRange&) {
        throw;  // a number the expression cannot hold refuses the expression, whatever function met it
    } catch (const EExpressionError&) {
        throw;  // so does an expression of the function's that the language cannot read
    } catch (const Exception& x) {
        if (!qop) return;
        TGeneralFunctions& g = gf();
        LogFailure("CallFunction", x.what());
        Trace(std::string("  ") + x.what());
        if (raiseonactionerr) g.ErrorInActionExecution = x.what();
        if (!g.ErrorInActionExecution.empty()) throw Exception(g.ErrorInActionExecution);
    }
}

const std::unordered_map<std::string, TSorvoEVAL::Handler>& TSorvoEVAL::SorvoTable() {
    static const std::unordered_map<std::string, Handler> table = {
        {"total",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.Total(args[1]));
         }},
        {"sum",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(args[4].empty()
                                       ? eval.Sum(args[1], args[2], args[3])
                                       : eval.Sum(args[1], args[2], args[3], eval.ReadInteger(args[4])));
         }},
        {"sumtill",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             const int row = eval.ReadInteger(args[4]);
             result = eval.NumText(
                 args[5].empty() ? eval.SumTill(args[1], args[2], args[3], row)
                                 : eval.SumTill(args[1], args[2], args[3], row, eval.ReadInteger(args[5])));
         }},
        {"getmax",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetMax(args[1]));
         }},
        {"getmin",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetMin(args[1]));
         }},
        {"getvalue",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             const int row = eval.ReadInteger(args[2]);
             result = args[3].empty() ? eval.GetValue(args[1], row)
                                      : eval.GetValue(args[1], row, eval.ReadInteger(args[3]));
         }},
        {"getid",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.GetId(args[1], eval.ReadInteger(args[2])));
         }},
        {"getrow",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result =
                 eval.IntText(args[3].empty() ? eval.GetRow(args[1], args[2])
                                              : eval.GetRow(args[1], args[2], eval.ReadInteger(args[3])));
         }},
        {"getrowcount",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetRowCount(args[1]));
         }},
        {"getstockvalue",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             const bool more = !args[6].empty();
             result = eval.NumText(
                 eval.GetStockValue(eval.ReadNum(args[1]), eval.ReadDT(args[2]), eval.ReadNum(args[3]),
                                    args[4], args[5], more ? eval.ReadNum(args[6]) : 0,
                                    more ? eval.ReadNum(args[7]) : 0, more ? eval.ReadNum(args[8]) : 0));
         }},
        {"getcostrate",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             const bool more = !args[6].empty();
             result = eval.NumText(
                 eval.GetCostRate(eval.ReadNum(args[1]), eval.ReadDT(args[2]), eval.ReadNum(args[3]), args[4],
                                  args[5], more ? eval.ReadNum(args[6]) : 0, more ? eval.ReadNum(args[7]) : 0,
                                  more ? eval.ReadNum(args[8]) : 0));
         }},
        {"getclosingstock",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             const bool more = !args[5].empty();
             result = eval.NumText(eval.GetClosingStock(eval.ReadNum(args[1]), eval.ReadDT(args[2]), args[3],
                                                        args[4], more ? eval.ReadNum(args[5]) : 0,
                                                        more ? eval.ReadNum(args[6]) : 0,
                                                        more ? eval.ReadNum(args[7]) : 0));
         }},
        {"checkstock",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             eval.valuestock->dbm = eval.qop->dbm;
             if (eval.GetVarValue("onsave") == "l") {
                 result = "T";
                 return;
             }
             result = eval.valuestock->CheckStock(args[1], args[2], args[3], args[4], args[5], args[6],
                                                  args[7], args[8], args[9], args[10]);
         }},
        {"getinteger",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.Getinteger(eval.ReadNum(args[1])));
         }},
        {"getlength",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetLength(args[1]));
         }},
        {"getmod",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IntText(eval.GetMod(eval.ReadInteger(args[1]), eval.ReadInteger(args[2])));
         }},
        {"fieldchanged",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.FieldChanged(args[1], eval.ReadInteger(args[2]));
         }},
        {"setvalue",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.SetValue(args[1], eval.ReadInteger(args[2]), args[3]);
         }},
        {"setsequence",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.SetSequence(args[1], args[2]);
         }},
        {"setextsequence",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.SetExtSequence(args[1], args[2], args[3]);
         }},
        {"formatamount",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.FormatAmount(eval.ReadNum(args[1]), eval.ReadInteger(args[2]), args[3], args[4],
                                        args[5], args[6]);
         }},
        {"formataccamount",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.FormatAccAmount(eval.ReadNum(args[1]), eval.ReadInteger(args[2]), args[3], args[4],
                                           args[5], args[6]);
         }},
        {"leftpad",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.LeftPad(args[1], eval.ReadInteger(args[2]), args[3].empty() ? ' ' : args[3][0]);
         }},
        {"pad",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.Pad(args[1], eval.ReadInteger(args[2]), args[3].empty() ? ' ' : args[3][0]);
         }},
        {"getold",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetOld(args[1], eval.ReadInteger(args[2]));
         }},
        {"getoldid",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.GetOldId(args[1], eval.ReadInteger(args[2])));
         }},
        {"sqlregvar",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.RegVarsFromRows(args[1]); }},
        {"getroundoff",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             eval.FieldWidth = 0;
             eval.FieldDec = 0;
             const double x =
                 eval.GetRoundOff(args[1], args[2], eval.ReadInteger(args[3]), eval.ReadInteger(args[4]));
             result = eval.FieldWidth >= 1
                          ? FloatToStrF(x, ffFixed, eval.FieldWidth, eval.FieldDec, eval.Fmt())
                          : eval.NumText(x);
         }},
        {"setsystemvar",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.SetSystemVar(args[1], args[2]);
         }},
        {"xrun", [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.XRun(args[1]); }},
        {"opendialog",
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) {
             if (eval.OpenDialog1) result = eval.OpenDialog1();
         }},
        {"savedialog",
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) {
             if (eval.SaveDialog1) result = eval.SaveDialog1();
         }},
        {"activatetotal",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.onActivateTotal) eval.onActivateTotal(args[1], args[2]);
         }},
        {"hidecolumn",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnHidecolumn) eval.OnHidecolumn(args[1]);
         }},
        {"explodebom",
         [](TSorvoEVAL& eval, const TParamArray&, std::string&) {
             eval.NewBOM([](TBOM& bom) { bom.ExplodeBOM(); });
         }},
        {"preparebom",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             const double d = eval.ReadDT(args[3]);
             eval.NewBOM([&](TBOM& bom) { bom.PrepareBOM(args[1], args[2], d); });
         }},
        {"filewrite",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             eval.DoFileWrite(args[1], args[2], args[3]);
         }},
        {"bulkfilewrite",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             eval.BulkFileWrite(args[1], args[2], args[3]);
         }},
        {"writetofile",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             eval.WriteToFile(args[1], args[2], args[3]);
         }},
        {"createworddoc",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.CreateWordDoc(args[1]); }},
        {"copyfile",
         [](TSorvoEVAL&, const TParamArray& args, std::string&) {
             try {
                 CopyFile(args[1], args[2], true);
             } catch (const Exception&) {
                 // Success or failure of the copy is not reported.
             }
         }},
        {"getallvalues",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetAllValues(args[1], args[2], args[3].empty() ? std::string("f") : args[3]);
         }},
        {"getdependency",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetDependency(args[1]);
         }},
        {"getrcell",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             const int row = eval.ReadInteger(args[2]);
             if (eval.OnGetRCell) result = eval.OnGetRCell(args[1], row);
         }},
        {"getledgerdetails",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             if (!eval.OnGetLedgerDetails) return;
             const std::string d2 = args[2].empty() ? "30/12/1899" : args[2];
             const std::string d4 = args[4].empty() ? "30/12/1899" : args[4];
             const std::string n7 = args[7].empty() ? "0" : args[7];
             const double refDt = StrToDate(d2, eval.Fmt()), chqDt = StrToDate(d4, eval.Fmt());
             std::string s = result;
             eval.OnGetLedgerDetails(args[1], refDt, args[3], chqDt, args[5], args[6], eval.ReadNum(n7),
                                     args[8], s);
             result = s;
         }},
        {"getcell",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnGetCell) result = eval.OnGetCell(args[1], args[2], args[3]);
         }},
        {"getsubtotal",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.NumText(eval.GetSubTotal(args[1], eval.ReadInteger(args[2])));
         }},
        {"getsubdelimitedstr",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetSubDelimitedStr(args[1], args[2], args[3], eval.ReadInteger(args[4]));
         }},
        {"fill",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnFill) eval.OnFill(args[1]);
         }},
        {"bulkprinting",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnBulkPrinting) eval.OnBulkPrinting(args[1]);
         }},
        {"initgrid",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnInitGrid) eval.OnInitGrid(eval.ReadInteger(args[1]));
         }},
        {"refreshframe",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnRefreshFrame) eval.OnRefreshFrame(eval.ReadInteger(args[1]));
         }},
        {"dofillgrid",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnDoFillGrid) eval.OnDoFillGrid(args[1]);
         }},
        {"createpkt",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnCreatePkt) eval.OnCreatePkt(args[1], args[2]);
         }},
        {"loadandsave",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnLoadAndSave) eval.OnLoadAndSave(args[1], args[2]);
         }},
        {"savetrans",
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) {
             if (eval.OnSaveTrans) result = eval.OnSaveTrans();
         }},
        {"validatetrans",
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) {
             if (eval.OnValidateTrans) result = eval.OnValidateTrans();
         }},
        {"randomno",
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) { result = eval.RandomNo(); }},
        {"saveimage",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             eval.SaveImage(args[1], args[2], eval.ReadNum(args[3]), args[4]);
         }},
        {"copytrans",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (args[2].empty()) {
                 if (eval.OnCopyTrans) eval.OnCopyTrans(eval.ReadNum(args[1]));
             } else if (eval.OnCopyTransAndSave) {
                 eval.OnCopyTransAndSave(args[1], eval.ReadNum(args[2]), args[3]);
             }
         }},
        {"duptrans",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnDupTrans)
                 eval.OnDupTrans(args[1], eval.ReadNum(args[2]), args[3], eval.ReadNum(args[4]));
         }},
        {"sqlresave",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.SQLReSave(args[1]); }},
        {"withtransaction",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.WithTransaction(args[1], eval.ReadNum(args[2]));
         }},
        {"endwith",
         [](TSorvoEVAL& eval, const TParamArray&, std::string& result) { result = eval.EndWith(); }},
        {"setvalidvalue",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnSetValidValue) result = eval.OnSetValidValue(args[1], eval.ReadInteger(args[2]));
         }},
        {"fetchdata",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.FetchData(args[1]); }},
        {"setcaption",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetCaption) eval.OnSetCaption(args[1], args[2]);
         }},
        {"newtrans",
         [](TSorvoEVAL& eval, const TParamArray&, std::string&) {
             if (eval.OnNewTrans) eval.OnNewTrans();
         }},
        {"refreshfield",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnRefreshField) result = eval.OnRefreshField(args[1], eval.ReadInteger(args[2]));
         }},
        {"settabstop",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetTabStop) eval.OnSetTabStop(args[1]);
         }},
        {"sendmail",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (!eval.OnSendMail) return;
             TXMLDocument doc;
             doc.LoadFromXML(args[1]);
             TXMLNode root = doc.DocumentElement();
             eval.OnSendMail(root);
         }},
        {"getsourceimage",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetSourceImage(args[1], args[2], eval.ReadNum(args[3]));
         }},
        {"setfont",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetFont) eval.OnSetFont(args[1], args[2], args[3], args[4]);
         }},
        {"setfieldstatus",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetFieldStatus) eval.OnSetFieldStatus(args[1]);
         }},
        {"setbtnstatus",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetBtnStatus) eval.OnSetBtnStatus(args[1]);
         }},
        {"setdcstatus",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetDcStatus) eval.OnSetDcStatus(args[1]);
         }},
        {"fillonload",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnFillOnLoad) eval.OnFillOnLoad(args[1]);
         }},
        {"domassupdate", [](TSorvoEVAL& eval, const TParamArray&, std::string&) { eval.DoMassUpdate(); }},
        {"sendtosign",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.SendToSign(args[1], args[2]); }},
        {"duprow",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnDupRow)
                 eval.OnDupRow(eval.ReadInteger(args[1]), eval.ReadInteger(args[2]),
                               eval.ReadInteger(args[3]));
         }},
        {"selectfirst",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSelectFirst) eval.OnSelectFirst(args[1], eval.ReadInteger(args[2]));
         }},
        {"selectnext",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSelectNext) eval.OnSelectNext(args[1], eval.ReadInteger(args[2]));
         }},
        {"setfocus",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnSetFocus) eval.OnSetFocus(args[1], eval.ReadInteger(args[2]));
         }},
        {"postrowdatafromiview",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.PostRowDataFromIview) eval.PostRowDataFromIview(args[1], args[2], args[3]);
         }},
        {"resendworkflowmail",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.ReSendWorkFlowMail)
                 eval.ReSendWorkFlowMail(args[1], eval.ReadNum(args[2]), eval.ReadInteger(args[3]));
         }},
        {"createiview",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.CreateIview(args[1], args[2], args[3], args[4]);
         }},
        {"saveiview",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string&) { eval.SaveIview(args[1], args[2]); }},
        {"deleteiview",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.DeleteIview(args[1]);
         }},
        {"executeapi",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.ExecuteAPI(args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8],
                                      args[9], args[10]);
         }},
        {"designfastreport",
         [](TSorvoEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.DesignFastReport(args[1], args[2], args[3]);
         }},
    };
    return table;
}
