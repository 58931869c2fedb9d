// The validator object: its state after creation, the current field, rows registered as parser
// variables, the values of names and the captions of messages.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "tests/transactions/ValidateTestSupport.h"

using storetest::Session;
using validatetest::Form;

namespace {

TEST(ValidateObject, StartsUnboundWithItsOwnParserAndDefaults) {
    Session s;
    TValidate v(s.provider.get());
    // FreeParser is true while the parser is the validator's own. UseParser clears it, as the next
    // test shows.
    EXPECT_TRUE(v.FreeParser);
    ASSERT_NE(v.Parser, nullptr);
    EXPECT_TRUE(v.Parser->WorkOnStoreData);
    EXPECT_TRUE(v.Validation);
    // The flags are joined with or, so a failure here tells that one of them is set but not which
    // one.
    EXPECT_FALSE(v.Loading || v.DeleteTrans || v.OnWebSave || v.forpicklist || v.FromMap || v.TrimRows);
    EXPECT_EQ(v.SubTypeField, "*");
    EXPECT_EQ(v.StoreData(), nullptr);
    EXPECT_EQ(v.GetRelevantExpression(0), "");  // no statement reaches the connection
    EXPECT_TRUE(s.Sql().empty());
}

TEST(ValidateObject, BindsTheParserToTheStoreAndAHostParserReplacesItsOwn) {
    Session s;
    Form f(s);
    EXPECT_EQ(f.v.StoreData(), &f.sd());
    EXPECT_EQ(f.v.Parser->StoreData(), &f.sd());
    TSorvoEVAL host(s.provider.get());
    f.v.UseParser(&host);
    EXPECT_FALSE(f.v.FreeParser);
    EXPECT_EQ(f.v.Parser, &host);
    f.v.SetStoreData(&f.sd());  // a host parser is bound by its owner
    EXPECT_EQ(host.StoreData(), nullptr);
}

TEST(ValidateObject, FillFieldValueLoadsTheRecordOrLeavesTheFieldEmpty) {
    Session s;
    Form f(s);
    // Only row 2 gets a record, so the two calls below meet both cases: row 2 is found and row 3
    // is not.
    f.st.Put("item", 2, "bolt");
    f.v.FillFieldValue("item", 2);
    EXPECT_EQ(f.v.FieldValue, "bolt");
    EXPECT_EQ(f.v.SubFrameNo, 2);
    EXPECT_GE(f.v.FieldIndex, 0);
    // The validator still holds "bolt" from row 2. The call must therefore reset the value, the id
    // and the index, or row 3 would appear to hold the item of another row.
    f.v.FillFieldValue("item", 3);
    EXPECT_EQ(f.v.FieldValue, "");
    EXPECT_EQ(f.v.IdValue, 0);
    EXPECT_EQ(f.v.FieldIndex, -1);
    EXPECT_TRUE(f.v.ZeroValue);
    EXPECT_EQ(f.v.SubFrameNo, 2);  // kept from the last record found
}

TEST(ValidateObject, RegRowRegistersEveryFieldOfTheRowEmptyWhenItHasNoRecord) {
    Session s;
    Form f(s);
    f.st.Put("item", 1, "nut");
    f.st.Put("qty", 1, "4");
    f.st.Put("item", 2, "bolt");
    // Row 2 has an item but no quantity, while row 1 has the quantity 4. Reading 0 shows that a
    // missing record is not filled from another row.
    f.v.RegRow(2, 2);
    TSorvoEVAL& p = *f.v.Parser;
    EXPECT_EQ(p.GetVarValue("activerow"), "2");
    EXPECT_EQ(p.GetVarValue("item"), "bolt");
    EXPECT_EQ(p.GetVarValue("qty"), "0");  // a numeric field without a record reads 0
    // LastVarType belongs to the variable read last, here qty, so this check must directly follow
    // that read.
    EXPECT_EQ(p.LastVarType(), "n");
    f.v.RegRow(2, 1);
    EXPECT_EQ(p.GetVarValue("qty"), "4");
}

TEST(ValidateObject, RegRowFromHeldRecordsRegistersWhatTheStoresLookUpDoes) {
    Session s;
    // Both forms get the same rows. The plain one looks its records up and so supplies the
    // expected values for the one that is handed the records.
    Form plain(s), held(s);
    for (Form* f : {&plain, &held}) {
        f->st.Put("item", 1, "nut");
        f->st.Put("qty", 1, "4");
        f->st.Put("price", 1, "1,250.5");
        f->st.Put("item", 2, "bolt \"M8\"");
        f->st.Put("qty", 2, "");
    }
    const TFrm& dc = *held.def().frames.at(1);
    std::vector<pFld> fields;
    for (int k = 0; k < dc.FieldCount; ++k) fields.push_back(held.def().flds.at(dc.StartIndex + k).get());
    // The records of a row as the caller holds them: every one, every other one (the rest looked up), or
    // a list that does not fit the DC (not used).
    enum class Held { All, Holes, Misfit };
    // The condition groups as (Holes and odd k), so with three fields Holes gives record, null,
    // record. Misfit gives the three records and one null more, a list longer than the DC has
    // fields. A field without a record gives a null in any of the ways.
    const auto cells = [&](int row, Held how) {
        std::vector<PFieldRec> out;
        for (size_t k = 0; k < fields.size(); ++k)
            out.push_back(how == Held::Holes && k % 2 ? nullptr : held.sd().GetFieldRec(fields[k], row));
        if (how == Held::Misfit) out.push_back(nullptr);
        return out;
    };
    // Neighbouring calls use different rows, so a value left over from the call before would show
    // up as a difference. Row 3 has no records at all, and the last call returns to row 1 for the
    // check at the end.
    const std::pair<int, Held> calls[] = {{2, Held::All},   {1, Held::All}, {2, Held::Holes},
                                          {1, Held::Holes}, {3, Held::All}, {2, Held::Misfit},
                                          {1, Held::All}};
    for (const auto& [row, how] : calls) {
        SCOPED_TRACE("row " + std::to_string(row) + " way " + std::to_string(static_cast<int>(how)));
        plain.v.RegRow(2, row);
        held.v.RegRow(2, row, cells(row, how));
        TSorvoEVAL &a = *plain.v.Parser, &b = *held.v.Parser;
        EXPECT_EQ(b.GetVarValue("activerow"), a.GetVarValue("activerow"));
        for (const pFld f : fields) {
            EXPECT_EQ(b.GetVarValue(f->FieldName), a.GetVarValue(f->FieldName)) << f->FieldName;
            EXPECT_EQ(b.LastVarType(), a.LastVarType()) << f->FieldName;
            EXPECT_EQ(b.IsVarEmpty(f->FieldName), a.IsVarEmpty(f->FieldName)) << f->FieldName;
        }
        // The loop compares by name and would miss a variable registered under some other name;
        // the count catches that.
        EXPECT_EQ(b.VarCount(), a.VarCount());
    }
    // The comparisons would also pass if neither form registered anything. This fixed value, from
    // the last call for row 1, rules that out.
    EXPECT_EQ(held.v.Parser->GetVarValue("item"), "nut");
}

TEST(ValidateObject, RegisterRowRegistersTheParentRowOncePerReset) {
    Session s;
    Form f(s);
    TStoreData& sd = f.sd();
    // The two lists run in parallel: the entry of SubFramesParent at a position is the parent of
    // the subframe at the same position in SubFrames. Here frame 2 has parent 1.
    sd.SubFrames.Add("2");
    sd.SubFramesParent.Add("1");
    f.st.Put("docno", 1, "A7");
    sd.SetFieldValue("customer", "c", "sinv", "Acme", "", 1, 1024, 0, 1, 0, true);
    f.v.SubFrameNo = 2;
    f.v.ParentRowno = 1;
    f.v.RegisterRow();
    TSorvoEVAL& p = *f.v.Parser;
    EXPECT_EQ(f.v.ParentFrameNo, 1);
    EXPECT_EQ(p.GetVarValue("docno"), "A7");
    EXPECT_EQ(p.GetVarValue("customer"), "1024");  // a source key registers its id
    // The text is a marker. A second registration would put "A7" back, so "changed" surviving the
    // next call proves that the row was skipped.
    p.RegisterVar("docno", "c", "changed");
    f.v.RegisterRow();
    EXPECT_EQ(p.GetVarValue("docno"), "changed");
    // Rows count from 1, so 0 matches no parent row and the next call registers row 1 again.
    f.v.LastRegisteredRow = 0;
    f.v.RegisterRow();
    EXPECT_EQ(p.GetVarValue("docno"), "A7");

    // Frame 3 has no entry in SubFrames, so no parent can be found for it. FAIL leaves the test
    // without throwing, so the handler cannot hide a missing exception.
    f.v.SubFrameNo = 3;
    try {
        f.v.RegisterRow();
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(), "No Parent Frame is available for subframe 3");
    }
}

TEST(ValidateObject, GetValueQuotesCharacterValuesOnlyForRowMinusOne) {
    Session s;
    Form f(s);
    f.sd().SetCompanyName("acct");
    const std::string prefix = f.sd().CompanyName();
    TSorvoEVAL& p = *f.v.Parser;
    p.RegisterVar("name", "c", "O'Neil");
    p.RegisterVar("qty", "n", "5");
    EXPECT_EQ(f.v.GetValue("COMP_NAME", 4), prefix);
    // The expected name is read back from the store, so two empty texts would also compare equal;
    // this check excludes that.
    EXPECT_FALSE(prefix.empty());
    // For row -1 the character value becomes a complete SQL literal: the apostrophe is doubled and
    // quotes are put around it. The numeric qty stays bare for the same row.
    EXPECT_EQ(f.v.GetValue("name", -1), "'O''Neil'");
    EXPECT_EQ(f.v.GetValue("name", 1), "O'Neil");
    EXPECT_EQ(f.v.GetValue("qty", -1), "5");
}

TEST(ValidateObject, RegisterAfterSaveGivesTheRecordIdAndNumbers) {
    Session s;
    Form f(s);
    // Nothing registers docno by hand here. Its name in AutogenFields leads RegisterAfterSave to
    // the value held in the store.
    f.sd().AutogenFields.Add("docno");
    f.st.Put("docno", 1, "INV-0007");
    f.sd().LastSavedRecordId = 1234567;
    f.v.RegisterAfterSave();
    EXPECT_EQ(f.v.Parser->GetVarValue("docno"), "INV-0007");
    EXPECT_EQ(f.v.Parser->GetVarValue("recordid"), "1234567");
}

TEST(ValidateObject, CaptionsOfHeaderGridAndPopupFields) {
    Session s;
    Form f(s);
    pFld docno = f.def().GetField("docno");
    pFld item = f.def().GetField("item");
    docno->Caption = "Doc~No";
    // The tilde becomes a blank, and the row number passed for this header field does not appear
    // in the caption.
    EXPECT_EQ(f.v.GetFieldCaption(docno, 3), "Doc No");
    // An empty caption makes the hint the text that is shown.
    docno->Caption.clear();
    docno->Hint = "Number hint";
    EXPECT_EQ(f.v.GetFieldCaption(docno, 1), "Number hint");
    item->Caption = "Item";
    EXPECT_EQ(f.v.GetFieldCaption(item, 2), "Item Row 2 ");
    // Once the frame is a popup, the caption takes its parent row from the variable activeprow (3)
    // and its own row from ActualRowNo (2). The 7 passed in is not used.
    f.def().frames[1]->Popup = true;
    f.v.Parser->RegisterVar("activeprow", "n", "3");
    f.v.ActualRowNo = 2;
    EXPECT_EQ(f.v.GetFieldCaption(item, 7), "Item Parent Row 3, Popgrid Row 2 ");
}

TEST(ValidateObject, MarkUsedQuotedStrMovesTheSessionFlag) {
    Session s;
    Form f(s);
    pFld item = f.def().GetField("item");
    f.v.MarkUsedQuotedStr(item);
    EXPECT_FALSE(item->UsedQuotedStr);
    // The flag is handed over, not copied: the field gets it and the session loses it, so the next
    // field marked does not inherit it.
    s.gf().UsedQuotedStr = true;
    f.v.MarkUsedQuotedStr(item);
    EXPECT_TRUE(item->UsedQuotedStr);
    EXPECT_FALSE(s.gf().UsedQuotedStr);
}

}  // namespace
