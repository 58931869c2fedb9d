// Pick lists and number formats without a server.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "tests/transactions/ValidateTestSupport.h"

using storetest::Session;
using validatetest::Form;
using validatetest::Rows;

namespace {

// Halves round upwards on both sides of zero: 12.345 gives 12.35 and -12.345 gives -12.34. A text
// that already has the field's decimals is returned as it is, thousands separators included, so
// "1,234.50" stays while "1,234.5" becomes 1234.50. With Dec 0 the text 12.7 is kept when CurDec
// is 0 and rounded to 13 when CurDec is 2.
TEST(ValidateNumbers, FormatNumberGivesTheFieldsDecimals) {
    struct Case {
        std::string decimal, thousands;
        int dec, curdec;
        std::string in, out;
    } cases[] = {
        {".", ",", 2, 2, "1234", "1234.00"},
        {".", ",", 2, 2, "12.5", "12.50"},
        {".", ",", 2, 2, "12.345", "12.35"},
        {".", ",", 2, 2, "-12.345", "-12.34"},
        {".", ",", 2, 2, "9.999", "10.00"},
        {".", ",", 2, 2, "1,234.5", "1234.50"},
        {".", ",", 2, 2, "1,234.50", "1,234.50"},  // already two decimals: unchanged
        {".", ",", 2, 2, "1,234", "1,234.00"},     // no separator: zeros appended, nothing rounded
        {".", ",", 2, 3, "12.50", "12.50"},
        {".", ",", 2, 3, "12.5", "12.50"},
        {".", ",", 0, 0, "12.7", "12.7"},
        {".", ",", 0, 2, "12.7", "13"},
        {".", ",", 2, 2, "", ""},
        {".", ",", 2, 2, "1.5E3", "1500.00"},
        // a number written with an exponent, in either case, is the number it means
        {".", ",", 2, 2, "1.5e2", "150.00"},
        {".", ",", 2, 2, "2.5e1", "25.00"},
        {".", ",", 2, 2, "1E-2", "0.01"},
        {".", ",", 2, 2, "1E-9", "0.00"},
        {".", ",", 2, 2, "-2.5e+1", "-25.00"},
        {".", ",", 2, 2, "1.25e-1", "0.13"},
        {".", ",", 0, 0, "1.5e2", "150"},
        {".", ",", 2, 2, "1.5E20",
         "150000000000000000000.00"},  // beyond the width: the width check refuses it
        {",", ".", 2, 2, "1,5e2", "150,00"},
        {",", ".", 2, 2, "1.234,5", "1234,50"},
        {",", ".", 2, 2, "12,345", "12,35"},
        {",", ".", 2, 2, "-12,345", "-12,34"},
        {",", ".", 2, 2, "7", "7,00"},
        {",", ".", 3, 3, "0,1", "0,100"},
    };
    for (const Case& c : cases) {
        // Every case gets its own session, and the separators are set before the form is built, so
        // the validator never exists with the separators of another case.
        Session s;
        s.gf().LocDecimalSeparator = c.decimal;
        s.gf().LocThousandSeparator = c.thousands;
        Form f(s);
        pFld price = f.def().GetField("price");
        price->Dec = c.dec;
        price->CurDec = c.curdec;
        price->Width = 12;
        EXPECT_EQ(f.v.FormatNumber(price, c.in), c.out) << c.in << " sep " << c.decimal;
    }
}

// Number texts with fewer decimals than the field, near the width and separator limits.
TEST(ValidateNumbers, FormatNumberPadsShortDecimalsWithinTheWidth) {
    // The width is compared with the digits of the number, not with the zeros added. 99.9 has
    // three digits and fits width 3, giving 99.90; 12.5 has three digits and does not fit width 2,
    // so its decimal is lost and 12.00 results. Likewise 12345678901234.5 has fifteen digits and
    // just fits width 15. Leading zeros, a plus sign and blanks inside the number disappear when
    // it is rewritten.
    struct Case {
        std::string decimal, thousands;
        int dec, width;
        std::string in, out;
    } cases[] = {
        {".", ",", 2, 12, "0.5", "0.50"},
        {".", ",", 3, 12, "0.05", "0.050"},
        {".", ",", 2, 12, "0.0", "0.00"},
        {".", ",", 4, 12, "7.25", "7.2500"},
        {".", ",", 3, 12, "12.50", "12.500"},
        {".", ",", 2, 3, "99.9", "99.90"},
        {".", ",", 2, 2, "12.5", "12.00"},  // more digits than the width: written to the width
        {".", ",", 2, 12, "123456789012.5", "123456789012.00"},
        {".", ",", 2, 15, "12345678901234.5", "12345678901234.50"},
        {".", ",", 2, 18, "1234567890123456.5", "1234567890123456.50"},
        {".", ",", 2, 12, "0012.5", "12.50"},
        {".", ",", 2, 12, "-12.5", "-12.50"},
        {".", ",", 2, 12, "+12.5", "12.50"},
        {".", ",", 2, 12, "12.", "12.00"},
        {".", ",", 2, 12, ".5", "0.50"},
        {".", ",", 2, 12, "1 2.5", "12.50"},
        {".", "", 2, 12, "12.5", "12.50"},
        {".", ".", 2, 12, "12.5", "125.00"},  // the thousands list holds the separator
        {",", ".", 2, 12, "12,5", "12,50"},
        {",", ".", 3, 12, "0,05", "0,050"},
        {".", ",", 2, 12, "-0.5", "-0.50"},
        {".", ",", 2, 12, "0", "0.00"},
        {".", ",", 2, 12, "12.50 ", "12.50 "},  // as many decimals as the field, a blank after them
        {".", ",", 3, 12, "1,234.5", "1234.500"},
        {".", "'", 2, 12, "1'234.5", "1234.50"},
    };
    for (const Case& c : cases) {
        Session s;
        s.gf().LocDecimalSeparator = c.decimal;
        s.gf().LocThousandSeparator = c.thousands;
        Form f(s);
        pFld price = f.def().GetField("price");
        // Both decimal counts are kept equal here, so the width and the separators are what the
        // cases vary.
        price->Dec = price->CurDec = c.dec;
        price->Width = c.width;
        // An exception from one text is reported with that text and the loop goes on; uncaught, it
        // would end the test and leave the later cases unchecked.
        try {
            EXPECT_EQ(f.v.FormatNumber(price, c.in), c.out) << c.in << " width " << c.width;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.in << ": " << e.what();
        }
    }
}

// One validation object formats number after number in the session's separators.
TEST(ValidateNumbers, FormatNumberKeepsTheSessionsSeparatorsFromCallToCall) {
    Session s;
    s.gf().LocDecimalSeparator = ",";
    s.gf().LocThousandSeparator = ".";
    Form f(s);
    pFld price = f.def().GetField("price");
    // The second round repeats the same calls on the same validator. If a call left other
    // separators behind, "1.234,5" or "2,345" would be read differently the next time.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(f.v.FormatNumber(price, "1.234,5"), "1234,50");
        EXPECT_EQ(f.v.FormatNum("2,345", 10, 2), "2,35");
        EXPECT_EQ(f.v.FormatNumber(price, "-12,345"), "-12,34");
    }
}

TEST(ValidateNumbers, CurrentFieldNamedFieldQuickLoadingAndErrors) {
    Session s;
    Form f(s);
    // Formatting by name also makes that field the current one, which the call with a single
    // argument below relies on.
    EXPECT_EQ(f.v.FormatNumber("price", "3"), "3.00");
    EXPECT_EQ(f.v.fld, f.def().GetField("price"));
    EXPECT_EQ(f.v.FormatNumber("4.5"), "4.50");
    // An unknown name is no error: the text comes back unchanged and the current field is cleared,
    // so price does not stay current by accident.
    EXPECT_EQ(f.v.FormatNumber("nosuchfield", "4.5"), "4.5");
    EXPECT_EQ(f.v.fld, nullptr);
    // With quickload set, an empty number becomes a zero in the field's decimals, 0.00 for price
    // and 0 for qty. Without it an empty text stays empty.
    f.def().quickload = true;
    EXPECT_EQ(f.v.FormatNumber(f.def().GetField("price"), ""), "0.00");
    EXPECT_EQ(f.v.FormatNumber(f.def().GetField("qty"), ""), "0");
    EXPECT_THROW(f.v.FormatNumber(f.def().GetField("price"), "ab.c"), platform::EConvertError);
    // a text that begins as a number with an exponent and is none is refused naming the field
    for (const char* text : {"1.5e", "2e-", "1e5x", "1E400"}) {
        try {
            f.v.FormatNumber(f.def().GetField("price"), text);
            ADD_FAILURE() << text;
        } catch (const platform::EConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(text) + "' is not a valid floating point value in Price*");
        }
    }

    // FormatNum needs no field: the width and the decimals come as arguments. Zero decimals leave
    // 12.7 alone, yet an exponent is still written out, so 1.5e2 gives 150.
    EXPECT_EQ(f.v.FormatNum("12.5", 10, 3), "12.500");
    EXPECT_EQ(f.v.FormatNum("12.7", 10, 0), "12.7");
    EXPECT_EQ(f.v.FormatNum("", 10, 2), "");
    EXPECT_EQ(f.v.FormatNum("2.345", 10, 2), "2.35");
    EXPECT_EQ(f.v.FormatNum("1.5e2", 10, 0), "150");
    EXPECT_EQ(f.v.FormatNum("1.5E20", 10, 2), "150000000000000000000.00");
}

TEST(ValidatePickLists, DoubleFilterColonsAfterAnOddDoubleQuote) {
    // A colon is doubled only while a double quote before it is still open. In x:y "a:b:c the
    // first colon stays single and the two after the quote are doubled; in "a:b" the quote is
    // closed again and nothing changes.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"say \"a:b", "say \"a::b"},
        {"x:y \"a:b:c", "x:y \"a::b::c"},
        {"\"a:b\"", "\"a:b\""},
        {"a:b", "a:b"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TValidate::DoubleFilterColons(c.in), c.out) << c.in;
}

TEST(ValidatePickLists, DynamicFilterMarkersBecomeComparisonsWithTheTypedText) {
    Session s;
    Form f(s);
    platform::TStringList pick;
    // The first entry names the columns for {dynamicfilter}, the second those for
    // {dynamicfilter2}. The last argument of ApplyDynamicFilter picks a name inside an entry,
    // counted from 1: 1 gives name and 2 gives code.
    pick.Add("name,code");
    pick.Add("b");
    // A marker becomes "where" or "and" depending on its own select. In the union cases both
    // selects are decided separately, and the text after the marker, such as the order by, is
    // kept.
    struct Case {
        std::string sql, out;
    } cases[] = {
        {"select name from item {dynamicfilter}",
         "select name from item  where lower(name)=lower( :qop_dynamicfilter )"},
        {"select name from item where active=1 {DynamicFilter}",
         "select name from item where active=1  and lower(name)=lower( :qop_dynamicfilter )"},
        {"select a from x {dynamicfilter} union select b from y {dynamicfilter2} order by 1",
         "select a from x  where lower(name)=lower( :qop_dynamicfilter ) union select b from y  where "
         "lower(b)=lower( :qop_dynamicfilter ) order by 1"},
        {"select a from x where k=1 {dynamicfilter} union select b from y where j=2 {dynamicfilter2}",
         "select a from x where k=1  and lower(name)=lower( :qop_dynamicfilter ) union select b from y where "
         "j=2  and lower(b)=lower( :qop_dynamicfilter )"},
        {"select name from item", "select name from item"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(f.v.ApplyDynamicFilter(c.sql, "Bolt' or 1=1", &pick, 1), c.out) << c.sql;
    // The typed text never enters the statement. It is held in the parser variable whose name the
    // statement uses as a parameter, so its apostrophe needs no doubling.
    EXPECT_EQ(f.v.Parser->GetVarValue("qop_dynamicfilter"), "Bolt' or 1=1");
    EXPECT_EQ(f.v.ApplyDynamicFilter("select a from x {dynamicfilter}", "x", &pick, 2),
              "select a from x  where lower(code)=lower( :qop_dynamicfilter )");
    f.v.ApplyDynamicFilter("select a from x {dynamicfilter}", "say \"a:b", &pick, 1);
    EXPECT_EQ(f.v.Parser->GetVarValue("qop_dynamicfilter"), "say \"a::b");
}

TEST(ValidatePickLists, AValueIsValidWhenThePickListQueryReturnsARow) {
    Session s;
    Form f(s);
    pFld item = f.def().GetField("item");
    item->Caption = "Item";
    item->txtSelection = true;
    item->SourceKey = true;
    item->SQL = std::make_unique<platform::TStringList>();
    item->SQL->SetText("select id, name from item\r\n{dynamicfilter} order by name");
    item->pickfields = std::make_unique<platform::TStringList>();
    item->pickfields->Add("name");
    // The connection answers with a row only if a bound parameter equals "bolt" without regard to
    // case. A check that failed to bind the typed text would find nothing.
    s.fake->onQuery = [](const std::string&, const db::Params& p) -> std::unique_ptr<db::IDbResult> {
        for (const db::Param& x : p)
            if (platform::SameText(x.value, "bolt")) return Rows({"id", "name"}, {{"42", "Bolt"}});
        return Rows({"id", "name"}, {});
    };
    // These settings would normally cause a paged query. The statement expected below carries no
    // LIMIT, and the page number must be 3 again afterwards.
    s.gf().pagination_pageno = 3;
    s.gf().pagination_pagesize = 10;
    ASSERT_TRUE(f.v.ValidatePickList(item, "BOLT", 2));
    EXPECT_EQ(f.v.ErrorStr, "");
    EXPECT_EQ(s.gf().pagination_pageno, 3);  // restored; the check itself does not page
    EXPECT_EQ(s.Sql().back(),
              "select id, name from item\r\n where lower(name)=lower( :qop_dynamicfilter ) order by name");
    // The store keeps the text as it was typed, not the "Bolt" of the result; the id 42 comes from
    // the id column of the row found.
    EXPECT_EQ(f.sd().GetFieldValue("item", 2), "BOLT");
    EXPECT_EQ(f.sd().GetFieldRec("item", 2)->IdValue, 42);

    // "Washer" gets an empty result. The error text names the value, the caption and the row.
    EXPECT_FALSE(f.v.ValidatePickList(item, "Washer", 2));
    EXPECT_EQ(f.v.ErrorStr, "Invalid selection \"Washer\" in Item Row 2 ");
    EXPECT_EQ(f.sd().GetFieldValue("item", 2), "BOLT");  // a rejected value is not stored

    pFld qty = f.def().GetField("qty");
    EXPECT_TRUE(f.v.ValidatePickList(qty, "anything", 1));  // no pick list
}

}  // namespace
