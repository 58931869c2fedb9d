// Pick lists (a value checked against the rows of the field's query, narrowed by the typed text through
// the query's dynamic-filter markers) and the number formats of fields.
#include "transactions/uValidate.h"

#include <algorithm>
#include <cmath>

#include "data/uDBManager.h"
#include "formula/NumberText.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate_Internal.h"

using namespace platform;

bool TValidate::ValidatePickList(pFld fd, const std::string& Value, int rowno) {
    if (!fd->txtSelection) return true;
    if (fd->QSelect) fd->QSelect->close();
    Trace("Query component recreating and opening again");
    fd->QSelect.reset();
    fd->QSelect = NewDataset();
    const std::string sql =
        ApplyDynamicFilter(fd->SQL ? fd->SQL->Text() : std::string(), Value, fd->pickfields.get(), 1);
    validate::SetCommandText(*fd->QSelect, sql);
    DynamicSQL = fd->DynamicParams ? sql : std::string();
    {
        TGeneralFunctions& g = G();
        Restore<int> firstPage(g.pagination_pageno, 0);
        Query = XQuery = OpenPickListQuery(fd->QSelect, 1, "0", Value);
    }
    Trace("Query opened");
    TClientDataSet& rows = *XQuery->CDS;
    const bool valid = rows.Active() && !rows.IsEmpty();
    Trace(valid ? "Query opened Dataset is not empty" : "Query opened Dataset is empty");
    try {
        if (!valid) {
            Trace("ValidatePickList in field : " + fd->FieldName + "value : " + Value);
            ErrorStr = "Invalid selection \"" + Value + "\" in " + GetFieldCaption(fd, rowno);
        } else {
            ErrorStr.clear();
            if (fd->SourceKey) {
                rows.First();
                IdValue = G().strtofloatz(rows.Fields(0).AsString());
            }
            fStoreData->SubmitValue(fd->FieldName, rowno, Value, "", IdValue, 0, 0);
        }
    } catch (const std::exception& e) {
        Trace(std::string("ValidatePickList Error : ") + e.what());
        ErrorStr = std::string("Invalid selection : ") + e.what();
    }
    Trace("Query component recreating and opening completed");
    return valid;
}

TXDS* TValidate::OpenPickListQuery(std::unique_ptr<TXDS>& Q, int RowNo, const std::string& fName,
                                   const std::string& fValue) {
    OpenFieldQuery(Q, RowNo, fName, fValue, {false, false, G().IsService, true});
    return XQuery;
}

std::string TValidate::ApplyDynamicFilter(const std::string& SQLText, const std::string& Value,
                                          const TStringList* PickFields, int ColNo) {
    if (!ContainsText(SQLText, "dynamicfilter")) return SQLText;
    std::string value = Value;
    if (value.find('"') != std::string::npos && value.find(':') != std::string::npos)
        value = DoubleFilterColons(value);
    Parser->RegisterVar("qop_dynamicfilter", "c", value);
    TGeneralFunctions& g = G();
    const std::string lower = LowerCase(SQLText);
    std::string out;
    size_t examinedFrom = 0;  // start of the text examined for "where" for the next marker
    size_t copied = 0;
    int marker = 0;
    for (;;) {
        const size_t at = lower.find("{dynamicfilter", copied);
        if (at == std::string::npos) break;
        const size_t end = SQLText.find('}', at);
        if (end == std::string::npos) break;
        const std::string examined = lower.substr(examinedFrom, at + 1 - examinedFrom);
        std::string column;
        if (PickFields && marker < PickFields->Count()) column = g.GetNthString((*PickFields)[marker], ColNo);
        out += SQLText.substr(copied, at - copied);
        out += examined.find("where") != std::string::npos ? " and " : " where ";
        out += g.SQLLower + "(" + column + ")" + "=" + g.SQLLower + "( :qop_dynamicfilter )";
        copied = examinedFrom = end + 1;
        ++marker;
    }
    out += SQLText.substr(copied);
    return out;
}

std::string TValidate::DoubleFilterColons(const std::string& s) {
    size_t quotes = 0;
    for (char c : s)
        if (c == '"') ++quotes;
    if (quotes % 2 == 0) return s;
    const size_t last = s.rfind('"');
    std::string out = s.substr(0, last + 1);
    for (size_t i = last + 1; i < s.size(); ++i) {
        out += s[i];
        if (s[i] == ':') out += ':';
    }
    return out;
}

const TFormatSettings& TValidate::NumberFormat() const {
    const TGeneralFunctions& g = G();
    const TFormatSettings& def = DefaultFormatSettings();
    numberFormat_.DecimalSeparator =
        g.LocDecimalSeparator.empty() ? def.DecimalSeparator : g.LocDecimalSeparator[0];
    numberFormat_.ThousandSeparator =
        g.LocThousandSeparator.empty() ? def.ThousandSeparator : g.LocThousandSeparator[0];
    return numberFormat_;
}

double TValidate::NumberOfText(const std::string& s) const {
    // A number written with an exponent, in either case, is read as it stands (dropping its characters of
    // no number would read another number); one that begins so and does not read as one, or is beyond
    // the largest number, is refused as no number.
    double v = 0;
    switch (formula_numbers::ReadExponentText(s, NumberFormat().DecimalSeparator, v)) {
        case formula_numbers::ExponentText::Number:
            if (std::isfinite(v)) return v;
            [[fallthrough]];
        case formula_numbers::ExponentText::Broken:
            throw EConvertError("'" + s + "' is not a valid floating point value");
        case formula_numbers::ExponentText::None:
            break;
    }
    return StrToFloat(Parser->GetNumber(G().RemoveCommas(s)), NumberFormat());
}

bool TValidate::HasExponentMark(const std::string& s) const {
    double v = 0;
    return formula_numbers::ReadExponentText(s, NumberFormat().DecimalSeparator, v) !=
           formula_numbers::ExponentText::None;
}

std::string TValidate::WrittenFixed(double v, int wid, int dec) const {
    // The fixed formatter writes a number of more whole digits than the width in scientific notation;
    // its plain decimals are shaped instead, so that the width check meets the number itself.
    const std::string written = FloatToStrF(v, ffFixed, wid, dec, NumberFormat());
    if (written.find('E') == std::string::npos) return written;
    return formula_numbers::WithoutExponent(written, NumberFormat().DecimalSeparator);
}

std::string TValidate::ShapeDecimals(const std::string& written, int dec) const {
    const std::string& sep = G().LocDecimalSeparator;
    const int q = Pos(sep, written);
    if (q == 0) return dec > 0 ? written + sep + std::string(static_cast<size_t>(dec), '0') : written;
    if (dec < 1) return Copy(written, 1, q - 1);
    std::string out = Copy(written, 1, q - 1 + static_cast<int>(sep.size()));
    std::string digits = Copy(written, q + static_cast<int>(sep.size()), dec);
    digits.resize(static_cast<size_t>(dec), '0');
    return out + digits;
}

namespace {

// Position of the first c in s. A byte loop: a number text is a few characters held inside its value
// record, and a vector scan (memchr) reads on past them into a part of the record nothing else reads, so
// a grid of stored numbers would fetch that much more memory.
size_t FindByte(std::string_view s, char c) {
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == c) return i;
    return std::string::npos;
}

// The zeros that give a plain number text dec decimals, or -1 when the text is not one: digits without a
// leading zero (a lone "0" aside), the one-character separator, at least one and fewer than dec decimals,
// and no more digits than the width and 15. Reading such a text, rounding it to dec decimals and writing
// it back to the width changes none of its digits, so the written form is the text with zeros added.
int ZerosToDecimals(const std::string& s, char sep, int dec, int width) {
    const size_t at = FindByte(s, sep);
    if (at == std::string::npos || at == 0 || dec > 18) return -1;
    const size_t decimals = s.size() - at - 1;
    if (decimals == 0 || decimals >= static_cast<size_t>(dec)) return -1;
    if (s.size() - 1 > static_cast<size_t>(std::min(width, 15))) return -1;
    if (s[0] == '0' && at != 1) return -1;
    for (size_t i = 0; i < s.size(); ++i)
        if (i != at && (s[i] < '0' || s[i] > '9')) return -1;
    return dec - static_cast<int>(decimals);
}

}  // namespace

std::string TValidate::FormatNumber(const std::string& s) {
    return fld ? FormatNumber(fld, s) : s;
}

std::string TValidate::FormatNumber(const std::string& fieldname, const std::string& s) {
    fld = sdef ? sdef->GetField(fieldname) : nullptr;
    return FormatNumber(s);
}

std::string TValidate::FormatNumber(pFld tfld, const std::string& s) {
    const std::string& sep = G().LocDecimalSeparator;
    const int dec = tfld->Dec;
    const size_t zeros = static_cast<size_t>(dec > 0 ? dec : 0);
    // Written without temporary texts: a grid of numbers formats every value of every row.
    const auto withZeros = [&](std::string_view head, size_t count) {
        std::string out;
        out.reserve(head.size() + count);
        out.append(head);
        out.append(count, '0');
        return out;
    };
    if (sdef && (sdef->quickload || sdef->QuickDataFlag) && s.empty())
        return dec > 0 ? withZeros("0" + sep, zeros) : "0";
    if (s.empty()) return s;
    // A number written with an exponent ("1.5e2", "1E-9") is always read and written in fixed notation:
    // its decimals are not the characters after the separator.
    const bool exponent = HasExponentMark(s);
    if (!exponent && dec == 0 && tfld->Dec == tfld->CurDec) return s;
    const size_t at = sep.size() == 1 ? FindByte(s, sep[0]) : sep.empty() ? std::string::npos : s.find(sep);
    if (at == std::string::npos && !exponent) return dec > 0 ? withZeros(s + sep, zeros) : s;
    if (!exponent) {
        // The decimals' count without blanks around them (a digit at each end is no blank).
        const std::string_view decimals = std::string_view(s).substr(at + sep.size());
        const auto digit = [](char character) { return character >= '0' && character <= '9'; };
        const size_t count = !decimals.empty() && digit(decimals.front()) && digit(decimals.back())
                                 ? decimals.size()
                                 : Trim(decimals).size();
        if (static_cast<int>(count) == dec && tfld->Dec == tfld->CurDec) return s;
    }
    // A plain text that reaches the reading unchanged (no thousands separator, no character the parser
    // drops) needs no round trip through a double.
    if (sep.size() == 1 && Parser && !exponent) {
        const int more = ZerosToDecimals(s, sep[0], dec, tfld->Width);
        const std::string& thousands = G().LocThousandSeparator;
        const bool apart = std::none_of(thousands.begin(), thousands.end(), [&](char mark) {
            return (mark >= '0' && mark <= '9') || mark == sep[0];
        });
        if (more > 0 && apart && Parser->KeepsNumber(s)) return withZeros(s, static_cast<size_t>(more));
    }
    double number = 0;
    try {
        number = NumberOfText(s);
    } catch (const EConvertError& e) {
        throw EConvertError(e.what() + std::string(" in ") + CaptionText(tfld));
    }
    const double rounded = G().PRound(number, dec);
    return ShapeDecimals(WrittenFixed(rounded, tfld->Width, dec), dec);
}

std::string TValidate::FormatNum(const std::string& s, int wid, int dec) {
    if (s.empty()) return s;
    const std::string written = WrittenFixed(NumberOfText(s), wid, dec);
    // without decimals the text is kept as it came, unless it is written with an exponent
    if (dec == 0 && !HasExponentMark(s)) return s;
    return ShapeDecimals(written, dec);
}
