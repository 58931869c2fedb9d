// The grid rows a web client deleted and changed, a field's dependants from the definition, the record
// store's expression hooks and the expression refresh of a loaded record, on the order form without a
// server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/FormDataTestSupport.h"
#include "transactions/uValidate.h"

namespace {

using formdatatest::Bound;
using formdatatest::Field;
namespace fs = std::filesystem;

// The order form with attachment fields and a calculated line total in its grid, qty listing dependants.
std::string WebRowsForm() {
    // The form is changed by replacing the exact text of a field, so the arguments given to Field
    // here must match those OrderForm uses. If they differ, find returns npos and replace throws
    // std::out_of_range.
    std::string x = formdatatest::OrderForm();
    const std::string qty = Field("qty", 2, "Numeric", "Accept", "", 10);
    std::string withDeps = qty;
    // The list goes in just before the closing tag, on a copy, because the unchanged text is still
    // needed to find the field in the form. The repeated eprice lets a test check that a dependant
    // is listed once.
    withDeps.insert(withDeps.rfind("</qty>"), "<a58>eprice,ssubtotal,ddc2,eprice</a58>");
    x.replace(x.find(qty), qty.size(),
              withDeps + Field("qopfile_doc", 2, "Character", "Accept") +
                  Field("qopfilepath_doc", 2, "Character", "Accept") +
                  Field("oldqty", 2, "Numeric", "Accept", "", 10));
    const std::string price = Field("price", 2, "Numeric", "Accept", "", 10, 2);
    std::string total = Field("ltotal", 2, "Numeric", "Calculate", "", 12, 2);
    // The grid row's total is calculated from two fields of the same row, so a quantity of 2 at
    // 1.5 gives 3.00.
    total.insert(total.rfind("</ltotal>"), "<a13>qty*price</a13>");
    x.replace(x.find(price), price.size(), price + total);
    return x;
}

struct WebRows : Bound {
    WebRows() : Bound("postgre", WebRowsForm()) {}
    // Lists the deletions in the store as field=old value@record id, for example item=pen@11. A
    // deletion is a record with row number -1; those without an old value are left out.
    std::vector<std::string> Deleted() {
        std::vector<std::string> out;
        for (const auto& r : sd().FieldList)
            if (r->RowNo == -1 && !r->OldValue.empty())
                out.push_back(r->FieldName + "=" + r->OldValue + "@" + platform::FloatToStr(r->RecordId));
        return out;
    }
    // Replaces the whole request document, so everything a test needs in it has to be passed in
    // one call.
    void Request(const std::string& body) {
        obj.XMLDoc = platform::TXMLDocument::FromXML("<root>" + body + "</root>");
    }
};

TEST(WebRows, ChangedRowsListsTrimTheirRowNumbers) {
    // Each row number is stored in quotes with a comma after it, so '1' is not found inside '12'.
    // Reading stops at the first empty item: 1,,3 keeps only row 1, and an empty text gives an
    // empty entry while its DC is still listed.
    struct Case {
        std::string text, entry;
    } const cases[] = {
        {"1, 4", "'1','4',"}, {"*", "'*',"}, {"1,,3", "'1',"}, {" 2 ", "'2',"}, {"", ""}, {"3,", "'3',"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WebRows w;
        w.Request("<data/><changedrows><dc2>" + c.text + "</dc2></changedrows>");
        w.obj.CreateChangedRowsList();
        TValidate& v = *w.call().Validate;
        ASSERT_EQ(v.chgrowdcs.Count(), 1);
        EXPECT_EQ(v.chgrowdcs[0], "dc2");
        EXPECT_EQ(v.chgrownos[0], c.entry);
        // The list is taken out of the request once it has been read.
        EXPECT_FALSE(w.obj.XMLDoc.DocumentElement().FindNode("changedrows"));
    }
    // No list, or an empty one: nothing changes, an empty element still leaves the request.
    WebRows w;
    w.Request("<data/><changedrows/>");
    w.obj.CreateChangedRowsList();
    EXPECT_EQ(w.call().Validate->chgrowdcs.Count(), 0);
    EXPECT_FALSE(w.obj.XMLDoc.DocumentElement().FindNode("changedrows"));
    // The two lists run in parallel: the entry at an index of chgrownos belongs to the DC at that
    // index of chgrowdcs. DCs stand in the order they were first reported, and a row reported
    // twice is kept twice, so DC 3 ends with '2','5','2',.
    w.obj.UpdateChangedWebRowsList(3, 2);
    w.obj.UpdateChangedWebRowsList(3, 5);
    w.obj.UpdateChangedWebRowsList(2, 1);
    w.obj.UpdateChangedWebRowsList(3, 2);
    TValidate& v = *w.call().Validate;
    EXPECT_EQ(v.chgrowdcs.Text(), "dc3\r\ndc2\r\n");
    EXPECT_EQ(v.chgrownos.Text(), "'2','5','2',\r\n'1',\r\n");
}

TEST(WebRows, DependantsOfAField) {
    WebRows w;
    platform::TStringList list;
    // This entry differs from the dependant price only in case, and it keeps price from being
    // added again.
    list.Add("Price");
    w.obj.GetDepentendFldList("qty", list);
    // The leading letter of an item is dropped for e and s, while the d item ddc2 is written whole
    // after the field's name and a dollar sign.
    EXPECT_EQ(list.Text(), "Price\r\nsubtotal\r\nqty$ddc2\r\n");
    platform::TStringList none;
    // A field without dependants and an unknown field both leave the caller's list as it is.
    w.obj.GetDepentendFldList("price", none);
    w.obj.GetDepentendFldList("nosuch", none);
    EXPECT_EQ(none.Count(), 0);
}

TEST(WebRows, DeletedRowsBecomeDeletionsWithTheirOldValues) {
    WebRows w;
    // A record id element opens a row, and the fields after it belong to that row until the next
    // id, so pen and 2 go with 11, ink and 3 with 12. The id is accepted with or without the
    // grid's number in its name. The field nosuch is not in the definition and leaves no deletion.
    w.Request(
        "<data/><delrows><dc2><qop_recid2>11</qop_recid2><item>pen</item><qty>2</qty><nosuch>x</nosuch>"
        "<qop_recid>12</qop_recid><item>ink</item><qty>3</qty></dc2><dc3><batch>b1</batch></dc3></delrows>");
    w.obj.RemoveDeletedWebRowsFromStoreDate();
    EXPECT_EQ(w.Deleted(), (std::vector<std::string>{"item=pen@11", "qty=2@11", "item=ink@12", "qty=3@12"}));
    EXPECT_EQ(w.sd().RowCount(3), 0);  // field elements without a record id delete nothing
    EXPECT_FALSE(w.obj.XMLDoc.DocumentElement().FindNode("delrows"));

    WebRows bad;
    bad.Request("<data/><delrows><dcx><qop_recid2>1</qop_recid2></dcx></delrows>");
    // The grid's number is read from the element name, and dcx has none, so the call throws.
    EXPECT_THROW(bad.obj.RemoveDeletedWebRowsFromStoreDate(), std::exception);
}

TEST(WebRows, AttachmentsOfDeletedRowsAreDeletedInTheAttachmentFolder) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path dir = fs::temp_directory_path() / ("qo-webrows-" + std::to_string(getpid()));
    const fs::path other = dir / "other";
    struct Case {
        std::string label, files, path;
        std::vector<std::string> present, left;
        // The cases differ in what ends the deletion. An empty item or a missing file stops it, so
        // b.pdf stays; a refused name is only skipped, so b.pdf after ../a.pdf is still deleted. A
        // folder other than the attachment folder leaves its files alone.
        std::string traced;
    } const cases[] = {
        {"both", "a.pdf,b.pdf", "", {"a.pdf", "b.pdf"}, {}, ""},
        {"folder given as the attachment folder",
         "a.pdf,b.pdf",
         (dir.string() + "/*"),
         {"a.pdf", "b.pdf"},
         {},
         ""},
        {"another folder",
         "a.pdf",
         (other.string() + "/"),
         {"a.pdf"},
         {"a.pdf"},
         "Refused attachment folder "},
        {"empty item stops", "a.pdf,,b.pdf", "", {"a.pdf", "b.pdf"}, {"b.pdf"}, ""},
        {"missing file",
         "a.pdf,b.pdf",
         "",
         {"b.pdf"},
         {"b.pdf"},
         "Error in DeleteQopFileAttach : File does not exist: "},
        {"not a bare name",
         "../a.pdf,b.pdf",
         "",
         {"a.pdf", "b.pdf"},
         {"a.pdf"},
         "Refused file name ../a.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from an empty folder, so no file of the case before can be counted as
        // left; creating the inner folder creates the outer one too.
        fs::remove_all(dir);
        fs::create_directories(other);
        for (const std::string& f : c.present) platform::WriteFileBytes((dir / f).string(), "x");
        WebRows w;
        // The attachment folder is read from this parser variable, so it must be registered before
        // the rows are removed.
        w.call().Parser->RegisterVar("qopimagepath", 'c', dir.string());
        std::string row =
            "<qop_recid2>7</qop_recid2><item>pen</item><qopfile_doc>" + c.files + "</qopfile_doc>";
        if (!c.path.empty()) row += "<qopfilepath_doc>" + c.path + "</qopfilepath_doc>";
        w.Request("<data/><delrows><dc2>" + row + "</dc2></delrows>");
        w.obj.RemoveDeletedWebRowsFromStoreDate();
        std::vector<std::string> left;
        for (const std::string f : {"a.pdf", "b.pdf"})
            if (fs::exists(dir / f)) left.push_back(f);
        EXPECT_EQ(left, c.left);
        // A case that expects no message passes from the start. Otherwise one trace line has to
        // begin with the text; only the beginning is compared because a path that changes with
        // each run may follow.
        bool seen = c.traced.empty();
        for (const std::string& t : w.s.trace) seen = seen || t.rfind(c.traced, 0) == 0;
        EXPECT_TRUE(seen) << c.traced;
        // The row is deleted in the store whatever became of its files, refused and missing ones
        // included.
        EXPECT_EQ(w.Deleted().front(), "item=pen@7");
    }
    fs::remove_all(dir);
}

TEST(WebRows, StoreHooksEvaluateAndRegisterInTheParser) {
    WebRows w;
    TKMVTStructObj o;
    EXPECT_EQ(o.SDEvaluateExpr("1+2"), "");  // no controller: nothing evaluated
    o.dbm = w.s.dbm.get();
    o.dbCall = &w.call();
    EXPECT_EQ(o.SDEvaluateExpr("1+2"), "3");
    o.SDRegVarToParser("count", "n", "5");
    // An empty type is accepted too: the variable is registered and can be read back below.
    o.SDRegVarToParser("label", "", "x");
    EXPECT_EQ(o.SDEvaluateExpr("count*2"), "10");
    EXPECT_EQ(w.call().Parser->GetVarValue("label"), "x");
    EXPECT_TRUE(w.Traced("Result of Expression :10"));
    // Without a controller the hook only writes a trace line, so count keeps the 5 registered
    // before.
    o.dbCall = nullptr;
    o.SDRegVarToParser("count", "n", "6");
    EXPECT_TRUE(w.Traced("dbcall/dbcall.Parser is not assigned."));
    EXPECT_EQ(w.call().Parser->GetVarValue("count"), "5");
}

TEST(WebRows, RefreshOfALoadedRecord) {
    // The list of DCs governs both the totals and the copy of qty into oldqty, so listing frame 1
    // alone leaves the grid untouched. Switching calculations off stops only the totals; oldqty is
    // still filled.
    struct Case {
        std::string label, refresh, dcs;
        std::vector<std::string> totals, old;
    } const cases[] = {
        {"every frame", "", "", {"3.00", "10.00"}, {"2", "4"}},
        {"frame 2 listed", "", "2", {"3.00", "10.00"}, {"2", "4"}},
        {"frame 1 only", "", "1", {"9", "9"}, {"", ""}},
        {"calculations off", "False", "", {"9", "9"}, {"2", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WebRows w;
        TStoreData& sd = w.sd();
        for (int r = 1; r <= 2; ++r) {
            sd.SubmitValue("qty", r, std::to_string(2 * r), "", 0, 0, 0);
            // std::to_string writes six decimals, so 1.500000 is cut to 1.5 and the second row
            // gets 2.5. With quantities 2 and 4 the totals are 3.00 and 10.00.
            sd.SubmitValue("price", r, std::to_string(r + 0.5).substr(0, 3), "", 0, 0, 0);
            // A total that fits neither row, so a skipped calculation shows as 9.
            sd.SubmitValue("ltotal", r, "9", "", 0, 0, 0);
        }
        if (!c.dcs.empty()) {
            // The list is created only for cases that name a frame; without it every frame is
            // refreshed.
            sd.NoSaveFldDcs = std::make_unique<platform::TStringList>();
            sd.NoSaveFldDcs->Add(c.dcs);
        }
        if (!c.refresh.empty()) w.call().Parser->RegisterVar("Qop_RefreshExpsOnLoad", 'c', c.refresh);
        TKMVTStructObj o;
        o.dbm = w.s.dbm.get();
        o.dbCall = &w.call();
        o.RefreshExpressionsOnLoad("ignored");
        std::vector<std::string> totals, old, oldOld;
        for (int r = 1; r <= 2; ++r) {
            totals.push_back(sd.GetFieldValue("ltotal", r));
            old.push_back(sd.GetFieldValue("oldqty", r));
            oldOld.push_back(sd.GetOldValue("oldqty", r));
        }
        EXPECT_EQ(totals, c.totals);
        EXPECT_EQ(old, c.old);
        // The refresh sets the old value of oldqty along with its value, so the two agree.
        EXPECT_EQ(oldOld, c.old);
    }
}

}  // namespace

namespace {

// The with-transaction guards fail before anything is read; closing without an open record does nothing.
TEST(SavePaths, WithTransactionGuards) {
    WebRows w;
    TKMVTStructObj o;
    o.dbm = w.s.dbm.get();
    o.dbCall = &w.call();
    // Turns the outcome into a text, so a call that does not throw shows up as a mismatch and not
    // as a crash.
    const auto message = [&](const std::string& transid, double id) {
        try {
            o.LoadTrans(transid, id);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message("", 5), "Transid is empty in WithTransaction call.");
    EXPECT_EQ(message("ford", 0), "Recordid is 0 in WithTransaction call.");
    EXPECT_TRUE(w.Traced("Error in LoadTrans :Recordid is 0 in WithTransaction call."));
    EXPECT_FALSE(o.WithDbCall);
    // An empty controller is enough to count as an open record. The next call has a valid transid
    // and id, so only this guard can refuse it.
    o.WithDbCall = std::make_unique<TDbCall>();
    EXPECT_EQ(message("ford", 5), "Exiting WithTransaction is not yet closed.");
    EXPECT_TRUE(o.WithDbCall) << "the open record stays open";
    // Closing releases the controller and gives an empty text, as does the second call with
    // nothing left to close.
    EXPECT_EQ(o.EndTrans(), "");
    EXPECT_FALSE(o.WithDbCall);
    EXPECT_EQ(o.EndTrans(), "");
}

TEST(SavePaths, FailedAnswerForms) {
    // With true, the answer is two JSON texts joined by *$*, the error is an array, and quotes in
    // the message become ^^dq. With false, it is one JSON object and the quotes are escaped with a
    // backslash.
    EXPECT_EQ(TKMVTStructObj::SaveFailedAnswer("Amount \"x\" bad", true),
              "{\"error\":[{\"msg\":\"Amount ^^dqx^^dq bad\"}]}*$*{\"result\":[{\"save\": \"failure\"}]}");
    EXPECT_EQ(TKMVTStructObj::SaveFailedAnswer("Amount \"x\" bad", false),
              "{\"error\":{\"msg\":\"Amount \\\"x\\\" bad\"},\"result\":{\"save\": \"failure\"}}");
}

}  // namespace
