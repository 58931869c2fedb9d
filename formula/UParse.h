#pragma once
// The formula engine: typed text values and variables, the tokenizer and the two-table operator
// precedence, prepared expressions, line scripts and the built-in function catalogue. Every engine object
// that evaluates formulas makes its own evaluator on a provider and frees it; hosts reach the functions
// that need them through the callback fields.
#include <array>
#include <bitset>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "formula/NumberText.h"
#include "models/uEvaluatorSeam.h"
#include "platform/Exception.h"
#include "platform/FieldType.h"
#include "platform/FormatSettings.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

struct TAutoGenRec;
struct TShortestDecimal;
class TDBManager;
class TGeneralFunctions;
class TQoProvider;
class TXDS;
namespace platform {
class TNotifier;
}

// "}" without an open literal.
class EParserError : public platform::Exception {
    using Exception::Exception;
};

// An expression that cannot mean anything in the formula language: an operator without an operand, two
// operands side by side, a character that is no token, an unknown function, a wrong argument count, a
// bracket left open, nesting beyond the bound, or a number it cannot hold. The message quotes the
// expression (a long one only around the place: ExpressionExcerpt), names the place (1-based, in
// characters of the trimmed text) and the cause, led by the owner (what the expression belongs to, a
// field say) when there is one. Evaluate raises it rather than answering False, and a preparation refused
// for it raises it at every evaluation of its handle, so that no host takes a value for such an expression.
class EExpressionError : public EParserError {
public:
    EExpressionError(const std::string& expression, int position, const std::string& cause,
                     const std::string& owner = {});
    // The same refusal led by `owner`.
    EExpressionError(const EExpressionError& refusal, const std::string& owner);
    std::string Expression;  // as the message quotes it
    int Position = 0;
    std::string Cause;
    std::string Owner;

private:
    struct Quoted {};
    EExpressionError(Quoted, std::string quoted, int position, std::string cause, std::string owner);
};

// What a refusal quotes of an expression: the whole text up to ExcerptWhole characters; of a longer one,
// up to ExcerptSide characters on each side of the place (a character from 1; the one after the last for
// the end), "..." standing for what is left out at either end.
constexpr int ExcerptWhole = 120, ExcerptSide = 40;
std::string ExpressionExcerpt(const std::string& expression, int place);

// Most levels of brackets, calls and signs one expression may nest.
constexpr int MaxExpressionNesting = 1000;

// Argument slots of a call frame, indexed 1 to 20 (slot 0 is unused).
constexpr int MaxFncParams = 20;
using TParamArray = std::array<std::string, MaxFncParams + 1>;

// One registered function, or one call frame opened while tokenizing.
struct TFunctions {
    std::string Fname;  // lower case
    char FType = 'v';
    TParamArray FParam;
    int FParamCount = 0;
    int FParamIndex = 1;
    int pos = 0;  // a call frame: where the name stands in the expression (its byte, from 1)
};
using PFunctions = TFunctions*;

class TEVAL;

// The mark of a variable that was blank when it entered the expression.
inline bool IsBlankMark(const std::string& s) {
    return s.size() == 3 && s[0] == '~' && s[1] == 'e' && s[2] == '~';
}

// The texts of a comparison's result (a flag, 0 or 1), read in place.
inline const std::string kFlagOne = "1", kFlagZero = "0";
inline const std::string& FlagText(int flag) {
    return flag > 0 ? kFlagOne : kFlagZero;
}

// Whether iif takes its second argument for a condition of the text `text`: not for "0". A number kept
// without its text (null) takes it: zero is never kept so.
inline bool IifTakesSecond(const std::string* text) {
    return !text || !(text->size() == 1 && (*text)[0] == '0');
}

// One value on the stack of a postfix evaluation: a text read in place (a variable's value, a token,
// a call's result; they do not change while the stack is worked), a text an operator made, or the
// number a numeric operator gave, whose text is written only when something reads it as text.
struct TOperand {
    const std::string* ref = nullptr;   // the text read in place, or null
    std::string own;                    // the text an operator made (ref null, !pending)
    double result = 0;                  // pending: the operator's result; its text is WriteNumber's
    formula_numbers::WrittenForm form;  // pending: what that text is made from
    double number = 0;                  // what ReadPlainNumber reads from the text, when plain > 0
    signed char plain = -1;             // -1 not read yet, 0 not a plain number, 1 read into number
    bool pending = false;
    int var = -1;  // the variable whose value ref is, or -1
};

// One step of the walk on numbers of an expression entry: an operator (`what` its character, `mode` the
// operation type, 'n' or 'd'), or an operand: a variable (`ref` its position, `mode` its type letter), a
// call's result (`ref` the call entry) or a number written in the expression (its `text` in place and the
// `number` read from it when the steps were made; a null text for one that does not read as a plain
// number); or, in the walk of a whole handle, a call folded into it: abs, iif or Round of the values its
// arguments' steps left.
struct NumberStep {
    enum : char { Variable = -1, Call = -2, Constant = -3, Abs = -4, Iif = -5, Round = -6 };
    char what = Constant;
    char mode = 0;
    // an operator's: the decimals of the 15-digit rounding of its result the last time (-1: none yet),
    // which the rounding tries first (its value is then rounded without a look at its exponent)
    mutable signed char likelyDecimals = -1;
    int ref = -1;
    double number = 0;
    const std::string* text = nullptr;
};

// A walk on numbers: its steps, the type letter a walk leaves in ExpressionType (0: it leaves it as it
// is), the decimal separator its numbers were read with (0: not made yet) and whether it can take its
// steps at all (they leave one value and stay within the walk's stack; a walk that cannot is declined).
struct NumberWalk {
    static constexpr size_t MostValues = 16;  // the depth of the walk's stack
    std::vector<NumberStep> steps;
    char type = 0;
    char dec = 0;
    bool runs = false;
};

// One value on the stack of a walk on numbers: a text in place that reads as a plain number (a variable's
// value, a number written in the expression, a call's result), a flag (a comparison's result, whose text
// is "0" or "1"), a number kept without its text (an operator's or a folded call's result, its text
// WriteNumber's), or a date variable's value, for a date operator.
struct NumberValue {
    double number;           // as read (a date's day number, a flag's 0 or 1)
    const std::string* ref;  // the text in place, or null for a flag or a kept number
    signed char flag;        // 0 or 1 for a flag, else -1
    bool date;               // a date variable's value
    // a kept number: the number and what its text is made from (formula_numbers::WrittenForm's)
    double result;
    int decimals;
    uint64_t digits;
    bool Kept() const { return !ref && flag < 0; }
};

// One entry of a prepared expression: an expression entry (postfix tokens) or a call entry (FCall owned).
struct TPrep {
    int num = 0;
    int pIndex = -1;
    PFunctions FCall = nullptr;            // the frame fed (expression entry) or called (call entry)
    std::unique_ptr<TFunctions> OwnCall;   // set on call entries
    // Expression entries: the postfix tokens as prepared, their type letters and kind letters (c constant,
    // v variable position, o operator, u anything else). Tokens are read in place at each evaluation:
    // Ref holds a variable's position for kind v, the position of the call entry whose result stands
    // there for an "_xcall" placeholder, else -1.
    std::vector<std::string> OrgList;
    std::string ExprTypeList;
    std::string TypeString;
    std::vector<int> Ref;
    // Tokens read as numbers ('?' not yet, 'p' plain in Num, 'x' not plain) with the decimal separator
    // of that reading; a token turned into a variable is no longer read here.
    std::string NumRead;
    std::vector<double> Num;
    char NumDec = 0;
    int boundVars = -1;      // variable count when late variables were last bound
    std::string result;      // call entries: the last result
    // Call entries, set when the expression is prepared: the function is "eval"; on an evaluator whose
    // CallFunction is TEVAL's own, the built-in routine of the name (null for none) is found once
    // (resolved), and a function whose routine can work on its arguments as they stand (onOperands:
    // abs, iif, round) gets them so: the entries of the arguments it takes (operandArgs, bit k for
    // argument k) leave their values in `kept` (keptArgs) without writing their texts, and a numeric
    // result is kept as the number its text reads back as (resultKept, resultNumber, resultForm; the
    // text is written when read as text). Where onOperands declines, the kept values are written into
    // the argument slots and the routine runs on the texts.
    bool isEval = false;
    bool resolved = false;
    void (*routine)(TEVAL&, const TParamArray&, std::string&) = nullptr;
    bool (*onOperands)(TEVAL&, TPrep&) = nullptr;
    unsigned operandArgs = 0, keptArgs = 0;
    std::vector<TOperand> kept;
    bool resultKept = false;
    double resultNumber = 0;
    formula_numbers::WrittenForm resultForm;
    // Expression entries: the position of the call entry whose argument this entry leaves in its `kept`,
    // or -1; whether its tokens are variables, constants and operators of numbers or dates only, which
    // the walk on numbers may take (set when it is prepared and when late variables are bound).
    int operandArgOf = -1;
    bool onNumbers = false;
    // The walk on numbers of an entry with onNumbers, made at its first walk (its type letter that of its
    // last variable or operator).
    NumberWalk walk;
    // The first entry of a handle: the walk on numbers of the whole handle (FoldHandle), made at its first
    // run; it runs where every entry is on numbers and every call is abs, iif or Round worked on its
    // arguments as they stand, so that such an expression is one walk without the calls' machinery.
    NumberWalk folded;
    // The first entry of a handle whose preparation was refused: the refusal every evaluation raises.
    std::exception_ptr refused;
    // The first entry of a handle: the trimmed text prepared, for a refusal at run time; expression
    // entries: where each token stands in it (its byte, from 1).
    std::string source;
    std::vector<int> Pos;
    // The first entry of a handle: what the expression belongs to (PrepareOwned), leading its refusals.
    std::string owner;
};
using pPrep = TPrep*;

// What a function does besides giving its value, which decides whether it runs while an expression's
// names are only being collected (AnalysisMode: a dependency analysis, a definition import).
enum class TFunctionEffect : unsigned char {
    Reads,       // reads its arguments, variables, rows or the database: it runs
    Changes,     // writes data, files, folders or settings, calls the host or runs a command: it is skipped
    NotesField,  // as Changes, and its first argument is noted as a field the expression uses
};

// One function of a catalogue, the one place that says all about it: its name (any case), its result type
// letter, the fewest and most arguments a call may write (-1: any number, for a function that reads
// none), its effect and the routine that runs it on an evaluator of class E (TEVAL or TSorvoEVAL).
template <class E>
struct TFunctionRow {
    const char* name;
    char type;
    signed char least, most;
    TFunctionEffect effect;
    void (*run)(E& eval, const TParamArray& args, std::string& result);
};

// A function of a catalogue: its result type letter and argument counts (TFunctionRow's).
struct TFunctionEntry {
    char type = 'v';
    signed char least = -1, most = -1;
};

class TEVAL : public IFormulaEvaluator {
public:
    // A function catalogue: lower-case name to result type letter and argument counts. Built once and only
    // read after, it is shared by every evaluator of its kind.
    using FunctionCatalogue = std::unordered_map<std::string, TFunctionEntry>;
    // The formula language's functions, one row each (UParse_Functions.cpp): the catalogue, the dispatch
    // and the effects are all read from them.
    using FunctionRow = TFunctionRow<TEVAL>;
    static std::span<const FunctionRow> FunctionRows();

    explicit TEVAL(TQoProvider* QoPro);
    ~TEVAL() override;
    TEVAL(const TEVAL&) = delete;
    TEVAL& operator=(const TEVAL&) = delete;

    // ---- variables
    int RegisterVar(const std::string& VarName, char VarType, const std::string& Value);
    int RegisterVar(const std::string& name, const std::string& typeLetter, const std::string& value) override;
    void SetVarValue(int posn, char VarType, const std::string& value);
    // RegisterVar for a name an earlier call answered `hint` for: while that position still holds the name,
    // the name is not looked up again. Answers the position, as RegisterVar does.
    int RegisterVarAt(int hint, const std::string& VarName, char VarType, std::string_view Value);
    std::string GetVarValue(const std::string& VarName) override;
    std::string IsVarEmpty(const std::string& VarName);
    std::string IsEmpty(const std::string& value) const;
    std::string IsEmptyValue(const std::string& Value, const std::string& DataType) const;
    void RegisterFnc(const std::string& FncName, char FncType);
    void Assign(const TEVAL* source);
    int VarCount() const { return static_cast<int>(Varlist.size()); }
    const std::string& VarName(int posn) const { return Varlist.at(posn); }

    // ---- evaluation
    bool Evaluate(const std::string& Expr) override;
    int Prepare(const std::string& Expr) override;
    // Prepare, with a refusal's message led by `owner` (what the expression belongs to, a field say): a
    // refused preparation's, which every evaluation of the handle raises, and one met at run time.
    int PrepareOwned(const std::string& Expr, const std::string& owner);
    bool EvalPrepared(int handle);
    std::string Eval(const std::string& Expr);
    bool IsFunctionUsed(const std::string& s) const;
    // The known traps among the language's own forms in the text, one line each: a comparison mixed with
    // arithmetic without brackets (the comparison binds tighter), a quoted text (the quotes are part of the
    // text), a name that is no variable or function read as text by an operator, characters written beside
    // a text in braces (they join it), a list of items (its value is empty), Upper or Lower of a text with
    // letters beyond A to Z (only those change). Raises EExpressionError when the text is no expression of
    // the language. Nothing is evaluated or prepared.
    std::vector<std::string> ExpressionWarnings(const std::string& Expr);
    // The argument slots are the caller's: a call may change them (blank marks are emptied).
    virtual void CallFunction(const std::string& FncName, TParamArray& Params, int ParamCount,
                              std::string& Result);
    virtual bool ReplaceVariable(const std::string& Name);

    // ---- scripts
    void EvalExprSet(int startpos);
    void EvalExps(platform::TStringList* slist);

    // ---- query routines
    void ReplaceParams(TXDS& Q);
    std::string ReplaceBraces(const std::string& Text);
    void FireSql(const std::string& SQLName, const std::string& SqlText);
    std::string SqlGet(const std::string& SQLName, const std::string& FieldName);
    std::string FindRecord(const std::string& SQLName, const std::string& SearchField,
                           const std::string& SearchValue);
    std::string GetDelimitedStr(const std::string& SqlText, const std::string& FieldName,
                                const std::string& Delimiter);
    std::string FindAndReplace(const std::string& Source, const std::string& Find, const std::string& Replace) const;
    std::string ExtractNum(const std::string& Text) const;
    std::string TrimSpace(const std::string& Text) const;
    std::string ConvertMd5(const std::string& Text) const;
    std::string AbsText(const std::string& Text) const;
    int GetLength(const std::string& Text) const;
    std::string EvaluatePower(double Base, double Exponent);
    // The kept dataset of a "firesql" SELECT, null when none.
    TXDS* KeptQuery(const std::string& SQLName) const;

    // ---- text, number and date routines
    std::string Upper(const std::string& Str) const;
    std::string Lower(const std::string& Str) const;
    std::string DTOC(double PDate);
    std::string MandY(double PDateTime);
    std::string CMonthYear(double Dt);
    double CTOD(const std::string& PDate);
    double Rnd(double Frm, int RV) const;
    double Round(double Num, int D) const;
    std::string Stuff(const std::string& Str1, const std::string& Str2, int P);
    std::string IIF(bool BoolExpression, const std::string& True_Res, const std::string& False_Res) const;
    double Val(const std::string& StrNum);
    std::string Str(double Num) const;
    std::string SubStr(const std::string& S, int Sposn, int Num) const;
    double AddToDate(double Dt, int count) const;
    double DaysElapsed(const std::string& D1, const std::string& D2);
    double TimeElapsed(const std::string& T1, const std::string& T2);
    std::string AddToTime(const std::string& Timestr, double AddTime) const;
    double AddToMonth(double Dt, int N);
    double LastDayOfMonth(double Dt) const;
    double ValidEncodeDate(int y, int m, int d);
    std::string Lpad(const std::string& str, int Width, char padChar) const;
    std::string Rpad(const std::string& str, int Width, char padChar) const;
    std::string VarsUsedInExpr(const std::string& Expr, const platform::TStringList& varnames);
    std::string GetNumber(const std::string& s) const;
    // True when GetNumber(s) keeps every character of s.
    bool KeepsNumber(std::string_view s) const;

    // ---- amounts in words
    std::string AmtWord(double Act_Num);
    std::string CurrAmtWord(double Act_Num, const std::string& CurcyName, const std::string& SubCurcyName,
                            bool MRep, int DecWidth);

    // ---- number and calendar functions
    int Days360(double StartDate, double EndDate, const std::string& Method) const;
    int NetWorkDays(double StartDate, double EndDate, int Holidays, const std::string& Method) const;
    int Modulus(int a, int b) const;
    int QopCeil(double val) const;
    int QopFloor(double val) const;
    bool Isnumeral(const std::string& s) const;

    // ---- cipher, cache and list position
    std::string EncryptStr(const std::string& text);
    std::string DecryptStr(const std::string& text);
    void SetToRedis(const std::string& host, const std::string& key, const std::string& value,
                    const std::string& password, int timeout);
    void SetToRedisConn(const std::string& host, const std::string& key, const std::string& value);
    std::string GetFromRedis(const std::string& host, const std::string& key, const std::string& password);
    std::string GetFromRedisConn(const std::string& host, const std::string& key);
    std::string StringPos(const std::string& item, const std::string& list, const std::string& separator) const;

    // ---- routines of the SQL, table, sequence, memory-variable and file functions. Their bodies come
    // with the formula database and file functions; until then they do nothing and answer empty.
    std::string BulkExecute(const std::string& sql);
    std::string SaveSqlResult(const std::string& sql, const std::string& fileName, const std::string& delimiter);
    void SetDeps(const std::string& tableName);
    void doStoredProc(const std::string& name, const std::string& invars, const std::string& outvars);
    void DoExportSQL(const std::string& sql, const std::string& format, const std::string& fileName,
                     const std::string& delimiter, const std::string& withHeader);
    void DoMRP(const std::string& sdate, const std::string& edate);
    std::string VerifyTree(const std::string& prefix);
    void ConstructTable(const std::string& columns, const std::string& tableName);
    void PosttoTable(const std::string& tables, const std::string& searchColumns, const std::string& noAppend);
    void SQLRegVar(const std::string& sql, const std::string& mode);
    std::string GetQoValue(const std::string& p1, const std::string& p2, const std::string& p3);
    void CloneDir(const std::string& source, const std::string& target);
    void CloneFile(const std::string& p1, const std::string& p2, const std::string& p3);
    void CreateFile(const std::string& p1, const std::string& p2, const std::string& p3);
    void RemoveFile(const std::string& fileName);
    void XCopyDir(const std::string& source, const std::string& target);
    void XCopy(const std::string& p1, const std::string& p2, const std::string& p3);
    void DeleteDir(const std::string& folder);
    std::string GetCsvHeader(const std::string& fileName);
    void ConvertExcelToCSVFile(const std::string& p1, const std::string& p2, const std::string& p3,
                               const std::string& p4);
    void ConvertFile(const std::string& p1, const std::string& p2, const std::string& p3);

    // ---- file, folder and spreadsheet functions
    // Writes a CSV file as an .xlsx workbook (one sheet named after the file), or as an .xls workbook made
    // from that by the spreadsheet converter; the overwrite flag is handed on and not consulted.
    void ConvertCSVToExcelFile(const std::string& source, const std::string& target, const std::string& overwrite);
    // The spreadsheet converter (a program run without a shell) and its time limit in seconds.
    std::string SpreadsheetConverter = "soffice";
    int SpreadsheetConverterTimeout = 120;

    // ---- bills of materials and planning
    // Where the BOM objects and the planning run take the BOM configuration document from; empty: the
    // provider's GetBOMXML.
    std::function<std::optional<platform::TXMLDocument>()> OnGetBOMXML;

    // ---- the interface of the definition models
    std::string Value() const override { return ValueText(); }
    // The value's text, written here when the run left a number (the run itself writes no text for it).
    const std::string& ValueText() const {
        if (valueKept_) WriteKeptValue();
        return FValue;
    }
    std::string LastVarType() const override { return FLastVarType; }
    platform::TStringList& Varsused() override { return FVarsused; }
    void SetFromDev(bool value) override { FFromDev = value; }
    bool FromDev() const override { return FFromDev; }
    // Dependency analysis or an import records names only: functions with effects do nothing.
    bool AnalysisMode() const;

    // ---- state read and set by hosts
    std::string ErrorMsg;
    int Error = 0;
    char ExpressionType = 'v';
    std::string FLastVarType;
    std::string Expression;
    platform::TStringList* ExprSet = nullptr;  // not owned
    TQoProvider* qop = nullptr;                // not owned
    bool raiseonactionerr = false;
    // Most repetitions of one script loop before the run fails with "Loop at line N repeated more than M
    // times"; 0 (the default) takes the setting QO_FORMULA_MAX_LOOP_REPEATS (10,000,000 when unset), so
    // that an endless loop of a definition's author ends.
    long long MaxLoopRepeats = 0;
    // Most times one evaluation evaluates the result of Eval again before it fails; 0 (the default) takes
    // the setting QO_FORMULA_MAX_EVAL_DEPTH (1,000 when unset).
    int MaxEvalDepth = 0;
    // The name of the running script for the error log (a form's event, say); empty: the section header
    // the script starts under, if any.
    std::string ScriptName;
    // The bounds in force: the fields above, or their settings when 0.
    long long LoopBound() const;
    int EvalDepthBound() const;
    std::string ExpSqlFileName;
    std::string FilesGeneratedByFunctions;
    bool firstCall = true;
    platform::TStringList MemVarList;
    std::string MemTypeStr;
    std::unordered_map<std::string, std::string> Dict;
    platform::TStringList slParams;
    std::string ParamName;
    std::string CallFromGetDep;
    std::string NoAppend;
    platform::TStringList CopyRecordIds;
    platform::TStringList loops, loopcond;
    std::vector<std::unique_ptr<TXDS>> QueryList;

    // ---- host callbacks
    std::function<void(const std::string& SQLName, const std::string& FieldName, std::string& ResultStr)> OnSQLGet;
    std::function<void(const std::string& SQLName, const std::string& SqlText)> OnFireSQL;
    std::function<void(const std::string& SQLName, const std::string& SearchField, const std::string& SearchValue,
                       std::string& found)>
        OnFindRecord;
    std::function<void(const std::string& s)> SetProgress;
    std::function<void(const std::string& sdate, const std::string& edate)> OnDoMRP;
    std::function<void(const std::string& s, const std::string& HideStatusBar)> OnDisplayMessage;
    std::function<std::string(const std::string& SQLText, const std::string& Target, const std::string& GroupField,
                              const std::string& PrimaryField, const std::string& SQLName)>
        OnSQLPost;
    std::function<void(const std::string& SQLText, const std::string& FormatString, const std::string& FileName,
                       const std::string& Delimiter, const std::string& withheader)>
        OnExportSQL;
    std::function<std::string(const std::string& Target, const std::string& GroupField,
                              const std::string& PrimaryField, const std::string& Map)>
        OnPostFromIview;
    std::function<void(const std::string& Transid, const std::string& RecordId, const std::string& AttachmentNames,
                       const std::string& FilePath)>
        OnDownLoadAttachment;
    std::function<std::string(const std::string& transid)> OnCreateTStruct;
    std::function<std::string(const std::string& sname)> OnDeleteTStructure;
    std::function<std::string(const std::string& sname)> OnDeleteStructureWithDC;
    std::function<void(const std::string& TblName, const std::string& FolderName)> OnCopyFileFromTableToFolder;
    std::function<std::string(const std::string& pName, const std::string& pShowing, const std::string& pVisible,
                              const std::string& pFieldValues)>
        OnOpenTstruct;
    std::function<std::string(const std::string& pName, const std::string& pShowIn, const std::string& pVisible,
                              const std::string& pFieldValues)>
        OnOpenIview;
    std::function<std::string(const std::string& tName)> OnSave;
    std::function<std::string(const std::string& Source, const std::string& formname, const std::string& pdffilename,
                              const std::string& showpdf, const std::string& dsign, const std::string& printpdf,
                              const std::string& savetodb)>
        OnPdf;
    std::function<std::string(const std::string& msg, const std::string& conresult)> OnShowMessage;
    std::function<std::string(const std::string& Source, const std::string& PrintFormName)> OnPrintForm;
    std::function<std::string(const std::string& Source, const std::string& PreviewFormName,
                              const std::string& PFormFileName, const std::string& SavetoDB)>
        OnPreviewForm;
    std::function<std::string(const std::string& tsanme, const std::string& pRecordid, const std::string& rem)>
        OnCancelTransaction;
    std::function<std::string(const std::string& pTStructName, const std::string& pRecordID)> OnDeleteTransaction;
    std::function<std::string(const std::string& pName, const std::string& pCaption, const std::string& pShowin,
                              const std::string& pVisible, const std::string& pFieldValues)>
        OnLoadTransaction;
    std::function<std::string(const std::string& AttachmentFormName)> OnViewAttachment;
    std::function<std::string(const std::string& ImpTsName, const std::string& FieldValues,
                              const std::string& Separator, const std::string& MapinFile)>
        OnImportIntoGrid;
    std::function<std::string(const std::string& name, const std::string& primaryfield,
                              const std::string& groupfield, const std::string& fieldvalues,
                              const std::string& mapinfile, const std::string& separator)>
        OnCSVImporting;
    std::function<std::string(const std::string& name, const std::string& groupcol, const std::string& FieldValue)>
        OnPost;
    std::function<std::string(const std::string& sTransid)> OnReadTStructDef;
    std::function<std::string(const std::string& sTransid, const std::string& sXML)> OnWriteTStructDef;
    std::function<std::string(const std::string& sTransId, bool bIsAppSchema, const std::string& sDelTransTables)>
        OnDeleteTStructDef;
    std::function<std::string(const std::string& sTransid)> OnReadIviewDef;
    std::function<std::string(const std::string& sTransid, bool bIsAppSchema)> OnDeleteIviewDef;
    std::function<std::string()> OnReadQoGloDef;
    std::function<std::string(const std::string& sType, const std::string& OldTransId,
                              const std::string& NewTransId, const std::string& NewTransCaption)>
        OnDoSaveAsStructure;
    std::function<std::string(const std::string& NotifyTo, const std::string& NotifyTitle,
                              const std::string& NotifyText, const std::string& OnClickData)>
        OnNotify;

    // ---- statement lists, result files, stored procedures and formula-variable dependants run on the
    // evaluator's own session; auto numbers written after a save
    // Numbers the pending field `arec` of a saved row (in the caller's transaction) and writes it there.
    void AutoGenPost(TAutoGenRec* arec, TQoProvider* provider);
    std::string GetSequenceValue(TAutoGenRec* arec, TQoProvider* provider);
    std::string GetPrefixFieldValue(TAutoGenRec* arec, TQoProvider* provider);
    std::string GetParentAutoValue(TAutoGenRec* arec, TQoProvider* provider);
    // Prefix, lastno and zeros in front up to noofdigits digits (a longer number is not cut).
    static std::string SequenceNumberText(const std::string& prefix, long long lastno, int noofdigits);
    // The select of a sequence row that locks it: the hint after the table on MS SQL, the lock clause at
    // the end elsewhere, none on MS Access.
    static std::string SequenceLockingSelect(const std::string& kind, const std::string& table,
                                             const std::string& where, const std::string& forupdate);
    TAutoGenRec* autorec = nullptr;  // not owned
    std::unique_ptr<TXDS> ModTable, QSeq;
    // Calls the database function sFnName with the values of the variables listed in sParamVars and
    // registers the variables of its JSON result; answers that result (empty on any failure).
    std::string QoMemLoad(const std::string& sFnName, const std::string& sParamVars);
    static std::string QoMemLoadStatement(const std::string& kind, const std::string& fn, const std::string& list);
    // The parameter names of a statement, comma-separated, in statement order.
    std::string ExtractQueryParams(const std::string& sqltext);
    bool TableFound(const std::string& tablename, TXDS& q);
    static std::string ColumnDefinition(const std::string& kind, const std::string& name, const std::string& letter,
                                        int width, int decimals);
    static std::string FieldTypeLetter(platform::TFieldType t);
    void PrepareCopyTables(const std::string& tables);
    void PostCopyTables(const std::string& tables);
    TXDS& GetCopyTable(const std::string& table);
    std::vector<std::unique_ptr<TXDS>> CopyTables;  // the search of each "posttotable" table, named after it
    TXDS* CopyTable = nullptr;                      // the one being handled
    std::unique_ptr<TXDS> CopyPost;                 // writes of "posttotable"
    // Where yes/no questions go outside a service (the console when unset); a service answers "no".
    platform::TNotifier* Notifier = nullptr;  // not owned

private:
    // Replaces or appends a memory variable with its type letter.
    void MemVarUpdate(const std::string& name, const std::string& value, char letter);
    bool AskYesNo(const std::string& question);
    // The database kind of the session (the remote kind on a remote login).
    std::string SqlDbKind() const;
    // A record id or count as a whole number without separators.
    static std::string WholeNumberText(double v);
    // Opens `sql` on the sequence reader.
    void OpenSequenceRow(TQoProvider* provider, const std::string& sql);
    // A buffered dataset of the session with `sql` as its statement.
    std::unique_ptr<TXDS> NewBufferedQuery(const std::string& sql);
    // Binds each named parameter, in order, to the variable of its name with that variable's type letter.
    void BindParamsFromVars(TXDS& q);
    // Runs a statement that returns no rows (opened on a remote login).
    void RunStatement(TXDS& q);
    // One value of an "exportsql" line laid out by its column format.
    std::string ExportValue(const std::string& value, const std::string& spec);

protected:
    // An evaluator whose built-in functions are `catalogue` (read, never copied: it outlives the evaluator).
    TEVAL(TQoProvider* QoPro, const FunctionCatalogue& catalogue);
    // The formula language's own functions.
    static const FunctionCatalogue& BuiltInFunctions();
    // `base` (if any) with `rows` after it, the first row of a name winning.
    template <class E>
    static FunctionCatalogue MakeCatalogue(const FunctionCatalogue* base,
                                           std::span<const TFunctionRow<E>> rows) {
        FunctionCatalogue table = base ? *base : FunctionCatalogue{};
        table.reserve(table.size() + rows.size());
        for (const TFunctionRow<E>& row : rows)
            table.emplace(LowerName(row.name), TFunctionEntry{row.type, row.least, row.most});
        return table;
    }
    // The rows by lower-case name.
    template <class E>
    static std::unordered_map<std::string, const TFunctionRow<E>*> IndexRows(
        std::span<const TFunctionRow<E>> rows) {
        std::unordered_map<std::string, const TFunctionRow<E>*> index;
        for (const TFunctionRow<E>& row : rows) index.emplace(LowerName(row.name), &row);
        return index;
    }
    static std::string LowerName(const char* name);
    TGeneralFunctions& gf() const { return *gf_; }
    TDBManager& dbm() const;
    // The session's format settings with its local separators.
    const platform::TFormatSettings& Fmt();
    void Trace(const std::string& s) const;
    void ErrorLog(const std::string& routine, const std::string& message) const;
    // A notice for the user: the console when interactive, else the trace.
    void ShowMessage(const std::string& text) const;

private:
    enum class TokKind : char { Operand, Syntax, CallStart, CallEnd };
    struct Token {
        std::string text;
        char type = 'v';
        TokKind kind = TokKind::Operand;
        int pos = 0;           // where the token starts in Expression (its byte, from 1)
        bool unknown = false;  // an operand that is no variable, literal or number: kept as text
        bool misnumber = false;  // such an operand that begins as a number and reads as none ("1.5.2", "5'")
        std::string name{};    // a call start: the function's name as written
        bool literal = false;  // a text written in braces (its text without them)
        bool joined = false;   // a text in braces with other characters written beside it
        // Prepare mode: 'v' the variable at `ref`, 'x' the result of the call entry at `ref`; the text of
        // such a token is never read for it, so no name written in an expression can stand for either.
        char prep = 0;
        int ref = -1;
        bool called = false;  // a call's result
        // An empty token between two delimiters: no operand, no literal, no reference and no result.
        bool Empty() const {
            return text.empty() && kind == TokKind::Operand && !literal && !prep && !called;
        }
    };
    using TokenList = std::vector<Token>;
    using Operand = TOperand;

    // Reads fmt_ and what follows from it again when the session's settings are no longer those it was
    // read from (CheckFmt); ReadFmt reads them.
    void CheckFmt();
    void ReadFmt();
    void RegisterSystemVars();
    // A variable's value as it is held, and its zero mark ('F' for a number given empty).
    std::string VarValue(char type, std::string_view value, char& zero) const;
    // Appends a variable of a name not held yet (its look-up filed by the caller).
    void PushVar(std::string lowerName, char type, std::string value, char zero);
    void LoadNumbers();
    void NormaliseNumberInto(std::string_view v, std::string& out) const;
    int FindVar(const std::string& lowerName) const;
    bool HoldsVarAt(int at, const std::string& VarName) const;

    // Empties the token list, the bracket and call stacks and the scan's counters before a new scan.
    void ResetTokens();
    void EvaluatePass();
    void Tokenize();
    // Refuses a token list that is no expression of the language (EExpressionError) and writes each minus
    // without a left operand as a subtraction from zero in brackets; with `warnings`, notes the traps.
    void CheckSyntax(std::vector<std::string>* warnings);
    [[noreturn]] void Refuse(int position, const std::string& cause) const;
    [[noreturn]] void RefuseNesting(int position) const;
    // The place of a byte of the text (from 1) in characters, as refusals and warnings name it.
    static int Place(const std::string& text, int bytePos);
    // Refuses a call whose argument count the function's catalogue entry does not allow.
    void CheckArgumentCount(const Token& call, int args, bool emptyParentheses) const;
    void CloseToken(size_t next);
    // A number written with an exponent (1.5e2, 2.5E-3) as its plain decimal text; refused when it is
    // no number the language can hold, or when it begins as such a number and does not read as one.
    void ReadExponentNumber(Token& t) const;
    bool IsFunction(const std::string& Token);
    // The catalogue's record of the name, else the evaluator's own; null for none.
    const FunctionCatalogue::value_type* FindFunction(const std::string& lowerName) const;
    bool CheckParam(const std::string& Token);
    void EvalFunctionCalls();
    void InvokeFunction(int marker);
    // A number that cannot be written, met at the byte `pos` (from 1) of the prepared `source` (Expression
    // on the direct road) by the operator or function written there, as the refusal of the evaluation.
    [[noreturn]] void RefuseNumber(const std::string& source, int pos, const ENumberOutOfRange& e) const;
    bool Tracing() const;
    void AddParam(const std::string& Text);
    void ClearCallStack();
    std::string EvalTokens(const TokenList& tokens);
    void ToPostfix(const TokenList& tokens);
    std::string EvalPostfix();
    void ApplyToStack(char op, char opType);
    bool ApplyToPlainNumbers(char op);
    bool ApplyToDates(char op);
    // The result of a numeric or date operator on the two top values (a flag >= 0, else the number),
    // in place of the left one; the right one is popped.
    void SetOperatorResult(int flag, double number);
    // The date a variable's operand reads as, for a value that gives its year (read once per value).
    bool VarDate(const Operand& o, double& date);
    // Reads a variable whose value is no plain number as a date that gives its year ('D' or 'X').
    void ReadVarDate(int pos);
    std::string EvalPrepPostfix(TPrep& entry);
    // Works the entry's postfix tokens and answers its one remaining operand, or null when not one is left.
    // The walk on numbers is tried first unless `onNumbers` is false (it was tried already).
    // With `finalValue`, the operand is the value of the run (EvalPrepNumbers).
    Operand* EvalPrepOperands(TPrep& entry, bool onNumbers = true, bool finalValue = false);
    // The walk of an entry of plain numbers or dates only, leaving the one remaining operand in `out`;
    // false, `out` untouched, where the general walk must go.
    // With `finalValue`, out is the value of the run and its number is not read back (out.number is then
    // that of the operator's result unrounded, which nothing reads).
    bool EvalPrepNumbers(TPrep& entry, Operand& out, bool finalValue = false);
    // The steps of `walk` on a stack of numbers, leaving the one remaining value in `out` as the general
    // walk leaves it (EvalPrepNumbers's finalValue); false, `out` untouched, where a value is not one the
    // walk takes.
    bool WalkNumbers(const NumberWalk& walk, Operand& out, bool finalValue);
    // Sets `v` to the kept number `number` (read back as its text reads unless !readBack); false where
    // the number cannot be kept without its text.
    // (`likely`: WrittenNumber's, the k of the rounding of the step's value the last time)
    bool KeepNumber(NumberValue& v, double number, bool readBack, signed char* likely = nullptr) const;
    // The folded call Round on the values of its arguments, left in `x`; false where its routine on
    // operands declines.
    bool RoundOfValues(NumberValue& x, const NumberValue& places, bool readBack) const;
    // Makes the walk of the whole handle in its first entry's `folded`: the steps of its last entry, each
    // result of a call replaced by the steps of the call's arguments and the call's own step, and the
    // type letter the general walk of the handle leaves. It does not run where a call is another than
    // abs, iif or Round worked on operands, or an entry is not on numbers.
    void FoldHandle(int handle);
    // Appends the folded steps of expression entry `e` of the handle to `to`, counting in `entries` the
    // entries they stand for (`level`: the calls around it); false where something in it does not fold.
    bool AppendFolded(int handle, TPrep& e, std::vector<NumberStep>& to, int& entries, int level);
    // The digits of a plain number's shortest text, as RealRound takes them: a kept number's (`text` null)
    // from its written form, else from its text.
    static TShortestDecimal ShortestDigits(const std::string* text, double result, uint64_t digits,
                                           int decimals, char dec);
    // The entry's token readings as numbers, set again when the decimal separator changed.
    void ReadTokensAfresh(TPrep& entry) const {
        if (entry.NumRead.size() != entry.OrgList.size() || entry.NumDec != fmt_.DecimalSeparator)
            ReadTokensAnew(entry);
    }
    void ReadTokensAnew(TPrep& entry) const;
    // How the variable's value reads as an operand (varRead_), read once per value.
    char VarState(int pos);
    // Sets the entry's onNumbers from its tokens and the types of its variables.
    void MarkNumbersOnly(TPrep& entry) const;
    // Makes the entry's walk on numbers from its tokens (its numbers read with the decimal separator).
    void CompileNumberSteps(TPrep& entry) const;
    // After a successful preparation: the call entries' routines and number paths.
    void ResolveCalls(int handle);
    // Runs one call entry of a prepared evaluation (RunCall), a number it cannot write refused.
    void RunCallEntry(TPrep& e);
    void RunCall(TPrep& e);
    // The routine that works on the arguments of the lower-case function name as they stand, and the
    // arguments it takes (bit k for argument k); null for the others.
    static bool (*OperandRoutine(const std::string& lowerName, unsigned& args))(TEVAL&, TPrep&);
    static bool AbsOfOperands(TEVAL& ev, TPrep& call);
    static bool IifOfOperands(TEVAL& ev, TPrep& call);
    static bool RoundOfOperands(TEVAL& ev, TPrep& call);
    // Moves an operand into a call's kept argument.
    static void KeepOperand(Operand& to, Operand& from);
    // The call's result: the number, kept as the number its text reads back as where it can be.
    void SetCallNumber(TPrep& call, double v) const;
    // The operand's text in place, or written into `scratch` for a number.
    const std::string& OperandText(const Operand& o, std::string& scratch) const;
    // What CallFunction does for a lower-case name once its routine (null: none) is known.
    void RunRoutine(const std::string& lowerName, void (*routine)(TEVAL&, const TParamArray&, std::string&),
                    TParamArray& Params, std::string& Result);
    Operand& PushOperand(const std::string& text) {
        // slots are kept from one evaluation to the next: a push sets every field a reader looks at
        if (depth_ == operands_.size()) AddOperandSlot();
        Operand& o = operands_[depth_++];
        o.ref = &text;
        o.pending = false;
        o.plain = -1;
        o.var = -1;
        return o;
    }
    void AddOperandSlot();
    // The operand read as a plain decimal number (ReadPlainNumber), read once.
    bool PlainNumber(Operand& o, double& v) const {
        const bool plain = o.plain < 0 ? ReadPlainOperand(o) : o.plain > 0;
        v = o.number;
        return plain;
    }
    bool ReadPlainOperand(Operand& o) const;
    // The operand's text, handed over (the operand is popped after).
    std::string TakeText(Operand& o) const;
    // The same text written into `out`.
    void TakeTextTo(Operand& o, std::string& out) const;
    // A numeric result kept as its number when reading its text back needs no text.
    void SetNumber(Operand& o, double v) const;
    // True, with v's written form, when v can be kept without its text.
    bool CanKeepNumber(double v, formula_numbers::WrittenForm& form) const;
    // An operand read as a number: plain decimal texts directly, anything else by Val.
    double ReadOperand(const std::string& text);
    std::string ApplyOperator(std::string Left, std::string Right, char Operator, char Type);
    void BindLateVariables(int handle);
    void EvalLine(const std::string& expr);

    // The row of a lower-case function name (null for none), and whether it has effects.
    using Handler = void (*)(TEVAL& eval, const TParamArray& args, std::string& result);
    static const FunctionRow* FindRow(const std::string& lowerName);
    static bool HasEffects(const std::string& lowerName);
    double ReadNumber(const std::string& s);
    int ReadInt(const std::string& s) const;
    double ReadDate(const std::string& s);
    double ReadDateTime(const std::string& s);
    std::string WriteDate(double d);
    std::string WriteDateTime(double d);
    std::string LakhWords(const std::string& digits) const;
    std::string MillionWords(const std::string& digits) const;
    std::string ResolveVarArg(const std::string& arg);
    bool IsNumberChar(unsigned char c) const { return numbers_[c]; }

    TGeneralFunctions* gf_ = nullptr;
    // The value of the last evaluation: its text (ValueText), or the number a prepared run left whose
    // text is written when read (valueKept_, valueNumber_, valueForm_; the settings are fmt_'s).
    mutable std::string FValue;
    mutable bool valueKept_ = false;
    double valueNumber_ = 0;
    formula_numbers::WrittenForm valueForm_;
    void WriteKeptValue() const;
    // The walk of a prepared handle's entries (EvalPrepared's general path); numbersTried: the walk on
    // numbers of the first entry was tried already.
    void RunPrepared(int handle, bool numbersTried);
    // The value of the run: the operand's number kept, or its text.
    void SetValue(Operand& o);
    bool FFromDev = false;
    bool tracing_ = false;  // the trace keeps lines (decided once per prepared evaluation)
    platform::TStringList FVarsused;

    // Variables by position, with a lookup by lower-case name: the system variables' (the first ones of
    // every evaluator) in one map shared by all, the others' in varIndex_.
    std::vector<std::string> Varlist, ValueList;
    std::string VarTypeStr, ZeroValue;
    std::unordered_map<std::string, int> varIndex_;
    // How each variable's value reads as an operand ('?' not yet, 'b' blank, 'p' a plain number in
    // varNumber_, 'x' another text; another text read as a date: 'D' a date that gives its year in
    // varNumber_, 'X' none): set again when the value or the format settings change.
    std::string varRead_;
    std::vector<double> varNumber_;

    // The functions: the shared catalogue, then those registered on this evaluator (RegisterFnc) whose
    // names the catalogue does not hold (the first record of a name wins).
    const FunctionCatalogue* catalogue_;
    FunctionCatalogue ownFunctions_;
    std::vector<TFunctions> FncList;
    std::string Bracket;

    TokenList ExpList;
    int ExpIndex = 0;
    int StrCount = 0;
    int ExpStrPos = 0;
    bool literalClosed_ = false;
    bool DynamicCompute = false;
    TokenList FunList;
    TokenList Cpf;
    TokenList StkList;
    std::vector<Operand> operands_;  // the stack: its first depth_ slots
    size_t depth_ = 0;

    std::vector<std::unique_ptr<TPrep>> PrepList;
    pPrep prep = nullptr;
    pPrep fprep = nullptr;
    char CallType = 'n';
    int Prepnum = 0;

    std::bitset<256> numbers_;
    platform::TFormatSettings fmt_;
    std::string fmtDecimal_, fmtThousand_, fmtShortDate_;
    bool keepsNumbers_ = false;  // the decimal separator cannot be read as a digit or a sign
    char fmtDateSep_ = 0;
};
