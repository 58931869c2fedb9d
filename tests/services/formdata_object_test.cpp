// The form data object's life cycle without a server: its initial state, the order in which it frees its
// objects, the action engine with its fifteen events, the client's global variables and the submission's
// rules for values, rows and variables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "tests/services/FormDataTestSupport.h"

namespace {

using formdatatest::Bound;

TEST(FormDataObject, CreatedUnboundAndFreedControllerFirst) {
    storetest::Session s;
    {
        TKMVDataObj obj;
        EXPECT_TRUE(obj.MakeMemVarNode);
        EXPECT_TRUE(obj.DataSubmitSort);
        EXPECT_EQ(obj.existing_gridrows, 0);
        EXPECT_FALSE(obj.depCall || obj.ChangeDCCap || obj.FastDataFlag || obj.FormLoadingAct);
        EXPECT_FALSE(obj.DbCall);
        EXPECT_FALSE(obj.act);
        obj.dbm = s.dbm.get();
        obj.QoProvider = s.provider.get();
        // An engine made before any binding has no record store or validator; its events are connected.
        obj.CreateActionObj("ford", "tstructs");
        EXPECT_EQ(obj.act->StoreData, nullptr);
        EXPECT_EQ(obj.act->MainValidate, nullptr);
        EXPECT_TRUE(obj.act->SaveFromAction);
        s.trace.clear();
    }
    EXPECT_EQ(s.trace,
              (std::vector<std::string>{"Freeing DbCall Resources", "Freeing Action Obj Resources"}));
}

TEST(FormDataObject, EngineSeesTheBoundTransaction) {
    Bound b;
    b.obj.XMLDoc = platform::TXMLDocument::FromXML("<root transid=\"ford\"/>");
    b.obj.CreateActionObj("ford", "tstructs");
    TDoCoreAction& a = *b.obj.act;
    EXPECT_EQ(a.StoreData, b.call().StoreData.get());
    EXPECT_EQ(a.MainValidate, b.call().Validate);
    EXPECT_EQ(a.transid, "ford");
    EXPECT_EQ(a.sName, "ford");
    EXPECT_EQ(a.stype, "tstructs");
    EXPECT_TRUE(a.MainXML == b.obj.XMLDoc);
    // Every one of the fifteen events is connected.
    const std::vector<bool> connected = {
        bool(a.SaveFromAction),      bool(a.LoadDataInAction),   bool(a.OpenDataInAction),
        bool(a.PageDataInAction),    bool(a.SetValueInAction),   bool(a.DoFillInAction),
        bool(a.DeleteDataInAction),  bool(a.CancelDataInAction), bool(a.PostIviewFromAction),
        bool(a.CopyCSVToDCInAction), bool(a.SetValueForScript),  bool(a.CancelDataForScript),
        bool(a.CancelDataForAction), bool(a.LoadDataInScript),   bool(a.DeleteDataInScript)};
    EXPECT_EQ(connected, std::vector<bool>(15, true));
}

TEST(FormDataObject, GlobalVariables) {
    Bound b;
    if (!b.s.gf().AppVars) b.s.gf().AppVars = std::make_unique<platform::TStringList>();
    b.s.gf().AppVars->Add("qopsmtp=mail.local");  // an application property of the login
    b.obj.XMLDoc = platform::TXMLDocument::FromXML(
        "<root><globalvars><finyrst "
        "dt=\"d\">01/04/2024</finyrst><branch>North</branch><ActiveRow>9</ActiveRow>"
        "<QOPSMTP>evil</QOPSMTP><qop_lockonread>F</qop_lockonread></globalvars></root>");
    b.s.trace.clear();
    b.obj.RegisterGlobalVars();
    TEVAL& p = *b.call().Parser;
    EXPECT_EQ(p.GetVarValue("finyrst"), "01/04/2024");
    EXPECT_EQ(p.GetVarValue("branch"), "North");
    EXPECT_EQ(b.s.trace, (std::vector<std::string>{
                             "Registering Global variables data ", "Register Global Var : finyrst=01/04/2024",
                             "Register Global Var : branch=North", "Ignored client variable ActiveRow",
                             "Ignored client variable QOPSMTP", "Ignored client variable qop_lockonread",
                             "Registering Global variables data over"}));
    b.obj.XMLDoc = platform::TXMLDocument::FromXML("<root/>");
    b.s.trace.clear();
    b.obj.RegisterGlobalVars();
    EXPECT_EQ(b.s.trace, (std::vector<std::string>{"Registering Global variables data ",
                                                   "Registering Global variables data over"}));
}

TEST(FormDataObject, SubmissionRowsVariablesAndContainers) {
    struct Case {
        std::string name, request;
        std::vector<std::pair<std::string, std::string>> vars;  // parser values after the submission
    };
    const std::vector<Case> cases = {
        {"root as container",
         "<root frameno=\"2\" activerow=\"3\"><docno>D1</docno><item rowno=\"3\">c</item>"
         "<item rowno=\"2\">b</item><note t=\"n\">5</note></root>",
         {{"docno", "D1"}, {"item", "c"}, {"note", "5"}}},
        {"popup parent row",
         "<root pdc=\"2\" prow=\"2\"><FieldList><item rowno=\"2\">b</item>"
         "<item rowno=\"3\">c</item></FieldList></root>",
         {{"item", "b"}}},
        {"varlist",
         "<root><varlist><v><docno>a&lt;br&gt;b</docno></v></varlist></root>",
         {{"docno", "a\r\nb"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bound b;
        b.Submit(k.request);
        for (const auto& [name, value] : k.vars) EXPECT_EQ(b.call().Parser->GetVarValue(name), value) << name;
        EXPECT_FALSE(b.sd().webdata);
        EXPECT_TRUE(b.sd().ClientNotify);
    }
    // Rows 0 and absent are row 1; the records are sorted by DC, row and field order.
    Bound b;
    b.Submit(
        "<root><data><qty rowno=\"2\">2</qty><item rowno=\"0\">a</item><docno>D</docno>"
        "<item rowno=\"2\">b</item><qty>1</qty></data></root>");
    std::vector<std::string> order;
    for (const auto& r : b.sd().FieldList) order.push_back(r->FieldName + std::to_string(r->RowNo));
    EXPECT_EQ(order, (std::vector<std::string>{"docno1", "item1", "qty1", "item2", "qty2"}));
    EXPECT_TRUE(b.dc(2).HasDataRows);
    EXPECT_FALSE(b.dc(3).HasDataRows);
    // A new record keeps old values and old ids as sent.
    Bound n;
    n.Submit("<root><data><docno ov=\"a&lt;br&gt;b\" id=\"3\" oldid=\"0\">x</docno></data></root>");
    EXPECT_EQ(n.sd().GetFieldRec("docno", 1)->OldValue, "a<br>b");
    EXPECT_EQ(n.sd().GetFieldRec("docno", 1)->OldIdValue, 0);
    // Record-id lines the store reads back, also where the session's record-id width exceeds 15.
    for (const int width : {15, 20}) {
        Bound w;
        w.s.gf().MaxRecid = width;
        w.Submit(
            "<root><data><qop_recid1>7</qop_recid1><docno>D</docno><qop_recid2>201</qop_recid2>"
            "<item rowno=\"1\">a</item><qop_recid2>0</qop_recid2><item rowno=\"2\">b</item>"
            "<qop_recid2>203</qop_recid2><item rowno=\"3\">c</item><qty rowno=\"3\">1</qty></data></root>");
        EXPECT_EQ(w.sd().RecordIdList.Count(), 3) << width;  // none for an id of 0, one per row
        EXPECT_EQ(w.sd().RecordIdList[1],
                  "2  1    201" + std::string(static_cast<size_t>(width) - 3, ' ') + "fordline");
        EXPECT_EQ(w.sd().GetParentDocId(1, 1), 7) << width;
        EXPECT_EQ(w.sd().GetParentDocId(2, 1), 201) << width;
        EXPECT_EQ(w.sd().GetParentDocId(2, 3), 203) << width;
    }
    // Conversion errors end the submission.
    for (const std::string& bad : {std::string("<root frameno=\"x\"/>"),
                                   std::string("<root><data><item rowno=\"1.5\">a</item></data></root>"),
                                   std::string("<root><data><docno id=\"abc\">a</docno></data></root>")}) {
        Bound e;
        EXPECT_THROW(e.Submit(bad), std::exception) << bad;
    }
    // A negative row would be stored as the store's mark of a deleted row, and a row far past every row the
    // store and the request hold would make the grid that long when rendered: both refused, no value of them
    // kept (the request holds 2 values, the store none: row 100,002 is the last taken).
    for (const std::string& row :
         {std::string("-1"), std::string("-03"), std::string("100003"), std::string("555555551")}) {
        Bound e;
        try {
            e.Submit("<root><data><docno>D</docno><item rowno=\"" + row + "\">a</item></data></root>");
            ADD_FAILURE() << row;
        } catch (const std::exception& x) {
            EXPECT_EQ(std::string(x.what()), "Row number " + row + " of field item is not valid.");
        }
        for (const auto& r : e.sd().FieldList) {
            EXPECT_GE(r->RowNo, 1) << r->FieldName << " " << row;
            EXPECT_LE(r->RowNo, 1) << r->FieldName << " " << row;
        }
    }
    Bound g;
    g.Submit("<root><data><docno>D</docno><item rowno=\"100002\">b</item></data></root>");
    ASSERT_NE(g.sd().GetFieldRec("item", 100002), nullptr);
    EXPECT_EQ(g.sd().GetFieldRec("item", 100002)->Value, "b");
}

TEST(FormDataObject, NewerSubmissionSkipsEmptyValuesInDependentCalls) {
    Bound b;
    b.obj.depCall = true;
    b.obj.XMLDoc = platform::TXMLDocument::FromXML(
        "<root><globalvars><g>1</g></globalvars><uservars><u>1</u></uservars><qop_recid1></qop_recid1>"
        "<docno></docno><city>Pune</city></root>");
    b.obj.SubmitClientValuesToSD_New();
    std::vector<std::string> names;
    for (const auto& r : b.sd().FieldList) names.push_back(r->FieldName);
    EXPECT_EQ(names, std::vector<std::string>{"city"});
    EXPECT_EQ(b.call().Parser->GetVarValue("g"), "1");  // registered as a global variable
    EXPECT_EQ(b.sd().RecordIdList.Count(), 0);
}

}  // namespace
