// Linked-transaction postings without a server: loading the genmaps of a form with their chained maps,
// target stores, validators and script lists, and the parser handlers of the targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "foundation/uCompress.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uDbCall.h"
#include "transactions/uProvideLink.h"

namespace {

using storetest::Session;

// A genmap element; `extra` holds further property elements.
std::string GenMap(const std::string& name, const std::string& target, const std::string& dc,
                   const std::string& active, const std::string& extra = "") {
    // The places are fixed: a3 names the target form, a4 the source DC (blank when the map gives
    // none) and a6 the active text. `extra` lands inside the element after a6, so a case can add a
    // control field, a field map, a script or approval flags.
    return "<" + name + " cat=\"genmap\"><a1>" + name + "</a1><a2>Cap</a2><a3>" + target + "</a3><a4>" + dc +
           "</a4><a6>" + active + "</a6>" + extra + "</" + name + ">";
}

// A form with a header DC (table = name) and a grid DC (table = name + "det"), plus `maps`.
std::string FormXml(const std::string& name, const std::string& maps, const std::string& schema = "") {
    // Source and target forms share this layout, so docno and ok in dc1 and item and qty in dc2
    // exist on both sides of a map. With a blank `schema` the a24 element is left out altogether,
    // not written empty.
    const std::string t = name;
    return "<root><" + t + " cat=\"tstruct\"><a1>" + t + "</a1><a2>" + t + "</a2>" +
           (schema.empty() ? "" : "<a24>" + schema + "</a24>") + "</" + t +
           "><dc1 cat=\"dc\"><a1>dc1</a1><a2>Header</a2><a3>1</a3><a5>" + t +
           "</a5><a6>False</a6></dc1>"
           "<docno cat=\"field\" dcno=\"1\"><a1>docno</a1><a2>No</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
           "<a6>Accept</a6><a7/><a12>True</a12></docno>"
           "<ok cat=\"field\" dcno=\"1\"><a1>ok</a1><a2>Ok</a2><a3>Character</a3><a4>1</a4><a5>0</a5>"
           "<a6>Accept</a6><a7/><a12>True</a12></ok>"
           "<dc2 cat=\"dc\"><a1>dc2</a1><a2>Lines</a2><a3>2</a3><a5>" +
           t +
           "det</a5><a6>True</a6></dc2>"
           "<item cat=\"field\" dcno=\"2\"><a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4><a5>0</a5>"
           "<a6>Accept</a6><a7/><a12>True</a12></item>"
           "<qty cat=\"field\" dcno=\"2\"><a1>qty</a1><a2>Qty</a2><a3>Numeric</a3><a4>10</a4><a5>0</a5>"
           "<a6>Accept</a6><a7/><a12>True</a12></qty>" +
           maps + "</root>";
}

// A session whose stored definitions are `forms` (name -> definition text).
struct Stored {
    // The handler captures `this`, so a Stored has to stay where it was built: a copy or a move
    // would leave the handler reading the old object. Statements that do not contain "from
    // tstructs" get a null result from it.
    explicit Stored(std::map<std::string, std::string> f) : forms(std::move(f)) {
        s.fake->onQuery = [this](const std::string& sql, const db::Params& params) {
            std::unique_ptr<db::IDbResult> none;
            if (sql.find("from tstructs") == std::string::npos) return none;
            std::string key;
            for (const auto& p : params)
                if (p.name == "name") key = p.value;
            // Counted before the lookup, so a name without a stored form is counted too. The chain
            // test relies on this to see that nosuch was asked for.
            ++reads[key];
            const auto it = forms.find(key);
            // An unknown name is answered with a result that has the column but no rows, as a
            // table without that form would give, and not with null.
            if (it == forms.end()) return std::unique_ptr<db::IDbResult>(storetest::Rows({"props"}, {}));
            return std::unique_ptr<db::IDbResult>(
                storetest::Rows({"props"}, {{TCompress::CompressBytes(it->second)}}));
        };
    }
    Session s;
    std::map<std::string, std::string> forms;
    std::map<std::string, int> reads;
    // Compares whole trace lines, so a caller has to give the full text of the message, not a part
    // of it.
    bool Traced(const std::string& line) const {
        return std::find(s.trace.begin(), s.trace.end(), line) != s.trace.end();
    }
};

// Two labelled sections of one statement each, four lines in all. The second label sits at index
// 2.
const std::string kScript = "<a9><l>{onpostgenmap}</l><l>x := 1</l><l>{aftersave}</l><l>y := 2</l></a9>";

// Of the five maps of src, tob and tod load. The others each fail one condition: lower has "true"
// where the loaded maps have "True", missing names a target form that is not stored, and baddc
// names a DC that src does not have.
std::map<std::string, std::string> ChainForms() {
    return {
        {"src",
         FormXml("src", GenMap("tob", "tgb", "", "True",
                               "<a5>ok</a5><a7>docno</a7><a8><docno type=\"field\">docno</docno></a8>"
                               "<a9><l>a := 1</l></a9><a17>TRUE</a17><a18>false</a18>") +
                            GenMap("tod", "tgd", "dc2", "True", kScript) +
                            GenMap("lower", "tgd", "dc2", "true") + GenMap("missing", "nosuch", "", "True") +
                            GenMap("baddc", "tgd", "dc9", "True"))},
        // tgb posts on to tgc, and tgc back to tgb: the second round stops at the map already posted.
        {"tgb", FormXml("tgb", GenMap("toc", "tgc", "dc1", "True"), "acme")},
        {"tgc", FormXml("tgc", GenMap("back", "tgb", "dc2", "True"))},
        {"tgd", FormXml("tgd", "")},
    };
}

// The constructor loads the maps, so the list is complete as soon as `pl` exists. The maps of src
// come first and the chained ones after them: tob and tod, then toc, which tgb posts, then back,
// which tgc posts. Following back leads to tgb and its toc again, and there the chain ends with a
// trace message, which gives four records.
TEST(ProvideLink, LoadsActiveMapsWithTheirChains) {
    Stored st(ChainForms());
    const auto src = platform::TXMLDocument::FromXML(st.forms["src"]);
    TStructDef def(*st.s.provider, "src", "", "", src);
    TProvideLink pl(&def);

    ASSERT_EQ(pl.StoreDataList.size(), 4u);
    EXPECT_EQ(pl.fTransId, "src");
    struct Want {
        std::string map, source, target, sourceMap;
        // Frames count from 0 here, so dc1 is 0 and dc2 is 1. `sourceIndex` is the place in
        // StoreDataList of the record the map is chained to, or -1 for a map of src itself; back
        // has 2 because toc stands at index 2.
        int frame, sourceIndex;
    };
    const std::vector<Want> want = {{"tob", "src", "tgb", "", 0, -1},
                                    {"tod", "src", "tgd", "", 1, -1},
                                    {"toc", "tgb", "tgc", "tob", 0, 0},
                                    {"back", "tgc", "tgb", "toc", 1, 2}};
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].map);
        const TStoreDataRec& r = *pl.StoreDataList[i];
        EXPECT_EQ(r.MapName, want[i].map);
        EXPECT_EQ(r.SourceTransId, want[i].source);
        EXPECT_EQ(r.TargetTransId, want[i].target);
        EXPECT_EQ(r.SourceMapName, want[i].sourceMap);
        EXPECT_EQ(r.SourceFrame, want[i].frame);
        EXPECT_EQ(r.SourceIndex, want[i].sourceIndex);
        EXPECT_EQ(r.MapIndex, static_cast<int>(i));
        EXPECT_EQ(r.SourcePopIndex, -1);
        EXPECT_EQ(r.PopParentFrameNo, -1);
        // One entry for each DC of the target, header then grid, both 0 until a mapping pass has
        // filled rows.
        EXPECT_EQ(r.MaxRowList.CommaText(), "0,0");
        EXPECT_EQ(r.SubTypeField, "");
        EXPECT_FALSE(r.Posted);
        EXPECT_EQ(r.UpdatePosted, 0);
        ASSERT_NE(r.StoreData, nullptr);
        ASSERT_NE(r.Validate, nullptr);
        // The validator works on the very store and definition that the record holds, not on
        // copies, so a value set through one is seen through the other.
        EXPECT_EQ(r.Validate->StoreData(), r.StoreData.get());
        EXPECT_EQ(r.Validate->sdef, r.Struct.get());
        EXPECT_TRUE(r.Validate->FromMap);
        EXPECT_EQ(r.Validate->SubTypeField, "");
        EXPECT_EQ(r.StoreData->TransType(), want[i].target);
        EXPECT_EQ(r.StoreData->PrimaryTableName(), want[i].target);
        EXPECT_EQ(r.StoreData->UserName, "alice");
        EXPECT_EQ(r.Validate->Parser->GetVarValue("recordid"), "0");
        EXPECT_EQ(r.Validate->Parser->GetVarValue("UserName"), "alice");
        // This holds for toc and back as well, which have no a9 element: their script list still
        // starts with the label.
        ASSERT_TRUE(r.Expr.Count() >= 1);
        EXPECT_EQ(r.Expr[0], "{onpostgenmap}");
    }
    const TStoreDataRec& tob = *pl.StoreDataList[0];
    EXPECT_EQ(tob.ControlFieldName, "ok");
    EXPECT_EQ(tob.CompanyFieldName, "docno");
    // The a17 text is "TRUE" in capitals and still counts as true, unlike the active text in a6,
    // where the map lower with "true" is not loaded.
    EXPECT_TRUE(tob.PostOnApprove);
    EXPECT_FALSE(tob.PostOnReject);
    EXPECT_EQ(tob.node.NodeName(), "a8");
    EXPECT_EQ(tob.StoreData->CompanyName(), "acme.");  // the target form's schema, as a prefix
    // A script without its label gets it put first; one with it is taken as it stands.
    EXPECT_EQ(tob.Expr.CommaText(), "{onpostgenmap},\"a := 1\"");
    // The four lines of kScript with no label added in front, as the first of them is the label
    // already.
    EXPECT_EQ(pl.StoreDataList[1]->Expr.Count(), 4);
    EXPECT_EQ(pl.StoreDataList[1]->Expr[2], "{aftersave}");

    EXPECT_TRUE(st.Traced("Loading genmaps"));
    EXPECT_TRUE(st.Traced("Post on approve = TRUE"));
    EXPECT_TRUE(st.Traced("LoadGenMap Source DC dc9 not found in genmap definition baddc"));
    EXPECT_TRUE(st.Traced("LoadGenMap Genmap toc of tgb is already posted on this chain"));
    // The missing target form is skipped without a message.
    for (const std::string& t : st.s.trace) EXPECT_EQ(t.find("missing"), std::string::npos) << t;
    // The absent form was looked up once and then dropped, so its map was active and reached the
    // load of its target.
    EXPECT_EQ(st.reads["nosuch"], 1);
}

// The map has an empty a4, and the result is frame 0, the header. A named DC that does not exist
// is handled differently: the map baddc in the chain test is dropped with a message.
TEST(ProvideLink, SourceDcDefaultsToTheFirstDc) {
    std::map<std::string, std::string> forms = {{"src", FormXml("src", GenMap("m", "tgd", "", "True"))},
                                                {"tgd", FormXml("tgd", "")}};
    Stored st(forms);
    const auto src = platform::TXMLDocument::FromXML(st.forms["src"]);
    TStructDef def(*st.s.provider, "src", "", "", src);
    TProvideLink pl(&def);
    ASSERT_EQ(pl.StoreDataList.size(), 1u);
    EXPECT_EQ(pl.StoreDataList[0]->SourceFrame, 0);
}

TEST(ProvideLink, InitGridEmptiesOnlyAGridOfTheTarget) {
    Stored st(ChainForms());
    const auto src = platform::TXMLDocument::FromXML(st.forms["src"]);
    TStructDef def(*st.s.provider, "src", "", "", src);
    TProvideLink pl(&def);
    // Index 1 is tod, whose target tgd has one header DC and one grid DC.
    TStoreDataRec& r = *pl.StoreDataList[1];
    TStoreData& sd = *r.StoreData;
    sd.SubmitValue("docno", 1, "D1", "", 0, 0, 0);
    for (int row = 1; row <= 3; ++row) sd.SubmitValue("item", row, "I" + std::to_string(row), "", 0, 0, 0);
    ASSERT_EQ(sd.GetRowCount(2), 3);
    TSorvoEVAL& p = *r.Validate->Parser;
    // Checked with an assertion because the next lines call the handler, and an unset one could
    // not be called. The frame it takes counts from 1, so 2 is the grid, while SourceFrame of a
    // record counts from 0.
    ASSERT_TRUE(p.OnInitGrid);
    for (int frame : {0, 1, 3}) p.OnInitGrid(frame);  // outside the DCs, or the header: nothing
    EXPECT_EQ(sd.GetRowCount(2), 3);
    EXPECT_EQ(sd.GetFieldValue("docno", 1), "D1");
    p.OnInitGrid(2);
    EXPECT_EQ(sd.GetRowCount(2), 0);
    EXPECT_EQ(sd.GetFieldValue("docno", 1), "D1");
}

// CreateMapObjects builds the link object from what the call already holds, so the database, the
// provider, the form document and the transaction id are set first. The link then works on the
// store of the call, and the stores of all its targets point to the one map object that the call
// owns.
TEST(ProvideLink, ControllerWiresTheLinkObjectAndSharesItsMapObject) {
    Stored st(ChainForms());
    const auto src = platform::TXMLDocument::FromXML(st.forms["src"]);
    TDbCall call;
    call.Dbm = st.s.dbm.get();
    call.qoprovider = st.s.provider.get();
    // The call keeps a pointer to this document, so `src` is declared before `call` and outlives
    // it.
    call.sxml = &src;
    call.Settransid("src");
    call.CreateMapObjects();
    ASSERT_NE(call.ProvideLink, nullptr);
    TProvideLink& pl = *call.ProvideLink;
    EXPECT_EQ(pl.ParentStoreData, call.StoreData.get());
    EXPECT_EQ(pl.ShowSubForm, ",,");
    EXPECT_EQ(pl.WorkFlow, "approve");  // no active workflow
    for (const auto& r : pl.StoreDataList) EXPECT_EQ(r->StoreData->MDMap, call.MDMap.get());
    // The event pair swaps the active validator: before an event it becomes the one passed in,
    // afterwards the main one again. `other` is destroyed before `call`, so the second step also
    // keeps the call from being left with a pointer to it.
    TValidate other(st.s.provider.get());
    pl.BeforeEventProc(&other);
    EXPECT_EQ(call.Validate, &other);
    pl.AfterEventProc();
    EXPECT_EQ(call.Validate, call.MainValidate.get());
    // A second CreateMapObjects keeps the existing link object, so pointers to it and to its
    // records stay valid.
    TProvideLink* link = call.ProvideLink.get();
    call.CreateMapObjects();
    EXPECT_EQ(call.ProvideLink.get(), link);
}

// The broken text has to come out in two ways: as an exception for the caller and as an entry in
// the log file that names the unit and the routine.
TEST(ProvideLink, OnFillFailureIsLoggedAndRaised) {
    Stored st(ChainForms());
    const auto src = platform::TXMLDocument::FromXML(st.forms["src"]);
    TStructDef def(*st.s.provider, "src", "", "", src);
    TProvideLink pl(&def);
    // No posting pass runs here, so the current record and its store are set by hand before the
    // handler is called.
    pl.StoreDataRec = pl.StoreDataList[1].get();
    pl.StoreData = pl.StoreDataRec->StoreData.get();
    EXPECT_THROW(pl.OnFill("<not xml"), platform::Exception);
    const std::string log = platform::ReadFileBytes(st.s.gf().DoDebug->Qop_logfname);
    EXPECT_NE(log.find("LOG\\uProvideLink\\OnFill - "), std::string::npos) << log;
}

}  // namespace

namespace {

// The mapping pass of one map over an in-memory source store: the map "m" posts from src (header docno,
// ok; grid item, qty) to tgd, whose field map the case gives.
struct Mapping {
    // Each member is built from the ones before it: `doc` from the stored text, `def` from the
    // provider and `doc`, `source` and `pl` from `def`. Members are initialised in the order of
    // their declaration, so that order must not change. As they point at each other, a Mapping
    // must not be copied or moved.
    explicit Mapping(const std::string& fieldMap, const std::string& target = FormXml("tgd", ""))
        : st({{"src", FormXml("src", GenMap("m", "tgd", "dc2", "True", "<a8>" + fieldMap + "</a8>"))},
              {"tgd", target}}),
          doc(platform::TXMLDocument::FromXML(st.forms["src"])),
          def(*st.s.provider, "src", "", "", doc),
          source(&def, "src"),
          pl(&def) {
        // Sets the state that MapFields works from: the source store, the current record, its
        // target store and the parent row. The at(0) throws if the map was not loaded, instead of
        // handing on a bad pointer.
        pl.ParentStoreData = &source;
        pl.StoreDataRec = pl.StoreDataList.at(0).get();
        pl.StoreData = pl.StoreDataRec->StoreData.get();
        pl.ParentRowNo = 1;
    }
    // Source rows of item, qty, ok-per-row (in qty's old value: the value at the last save).
    void Rows(const std::vector<std::vector<std::string>>& rows) {
        source.SubmitValue("docno", 1, "S1", "", 0, 0, 0);
        for (size_t i = 0; i < rows.size(); ++i) {
            // The store counts rows from 1, the vector from 0.
            const int r = static_cast<int>(i) + 1;
            source.SubmitValue("item", r, rows[i][0], "", 0, 0, 0);
            source.SubmitValue("qty", r, rows[i][1], "", 0, 0, 0);
            if (rows[i].size() > 2) source.SubmitValue("ok", r, rows[i][2], "", 0, 0, 0);
        }
    }
    // Reads a field of the target, not of the source. A grid field gives one value per row the
    // store now holds, so surplus or missing rows show up in the comparison; a header field gives
    // the value of row 1.
    std::vector<std::string> Column(const std::string& field) {
        std::vector<std::string> out;
        TStoreData& t = *pl.StoreData;
        const pFld f = pl.StoreDataRec->Struct->GetField(field);
        const int n = f && f->AsGrid ? t.GetRowCount(f->FrameNo) : 1;
        for (int r = 1; r <= n; ++r) out.push_back(t.GetFieldValue(field, r));
        return out;
    }
    Stored st;
    platform::TXMLDocument doc;
    TStructDef def;
    TStoreData source;
    TProvideLink pl;
};

using Col = std::vector<std::string>;

// Without a trow, or with trow 0, a mapping walks the rows of the source grid and appends to the
// target, so two such mappings of item give a, b, a, b. A control lets a row through on "t" in
// either case: of t, f, T, x, t the rows 1, 3 and 5 remain, and they close up to target rows 1 to
// 3.
TEST(ProvideLinkMapping, RowWiseGroupedAndFixedRows) {
    struct Case {
        std::string name, map;
        // In the grouped cases, rows with the same key become one target row, in the order in
        // which the keys first appear. With A 1, B 2, A 3 the result is 4 (1 + 3) and 2. Texts are
        // not joined: key 1 with "", x and y keeps x.
        std::vector<std::vector<std::string>> rows;
        std::string field;
        // Expected target column from row 1 on. A source field that does not exist gives an empty
        // value here, while a missing target field fails the whole pass, as a later test shows.
        // The srcid case gives 0 because the source record has not been saved.
        Col want;
    };
    // "ok" is a header field of src, so a control of "ok" tests row 1 for every row; the grid control of
    // these cases is the item text itself being "t".
    const std::vector<Case> cases = {
        {"row-wise over every row",
         "<item type=\"field\" trow=\"0\">item</item>",
         {{"a", "1"}, {"b", "2"}},
         "item",
         {"a", "b"}},
        {"row-wise skips rows whose control is not t",
         "<item type=\"field\" trow=\"0\" control=\"item\">qty</item>",
         {{"t", "1"}, {"f", "2"}, {"T", "3"}, {"x", "4"}, {"t", "5"}},
         "item",
         {"1", "3", "5"}},
        {"two row-wise mappings append",
         "<item type=\"field\">item</item><item type=\"field\">item</item>",
         {{"a", "1"}, {"b", "2"}},
         "item",
         {"a", "b", "a", "b"}},
        {"grouped numbers sum per key",
         "<qty type=\"field\" trow=\"0\" group=\"item\">qty</qty>",
         {{"A", "1"}, {"B", "2"}, {"A", "3"}},
         "qty",
         {"4", "2"}},
        {"grouped blanks add nothing",
         "<qty type=\"field\" group=\"item\">qty</qty>",
         {{"A", ""}, {"B", "2"}, {"A", "3"}},
         "qty",
         {"3", "2"}},
        {"grouped texts keep the first non-empty",
         "<item type=\"field\" group=\"qty\">item</item>",
         {{"", "1"}, {"x", "1"}, {"y", "1"}, {"z", "2"}},
         "item",
         {"x", "z"}},
        {"fixed rows with a disabled row close up",
         "<item type=\"field\" trow=\"1\" srow=\"1\" control=\"item\">qty</item>"
         "<item type=\"field\" trow=\"2\" srow=\"2\" control=\"item\">qty</item>"
         "<item type=\"field\" trow=\"3\" srow=\"3\" control=\"item\">qty</item>",
         {{"t", "1"}, {"f", "2"}, {"t", "3"}},
         "item",
         {"1", "3"}},
        {"constants and keywords",
         "<docno type=\"value\" trow=\"1\">K</docno>",
         {{"a", "1"}},
         "docno",
         {"K"}},
        {"primaryrecordid",
         "<qty type=\"value\" trow=\"1\">PrimaryRecordId</qty>",
         {{"a", "1"}},
         "qty",
         {"77"}},
        {"record id column of a source DC",
         "<qty type=\"field\" trow=\"1\" srow=\"0\">srcid</qty>",
         {{"a", "1"}},
         "qty",
         {"0"}},
        {"a missing source field is empty",
         "<docno type=\"field\" trow=\"1\">nosuch</docno>",
         {{"a", "1"}},
         "docno",
         {""}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Mapping m(k.map);
        // Used by the primaryrecordid case: there the value text is a keyword replaced by this id,
        // while K in the case before it is stored as it stands.
        m.pl.ParentPrimaryId = 77;
        m.Rows(k.rows);
        m.pl.MapFields();
        EXPECT_EQ(m.Column(k.field), k.want);
    }
}

// Fixed rows whose control fails are noted in InvalidRows during the pass and closed up, and
// MaxRowList then holds the last row in use per DC.
TEST(ProvideLinkMapping, InvalidRowsAndRowLimits) {
    Mapping m(
        "<item type=\"field\" trow=\"1\" srow=\"1\" control=\"item\">qty</item>"
        "<item type=\"field\" trow=\"2\" srow=\"2\" control=\"item\">qty</item>"
        "<item type=\"field\" trow=\"3\" srow=\"3\" control=\"item\">qty</item>");
    m.Rows({{"t", "1"}, {"f", "2"}, {"t", "3"}});
    m.pl.MapFields();
    // The second number of an entry is the target row. A one-digit row is followed by a space, a
    // two-digit one is not, as the entry for row 12 below shows; the quotes come from CommaText
    // because of the spaces.
    EXPECT_EQ(m.pl.InvalidRows.CommaText(), "\"2 2 \"");
    // The header entry stays 0. The grid was mapped up to row 3 and lost one row, which leaves 2.
    EXPECT_EQ(m.pl.StoreDataRec->MaxRowList.CommaText(), "0,2");

    // Rows marked invalid before a far fixed row close it up by their number, whatever the row's number.
    Mapping far(
        "<item type=\"field\" trow=\"3\" srow=\"2\" control=\"item\">qty</item>"
        "<item type=\"field\" trow=\"12\" srow=\"2\" control=\"item\">qty</item>"
        "<item type=\"field\" trow=\"2000000000\" srow=\"1\" control=\"item\">qty</item>");
    far.Rows({{"t", "1"}, {"f", "2"}});
    far.pl.MapFields();
    EXPECT_EQ(far.pl.InvalidRows.CommaText(), "\"2 3 \",\"2 12\"");
    // Rows 3 and 12 are invalid, so row 2000000000 moves down by two to 1999999998. The number is
    // near the top of a 32-bit int, 2147483647.
    EXPECT_EQ(far.pl.StoreDataRec->MaxRowList.CommaText(), "0,1999999998");
    EXPECT_EQ(far.pl.StoreData->GetFieldValue("item", 1999999998), "1");

    // A target grid that held four rows and now receives two loses rows 4 and 3.
    Mapping t("<item type=\"field\">item</item>");
    TStoreData& target = *t.pl.StoreData;
    // Filled before the pass, as a target that was posted earlier would be. Rows 1 and 2 are then
    // overwritten by the new values.
    for (int r = 1; r <= 4; ++r) target.SubmitValue("item", r, "old" + std::to_string(r), "", 0, 0, 0);
    t.Rows({{"a", "1"}, {"b", "2"}});
    t.pl.MapFields();
    EXPECT_EQ(t.Column("item"), (Col{"a", "b"}));
}

TEST(ProvideLinkMapping, IdsOfSourceKeysAndSavedSourceIds) {
    // A numeric target takes a positive id as its number; a source-key target marked id="True" stores
    // the value as the id.
    Mapping m("<qty type=\"value\" trow=\"1\" idvalue=\"42\">Acme</qty>");
    m.Rows({{"a", "1"}});
    m.pl.MapFields();
    EXPECT_EQ(m.Column("qty"), (Col{"42"}));
    // The id arrives as the text of the field; the IdValue of the cell itself stays 0.
    EXPECT_EQ(m.pl.StoreData->GetFieldRec("qty", 1)->IdValue, 0);

    // "sourcerecordid" into a target posted before keeps the id saved then.
    Mapping s("<qty type=\"value\" trow=\"1\" srow=\"1\">sourcerecordid</qty>");
    // 555 goes in beside an empty value, and after the pass the field reads 555, although the
    // source record has no id of its own yet.
    s.pl.StoreData->SubmitValue("qty", 1, "", "555", 0, 0, 0);
    s.Rows({{"a", "1"}});
    s.pl.MapFields();
    EXPECT_EQ(s.Column("qty"), (Col{"555"}));
}

// The first mapping is valid, yet the pass as a whole raises. The message names the field and the
// target form, so the faulty map can be found.
TEST(ProvideLinkMapping, MissingTargetFieldFailsThePass) {
    Mapping m("<item type=\"field\">item</item><nosuch type=\"field\">item</nosuch>");
    m.Rows({{"a", "1"}});
    try {
        m.pl.MapFields();
        ADD_FAILURE() << "mapped";
    } catch (const platform::EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid field nosuch in link to tgd");
    }
}

// The name TOD selects the map tod, so nothing is posted to tgb in the first run. An empty list
// means no selection, and tob is then posted too. The trace keeps growing, so the negative check
// has to stand before the second run.
TEST(ProvideLinkMapping, RepostListSelectsTopLevelMapsIgnoringCase) {
    Stored st(ChainForms());
    const auto src = platform::TXMLDocument::FromXML(st.forms["src"]);
    TStructDef def(*st.s.provider, "src", "", "", src);
    TProvideLink pl(&def);
    TStoreData source(&def, "src");
    pl.ParentStoreData = &source;
    // No connection test on this kind; an empty source posts nothing but walks the selected maps.
    st.s.gf().dbase = "mysql";
    pl.GenMapsForRepost.SetCommaText("TOD");
    EXPECT_TRUE(pl.SaveLinkTransForRepost(0));
    EXPECT_FALSE(st.Traced(">>Posting from src to tgb"));
    pl.GenMapsForRepost.Clear();
    EXPECT_TRUE(pl.SaveLinkTransForRepost(0));
    EXPECT_TRUE(st.Traced(">>Posting from src to tgb"));
    // FillAllFields belongs to the session, not to the link object, so it has to be off again once
    // the repost has ended.
    EXPECT_FALSE(st.s.gf().FillAllFields);
}

}  // namespace
