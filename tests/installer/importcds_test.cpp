/*
 * Checks how a CDS data packet is turned into SQL: the letter for each field type, the key
 * condition built from a value, and the refusal of table or column names that are not plain
 * identifiers. The first two are free functions tested with tables of cases. The refusal runs
 * through ImportCDS with small packets written to disk, and is judged by the Imported flag, the
 * printed message and the list of imported structures.
 */
#include <string>

#include <gtest/gtest.h>

#include "InstallerTestSupport.h"
#include "installer/uImportDefinition.h"

using platform::TFieldType;

namespace {

struct LetterCase {
    TFieldType type;
    const char* letter;
};

TEST(CdsTypeLetter, EachTypeHasItsLetter) {
    // Unknown types give "u", but ftWideMemo and ftOraTimeStamp give an empty string, unlike
    // ftMemo with "t" and ftTimeStamp with "d".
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
    // Only a minus sign, digits and a point make a bare number, and at least one digit is needed:
    // "10." stays bare, "." is quoted. An exponent is quoted too, and a quote inside a value is
    // doubled, so ab'c becomes 'ab''c'.
    const std::pair<const char*, const char*> cases[] = {
        {"12", "itemsid=12"}, {"-3.5", "itemsid=-3.5"},    {"1e5", "itemsid='1e5'"},
        {"", "itemsid=''"},   {"ab'c", "itemsid='ab''c'"}, {"1 or 1=1", "itemsid='1 or 1=1'"},
        {".", "itemsid='.'"}, {"10.", "itemsid=10."},
    };
    for (const auto& [value, condition] : cases)
        EXPECT_EQ(CdsKeyCondition("itemsid", value), condition) << value;
}

class CdsImportNames : public InstallerTest {
protected:
    // The name is used both in the field list and as the row's attribute, and it goes in
    // unescaped, so it must be a valid XML attribute name; x-y is one.
    std::string Packet(const std::string& field) {
        return "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
               "<FIELD attrname=\"" +
               field + "\" fieldtype=\"string\" WIDTH=\"10\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW " +
               field + "=\"a\"/></ROWDATA></DATAPACKET>";
    }
};

// Table and column names from the file reach SQL text only when they are plain names.
TEST_F(CdsImportNames, NamesThatAreNotIdentifiersAreRefused) {
    // The table name is the file name without its extension. This file has a good column and the
    // next one a good table name, so each import can be refused for one reason only.
    WriteWhole(File("items;drop.cds"), Packet("itemsid"));
    WriteWhole(File("items.cds"), Packet("x-y"));
    TImportDefinition import(Context);
    import.ImportCDS(File("items;drop.cds"));
    EXPECT_FALSE(import.Imported);
    import.ImportCDS(File("items.cds"));
    EXPECT_FALSE(import.Imported);
    const std::string out = Output();
    EXPECT_NE(
        out.find("   - Errorwhile inserting into items;drop table 'items;drop' is not a valid table name\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find("   - Errorwhile inserting into items table 'x-y' is not a valid column name\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(import.ImportedStructures.Count(), 0);
}

}  // namespace
