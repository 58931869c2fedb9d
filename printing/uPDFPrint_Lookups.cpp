// Value look-ups over the data sources' result lines and the record, and the {...} tags of texts and SQL.
//
// A result line is the source name, ",", for SQL sources a flag "T" or "F" and ",", then pairs
// name "__" value "$$", and a closing "$$". Lines are read whole, however long.
#include "printing/uPDFPrint.h"

#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// The value of the first pair named `name` (ignoring case) in a pair list; false when none is.
bool FindPairValue(std::string_view pairs, const std::string& name, std::string& value) {
    // The walk ends when the rest is blank.
    while (pairs.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        const size_t end = pairs.find("$$");
        const std::string_view piece = pairs.substr(0, end);
        pairs = end == std::string_view::npos ? std::string_view() : pairs.substr(end + 2);
        const size_t sep = piece.find("__");
        if (sep == std::string_view::npos) continue;  // no name: never matches
        if (SameText(piece.substr(0, sep), name)) {
            value = std::string(piece.substr(sep + 2));
            return true;
        }
    }
    return false;
}

// The pair list of a line: after the source name and, when there is one, the flag.
std::string_view LinePairs(std::string_view line) {
    size_t p = line.find(',');
    line = p == std::string_view::npos ? std::string_view() : line.substr(p + 1);
    p = line.find(',');
    return p == std::string_view::npos ? line : line.substr(p + 1);
}

// Each tag of a text: "{", the next "}", and what lies between; `f(start, end, inner)` with end just past
// the "}".
template <class F>
void ForEachTag(const std::string& text, F f) {
    size_t pos = 0;
    while (true) {
        const size_t open = text.find('{', pos);
        if (open == std::string::npos) return;
        const size_t close = text.find('}', open + 1);
        if (close == std::string::npos) return;
        f(open, close + 1, text.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
}

}  // namespace

std::string TPDFPrint::GetSQLValue(const std::string& name) {
    try {
        std::string value;
        for (int i = 0; i < FromSQLResultSet->Count(); ++i)
            if (FindPairValue(LinePairs((*FromSQLResultSet)[i]), name, value)) return value;
    } catch (const std::exception& e) {
        Trace(std::string("Executing GetSQLValue - Error : ") + e.what());
    }
    return {};
}

std::string TPDFPrint::GetSQLValueOfSource(const std::string& name, const std::string& source) {
    if (source.empty()) return {};
    std::string value;
    for (int i = 0; i < FromSQLResultSet->Count(); ++i) {
        const std::string& line = (*FromSQLResultSet)[i];
        if (line.find(source) == std::string::npos) continue;
        if (FindPairValue(LinePairs(line), name, value)) return value;
    }
    return {};
}

std::string TPDFPrint::GetColumnTotal(const std::string& column, const std::string& source) {
    double sum = 0;
    for (int i = 0; i < FromSQLResultSet->Count(); ++i) {
        const std::string_view line = (*FromSQLResultSet)[i];
        const size_t comma = line.find(',');
        if (line.substr(0, comma) != source) continue;
        std::string value;
        if (comma != std::string_view::npos && FindPairValue(line.substr(comma + 1), column, value) &&
            !value.empty())
            sum += StrToFloat(value);
    }
    return sum != 0 ? FloatToStr(sum) : std::string();
}

void TPDFPrint::ReplaceFieldTags(std::string& text) {
    text += " ";
    std::string work = text;
    ForEachTag(text, [&](size_t start, size_t end, const std::string& inner) {
        const std::string value =
            StartsStr("#", inner) ? GetColumnTotal(inner.substr(1), "") : GetControlFieldValue(Trim(inner));
        work = G().FindAndReplace(work, text.substr(start, end - start), value);
    });
    text = work;
}

std::string TPDFPrint::ReplaceSQLFieldTags(const std::string& sql) {
    std::string out;
    size_t pos = 0;
    ForEachTag(sql, [&](size_t start, size_t end, const std::string& inner) {
        const std::string name = Trim(inner);
        const std::string value = RecordValue(name);
        // A number field's value enters only as a number.
        TStructDef* def = storedata ? storedata->structdef : nullptr;
        const pFld fld = def ? def->GetField(name) : nullptr;
        double number = 0;
        if (fld && SameText(fld->DataType, "n") && !Trim(value).empty() &&
            !TryStrToFloat(Trim(value), number))
            throw EConvertError("'" + value + "' is not a valid number for the field " + name);
        if (start > pos && sql[start - 1] == '\'' && end < sql.size() && sql[end] == '\'') --start, ++end;
        out.append(sql, pos, start - pos);
        AppendQuotedStr(out, value);
        pos = end;
    });
    out.append(sql, pos, std::string::npos);
    return out;
}

bool TPDFPrint::IsDigitsOnly(const std::string& text) {
    const std::string t = Trim(text);
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}
