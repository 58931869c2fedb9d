// The built-in functions, one row each, and their dispatcher.
#include "formula/UParse.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <typeinfo>
#include <unordered_map>

#include "data/uDBManager.h"
#include "formula/NumberText.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/PlainNumbers.h"
#include "platform/Strings.h"

using namespace platform;
using formula_numbers::WriteNumber;

// The formula language's functions, one row each in the order of their registration: the name, the result
// type letter, the fewest and most arguments a call may write (a comment says what those left out mean),
// what the function does besides giving its value, and its routine. Every count between the fewest and
// the most is taken: an argument written may be a variable that happens to be empty. The callback
// functions call the host's callback when it is assigned, an argument left out reaching it as the empty
// text, and leave the result as it came otherwise; "sqlget", "findrecord", "firesql" and "exportsql" have
// routines of their own instead.
std::span<const TEVAL::FunctionRow> TEVAL::FunctionRows() {
    using enum TFunctionEffect;
    static constexpr FunctionRow rows[] = {
        {"Power", 'n', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const double b = StrToCurr(args[1], eval.Fmt()).ToDouble();
             const double x = StrToCurr(args[2], eval.Fmt()).ToDouble();
             result = eval.EvaluatePower(b, x);
         }},
        {"abs", 'n', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) { result = eval.AbsText(args[1]); }},
        {"IsEmpty", 'c', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) { result = eval.IsEmpty(args[1]); }},
        // without a type letter only the empty text and null are empty
        {"IsEmptyValue", 'c', 1, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IsEmptyValue(args[1], args[2]);
         }},
        {"Upper", 'c', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) { result = eval.Upper(args[1]); }},
        {"Lower", 'c', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) { result = eval.Lower(args[1]); }},
        {"DTOC", 'c', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.DTOC(eval.ReadDateTime(args[1]));
         }},
        {"CMonthYear", 'c', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.CMonthYear(eval.ReadDateTime(args[1]));
         }},
        {"CTOD", 'd', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.WriteDate(eval.CTOD(args[1]));
         }},
        {"MakeDate", 'd', 3, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const int d = eval.ReadInt(args[1]), m = eval.ReadInt(args[2]), y = eval.ReadInt(args[3]);
             try {
                 result = eval.WriteDate(EncodeDate(y, m, d));
             } catch (const std::exception& x) {
                 eval.ErrorLog("CallFunction", x.what());
                 result.clear();
             }
         }},
        {"Rnd", 'n', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const double v = eval.ReadNumber(args[1]);
             result = WriteNumber(eval.Rnd(v, eval.ReadInt(args[2])), eval.Fmt());
         }},
        {"Stuff", 'n', 3, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.Stuff(args[1], args[2], eval.ReadInt(args[3]));
         }},
        {"Round", 'n', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const double v = eval.ReadNumber(args[1]);
             result = WriteNumber(eval.Round(v, eval.ReadInt(args[2])), eval.Fmt());
         }},
        // without a third argument a false condition gives the empty text
        {"IIF", 'v', 2, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IIF(args[1] != "0", args[2], args[3]);
         }},
        {"AmtWord", 'c', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.AmtWord(eval.ReadNumber(args[1]));
         }},
        {"CurrAmtWord", 'c', 5, 5, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const double v = eval.ReadNumber(args[1]);
             const bool mrep = !args[4].empty() && (args[4][0] == 't' || args[4][0] == 'T');
             result = eval.CurrAmtWord(v, args[2], args[3], mrep, eval.ReadInt(args[5]));
         }},
        {"Val", 'n', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             std::string s = eval.gf().RemoveCommas(args[1].empty() ? std::string("0") : args[1]);
             try {
                 if (!s.empty() && s[0] == '(')
                     result = WriteNumber(0 - eval.ReadNumber(s.substr(1, s.size() >= 2 ? s.size() - 2 : 0)),
                                          eval.Fmt());
                 else
                     result = WriteNumber(eval.ReadNumber(s), eval.Fmt());
             } catch (const std::exception& x) {
                 eval.ErrorLog("CallFunction", x.what());
                 result = '0';
             }
         }},
        {"Str", 'c', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.Str(eval.ReadNumber(args[1]));
         }},
        {"SubStr", 'c', 3, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.SubStr(args[1], eval.ReadInt(args[2]), eval.ReadInt(args[3]));
         }},
        {"AddToDate", 'd', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             try {
                 const double d = eval.ReadDate(args[1]);
                 result = eval.WriteDate(eval.AddToDate(d, eval.ReadInt(args[2])));
             } catch (const std::exception& x) {
                 eval.ErrorLog("CallFunction", x.what());
                 const TFormatSettings& s = eval.gf().ShortDateFormat;
                 result = FormatDateTime(s.ShortDateFormat, EncodeDate(1990, 1, 1), s);
             }
         }},
        {"Date", 'd', 0, 0, Reads,
         [](TEVAL& eval, const TParamArray&, std::string& result) {
             result = eval.WriteDate(DateOf(eval.dbm().GetServerDateTime()));
         }},
        {"Time", 's', 0, 0, Reads,
         [](TEVAL& eval, const TParamArray&, std::string& result) {
             result = TimeToStr(Time(), eval.Fmt());
         }},
        {"dayofdate", 'n', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = IntToStr(DayOf(eval.ReadDateTime(args[1])));
         }},
        {"monthofdate", 'n', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = IntToStr(MonthOf(eval.ReadDateTime(args[1])));
         }},
        {"yearofdate", 'n', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = IntToStr(YearOf(eval.ReadDateTime(args[1])));
         }},
        {"MandY", 'c', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.MandY(eval.ReadDateTime(args[1]));
         }},
        {"DaysElapsed", 'n', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = WriteNumber(eval.DaysElapsed(args[1], args[2]), eval.Fmt());
         }},
        {"TimeElapsed", 'n', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = WriteNumber(eval.TimeElapsed(args[1], args[2]), eval.Fmt());
         }},
        {"GetLength", 'n', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = IntToStr(eval.GetLength(args[1]));
         }},
        {"AddToTime", 'c', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.AddToTime(args[1], eval.ReadNumber(args[2]));
         }},
        {"FormatDateTime", 'c', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = FormatDateTime(args[1], eval.ReadDateTime(args[2]), eval.Fmt());
         }},
        {"AddToMonth", 'd', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const double d = eval.ReadDateTime(args[1]);
             result = eval.WriteDateTime(eval.AddToMonth(d, eval.ReadInt(args[2])));
         }},
        {"LastDayOfMonth", 'd', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.WriteDateTime(eval.LastDayOfMonth(eval.ReadDateTime(args[1])));
         }},
        {"ValidEncodeDate", 'd', 3, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const int y = eval.ReadInt(args[1]), m = eval.ReadInt(args[2]), d = eval.ReadInt(args[3]);
             result = eval.WriteDateTime(eval.ValidEncodeDate(y, m, d));
         }},
        {"Eval", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) { result = eval.Eval(args[1]); }},
        {"Trim", 's', 1, 1, Reads,
         [](TEVAL&, const TParamArray& args, std::string& result) { result = Trim(args[1]); }},
        // without a value the variable is registered empty
        {"RegVar", 's', 2, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             eval.RegisterVar(args[1], args[2].empty() ? 'c' : args[2][0], args[3]);
         }},
        {"IsVarEmpty", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.IsVarEmpty(args[1]);
         }},
        {"sqlget", 's', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnSQLGet) {
                 std::string s;
                 eval.OnSQLGet(args[1], args[2], s);
                 result = s;
             } else if (eval.KeptQuery(args[1])) {
                 result = eval.SqlGet(args[1], args[2]);
             }
         }},
        {"findrecord", 's', 3, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnFindRecord) {
                 std::string s;
                 eval.OnFindRecord(args[1], args[2], args[3], s);
                 result = s;
             } else if (eval.KeptQuery(args[1])) {
                 result = eval.FindRecord(args[1], args[2], args[3]);
             }
         }},
        {"firesql", 's', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.AnalysisMode() && !StartsText("select", TrimLeft(args[2]))) return;
             if (eval.OnFireSQL)
                 eval.OnFireSQL(args[1], args[2]);
             else
                 eval.FireSql(args[1], args[2]);
         }},
        // without a delimiter the values are joined by ","
        {"getdelimitedstr", 's', 2, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetDelimitedStr(args[1], args[2], args[3]);
         }},
        {"extractnum", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.ExtractNum(args[1]);
         }},
        {"trimspace", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) { result = eval.TrimSpace(args[1]); }},
        // without a replacement the found text is removed
        {"findandreplace", 's', 2, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.FindAndReplace(args[1], args[2], args[3]);
         }},
        // a date left out is the first or last demand date
        {"domrp", 's', 0, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.DoMRP(args[1], args[2]); }},
        {"mod", 'n', 2, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const int a = eval.ReadInt(args[1]);
             result = IntToStr(eval.Modulus(a, eval.ReadInt(args[2])));
         }},
        {"verifytree", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.VerifyTree(args[1]);
         }},
        // reads none
        {"buildtreelink", 's', -1, -1, Reads,
         [](TEVAL&, const TParamArray&, std::string&) { }},
        {"convertmd5", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.ConvertMd5(args[1]);
         }},
        {"bulkexecute", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const std::string msg = eval.BulkExecute(args[1]);
             if (!msg.empty()) {
                 if (eval.gf().IsService) throw Exception(msg);
                 eval.ShowMessage(msg);
             }
             result = msg;
         }},
        {"constructtable", 's', 2, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.ConstructTable(args[1], args[2]); }},
        // without search columns a row is always appended; without flags every table may be appended to
        {"posttotable", 's', 1, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             eval.PosttoTable(args[1], args[2], args[3]);
         }},
        // without a password the connection's own settings; a time-out with a password
        {"settoredis", 's', 3, 5, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             if (!args[4].empty())
                 eval.SetToRedis(args[1], args[2], args[3], args[4], eval.ReadInt(args[5]));
             else
                 eval.SetToRedisConn(args[1], args[2], args[3]);
         }},
        // without a password the connection's own settings
        {"getfromredis", 's', 2, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = !args[3].empty() ? eval.GetFromRedis(args[1], args[2], args[3])
                                       : eval.GetFromRedisConn(args[1], args[2]);
         }},
        // without a delimiter the values are separated by ","
        {"savesqlresult", 's', 2, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const std::string msg = eval.SaveSqlResult(args[1], args[2], args[3]);
             if (!msg.empty()) throw Exception(msg);
             result = msg;
         }},
        {"setdeps", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.SetDeps(args[1]); }},
        // without inputs or outputs the procedure gets or gives none
        {"doStoredProc", 's', 1, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             eval.doStoredProc(args[1], args[2], args[3]);
             result = "false";
         }},
        {"sqlpost", 's', 1, 5, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnSQLPost) result = eval.OnSQLPost(args[1], args[2], args[3], args[4], args[5]);
         }},
        {"nowstring", 's', 0, 0, Reads,
         [](TEVAL& eval, const TParamArray&, std::string& result) { result = eval.gf().NowString(); }},
        // without a delimiter the values follow each other directly; without the flag no header line
        {"exportsql", 's', 3, 5, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnExportSQL)
                 eval.OnExportSQL(args[1], args[2], args[3], args[4], args[5]);
             else
                 eval.DoExportSQL(args[1], args[2], args[3], args[4], args[5]);
         }},
        {"postfromiview", 's', 1, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnPostFromIview) result = eval.OnPostFromIview(args[1], args[2], args[3], args[4]);
         }},
        {"downloadattachment", 's', 1, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnDownLoadAttachment) eval.OnDownLoadAttachment(args[1], args[2], args[3], args[4]);
         }},
        {"QopCeil", 'n', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = IntToStr(eval.QopCeil(eval.ReadNumber(args[1])));
         }},
        {"QopFloor", 'n', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = IntToStr(eval.QopFloor(eval.ReadNumber(args[1])));
         }},
        // without a method the US method
        {"Days360", 'n', 2, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const double a = eval.ReadDate(args[1]), b = eval.ReadDate(args[2]);
             result = IntToStr(eval.Days360(a, b, args[3]));
         }},
        // the method does not change the count
        {"NetWorkDays", 'n', 3, 4, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             const double a = eval.ReadDate(args[1]), b = eval.ReadDate(args[2]);
             result = IntToStr(eval.NetWorkDays(a, b, eval.ReadInt(args[3]), args[4]));
         }},
        // without a mode the rows name the variables
        {"SQLRegVar", 'n', 1, 2, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.SQLRegVar(args[1], args[2]); }},
        {"encryptstr", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.EncryptStr(args[1]);
         }},
        {"decryptstr", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.DecryptStr(args[1]);
         }},
        {"CreateTStruct", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnCreateTStruct) result = eval.OnCreateTStruct(args[1]);
         }},
        {"DeleteStructure", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnDeleteTStructure) result = eval.OnDeleteTStructure(args[1]);
         }},
        {"DeleteStructureWithDC", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnDeleteStructureWithDC) result = eval.OnDeleteStructureWithDC(args[1]);
         }},
        {"OpenTstruct", 's', 1, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnOpenTstruct) result = eval.OnOpenTstruct(args[1], args[2], args[3], args[4]);
         }},
        {"OpenIview", 's', 1, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnOpenIview) result = eval.OnOpenIview(args[1], args[2], args[3], args[4]);
         }},
        {"Save", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnSave) result = eval.OnSave(args[1]);
         }},
        {"Pdf", 's', 1, 7, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnPdf)
                 result = eval.OnPdf(args[1], args[2], args[3], args[4], args[5], args[6], args[7]);
         }},
        {"ShowMessage", 's', 1, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnShowMessage) result = eval.OnShowMessage(args[1], args[2]);
         }},
        {"PrintForm", 's', 1, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnPrintForm) result = eval.OnPrintForm(args[1], args[2]);
         }},
        {"PreviewForm", 's', 1, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnPreviewForm) result = eval.OnPreviewForm(args[1], args[2], args[3], args[4]);
         }},
        {"CancelTransaction", 's', 1, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnCancelTransaction) result = eval.OnCancelTransaction(args[1], args[2], args[3]);
         }},
        {"DeleteTransaction", 's', 1, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnDeleteTransaction) result = eval.OnDeleteTransaction(args[1], args[2]);
         }},
        {"LoadTransaction", 's', 1, 5, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnLoadTransaction)
                 result = eval.OnLoadTransaction(args[1], args[2], args[3], args[4], args[5]);
         }},
        {"ViewAttachment", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnViewAttachment) result = eval.OnViewAttachment(args[1]);
         }},
        {"ImportIntoGrid", 's', 1, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnImportIntoGrid) result = eval.OnImportIntoGrid(args[1], args[2], args[3], args[4]);
         }},
        {"CSVImporting", 's', 1, 6, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnCSVImporting)
                 result = eval.OnCSVImporting(args[1], args[2], args[3], args[4], args[5], args[6]);
         }},
        {"Post", 's', 1, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnPost) result = eval.OnPost(args[1], args[2], args[3]);
         }},
        {"clonedir", 's', 2, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.CloneDir(args[1], args[2]); }},
        // without a keep flag an existing target is replaced
        {"clonefile", 's', 2, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             eval.CloneFile(args[1], args[2], args[3]);
         }},
        // without a text an empty line; without the flag the file is appended to
        {"createfile", 's', 1, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             eval.CreateFile(args[1], args[2], args[3]);
         }},
        {"removefile", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.RemoveFile(args[1]); }},
        {"xcopydir", 's', 2, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.XCopyDir(args[1], args[2]); }},
        // without a replace flag an existing target is replaced
        {"xcopyfile", 's', 2, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.XCopy(args[1], args[2], args[3]); }},
        {"deletedir", 's', 1, 1, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) { eval.DeleteDir(args[1]); }},
        {"GetCsvHeader", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetCsvHeader(args[1]);
         }},
        {"ConvertExcelToCSVFile", 's', 4, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             eval.ConvertExcelToCSVFile(args[1], args[2], args[3], args[4]);
         }},
        // without the flag an existing target is kept
        {"ConvertFile", 's', 2, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             eval.ConvertFile(args[1], args[2], args[3]);
         }},
        {"CopyFileFromTableToFolder", 's', 1, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string&) {
             if (eval.OnCopyFileFromTableToFolder) eval.OnCopyFileFromTableToFolder(args[1], args[2]);
         }},
        {"ReadTstructDef", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnReadTStructDef) result = eval.OnReadTStructDef(args[1]);
         }},
        {"WriteTstructDef", 's', 1, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnWriteTStructDef) result = eval.OnWriteTStructDef(args[1], args[2]);
         }},
        // the first is read: the host is given false and an empty text whatever follows it
        {"DeleteTStructDef", 's', 1, 3, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnDeleteTStructDef) result = eval.OnDeleteTStructDef(args[1], false, "");
         }},
        {"ReadIviewDef", 's', 1, 1, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnReadIviewDef) result = eval.OnReadIviewDef(args[1]);
         }},
        // the first is read: the host is given false whatever follows it
        {"DeleteIviewDef", 's', 1, 2, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnDeleteIviewDef) result = eval.OnDeleteIviewDef(args[1], false);
         }},
        // reads none
        {"ReadQoGloDef", 's', -1, -1, Reads,
         [](TEVAL& eval, const TParamArray&, std::string& result) {
             if (eval.OnReadQoGloDef) result = eval.OnReadQoGloDef();
         }},
        {"DoSaveAsStructure", 's', 1, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnDoSaveAsStructure)
                 result = eval.OnDoSaveAsStructure(args[1], args[2], args[3], args[4]);
         }},
        {"Notify", 's', 1, 4, Changes,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             if (eval.OnNotify) result = eval.OnNotify(args[1], args[2], args[3], args[4]);
         }},
        // without a separator ","
        {"StringPOS", 's', 2, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.StringPos(args[1], args[2], args[3]);
         }},
        // without a code the rule's unnamed code
        {"GetQoValue", 's', 1, 3, Reads,
         [](TEVAL& eval, const TParamArray& args, std::string& result) {
             result = eval.GetQoValue(args[1], args[2], args[3]);
         }},
    };
    static_assert(std::size(rows) == 108);
    return rows;
}

std::string TEVAL::LowerName(const char* name) {
    return LowerCase(name);
}

// Built at the first evaluator's creation (thread-safely) and never changed after.
const TEVAL::FunctionCatalogue& TEVAL::BuiltInFunctions() {
    static const FunctionCatalogue table = MakeCatalogue(nullptr, FunctionRows());
    return table;
}

const TEVAL::FunctionRow* TEVAL::FindRow(const std::string& n) {
    static const std::unordered_map<std::string, const FunctionRow*> index = IndexRows(FunctionRows());
    const auto it = index.find(n);
    return it == index.end() ? nullptr : it->second;
}

// While names are only being collected, a function with effects does nothing.
bool TEVAL::HasEffects(const std::string& n) {
    const FunctionRow* row = FindRow(n);
    return row && row->effect != TFunctionEffect::Reads;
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
    return std::none_of(s.begin(), s.end(), [](char letter) { return letter >= 'A' && letter <= 'Z'; });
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

// A kept number's digits come from its written form, digits / 10^decimals (decimals < 0: the integer
// digits of `result`). A plain text of at most 15 digits reads as the double nearest to it, whose
// shortest text it then is.
TShortestDecimal TEVAL::ShortestDigits(const std::string* text, double result, uint64_t digits, int decimals,
                                       char dec) {
    TShortestDecimal shortest;
    if (!text) {
        const bool whole = decimals < 0;
        shortest.digits = whole ? static_cast<uint64_t>(std::llabs(static_cast<int64_t>(result))) : digits;
        shortest.scale = whole ? 0 : -decimals;
    } else {
        bool negative = false;
        int places = 0;
        formula_numbers::ReadPlainDigits(*text, dec, shortest.digits, places, negative);
        shortest.scale = -places;
    }
    while (shortest.digits != 0 && shortest.digits % 10 == 0) shortest.digits /= 10, ++shortest.scale;
    return shortest;
}

// What iif's routine answers: the second argument when the first one's text is not "0", else the third
// (a blank one empty), a number left as it is.
bool TEVAL::IifOfOperands(TEVAL&, TPrep& call) {
    const Operand& condition = call.kept[1];
    if (condition.pending && condition.result == 0) return false;
    const Operand& chosen = call.kept[IifTakesSecond(condition.pending ? nullptr
                                                     : condition.ref   ? condition.ref
                                                                       : &condition.own)
                                          ? 2
                                          : 3];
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
bool TEVAL::RoundOfOperands(TEVAL& ev, TPrep& call) {
    Operand& x = call.kept[1];
    double v = 0;
    if (!ev.PlainNumber(x, v)) return false;
    const TShortestDecimal digits =
        ShortestDigits(x.pending ? nullptr
                       : x.ref   ? x.ref
                                 : &x.own,
                       x.result, x.form.digits, x.form.decimals, ev.fmt_.DecimalSeparator);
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
    const FunctionRow* row = FindRow(n);
    RunRoutine(n, row ? row->run : nullptr, Params, Result);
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
    int end = handle;
    while (end < static_cast<int>(PrepList.size()) && PrepList[end]->num == handle) ++end;
    // A handle of many calls is resolved in time linear in its entries: the argument entries of each call
    // are gathered in one pass first (a list per call, its head at the call's place, linked by nextArg),
    // and the calls not worked on operands are counted up to each place as the walk decides them.
    const auto slot = [handle](int pos) { return static_cast<size_t>(pos - handle); };
    std::unordered_map<const TFunctions*, int> callOfFrame;
    for (int pos = handle; pos < end; ++pos)
        if (PrepList[pos]->OwnCall) callOfFrame.emplace(PrepList[pos]->OwnCall.get(), pos);
    std::vector<int> firstArg(slot(end), -1), nextArg(slot(end), -1);
    for (int a = end - 1; a >= handle; --a) {
        const TPrep& e = *PrepList[a];
        if (e.OwnCall || e.pIndex < 1 || e.pIndex > MaxFncParams) continue;
        const auto call = callOfFrame.find(e.FCall);
        if (call == callOfFrame.end() || call->second <= a) continue;
        nextArg[slot(a)] = firstArg[slot(call->second)];
        firstArg[slot(call->second)] = a;
    }
    std::vector<int> offOperands(slot(end) + 1, 0);  // [i]: calls not on operands among the first i entries
    for (int pos = handle; pos < end; ++pos) {
        if (pos > handle) {
            const TPrep& before = *PrepList[pos - 1];
            offOperands[slot(pos)] =
                offOperands[slot(pos) - 1] + (before.OwnCall && !before.onOperands ? 1 : 0);
        }
        TPrep& c = *PrepList[pos];
        if (!c.OwnCall) continue;
        const TFunctions& f = *c.OwnCall;
        c.isEval = f.Fname == "eval";
        if (!own || !IsLowerCase(f.Fname)) {
            settingsHold = false;
            continue;
        }
        const FunctionRow* row = FindRow(f.Fname);
        c.resolved = true;
        c.routine = row ? row->run : nullptr;
        unsigned args = 0;
        c.onOperands = settingsHold ? OperandRoutine(f.Fname, args) : nullptr;
        // The entries of the arguments it takes; between the first of them and the call, only calls
        // that work on operands too (no code that could change the variables whose values are kept).
        std::vector<TPrep*> entries;
        unsigned given = 0;
        int first = pos;
        for (int a = firstArg[slot(pos)]; a >= 0 && c.onOperands; a = nextArg[slot(a)]) {
            TPrep& e = *PrepList[a];
            first = std::min(first, a);
            if (!(args & (1u << e.pIndex))) continue;
            entries.push_back(&e);
            given |= 1u << e.pIndex;
        }
        if (c.onOperands && offOperands[slot(pos)] != offOperands[slot(first)]) c.onOperands = nullptr;
        if (c.onOperands && given == args) {
            c.operandArgs = args;
            c.kept.resize(static_cast<size_t>(std::bit_width(args)));  // up to the highest argument taken
            for (TPrep* e : entries) e->operandArgOf = pos;
        } else {
            c.onOperands = nullptr;
        }
        // The routines that work on operands change nothing of the session either way.
        if (!c.onOperands && !OperandRoutine(f.Fname, args)) settingsHold = false;
    }
}
