// Binding the printed record into a loaded template: views named after fields take their values, HTML
// views their dynamic parameters, and query statements their placeholders and parameters.
//
// Values enter SQL text only in safe forms: a numeric field's value as a valid number, any other value
// with its quotes doubled and only inside a quoted literal of the stored statement; a list placeholder
// holds only such numbers and whole quoted literals. Anything else leaves the statement unchanged.
#include "printing/uQofastRun.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// A numeric field's value as it enters SQL: thousand separators removed, blank as "0"; it must then be a
// plain decimal number (sign, digits, one point).
std::string SqlNumber(const std::string& value, const std::string& separator) {
    std::string v = StringReplace(Trim(value), ",", "", rfReplaceAll);
    if (!separator.empty() && separator != ".") v = StringReplace(v, separator, "", rfReplaceAll);
    if (v.empty()) return "0";
    size_t i = v[0] == '-' || v[0] == '+' ? 1 : 0;
    bool digit = false, point = false;
    for (; i < v.size(); ++i) {
        if (v[i] >= '0' && v[i] <= '9')
            digit = true;
        else if (v[i] == '.' && !point)
            point = true;
        else
            digit = false, i = v.size();
    }
    if (!digit) throw Exception("'" + value + "' is not a valid number");
    return v;
}

// Whether position `at` (0-based) of sql lies inside a single-quoted literal. Quotes inside quoted names
// and comments do not count.
bool InsideQuotes(const std::string& sql, size_t at) {
    enum { code, literal, name, line, block } state = code;
    for (size_t i = 0; i < at && i < sql.size(); ++i) {
        const char c = sql[i], next = i + 1 < at ? sql[i + 1] : '\0';
        switch (state) {
            case code:
                if (c == '\'')
                    state = literal;
                else if (c == '"')
                    state = name;
                else if (c == '-' && next == '-')
                    state = line, ++i;
                else if (c == '/' && next == '*')
                    state = block, ++i;
                break;
            case literal:
                if (c == '\'') state = code;  // a doubled quote leaves and enters again
                break;
            case name:
                if (c == '"') state = code;
                break;
            case line:
                if (c == '\n') state = code;
                break;
            case block:
                if (c == '*' && next == '/') state = code, ++i;
                break;
        }
    }
    return state == literal;
}

bool IsNumericType(const std::string& dataType) {
    return LowerCase(dataType) == "n";
}

// A record id as a plain decimal integer.
std::string PlainRecordId(double id) {
    return IntToStr(static_cast<int64_t>(std::llround(id)));
}

// text with every span from an `open` character to the next `close` character replaced, left to right, by
// what `value` answers for the span's first and last positions; inserted text is not scanned again. Without
// a `close` the span ends at the next blank, or is the `open` character alone, when `loose`; otherwise that
// fails with "Invalid SQL".
template <class ValueOf>
std::string ReplaceSpans(const std::string& text, char open, char close, bool loose, ValueOf value) {
    std::string out;
    size_t done = 0;
    for (;;) {
        const size_t at = text.find(open, done);
        if (at == std::string::npos) break;
        size_t end = text.find(close, at + 1);
        if (end == std::string::npos) {
            if (!loose) throw Exception("Invalid SQL");
            end = text.find(' ', at + 1);
            if (end == std::string::npos) end = at;
        }
        std::string v = value(at, end);
        out.append(text, done, at - done);
        out += v;
        done = end + 1;
    }
    out.append(text, done, std::string::npos);
    return out;
}

}  // namespace

std::string TQofastRunEngine::SqlPlaceholderValue(const std::string& placeholder, const std::string& sql,
                                                  size_t at) {
    std::string name = Trim(placeholder);
    const bool list = EndsStr("*", name);
    if (list) name = Trim(name.substr(0, name.size() - 1));
    TStructDef* def = storedata ? storedata->structdef : nullptr;
    pFld fld = def ? def->GetField(name) : nullptr;
    if (!fld) throw Exception("'" + name + "' is not a field of the form");
    const bool numeric = IsNumericType(fld->DataType);
    const bool quoted = InsideQuotes(sql, at);
    const std::string& separator = G().CurrencySeparator;
    auto single = [&](const std::string& value) {
        if (numeric) return SqlNumber(value, separator);
        if (!quoted) throw Exception("'" + name + "' holds text outside a quoted literal");
        return StringReplace(value, "'", "''", rfReplaceAll);
    };
    const bool grid = fld->FrameNo >= 1 && fld->FrameNo <= static_cast<int>(def->frames.size()) &&
                      def->frames[static_cast<size_t>(fld->FrameNo - 1)]->AsGrid;
    if (!list || !grid) return single(storedata->GetFieldValue(name, 1));
    // The list form writes whole literals itself, so it cannot stand inside one.
    if (quoted && !numeric) throw Exception("'" + name + "*' stands inside a quoted literal");
    const int rows = storedata->GetRowCount(fld->FrameNo);
    if (rows == 0) return numeric ? "0" : "''";
    std::string out;
    for (int r = 1; r <= rows; ++r) {
        const std::string v = storedata->GetFieldValue(name, r);
        if (r > 1) out += ",";
        out += numeric ? SqlNumber(v, separator) : QuotedStr(v);
    }
    return out;
}

std::string TQofastRunEngine::ReplaceSqlFieldParams(const std::string& sql) {
    try {
        return ReplaceSpans(sql, '{', '}', false, [&](size_t open, size_t close) {
            const std::string name = sql.substr(open + 1, close - open - 1);
            const std::string value = SqlPlaceholderValue(name, sql, open);
            Trace(Trim(name) + " = " + value);
            return value;
        });
    } catch (const std::exception&) {
        return sql;
    }
}

std::string TQofastRunEngine::ReplaceFieldPlaceholders(const std::string& text) {
    try {
        return ReplaceSpans(text, '{', '}', true, [&](size_t open, size_t end) {
            const std::string name = Trim(text.substr(open + 1, end > open ? end - open - 1 : 0));
            const std::string value = storedata ? storedata->GetFieldValue(name, 1) : std::string();
            Trace(name + " = " + value);
            return value;
        });
    } catch (const std::exception&) {
        return text;
    }
}

std::string TQofastRunEngine::StripHtmlTags(const std::string& text) {
    return ReplaceSpans(text, '<', '>', true, [](size_t, size_t) { return std::string(); });
}

void TQofastRunEngine::SetQueryParams(report::TReportObject& query, bool dbExpress) {
    const TGeneralFunctions& g = G();
    const TFormatSettings& fs = std::as_const(DefaultFormatSettings());
    for (report::TReportParam& p : query.Params()) {
        if (!Trim(p.Expression()).empty()) continue;
        const std::string name = p.Name();
        const bool recordid = LowerCase(name) == "recordid";
        std::string value;
        if (!recordid) {
            value = storedata ? storedata->GetFieldValue(name, 1) : std::string();
        } else {
            value = PlainRecordId(storedata ? storedata->LastSavedRecordId : 0);
            if (value == "0" && dbExpress && parser) value = parser->GetVarValue("recordid");
        }
        const TFieldType type = p.DataType();
        if (type == TFieldType::ftString) {
            p.SetDataType(TFieldType::ftWideString);
            p.SetValue(value);
        } else if (type == TFieldType::ftDateTime && !Trim(value).empty()) {
            TDateTime dt = 0;
            bool set = false;
            if (TryStrToDateTime(value, dt, fs)) {
                TDateTime back = 0;
                if (TryStrToDateTime(g.ConvertToDBDateTime(g.DbDateString, dt), back, fs)) {
                    p.SetValue(FormatDateTime("yyyy-mm-dd hh:nn:ss", back));
                    set = true;
                }
            }
            if (!set) p.SetValue(value);
        } else if (recordid && type == TFieldType::ftUnknown) {
            p.SetDataType(TFieldType::ftLargeint);
            p.SetValue(IntToStr(StrToInt64(value)));
        } else {
            p.SetValue(value);
        }
        Trace(name + " : " + value);
    }
}

void TQofastRunEngine::SetParamValues() {
    Trace("Calling PrepareDynamicContent...");
    PrepareDynamicContent();
    Trace("Assign Params Values to the Report Sql");
    for (report::TReportObject& o : frxReport->AllObjects()) {
        if (o.Is(report::kMemoViewClass) || o.Is(report::kRichViewClass)) {
            std::string value = storedata ? storedata->GetFieldValue(Trim(o.Name()), 1) : std::string();
            if (value.empty()) continue;
            value = StringReplace(value, "&nbsp;", " ", rfReplaceAll);
            o.SetViewText(StripHtmlTags(ReplaceFieldPlaceholders(value)));
        } else if (o.Is(report::kHtmlViewClass)) {
            const std::string html = o.ViewText();
            if (!html.empty()) o.SetViewText(FillDynamicParams(html));
        } else if (o.Is(report::kDBXQueryClass) || o.Is(report::kADOQueryClass)) {
            const bool dbExpress = o.Is(report::kDBXQueryClass);
            (dbExpress ? dbquery : adoquery) = o;
            Trace(std::string(dbExpress ? "DBX" : "ADO") + " Report SQL Text : " + o.SQL());
            o.SetSQL(ReplaceSqlFieldParams(Trim(o.SQL())));
            SetQueryParams(o, dbExpress);
        }
    }
    Trace("Assign Params Completed");
}
