// Session object: which variables SQL and expressions use, reserved words, table names in statements and
// small text scanners.
#include "foundation/uGeneralFunctions.h"

#include <nlohmann/json.hpp>

#include "platform/Concat.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* const kKeyWords =
    "ADD,ALTER,AND,ANY,AS,ASC,AUDIT,BETWEEN,BY,CHAR,CHECK,CLUSTER,COLUMN,COMMENT,COMPRESS,CONNECT,CREATE,"
    "CURRENT,DATE,DECIMAL,DEFAULT,DELETE,DESC,DISTINCT,DROP,ELSE,EXCLUSIVE,EXISTS,FILE,FLOAT,FOR,FROM,GRANT,"
    "GROUP,HAVING,IDENTIFIED,IMMEDIATE,IN,INCREMENT,INDEX,INITIAL,INSERT,INTEGER,INTERSECT,INTO,IS,LEVEL,"
    "LIKE,"
    "LOCK,LONG,MAXEXTENTS,MINUS,MODE,MODIFY,NOAUDIT,NOCOMPRESS,NOT,NOWAIT,NULL,NUMBER,OF,OFFLINE,OPTION,OR,"
    "ORDER "
    "BY,PCTFREE,PRIOR,PRIVILEGES,PUBLIC,RAW,RENAME,RESOURCE,REVOKE,ROW,ROWID,ROWLABEL,ROWNUM,ROWS,SELECT,"
    "SESSION,SET,SHARE,SIZE,SMALLINT,START,SUCCESSFUL,SYNONYM,SYSDATE,TABLE,THEN,TO,TRIGGER,UID,UNION,UNIQUE,"
    "USER,VALIDATE,VALUES,VARCHAR,VARCHAR2,VIEW,WHENEVER,WHERE,WITH,UPDATE,FIELD,TAB,DATABASE,VALUE,JOINT,"
    "PASSWORD,NO,"
    "FIELDCHANGED,GETRCELL,UPPER,LOWER,DTOC,CTOD,RND,ROUND,STUFF,IIF,AMTWORD,VAL,STR,SUBSTR,CONVERT,"
    "REVCONVERT,"
    "ENCODE,DECODE,HASHCHAR,MANDY,DAYSELAPSED,TIMEELAPSED,ADDTOTIME,ADDTODATE,ADDTOMONTH,ISEMPTYVALUE,"
    "LASTDAYOFMONTH,VALIDENCODEDATE,EVAL,ISEMPTY,ABS,MAKEDATE,FORMATDATETIME,TIME,DAYOFDATE,MONTHOFDATE,"
    "YEAROFDATE,GEN_ID,TOTAL,SUM,GETMAX,GETVALUE,GETID,GETROW,GETROWCOUNT,GETCOSTRATE,GETADJUSTEDAMOUNT,"
    "SUMTILL,"
    "GETCELL,GETINTEGER,POWER,CREATEDBY,CREATEDON,QOPCEIL,QOPFLOOR,DAYS360,DATA";

const char* const kDefaultFieldNames =
    ";cancel;sourceid;mapname;username;modifiedon;createdby;createdon;wkid;app_level;app_desc;app_slevel;"
    "cancelremarks;wfroles;";

// Name part of a "name=value" line (empty when the line has no "=").
std::string NameOf(const std::string& line) {
    const size_t p = line.find('=');
    return p == std::string::npos ? std::string() : line.substr(0, p);
}

std::string ValueOf(const std::string& line) {
    const size_t p = line.find('=');
    return p == std::string::npos ? std::string() : line.substr(p + 1);
}

bool HasLine(const TStringList& list, const std::string& line) {
    for (int i = 0; i < list.Count(); ++i)
        if (list[i] == line) return true;
    return false;
}

// Index of the first line whose name equals name exactly, or -1.
int ExactNameIndex(const TStringList& list, const std::string& name) {
    for (int i = 0; i < list.Count(); ++i)
        if (NameOf(list[i]) == name) return i;
    return -1;
}

}  // namespace

void TGeneralFunctions::GetUsedGlobalVarsInSqlParamNames(const std::vector<std::string>& paramNames) {
    if (MobileWSFlag) return;
    for (const std::string& n : paramNames) {
        std::string entry;
        int i = -1;
        if (AppVars) {
            i = ExactNameIndex(*AppVars, n);
            if (i < 0) i = ExactNameIndex(*AppVars, LowerCase(n));
            if (i < 0) i = ExactNameIndex(*AppVars, UpperCase(n));
        }
        if (i >= 0)
            entry = n + "=" + ValueOf((*AppVars)[i]);
        else if (LowerCase(n) == "username")
            entry = "username=" + username;
        else
            continue;
        if (!GlobalVarsInSqlParams) GlobalVarsInSqlParams = std::make_unique<TStringList>();
        if (!HasLine(*GlobalVarsInSqlParams, entry)) GlobalVarsInSqlParams->Add(entry);
    }
}

void TGeneralFunctions::GetUsedGlobalVarsInExpr(const std::string& fld_expr) {
    if (MobileWSFlag) return;
    const std::string expr = LowerCase(fld_expr);
    auto record = [this](const std::string& entry) {
        if (!GlobalVarsInSqlParams) GlobalVarsInSqlParams = std::make_unique<TStringList>();
        if (!HasLine(*GlobalVarsInSqlParams, entry)) GlobalVarsInSqlParams->Add(entry);
    };
    if (AppVars) {
        for (int i = 0; i < AppVars->Count(); ++i) {
            const std::string name = NameOf((*AppVars)[i]);
            if (name.empty()) continue;
            if (expr.find(LowerCase(name)) != std::string::npos) record(name + "=" + ValueOf((*AppVars)[i]));
        }
    }
    if (expr.find("username") != std::string::npos) record("username=" + username);
}

std::string TGeneralFunctions::GlobalVarsInExprAndSqls() const {
    std::string result;
    if (!GlobalVarsInSqlParams) return result;
    const TStringList& list = *GlobalVarsInSqlParams;
    for (int i = 0; i < list.Count(); ++i) {
        const std::string name = Trim(NameOf(list[i]));
        const std::string value = FindAndReplace(Trim(list.Values(name)), "\"", "^^dq");
        nlohmann::ordered_json obj;
        obj["n"] = name;
        obj["v"] = value;
        if (!result.empty()) result += ",";
        result += obj.dump();
    }
    return result;
}

bool TGeneralFunctions::IsKeyword(const std::string& fname) {
    if (!srlKeyWords) {
        srlKeyWords = std::make_unique<TStringList>();
        std::string word;
        for (const char* p = kKeyWords;; ++p) {
            if (*p == ',' || *p == ' ' || *p == '\0') {
                if (!word.empty()) srlKeyWords->Add(word);
                word.clear();
                if (*p == '\0') break;
            } else {
                word += *p;
            }
        }
    }
    return srlKeyWords->IndexOf(UpperCase(fname)) >= 0;
}

bool TGeneralFunctions::IsDefaultFldName(const std::string& S) const {
    return std::string(kDefaultFieldNames).find(Concat(";", LowerCase(S), ";")) != std::string::npos;
}

std::string TGeneralFunctions::CallChangeTableNametoLowercase(const std::string& ORG_SQL,
                                                              const std::string& Sub_Str) const {
    std::string sql = ORG_SQL;
    for (char& c : sql)
        if (c == '\n' || c == '\r') c = ' ';
    if (Sub_Str.empty() || sql.size() < Sub_Str.size()) return sql;
    const std::string lower = LowerCase(sql);
    for (size_t p = lower.size() - Sub_Str.size(); p >= 1; --p) {
        // p counts from 1, as positions in the statement do.
        if (lower.compare(p - 1, Sub_Str.size(), Sub_Str) != 0) continue;
        const size_t start = p - 1 + Sub_Str.size() - 1;
        std::string name;
        bool seenNonBlank = false;
        for (size_t i = start; i < lower.size(); ++i) {
            const char c = lower[i];
            if (seenNonBlank && (c == ' ' || c == '(' || c == ')')) break;
            name += c;
            if (c != ' ') seenNonBlank = true;
        }
        const std::string trimmed = Trim(name);
        if (!trimmed.empty() && trimmed[0] == '(') continue;
        sql.replace(start, name.size(), name);
        // The first occurrence anywhere in the statement, letter case ignored, becomes lower case too.
        const size_t first = LowerCase(sql).find(name);
        if (first != std::string::npos) sql.replace(first, name.size(), name);
    }
    return sql;
}

std::string TGeneralFunctions::getValueBetweenCurlyBraces(const std::string& dccaptionStr) const {
    std::string s = dccaptionStr;
    std::string result;
    for (;;) {
        const size_t open = s.find('{');
        const size_t close = s.find('}');
        if (open == std::string::npos || close == std::string::npos) break;
        const std::string inner = open < close ? s.substr(open + 1, close - open - 1) : std::string();
        if (!result.empty()) result += ",";
        result += inner;
        s.erase(0, close + 1);
    }
    return result;
}

std::string TGeneralFunctions::RemoveDynamicFilterCBraces(const std::string& Input) const {
    std::string s = Input;
    for (;;) {
        const size_t p = LowerCase(s).find("{dynamicfilter");
        if (p == std::string::npos) break;
        const size_t close = s.find('}', p);
        // An unclosed filter takes the rest of the text with it.
        s.erase(p, close == std::string::npos ? std::string::npos : close - p + 1);
    }
    return s;
}

std::string TGeneralFunctions::GetQuotedStr(const std::string& DelimitedStr,
                                            const std::string& Delimiter) const {
    const std::string delim = Delimiter.empty() ? "," : Delimiter;
    std::string result;
    for (int i = 1;; ++i) {
        const std::string item = GetNthString(DelimitedStr, i, delim);
        if (item.empty()) break;
        if (!result.empty()) result += ",";
        result += QuotedStr(item);
    }
    return result;
}

int TGeneralFunctions::SubStringOccurences(const std::string& subString, const std::string& sourceString,
                                           bool caseSensitive) const {
    if (subString.empty()) return 0;
    const std::string sub = caseSensitive ? subString : LowerCase(subString);
    const std::string src = caseSensitive ? sourceString : LowerCase(sourceString);
    int count = 0;
    for (size_t p = src.find(sub); p != std::string::npos; p = src.find(sub, p + sub.size())) ++count;
    return count;
}

std::string TGeneralFunctions::GetValueFromStringList(const std::string& InputStr,
                                                      const std::string& ValSide) const {
    const size_t p = InputStr.find('=');
    if (ValSide == "r") return Trim(p == std::string::npos ? InputStr : InputStr.substr(p + 1));
    if (ValSide == "l") return p == std::string::npos ? std::string() : Trim(InputStr.substr(0, p));
    return std::string();
}

std::string TGeneralFunctions::GetFontProps(const std::string& OrgStr, const std::string& SearchStr) const {
    std::string s = OrgStr;
    const size_t p = SearchStr.empty() ? std::string::npos : s.find(SearchStr);
    if (p != std::string::npos && p > 0) s.erase(0, p);
    const size_t comma = s.find(',');
    if (comma != std::string::npos) s.erase(comma);
    return GetValueFromStringList(s, "r");
}

std::string TGeneralFunctions::ReplaceSpecialChars(const std::string& sVal) const {
    std::string result;
    for (char ch : sVal) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c < ' ')
            result += ch;
    }
    return result;
}

bool TGeneralFunctions::Isnumeral(const std::string& s) const {
    for (char c : s)
        if (!numbers.test(static_cast<unsigned char>(c))) return false;
    return true;
}
