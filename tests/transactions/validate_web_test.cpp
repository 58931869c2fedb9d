// Field preparation for web clients without a server: the result text (value, row and id between grave
// accents) by mode of entry, the failure text, and the visible-frame test.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "tests/transactions/ValidateTestSupport.h"

using storetest::Session;
using validatetest::Form;
using validatetest::Rows;

namespace {

struct Web {
    Session s;
    Form f{s};
    TValidate& v = f.v;
    pFld Field(const std::string& name) { return f.def().GetField(name); }
    void Expression(const std::string& name, const std::string& expr) {
        pFld x = Field(name);
        x->cexp = expr;
        x->Exprn = v.Parser->Prepare(expr);
    }
    // The customer field: a source-key drop-down answering id and name.
    void Customers(const std::vector<std::vector<std::string>>& rows) {
        s.fake->onQuery = [rows](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            return Rows({"customerid", "custname"}, rows);
        };
    }
    // The note field turned into a field filled from the customer field's query.
    pFld FillNote(const std::string& link) {
        pFld note = Field("note");
        note->ModeofEntry = "fill";
        note->LinkField = link;
        note->SourceField = "custname";
        return note;
    }
    bool Traced(const std::string& line) const {
        return std::find(s.trace.begin(), s.trace.end(), line) != s.trace.end();
    }
};

TEST(ValidateWebPrepare, ResultTextCarriesValueRowAndId) {
    {
        Web w;  // an accept number stored as 0 takes its expression, formatted
        w.Expression("amount", "10+5");
        w.v.Parser->RegisterVar("amount", "n", "0");
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.Field("amount"), "dc1", 1), "15.00`1`0");
        EXPECT_EQ(w.f.sd().GetFieldValue("amount", 1), "15.00");
        EXPECT_TRUE(w.v.dependcall);
    }
    {
        Web w;  // a value the field already has stays and nothing is stored
        w.Expression("amount", "10+5");
        w.v.Parser->RegisterVar("amount", "n", "7");
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.Field("amount"), "dc1", 1), "7`1`0");
        EXPECT_EQ(w.f.sd().GetFieldIndex("amount", 1), -1);
    }
    {
        Web w;  // one record of a drop-down with auto-selection: its shown column and its id
        w.Customers({{"1024", "Cash"}});
        w.Field("customer")->Autoselect = true;
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.Field("customer"), "dc1", 1), "Cash`1`1024");
        EXPECT_EQ(w.f.sd().GetFieldRec(w.Field("customer"), 1)->IdValue, 1024);
    }
    for (const auto& [dcs, expected] : std::vector<std::pair<std::string, std::string>>{
             {"loaddata", "Zed`1`0"}, {"dc1", "`1`0"}}) {
        Web w;  // a value the drop-down does not return is cleared, except while loading data
        w.Customers({{"1", "Cash"}, {"2", "Bank"}});
        w.Field("customer")->Autoselect = true;
        w.v.Parser->RegisterVar("customer", "c", "Zed");
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.Field("customer"), dcs, 1), expected) << dcs;
    }
    {
        Web w;  // a fill field whose link field is empty stores an empty value
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.FillNote("customer"), "dc1", 1), "`1`0");
        EXPECT_EQ(w.f.sd().GetFieldValue("note", 1), "");
        EXPECT_GE(w.f.sd().GetFieldIndex("note", 1), 0);
    }
    {
        Web w;  // a fill field whose link field is no field ends early
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.FillNote("nosuch"), "dc1", 1), "");
        EXPECT_TRUE(w.Traced("Master field of note is not found."));
    }
}

TEST(ValidateWebPrepare, AFailingQueryStillAnswersWithTheMessageInErrorStr) {
    Web w;
    w.s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        throw std::runtime_error("relation customer does not exist");
    };
    w.Field("customer")->Autoselect = true;
    EXPECT_EQ(w.v.Prepare_Selected_Field(w.Field("customer"), "dc1", 1), "`1`0");
    EXPECT_NE(w.v.ErrorStr.find("relation customer does not exist"), std::string::npos);
    EXPECT_TRUE(w.Traced("Error in prepare field : " + w.v.ErrorStr));
}

TEST(ValidateWebPrepare, SecondFormKeepsTheClientValueOrFailsOnAMissingLinkField) {
    {
        Web w;  // outside loading and dependent refresh a closed link query leaves the client's value
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.FillNote("customer"), 1, "Old"), "Old`1`0");
        EXPECT_EQ(w.f.sd().GetFieldIndex("note", 1), -1);
    }
    {
        Web w;
        w.v.Loading = true;
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.FillNote("nosuch"), 1, "Old"), "");
        EXPECT_EQ(w.v.ErrorStr, "Unable to find LinkField for " + w.v.GetFieldCaption(w.Field("note"), 1));
    }
    // The frame test is a plain text search: dc1 is found inside dc12.
    for (const auto& [dcs, expected] :
         std::vector<std::pair<std::string, std::string>>{{"dc12", "Cash`1`7"}, {"dc2", "`1`0"}}) {
        Web w;
        w.Customers({{"7", "Cash"}});
        w.Field("customer")->Autoselect = true;
        w.f.def().visibleDCs = dcs;
        EXPECT_EQ(w.v.Prepare_Selected_Field(w.Field("customer"), 1, ""), expected) << dcs;
    }
}

}  // namespace
