// Session object: names, variables, statuses and types; pick-list modes, field type letters, cache stubs,
// digit scrambling and report colours.
#include "foundation/uGeneralFunctions.h"

#include <cstdlib>

#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;
using FT = platform::TFieldType;

namespace {

const char* const kSysVars =
    ";username;recordid;finyrst;finyred;afinyrst;afinyred;usergroup;usergroupno;activerow;_maincurr;rolename;"
    "responsibilities;siteno;wf_applevel;wf_status;wf_maxlevel;qop_language;qop_timezone;qop_service;"
    "qop_apipath;qop_appschema;qop_devschema;";

const char* const kAlphaNumeric = "abcdefghijklmnopqrstuvwxyz0123456789_ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool OnlyFrom(const std::string& s, const std::string& allowed) {
    return s.find_first_not_of(allowed) == std::string::npos;
}

// Digits behind the password scrambling; a setting, with the delivered digits as the default.
std::string ScrambleDigits() {
    const char* env = std::getenv("QO_PASSWORD_SCRAMBLE_DIGITS");
    std::string digits = env && *env ? env : "73190425586214";
    if (digits.size() != 14 || digits.find_first_not_of("0123456789") != std::string::npos)
        digits = "73190425586214";
    return digits;
}

// The key digit text: sums, a product and a copy of the digit groups, followed by its own length.
std::string ScrambleKeyText() {
    const std::string c = ScrambleDigits();
    const long long a = std::stoll(c.substr(0, 2));
    const long long b = std::stoll(c.substr(2, 4));
    const long long d = std::stoll(c.substr(6, 4));
    const long long e = std::stoll(c.substr(10, 4));
    std::string text = std::to_string(a + b) + std::to_string(d + e) + std::to_string(b * d) + c.substr(2, 8);
    std::string len = std::to_string(text.size());
    return text + std::string(len.size() < 4 ? 4 - len.size() : 0, '0') + len;
}

std::string FourDigits(int v) {
    std::string s = std::to_string(v);
    return s.size() < 4 ? std::string(4 - s.size(), '0') + s : s;
}

}  // namespace

bool TGeneralFunctions::IsSysVar(const std::string& S) const {
    return std::string(kSysVars).find(";" + LowerCase(S) + ";") != std::string::npos;
}

bool TGeneralFunctions::IsAppVar(const std::string& S) const {
    if (!AppVars) return true;
    return AppVars->IndexOfName(S) >= 0;
}

std::string TGeneralFunctions::GetWFString(int stint) const {
    switch (stint) {
        case 0:
            return "Created";
        case 1:
            return "Approved";
        case 2:
            return "Review";
        case 3:
            return "Return";
        case 4:
            return "Approve";
        case 5:
            return "Rejected";
        case 9:
            return "Orphan";
        default:
            return std::string();
    }
}

int TGeneralFunctions::GetWFInt(const std::string& stat) const {
    const std::string s = LowerCase(stat);
    if (s == "created") return 0;
    if (s == "approved") return 1;
    if (s == "review") return 2;
    if (s == "return") return 3;
    if (s == "approve") return 4;
    if (s == "rejected" || s == "reject") return 5;
    if (s == "orphan") return 9;
    return -2;
}

double TGeneralFunctions::GetNumericVerNo(const std::string& verno) const {
    std::string text;
    for (int i = 1; i <= 4; ++i) text += LeftPad(GetNthString(verno, i, '.'), 2, '0');
    return StrToFloat(text);
}

std::string TGeneralFunctions::GetDataType(TFieldType t) const {
    switch (t) {
        case FT::ftString:
        case FT::ftFixedChar:
        case FT::ftWideString:
            return "Character";
        case FT::ftSmallint:
        case FT::ftInteger:
        case FT::ftWord:
        case FT::ftFloat:
        case FT::ftCurrency:
        case FT::ftBCD:
        case FT::ftBytes:
        case FT::ftVarBytes:
        case FT::ftAutoInc:
        case FT::ftLargeint:
        case FT::ftFMTBcd:
            return "Numeric";
        case FT::ftDate:
        case FT::ftTime:
        case FT::ftDateTime:
        case FT::ftTimeStamp:
            return "Date";
        case FT::ftMemo:
        case FT::ftFmtMemo:
        case FT::ftOraClob:
        case FT::ftWideMemo:
            return "Text";
        case FT::ftBlob:
        case FT::ftGraphic:
        case FT::ftOraBlob:
            return "Image";
        case FT::ftUnknown:
        case FT::ftParadoxOle:
        case FT::ftDBaseOle:
        case FT::ftTypedBinary:
        case FT::ftCursor:
        case FT::ftADT:
        case FT::ftArray:
        case FT::ftReference:
        case FT::ftDataSet:
        case FT::ftVariant:
        case FT::ftInterface:
        case FT::ftIDispatch:
        case FT::ftGuid:
            return "Unknown";
        default:
            return std::string();
    }
}

std::string TGeneralFunctions::GetFieldType(TFieldType t) const {
    switch (t) {
        case FT::ftWideMemo:
            return std::string();  // a wide memo has no letter of its own
        case FT::ftBoolean:
            return "b";
        default:
            break;
    }
    const std::string group = GetDataType(t);
    if (group == "Character") return "c";
    if (group == "Numeric") return "n";
    if (group == "Date") return "d";
    if (group == "Text") return "t";
    if (group == "Image") return "i";
    if (group == "Unknown") return "u";
    return std::string();
}

std::string TGeneralFunctions::isValidName(const std::string& nm) const {
    return isValidName(nm, -1);
}

std::string TGeneralFunctions::isValidName(const std::string& nm, int allowed) const {
    std::string name = nm;
    for (char& c : name)
        if (c == '.') c = 'n';
    if (name.find(' ') != std::string::npos) return "Space not allowed.";
    if (!IsAlphaNumeric(name)) return "Special characters not allowed.";
    if (!name.empty() && name[0] >= '0' && name[0] <= '9') return "Should not begin with number.";
    if (allowed >= 0 && Utf8Length(name) > allowed)
        return "Should not allow more than " + std::to_string(allowed) + " characters";
    return std::string();
}

bool TGeneralFunctions::IsValidEmailid(const std::string& Mailid) const {
    const size_t at = Mailid.find('@');
    if (at == std::string::npos || Mailid.find("..") != std::string::npos) return false;
    const std::string domain = Mailid.substr(at + 1);
    if (domain.size() <= 3 || domain.find('.') == std::string::npos) return false;
    if (domain.front() == '.' || domain.back() == '.' || domain[domain.size() - 2] == '.') return false;
    const std::string allowed = "abcdefghijklmnopqrstuvwxyz0123456789-_.";
    return OnlyFrom(Trim(LowerCase(Mailid.substr(0, at))), allowed) &&
           OnlyFrom(Trim(LowerCase(domain)), allowed);
}

bool TGeneralFunctions::IsAlphaNumeric(const std::string& s) const {
    return OnlyFrom(Trim(s), kAlphaNumeric);
}

bool TGeneralFunctions::IsAlphaNumeric(const std::string& s, const std::string& schar) const {
    return OnlyFrom(Trim(LowerCase(s)), schar);
}

bool TGeneralFunctions::AlphaNumericCheck(const std::string& s) const {
    const std::string t = Trim(LowerCase(s));
    return OnlyFrom(t, "abcdefghijklmnopqrstuvwxyz0123456789_") &&
           t.find_first_of("abcdefghijklmnopqrstuvwxyz_") != std::string::npos &&
           t.find_first_of("0123456789") != std::string::npos;
}

std::string TGeneralFunctions::GetOptionNamePrefix(const std::string& OptionType) const {
    static const struct {
        const char* type;
        const char* prefix;
    } kPrefixes[] = {
        {"fillgrid", "F_B"},    {"search", "S_B"},  {"docopen", "D_C"},  {"bulkpost", "B_P"},
        {"exprset", "E_S"},     {"newform", "N_F"}, {"openform", "O_F"}, {"previewreport", "P_R"},
        {"printreport", "T_R"}, {"params", "P_M"},  {"sendxl", "S_X"},   {"sendword", "S_W"},
        {"sendmail", "S_M"},    {"savexml", "S_L"}, {"savehtml", "S_H"}, {"savecsv", "S_C"},
        {"saveprint", "S_F"},   {"graph", "T_G"},   {"nextview", "N_V"}, {"sort", "S_O"},
        {"filter", "F_I"},      {"group", "G_R"}};
    for (const auto& p : kPrefixes)
        if (OptionType == p.type) return p.prefix;
    return "KMV";
}

int TGeneralFunctions::GetKeyCode(const std::string& KeyString) const {
    const std::string k = LowerCase(Trim(KeyString));
    if (k.size() >= 2 && k[0] == 'f') {
        int n = 0;
        if (TryStrToInt(k.substr(1), n) && std::to_string(n) == k.substr(1) && n >= 2 && n <= 12 && n != 11)
            return 111 + n;
    }
    return 0;
}

int TGeneralFunctions::ConvertCRCNo(int Total) const {
    int result;
    if (Total % 5 == 0)
        result = Total - 5;
    else if (Total % 4 == 0)
        result = Total - 4;
    else if (Total % 3 == 0)
        result = Total - 3;
    else if (Total % 2 == 0)
        result = Total - 2;
    else
        result = Total - 1;
    return result < 0 ? 0 : result;
}

std::string TGeneralFunctions::EncryptPassword(const std::string& Org_Md5_pwd,
                                               const std::string& Access_code) const {
    (void)Access_code;
    return Org_Md5_pwd;
}

// ---------------------------------------------------------------- pick lists

std::string TGeneralFunctions::GetPickListModeValue(TPickListMode plMode) const {
    switch (plMode) {
        case plmStartwith:
            return "s";
        case plmEndsWith:
            return "e";
        default:
            return "c";
    }
}

TPickListMode TGeneralFunctions::GetPickListMode(const std::string& smode) const {
    const std::string m = LowerCase(smode);
    if (m == "s") return plmStartwith;
    if (m == "e") return plmEndsWith;
    return plmAnywhere;
}

std::string TGeneralFunctions::GetPickListModeItem(const std::string& smode) const {
    const std::string m = LowerCase(smode);
    if (m == "s") return "Starts with";
    if (m == "e") return "Ends with";
    return "Contains";
}

std::string TGeneralFunctions::GetSearchValue(TPickListMode plmode, const std::string& SrchVal) const {
    TPickListMode mode = plmode;
    if (mode == plmNone) mode = FormLevelPickListMode;
    if (mode == plmNone) mode = PickListMode;
    if (mode == plmStartwith) return SrchVal + "%";
    if (mode == plmEndsWith) return "%" + SrchVal;
    return "%" + SrchVal + "%";
}

// ---------------------------------------------------------------- key-value cache: no effect in this system

void TGeneralFunctions::SetValuesToRedis(const std::string&, const std::string&, const std::string&,
                                         const std::string&, int) {}
void TGeneralFunctions::SetValuesToRedisConn(const std::string&, const std::string&, const std::string&) {}
std::string TGeneralFunctions::GetValuesFromRedis(const std::string&, const std::string&,
                                                  const std::string&) const {
    return std::string();
}
std::string TGeneralFunctions::GetValuesFromRedisConn(const std::string&, const std::string&) const {
    return std::string();
}
void TGeneralFunctions::DeleteKeyFromRedis(const std::string&, const std::string&, const std::string&) {}
int TGeneralFunctions::GetRedisKeyCount(const std::string&, const std::string&, const std::string&) const {
    return 0;
}
void TGeneralFunctions::PostResultToRedis(const std::string&) {}

// ---------------------------------------------------------------- digit scrambling

std::string TGeneralFunctions::EncryptPwd(const std::string& pwd) const {
    const std::string keyText = ScrambleKeyText();
    std::string key = keyText.substr(0, keyText.size() - 4);
    if (key.size() < pwd.size()) key += std::string(pwd.size() - key.size(), '0');
    std::string result = FourDigits(static_cast<int>(pwd.size()));
    for (size_t i = 0; i < pwd.size(); ++i)
        result += FourDigits(static_cast<unsigned char>(key[i]) + static_cast<unsigned char>(pwd[i]));
    return result + keyText;
}

std::string TGeneralFunctions::Get_Password(const std::string& dtid, const std::string& mid) const {
    const size_t count = mid.size() / 4;
    std::string key = dtid;
    if (key.size() < count) key += std::string(count - key.size(), '0');
    std::string result;
    for (size_t i = 0; i < count; ++i) {
        const int code = StrToInt(mid.substr(i * 4, 4));
        result += static_cast<char>(code - static_cast<unsigned char>(key[i]));
    }
    return result;
}

// ---------------------------------------------------------------- report helpers

std::string TGeneralFunctions::SubTotalColour(const std::string& FStr) const {
    const std::string lower = LowerCase(FStr);
    const size_t open = lower.find("[tc");
    if (open == std::string::npos) return "clMaroon";
    const size_t close = lower.find("tc]", open + 3);
    if (close == std::string::npos) return std::string();
    return Trim(FStr.substr(open + 3, close - open - 3));
}

std::string TGeneralFunctions::RemoveSeparator(const std::string& S) const {
    return RemoveCommas(S);
}

std::string TGeneralFunctions::InsertSeparator(const std::string& S) const {
    return InsertCommas(S);
}

int TGeneralFunctions::GetDefaultImages(const std::string& iname) const {
    static const struct {
        const char* caption;
        int image;
    } kImages[] = {{"new", 0},
                   {"open", 1},
                   {"save", 2},
                   {"save as", 3},
                   {"preview", 4},
                   {"print", 5},
                   {"tasks", 6},
                   {"view", 7},
                   {"find", 8},
                   {"analyze", 9},
                   {"refresh", 10},
                   {"delete", 11},
                   {"remove", 11},
                   {"search", 12},
                   {"view attachment", 13},
                   {"attach", 13},
                   {"email", 14},
                   {"params", 15},
                   {"parameters", 15},
                   {"send", 16},
                   {"pdf", 17},
                   {"to xl", 18},
                   {"rapid xl export", 18},
                   {"to word", 19},
                   {"defpage", 20},
                   {"combo", 22},
                   {"cancel", 23},
                   {"print form", 24},
                   {"preview form", 25},
                   {"autogen", 26},
                   {"calendar", 27},
                   {"undo", 28},
                   {"go", 29},
                   {"action", 30},
                   {"graph", 31},
                   {"view history", 32},
                   {"page setup / printer setting", 33},
                   {"poptstruct", 34},
                   {"previous", 36},
                   {"next", 37},
                   {"first", 38},
                   {"last", 39},
                   {"picklist", 40},
                   {"popgrid", 41},
                   {"add", 42},
                   {"download", 43},
                   {"page refresh", 44}};
    const std::string name = LowerCase(iname);
    for (const auto& i : kImages)
        if (name == i.caption) return i.image;
    return -1;
}

int TGeneralFunctions::getcharacterset(const std::string& s) const {
    static const struct {
        const char* name;
        int set;
    } kSets[] = {{"ansi", 0},          {"default", 1},      {"symbol", 2},    {"mac", 77},
                 {"shiftjis", 128},    {"hangeul", 129},    {"johab", 130},   {"gb2312", 134},
                 {"chinesebig5", 136}, {"greek", 161},      {"turkish", 162}, {"vietnamese", 0},
                 {"hebrew", 177},      {"arabic", 178},     {"baltic", 186},  {"russian", 204},
                 {"thai", 222},        {"easteurope", 238}, {"oem", 255}};
    const std::string name = LowerCase(s);
    for (const auto& c : kSets)
        if (name == c.name) return c.set;
    return 0;
}
