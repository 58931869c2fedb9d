// The record store's values, rows, record-id list and row map, without a server.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uStoreData.h"

using storetest::Session;
using storetest::Store;

namespace {

// Each SetFieldValue call passes field name, type letter, table, value, old value, row, two
// further numbers, frame, record id and a flag. The type letter decides how the text is converted
// before it is kept, and it may be given in either case.
TEST(StoreValues, NumbersDatesAndImagesAreStoredByTheirRules) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    // An empty number is stored as "0", and ZeroValue stays false, so a defaulted zero can be told
    // from a given number. The missing old value becomes "0" as well.
    sd.SetFieldValue("amount", "N", "sinv", "", "", 1, 0, 0, 1, 0, false);
    PFieldRec r = sd.GetFieldRec("amount", 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Value, "0");
    EXPECT_FALSE(r->ZeroValue);
    EXPECT_EQ(r->OldValue, "0");
    EXPECT_EQ(r->TableName, "SINV");
    EXPECT_EQ(r->PrimaryTable, 'b');  // no primary table set yet
    // The same name and row update the record in place, so r stays valid and the list keeps its
    // single entry. The thousands comma is dropped, but the trailing zero stays: "1,234.50"
    // becomes "1234.50".
    sd.SetFieldValue("amount", "n", "sinv", "1,234.50", "", 1, 0, 0, 1, 0, false);
    EXPECT_EQ(r->Value, "1234.50");
    EXPECT_TRUE(r->ZeroValue);
    EXPECT_EQ(sd.FieldList.size(), 1u);

    // The cases run one after the other on the same record, so each expected "" also shows that
    // the date stored before it was overwritten. The date 31/12/1900 and bare separators both
    // count as no date.
    struct Case {
        std::string in, stored;
    } dates[] = {{"05/03/2024", "05/03/2024"}, {"31/12/1900", ""}, {" / / ", ""}, {"", ""}};
    for (const Case& c : dates) {
        sd.SetFieldValue("docdate", "d", "sinv", c.in, "", 1, 0, 0, 1, 0, false);
        EXPECT_EQ(sd.GetFieldValue("docdate", 1), c.stored) << c.in;
    }
    // Text that is no date at all raises instead of being stored blank like the cases above.
    EXPECT_THROW(sd.SetFieldValue("docdate", "d", "sinv", "no date", "", 1, 0, 0, 1, 0, false),
                 platform::EConvertError);

    // An image leaves no record in FieldList. Its file name goes to sdImageList under field name
    // plus frame, here photo and 2, so a lookup by row gives "" and index -1.
    sd.SetFieldValue("photo", "i", "sinv", "a.jpg", "", 1, 0, 0, 2, 0, false);
    EXPECT_EQ(sd.sdImageList.Text(), "photo2=a.jpg\r\n");
    EXPECT_EQ(sd.GetFieldValue("photo", 1), "");
    EXPECT_EQ(sd.GetFieldIndex("photo", 1), -1);

    // Row -1 skips the search for an existing record: two calls for the same field append two
    // records instead of overwriting the first.
    const size_t n = sd.FieldList.size();
    sd.SetFieldValue("item", "c", "sinvdet", "x", "", -1, 0, 0, 2, 0, false);
    sd.SetFieldValue("item", "c", "sinvdet", "y", "", -1, 0, 0, 2, 0, false);
    EXPECT_EQ(sd.FieldList.size(), n + 2);
}

TEST(StoreValues, OldValuesAutoValuesAndChanges) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    sd.SetFieldValue("docno", "c", "sinv", "A1", "A1", 1, 0, 0, 1, 7, false);
    sd.SetFieldValue("amount", "n", "sinv", "12.50", "12.5", 1, 0, 0, 1, 7, false);
    EXPECT_FALSE(sd.IsTransChanged());  // 12.50 and 12.5 are one number
    PFieldRec r = sd.GetFieldRec("docno", 1);
    // The flag is set by hand to watch what a store does to it. Storing the same text keeps it,
    // and the empty old value and record id 0 of that call leave "A1" and 7 in place. Storing a
    // different text clears it.
    r->AutoValue = true;
    sd.SetFieldValue("docno", "c", "sinv", "A1", "", 1, 0, 0, 1, 0, false);
    EXPECT_TRUE(r->AutoValue);
    EXPECT_EQ(r->OldValue, "A1");
    EXPECT_EQ(r->RecordId, 7);
    sd.SetFieldValue("docno", "c", "sinv", "A2", "", 1, 0, 0, 1, 0, false);
    EXPECT_FALSE(r->AutoValue);
    EXPECT_TRUE(sd.IsTransChanged());
    EXPECT_EQ(sd.GetOldValue("DOCNO", 1), "A1");
    // With docno put back to its old value, the answer has to come from amount. Its "x" cannot be
    // read as a number for the comparison, so the call raises instead of reporting a change.
    sd.SetFieldValue("amount", "n", "sinv", "x", "", 1, 0, 0, 1, 0, false);
    sd.SetFieldValue("docno", "c", "sinv", "A1", "", 1, 0, 0, 1, 0, false);
    EXPECT_THROW(sd.IsTransChanged(), platform::EConvertError);
}

TEST(StoreValues, LookupsAndFieldData) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    // The table name is set before anything is stored, as records get their PrimaryTable letter
    // from it: customer, a field of sinv, gets 'a' here, while the first test, without a name,
    // gets 'b'.
    sd.SetPrimaryTableName("sinv");
    st.Put("customer", 1, "Acme");
    // The id is written straight into the record; GetFieldValue then hands it over as a side
    // effect in LastIdValue.
    sd.GetFieldRec("customer", 1)->IdValue = 55;
    st.Put("item", 1, "bolt");
    st.Put("item", 2, "nut");
    EXPECT_EQ(sd.GetFieldValue("Customer", 1), "Acme");
    EXPECT_EQ(sd.LastIdValue, 55);
    // A failed lookup leaves LastIdValue at the 55 of the lookup before it, so the id belongs to a
    // field only if that field was found.
    sd.GetFieldValue("nosuch", 1);
    EXPECT_EQ(sd.LastIdValue, 55);
    // Indexes are positions in FieldList: customer is 0, item row 1 is 1 and item row 2 is 2.
    // Giving a table narrows the search, so item under sinv is not found although the name and row
    // exist.
    EXPECT_EQ(sd.GetFieldIndex("item", 2), 2);
    EXPECT_EQ(sd.GetTableFieldIndex("item", "SINVDET", 2), 2);
    EXPECT_EQ(sd.GetTableFieldIndex("item", "sinv", 2), -1);
    EXPECT_EQ(sd.GetRecIndex("item", "sinvdet", 0), -1);
    EXPECT_EQ(sd.GetFieldRec(st.def.GetField("item"), 2), sd.FieldList[2].get());
    EXPECT_EQ(sd.FieldList[0]->PrimaryTable, 'a');

    TFieldData d;
    sd.GetFieldData("customer", 3, &d);  // a header value serves every grid row
    EXPECT_EQ(d.Value, "Acme");
    EXPECT_EQ(d.id, 55);
    EXPECT_EQ(d.table, "SINV");
    // While NewTrans is set, "__autodec" yields -1 with old value 0, although nothing was stored
    // under that name.
    sd.NewTrans = true;
    sd.GetFieldData("__autodec", 1, &d);
    EXPECT_EQ(d.Value, "-1");
    EXPECT_EQ(d.OldValue, "0");
    sd.NewTrans = false;
    // The name of the primary table followed by "id", in any case, yields the record id as value
    // and old value. No field record is needed for it.
    sd.SetRecid(1234);
    sd.GetFieldData("SINVid", 1, &d);
    EXPECT_EQ(d.Value, "1234");
    EXPECT_EQ(d.OldValue, "1234");
    // The same struct is reused on purpose: a miss has to wipe the "1234" left in it, or the
    // caller would take it for the value of nosuch.
    sd.GetFieldData("nosuch", 1, &d);
    EXPECT_EQ(d.Value, "");
    EXPECT_EQ(d.id, 0);
    // A null target is accepted; the check is simply that the call returns.
    sd.GetFieldData("x", 1, nullptr);
}

TEST(StoreValues, SubmitValueAndDirectSubmit) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    st.Put("docno", 4, "A7");  // a header field always lands in row 1
    EXPECT_EQ(sd.GetFieldValue("docno", 1), "A7");
    // A name without a field definition is dropped without an error, so nothing can be found
    // afterwards.
    sd.SubmitValue("nosuch", 1, "1", "", 0, 0, 0);
    EXPECT_EQ(sd.GetFieldIndex("nosuch", 1), -1);
    // The row id of a grid table is kept all the same, as a number with frame 0 and no table name.
    sd.SubmitValue("sinvdetid", 2, "99", "", 0, 0, 0);
    PFieldRec r = sd.GetFieldRec("sinvdetid", 2);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->DataType, "n");
    EXPECT_EQ(r->FrameNo, 0);
    EXPECT_EQ(r->TableName, "");

    sd.webdata = true;
    sd.ClientNotify = true;
    // DirectSubmitValue takes the field definition instead of a name and does not search
    // FieldList. Two equal calls give two records, which with docno and sinvdetid makes four; a
    // caller must itself avoid duplicates.
    sd.DirectSubmitValue(st.def.GetField("note"), "secret", "", 1, 0, 0, 0);
    sd.DirectSubmitValue(st.def.GetField("note"), "secret", "", 1, 0, 0, 0);
    EXPECT_EQ(sd.FieldList.size(), 4u);  // appended without looking
    // The text of note is held encrypted, so it has to go through DecryptFldValue before use. The
    // web copy holds the same encrypted text, and the store's ClientNotify is passed on to the
    // record.
    PFieldRec n = sd.FieldList.back().get();
    EXPECT_NE(n->Value, "secret");
    EXPECT_EQ(s.gf().DecryptFldValue(n->Value, "c"), "secret");
    EXPECT_EQ(n->webvalue, n->Value);
    EXPECT_TRUE(n->ClientNotify);
}

TEST(StoreValues, CurrencyDecimals) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    // Four defined decimals leave room for the 3 set below. The rate field keeps its limit of 2
    // and therefore refuses the same 3.
    st.def.GetField("amount")->CurDec = 4;
    std::vector<std::string> refreshed;
    sd.RefreshCurrencyFld = [&](pFld f) { refreshed.push_back(f->FieldName); };
    // Storing this field has a side effect on other fields' definitions. Groups are separated by
    // "~", and each starts with a decimal count followed by field names: amount gets 3 and qty
    // gets 0. The unknown nosuch is passed over.
    st.Put("qopcurrencydec", 1, "3,amount,nosuch~0,qty");
    EXPECT_EQ(st.def.GetField("amount")->Dec, 3);
    EXPECT_EQ(st.def.GetField("qty")->Dec, 0);
    EXPECT_EQ(refreshed, (std::vector<std::string>{"amount"}));  // qty had no decimals already
    // The exception is caught by hand because its text is compared too, including the two blanks
    // before "greater".
    try {
        st.Put("qopcurrencydec", 1, "3,rate");
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_STREQ(e.what(),
                     "rate field should not have decimal value  greater than defined decimal value(2) in tstruct "
                     "field properties.");
    }
    // A count that is no number raises in row 1, while the blank value further down is ignored.
    EXPECT_THROW(st.Put("qopcurrencydec", 1, "x,amount"), platform::Exception);
    sd.SetFieldValue("qopcurrencydec", "c", "", "x,amount", "", 0, 0, 0, 1, 0, false);  // row 0: no effect
    sd.SetFieldValue("qopcurrencydec", "c", "", "  ", "", 1, 0, 0, 1, 0, false);
}

// Three grid rows of two fields each, stored with record ids 101..103.
void ThreeRows(Store& st) {
    // FieldList ends up in row order, item before qty. For row 2 that is "i2" and "2", both
    // carrying record id 102.
    for (int row = 1; row <= 3; ++row) {
        st.sd.SetFieldValue("item", "c", "sinvdet", "i" + std::to_string(row), "", row, 0, 0, 2, 100 + row, false);
        st.sd.SetFieldValue("qty", "n", "sinvdet", std::to_string(row), "", row, 0, 0, 2, 100 + row, false);
    }
}

TEST(StoreRows, DeletingAndInsertingRows) {
    Session s;
    s.gf().IsService = true;
    Store st(s);
    TStoreData& sd = st.sd;
    ThreeRows(st);
    // Emptied so that the texts expected below hold nothing but the notes of the calls that
    // follow.
    sd.ins_del_rows.Clear();
    // The arguments are frame and row. The records of row 2 are not erased but get RowNo -1 and
    // keep their place in OldRow, and row 3 moves up, which is why item in row 2 now reads "i3".
    sd.DeleteRow(2, 2);
    EXPECT_EQ(sd.GetRowCount(2), 2);
    EXPECT_EQ(sd.RowCount(2), 2);
    EXPECT_EQ(sd.GetFieldValue("item", 2), "i3");
    // Code that walks FieldList itself still meets the deleted records and must skip RowNo -1.
    // There are two here, one for each field of the row.
    int marked = 0;
    for (const auto& r : sd.FieldList)
        if (r->RowNo == -1) {
            ++marked;
            EXPECT_EQ(r->OldRow, 2);
        }
    EXPECT_EQ(marked, 2);
    // The deleted row's record id is listed once, although both of its field records carry 102.
    // Each item ends with a comma, also the last one.
    EXPECT_EQ(sd.subgrid_del_recid_list.Text(), "DC2=102,\r\n");
    EXPECT_EQ(sd.ins_del_rows.Text(), "DC2=d2,\r\n");
    // Inserting pushes "i3" back to row 3 and leaves row 2 without values. Notes are added in the
    // order of the calls, so d2 stays in front of i2.
    sd.InsertRow(2, 2);
    EXPECT_EQ(sd.ins_del_rows.Text(), "DC2=d2,i2,\r\n");
    EXPECT_EQ(sd.GetFieldValue("item", 3), "i3");
    EXPECT_EQ(sd.GetFieldValue("item", 2), "");
    // A row never stored lists "0"; an id that another one contains is still listed.
    sd.SetFieldValue("item", "c", "sinvdet", "n", "", 2, 0, 0, 2, 0, false);
    sd.DeleteRow(2, 2);
    sd.DeleteRow(2, 1);
    EXPECT_EQ(sd.subgrid_del_recid_list.Text(), "DC2=102,0,101,\r\n");
    sd.AddDeletedRecId("10", "2");
    EXPECT_EQ(sd.subgrid_del_recid_list.Text(), "DC2=102,0,101,10,\r\n");

    // The one row left over is overwritten as row 1, so there are three rows again. Deleting row 1
    // three times empties the frame, as the next row moves up each time. The first call alone
    // passes true, and a single d* stands for all of them.
    ThreeRows(st);
    sd.ins_del_rows.Clear();
    for (int i = 0; i < 3; ++i) sd.DeleteRow(2, 1, i == 0);
    EXPECT_EQ(sd.ins_del_rows.Text(), "DC2=d*,\r\n");
    EXPECT_EQ(sd.GetRowCount(2), 0);
}

// An inserted row is noted once in its frame's line of the web change list, also when the list was changed
// from outside between the calls.
TEST(StoreRows, InsertedRowsAreNotedOncePerFrameLine) {
    Session s;
    s.gf().IsService = true;
    Store st(s);
    TStoreData& sd = st.sd;
    using L = platform::TStringList;
    // One step is an optional edit of the list, the calls made after it, and the whole text
    // expected then.
    struct Step {
        std::function<void(L&)> change;  // made to the list before the rows are added
        int frame;
        std::vector<int> rows;
        std::string text;  // the list afterwards
    };
    // The steps share one list, so each starts from the text the one before it left and they
    // cannot be reordered. In the unfinished "d1,i7" the first call for row 7 appends "i7," to
    // give "i7i7,"; that item is not i7, so the second call adds "i7,", and the third finds it.
    // Names match in any case but depend on the separator: with ':' set, "dc2=" is no longer found
    // and a new DC2 line is added.
    const std::vector<Step> steps = {
        {nullptr, 2, {1, 1}, "DC2=i1,\r\n"},
        {nullptr, 3, {1}, "DC2=i1,\r\nDC3=i1,\r\n"},
        {nullptr, 2, {12, 2, 12, 1}, "DC2=i1,i12,i2,\r\nDC3=i1,\r\n"},
        // lines of the same length that list other rows
        {[](L& l) { l.SetText("DC2=i3,i4,i5,\r\nDC3=i9,"); }, 2, {3, 1}, "DC2=i3,i4,i5,i1,\r\nDC3=i9,\r\n"},
        {nullptr, 3, {1}, "DC2=i3,i4,i5,i1,\r\nDC3=i9,i1,\r\n"},
        {[](L& l) { l.Clear(); }, 2, {1}, "DC2=i1,\r\n"},
        {[](L& l) { l.SetStrings(0, "DC2=i2,"); }, 2, {1, 2}, "DC2=i2,i1,\r\n"},
        // a last item without its "," is no listed row, and the appended item runs on from it
        {[](L& l) { l.SetText("x=1\r\ndc2=d1,i7"); }, 2, {7, 7, 7}, "x=1\r\ndc2=d1,i7i7,i7,\r\n"},
        {[](L& l) { l.SetText("dc2="); }, 2, {4, 4}, "dc2=i4,\r\n"},
        {[](L& l) { l.SetNameValueSeparator(':'); }, 2, {4}, "dc2=i4,\r\nDC2=i4,\r\n"},
        // a sorted list puts a changed line in its place
        {[](L& l) { l.SetNameValueSeparator('='), l.SetText("DC3=i1,\r\nDC2=i1,"), l.SetSorted(true); },
         3,
         {2},
         "DC2=i1,\r\nDC3=i1,i2,\r\n"},
        {nullptr, 2, {2}, "DC2=i1,i2,\r\nDC3=i1,i2,\r\n"},
        {nullptr, 3, {2, 3}, "DC2=i1,i2,\r\nDC3=i1,i2,i3,\r\n"},
        {[](L& l) { l.SetSorted(false); }, 1, {1, -1}, "DC2=i1,i2,\r\nDC3=i1,i2,i3,\r\nDC1=i1,\r\n"},
        {nullptr, 3, {3, 4}, "DC2=i1,i2,\r\nDC3=i1,i2,i3,i4,\r\nDC1=i1,\r\n"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        // Calling an empty std::function throws, so a step without an edit is left out here.
        if (steps[i].change) steps[i].change(sd.ins_del_rows);
        for (int row : steps[i].rows) sd.AddInsertedRow(steps[i].frame, row);
        EXPECT_EQ(sd.ins_del_rows.Text(), steps[i].text) << "step " << i;
    }
    // While depCall is set, inserted rows are not noted, so the text is still that of the last
    // step.
    sd.depCall = true;
    sd.AddInsertedRow(1, 9);
    EXPECT_EQ(sd.ins_del_rows.Text(), steps.back().text);
}

TEST(StoreRows, SubFrameRowsFollowTheirParent) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    // The two lists are read side by side: the same position names a sub frame and its parent,
    // here frame 3 under frame 2.
    sd.SubFrames.Add("3");
    sd.SubFramesParent.Add("2");
    ThreeRows(st);
    // Batch rows 1 and 2 hang under grid row 1, batch row 3 under grid row 2.
    const int parents[] = {1, 1, 2};
    for (int row = 1; row <= 3; ++row) {
        sd.SetFieldValue("batch", "c", "sinvbatch", "b" + std::to_string(row), "", row, 0, 0, 3, 200 + row, false);
        // The parent row is set on a stored record found by name and row, so the value has to be
        // stored first.
        sd.SetParentRowNo("batch", row, parents[row - 1]);
    }
    EXPECT_EQ(sd.FieldList.back()->PrimaryTable, 'x');
    EXPECT_EQ(sd.GetSubFormRowCount(3, 1), 2);
    EXPECT_EQ(sd.GetSubFormLastRow(3, 1), 2);
    // Deleting grid row 1 takes batch rows 1 and 2 with it. Batch row 3 becomes row 1, and its
    // parent moves from 2 to 1 along with the grid row.
    sd.DeleteRow(2, 1);
    // Searched by value, because its row number is what the deletion changed.
    PFieldRec b3 = nullptr;
    for (const auto& r : sd.FieldList)
        if (r->FieldName == "batch" && r->Value == "b3") b3 = r.get();
    ASSERT_NE(b3, nullptr);
    EXPECT_EQ(b3->RowNo, 1);
    EXPECT_EQ(b3->ParentRowNo, 1);
    int gone = 0;
    for (const auto& r : sd.FieldList)
        if (r->FrameNo == 3 && r->RowNo == -1) {
            ++gone;
            EXPECT_EQ(r->ParentRowNo, -1);
            EXPECT_EQ(r->OldParentRow, 1);
        }
    EXPECT_EQ(gone, 2);
}

TEST(StoreRows, GridRowsBreakupsAndIds) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    // A new grid row has a value for each field from the start: "" for text and "0" for numbers.
    sd.AddGridRow(2);
    EXPECT_EQ(sd.GetRowCount(2), 1);
    EXPECT_EQ(sd.GetFieldValue("item", 1), "");
    EXPECT_EQ(sd.GetFieldValue("qty", 1), "0");
    EXPECT_EQ(sd.GetFieldValue("oldqty", 1), "0");

    const char* values[] = {"1.5", "", "2"};
    for (int row = 1; row <= 3; ++row) {
        sd.SetFieldValue("amt", "c", "", values[row - 1], "", row, 0, 0, 3, 0, false);
        sd.SetParentRowNo("amt", row, 1);
    }
    // Scaled counts ten-thousandths: 1.5 + 0 + 2 is 3.5, hence 35000. The blank row adds nothing
    // and reads "0" afterwards.
    EXPECT_EQ(sd.GetBreakupCumilation(3, 1, "AMT").Scaled, 35000);
    EXPECT_EQ(sd.GetFieldValue("amt", 2), "0");
    sd.AddSubFormIdElement("cc", "c", "x", 5, 3, 1, false);
    EXPECT_EQ(sd.GetFieldValue("cc", 3), "x");
    // The comparison ignores case and outer blanks, so " X " is no change from "x" while "y" is
    // one.
    EXPECT_TRUE(sd.CheckIdFieldChanged("cc", "y", 3, 1, 0, false));
    EXPECT_FALSE(sd.CheckIdFieldChanged("cc", " X ", 3, 1, 0, false));
    sd.DeleteSubFormBreakup(3, 1);
    EXPECT_EQ(sd.GetSubFormRowCount(3, 1), 0);
    sd.InitRecordIds();
    EXPECT_EQ(sd.RecId, 0);
    // A frame that nothing here uses raises instead of counting as zero rows.
    EXPECT_THROW(sd.RowCount(9), platform::Exception);
}

// Record-id lines at both record-id widths: written, read back by position, found by table.
TEST(StoreRows, RecordIdListAtBothWidths) {
    for (int width : {15, 16}) {
        // The id fills its column completely, so no blank separates it from the table name and a
        // reader with the wrong width would cut it in the wrong place. Even 16 digits of this
        // number fit exactly into a double, so comparing with stod is sound.
        const std::string id = std::string("1234567890123456").substr(0, static_cast<size_t>(width));
        Session s;
        s.gf().MaxRecid = width;
        Store st(s);
        TStoreData& sd = st.sd;
        // A line is made of fixed columns: frame in 3 characters, row in 5, record id in MaxRecid,
        // then the table name. At width 15 the name starts after 23 characters, at 16 after 24.
        sd.RecordIdList.Add(s.gf().Pad("1", 3, ' ') + s.gf().Pad("1", 5, ' ') +
                            s.gf().Pad(id, width, ' ') + "SINV");
        sd.RecordIdList.Add(s.gf().Pad("2", 3, ' ') + s.gf().Pad("12", 5, ' ') +
                            s.gf().Pad("77", width, ' ') + "SINVDET");
        EXPECT_EQ(sd.GetParentDocId(1, 1), std::stod(id)) << width;
        EXPECT_EQ(sd.GetParentDocId(2, 12), 77);
        // Row 1 must not match the line of row 12, which begins with the same digit. No match
        // gives 0.
        EXPECT_EQ(sd.GetParentDocId(2, 1), 0);
        EXPECT_EQ(sd.GetParentRowNo(2, 77), 12);
        // The line of the table is found in any case, and its id 77 is added again under frame 4,
        // row 1, with the name spelled as passed.
        sd.SetParentDocId("sinvdet", 4);
        EXPECT_EQ(sd.RecordIdList[2], s.gf().Pad("4", 3, ' ') + s.gf().Pad("1", 5, ' ') +
                                          s.gf().Pad("77", width, ' ') + "sinvdet");
        EXPECT_EQ(sd.GetParentDocId(4, 1), 77);
        EXPECT_EQ(sd.GetTableRecordId("sinv"), std::stod(id));
        sd.RecordIdList.Clear();
        EXPECT_EQ(sd.GetParentDocId(1, 1), 0);
    }
}

TEST(StoreRowMap, ConversionsInsertionsAndRemovals) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    // On an empty map a conversion gives -1, while a count gives 0.
    EXPECT_EQ(sd.Sg2Pg(1, 1), -1);
    EXPECT_EQ(sd.PrPg2Sd(1, 1, 1), -1);
    EXPECT_EQ(sd.GetSubRowCount(1, 1), 0);
    sd.AddRowRec(1, 1, 0, 1, 0);
    sd.AddRowRec(1, 2, 0, 2, 0);
    // The later record closes the gap in both numberings, from 2 and 2 to 1 and 1.
    sd.DeleteRowRec(1, 1);
    ASSERT_EQ(sd.RowList.size(), 1u);
    EXPECT_EQ(sd.RowList[0]->SgRow, 1);
    EXPECT_EQ(sd.RowList[0]->SdRow, 1);
    sd.DelRowRecWithSdRow(1, 9);
    EXPECT_EQ(sd.RowList.size(), 1u);
    sd.InsertStaticRowRec(1, 1);
    EXPECT_EQ(sd.Sd2Sg(1, 1), 2);  // grid row moved, store row kept
    // The last argument is the parent row. The first record has now gone from grid row 1 to 3 and
    // from store row 1 to 2, and parent row 3 leads to the new record at store row 1.
    sd.InsertRowRec(1, 0, 1, 1, 3);
    EXPECT_EQ(sd.Sd2Sg(1, 2), 3);  // both moved
    EXPECT_EQ(sd.PrPg2Sd(1, 3, 1), 1);
    // Frame 2 has no record for grid row 7 yet, so SetRowRec adds one. The conversions below read
    // it in each direction.
    sd.SetRowRec(2, 7, 1, 4, 2);
    EXPECT_EQ(sd.Sg2Sd(2, 7), 4);
    EXPECT_EQ(sd.Sg2Pg(2, 7), 1);
    EXPECT_EQ(sd.Pg2Sg(2, 1), 7);
    EXPECT_EQ(sd.Pg2Sd(2, 1), 4);
    EXPECT_EQ(sd.Sd2Pg(2, 4), 1);
    EXPECT_EQ(sd.GetSubRowCount(2, 2), 1);
    sd.DeleteRowList(2);
    EXPECT_EQ(sd.GetRowRecIndex(2, 7), -1);
    // The three records of frame 1 are untouched: the original one and the two inserted.
    EXPECT_EQ(sd.RowList.size(), 3u);
    // A static row can be inserted only at a grid row the map knows. The key that was not found is
    // written to the trace before the exception.
    EXPECT_THROW(sd.InsertStaticRowRec(1, 9), platform::Exception);
    EXPECT_EQ(s.trace.back(), "    SgRow= 9");
}

TEST(StoreData, EndSaveMakesValuesOldAndDropsDeletedRows) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    ThreeRows(st);
    // The last row is deleted, so rows 1 and 2 keep their numbers. Its two marked records are what
    // EndSave drops, taking six records to four.
    sd.DeleteRow(2, 3);
    // The list has an id for row 1 and none for row 2. EndSave takes ids from here, so row 1
    // changes from 101 to 501 and row 2 loses its 102 and gets 0.
    sd.RecordIdList.Add(s.gf().Pad("2", 3, ' ') + s.gf().Pad("1", 5, ' ') + s.gf().Pad("501", 15, ' ') + "SINVDET");
    sd.EndSave();
    EXPECT_EQ(sd.FieldList.size(), 4u);
    EXPECT_FALSE(sd.IsTransChanged());
    EXPECT_EQ(sd.GetFieldRec("item", 1)->RecordId, 501);
    EXPECT_EQ(sd.GetFieldRec("item", 2)->RecordId, 0);
    EXPECT_EQ(sd.GetFieldRec("item", 2)->OldValue, "i2");
}

// A load's number text is what the load's mask makes of the column's text read as a number, for texts a
// server gives and for texts no server gives; and for plain decimals of every length and scale around the
// limits of 15 significant digits and 22 places.
TEST(StoreValues, LoadedNumberTextIsTheMasksText) {
    // The reference result: text that is no number counts as 0, and the mask shows up to 22
    // decimals without trailing zeros.
    const auto masked = [](const std::string& t) {
        return platform::FormatFloat("0.######################", platform::StrToFloatDef(t, 0));
    };
    std::vector<std::string> texts = {"",
                                      "0",
                                      "-0",
                                      "0.00",
                                      "-0.00",
                                      "1",
                                      "-7",
                                      "1.25",
                                      "2.50",
                                      "3.00",
                                      "-0.5",
                                      "0.01",
                                      "1234567.89",
                                      "99999999.99",
                                      "1000000",
                                      "007",
                                      "00.5",
                                      ".5",
                                      "12.",
                                      "+3",
                                      " 3",
                                      "3 ",
                                      "1e3",
                                      "1E-2",
                                      "1,234.5",
                                      "1,5",
                                      "abc",
                                      "-",
                                      "--1",
                                      "1.2.3",
                                      "123456789012345",
                                      "1234567890123456",
                                      "12345678901234567890",
                                      "0.123456789012345",
                                      "0.1234567890123456",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "0.000000000000000000000015",
                                      "999999999999999.9",
                                      "99999999999999.95",
                                      "0.1",
                                      "0.2",
                                      "0.3",
                                      "1.005",
                                      "2.675",
                                      "-1234.5000"};
    // The seed is fixed and the numbers are reduced with % instead of a library distribution,
    // whose results may differ between standard libraries, so a failing text comes back on the
    // next run.
    std::mt19937 gen(59);
    for (int n = 0; n < 3000; ++n) {
        // One to 18 digits cover both sides of the 15-digit limit. With 5 digits and point 2 the
        // text has the form dd.ddd; point 0 or 5 gives a whole number.
        const int digits = 1 + static_cast<int>(gen() % 18), point = static_cast<int>(gen() % (digits + 1));
        std::string t = gen() % 3 == 0 ? "-" : "";
        for (int k = 0; k < digits; ++k) {
            if (k == point && k > 0) t += '.';
            t += static_cast<char>('0' + gen() % 10);
        }
        // A quarter of the texts get up to three more zeros. After a point they have to vanish,
        // while in a whole number they count.
        if (gen() % 4 == 0) t += std::string(gen() % 4, '0');
        texts.push_back(t);
    }
    for (const std::string& t : texts) EXPECT_EQ(LoadedNumberText(t), masked(t)) << "'" << t << "'";
}

}  // namespace

TEST(StoreValues, SaveListAppendsADumpOfTheFieldList) {
    Session s;
    Store st(s);
    TStoreData& sd = st.sd;
    sd.SetFieldValue("docno", "c", "sinv", "A1", "", 1, 0, 0, 1, 77, false);
    sd.SetFieldValue("item", "c", "sinvdet", "nut", "", 1, 0, 0, 2, 78, false);
    sd.SetFieldValue("item", "c", "sinvdet", "bolt", "", 2, 0, 0, 2, 79, false);
    sd.SetFieldValue("extra", "c", "", "x", "", 1, 0, 0, 1, 0, false);  // no field definition
    // SaveList appends, so a file left by an earlier run would show up in the comparison.
    std::remove("slist.txt");
    sd.SaveList("first");
    // The stored record is changed in place, so the second dump has the same four lines with A2 in
    // the first. The extra field has no definition, and its lines end right after the blank that
    // follows the value.
    sd.SetFieldValue("docno", "c", "sinv", "A2", "", 1, 0, 0, 1, 77, false);
    sd.SaveList("second");
    platform::TStringList lines;
    lines.LoadFromFile("slist.txt");
    std::remove("slist.txt");
    EXPECT_EQ(
        lines.Text(),
        "first\r\ndocno,1,1,77,A1 0\r\nitem,2,1,78,nut 1,2\r\nitem,2,2,79,bolt 1,2\r\nextra,1,1,0,x \r\n"
        "second\r\ndocno,1,1,77,A2 0\r\nitem,2,1,78,nut 1,2\r\nitem,2,2,79,bolt 1,2\r\nextra,1,1,0,x \r\n");
}
