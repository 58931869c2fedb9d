// The small routines of the quick paths: comma items, the wsflds descriptor's parts, the non-save DCs,
// the fill fields linked to a select field and the global variables of the SQL parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "platform/Strings.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/FormDataTestSupport.h"
#include "transactions/uStoreData.h"

namespace {

using formdatatest::Field;

TEST(QuickHelpers, CommaItemsAsTheyStand) {
    struct Case {
        std::string list;
        int n;
        std::string item;
    } const cases[] = {
        {"a,b,c", 1, "a"}, {"a,b,c", 3, "c"}, {"a,b,c", 4, ""}, {"a, b", 2, " b"},
        {"a,,c", 2, ""},   {"a,,c", 3, "c"},  {"", 1, ""},      {"a,", 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKMVTStructObj::GetCommaItem(c.list, c.n), c.item) << c.list << " " << c.n;
}

TEST(QuickHelpers, DescriptorParts) {
    struct Case {
        std::string wsflds;
        std::vector<std::string> parts;
    } const cases[] = {
        {"true~a,b~dc2`fg~dc2`x,dc3`y", {"true", "a,b", "dc2`fg", "dc2`x,dc3`y"}},
        {"true~a,b~~", {"true", "a,b", "", ""}},
        // A part counts only when a "~" ends it.
        {"true~a,b", {"true", "", "", ""}},
        {"true", {"", "", "", ""}},
        {"~a~~", {"", "a", "", ""}},
        {"false~~fg~rest~more", {"false", "", "fg", "rest~more"}},
    };
    for (const Case& c : cases) EXPECT_EQ(TKMVTStructObj::DescriptorParts(c.wsflds), c.parts) << c.wsflds;
}

// The order form with city and status filled from the customer's choice; remarks names another case of
// the link field and docno is no fill field.
std::string LinkedForm() {
    std::string x = formdatatest::OrderForm();
    const auto swap = [&x](const std::string& from, const std::string& to) {
        x = platform::StringReplace(x, from, to);
    };
    swap(Field("city", 1, "Character", "Accept"),
         Field("city", 1, "Character", "Fill", "<a27>custname</a27>"));
    swap(Field("status", 1, "Character", "Accept"),
         Field("status", 1, "Character", "FILL", "<a27>custname</a27>"));
    swap(Field("remarks", 1, "Text", "Accept", "", 200),
         Field("remarks", 1, "Text", "Fill", "<a27>Custname</a27>", 200));
    swap(Field("docno", 1, "Character", "Accept"),
         Field("docno", 1, "Character", "Accept", "<a27>custname</a27>"));
    return x;
}

TEST(QuickHelpers, LinkedFillFieldsAndNonSaveDCs) {
    formdatatest::Bound b("postgre", LinkedForm());
    TKMVTStructObj o;
    o.dbm = b.s.dbm.get();
    o.dbCall = &b.call();
    EXPECT_EQ(o.LoadLinkedFillFields(b.doc, "custname"), ",city,status");
    EXPECT_EQ(o.LoadLinkedFillFields(b.doc, "item"), "");

    // Each DC once, unknown names skipped, the list ends at an empty item.
    EXPECT_EQ(b.sd().NoSaveFldDcs, nullptr);
    o.MarkNonSaveFieldDCs("");
    EXPECT_EQ(b.sd().NoSaveFldDcs, nullptr);
    o.MarkNonSaveFieldDCs("qty,nosuch,price,amount,,bqty");
    ASSERT_NE(b.sd().NoSaveFldDcs, nullptr);
    EXPECT_EQ(b.sd().NoSaveFldDcs->CommaText(), "2,1");
}

TEST(QuickHelpers, GlobalVarsOfTheQueries) {
    formdatatest::Bound b;
    TKMVTStructObj o;
    o.dbm = b.s.dbm.get();
    TGeneralFunctions& g = *b.s.dbm->gf;
    g.GlobalVarsInSqlParams.reset();
    EXPECT_EQ(o.GlobalVarsToJSON(), "");
    g.GlobalVarsInSqlParams = std::make_unique<platform::TStringList>();
    EXPECT_EQ(o.GlobalVarsToJSON(), "");
    g.GlobalVarsInSqlParams->Add(" x =1");
    g.GlobalVarsInSqlParams->Add("y=say \"hi\" ");
    EXPECT_EQ(o.GlobalVarsToJSON(), "{\"n\":\"x\",\"v\":\"1\"},{\"n\":\"y\",\"v\":\"say ^^dqhi^^dq\"}");
}

}  // namespace
