// The transaction controller without a server: binding, the record lookups' statements, the row
// bookkeeping of submitted values and the expression-set blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tests/transactions/StoreTestSupport.h"
#include "transactions/uDbCall.h"

namespace {

using storetest::Session;

struct Bound {
    explicit Bound(Session& s, const std::string& xml = storetest::Form())
        : doc(platform::TXMLDocument::FromXML(xml)) {
        call.Dbm = s.dbm.get();
        call.qoprovider = s.provider.get();
        call.sxml = &doc;
        call.Settransid("sinv");
    }
    platform::TXMLDocument doc;
    TDbCall call;
};

bool Traced(const Session& s, const std::string& line) {
    return std::find(s.trace.begin(), s.trace.end(), line) != s.trace.end();
}

TEST(DbCall, BindingBuildsTheObjectsOnce) {
    Session s;
    TDbCall unbound;
    // An empty name binds nothing and says so; the maps of no form are refused, not written through.
    EXPECT_THROW(unbound.Settransid(""), platform::Exception);
    EXPECT_EQ(unbound.Parser, nullptr);
    EXPECT_EQ(unbound.StoreData, nullptr);
    EXPECT_THROW(unbound.CreateMapObjects(), platform::Exception);
    EXPECT_EQ(unbound.MDMap, nullptr);

    Bound b(s);
    TDbCall& c = b.call;
    ASSERT_NE(c.Parser, nullptr);
    ASSERT_NE(c.StoreData, nullptr);
    EXPECT_EQ(c.Validate, c.MainValidate.get());
    EXPECT_EQ(c.Validate->Parser, c.Parser.get());
    EXPECT_FALSE(c.Validate->FreeParser);
    EXPECT_EQ(c.Validate->StoreData(), c.StoreData.get());
    EXPECT_EQ(c.StoreData->PrimaryTableName(), "sinv");
    EXPECT_EQ(c.StoreData->UserName, "alice");
    EXPECT_EQ(c.TreeObj, nullptr);  // not a tree form
    ASSERT_NE(c.WorkFlow, nullptr);
    EXPECT_FALSE(c.WorkFlow->Active);
    EXPECT_EQ(c.MDMap, nullptr);  // maps come with the first save
    EXPECT_EQ(c.Parser->GetVarValue("recordid"), "0");
    EXPECT_EQ(c.Parser->GetVarValue("username"), "alice");
    EXPECT_EQ(c.DependentFgs, ",");
    EXPECT_EQ(c.cmdnode, "{\"command\":[");
    EXPECT_EQ(c.activerow, -1);

    TSorvoEVAL* parser = c.Parser.get();
    c.Settransid("sinv");  // the same form: nothing rebuilt
    EXPECT_EQ(c.Parser.get(), parser);
    EXPECT_THROW(c.Settransid("other"), platform::Exception);
    c.CreateMapObjects();
    TMDMap* map = c.MDMap.get();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(c.StoreData->MDMap, map);
    c.CreateMapObjects();
    EXPECT_EQ(c.MDMap.get(), map);
}

TEST(DbCall, TreeFormGetsTreeObject) {
    Session s;
    std::string xml = storetest::Form();
    xml.replace(xml.find("<root>"), 6, "<root tree=\"acct\" primaryfield=\"docno\">");
    Bound b(s, xml);
    ASSERT_NE(b.call.TreeObj, nullptr);
    EXPECT_EQ(b.call.TreeObj->TreeTable, "accttree");
    EXPECT_EQ(b.call.TreeObj->TreeLink, "accttreelink");
}

TEST(DbCall, DestroyingTracesEachStep) {
    Session s;
    { Bound b(s); }
    const std::vector<std::string> want = {
        "Freeing Store data", "Freeing DD Map",       "Freeing Validate",    "Freeing Parser",
        "Freeing Struct",     "Freeing Workflow Obj", "Done - Workflow Obj", "Freeing DbCall Completed"};
    std::vector<std::string> got;
    for (const std::string& t : s.trace)
        if (std::find(want.begin(), want.end(), t) != want.end()) got.push_back(t);
    EXPECT_EQ(got, want);
}

TEST(DbCall, CaptionAlreadyStoredDoesNotQuery) {
    Session s;
    Bound b(s);
    s.fake->calls.clear();
    b.call.Setcaption("Sales");  // no row: stays bound to what it is, raises nothing
    EXPECT_EQ(s.fake->calls.size(), 1u);
    EXPECT_NE(s.fake->calls[0].sql.find("select transid from transdefmaster where lower(transdesc)=:s"),
              std::string::npos);
    b.call.Setcaption("Sales");
    EXPECT_EQ(s.fake->calls.size(), 1u);
}

TEST(DbCall, RecordIdStatements) {
    struct Case {
        std::string fields, values, kinds, want;
    };
    const std::vector<Case> cases = {
        {"docno", "A'1", "c", "select sinvid from sinv where docno='A''1'"},
        {"docno,rate", "A1~2.5", "cn", "select sinvid from sinv where docno='A1' and rate=2.5"},
        {"docno,docdate,rate", "A1~05/03/2024~7", "cdn",
         "select sinvid from sinv where docno='A1' and docdate=to_timestamp('05/03/2024 "
         "00:00:00','dd/mm/yyyy "
         "hh24:mi:ss') and rate=7"},
        {"docno,,rate", "A1~x~7", "cnn", "select sinvid from sinv where docno='A1'"},
    };
    for (const Case& c : cases) {
        Session s;
        Bound b(s);
        s.gf().DbDateString = "to_timestamp(':value','dd/mm/yyyy hh24:mi:ss')";
        s.fake->calls.clear();
        s.fake->onQuery = [](const std::string&, const db::Params&) {
            return storetest::Rows({"sinvid"}, {{"41"}});
        };
        EXPECT_EQ(b.call.GetRecordId(c.fields, c.values, c.kinds), 41) << c.fields;
        EXPECT_TRUE(Traced(s, "Get Record id sql : " + c.want)) << c.want;
    }
}

TEST(DbCall, RecordIdValuesAsAListMayHoldTheSeparator) {
    Session s;
    Bound b(s);
    s.fake->calls.clear();
    s.fake->onQuery = [](const std::string&, const db::Params&) {
        return storetest::Rows({"sinvid"}, {{"41"}});
    };
    EXPECT_EQ(b.call.GetRecordId("docno,rate", std::vector<std::string>{"A~1", "2.5"}, "cn"), 41);
    EXPECT_TRUE(Traced(s, "Get Record id sql : select sinvid from sinv where docno='A~1' and rate=2.5"));
    // The joined form still splits at every "~".
    EXPECT_EQ(b.call.GetRecordId("docno,rate", "A~1~2.5", "cn"), 41);
    EXPECT_TRUE(Traced(s, "Get Record id sql : select sinvid from sinv where docno='A' and rate=1"));
    EXPECT_EQ(b.call.GetRecordId("", std::vector<std::string>{"x"}, "c"), 0);
}

TEST(DbCall, RecordIdLookupsRefuseBadInput) {
    Session s;
    Bound b(s);
    s.fake->calls.clear();
    EXPECT_EQ(b.call.GetRecordId("", "x", "c"), 0);
    EXPECT_EQ(b.call.GetRecordId("", "x"), 0);
    EXPECT_FALSE(b.call.IsRecFound(0));
    EXPECT_FALSE(b.call.IsFound(""));
    EXPECT_TRUE(s.fake->calls.empty());
    EXPECT_THROW(b.call.GetRecordId("docno,rate", "A1~abc", "cn"), platform::EConvertError);
    EXPECT_THROW(b.call.GetRecordId("docno;drop table x", "1"), platform::EDatabaseError);
    EXPECT_TRUE(s.fake->calls.empty());

    EXPECT_EQ(b.call.GetRecordId("docno", "A1"), 0);  // no row
    EXPECT_TRUE(Traced(s, "Get Record id sql : select sinvid from sinv where docno = 'A1'"));
    s.fake->onQuery = [](const std::string&, const db::Params&) {
        return storetest::Rows({"sinvid"}, {{"9"}});
    };
    EXPECT_TRUE(b.call.IsRecFound(9));
    EXPECT_EQ(s.fake->calls.back().sql, "select sinvid from sinv where sinvid=9\r\n");
}

TEST(DbCall, SubmittedGridValuesGoToRowsByRepetition) {
    Session s;
    Bound b(s);
    TDbCall& c = b.call;
    c.NewMaxRows.SetText("*\r\n0\r\n");
    c.maxrows.SetText("*\r\n5\r\n");
    c.SubmitValue("docno", "A1", "", 0, 0, 0);
    c.SubmitValue("docno", "A2", "", 0, 0, 0);  // a header field stays in row 1
    for (const char* item : {"i1", "i2", "i3"}) c.SubmitValue("item", item, "", 0, 0, 0);
    EXPECT_EQ(c.LastRowNo, 3);
    EXPECT_EQ(c.StoreData->GetFieldValue("docno", 1), "A2");
    EXPECT_EQ(c.StoreData->GetFieldValue("item", 3), "i3");
    EXPECT_EQ(c.NewMaxRows[1], "3");
    EXPECT_EQ(c.NewMaxRows[0], "*");
    EXPECT_EQ(c.Parser->GetVarValue("item"), "i3");
    EXPECT_EQ(c.fnames.Count(), 5);

    // The loaded record had five rows: rows 4 and 5 go.
    for (int r = 4; r <= 5; ++r) c.StoreData->SubmitValue("item", r, "old" + std::to_string(r), "", 0, 0, 0);
    ASSERT_EQ(c.StoreData->GetRowCount(2), 5);
    c.TrimExtraRows();
    EXPECT_EQ(c.StoreData->GetRowCount(2), 3);
    EXPECT_TRUE(Traced(s, "Frame 2 No of Rows Before =5 After = 3"));
    EXPECT_EQ(c.maxrows.Count(), 0);
    EXPECT_EQ(c.NewMaxRows.Count(), 0);

    c.Clear();
    EXPECT_EQ(c.fnames.Count(), 0);
    EXPECT_EQ(c.StoreData->GetRowCount(2), 0);
}

TEST(DbCall, ExpressionSetBlocks) {
    struct Case {
        std::string comp, event, ran;
    };
    const std::vector<Case> cases = {
        {"", "AfterSave", "a"},
        {"2", "onscroll", "s"},  // the frame number names the second DC
        {"", "onpostgenmap", ""},
    };
    for (const Case& k : cases) {
        Session s;
        Bound b(s);
        TDbCall& c = b.call;
        c.Struct->ExprSetList.SetText("{aftersave}\r\nran := {a}\r\n{onscroll dc2}\r\nran := {s}\r\n");
        c.Parser->RegisterVar("ran", 'c', "");
        c.DoEvalExprSet(k.comp, k.event);
        EXPECT_EQ(c.Parser->GetVarValue("ran"), k.ran) << k.event;
    }
}

TEST(DbCall, DetailTextOfAFailedRecord) {
    Session s;
    Bound b(s);
    TDbCall& c = b.call;
    c.SubmitValue("docno", "A'1", "", 0, 0, 0);
    c.SubmitValue("rate", "4", "", 0, 0, 0);
    c.ErrorDisplay = "TRANSID,docno";
    c.MakeDetailStr();
    EXPECT_EQ(c.TransDetails, ">>transid='sinv', docno='A''1'");
    EXPECT_EQ(c.ErrorDisplay, "transid,docno");
    ASSERT_GE(c.TLines.Count(), 3);
    EXPECT_EQ(c.TLines[1], "docno,1,0,0");
    EXPECT_EQ(c.TLines[2], "A'1");
}

TEST(DbCall, StoreCallbacksWithoutParser) {
    Session s;
    TDbCall c;
    c.Dbm = s.dbm.get();
    EXPECT_EQ(c.SDEvaluateExpr("1+1"), "");
    c.SDRegVarToParser("x", "c", "1");
    EXPECT_EQ(std::count(s.trace.begin(), s.trace.end(), "dbcall/Parser is not assigned."), 2);

    Bound b(s);
    EXPECT_EQ(b.call.SDEvaluateExpr("1+1"), "2");
    b.call.SDRegVarToParser("zz", "n", "7");
    EXPECT_EQ(b.call.Parser->GetVarValue("zz"), "7");
}

}  // namespace
