#include <string>

#include <gtest/gtest.h>

#include "installer/uImportDefinition.h"

using platform::TFieldType;

namespace {

struct LetterCase {
    TFieldType type;
    const char* letter;
};

TEST(CdsTypeLetter, EachTypeHasItsLetter) {
    const LetterCase cases[] = {
        {TFieldType::ftString, "c"},      {TFieldType::ftFixedChar, "c"}, {TFieldType::ftWideString, "c"},
        {TFieldType::ftSmallint, "n"},    {TFieldType::ftInteger, "n"},   {TFieldType::ftWord, "n"},
        {TFieldType::ftLargeint, "n"},    {TFieldType::ftFloat, "n"},     {TFieldType::ftCurrency, "n"},
        {TFieldType::ftBCD, "n"},         {TFieldType::ftFMTBcd, "n"},    {TFieldType::ftBytes, "n"},
        {TFieldType::ftVarBytes, "n"},    {TFieldType::ftAutoInc, "n"},   {TFieldType::ftDate, "d"},
        {TFieldType::ftTime, "d"},        {TFieldType::ftDateTime, "d"},  {TFieldType::ftTimeStamp, "d"},
        {TFieldType::ftMemo, "t"},        {TFieldType::ftFmtMemo, "t"},   {TFieldType::ftOraClob, "t"},
        {TFieldType::ftBlob, "i"},        {TFieldType::ftGraphic, "i"},   {TFieldType::ftOraBlob, "i"},
        {TFieldType::ftBoolean, "b"},     {TFieldType::ftUnknown, "u"},   {TFieldType::ftGuid, "u"},
        {TFieldType::ftDataSet, "u"},     {TFieldType::ftVariant, "u"},   {TFieldType::ftWideMemo, ""},
        {TFieldType::ftOraTimeStamp, ""},
    };
    for (const LetterCase& c : cases) EXPECT_EQ(CdsTypeLetter(c.type), c.letter) << static_cast<int>(c.type);
}

TEST(CdsKeyCondition, NumbersBareOtherValuesQuoted) {
    const std::pair<const char*, const char*> cases[] = {
        {"12", "itemsid=12"}, {"-3.5", "itemsid=-3.5"},    {"1e5", "itemsid='1e5'"},
        {"", "itemsid=''"},   {"ab'c", "itemsid='ab''c'"}, {"1 or 1=1", "itemsid='1 or 1=1'"},
        {".", "itemsid='.'"}, {"10.", "itemsid=10."},
    };
    for (const auto& [value, condition] : cases)
        EXPECT_EQ(CdsKeyCondition("itemsid", value), condition) << value;
}

}  // namespace
