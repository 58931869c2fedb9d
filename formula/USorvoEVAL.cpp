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
    using P = const TParamArray&;
    using E = TSorvoEVAL&;
    static const std::unordered_map<std::string, Handler> table = {
        {"total", [](E e, P p, std::string& r) { r = e.NumText(e.Total(p[1])); }},
        {"sum",
         [](E e, P p, std::string& r) {
             r = e.NumText(p[4].empty() ? e.Sum(p[1], p[2], p[3]) : e.Sum(p[1], p[2], p[3], e.ReadInteger(p[4])));
         }},
        {"sumtill",
         [](E e, P p, std::string& r) {
             const int row = e.ReadInteger(p[4]);
             r = e.NumText(p[5].empty() ? e.SumTill(p[1], p[2], p[3], row)
                                        : e.SumTill(p[1], p[2], p[3], row, e.ReadInteger(p[5])));
         }},
        {"getmax", [](E e, P p, std::string& r) { r = e.IntText(e.GetMax(p[1])); }},
        {"getmin", [](E e, P p, std::string& r) { r = e.IntText(e.GetMin(p[1])); }},
        {"getvalue",
         [](E e, P p, std::string& r) {
             const int row = e.ReadInteger(p[2]);
             r = p[3].empty() ? e.GetValue(p[1], row) : e.GetValue(p[1], row, e.ReadInteger(p[3]));
         }},
        {"getid", [](E e, P p, std::string& r) { r = e.NumText(e.GetId(p[1], e.ReadInteger(p[2]))); }},
        {"getrow",
         [](E e, P p, std::string& r) {
             r = e.IntText(p[3].empty() ? e.GetRow(p[1], p[2]) : e.GetRow(p[1], p[2], e.ReadInteger(p[3])));
         }},
        {"getrowcount", [](E e, P p, std::string& r) { r = e.IntText(e.GetRowCount(p[1])); }},
        {"getstockvalue",
         [](E e, P p, std::string& r) {
             const bool more = !p[6].empty();
             r = e.NumText(e.GetStockValue(e.ReadNum(p[1]), e.ReadDT(p[2]), e.ReadNum(p[3]), p[4], p[5],
                                           more ? e.ReadNum(p[6]) : 0, more ? e.ReadNum(p[7]) : 0,
                                           more ? e.ReadNum(p[8]) : 0));
         }},
        {"getcostrate",
         [](E e, P p, std::string& r) {
             const bool more = !p[6].empty();
             r = e.NumText(e.GetCostRate(e.ReadNum(p[1]), e.ReadDT(p[2]), e.ReadNum(p[3]), p[4], p[5],
                                         more ? e.ReadNum(p[6]) : 0, more ? e.ReadNum(p[7]) : 0,
                                         more ? e.ReadNum(p[8]) : 0));
         }},
        {"getclosingstock",
         [](E e, P p, std::string& r) {
             const bool more = !p[5].empty();
             r = e.NumText(e.GetClosingStock(e.ReadNum(p[1]), e.ReadDT(p[2]), p[3], p[4],
                                             more ? e.ReadNum(p[5]) : 0, more ? e.ReadNum(p[6]) : 0,
                                             more ? e.ReadNum(p[7]) : 0));
         }},
        {"checkstock",
         [](E e, P p, std::string& r) {
             e.valuestock->dbm = e.qop->dbm;
             if (e.GetVarValue("onsave") == "l") {
                 r = "T";
                 return;
             }
             r = e.valuestock->CheckStock(p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]);
         }},
        {"getinteger", [](E e, P p, std::string& r) { r = e.NumText(e.Getinteger(e.ReadNum(p[1]))); }},
        {"getlength", [](E e, P p, std::string& r) { r = e.IntText(e.GetLength(p[1])); }},
        {"getmod",
         [](E e, P p, std::string& r) { r = e.IntText(e.GetMod(e.ReadInteger(p[1]), e.ReadInteger(p[2]))); }},
        {"fieldchanged", [](E e, P p, std::string& r) { r = e.FieldChanged(p[1], e.ReadInteger(p[2])); }},
        {"setvalue", [](E e, P p, std::string& r) { r = e.SetValue(p[1], e.ReadInteger(p[2]), p[3]); }},
        {"setsequence", [](E e, P p, std::string& r) { r = e.SetSequence(p[1], p[2]); }},
        {"setextsequence", [](E e, P p, std::string& r) { r = e.SetExtSequence(p[1], p[2], p[3]); }},
        {"formatamount",
         [](E e, P p, std::string& r) {
             r = e.FormatAmount(e.ReadNum(p[1]), e.ReadInteger(p[2]), p[3], p[4], p[5], p[6]);
         }},
        {"formataccamount",
         [](E e, P p, std::string& r) {
             r = e.FormatAccAmount(e.ReadNum(p[1]), e.ReadInteger(p[2]), p[3], p[4], p[5], p[6]);
         }},
        {"leftpad",
         [](E e, P p, std::string& r) {
             r = e.LeftPad(p[1], e.ReadInteger(p[2]), p[3].empty() ? ' ' : p[3][0]);
         }},
        {"pad",
         [](E e, P p, std::string& r) { r = e.Pad(p[1], e.ReadInteger(p[2]), p[3].empty() ? ' ' : p[3][0]); }},
        {"getold", [](E e, P p, std::string& r) { r = e.GetOld(p[1], e.ReadInteger(p[2])); }},
        {"getoldid", [](E e, P p, std::string& r) { r = e.NumText(e.GetOldId(p[1], e.ReadInteger(p[2]))); }},
        {"sqlregvar", [](E e, P p, std::string&) { e.RegVarsFromRows(p[1]); }},
        {"getroundoff",
         [](E e, P p, std::string& r) {
             e.FieldWidth = 0;
             e.FieldDec = 0;
             const double x = e.GetRoundOff(p[1], p[2], e.ReadInteger(p[3]), e.ReadInteger(p[4]));
             r = e.FieldWidth >= 1 ? FloatToStrF(x, ffFixed, e.FieldWidth, e.FieldDec, e.Fmt())
                                   : e.NumText(x);
         }},
        {"setsystemvar", [](E e, P p, std::string& r) { r = e.SetSystemVar(p[1], p[2]); }},
        {"xrun", [](E e, P p, std::string&) { e.XRun(p[1]); }},
        {"opendialog",
         [](E e, P, std::string& r) {
             if (e.OpenDialog1) r = e.OpenDialog1();
         }},
        {"savedialog",
         [](E e, P, std::string& r) {
             if (e.SaveDialog1) r = e.SaveDialog1();
         }},
        {"activatetotal",
         [](E e, P p, std::string&) {
             if (e.onActivateTotal) e.onActivateTotal(p[1], p[2]);
         }},
        {"hidecolumn",
         [](E e, P p, std::string&) {
             if (e.OnHidecolumn) e.OnHidecolumn(p[1]);
         }},
        {"explodebom", [](E e, P, std::string&) { e.NewBOM([](TBOM& b) { b.ExplodeBOM(); }); }},
        {"preparebom",
         [](E e, P p, std::string&) {
             const double d = e.ReadDT(p[3]);
             e.NewBOM([&](TBOM& b) { b.PrepareBOM(p[1], p[2], d); });
         }},
        {"filewrite", [](E e, P p, std::string&) { e.DoFileWrite(p[1], p[2], p[3]); }},
        {"bulkfilewrite", [](E e, P p, std::string&) { e.BulkFileWrite(p[1], p[2], p[3]); }},
        {"writetofile", [](E e, P p, std::string&) { e.WriteToFile(p[1], p[2], p[3]); }},
        {"createworddoc", [](E e, P p, std::string&) { e.CreateWordDoc(p[1]); }},
        {"copyfile",
         [](E, P p, std::string&) {
             try {
                 CopyFile(p[1], p[2], true);
             } catch (const Exception&) {
                 // Success or failure of the copy is not reported.
             }
         }},
        {"getallvalues",
         [](E e, P p, std::string& r) { r = e.GetAllValues(p[1], p[2], p[3].empty() ? std::string("f") : p[3]); }},
        {"getdependency", [](E e, P p, std::string& r) { r = e.GetDependency(p[1]); }},
        {"getrcell",
         [](E e, P p, std::string& r) {
             const int row = e.ReadInteger(p[2]);
             if (e.OnGetRCell) r = e.OnGetRCell(p[1], row);
         }},
        {"getledgerdetails",
         [](E e, P p, std::string& r) {
             if (!e.OnGetLedgerDetails) return;
             const std::string d2 = p[2].empty() ? "30/12/1899" : p[2];
             const std::string d4 = p[4].empty() ? "30/12/1899" : p[4];
             const std::string n7 = p[7].empty() ? "0" : p[7];
             const double refDt = StrToDate(d2, e.Fmt()), chqDt = StrToDate(d4, e.Fmt());
             std::string s = r;
             e.OnGetLedgerDetails(p[1], refDt, p[3], chqDt, p[5], p[6], e.ReadNum(n7), p[8], s);
             r = s;
         }},
        {"getcell",
         [](E e, P p, std::string& r) {
             if (e.OnGetCell) r = e.OnGetCell(p[1], p[2], p[3]);
         }},
        {"getsubtotal", [](E e, P p, std::string& r) { r = e.NumText(e.GetSubTotal(p[1], e.ReadInteger(p[2]))); }},
        {"getsubdelimitedstr",
         [](E e, P p, std::string& r) { r = e.GetSubDelimitedStr(p[1], p[2], p[3], e.ReadInteger(p[4])); }},
        {"fill",
         [](E e, P p, std::string&) {
             if (e.OnFill) e.OnFill(p[1]);
         }},
        {"bulkprinting",
         [](E e, P p, std::string&) {
             if (e.OnBulkPrinting) e.OnBulkPrinting(p[1]);
         }},
        {"initgrid",
         [](E e, P p, std::string&) {
             if (e.OnInitGrid) e.OnInitGrid(e.ReadInteger(p[1]));
         }},
        {"refreshframe",
         [](E e, P p, std::string&) {
             if (e.OnRefreshFrame) e.OnRefreshFrame(e.ReadInteger(p[1]));
         }},
        {"dofillgrid",
         [](E e, P p, std::string&) {
             if (e.OnDoFillGrid) e.OnDoFillGrid(p[1]);
         }},
        {"createpkt",
         [](E e, P p, std::string&) {
             if (e.OnCreatePkt) e.OnCreatePkt(p[1], p[2]);
         }},
        {"loadandsave",
         [](E e, P p, std::string&) {
             if (e.OnLoadAndSave) e.OnLoadAndSave(p[1], p[2]);
         }},
        {"savetrans",
         [](E e, P, std::string& r) {
             if (e.OnSaveTrans) r = e.OnSaveTrans();
         }},
        {"validatetrans",
         [](E e, P, std::string& r) {
             if (e.OnValidateTrans) r = e.OnValidateTrans();
         }},
        {"randomno", [](E e, P, std::string& r) { r = e.RandomNo(); }},
        {"saveimage", [](E e, P p, std::string&) { e.SaveImage(p[1], p[2], e.ReadNum(p[3]), p[4]); }},
        {"copytrans",
         [](E e, P p, std::string&) {
             if (p[2].empty()) {
                 if (e.OnCopyTrans) e.OnCopyTrans(e.ReadNum(p[1]));
             } else if (e.OnCopyTransAndSave) {
                 e.OnCopyTransAndSave(p[1], e.ReadNum(p[2]), p[3]);
             }
         }},
        {"duptrans",
         [](E e, P p, std::string&) {
             if (e.OnDupTrans) e.OnDupTrans(p[1], e.ReadNum(p[2]), p[3], e.ReadNum(p[4]));
         }},
        {"sqlresave", [](E e, P p, std::string&) { e.SQLReSave(p[1]); }},
        {"withtransaction", [](E e, P p, std::string& r) { r = e.WithTransaction(p[1], e.ReadNum(p[2])); }},
        {"endwith", [](E e, P, std::string& r) { r = e.EndWith(); }},
        {"setvalidvalue",
         [](E e, P p, std::string& r) {
             if (e.OnSetValidValue) r = e.OnSetValidValue(p[1], e.ReadInteger(p[2]));
         }},
        {"fetchdata", [](E e, P p, std::string&) { e.FetchData(p[1]); }},
        {"setcaption",
         [](E e, P p, std::string&) {
             if (e.OnSetCaption) e.OnSetCaption(p[1], p[2]);
         }},
        {"newtrans",
         [](E e, P, std::string&) {
             if (e.OnNewTrans) e.OnNewTrans();
         }},
        {"refreshfield",
         [](E e, P p, std::string& r) {
             if (e.OnRefreshField) r = e.OnRefreshField(p[1], e.ReadInteger(p[2]));
         }},
        {"settabstop",
         [](E e, P p, std::string&) {
             if (e.OnSetTabStop) e.OnSetTabStop(p[1]);
         }},
        {"sendmail",
         [](E e, P p, std::string&) {
             if (!e.OnSendMail) return;
             TXMLDocument doc;
             doc.LoadFromXML(p[1]);
             TXMLNode root = doc.DocumentElement();
             e.OnSendMail(root);
         }},
        {"getsourceimage",
         [](E e, P p, std::string& r) { r = e.GetSourceImage(p[1], p[2], e.ReadNum(p[3])); }},
        {"setfont",
         [](E e, P p, std::string&) {
             if (e.OnSetFont) e.OnSetFont(p[1], p[2], p[3], p[4]);
         }},
        {"setfieldstatus",
         [](E e, P p, std::string&) {
             if (e.OnSetFieldStatus) e.OnSetFieldStatus(p[1]);
         }},
        {"setbtnstatus",
         [](E e, P p, std::string&) {
             if (e.OnSetBtnStatus) e.OnSetBtnStatus(p[1]);
         }},
        {"setdcstatus",
         [](E e, P p, std::string&) {
             if (e.OnSetDcStatus) e.OnSetDcStatus(p[1]);
         }},
        {"fillonload",
         [](E e, P p, std::string&) {
             if (e.OnFillOnLoad) e.OnFillOnLoad(p[1]);
         }},
        {"domassupdate", [](E e, P, std::string&) { e.DoMassUpdate(); }},
        {"sendtosign", [](E e, P p, std::string&) { e.SendToSign(p[1], p[2]); }},
        {"duprow",
         [](E e, P p, std::string&) {
             if (e.OnDupRow) e.OnDupRow(e.ReadInteger(p[1]), e.ReadInteger(p[2]), e.ReadInteger(p[3]));
         }},
        {"selectfirst",
         [](E e, P p, std::string&) {
             if (e.OnSelectFirst) e.OnSelectFirst(p[1], e.ReadInteger(p[2]));
         }},
        {"selectnext",
         [](E e, P p, std::string&) {
             if (e.OnSelectNext) e.OnSelectNext(p[1], e.ReadInteger(p[2]));
         }},
        {"setfocus",
         [](E e, P p, std::string&) {
             if (e.OnSetFocus) e.OnSetFocus(p[1], e.ReadInteger(p[2]));
         }},
        {"postrowdatafromiview",
         [](E e, P p, std::string&) {
             if (e.PostRowDataFromIview) e.PostRowDataFromIview(p[1], p[2], p[3]);
         }},
        {"resendworkflowmail",
         [](E e, P p, std::string&) {
             if (e.ReSendWorkFlowMail) e.ReSendWorkFlowMail(p[1], e.ReadNum(p[2]), e.ReadInteger(p[3]));
         }},
        {"createiview", [](E e, P p, std::string& r) { r = e.CreateIview(p[1], p[2], p[3], p[4]); }},
        {"saveiview", [](E e, P p, std::string&) { e.SaveIview(p[1], p[2]); }},
        {"deleteiview", [](E e, P p, std::string& r) { r = e.DeleteIview(p[1]); }},
        {"executeapi",
         [](E e, P p, std::string& r) { r = e.ExecuteAPI(p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]); }},
        {"designfastreport", [](E e, P p, std::string& r) { r = e.DesignFastReport(p[1], p[2], p[3]); }},
    };
    return table;
}
