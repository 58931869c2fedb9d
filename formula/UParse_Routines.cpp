// Text, number and date routines, amounts in words, number and calendar functions, cipher, cache and
// list position.
#include "formula/UParse.h"

#include <cmath>

#include "formula/NumberText.h"
#include "foundation/uAES.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Hash.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

// ====================================================================== text

std::string TEVAL::Upper(const std::string& Str) const {
    return UpperCase(Str);
}

std::string TEVAL::Lower(const std::string& Str) const {
    return LowerCase(Str);
}

// Positions count UTF-8 characters from 1, and a start below 1 is taken as 1 without shortening
// the count: start 0 and count 3 on "abcdef" give "abc". The word "null" in any case counts as
// empty text.
std::string TEVAL::SubStr(const std::string& S, int Sposn, int Num) const {
    const std::string s = LowerCase(S) == "null" ? std::string() : S;
    if (Num <= 0) return {};
    return Utf8Copy(s, Sposn < 1 ? 1 : Sposn, Num);
}

// Inserts Str2 before character P of Str1: "abcd", "X" and 3 give "abXcd". A position of 1 or less
// puts it in front. A position past the last character, or an empty Str2, answers empty text and
// not Str1.
std::string TEVAL::Stuff(const std::string& Str1, const std::string& Str2, int P) {
    Trace("   Executing Stuff()");
    Trace("   Parameters :");
    Trace("   Param 1 - " + Str1);
    Trace("   Param 2 - " + Str2);
    if (P <= Utf8Length(Str1) && !Str2.empty()) {
        if (P <= 1) return Str2 + Str1;
        return Utf8Copy(Str1, 1, P - 1) + Str2 + Utf8Copy(Str1, P);
    }
    Trace("   Position is out of focus or Param 2 is empty.");
    return {};
}

// Width counts characters, not bytes. Text that is already wide enough comes back whole, never
// cut, and a zero pad character means a blank. Rpad keeps the same rules on the other side.
std::string TEVAL::Lpad(const std::string& str, int Width, char padChar) const {
    const int len = Utf8Length(str);
    if (len >= Width) return str;
    return std::string(Width - len, padChar == '\0' ? ' ' : padChar) + str;
}

std::string TEVAL::Rpad(const std::string& str, int Width, char padChar) const {
    const int len = Utf8Length(str);
    if (len >= Width) return str;
    return str + std::string(Width - len, padChar == '\0' ? ' ' : padChar);
}

// Collects the accepted characters from the whole text, so digits separated by words run together.
// ExtractNum, in contrast, stops at the end of the first run.
std::string TEVAL::GetNumber(const std::string& s) const {
    std::string out;
    out.reserve(s.size());
    for (char c : s)
        if (IsNumberChar(static_cast<unsigned char>(c))) out += c;
    return out;
}

// True exactly when GetNumber would return the text unchanged, which includes empty text.
bool TEVAL::KeepsNumber(std::string_view s) const {
    for (char c : s)
        if (!IsNumberChar(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string TEVAL::FindAndReplace(const std::string& Source, const std::string& Find,
                                  const std::string& Replace) const {
    if (Find.empty()) return Source;
    return StringReplace(Source, Find, Replace, rfReplaceAll);
}

// Takes the first unbroken run of digits, minus signs and decimal separator characters. A minus
// counts anywhere in it: "A-12 kg 3" gives "-12", and "2020-01" comes back whole.
std::string TEVAL::ExtractNum(const std::string& Text) const {
    const std::string& dec = gf().LocDecimalSeparator;
    std::string out;
    for (char c : Text) {
        const bool take = (c >= '0' && c <= '9') || c == '-' || (!dec.empty() && dec.find(c) != std::string::npos);
        if (take)
            out += c;
        else if (!out.empty())
            break;
    }
    return out;
}

// Removes inner blanks as well as outer ones; tabs and line ends stay.
std::string TEVAL::TrimSpace(const std::string& Text) const {
    std::string out;
    for (char c : Text)
        if (c != ' ') out += c;
    return out;
}

std::string TEVAL::ConvertMd5(const std::string& Text) const {
    return MD5Hex(Text);
}

int TEVAL::GetLength(const std::string& Text) const {
    return Utf8Length(Text);
}

// ====================================================================== numbers

std::string TEVAL::AbsText(const std::string& Text) const {
    const TFormatSettings& fs = const_cast<TEVAL&>(*this).Fmt();
    double v = 0;
    // Text that ReadPlainNumber does not take goes through the general conversion, which throws if
    // it is no number either.
    if (!formula_numbers::ReadPlainNumber(Text, fs.DecimalSeparator, v)) v = StrToFloat(Trim(Text), fs);
    return formula_numbers::WriteNumber(std::fabs(v), fs);
}

// The answer is text with at most four decimals of precision. An error while computing is logged
// and answered as "0", but a result that is too large throws to the caller, because that check
// stands outside the try block.
std::string TEVAL::EvaluatePower(double Base, double Exponent) {
    double v = 0;
    try {
        // Tested first, so 0 to the power 0 is 1.
        if (Exponent == 0) {
            v = 1;
        } else if (Base == 0 && Exponent > 0) {
            // Whole exponents are multiplied out, which lets a negative base work: -2 to the power
            // 3 is -8. The limit of a million bounds the loop; larger exponents go through the
            // logarithm.
            v = 0;
        } else if (Exponent == std::trunc(Exponent) && std::fabs(Exponent) <= 1e6) {
            const int64_t n = static_cast<int64_t>(std::fabs(Exponent));
            v = 1;
            for (int64_t i = 0; i < n; ++i) v *= Base;
            // 2 to the power -2 is 1 / 4 = 0.25. A zero base gives infinity here, which the finite
            // check below refuses.
            if (Exponent < 0) v = 1 / v;
        } else {
            // A negative base has no real logarithm. The throw lands in the handler below, so the
            // answer is "0".
            if (Base < 0) throw Exception("Invalid floating point operation");
            v = std::exp(Exponent * std::log(Base));
        }
    } catch (const std::exception& e) {
        ErrorLog("EvaluatePower", e.what());
        return "0";
    }
    // A power beyond the fixed-point form has no text of it: it is refused rather than taken as 0.
    const double scaled = v * 10000;
    // 9.2e18 lies just under the largest int64_t, so the scaled value fits; results up to about
    // 9.2e14 pass.
    if (!std::isfinite(scaled) || std::fabs(scaled) > 9.2e18)
        throw ENumberOutOfRange("is too large for its four decimals");
    // The qualifier is needed: a plain Round would find the member function of this class, which
    // takes two arguments.
    return CurrToStr(Currency::FromScaled(platform::Round(scaled)), Fmt());
}

// Works in whole hundredths and moves the amount to a multiple of RV hundredths. 12.25 with RV 10
// is 1225, rest 5, half 5, so it goes up to 12.30; 12.25 with RV 100 has rest 25, under 50, and
// goes down to 12.00.
double TEVAL::Rnd(double Frm, int RV) const {
    // The whole-number division below is undefined for a zero divisor.
    if (RV == 0) throw Exception("Floating point division by zero");
    const int64_t a = Trunc(Frm * 100);
    const int64_t half = RV / 2;
    const int64_t rest = a - RV * (a / RV);
    if (rest == 0) return a / 100.0;
    if (rest >= half) return (a + RV - rest) / 100.0;
    return (a - rest) / 100.0;
}

double TEVAL::Round(double Num, int D) const {
    return gf().RealRound(Num, D);
}

std::string TEVAL::IIF(bool BoolExpression, const std::string& True_Res, const std::string& False_Res) const {
    return BoolExpression ? True_Res : False_Res;
}

std::string TEVAL::Str(double Num) const {
    return formula_numbers::WriteNumber(Num, const_cast<TEVAL&>(*this).Fmt());
}

// Reads an amount as people write it: with a decimal point and comma grouping, "1,234.50 Dr" gives
// 1234.5. Text that still cannot be read is logged and counts as 0, so the caller sees no
// exception.
double TEVAL::Val(const std::string& StrNum) {
    const TFormatSettings& fs = Fmt();
    const std::string& thousands = gf().LocThousandSeparator;
    std::string s;
    if (!thousands.empty() && StrNum.find_first_of(thousands) != std::string::npos)
        s = gf().RemoveCommas(StrNum);
    else
        s = StrNum;
    if (s.empty()) return 0;
    // Drops the first and the last character, whatever the last one is; a lone bracket becomes
    // empty text.
    if (s[0] == '(') s = s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string();
    const size_t blank = s.find(' ');
    // Everything from the first blank on is cut, such as a unit or a debit mark.
    if (blank != std::string::npos) s.resize(blank);
    double v = 0;
    if (TryStrToFloat(s, v, fs)) return v;
    try {
        return StrToFloat(Trim(s), fs);
    } catch (const std::exception& e) {
        ErrorLog("Val", e.what());
        return 0;
    }
}

// ====================================================================== dates

std::string TEVAL::DTOC(double PDate) {
    try {
        return DateToStr(PDate, Fmt());
    } catch (const std::exception& e) {
        ErrorLog("DTOC", e.what());
        return {};
    }
}

// Gives the short month name and the year, such as "Mar 2024". A date that cannot be formatted is
// logged and gives empty text.
std::string TEVAL::MandY(double PDateTime) {
    try {
        return FormatDateTime("mmm yyyy", PDateTime, Fmt());
    } catch (const std::exception& e) {
        ErrorLog("MandY", e.what());
        return {};
    }
}

// Uses the full month name, such as "March 2024". Unlike MandY, a failure answers the text
// "Invalid Date".
std::string TEVAL::CMonthYear(double Dt) {
    try {
        return FormatDateTime("mmmm yyyy", Dt, Fmt());
    } catch (const std::exception& e) {
        ErrorLog("CMonthYear", e.what());
        return "Invalid Date";
    }
}

// Text that is no date is logged and answered with the current moment, including its time of day,
// so a caller cannot tell the failure from the result.
double TEVAL::CTOD(const std::string& PDate) {
    try {
        return StrToDate(Trim(PDate), Fmt());
    } catch (const std::exception& e) {
        ErrorLog("CTOD", e.what());
        return Now();
    }
}

// Dates are day counts with the time of day as the fraction, so adding whole days leaves the time
// as it was.
double TEVAL::AddToDate(double Dt, int count) const {
    return Dt + count;
}

// Counts from D1 to D2, so an earlier D2 gives a negative number. Part days are dropped towards
// zero: 36 hours count as 1. Unreadable dates are logged and give 0.
double TEVAL::DaysElapsed(const std::string& D1, const std::string& D2) {
    try {
        const double b = StrToDateTime(D2, Fmt());
        const double a = StrToDateTime(D1, Fmt());
        return static_cast<double>(Trunc(b - a));
    } catch (const std::exception& e) {
        ErrorLog("DaysElapsed", e.what());
        return 0;
    }
}

// The answer is hours with the minutes as two decimals, not a fraction of an hour: 1 day, 2 hours
// and 5 minutes give 26.05. Seconds are dropped.
double TEVAL::TimeElapsed(const std::string& T1, const std::string& T2) {
    try {
        const double b = StrToDateTime(T2, Fmt());
        const double a = StrToDateTime(T1, Fmt());
        const double diff = b - a;
        const int64_t hours = 24 * Trunc(diff);
        int h = 0, m = 0, s = 0, ms = 0;
        DecodeTime(Frac(diff), h, m, s, ms);
        const std::string text =
            IntToStr(hours + h) + (m >= 10 ? "." : ".0") + IntToStr(m);
        return StrToFloat(text, Fmt());
    } catch (const std::exception& e) {
        ErrorLog("TimeElapsed", e.what());
        return 0;
    }
}

std::string TEVAL::AddToTime(const std::string& /*Timestr*/, double /*AddTime*/) const {
    return {};
}

// Steps month by month and carries the year at each end; only the loop that suits the sign of N
// runs. The day is kept and then fitted to the month: January 31 plus 1 asks for February 31,
// which ValidEncodeDate moves back to the last day of February.
double TEVAL::AddToMonth(double Dt, int N) {
    int y = 0, m = 0, d = 0;
    DecodeDate(Dt, y, m, d);
    for (int i = 0; i < N; ++i) {
        if (m == 12) {
            m = 1;
            ++y;
        } else {
            ++m;
        }
    }
    for (int i = 0; i < -N; ++i) {
        if (m == 1) {
            m = 12;
            --y;
        } else {
            --m;
        }
    }
    return ValidEncodeDate(y, m, d);
}

double TEVAL::LastDayOfMonth(double Dt) const {
    int y = 0, m = 0, d = 0;
    DecodeDate(Dt, y, m, d);
    return EncodeDate(y, m, DaysInAMonth(y, m));
}

// Steps back from a day the month does not have. February 31 in a common year fails for 31, 30 and
// 29, each failure being logged, and succeeds for 28. The last attempt stands outside the try
// block, so a wrong month or year still throws.
double TEVAL::ValidEncodeDate(int y, int m, int d) {
    for (int back = 0; back < 3; ++back) {
        try {
            return EncodeDate(y, m, d - back);
        } catch (const std::exception& e) {
            ErrorLog("ValidEncodeDate", e.what());
        }
    }
    return EncodeDate(y, m, d - 3);
}

// Splits the expression into words and answers those found in varnames, each followed by a comma
// and repeated as often as it occurs: "a+b*a" gives "a,b,a,". It overwrites Expression, StrCount
// and the call stack, so it must not run in the middle of an evaluation that needs them.
std::string TEVAL::VarsUsedInExpr(const std::string& Expr, const TStringList& varnames) {
    DynamicCompute = false;
    Bracket.clear();
    ClearCallStack();
    Expression = Trim(Expr);
    StrCount = 0;
    std::string result, token;
    bool closed = false;
    const size_t n = Expression.size();
    for (size_t i = 0; i <= n; ++i) {
        // One extra pass with a blank closes the last word.
        const char c = i < n ? Expression[i] : ' ';
        ExpStrPos = static_cast<int>(i) + 1;
        if (c == '{') {
            // StrCount is the brace depth. The outermost braces are dropped; inner ones are part
            // of the text.
            if (++StrCount > 1) token += c;
            continue;
        }
        if (c == '}') {
            if (StrCount == 0) throw EParserError("Invalid expression");
            if (--StrCount > 0) token += c;
            // Marks the word as literal text, so "{a}" is not reported even when a variable is
            // called a.
            closed = true;
            continue;
        }
        const bool splits =
            StrCount == 0 && (c == ' ' || c == '(' || c == ')' || c == ',' || std::string("#$&*+-/<=>|").find(c) != std::string::npos);
        if (splits) {
            if (!closed && varnames.IndexOf(token) >= 0) result += token + ",";
            closed = false;
            token.clear();
            continue;
        }
        token += c;
    }
    return result;
}

// ====================================================================== amounts in words

namespace {

// Indexed by the number itself. Each word carries its own trailing blank so that words can simply
// be joined; zero has no word.
const char* const Units[] = {"",         "One ",      "Two ",       "Three ",    "Four ",
                             "Five ",    "Six ",      "Seven ",     "Eight ",    "Nine ",
                             "Ten ",     "Eleven ",   "Twelve ",    "Thirteen ", "Fourteen ",
                             "Fifteen ", "Sixteen ",  "Seventeen ", "Eighteen ", "Nineteen "};
const char* const Tens[] = {"",       "Ten ",   "Twenty ", "Thirty ", "Forty ",
                            "Fifty ", "Sixty ", "Seventy ", "Eighty ", "Ninety "};

// The argument counts the digits from the group's first digit to the end. Lakh and Crore come
// without a trailing blank, because LakhWords adds " " or "s " after them.
std::string PlaceName(int digitsLeft) {
    switch (digitsLeft) {
        case 3: return "Hundred ";
        case 4: case 5: return "Thousand ";
        case 6: case 7: return "Lakh";
        case 8: case 9: return "Crore";
        default: return {};
    }
}

}  // namespace

// Reads the digits from the left in Indian grouping: pairs, except for a single hundreds digit.
// "1234567" splits into 12, 34, 5 and 67, giving Twelve Lakhs, Thirty Four Thousand, Five Hundred
// and Sixty Seven. Zero gives empty text.
std::string TEVAL::LakhWords(const std::string& digits) const {
    const int L = static_cast<int>(digits.size());
    // An even number of digits starts with a single digit: "123456" splits into 1, 23, 4 and 56.
    // Two-digit text is the exception and is read as one pair.
    int width = L % 2 == 0 ? 1 : 2;
    int p = 1;
    int e = 0;
    std::string result;
    StrToInt(digits);  // an empty or non-numeric text fails here
    while (p <= L) {
        const int left = L - p + 1;
        int w = width;
        if (left == 3 || L < 2) w = 1;
        else if (L == 2) w = 2;
        const std::string group = Copy(digits, p, w);
        const int n = StrToInt(group);
        std::string words, suffix;
        if (n >= 1 && n <= 19) {
            words = Units[n];
            suffix = n == 1 ? " " : "s ";
        } else if (n >= 20) {
            words = Tens[group[0] - '0'];
            if (group.size() > 1 && group[1] != '0') words += Units[group[1] - '0'];
            suffix = "s ";
        }
        if (!words.empty()) {
            // e holds the position of the last group spoken, so "and" comes only straight after a
            // hundreds digit: 105 has it, 1005 does not. A group of zeros leaves e alone.
            if (e == 3 && !gf().Millions) result += " and ";
            e = left;
            words += PlaceName(left);
            // Only Lakh and Crore take the ending; Hundred and Thousand stay singular.
            if (left > 5) words += suffix;
            result += words;
        }
        p += w;
        width = 2;
    }
    return result;
}

// Splits the amount by powers of a thousand and lets LakhWords speak each part: 1250000 becomes 1
// Million, 250 Thousand and no rest. Groups of zero leave stray blanks, so zero gives blanks and
// not empty text.
std::string TEVAL::MillionWords(const std::string& digits) const {
    Currency v = StrToCurr(digits, FixedFormatSettings());
    // Scaled counts ten-thousandths, so this leaves the whole units.
    int64_t rest = v.Scaled / 10000;
    std::string result;
    struct Scale {
        const char* name;
        int64_t value;
        bool plural;
    };
    static const Scale scales[] = {{"Trillion", 1000000000000LL, true},
                                   {"Billion", 1000000000LL, true},
                                   {"Million", 1000000LL, true},
                                   {"Thousand", 1000LL, false}};
    for (const Scale& s : scales) {
        if (rest > 0) {  // the quotient is above 0, even when its whole part is 0
            const int64_t g = rest / s.value;
            rest -= g * s.value;
            result += " " + LakhWords(IntToStr(g));
            if (g != 0) result += std::string(" ") + s.name + (s.plural && g != 1 ? "s" : " ");
        }
    }
    result += " " + LakhWords(IntToStr(rest));
    return result;
}

// The paise come from the formatted text and the rupees from the number. Apart from doubled
// blanks, 12.50 gives "Rupees Twelve and Paise Fifty only", and 0.50 just "Paise Fifty only". Zero
// gives empty text, without "only".
std::string TEVAL::AmtWord(double Act_Num) {
    const std::string t = Trim(Format("%16.2f", {Act_Num}, Fmt()));
    const std::string& sep = gf().LocDecimalSeparator;
    const size_t at = sep.empty() ? std::string::npos : t.find(sep);
    const std::string fraction = at == std::string::npos ? std::string() : t.substr(at + sep.size(), 2);
    const std::string whole = IntToStr(Trunc(Act_Num));
    const std::string words = gf().Millions ? MillionWords(whole) : LakhWords(whole);
    std::string text;
    // MillionWords answers zero with blanks, so a plain test for empty text would not do.
    if (words.find_first_not_of(' ') != std::string::npos) text = "Rupees " + words;
    const std::string paise = LakhWords(fraction);
    if (!text.empty() && !paise.empty())
        text += " and Paise " + paise;
    else if (text.empty() && !paise.empty())
        text = "Paise " + paise;
    return text.empty() ? text : text + " only";
}

// Works like AmtWord with the caller's currency names and number of decimals. MRep asks for
// millions even where the general setting is for lakhs. With three decimals, 5.125 speaks the
// fraction as 125 sub-units.
std::string TEVAL::CurrAmtWord(double Act_Num, const std::string& CurcyName, const std::string& SubCurcyName,
                               bool MRep, int DecWidth) {
    const std::string t =
        Trim(Format("%16." + Trim(IntToStr(DecWidth)) + "f", {Act_Num}, Fmt()));
    const std::string& sep = gf().LocDecimalSeparator;
    const size_t at = sep.empty() ? std::string::npos : t.find(sep);
    // With no decimals there is no separator; "0" stands in because LakhWords throws on empty
    // text.
    const std::string fraction = at == std::string::npos ? std::string("0") : t.substr(at + sep.size(), DecWidth);
    const std::string whole = IntToStr(Trunc(Act_Num));
    const std::string words = Trim(gf().Millions || MRep ? MillionWords(whole) : LakhWords(whole));
    std::string text;
    if (!words.empty()) text = Trim(CurcyName) + " " + words;
    const std::string sub = Trim(LakhWords(fraction));
    if (!text.empty() && !sub.empty())
        text += " and " + SubCurcyName + " " + sub;
    else if (text.empty() && !sub.empty())
        text = SubCurcyName + " " + sub;
    return text.empty() ? text : text + " only";
}

// ====================================================================== number and calendar

int TEVAL::Days360(double StartDate, double EndDate, const std::string& Method) const {
    // "t" or "true" moves day 31 to 30 at both ends. Otherwise an end on 31 moves only if the
    // start is on 30 or 31. January 15 to March 31 is therefore 75 days in the first case and 76
    // in the second.
    const std::string method = LowerCase(Method);
    int y1, m1, d1, y2, m2, d2;
    DecodeDate(StartDate, y1, m1, d1);
    DecodeDate(EndDate, y2, m2, d2);
    if (method == "t" || method == "true") {
        if (d1 > 30) StartDate -= 1;
        if (d2 > 30) EndDate -= 1;
    } else {
        if (d1 > 30) StartDate -= 1;
        if (d2 == 31 && d1 >= 30) EndDate -= 1;
    }
    // The shifted dates must be split again before the parts are used.
    DecodeDate(StartDate, y1, m1, d1);
    DecodeDate(EndDate, y2, m2, d2);
    return ((y2 - y1) * 12 + (m2 - m1)) * 30 + (d2 - d1);
}

// Counts both end dates and leaves out days 1 and 7, Sunday and Saturday. Monday to the next
// Monday is 6. Holidays is subtracted as it stands, so it should count only those that fall on
// working days.
int TEVAL::NetWorkDays(double StartDate, double EndDate, int Holidays, const std::string& /*Method*/) const {
    int count = 0;
    while (StartDate <= EndDate) {
        const int dow = DayOfWeek(StartDate);
        if (dow != 1 && dow != 7) ++count;
        StartDate += 1;
    }
    return count - Holidays;
}

// The result takes the sign of a: -7 and 3 give -1.
int TEVAL::Modulus(int a, int b) const {
    if (b == 0) throw Exception("Division by zero");
    return a % b;
}

int TEVAL::QopCeil(double val) const {
    return static_cast<int>(Ceil(val));
}

int TEVAL::QopFloor(double val) const {
    return static_cast<int>(Floor(val));
}

bool TEVAL::Isnumeral(const std::string& s) const {
    for (char c : s)
        if (!IsNumberChar(static_cast<unsigned char>(c))) return false;
    return true;
}

// ====================================================================== cipher, cache, list position

std::string TEVAL::ResolveVarArg(const std::string& arg) {
    // A leading colon means the value of that variable; other text is used literally.
    if (!arg.empty() && arg[0] == ':') return GetVarValue(arg.substr(1));
    return arg;
}

std::string TEVAL::EncryptStr(const std::string& text) {
    return gf().EncryptStr(ResolveVarArg(text));
}

std::string TEVAL::DecryptStr(const std::string& text) {
    return gf().DecryptStr(ResolveVarArg(text));
}

void TEVAL::SetToRedis(const std::string& host, const std::string& key, const std::string& value,
                       const std::string& password, int timeout) {
    gf().SetValuesToRedis(host, key, value, password, timeout);
}

void TEVAL::SetToRedisConn(const std::string& host, const std::string& key, const std::string& value) {
    gf().SetValuesToRedisConn(host, key, value);
}

std::string TEVAL::GetFromRedis(const std::string& host, const std::string& key, const std::string& password) {
    return gf().GetValuesFromRedis(host, key, password);
}

std::string TEVAL::GetFromRedisConn(const std::string& host, const std::string& key) {
    return gf().GetValuesFromRedisConn(host, key);
}

// Answers the position from 0 as text, or "-1" if the item is missing or the list is blank. The
// comparison respects case. Only the first character of the separator counts, and a blank one
// means a comma.
std::string TEVAL::StringPos(const std::string& item, const std::string& list, const std::string& separator) const {
    if (Trim(list).empty()) return "-1";
    TStringList items;
    const std::string sep = Trim(separator);
    items.SetDelimiter(sep.empty() ? ',' : separator[0]);
    items.SetQuoteChar('"');
    // With strict mode off, blanks outside double quotes divide items as well.
    items.SetStrictDelimiter(false);
    items.SetDelimitedText(list);
    for (int i = 0; i < items.Count(); ++i)
        if (items[i] == item) return IntToStr(i);
    return "-1";
}
