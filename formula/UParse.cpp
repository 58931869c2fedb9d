// The evaluator object: variables, the tokenizer, the precedence conversion, the typed operators and
// prepared expressions.
#include "formula/UParse.h"

#include "formula/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Console.h"
#include "platform/DateTime.h"
#include "platform/Numbers.h"
#include "platform/PlainNumbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using formula_numbers::ReadPlainNumber;
using formula_numbers::WriteNumber;
using formula_numbers::WrittenNumber;

namespace {

constexpr char CallStartChar = '\x01';
constexpr char CallEndChar = '\x02';

char FoldType(char t) {
    return t < 'a' ? static_cast<char>(t + 32) : t;
}

// White space separates tokens as a blank does: an expression may be written over lines and with tabs.
bool IsBlankChar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDelimiter(char c) {
    return IsBlankChar(c) || c == '(' || c == ')' || c == ',';
}

bool IsOperatorChar(char c) {
    switch (c) {
        case '#': case '$': case '&': case '*': case '+': case '-': case '/': case '<': case '=': case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

bool IsOperatorText(const std::string& s) {
    return s.size() == 1 && IsOperatorChar(s[0]);
}

// Incoming and in-stack precedence of a syntax token; operands are 11 and 12.
int Incoming(char c) {
    switch (c) {
        case ')': return 0;
        case '|': return 1;
        case '&': return 3;
        case '+': case '-': return 5;
        case '*': case '/': return 7;
        case '>': case '<': case '=': case '#': case '$': case '^': return 10;
        case '(': return 13;
        default: return 11;
    }
}

int InStack(char c) {
    switch (c) {
        case '|': return 2;
        case '&': return 4;
        case '+': case '-': return 6;
        case '*': case '/': return 8;
        case '>': case '<': case '=': case '#': case '$': case '^': return 9;
        case '(': return 0;
        default: return 12;
    }
}

// What a numeric operator gives for two plain numbers, as ApplyOperator writes it: a flag (0 or 1) for a
// comparison and for a division by zero ("0"), else the number; false for another operator.
inline bool NumberOperator(char op, double x, double y, double& number, int& flag) {
    flag = -1;
    switch (op) {
        case '+':
            number = x + y;
            return true;
        case '-':
            number = x - y;
            return true;
        case '*':
            number = x * y;
            return true;
        case '/':
            if (y == 0)
                flag = 0;
            else
                number = x / y;
            return true;
        case '>':
            flag = x > y;
            return true;
        case '<':
            flag = x < y;
            return true;
        case '=':
            flag = x == y;
            return true;
        case '#':
            flag = x != y;
            return true;
        default:
            return false;
    }
}

// The same for a date operator on two dates: their sum or difference, their order, or their texts
// compared for = and #.
inline bool DateOperator(char op, double x, double y, const std::string& xText, const std::string& yText,
                         double& number, int& flag) {
    flag = -1;
    switch (op) {
        case '+':
            number = x + y;
            return true;
        case '-':
            number = x - y;
            return true;
        case '>':
            flag = x > y;
            return true;
        case '<':
            flag = x < y;
            return true;
        case '=':
            flag = xText == yText;
            return true;
        case '#':
            flag = xText != yText;
            return true;
        default:
            return false;
    }
}

bool IsOne(const std::string& s) {
    return s.size() == 1 && s[0] == '1';
}

bool IsNullText(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    if (e - b != 4) return false;
    static constexpr char word[] = "null";
    for (size_t k = 0; k < 4; ++k) {
        char c = s[b + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

// The evaluator's call mode for a walk, back to 'n' when the walk ends. Not a ScopeExit: it runs on every
// evaluation and its step cannot fail, so asking for the failures in flight would be paid for nothing.
struct ModeGuard {
    char& mode;
    ModeGuard(char& target, char to) : mode(target) { mode = to; }
    ~ModeGuard() { mode = 'n'; }
};

}  // namespace

// ====================================================================== creation

TEVAL::TEVAL(TQoProvider* QoPro) : TEVAL(QoPro, BuiltInFunctions()) {}

TEVAL::TEVAL(TQoProvider* QoPro, const FunctionCatalogue& catalogue) : qop(QoPro), catalogue_(&catalogue) {
    if (!qop || !qop->dbm || !qop->dbm->gf) throw Exception("The evaluator needs a provider with a session");
    gf_ = qop->dbm->gf;
    Varlist.reserve(500);
    ValueList.reserve(500);
    PrepList.reserve(500);
    ExpList.reserve(300);
    Cpf.reserve(100);
    StkList.reserve(100);
    AddOperandSlot();  // the stack's first slot, where a walk on numbers leaves its value, is always there
    Fmt();
    RegisterSystemVars();
    CallType = 'n';
    TGeneralFunctions& g = gf();
    if (g.AppVars) {
        const TStringList& vars = *g.AppVars;
        for (int i = 0; i < vars.Count(); ++i) {
            char type = 'c';
            if (!g.AppVarTypes.empty() && static_cast<int>(g.AppVarTypes.size()) > i) type = g.AppVarTypes[i];
            RegisterVar(vars.Names(i), type, vars.ValueFromIndex(i));
        }
    }
    g.qopdataexchange = LowerCase(GetVarValue("qop_dataexchange")) == "yes";
    if (LowerCase(GetVarValue("qop_multilanguage")) == "yes") g.multilingual = true;
    g.datemode = GetVarValue("qop_datemode") == "1" ? "8907mode" : "8909mode";
    FLastVarType.clear();
}

TEVAL::~TEVAL() {
    for (auto& q : QueryList) {
        try {
            if (q) q->close();
        } catch (const std::exception&) {
            // a failing close does not stop the others from being freed
        }
    }
}

TDBManager& TEVAL::dbm() const {
    return *qop->dbm;
}

namespace {

struct SystemVarRow {
    const char* name;  // lower case
    char type;
};

// The variables every evaluator starts with, at these positions; their values are the session's
// (RegisterSystemVars).
constexpr SystemVarRow SystemVars[] = {
    {"approvalno", 'n'},   {"recordid", 'n'},     {"approvalstatus", 'c'}, {"companyname", 'c'},
    {"username", 'c'},     {"usergroup", 'c'},    {"usergroupno", 'c'},    {"groupno", 'c'},
    {"userroles", 'c'},    {"usercategory", 'c'}, {"userdepartment", 'c'}, {"dbrep", 'c'},
    {"crrep", 'c'},        {"sorvopath", 'c'},    {"zantropath", 'c'},     {"connectionname", 'c'},
    {"_maincurr", 'c'},    {"_subcurr", 'c'},     {"_currdecimal", 'n'},   {"finyrst", 'd'},
    {"finyred", 'd'},      {"afinyrst", 'd'},     {"afinyred", 'd'},       {"basecurrencyid", 'n'},
    {"_millions", 'c'},    {"_connectno", 'c'},   {"siteno", 'n'},         {"qop_timezone", 'n'},
    {"qop_language", 'c'}, {"qop_datemode", 'n'}, {"qop_service", 'c'},    {"qop_md5pwd", 'c'},
};

// The positions of SystemVars by name, the same in every evaluator: one immutable map for all, so that
// an evaluator files only the variables added after them.
const std::unordered_map<std::string, int>& SystemVarIndex() {
    static const std::unordered_map<std::string, int> index = [] {
        std::unordered_map<std::string, int> m;
        for (size_t i = 0; i < std::size(SystemVars); ++i) m.emplace(SystemVars[i].name, static_cast<int>(i));
        return m;
    }();
    return index;
}

}  // namespace

// The evaluator holds no variable yet: each is filed at the end, without a look-up of its name.
void TEVAL::RegisterSystemVars() {
    TGeneralFunctions& g = gf();
    const TFormatSettings& fs = Fmt();
    std::string values[] = {"0",
                            "0",
                            "",
                            g.companyname,
                            g.username,
                            g.usergroup,
                            g.usergroupno,
                            g.usergroupno,
                            g.userroles,
                            g.usercategory,
                            g.userdepartment,
                            g.dbrep,
                            g.crrep,
                            g.sorvopath,
                            g.ZantroPath,
                            g.connectionname,
                            g._MainCurr,
                            g._SubCurr,
                            IntToStr(g._CurrDecimal),
                            DateTimeToStr(g.finyrst, fs),
                            DateTimeToStr(g.finyred, fs),
                            DateTimeToStr(g.afinyrst, fs),
                            DateTimeToStr(g.afinyred, fs),
                            FloatToStr(g.BaseCurrencyId, fs),
                            g.Millions ? "T" : "F",
                            g.RemoteLogin ? g.SessionId : IntToStr(g.SesCount),
                            IntToStr(g.SiteNo),
                            "0",
                            g.Applanguage,
                            "0",
                            g.IsService ? "T" : "F",
                            g.pwd_AES ? "F" : "T"};
    static_assert(std::size(values) == std::size(SystemVars));
    // room for these and the few a form or the transaction evaluator adds, filed without growing
    constexpr size_t room = 64;
    varIndex_.reserve(room);
    VarTypeStr.reserve(room);
    ZeroValue.reserve(room);
    varRead_.reserve(room);
    varNumber_.reserve(room);
    for (size_t i = 0; i < std::size(SystemVars); ++i) {
        const SystemVarRow& row = SystemVars[i];
        char zero = 'T';
        std::string value = VarValue(row.type, values[i], zero);
        PushVar(row.name, row.type, std::move(value), zero);  // found through SystemVarIndex
    }
}

namespace {

// Equal texts, compared in place: the settings' texts are a few characters, less than a library call.
[[gnu::always_inline]] inline bool SameChars(const std::string& a, const std::string& b) {
    size_t n = a.size();
    if (n != b.size()) return false;
    const char* x = a.data();
    const char* y = b.data();
    if (n == 1) return *x == *y;  // a separator
    const auto word = [](const char* chars) {
        uint64_t w;
        std::memcpy(&w, chars, sizeof w);
        return w;
    };
    // eight characters at a time, the last eight overlapping the ones before
    for (; n > 8; n -= 8, x += 8, y += 8)
        if (word(x) != word(y)) return false;
    if (a.size() >= 8) return word(x + n - 8) == word(y + n - 8);
    for (; n > 0; --n)
        if (*x++ != *y++) return false;
    return true;
}

}  // namespace

// The check of Fmt, built into the prepared evaluation that makes it at every run.
[[gnu::always_inline]] inline void TEVAL::CheckFmt() {
    const TGeneralFunctions& g = gf();
    const TFormatSettings& s = g.ShortDateFormat;
    if (fmtDateSep_ != s.DateSeparator || !SameChars(fmtDecimal_, g.LocDecimalSeparator) ||
        !SameChars(fmtThousand_, g.LocThousandSeparator) || !SameChars(fmtShortDate_, s.ShortDateFormat))
        ReadFmt();
}

const TFormatSettings& TEVAL::Fmt() {
    CheckFmt();
    return fmt_;
}

// Out of the check's line: a prepared evaluation checks the settings at every run, they change seldom.
[[gnu::noinline]] void TEVAL::ReadFmt() {
    const TGeneralFunctions& g = gf();
    const TFormatSettings& s = g.ShortDateFormat;
    fmt_ = s;
    if (!g.LocDecimalSeparator.empty()) fmt_.DecimalSeparator = g.LocDecimalSeparator[0];
    if (!g.LocThousandSeparator.empty()) fmt_.ThousandSeparator = g.LocThousandSeparator[0];
    fmtDecimal_ = g.LocDecimalSeparator;
    fmtThousand_ = g.LocThousandSeparator;
    fmtShortDate_ = s.ShortDateFormat;
    fmtDateSep_ = s.DateSeparator;
    const char dec = fmt_.DecimalSeparator;
    keepsNumbers_ = !(dec >= '0' && dec <= '9') && dec != '-' && dec != '+';
    LoadNumbers();
    varRead_.assign(varRead_.size(), '?');
}

void TEVAL::LoadNumbers() {
    numbers_.reset();
    numbers_.set('-');
    for (char c = '0'; c <= '9'; ++c) numbers_.set(static_cast<unsigned char>(c));
    numbers_.set(gf().LocDecimalSeparator != "." ? ',' : '.');
}

void TEVAL::Trace(const std::string& s) const {
    TDoDebug* d = gf().DoDebug.get();
    if (TracesSomewhere(d)) d->Msg(s);
}

void TEVAL::ErrorLog(const std::string& routine, const std::string& message) const {
    if (!qop || !gf().DoDebug) return;
    gf().DoDebug->Log(gf().Qop_logstr + "\\uParse\\" + routine + " - " + message);
}

void TEVAL::ShowMessage(const std::string& text) const {
    if (!gf().IsService && Console().OutputIsTerminal())
        Console().WriteLine(text);
    else
        Trace(text);
}

bool TEVAL::AnalysisMode() const {
    return FFromDev || CallFromGetDep == "yes";
}

// ====================================================================== variables

int TEVAL::FindVar(const std::string& lowerName) const {
    const std::unordered_map<std::string, int>& system = SystemVarIndex();
    if (const auto at = system.find(lowerName); at != system.end()) return at->second;
    auto it = varIndex_.find(lowerName);
    return it == varIndex_.end() ? -1 : it->second;
}

// GetNumber(RemoveCommas(v)) in one pass: both keep or drop one character at a time. `out` keeps its
// capacity, so a variable set once a row allocates nothing. A number written with an exponent is held
// as its plain decimal text (one beyond the largest number keeps its text, as any text that is no number
// does); dropping its other characters would make it another number.
void TEVAL::NormaliseNumberInto(std::string_view v, std::string& out) const {
    const std::string& sep = gf().LocThousandSeparator;
    // A separator of one character, or none (NUL is no number character), is compared directly.
    const bool one = sep.size() <= 1;
    const char sep0 = sep.empty() ? '\0' : sep[0];
    const auto kept = [&](char letter) {
        return IsNumberChar(static_cast<unsigned char>(letter)) &&
               (one ? letter != sep0 : sep.find(letter) == std::string::npos);
    };
    // Mostly the whole text is kept: it is copied at once up to the first character dropped.
    const char* p = v.data();
    const size_t n = v.size();
    size_t i = 0;
    while (i < n && kept(p[i])) ++i;
    if (i < n) {
        double number = 0;
        if (formula_numbers::ReadExponentText(v, IsNumberChar('.') ? '.' : ',', number) ==
            formula_numbers::ExponentText::Number) {
            if (std::isfinite(number))
                out = formula_numbers::WriteNumber(number, fmt_);
            else
                out.assign(v);
            return;
        }
    }
    out.clear();
    out.append(p, i);
    for (; i < n; ++i)
        if (kept(p[i])) out += p[i];
}

int TEVAL::RegisterVar(const std::string& VarName, char VarType, const std::string& Value) {
    return RegisterVarAt(-1, VarName, VarType, Value);
}

bool TEVAL::HoldsVarAt(int at, const std::string& VarName) const {
    // Names are held lower-cased and once each: the name at `at` is VarName lower-cased exactly when
    // FindVar would find it there.
    if (at < 0 || at >= static_cast<int>(Varlist.size())) return false;
    const std::string& held = Varlist[at];
    if (held.size() != VarName.size()) return false;
    for (size_t i = 0; i < held.size(); ++i) {
        const char c = VarName[i];
        if (held[i] != (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c)) return false;
    }
    return true;
}

std::string TEVAL::VarValue(char type, std::string_view value, char& zero) const {
    zero = 'T';
    if (type != 'n') return std::string(value);
    if (value.empty()) {
        zero = 'F';
        return "0";
    }
    std::string out;
    NormaliseNumberInto(value, out);
    return out;
}

void TEVAL::PushVar(std::string lowerName, char type, std::string value, char zero) {
    Varlist.push_back(std::move(lowerName));
    VarTypeStr += type;
    ValueList.push_back(std::move(value));
    ZeroValue += zero;
    varRead_ += '?';
    varNumber_.push_back(0);
}

int TEVAL::RegisterVarAt(int hint, const std::string& VarName, char VarType, std::string_view Value) {
    if (VarName.empty()) return -1;
    const char type = FoldType(VarType);
    char zero = 'T';
    std::string value = VarValue(type, Value, zero);
    // The position an earlier call answered is taken while it still holds the name; otherwise the name is
    // looked up and, when new, filed by the same look-up.
    int pos = hint;
    if (!HoldsVarAt(hint, VarName)) {
        std::string name = LowerCase(VarName);
        const std::unordered_map<std::string, int>& system = SystemVarIndex();
        if (const auto held = system.find(name); held != system.end()) {
            pos = held->second;
        } else {
            const int at = static_cast<int>(Varlist.size());
            const auto [it, added] = varIndex_.try_emplace(name, at);
            if (!added) {
                pos = it->second;
            } else {
                PushVar(std::move(name), type, std::move(value), zero);
                return at;
            }
        }
    }
    ValueList[pos] = std::move(value);
    ZeroValue[pos] = zero;
    varRead_[pos] = '?';
    return pos;
}

int TEVAL::RegisterVar(const std::string& name, const std::string& typeLetter, const std::string& value) {
    return RegisterVar(name, typeLetter.empty() ? 'c' : typeLetter[0], value);
}

void TEVAL::SetVarValue(int posn, char VarType, const std::string& value) {
    if (posn < 0) return;
    if (posn >= static_cast<int>(ValueList.size()))
        throw EStringListError("List index out of bounds (" + std::to_string(posn) + ")");
    const char type = FoldType(VarType);
    std::string& slot = ValueList[posn];
    varRead_[posn] = '?';
    if (type != 'n') {
        slot = value;
        return;
    }
    if (value.empty()) ZeroValue[posn] = 'F';
    const std::string_view v = value.empty() ? std::string_view("0") : std::string_view(value);
    if (&value != &slot) return NormaliseNumberInto(v, slot);
    std::string normalised;
    NormaliseNumberInto(v, normalised);
    slot = std::move(normalised);
}

std::string TEVAL::GetVarValue(const std::string& VarName) {
    FLastVarType.clear();
    const int pos = FindVar(LowerCase(VarName));
    if (pos < 0) return {};
    FLastVarType.assign(1, VarTypeStr[pos]);
    return ValueList[pos];
}

std::string TEVAL::IsEmpty(const std::string& value) const {
    const std::string v = Trim(value);
    return v.empty() || LowerCase(v) == "null" ? "T" : "F";
}

std::string TEVAL::IsEmptyValue(const std::string& Value, const std::string& DataType) const {
    const std::string type = LowerCase(DataType);
    const std::string v = Trim(Value);
    if (v.empty() || LowerCase(v) == "null") return "T";
    const std::string sep(1, gf().ShortDateFormat.DateSeparator);
    if (type == "d" && v == sep + "  " + sep) return "T";
    if (type == "n" && gf().strtofloatz(v) == 0) return "T";
    return "F";
}

std::string TEVAL::IsVarEmpty(const std::string& VarName) {
    const int pos = FindVar(LowerCase(VarName));
    if (pos < 0) return "T";
    const char type = VarTypeStr[pos];
    std::string value = ValueList[pos];
    if (type == 'n') {
        const double v = Trim(value).empty() ? 0 : StrToFloat(value, Fmt());
        if (v == 0 && ZeroValue[pos] == 'F') value.clear();
    }
    return IsEmptyValue(value, std::string(1, type));
}

void TEVAL::RegisterFnc(const std::string& FncName, char FncType) {
    std::string name = LowerCase(FncName);
    if (!catalogue_->count(name)) ownFunctions_.emplace(std::move(name), TFunctionEntry{FncType});
}

void TEVAL::Assign(const TEVAL* source) {
    if (!source) return;
    Varlist = source->Varlist;
    ValueList = source->ValueList;
    VarTypeStr = source->VarTypeStr;
    ZeroValue = source->ZeroValue;
    varIndex_ = source->varIndex_;
    varRead_.assign(ValueList.size(), '?');
    varNumber_.assign(ValueList.size(), 0);
}

// ====================================================================== evaluation

bool TEVAL::Evaluate(const std::string& Expr) {
    Trace("   Evaluating " + Expr);
    TGeneralFunctions& g = gf();
    g.ErrorInActionExecution.clear();
    DynamicCompute = false;
    FValue.clear();
    valueKept_ = false;
    Fmt();
    try {
        std::string text = Expr;
        // A result of "Eval" is evaluated again; a text that keeps giving itself back would never end.
        int maxPasses = 0;  // read when a pass asks for another
        for (int pass = 1;; ++pass) {
            Expression = Trim(text);
            EvaluatePass();
            if (!g.ErrorInActionExecution.empty()) break;
            if (!(DynamicCompute && CallType == 'n')) break;
            DynamicCompute = false;
            if (maxPasses == 0) maxPasses = EvalDepthBound();
            if (pass >= maxPasses)
                throw EParserError("Eval gave an expression to evaluate again more than " +
                                   std::to_string(maxPasses) + " times");
            text = FValue;
        }
        ClearCallStack();
        Trace("   Result = " + FValue);
        if (!g.ErrorInActionExecution.empty()) throw Exception(g.ErrorInActionExecution);
        return true;
    } catch (const std::exception& e) {
        ErrorMsg = e.what();
        Trace("   Error while evaluating - " + ErrorMsg);
        ClearCallStack();
        if (!g.ErrorInActionExecution.empty()) throw Exception(g.ErrorInActionExecution);
        // an expression the language cannot read fails its caller: no host is to go on without a value
        // (a dependency analysis or an import, which only collects names, answers False and goes on)
        // (a preparation keeps the refusal for its handle in every mode)
        if (dynamic_cast<const EExpressionError*>(&e) && (!AnalysisMode() || CallType == 'p')) throw;
        return false;
    }
}

void TEVAL::ResetTokens() {
    Bracket.clear();
    ClearCallStack();
    ExpList.clear();
    ExpList.push_back(Token{});
    ExpIndex = 0;
    StrCount = 0;
    literalClosed_ = false;
}

void TEVAL::EvaluatePass() {
    ResetTokens();
    Error = 0;
    ExpressionType = 'v';
    Tokenize();
    CheckSyntax(nullptr);
    EvalFunctionCalls();
    if (!gf().ErrorInActionExecution.empty()) return;
    FValue = EvalTokens(ExpList);
    if (FValue == "~e~") FValue.clear();
}

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A number's digits up to the mark of its exponent: digits with at most one decimal separator, then "e" or
// "E" ("2.5e", "1E").
bool IsMantissaWithMark(const std::string& s, char dec) {
    if (s.size() < 2 || (s.back() != 'e' && s.back() != 'E')) return false;
    bool point = false, digit = false;
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        if (IsDigit(s[i]))
            digit = true;
        else if (s[i] == dec && !point)
            point = true;
        else
            return false;
    }
    return digit;
}

// A token that begins as a number and reads as none: digits with at most one decimal separator (the
// session's `dec` or ".") followed by a character of no name ("1.5.2", "5'", "7\2"). Digits followed by a
// letter begin a name ("3each").
bool BeginsAsNumberOnly(const std::string& s, char dec) {
    size_t i = 0;
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i == 0) return false;
    if (i < s.size() && (s[i] == dec || s[i] == '.'))
        for (++i; i < s.size() && IsDigit(s[i]);) ++i;
    if (i >= s.size()) return false;
    const auto c = static_cast<unsigned char>(s[i]);
    return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80);
}

// The code point of the UTF-8 sequence at `at` and its length (a stray byte stands for itself).
char32_t CodePointAt(const std::string& s, size_t at, size_t& length) {
    const auto b = static_cast<unsigned char>(s[at]);
    length = 1;
    if (b < 0x80) return b;
    const size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (need == 1 || at + need > s.size()) return b;
    char32_t cp = b & (0x3F >> (need - 1));
    for (size_t k = 1; k < need; ++k) {
        const auto c = static_cast<unsigned char>(s[at + k]);
        if ((c & 0xC0) != 0x80) return b;
        cp = (cp << 6) | (c & 0x3F);
    }
    length = need;
    return cp;
}

// Characters that stand for nothing in the language outside a literal, where a name or number holding
// one was meant as an operator of some other language: a power, a remainder, a statement's end, a
// negation, a choice, an index, an address; and the mathematical signs of comparisons, products and
// arrows. (Bare texts of function arguments, such as paths and patterns, may hold other characters.)
bool IsForeignChar(char32_t c) {
    switch (c) {
        case '^':
        case ';':
        case '!':
        case '%':
        case '?':
        case '@':
        case '[':
        case ']':
        case '~':
        case '`':
        case 0xAC:
        case 0xB1:
        case 0xD7:
        case 0xF7:  // ¬ ± × ÷
            return true;
        default:
            return (c >= 0x2190 && c <= 0x22FF) || (c >= 0x2A00 && c <= 0x2AFF);  // arrows, operators
    }
}

// Two operator characters written together that some other language reads as one operator.
bool IsForeignOperatorPair(char a, char b) {
    if (b == '=') return a != '#' && a != '$' && a != '&' && a != '|';
    if (a == '=') return b == '>' || b == '<';
    return (a == '&' && b == '&') || (a == '|' && b == '|') || (a == '*' && b == '*') ||
           (a == '<' && b == '>') || (a == '>' && b == '<');
}

}  // namespace

int TEVAL::Place(const std::string& text, int bytePos) {
    int place = 1;
    const size_t end = std::min(text.size(), static_cast<size_t>(std::max(bytePos, 1) - 1));
    for (size_t i = 0; i < end; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++place;
    return place + std::max(0, bytePos - 1 - static_cast<int>(end));
}

void TEVAL::Tokenize() {
    const std::string& e = Expression;
    const size_t n = e.size();
    const char dec = IsNumberChar('.') ? '.' : ',';
    int signs = 0;  // minus signs since the last operand
    int open = 0;   // brackets open
    for (size_t i = 0; i <= n; ++i) {
        const char c = i < n ? e[i] : ' ';
        ExpStrPos = static_cast<int>(i) + 1;
        Token& cur = ExpList[ExpIndex];
        if (c == '{') {
            if (StrCount == 0) {
                // characters written beside a text in braces join it (the check warns of it)
                if (literalClosed_ || !cur.text.empty()) cur.joined = true;
                if (cur.pos == 0) cur.pos = ExpStrPos;
                cur.literal = true;
            } else {
                cur.text += c;
            }
            ++StrCount;
            continue;
        }
        if (c == '}') {
            if (StrCount == 0) Refuse(ExpStrPos, "\"}\" closes no text");
            if (--StrCount > 0) {
                cur.text += c;
            } else {
                literalClosed_ = true;
                ExpressionType = 'c';
            }
            continue;
        }
        if (StrCount > 0) {
            cur.text += c;
            continue;
        }
        // the sign of an exponent belongs to its number
        if ((c == '+' || c == '-') && !literalClosed_ && IsMantissaWithMark(cur.text, dec)) {
            if (i + 1 < n && IsDigit(e[i + 1])) {
                cur.text += c;
                continue;
            }
            Refuse(cur.pos, "the exponent of \"" + cur.text + c + "\" has no digits");
        }
        if (IsDelimiter(c) || IsOperatorChar(c)) {
            CloseToken(i);
            // an empty token between two delimiters stands for nothing: the delimiter takes its place
            {
                const Token& closed = ExpList[ExpIndex];
                if (closed.Empty())
                    ExpList.pop_back();
                else
                    signs = 0;
            }
            const int at = ExpStrPos;
            if (c == '(') {
                if (Bracket.empty() || Bracket.back() != 'F')
                    ExpList.push_back(Token{"(", 'v', TokKind::Syntax, at});
                Bracket += '(';
                // the nesting is bounded here already, before the rest of a long text makes its tokens
                if (++open > MaxExpressionNesting) RefuseNesting(at);
            } else if (c == ')') {
                if (open > 0) --open;
                if (!Bracket.empty()) Bracket.pop_back();
                if (!Bracket.empty() && Bracket.back() == 'F') {
                    ExpList.push_back(Token{std::string(1, CallEndChar), 'v', TokKind::CallEnd, at});
                    Bracket.pop_back();
                } else {
                    ExpList.push_back(Token{")", 'v', TokKind::Syntax, at});
                }
            } else if (!IsBlankChar(c)) {
                ExpList.push_back(Token{std::string(1, c), 'v', TokKind::Syntax, at});
                // signs written one after another nest: each applies to what follows
                if (c == '-' && ++signs > MaxExpressionNesting) RefuseNesting(at);
            }
            if (c != '-' && !IsBlankChar(c)) signs = 0;
            ExpList.push_back(Token{});
            ExpIndex = static_cast<int>(ExpList.size()) - 1;
            continue;
        }
        if (literalClosed_) cur.joined = true;
        if (cur.pos == 0) cur.pos = ExpStrPos;
        cur.text += c;
    }
    // a text left open takes the rest of the expression: a text all the same
    if (StrCount > 0) ExpList[ExpIndex].type = ExpressionType = 'c';
}

void TEVAL::CloseToken(size_t next) {
    Token& t = ExpList[ExpIndex];
    if (literalClosed_) {
        t.type = 'c';
        literalClosed_ = false;
        return;
    }
    t.type = 'n';
    if (t.text.empty()) return;
    const std::string name = t.text;
    if (ReplaceVariable(name) || IsFunction(name)) return;
    if (!CheckParam(name) && CallType != 'p' && !Isnumeral(name)) throw Exception(name + " is not defined");
    const bool pairs = next < Expression.size() && Expression[next] == '=';
    for (size_t k = 0; k < name.size();) {
        size_t length = 1;
        const char32_t cp = CodePointAt(name, k, length);
        const bool last = k + length == name.size();
        const int at = t.pos + static_cast<int>(k);
        // a name may begin with ":" (a variable's value, to the file functions) or "@" (a script's markers)
        if ((IsForeignChar(cp) && !(cp == '@' && k == 0)) || (cp == ':' && last && k > 0)) {
            if (last && pairs && cp < 0x80)
                Refuse(at, "\"" + name.substr(k, length) + "=\" is no operator of the language");
            Refuse(at, "\"" + name.substr(k, length) + "\" is no character of the language");
        }
        k += length;
    }
    ReadExponentNumber(t);
    t.unknown = !Isnumeral(t.text);
    t.misnumber = BeginsAsNumberOnly(t.text, IsNumberChar('.') ? '.' : ',');
}

void TEVAL::ReadExponentNumber(Token& t) const {
    const std::string& s = t.text;
    const char dec = IsNumberChar('.') ? '.' : ',';
    size_t i = 0;
    bool digit = false;
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
        digit = true;
    }
    if (i < s.size() && s[i] == dec) {
        ++i;
        while (i < s.size() && IsDigit(s[i])) {
            ++i;
            digit = true;
        }
    }
    if (!digit || i >= s.size() || (s[i] != 'e' && s[i] != 'E')) return;  // no exponent written
    size_t j = i + 1;
    const bool sign = j < s.size() && (s[j] == '+' || s[j] == '-');
    if (sign) ++j;
    const size_t digits = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    if (j == digits && !sign) return;  // "3each", "2E": a name, kept as written
    if (j == digits || j != s.size()) Refuse(t.pos, "\"" + s + "\" is no number");
    std::string plain = s;
    if (dec != '.') std::replace(plain.begin(), plain.end(), dec, '.');
    errno = 0;
    const double v = std::strtod(plain.c_str(), nullptr);
    if (!std::isfinite(v)) Refuse(t.pos, "\"" + s + "\" is beyond the largest number");
    if (errno == ERANGE && v == 0) Refuse(t.pos, "\"" + s + "\" is below the smallest number");
    t.text = WriteNumber(v, fmt_);
}

std::string ExpressionExcerpt(const std::string& expression, int place) {
    const auto starts = [&](size_t i) { return (static_cast<unsigned char>(expression[i]) & 0xC0) != 0x80; };
    int length = 0;
    for (size_t i = 0; i < expression.size(); ++i) length += starts(i) ? 1 : 0;
    if (length <= ExcerptWhole) return expression;
    // the byte at which character k (from 1) starts; the text's end for the one after the last
    const auto byteOf = [&](int k) {
        int seen = 0;
        for (size_t i = 0; i < expression.size(); ++i)
            if (starts(i) && ++seen == k) return i;
        return expression.size();
    };
    const int first = std::min(std::max(1, place - ExcerptSide), length);
    const int last = std::min(length, std::max(place, first) + ExcerptSide - 1);
    const size_t from = byteOf(first), to = byteOf(last + 1);
    return (first > 1 ? "..." : "") + expression.substr(from, to - from) + (last < length ? "..." : "");
}

EExpressionError::EExpressionError(const std::string& expression, int position, const std::string& cause,
                                   const std::string& owner)
    : EExpressionError(Quoted{}, ExpressionExcerpt(expression, position), position, cause, owner) {}

EExpressionError::EExpressionError(const EExpressionError& refusal, const std::string& owner)
    : EExpressionError(Quoted{}, refusal.Expression, refusal.Position, refusal.Cause, owner) {}

EExpressionError::EExpressionError(Quoted, std::string quoted, int position, std::string cause,
                                   std::string owner)
    : EParserError((owner.empty() ? std::string() : owner + ": ") + "Invalid expression \"" + quoted +
                   "\" at " + std::to_string(position) + ": " + cause),
      Expression(std::move(quoted)),
      Position(position),
      Cause(std::move(cause)),
      Owner(std::move(owner)) {}

void TEVAL::Refuse(int position, const std::string& cause) const {
    throw EExpressionError(Expression, Place(Expression, position), cause);
}

void TEVAL::RefuseNesting(int position) const {
    Refuse(position,
           "brackets, calls and signs nest more than " + std::to_string(MaxExpressionNesting) + " deep");
}

void TEVAL::RefuseNumber(const std::string& source, int pos, const ENumberOutOfRange& e) const {
    // what stands at the place: an operator, or the name of a function
    std::string what;
    const size_t at = pos > 0 ? static_cast<size_t>(pos) - 1 : source.size();
    if (at < source.size() && IsOperatorChar(source[at])) {
        what = "\"" + source.substr(at, 1) + "\"";
    } else {
        size_t end = at;
        while (end < source.size() && !IsDelimiter(source[end]) && !IsOperatorChar(source[end])) ++end;
        what = at < source.size() ? source.substr(at, end - at) : "the expression";
    }
    throw EExpressionError(source, Place(source, pos), "the result of " + what + " " + e.what());
}

namespace {

bool IsComparison(char c) {
    return c == '>' || c == '<' || c == '=' || c == '#' || c == '$';
}

bool IsArithmetic(char c) {
    return c == '+' || c == '-' || c == '*' || c == '/';
}

}  // namespace

void TEVAL::CheckArgumentCount(const Token& call, int args, bool emptyParentheses) const {
    if (args > MaxFncParams)
        Refuse(call.pos, call.name + " takes at most " + std::to_string(MaxFncParams) + " arguments");
    const auto* f = FindFunction(LowerCase(call.name));
    if (!f || f->second.most < 0) return;
    const int least = f->second.least, most = f->second.most;
    // empty parentheses give one empty argument, and stand for none to a function that takes none
    if (emptyParentheses && least <= 1) return;
    const int written = emptyParentheses ? 0 : args;
    if (written >= least && written <= most) return;
    const auto count = [](int number) {
        return std::to_string(number) + (number == 1 ? " argument" : " arguments");
    };
    std::string takes = most == 0           ? "no arguments"
                        : least == most     ? count(most)
                        : least == 0        ? "at most " + count(most)
                        : least + 1 == most ? std::to_string(least) + " or " + count(most)
                                            : std::to_string(least) + " to " + count(most);
    Refuse(call.pos, call.name + " takes " + takes + ", not " + std::to_string(written));
}

// The check reads the tokens that matter (the empty ones between delimiters left out) without recursion,
// with a stack of the brackets and calls open:
//   expression := term { operator term }
//   term       := "-" term | operand | "(" expression ")" | call
//   call       := call-start [ argument { "," argument } ] call-end, an argument being empty or an expression
void TEVAL::CheckSyntax(std::vector<std::string>* warnings) {
    std::vector<size_t> sig;  // positions in ExpList of the tokens that count
    sig.reserve(ExpList.size());
    for (size_t i = 0; i < ExpList.size(); ++i) {
        const Token& t = ExpList[i];
        if (!t.Empty()) sig.push_back(i);
    }
    const size_t n = sig.size();
    if (n == 0) return;
    const auto at = [&](size_t index) -> const Token& { return ExpList[sig[index]]; };
    const auto isSyntax = [&](size_t index, char symbol) {
        return index < n && at(index).kind == TokKind::Syntax && at(index).text[0] == symbol;
    };
    const auto isOperator = [&](size_t index) {
        return index < n && at(index).kind == TokKind::Syntax && IsOperatorText(at(index).text);
    };
    const auto isCallEnd = [&](size_t index) { return index < n && at(index).kind == TokKind::CallEnd; };
    // a token as written (an operand's text is its value or a reference by now)
    const auto describe = [&](size_t index) {
        const Token& t = at(index);
        if (t.kind == TokKind::CallStart) return t.name;
        if (t.kind == TokKind::CallEnd) return std::string(")");
        if (t.kind != TokKind::Operand || t.pos < 1) return t.text;
        size_t b = static_cast<size_t>(t.pos) - 1, e = b;
        int depth = 0;
        while (e < Expression.size()) {
            const char c = Expression[e];
            if (c == '{') ++depth;
            if (c == '}' && depth > 0) --depth;
            if (depth == 0 && c != '}' && (IsDelimiter(c) || IsOperatorChar(c))) break;
            ++e;
        }
        return Expression.substr(b, e - b);
    };
    const auto place = [&](int pos) { return std::to_string(Place(Expression, pos)); };
    const auto note = [&](const std::string& line) {
        if (warnings && std::find(warnings->begin(), warnings->end(), line) == warnings->end())
            warnings->push_back(line);
    };
    // A bracket or call open, or the whole text: where it opened, the arguments met (a call) and the
    // first comparison and arithmetic operator of the expression being read (for the warnings).
    struct Frame {
        char kind;    // 't' the whole text, '(' a bracket, 'f' a call
        size_t open;  // the token that opened it
        int args = 0;
        const Token* comparison = nullptr;
        const Token* arithmetic = nullptr;
    };
    std::vector<Frame> frames{{'t', 0}};
    std::vector<std::pair<size_t, size_t>> minuses;    // a unary minus waiting for its term, its frame count
    std::vector<std::pair<size_t, size_t>> negations;  // unary minus, last token of its operand
    // the levels: the brackets and calls open (the whole text's frame is none) and the signs waiting
    const auto nest = [&](int pos) {
        if (frames.size() - 1 + minuses.size() > static_cast<size_t>(MaxExpressionNesting))
            RefuseNesting(pos);
    };
    // A whole text may be a list of items separated by "," (settings fields hold field lists so): each item
    // one name, number or text; its value is empty. A "," among other items is refused.
    size_t itemStart = 0, lastComma = n;
    const auto refuseComma = [&](size_t index) {
        const Token& c = at(index);
        const size_t b = static_cast<size_t>(c.pos) - 1;
        if (IsNumberChar('.') && b > 0 && b + 1 < Expression.size() && IsDigit(Expression[b - 1]) &&
            IsDigit(Expression[b + 1]))
            Refuse(c.pos,
                   "\",\" stands outside a function's arguments: a number is written with \".\" before its "
                   "decimals");
        Refuse(c.pos, "\",\" stands outside a function's arguments");
    };
    const auto oneItem = [&](size_t end) {
        return end - itemStart == 1 && at(itemStart).kind == TokKind::Operand;
    };
    size_t k = 0;
    bool term = true;  // a term is to come; else an operator, a "," or a closing
    for (;;) {
        Frame& f = frames.back();
        if (term) {
            if (k >= n) Refuse(static_cast<int>(Expression.size()) + 1, "an operand is missing at the end");
            const Token& t = at(k);
            if (f.kind == 'f' && (isSyntax(k, ',') || isCallEnd(k))) {
                // an empty argument
                ++f.args;
                f.comparison = f.arithmetic = nullptr;
                if (isCallEnd(k)) {
                    CheckArgumentCount(at(f.open), f.args, false);
                    frames.pop_back();
                    ++k;
                    term = false;
                } else {
                    ++k;
                }
                if (term) continue;
            } else if (isSyntax(k, '-')) {
                if (k + 1 >= n || (isOperator(k + 1) && !isSyntax(k + 1, '-')) || isSyntax(k + 1, ')') ||
                    isSyntax(k + 1, ',') || isCallEnd(k + 1))
                    Refuse(t.pos, "\"-\" has no operand on its right");
                minuses.emplace_back(k++, frames.size());
                nest(t.pos);
                continue;
            } else if (isOperator(k)) {
                Refuse(t.pos, "\"" + t.text + "\" has no operand on its left");
            } else if (t.kind == TokKind::Operand) {
                ++k;
                // an operator reads such a text as no number at all
                if (t.misnumber && (isOperator(k) || (k >= 2 && isOperator(k - 2))))
                    Refuse(t.pos, "\"" + t.text + "\" is no number");
                if (warnings && t.literal && f.kind == 'f' && k < n && isCallEnd(k)) {
                    const std::string& name = at(f.open).name;
                    if ((SameText(name, "upper") || SameText(name, "lower")) &&
                        std::any_of(t.text.begin(), t.text.end(), [](char letter) { return letter & 0x80; }))
                        note(name + " at " + place(at(f.open).pos) +
                             " changes the letters A to Z only: other letters stay as they are");
                }
                if (warnings && t.joined)
                    note(describe(k - 1) + " at " + place(t.pos) + " is the one text \"" + t.text +
                         "\": what is written beside a text in braces joins it");
                if (warnings && t.unknown) {
                    const size_t slash = t.text.find('\\');
                    const std::string head = t.text.substr(0, slash);
                    if (slash != std::string::npos && slash > 0 &&
                        (FindVar(LowerCase(head)) >= 0 || Isnumeral(head)))
                        note(t.text + " at " + place(t.pos) +
                             " is no variable or function: it is read as the text " + t.text +
                             " (\"\\\" at " + place(t.pos + static_cast<int>(slash)) +
                             " is no operator of the language)");
                    else if (t.text[0] == '\'' || t.text[0] == '"')
                        note("the quoted text " + t.text + " at " + place(t.pos) +
                             " keeps its quotes: a text is written between { and }");
                    else if (isOperator(k) || (k >= 2 && isOperator(k - 2)))
                        note(t.text + " at " + place(t.pos) +
                             " is no variable or function: it is read as the text " + t.text);
                }
            } else if (isSyntax(k, '(')) {
                ++k;
                if (isSyntax(k, ')'))
                    Refuse(at(k).pos, "the brackets opened at " + place(t.pos) + " are empty");
                frames.push_back(Frame{'(', k - 1});
                nest(t.pos);
                continue;
            } else if (t.kind == TokKind::CallStart) {
                ++k;
                if (k >= n) Refuse(t.pos, "the argument list of " + t.name + " is not closed");
                if (isCallEnd(k)) {  // empty parentheses
                    CheckArgumentCount(t, 1, true);
                    ++k;
                } else {
                    frames.push_back(Frame{'f', k - 1});
                    nest(t.pos);
                    continue;
                }
            } else if (isSyntax(k, ')')) {
                Refuse(t.pos, "\")\" closes no bracket");
            } else if (isSyntax(k, ',')) {
                refuseComma(k);
            } else {
                Refuse(t.pos, "\"" + describe(k) + "\" stands where an operand is to be");
            }
        }
        // A term ends at k: the signs waiting for it apply to it, and no operand may follow it directly.
        {
            const size_t depth = frames.size();
            while (!minuses.empty() && minuses.back().second == depth) {
                negations.emplace_back(sig[minuses.back().first], sig[k - 1]);
                minuses.pop_back();
            }
            if (k < n &&
                (at(k).kind == TokKind::Operand || at(k).kind == TokKind::CallStart || isSyntax(k, '('))) {
                const Token& prev = at(k - 1);
                if (prev.kind == TokKind::Operand && prev.unknown && isSyntax(k, '('))
                    Refuse(prev.pos, prev.text + " is no function");
                Refuse(at(k).pos,
                       "\"" + describe(k) + "\" follows an operand without an operator between them");
            }
            term = false;
        }
        // After a term: an operator, the end of a bracket, an argument or the whole text, or a ",".
        Frame& g = frames.back();
        if (k >= n) {
            if (g.kind == 't') {
                if (lastComma < n && !oneItem(n)) refuseComma(lastComma);
                if (lastComma < n)
                    note("\",\" at " + place(at(lastComma).pos) +
                         " makes the text a list of items: its value is empty");
                break;
            }
            const Token& open = at(g.open);
            if (g.kind == '(') Refuse(open.pos, "the bracket opened here is not closed");
            Refuse(open.pos, "the argument list of " + open.name + " is not closed");
        }
        const Token& t = at(k);
        if (isOperator(k)) {
            const char c = t.text[0];
            if (isOperator(k + 1) && at(k + 1).pos == t.pos + 1 &&
                IsForeignOperatorPair(c, at(k + 1).text[0]))
                Refuse(t.pos, "\"" + t.text + at(k + 1).text + "\" is no operator of the language");
            ++k;
            if (IsComparison(c) && !g.comparison) g.comparison = &t;
            if (IsArithmetic(c) && !g.arithmetic) g.arithmetic = &t;
            if (warnings && g.comparison && g.arithmetic && (&t == g.comparison || &t == g.arithmetic))
                note("\"" + g.comparison->text + "\" at " + place(g.comparison->pos) + " and \"" +
                     g.arithmetic->text + "\" at " + place(g.arithmetic->pos) +
                     " without brackets: the comparison binds tighter than the arithmetic");
            if (k >= n || isSyntax(k, ')') || isSyntax(k, ',') || isCallEnd(k))
                Refuse(t.pos, "\"" + t.text + "\" has no operand on its right");
            term = true;
            continue;
        }
        if (g.kind == '(') {
            if (!isSyntax(k, ')'))
                Refuse(t.pos, "\"" + describe(k) + "\" stands where the bracket opened at " +
                                  place(at(g.open).pos) + " is to close");
            frames.pop_back();
            ++k;
            continue;  // the bracket is a term of the expression around it
        }
        if (g.kind == 'f') {
            if (isCallEnd(k)) {
                CheckArgumentCount(at(g.open), g.args + 1, false);
                frames.pop_back();
                ++k;
                continue;  // the call is a term of the expression around it
            }
            if (!isSyntax(k, ','))
                Refuse(t.pos, "\"" + describe(k) + "\" stands in the argument list of " + at(g.open).name);
            ++g.args;
            g.comparison = g.arithmetic = nullptr;
            ++k;
            term = true;
            continue;
        }
        if (isSyntax(k, ')')) Refuse(t.pos, "\")\" closes no bracket");
        if (isSyntax(k, ',')) {
            if (!oneItem(k)) refuseComma(k);
            lastComma = k++;
            itemStart = k;
            if (k >= n || isSyntax(k, ',')) refuseComma(lastComma);  // an empty item
            term = true;
            continue;
        }
        Refuse(t.pos, "\"" + describe(k) + "\" cannot follow here");
    }
    if (negations.empty()) return;
    // -x becomes (0-x): the minus binds tighter than any operator, as the brackets make it
    std::vector<int> closes(ExpList.size(), 0);
    std::vector<char> opens(ExpList.size(), 0);
    for (const auto& [minus, last] : negations) {
        opens[minus] = 1;
        ++closes[last];
    }
    TokenList out;
    out.reserve(ExpList.size() + 3 * negations.size());
    for (size_t i = 0; i < ExpList.size(); ++i) {
        const int pos = ExpList[i].pos;
        if (opens[i]) {
            out.push_back(Token{"(", 'v', TokKind::Syntax, pos});
            out.push_back(Token{"0", 'n', TokKind::Operand, pos});
        }
        out.push_back(std::move(ExpList[i]));
        for (int c = 0; c < closes[i]; ++c) out.push_back(Token{")", 'v', TokKind::Syntax, pos});
    }
    ExpList = std::move(out);
}

std::vector<std::string> TEVAL::ExpressionWarnings(const std::string& Expr) {
    std::vector<std::string> warnings;
    ModeGuard mode(CallType, 'p');
    Expression = Trim(Expr);
    ResetTokens();
    const char type = ExpressionType;
    Tokenize();
    ClearCallStack();
    ExpressionType = type;
    CheckSyntax(&warnings);
    return warnings;
}

bool TEVAL::ReplaceVariable(const std::string& Name) {
    std::string lower = LowerCase(Name);
    const int pos = FindVar(lower);
    if (pos < 0) return false;
    CheckParam(Name);
    if (FVarsused.IndexOf(lower) < 0) FVarsused.Add(lower);
    Token& t = ExpList[ExpIndex];
    t.type = VarTypeStr[pos];
    ExpressionType = t.type;
    if (CallType == 'p') {
        t.prep = 'v';
        t.ref = pos;
        t.text = std::to_string(pos);
    } else {
        const std::string& v = ValueList[pos];
        t.text = Trim(v).empty() ? std::string("~e~") : v;
        Trace("   " + Name + " = " + v);
    }
    return true;
}

const TEVAL::FunctionCatalogue::value_type* TEVAL::FindFunction(const std::string& lowerName) const {
    auto it = catalogue_->find(lowerName);
    if (it != catalogue_->end()) return &*it;
    if (ownFunctions_.empty()) return nullptr;
    it = ownFunctions_.find(lowerName);
    return it == ownFunctions_.end() ? nullptr : &*it;
}

bool TEVAL::IsFunction(const std::string& Token) {
    const auto* f = FindFunction(LowerCase(Trim(Token)));
    if (!f) return false;
    auto& t = ExpList[ExpIndex];
    TFunctions frame;
    frame.Fname = f->first;
    frame.FType = f->second.type;
    frame.pos = t.pos;
    FncList.push_back(std::move(frame));
    Bracket += 'F';
    t.name = Trim(Token);
    t.text.assign(1, CallStartChar);
    t.type = 'v';
    t.kind = TokKind::CallStart;
    return true;
}

bool TEVAL::CheckParam(const std::string& Token) {
    if (!gf().MobileWSFlag) return true;
    if (slParams.IndexOf(Token) < 0) return false;
    const std::string key = LowerCase(Token);
    if (!Dict.count(key)) Dict[key] = ParamName;
    return true;
}

// The tokens still in the list form a chain (`next`), so that a call takes its arguments out and an empty
// token drops out without moving the tokens after it: the walk is linear in the tokens however many calls
// and delimiters the text has.
void TEVAL::EvalFunctionCalls() {
    FunList.clear();
    const int count = static_cast<int>(ExpList.size());
    std::vector<int> next(static_cast<size_t>(count), -1);  // the token kept after each one kept
    int first = -1;                                         // the first token kept after the walk's place
    std::unique_ptr<TPrep> pendingCall;
    for (int i = count - 1; i >= 0; --i) {
        Token& t = ExpList[i];
        if (t.kind == TokKind::CallStart) {
            if (CallType == 'p') {
                pendingCall = std::make_unique<TPrep>();
                pendingCall->OwnCall = std::make_unique<TFunctions>();
                fprep = pendingCall.get();
            }
            bool ended = false;
            int at = first;
            while (at >= 0) {
                Token& a = ExpList[at];
                at = next[at];
                const bool comma = a.kind == TokKind::Syntax && a.text == ",";
                if (a.kind == TokKind::CallEnd || comma) {
                    AddParam(EvalTokens(FunList));
                    FunList.clear();
                    if (a.kind == TokKind::CallEnd) {
                        ended = true;
                        break;
                    }
                } else if (!a.Empty()) {
                    FunList.push_back(std::move(a));
                }
            }
            if (!ended) throw Exception("Invalid expression");
            next[i] = at;  // the call's tokens are read: the token after them follows its result
            first = i;
            ExpList[i].type = FncList.back().FType;
            if (CallType == 'p') {
                fprep->num = Prepnum;
                *fprep->OwnCall = FncList.back();
                fprep->FCall = fprep->OwnCall.get();
                fprep->pIndex = -1;
                PrepList.push_back(std::move(pendingCall));
                Token& r = ExpList[i];
                r.text.clear();
                r.prep = 'x';
                r.ref = static_cast<int>(PrepList.size()) - 1;
                r.kind = TokKind::Operand;
                FncList.pop_back();
                fprep = nullptr;
            } else {
                InvokeFunction(i);
            }
            if (!gf().ErrorInActionExecution.empty()) break;
        } else if (!t.Empty()) {
            next[i] = first;
            first = i;
        }
    }
    fprep = nullptr;
    if (!gf().ErrorInActionExecution.empty()) throw Exception(gf().ErrorInActionExecution);
    TokenList kept;
    for (int at = first; at >= 0; at = next[at]) kept.push_back(std::move(ExpList[at]));
    ExpList = std::move(kept);
}

void TEVAL::InvokeFunction(int marker) {
    TFunctions f = std::move(FncList.back());
    FncList.pop_back();
    Trace("   Calling function " + f.Fname);
    std::string result;
    try {
        // A function or a host callback may evaluate again on this evaluator: the working lists of this
        // evaluation are put aside during the call and come back afterwards.
        TokenList exp = std::move(ExpList), fun = std::move(FunList);
        std::vector<TFunctions> frames = std::move(FncList);
        std::string bracket = std::move(Bracket), expression = std::move(Expression);
        const int index = ExpIndex;
        ScopeExit restore([&] {
            ExpList = std::move(exp);
            FunList = std::move(fun);
            FncList = std::move(frames);
            Bracket = std::move(bracket);
            Expression = std::move(expression);
            ExpIndex = index;
        });
        CallFunction(f.Fname, f.FParam, f.FParamCount, result);
    } catch (const ENumberOutOfRange& e) {
        RefuseNumber(Expression, ExpList[marker].pos, e);
    }
    Trace("   Result of " + f.Fname + " = " + result);
    if ((f.Fname == "bulkexecute" || f.Fname == "savesqlresult") && !result.empty() && gf().IsService)
        throw Exception(result);
    ExpressionType = f.FType;
    Token& t = ExpList[marker];
    t.text = std::move(result);
    t.kind = TokKind::Operand;
    t.called = true;  // an operand even when the result is empty, as its reference is in a preparation
}

void TEVAL::AddParam(const std::string& Text) {
    TFunctions& frame = FncList.back();
    if (frame.FParamIndex > MaxFncParams) throw Exception("Too many arguments for " + frame.Fname);
    frame.FParam[frame.FParamIndex] = Text;
    if (CallType == 'p' && prep && fprep) {
        prep->pIndex = frame.FParamIndex;
        prep->FCall = fprep->OwnCall.get();
    }
    ++frame.FParamIndex;
}

void TEVAL::ClearCallStack() {
    FncList.clear();
}

std::string TEVAL::EvalTokens(const TokenList& tokens) {
    ToPostfix(tokens);
    if (CallType != 'p') return EvalPostfix();
    auto entry = std::make_unique<TPrep>();
    entry->num = Prepnum;
    for (const Token& t : Cpf) {
        // what a token stands for is its kind and reference, never its text: no name can take their place
        char kind = 'u';
        int ref = -1;
        std::string text = t.text;
        if (t.kind == TokKind::Syntax && IsOperatorText(text)) {
            kind = 'o';
        } else if (t.literal) {
            kind = 'c';
        } else if (t.prep == 'v') {
            kind = 'v';
            ref = t.ref;
            text = std::to_string(ref);
        } else if (t.prep == 'x') {
            ref = t.ref;
        }
        entry->OrgList.push_back(std::move(text));
        entry->ExprTypeList += t.type;
        entry->TypeString += kind;
        entry->Ref.push_back(ref);
        entry->Pos.push_back(t.pos);
    }
    entry->pIndex = -1;
    MarkNumbersOnly(*entry);
    prep = entry.get();
    PrepList.push_back(std::move(entry));
    return {};
}

void TEVAL::MarkNumbersOnly(TPrep& entry) const {
    entry.walk.dec = 0;  // made again at the next walk on numbers
    // the operand types as the walk takes them: every operator is to work on numbers or dates
    char opType = 's';
    entry.onNumbers = !entry.OrgList.empty();
    for (size_t i = 0; i < entry.OrgList.size() && entry.onNumbers; ++i) {
        const char kind = entry.TypeString[i];
        if (kind == 'o') {
            const std::string_view ops = opType == 'n' ? "+-*/><=#" : opType == 'd' ? "+-><=#" : "";
            entry.onNumbers = ops.find(entry.OrgList[i][0]) != std::string_view::npos;
            continue;
        }
        entry.onNumbers = kind == 'v' || kind == 'u';
        const char type = kind == 'v' ? VarTypeStr[static_cast<size_t>(entry.Ref[i])] : entry.ExprTypeList[i];
        if (type != 'v') opType = type;
    }
}

void TEVAL::ToPostfix(const TokenList& tokens) {
    Cpf.clear();
    StkList.clear();
    StkList.push_back(Token{"(", 'v', TokKind::Syntax});
    const Token close{")", 'v', TokKind::Syntax};
    auto keyOf = [](const Token& token) { return token.kind == TokKind::Syntax ? token.text[0] : '\0'; };
    for (size_t i = 0; i <= tokens.size(); ++i) {
        const Token& t = i < tokens.size() ? tokens[i] : close;
        if (StkList.empty()) {
            if (gf().IsService) throw Exception("Invalid Expression");
            ShowMessage("Invalid Expression");
            return;
        }
        const int in = Incoming(keyOf(t));
        while (!StkList.empty() && in < InStack(keyOf(StkList.back()))) {
            Cpf.push_back(std::move(StkList.back()));
            StkList.pop_back();
        }
        if (!StkList.empty() && in == InStack(keyOf(StkList.back())))
            StkList.pop_back();
        else
            StkList.push_back(t);
    }
}

void TEVAL::AddOperandSlot() {
    operands_.emplace_back();
}

bool TEVAL::ReadPlainOperand(Operand& o) const {
    const std::string& text = o.ref ? *o.ref : o.own;
    o.plain = ReadPlainNumber(text, fmt_.DecimalSeparator, o.number) ? 1 : 0;
    return o.plain > 0;
}

std::string TEVAL::TakeText(Operand& o) const {
    if (o.pending) return WriteNumber(o.result, o.form, fmt_);
    if (o.ref) return *o.ref;
    return std::move(o.own);
}

void TEVAL::TakeTextTo(Operand& o, std::string& out) const {
    if (o.pending)
        formula_numbers::WriteNumberTo(out, o.result, o.form, fmt_);
    else if (o.ref)
        out = *o.ref;
    else
        out = std::move(o.own);
}

// The number's text is left unwritten when the number it reads back as is known without it, and when
// the decimal separator cannot be taken for a digit or a sign by that reading.
inline bool TEVAL::CanKeepNumber(double v, formula_numbers::WrittenForm& form) const {
    return keepsNumbers_ && WrittenNumber(v, form);
}

inline void TEVAL::SetNumber(Operand& o, double v) const {
    o.ref = nullptr;
    if (CanKeepNumber(v, o.form)) {
        o.pending = true;
        o.result = v;
        o.number = o.form.read;
        o.plain = 1;
        return;
    }
    o.pending = false;
    o.own = WriteNumber(v, fmt_);
    o.plain = -1;
}

// An operator takes its right operand when more than one value is on the stack (else the right operand
// is empty) and then its left operand; with no operand at all the expression is invalid.
void TEVAL::ApplyToStack(char op, char opType) {
    if (depth_ == 0) throw Exception("Invalid expression");
    std::string right;
    if (depth_ > 1) right = TakeText(operands_[--depth_]);
    Operand& left = operands_[depth_ - 1];
    std::string result = ApplyOperator(TakeText(left), std::move(right), op, opType);
    left.own = std::move(result);
    left.ref = nullptr;
    left.pending = false;
    left.plain = -1;
    left.var = -1;
}

// A numeric operation on the two top values when both are plain decimal numbers: what ApplyOperator
// gives for them, without its checks for blank and null values. False, with the stack unchanged, for
// any other operands or operators.
bool TEVAL::ApplyToPlainNumbers(char op) {
    const size_t n = depth_;
    if (n < 2) return false;
    Operand& left = operands_[n - 2];
    double x = 0, y = 0;
    if (!PlainNumber(left, x) || !PlainNumber(operands_[n - 1], y)) return false;
    double number = 0;
    int flag = -1;
    if (!NumberOperator(op, x, y, number, flag)) return false;
    ExpressionType = 'n';
    SetOperatorResult(flag, number);
    return true;
}

void TEVAL::SetOperatorResult(int flag, double number) {
    Operand& left = operands_[depth_ - 2];
    left.var = -1;
    if (flag >= 0) {
        left.ref = &FlagText(flag);
        left.pending = false;
        left.number = flag;
        left.plain = 1;
    } else {
        SetNumber(left, number);
    }
    --depth_;
}

// A date operation on the two top values when both are variables holding dates that give their year:
// what ApplyOperator gives for them (their values are no blanks, nulls or empty masks, which it would
// take for the dummy date). False, with the stack unchanged, for any other operands or operators.
bool TEVAL::ApplyToDates(char op) {
    const size_t n = depth_;
    if (n < 2) return false;
    const Operand& left = operands_[n - 2];
    const Operand& right = operands_[n - 1];
    double x = 0, y = 0;
    if (!VarDate(left, x) || !VarDate(right, y)) return false;
    double number = 0;
    int flag = -1;
    if (!DateOperator(op, x, y, *left.ref, *right.ref, number, flag)) return false;
    ExpressionType = 'd';
    SetOperatorResult(flag, number);
    return true;
}

bool TEVAL::VarDate(const Operand& o, double& date) {
    if (o.var < 0) return false;
    if (varRead_[o.var] == 'x') ReadVarDate(o.var);
    date = varNumber_[o.var];
    return varRead_[o.var] == 'D';
}

void TEVAL::ReadVarDate(int pos) {
    varRead_[pos] = TryStrToDateOfItsYear(ValueList[pos], varNumber_[pos], fmt_) ? 'D' : 'X';
}

std::string TEVAL::EvalPostfix() {
    char opType = 's';
    depth_ = 0;
    int at = 0;  // the operator being applied
    try {
        for (const Token& t : Cpf) {
            if (t.kind == TokKind::Syntax && IsOperatorText(t.text)) {
                at = t.pos;
                ApplyToStack(t.text[0], opType);
            } else {
                PushOperand(t.text);
                if (t.type != 'v') opType = t.type;
            }
        }
    } catch (const ENumberOutOfRange& e) {
        RefuseNumber(Expression, at, e);
    }
    return depth_ == 1 ? TakeText(operands_[0]) : std::string();
}

std::string TEVAL::EvalPrepPostfix(TPrep& entry) {
    Operand* o = EvalPrepOperands(entry);
    return o ? TakeText(*o) : std::string();
}

void TEVAL::ReadTokensAnew(TPrep& entry) const {
    entry.NumRead.assign(entry.OrgList.size(), '?');
    entry.Num.assign(entry.OrgList.size(), 0);
    entry.NumDec = fmt_.DecimalSeparator;
}

TEVAL::Operand* TEVAL::EvalPrepOperands(TPrep& entry, bool onNumbers, bool finalValue) {
    static const std::string blankMark = "~e~";
    if (onNumbers && !tracing_ && entry.onNumbers) {
        if (EvalPrepNumbers(entry, operands_[0], finalValue)) {
            depth_ = 1;
            return &operands_[0];
        }
    }
    char opType = 's';
    depth_ = 0;
    const size_t n = entry.OrgList.size();
    const char dec = fmt_.DecimalSeparator;
    ReadTokensAfresh(entry);
    // The operand of a token or variable whose reading as a number is known.
    const auto read = [](Operand& operand, char state, double number) {
        operand.plain = state == 'p' ? 1 : 0;
        operand.number = number;
    };
    // the entry's lists do not change during the walk: their data are read through these
    const std::string* const texts = entry.OrgList.data();
    const char* const kinds = entry.TypeString.data();
    const char* const types = entry.ExprTypeList.data();
    const int* const refs = entry.Ref.data();
    char* const numRead = entry.NumRead.data();
    double* const nums = entry.Num.data();
    size_t i = 0;
    try {
        for (; i < n; ++i) {
            const char kind = kinds[i];
            if (kind == 'o') {
                const char op = texts[i][0];
                if (opType == 'n' ? !ApplyToPlainNumbers(op) : opType != 'd' || !ApplyToDates(op))
                    ApplyToStack(op, opType);
                continue;
            }
            char type = types[i];
            if (kind == 'c') {
                type = 'c';
                ExpressionType = 'c';
                PushOperand(texts[i]);
            } else if (kind == 'v') {
                const int pos = refs[i];
                const std::string& v = ValueList[pos];
                type = VarTypeStr[pos];
                ExpressionType = type;
                if (tracing_) Trace("   " + Varlist[pos] + " = " + v);
                const char state = VarState(pos);
                if (state == 'b') {
                    PushOperand(blankMark);
                } else {
                    Operand& o = PushOperand(v);
                    read(o, state, varNumber_[pos]);
                    o.var = pos;
                }
            } else if (refs[i] >= 0) {
                const TPrep& call = *PrepList[refs[i]];
                Operand& o = PushOperand(call.result);
                if (call.resultKept) {
                    o.ref = nullptr;
                    o.pending = true;
                    o.result = call.resultNumber;
                    o.form = call.resultForm;
                    o.number = call.resultForm.read;
                    o.plain = 1;
                }
            } else {
                char& state = numRead[i];
                if (state == '?') state = ReadPlainNumber(texts[i], dec, nums[i]) ? 'p' : 'x';
                read(PushOperand(texts[i]), state, nums[i]);
            }
            if (type != 'v') opType = type;
        }
    } catch (const ENumberOutOfRange& e) {
        RefuseNumber(PrepList[static_cast<size_t>(entry.num)]->source, entry.Pos[i], e);
    }
    return depth_ == 1 ? &operands_[0] : nullptr;
}

char TEVAL::VarState(int pos) {
    char& state = varRead_[pos];
    if (state == '?') {
        const std::string& v = ValueList[pos];
        bool blank = true;
        for (char ch : v)
            if (static_cast<unsigned char>(ch) > ' ') {
                blank = false;
                break;
            }
        state = blank ? 'b' : ReadPlainNumber(v, fmt_.DecimalSeparator, varNumber_[pos]) ? 'p' : 'x';
    }
    return state;
}

// The walk of an entry of plain numbers and numeric operators, or of date variables and date operators:
// what the general walk gives, on a stack of numbers. The first value it does not take (another text, a
// blank, a result that cannot be kept as a number) ends it: false, and the general walk starts the entry
// again (nothing it did tells on the result); so do steps that do not make one value (StepsFit).
bool TEVAL::EvalPrepNumbers(TPrep& entry, Operand& out, bool finalValue) {
    if (entry.OrgList.size() == 1) {
        // one operand (an argument, say): what its walk leaves for it, without the walk
        const int ref = entry.Ref[0];
        switch (entry.TypeString[0]) {
            case 'v': {
                ExpressionType = VarTypeStr[static_cast<size_t>(ref)];
                const char state = varRead_[static_cast<size_t>(ref)];
                if ((state == '?' ? VarState(ref) : state) != 'p') return false;
                out.number = varNumber_[static_cast<size_t>(ref)];
                out.ref = &ValueList[static_cast<size_t>(ref)];
                out.var = ref;
                break;
            }
            case 'u':
                out.var = -1;
                if (ref >= 0) {
                    const TPrep& call = *PrepList[static_cast<size_t>(ref)];
                    if (call.resultKept) {
                        out.ref = nullptr;
                        out.pending = true;
                        out.result = call.resultNumber;
                        out.form.read = call.resultForm.read;
                        out.form.digits = call.resultForm.digits;
                        out.form.decimals = call.resultForm.decimals;
                        out.number = call.resultForm.read;
                        out.plain = 1;
                        return true;
                    }
                    if (!ReadPlainNumber(call.result, fmt_.DecimalSeparator, out.number)) return false;
                    out.ref = &call.result;
                } else {
                    ReadTokensAfresh(entry);
                    char& state = entry.NumRead[0];
                    if (state == '?')
                        state = ReadPlainNumber(entry.OrgList[0], fmt_.DecimalSeparator, entry.Num[0]) ? 'p'
                                                                                                       : 'x';
                    if (state != 'p') return false;
                    out.number = entry.Num[0];
                    out.ref = &entry.OrgList[0];
                }
                break;
            default:
                return false;
        }
        out.plain = 1;
        out.pending = false;
        return true;
    }
    if (entry.walk.dec != fmt_.DecimalSeparator) CompileNumberSteps(entry);
    return WalkNumbers(entry.walk, out, finalValue);
}

[[gnu::always_inline]] inline bool TEVAL::KeepNumber(NumberValue& v, double number, bool readBack,
                                                     signed char* likely) const {
    formula_numbers::WrittenForm form;
    form.read = number;
    if (!keepsNumbers_ || !WrittenNumber(number, form, readBack, likely)) return false;
    v.ref = nullptr;
    v.flag = -1;
    v.date = false;
    v.result = number;
    v.number = form.read;
    v.digits = form.digits;
    v.decimals = form.decimals;
    return true;
}

// RoundOfOperands on the values of a walk on numbers.
bool TEVAL::RoundOfValues(NumberValue& x, const NumberValue& places, bool readBack) const {
    const TShortestDecimal digits = ShortestDigits(x.Kept() ? nullptr
                                                   : x.ref  ? x.ref
                                                            : &FlagText(x.flag),
                                                   x.result, x.digits, x.decimals, fmt_.DecimalSeparator);
    // the count of decimals as its text reads
    std::string scratch;
    if (places.Kept()) {
        formula_numbers::WrittenForm form;
        form.digits = places.digits;
        form.decimals = places.decimals;
        formula_numbers::WriteNumberTo(scratch, places.result, form, fmt_);
    }
    int count = 0;
    if (!TryPlainInt(places.Kept() ? scratch : places.ref ? *places.ref : FlagText(places.flag), count))
        return false;
    return KeepNumber(x, gf().RealRound(x.number, digits, count), readBack);
}

// The steps are made so that the stack holds what they take (StepsFit): an operator has its two values,
// a folded call its arguments'.
bool TEVAL::WalkNumbers(const NumberWalk& walk, Operand& out, bool finalValue) {
    if (!walk.runs) return false;
    // left uninitialised: each value is set where it is pushed
    NumberValue stack[NumberWalk::MostValues];
    // the value above the stack's top: the values are reached from it, without an index's arithmetic
    NumberValue* top = stack;
    const NumberStep* const last = walk.steps.data() + walk.steps.size() - 1;
    // the operands most often met first
    for (const NumberStep* step = walk.steps.data(); step <= last; ++step) {
        const char what = step->what;
        if (what == NumberStep::Variable) {
            NumberValue& v = *top++;
            v.flag = -1;
            v.date = false;
            const auto ref = static_cast<size_t>(step->ref);
            char state = varRead_[ref];
            if (state == '?') state = VarState(step->ref);
            if (state != 'p') {
                // a date variable: its date, for a date operator
                if (state == 'b' || step->mode != 'd') return false;
                if (state == 'x') {
                    ReadVarDate(step->ref);
                    state = varRead_[ref];
                }
                if (state != 'D') return false;
                v.date = true;
            }
            v.number = varNumber_[ref];
            v.ref = &ValueList[ref];
            continue;
        }
        if (what == NumberStep::Constant) {
            // a number written in the expression, read when the steps were made
            NumberValue& v = *top++;
            v.flag = -1;
            v.date = false;
            v.ref = step->text;
            if (!v.ref) return false;
            v.number = step->number;
            continue;
        }
        // a result is read back as its text reads, but for the value of the run (nothing reads it so)
        const bool readBack = !finalValue || step != last;
        if (what > 0) {
            // an operator on numbers, or on dates (`mode` 'd')
            NumberValue& left = top[-2];
            const NumberValue& right = top[-1];
            --top;
            const double x = left.number, y = right.number;
            double number = 0;
            int flag = -1;
            if (step->mode != 'd') {
                if (left.date || right.date || !NumberOperator(what, x, y, number, flag)) return false;
            } else if (!left.date || !right.date ||
                       !DateOperator(what, x, y, *left.ref, *right.ref, number, flag)) {
                return false;
            }
            if (flag < 0) {
                if (!KeepNumber(left, number, readBack, &step->likelyDecimals)) return false;
            } else {
                left.ref = nullptr;
                left.date = false;
                left.flag = static_cast<signed char>(flag);
                left.number = flag;
            }
            continue;
        }
        switch (what) {
            case NumberStep::Call: {
                NumberValue& v = *top++;
                v.flag = -1;
                v.date = false;
                const TPrep& call = *PrepList[static_cast<size_t>(step->ref)];
                if (call.resultKept) {
                    v.ref = nullptr;
                    v.result = call.resultNumber;
                    v.digits = call.resultForm.digits;
                    v.decimals = call.resultForm.decimals;
                    v.number = call.resultForm.read;
                } else if (ReadPlainNumber(call.result, fmt_.DecimalSeparator, v.number)) {
                    v.ref = &call.result;
                } else {
                    return false;
                }
                break;
            }
            case NumberStep::Abs: {
                // abs of its argument's number (AbsOfOperands)
                NumberValue& x = top[-1];
                if (x.date || !KeepNumber(x, std::fabs(x.number), readBack)) return false;
                break;
            }
            case NumberStep::Iif: {
                // the second or third argument as it stands (IifOfOperands)
                top -= 2;
                NumberValue& condition = top[-1];
                if (condition.date || top[0].date || top[1].date) return false;
                if (condition.Kept() && condition.result == 0) return false;
                const NumberValue& chosen = top[IifTakesSecond(condition.Kept() ? nullptr
                                                               : condition.ref  ? condition.ref
                                                                                : &FlagText(condition.flag))
                                                    ? 0
                                                    : 1];
                condition.number = chosen.number;
                condition.ref = chosen.ref;
                condition.flag = chosen.flag;
                if (chosen.Kept()) {
                    condition.result = chosen.result;
                    condition.digits = chosen.digits;
                    condition.decimals = chosen.decimals;
                }
                break;
            }
            default: {  // Round
                --top;
                NumberValue& x = top[-1];
                if (x.date || top[0].date || !RoundOfValues(x, top[0], readBack)) return false;
                break;
            }
        }
    }
    // the one value left, as the general walk leaves it (no reader of it asks for its variable)
    const NumberValue& v = stack[0];
    if (v.date) return false;  // a date variable's value alone reads as its text
    if (walk.type) ExpressionType = walk.type;
    out.number = v.number;
    out.plain = 1;
    out.var = -1;
    out.pending = v.Kept();
    if (out.pending) {
        out.ref = nullptr;
        out.result = v.result;
        // member by member, as SetValue and KeepOperand read them
        out.form.read = v.number;
        out.form.digits = v.digits;
        out.form.decimals = v.decimals;
    } else {
        out.ref = v.ref ? v.ref : &FlagText(v.flag);
    }
    return true;
}

namespace {

// Whether the steps leave one value, taking only values they pushed, on a stack of NumberWalk's depth.
bool StepsFit(const std::vector<NumberStep>& steps) {
    size_t depth = 0, most = 0;
    for (const NumberStep& step : steps) {
        const size_t takes = step.what > 0                    ? 2
                             : step.what == NumberStep::Abs   ? 1
                             : step.what == NumberStep::Iif   ? 3
                             : step.what == NumberStep::Round ? 2
                                                              : 0;
        if (depth < takes) return false;
        depth = depth - takes + 1;
        most = std::max(most, depth);
    }
    return depth == 1 && most <= NumberWalk::MostValues;
}

}  // namespace

void TEVAL::CompileNumberSteps(TPrep& entry) const {
    NumberWalk& walk = entry.walk;
    walk.steps.clear();
    walk.steps.reserve(entry.OrgList.size());
    walk.dec = fmt_.DecimalSeparator;
    char opType = 's';
    walk.type = 0;  // no variable or operator: the walk leaves ExpressionType as it is
    for (size_t i = 0; i < entry.OrgList.size(); ++i) {
        const char kind = entry.TypeString[i];
        NumberStep step;
        if (kind == 'o') {
            step.what = entry.OrgList[i][0];
            step.mode = opType;
            walk.type = opType;
        } else if (kind == 'v') {
            step.what = NumberStep::Variable;
            step.ref = entry.Ref[i];
            step.mode = VarTypeStr[static_cast<size_t>(step.ref)];
            walk.type = step.mode;
        } else if (entry.Ref[i] >= 0) {
            step.what = NumberStep::Call;
            step.ref = entry.Ref[i];
        } else {
            step.what = NumberStep::Constant;
            if (ReadPlainNumber(entry.OrgList[i], walk.dec, step.number)) step.text = &entry.OrgList[i];
        }
        const char type = kind == 'v' ? step.mode : kind == 'o' ? 'v' : entry.ExprTypeList[i];
        if (type != 'v') opType = type;
        walk.steps.push_back(step);
    }
    // the tokens of an entry on numbers put every operator on numbers or dates (MarkNumbersOnly)
    walk.runs = entry.onNumbers && StepsFit(walk.steps);
}

void TEVAL::FoldHandle(int handle) {
    TPrep& first = *PrepList[static_cast<size_t>(handle)];
    NumberWalk& walk = first.folded;
    walk.steps.clear();
    walk.dec = fmt_.DecimalSeparator;
    walk.runs = false;
    walk.type = 0;
    const int n = static_cast<int>(PrepList.size());
    int end = handle + 1;
    while (end < n && PrepList[static_cast<size_t>(end)]->num == handle) ++end;
    TPrep& last = *PrepList[static_cast<size_t>(end - 1)];
    if (last.OwnCall || last.FCall || last.operandArgOf >= 0) return;
    int entries = 0;
    if (!AppendFolded(handle, last, walk.steps, entries, 0) || entries != end - handle ||
        !StepsFit(walk.steps))
        return;
    // The type letter the general walk of the handle leaves, from the last of its entries to set one: a
    // call its own, an entry of one token its variable's (a number's or a call's result sets none), any
    // other entry its walk's.
    for (int pos = handle; pos < end; ++pos) {
        const TPrep& e = *PrepList[static_cast<size_t>(pos)];
        if (e.OwnCall)
            walk.type = e.OwnCall->FType;
        else if (e.OrgList.size() > 1 && e.walk.type)
            walk.type = e.walk.type;
        else if (e.OrgList.size() == 1 && e.TypeString[0] == 'v')
            walk.type = VarTypeStr[static_cast<size_t>(e.Ref[0])];
    }
    walk.runs = true;
}

bool TEVAL::AppendFolded(int handle, TPrep& e, std::vector<NumberStep>& to, int& entries, int level) {
    // calls nested deeper than the walk's stack is deep are left to the general walk: the making of a
    // walk stays shallow
    if (!e.onNumbers || level > static_cast<int>(NumberWalk::MostValues)) return false;
    if (e.walk.dec != fmt_.DecimalSeparator) CompileNumberSteps(e);
    if (!e.walk.runs) return false;
    ++entries;
    for (const NumberStep& step : e.walk.steps) {
        if (step.what != NumberStep::Call) {
            to.push_back(step);
            continue;
        }
        const TPrep& call = *PrepList[static_cast<size_t>(step.ref)];
        NumberStep folded;
        if (call.onOperands == AbsOfOperands)
            folded.what = NumberStep::Abs;
        else if (call.onOperands == IifOfOperands)
            folded.what = NumberStep::Iif;
        else if (call.onOperands == RoundOfOperands)
            folded.what = NumberStep::Round;
        else
            return false;
        ++entries;
        // its arguments' steps in their order, then its own
        for (int k = 1; k <= MaxFncParams; ++k) {
            if (!(call.operandArgs & (1u << k))) continue;
            TPrep* argument = nullptr;
            for (int a = handle; a < step.ref && !argument; ++a) {
                TPrep& candidate = *PrepList[static_cast<size_t>(a)];
                if (candidate.operandArgOf == step.ref && candidate.pIndex == k) argument = &candidate;
            }
            if (!argument || !AppendFolded(handle, *argument, to, entries, level + 1)) return false;
        }
        to.push_back(folded);
    }
    return true;
}

std::string TEVAL::ApplyOperator(std::string Left, std::string Right, char Operator, char Type) {
    ExpressionType = Type;
    char t = Type == 's' ? 'c' : Type;
    if (IsBlankMark(Left)) Left.clear();
    if (IsBlankMark(Right)) Right.clear();
    const auto isNull = IsNullText;
    switch (t) {
        case 'n':
            if (Left.empty() || isNull(Left)) Left = "0";
            if (Right.empty() || isNull(Right)) Right = "0";
            break;
        case 'c':
        case 't':
            if (isNull(Left)) Left.clear();
            if (isNull(Right)) Right.clear();
            break;
        case 'd': {
            const std::string sep(1, gf().ShortDateFormat.DateSeparator);
            const std::string mask = sep + "  " + sep;
            auto fix = [&](std::string& side) {
                const std::string trimmed = Trim(side);
                if (side.empty() || SameText(trimmed, "null") || trimmed == mask) side = gf().DummyDate;
            };
            fix(Left);
            fix(Right);
            break;
        }
        default:
            return {};
    }
    const TFormatSettings& fs = fmt_;
    auto Val = [this](const std::string& operand) { return ReadOperand(operand); };
    auto FloatToStr = [](double value, const TFormatSettings& settings) {
        return WriteNumber(value, settings);
    };
    auto flag = [](bool holds) { return std::string(1, holds ? '1' : '0'); };
    auto both1 = [&] { return flag(IsOne(Left) && IsOne(Right)); };
    auto either1 = [&] { return flag(IsOne(Left) || IsOne(Right)); };
    switch (t) {
        case 'n':
            switch (Operator) {
                case '+': return FloatToStr(Val(Left) + Val(Right), fs);
                case '-': return FloatToStr(Val(Left) - Val(Right), fs);
                case '*': return FloatToStr(Val(Left) * Val(Right), fs);
                case '/': {
                    double divisor = 0;
                    if (!ReadPlainNumber(Right, fs.DecimalSeparator, divisor)) divisor = StrToFloat(Right, fs);
                    if (divisor == 0) return "0";
                    return FloatToStr(Val(Left) / divisor, fs);
                }
                case '>': return flag(Val(Left) > Val(Right));
                case '<': return flag(Val(Left) < Val(Right));
                case '=': return flag(Val(Left) == Val(Right));
                case '#': return flag(Val(Left) != Val(Right));
                case '&': return both1();
                case '|': return either1();
                default: return {};
            }
        case 'c':
        case 't':
            switch (Operator) {
                case '+': return Left + Right;
                case '=': return flag(Left == Right);
                case '#': return flag(Left != Right);
                case '$': return flag(!Left.empty() && Right.find(Left) != std::string::npos);
                case '>': return t == 'c' ? flag(Left.compare(Right) > 0) : std::string();
                case '<': return t == 'c' ? flag(Left.compare(Right) < 0) : std::string();
                case '&': return t == 'c' ? both1() : std::string();
                case '|': return either1();
                default: return {};
            }
        case 'd':
            switch (Operator) {
                case '+': return FloatToStr(StrToDate(Left, fs) + StrToDate(Right, fs), fs);
                case '-': return FloatToStr(StrToDate(Left, fs) - StrToDate(Right, fs), fs);
                case '>': return flag(StrToDate(Left, fs) > StrToDate(Right, fs));
                case '<': return flag(StrToDate(Left, fs) < StrToDate(Right, fs));
                case '=': return flag(Left == Right);
                case '#': return flag(Left != Right);
                case '&': return both1();
                case '|': return either1();
                default: return {};
            }
        default:
            return {};
    }
}

// ====================================================================== prepared expressions

int TEVAL::Prepare(const std::string& Expr) {
    const int handle = static_cast<int>(PrepList.size());
    bool ok = false;
    std::exception_ptr refusal;
    {
        ModeGuard mode(CallType, 'p');
        Prepnum = handle;
        prep = nullptr;
        ScopeExit dropOnFailure([&] {  // a failure other than a refusal leaves no half-built preparation
            PrepList.resize(handle);
            prep = nullptr;
        });
        try {
            ok = Evaluate(Expr);
            if (!ok)
                refusal = std::make_exception_ptr(
                    EParserError(ErrorMsg.empty() ? "Invalid expression \"" + Trim(Expr) + "\"" : ErrorMsg));
        } catch (const EExpressionError&) {
            refusal = std::current_exception();
        }
        dropOnFailure.Release();
        prep = nullptr;
    }
    if (!ok) {
        // A half-built preparation is dropped; the handle stands for the refusal, which every evaluation
        // of it raises, so that no host takes the expression for one that gives no value.
        PrepList.resize(handle);
        auto entry = std::make_unique<TPrep>();
        entry->num = handle;
        entry->refused = refusal;
        PrepList.push_back(std::move(entry));
        return handle;
    }
    PrepList[handle]->source = Expression;
    ResolveCalls(handle);
    return handle;
}

int TEVAL::PrepareOwned(const std::string& Expr, const std::string& owner) {
    const int handle = Prepare(Expr);
    PrepList[handle]->owner = owner;
    std::exception_ptr& refused = PrepList[handle]->refused;
    if (!refused) return handle;
    try {
        std::rethrow_exception(refused);
    } catch (const EExpressionError& e) {
        refused = std::make_exception_ptr(EExpressionError(e, owner));
    } catch (const std::exception& e) {
        refused = std::make_exception_ptr(EParserError(owner + ": " + e.what()));
    }
    return handle;
}

void TEVAL::WriteKeptValue() const {
    // WriteNumberTo, its parts inline (always): no call of its own
    if (valueForm_.decimals < 0)
        formula_numbers::WriteWholeTo(FValue, valueNumber_);
    else
        formula_numbers::WriteDigitsTo(FValue, valueForm_.digits, valueForm_.decimals, valueNumber_ < 0,
                                       fmt_.DecimalSeparator);
    valueKept_ = false;
}

inline void TEVAL::SetValue(Operand& o) {
    if (o.pending) {
        valueKept_ = true;
        valueNumber_ = o.result;
        // member by member: the walk has just stored them so, and a load of two stores at once waits for
        // both to reach the cache
        valueForm_.read = o.form.read;
        valueForm_.digits = o.form.digits;
        valueForm_.decimals = o.form.decimals;
    } else {
        TakeTextTo(o, FValue);
    }
}

// Inlined into EvalPrepared, its one caller: a call and a frame less for each run of the general walk.
[[gnu::always_inline]] inline void TEVAL::RunPrepared(int handle, bool numbersTried) {
    // The value is that of the call entry that ended the walk (lastCall), else that of the expression
    // entry walked last: the handle's last entry writes FValue in place (lastInPlace), another one `last`.
    const TPrep* lastCall = nullptr;
    std::string last;
    bool lastInPlace = false;
    {
        ModeGuard mode(CallType, 'e');
        DynamicCompute = false;
        ExpressionType = 'v';
        if (PrepList[handle]->boundVars != static_cast<int>(Varlist.size())) BindLateVariables(handle);
        const int n = static_cast<int>(PrepList.size());
        for (int pos = handle; pos < n && PrepList[pos]->num == handle; ++pos) {
            TPrep& e = *PrepList[pos];
            if (e.OwnCall) {
                RunCallEntry(e);
                lastCall = &e;
                if (e.isEval) break;
            } else {
                lastCall = nullptr;
                if (e.operandArgOf >= 0) {
                    // an argument of a call whose routine works on operands: left as it stands (a traced
                    // run writes it, as the call's text path reads it)
                    TPrep& call = *PrepList[e.operandArgOf];
                    const unsigned bit = 1u << e.pIndex;
                    const bool onNumbers = !tracing_ && e.onNumbers;
                    if (onNumbers && EvalPrepNumbers(e, call.kept[e.pIndex])) {
                        call.keptArgs |= bit;
                        continue;
                    }
                    Operand* o = EvalPrepOperands(e, !onNumbers);
                    if (!tracing_ && o) {
                        KeepOperand(call.kept[e.pIndex], *o);
                        call.keptArgs |= bit;
                    } else {
                        call.keptArgs &= ~bit;
                        e.FCall->FParam[e.pIndex] = o ? TakeText(*o) : std::string();
                    }
                } else if (e.FCall) {
                    e.FCall->FParam[e.pIndex] = EvalPrepPostfix(e);
                } else if (pos + 1 == n || PrepList[pos + 1]->num != handle) {
                    // the value of the whole expression, written in place
                    lastInPlace = true;
                    if (e.TypeString.size() == 1 && e.TypeString[0] == 'u' && e.Ref[0] >= 0) {
                        // the one token is a call's result: the value is that result as it stands
                        const TPrep& call = *PrepList[e.Ref[0]];
                        if (call.resultKept) {
                            valueKept_ = true;
                            valueNumber_ = call.resultNumber;
                            valueForm_ = call.resultForm;
                        } else {
                            FValue = call.result;
                        }
                        continue;
                    }
                    Operand* o = EvalPrepOperands(e, !(numbersTried && pos == handle), true);
                    if (!o)
                        FValue.clear();
                    else
                        SetValue(*o);
                } else {
                    last = EvalPrepPostfix(e);
                }
            }
        }
    }
    if (lastCall) {
        if (lastCall->resultKept) {
            valueKept_ = true;
            valueNumber_ = lastCall->resultNumber;
            valueForm_ = lastCall->resultForm;
        } else {
            FValue = lastCall->result;
        }
    } else if (!lastInPlace) {
        FValue = std::move(last);
    }
    if (DynamicCompute) {
        const std::string expr = ValueText();
        Evaluate(expr);
    } else if (!valueKept_ && IsBlankMark(FValue)) {
        FValue.clear();
    }
}

// FValue keeps its text until the run's value replaces it, so that a value written as text again and
// again is written in the buffer and length it has (a run that fails leaves it empty).
bool TEVAL::EvalPrepared(int handle) {
    valueKept_ = false;
    if (handle < 0 || handle >= static_cast<int>(PrepList.size())) {
        FValue.clear();
        return false;
    }
    TPrep& first = *PrepList[handle];
    try {
        if (first.refused) std::rethrow_exception(first.refused);
        CheckFmt();
        tracing_ = Tracing();
        bool numbersTried = false;
        const bool bound = first.boundVars == static_cast<int>(Varlist.size());
        if (!tracing_ && bound) {
            if (first.folded.dec != fmt_.DecimalSeparator) FoldHandle(handle);
            if (first.folded.runs) {
                // one expression entry of numbers or dates, or one with abs, iif and Round folded in: the
                // walk on numbers of the whole handle, without the loop over entries (no call runs, so
                // nothing sets DynamicCompute)
                DynamicCompute = false;
                ExpressionType = 'v';
                CallType = 'n';
                Operand& o = operands_[0];
                if (WalkNumbers(first.folded, o, true)) {
                    depth_ = 1;
                    SetValue(o);
                    if (!valueKept_ && IsBlankMark(FValue)) FValue.clear();
                    return true;
                }
                // a handle of one entry: its walk on numbers is the one just tried
                numbersTried = true;
            }
        }
        RunPrepared(handle, numbersTried);
        return true;
    } catch (const EExpressionError& e) {
        // a run that fails leaves no value; a refusal met at run time names what the expression belongs
        // to, as a refused preparation does
        FValue.clear();
        valueKept_ = false;
        if (first.owner.empty() || !e.Owner.empty()) throw;
        throw EExpressionError(e, first.owner);
    } catch (...) {
        FValue.clear();
        valueKept_ = false;
        throw;
    }
}

[[gnu::always_inline]] inline void TEVAL::RunCall(TPrep& e) {
    TFunctions& f = *e.OwnCall;
    e.result.clear();
    e.resultKept = false;
    if (e.keptArgs != 0) {
        const unsigned kept = e.keptArgs;
        e.keptArgs = 0;
        if (kept == e.operandArgs && e.onOperands(*this, e)) {
            ExpressionType = f.FType;
            return;
        }
        // declined: the routine works on the texts
        for (int k = 1; k <= MaxFncParams; ++k)
            if (kept & (1u << k)) f.FParam[k] = TakeText(e.kept[k]);
    }
    // The argument slots are filled again by their entries before every call, so the call works on
    // them in place.
    if (e.resolved)
        RunRoutine(f.Fname, e.routine, f.FParam, e.result);
    else
        CallFunction(f.Fname, f.FParam, f.FParamCount, e.result);
    if (tracing_) Trace("   Result of " + f.Fname + " = " + e.result);
    ExpressionType = f.FType;
}

void TEVAL::RunCallEntry(TPrep& e) {
    try {
        RunCall(e);
    } catch (const ENumberOutOfRange& x) {
        RefuseNumber(PrepList[static_cast<size_t>(e.num)]->source, e.OwnCall->pos, x);
    }
}

void TEVAL::KeepOperand(Operand& to, Operand& from) {
    to.ref = from.ref;
    to.pending = from.pending;
    to.result = from.result;
    to.form = from.form;
    to.number = from.number;
    to.plain = from.plain;
    to.var = from.var;
    if (!from.ref && !from.pending) to.own = std::move(from.own);
}

void TEVAL::SetCallNumber(TPrep& call, double v) const {
    call.resultKept = CanKeepNumber(v, call.resultForm);
    if (call.resultKept)
        call.resultNumber = v;
    else
        call.result = WriteNumber(v, fmt_);
}

const std::string& TEVAL::OperandText(const Operand& o, std::string& scratch) const {
    if (o.pending) {
        formula_numbers::WriteNumberTo(scratch, o.result, o.form, fmt_);
        return scratch;
    }
    return o.ref ? *o.ref : o.own;
}

void TEVAL::BindLateVariables(int handle) {
    TPrep& first = *PrepList[handle];
    const int count = static_cast<int>(Varlist.size());
    if (first.boundVars == count) return;
    first.boundVars = count;
    const int n = static_cast<int>(PrepList.size());
    for (int pos = handle; pos < n && PrepList[pos]->num == handle; ++pos) {
        TPrep& e = *PrepList[pos];
        if (e.OwnCall) continue;
        for (size_t i = 0; i < e.OrgList.size(); ++i) {
            if (e.TypeString[i] != 'u' || e.Ref[i] >= 0) continue;
            const int v = FindVar(LowerCase(e.OrgList[i]));
            if (v < 0) continue;
            e.OrgList[i] = std::to_string(v);
            e.TypeString[i] = 'v';
            e.ExprTypeList[i] = VarTypeStr[v];
            e.Ref[i] = v;
        }
        MarkNumbersOnly(e);
    }
    first.folded.dec = 0;  // made again at the next run
}

bool TEVAL::IsFunctionUsed(const std::string& s) const {
    const std::string name = LowerCase(s);
    for (const auto& p : PrepList)
        if (p->OwnCall && p->OwnCall->Fname == name) return true;
    return false;
}

std::string TEVAL::Eval(const std::string& Expr) {
    DynamicCompute = true;
    return Expr;
}

bool TEVAL::Tracing() const {
    return TracesSomewhere(gf().DoDebug.get());
}

double TEVAL::ReadOperand(const std::string& text) {
    double v = 0;
    if (ReadPlainNumber(text, fmt_.DecimalSeparator, v)) return v;
    return Val(text);
}
