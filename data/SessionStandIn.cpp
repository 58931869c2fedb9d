/*
 * Fixes the date format settings at construction and turns dates and field types into text. The
 * two conversions are const and read neither of the members that the constructor sets, so their
 * answers depend on their arguments and the platform's formatting alone.
 */
#include "data/SessionStandIn.h"

using namespace platform;

namespace xds_standin {

TGeneralFunctions::TGeneralFunctions() {
    ShortDateFormat = DefaultFormatSettings();
    // The separator can only be read once the settings are filled; with "/" the dummy date becomes
    // 01/01/1900.
    const std::string sep(1, ShortDateFormat.DateSeparator);
    DummyDate = "01" + sep + "01" + sep + "1900";
}

std::string TGeneralFunctions::ConvertToDBDateTime(const std::string& dbtype, TDateTime Dt) const {
    // Ten characters, the length of 31/12/2024, is the most that counts as a date without a time.
    const bool dateOnly = DateTimeToStr(Dt).size() <= 10;
    // The database type is compared exactly, so "MS SQL" gets the last format, which writes the
    // time in any case.
    if (dbtype == "ms sql") return FormatDateTime(dateOnly ? "mm/dd/yyyy" : "mm/dd/yyyy hh:nn:ss", Dt);
    if (dbtype == "mysql") return FormatDateTime(dateOnly ? "yyyy-mm-dd" : "yyyy-mm-dd hh:mm:ss", Dt);
    return FormatDateTime("dd/mm/yyyy hh:nn:ss", Dt);
}

std::string TGeneralFunctions::GetDataType(TFieldType t) const {
    using F = TFieldType;
    switch (t) {
        case F::ftString:
        case F::ftFixedChar:
        case F::ftWideString:
            return "Character";
        case F::ftSmallint:
        case F::ftInteger:
        case F::ftWord:
        case F::ftFloat:
        case F::ftCurrency:
        case F::ftBCD:
        case F::ftBytes:
        case F::ftVarBytes:
        case F::ftAutoInc:
        case F::ftLargeint:
        case F::ftFMTBcd:
            return "Numeric";
        case F::ftDate:
        case F::ftTime:
        case F::ftDateTime:
        case F::ftTimeStamp:
            return "Date";
        case F::ftMemo:
        case F::ftFmtMemo:
        case F::ftOraClob:
        case F::ftWideMemo:
            return "Text";
        case F::ftBlob:
        case F::ftGraphic:
        case F::ftOraBlob:
            return "Image";
        case F::ftUnknown:
        case F::ftParadoxOle:
        case F::ftDBaseOle:
        case F::ftTypedBinary:
        case F::ftCursor:
        case F::ftADT:
        case F::ftArray:
        case F::ftReference:
        case F::ftDataSet:
        case F::ftVariant:
        case F::ftInterface:
        case F::ftIDispatch:
        case F::ftGuid:
            return "Unknown";
        // A type listed in no case above gives an empty string, not "Unknown".
        default:
            return "";
    }
}

}  // namespace xds_standin
