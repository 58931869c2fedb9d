// The fill task without a server: the node rules and their messages, the change rules, key matching and
// the fill from another frame, on the delivery test form (lines dc2, packs dc4).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/transactions/ValidateTestSupport.h"
#include "transactions/uFillStruct.h"

using storetest::Session;
using validatetest::Form;

namespace {

struct Filling {
    Session s;
    Form f{s, platform::ReadFileBytes(testsupport::FormFixture("sdel.xml"))};
    platform::TXMLDocument doc;
    TFillStruct fill;
    Filling() {
        fill.qop = s.provider.get();
        fill.validate = &f.v;
        fill.StoreData = &f.sd();
        fill.NewTrans = true;
    }
    void Run(const std::string& nodes) {
        doc = platform::TXMLDocument::FromXML("<task>" + nodes + "</task>");
        fill.ActionNode = doc.DocumentElement();
        fill.Fill();
    }
    std::vector<std::string> Packs() {
        std::vector<std::string> out;
        for (int r = 1; r <= f.sd().GetRowCount(4); ++r)
            out.push_back(f.sd().GetFieldValue("packitem", r) + "/" + f.sd().GetFieldValue("packnote", r));
        return out;
    }
};

// A node that passes every check and fills nothing (no target is a grid field).
std::string HeaderOnly(const std::string& extra) {
    return "<f><sourceframe>dc2</sourceframe><map>remarks=itemcode</map><key>remarks</key>" + extra + "</f>";
}

TEST(FillTaskRules, ChangeChildrenDecideWhichFieldsOfAMatchedRowChange) {
    struct Case {
        std::string change;
        std::string apply, ignore;
        std::vector<std::pair<std::string, bool>> allowed;
    };
    const std::vector<Case> cases = {
        {"", ",*,", "", {{"qty", true}, {"price", true}}},
        {"<change/>", ",*,", "", {{"qty", true}}},
        {"<change><apply>qty,price</apply></change>", ",qty,price,", "",
         {{"qty", true}, {"price", true}, {"item", false}, {"QTY", false}}},
        {"<change><apply>*</apply><ignore>price</ignore></change>", ",*,", ",price,",
         {{"qty", true}, {"price", false}}},
        {"<change><ignore>price</ignore></change>", "", ",price,", {{"qty", false}, {"price", false}}},
        {"<change><apply>*</apply><ignore>*</ignore></change>", ",*,", ",*,", {{"qty", true}}},
        {"<change><apply>qty</apply><ignore>qty</ignore></change>", ",qty,", ",qty,", {{"qty", true}}},
    };
    for (const Case& c : cases) {
        Filling t;
        t.Run(HeaderOnly(c.change));
        EXPECT_EQ(t.fill.OnApplyChange, c.apply) << c.change;
        EXPECT_EQ(t.fill.OnIgnoreChange, c.ignore) << c.change;
        for (const auto& [name, allowed] : c.allowed) EXPECT_EQ(t.fill.IsChangeAllowed(name), allowed) << c.change << " " << name;
    }
}

TEST(FillTaskRules, NodeDefaultsAndTheNewRowRule) {
    struct Case {
        std::string children;
        bool newTrans;
        std::string onNew, onDelete, delCond;
        bool newRowAllowed;
    };
    const std::vector<Case> cases = {
        {"", true, "add", "ignore", "", true},
        {"<new> None </new><del><action>DelRow</action><cond> qty>0 </cond></del>", true, "none", "delrow", "qty>0", false},
        {"<new>first time</new><del/>", true, "first time", "ignore", "", true},
        {"<new>first time</new>", false, "first time", "ignore", "", false},
    };
    for (const Case& c : cases) {
        Filling t;
        t.fill.NewTrans = c.newTrans;
        t.Run(HeaderOnly(c.children));
        EXPECT_EQ(t.fill.OnNew, c.onNew) << c.children;
        EXPECT_EQ(t.fill.OnDelete, c.onDelete) << c.children;
        EXPECT_EQ(t.fill.DelCond, c.delCond) << c.children;
        EXPECT_EQ(t.fill.IsNewRowAllowed(), c.newRowAllowed) << c.children;
        EXPECT_EQ(t.fill.FillFrom, "dc");
    }
}

TEST(FillTaskRules, MalformedNodesFailWithTheirMessages) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<f><key>x</key></f>", "Either sql or sourceframe node is needed."},
        {"<f><sourceframe>dc2</sourceframe></f>", "Map node is needed."},
        {"<f><sourceframe>dc2</sourceframe><map> </map></f>", "Invalid mapping details."},
        {"<f><sourceframe>dc2</sourceframe><map>packitem=itemcode</map></f>",
         "key node is required for filling from sourceframe."},
        {"<f><sourceframe>dc2</sourceframe><map>nosuch=itemcode</map><key>x</key></f>", "Invalid Fieldname nosuch"},
        {"<f><sourceframe>dc2</sourceframe><map>itemcode</map><key>x</key></f>", "Invalid Fieldname "},
        {"<f><sourceframe>dc2</sourceframe><map>packitem=itemcode,qty=qty</map><key>packitem</key></f>",
         "Fields from different grid dcs are used."},
    };
    for (const auto& [node, message] : cases) {
        Filling t;
        try {
            t.Run(node);
            ADD_FAILURE() << "no failure for " << node;
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), message) << node;
        }
    }
}

TEST(FillTaskRules, SkippedNodesLetTheNextOneRun) {
    Filling t;
    t.f.st.Put("itemcode", 1, "A1");
    t.fill.NewTrans = false;
    const std::string fill = "<sourceframe>dc2</sourceframe><map>packitem=itemcode</map><key>packitem</key>";
    t.Run("<f fillon=' NEW '>" + fill + "</f><f><sql/></f><f><sourceframe> </sourceframe></f>" +
          "<f fillon='Modify'>" + fill + "</f>");
    EXPECT_EQ(t.Packs(), (std::vector<std::string>{"A1/"}));
    EXPECT_EQ(t.fill.DCNames(), "dc4");
}

TEST(FillTaskRules, KeysMatchIgnoringCaseAndBlanksAndNeverInDeletedRows) {
    Filling t;
    t.f.st.Put("packitem", 1, " Bolt ");
    t.f.st.Put("packitem", 2, "nut");
    EXPECT_EQ(t.fill.FindKeyRow("PACKITEM ", "bolt", 4), 1);
    EXPECT_TRUE(t.fill.clientData);
    EXPECT_EQ(t.fill.FindKeyRow("packitem", "washer", 4), -1);
    EXPECT_EQ(t.fill.FindKeyRow("packitem", "nut", 2), -1);  // another frame
    t.f.sd().DeleteRow(4, 1);
    EXPECT_EQ(t.fill.FindKeyRow("packitem", "bolt", 4), -1);
    EXPECT_EQ(t.fill.FindKeyRow("packitem", "nut", 4), 1);
}

TEST(FillTaskFromFrame, AddsUnmatchedSourceRowsAndLeavesMatchedOnesTheirValues) {
    Filling t;
    t.f.st.Put("itemcode", 1, "A1");
    t.f.st.Put("itemcode", 2, "B2");
    t.f.st.Put("itemcode", 3, "c3");
    t.f.st.Put("packitem", 1, "b2");
    t.f.st.Put("packnote", 1, "kept");
    t.Run("<f><sourceframe>dc2</sourceframe><map>packitem=itemcode,packnote=itemcode,,qty=qty</map>"
          "<key>packitem</key></f>");
    EXPECT_EQ(t.Packs(), (std::vector<std::string>{"b2/kept", "A1/A1", "c3/c3"}));
    EXPECT_EQ(t.fill.DCNames(), "dc4");
    EXPECT_GE(t.fill.AssignedList.IndexOf("PACKITEM2"), 0);
    EXPECT_LT(t.fill.AssignedList.IndexOf("packitem1"), 0);

    Filling none;
    none.f.st.Put("itemcode", 1, "A1");
    none.Run("<f><sourceframe>dc2</sourceframe><map>packitem=itemcode</map><key>packitem</key><new>none</new></f>");
    EXPECT_TRUE(none.Packs().empty());
}

TEST(FillTaskRules, InvalidRowsAndTheFramesChangeLine) {
    Filling t;
    const std::vector<std::pair<std::string, std::string>> rows = {{"A", "T"}, {"B", "F"}, {"C", ""}, {"D", "*"}, {"E", "t"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        t.f.st.Put("itemcode", r, rows[i].first);
        if (rows[i].second != "*") t.f.st.Put("validrow2", r, rows[i].second);
    }
    t.fill.DeleteInvalidRows(2);
    std::vector<std::string> left;
    for (int r = 1; r <= t.f.sd().GetRowCount(2); ++r) left.push_back(t.f.sd().GetFieldValue("itemcode", r));
    EXPECT_EQ(left, (std::vector<std::string>{"A", "E"}));

    t.f.sd().ins_del_rows.SetText("DC40=i1,\r\nDC4=i2,\r\nDC4=d1,\r\n");
    t.fill.ClearInsDelRows(4);
    EXPECT_EQ(t.f.sd().ins_del_rows.Text(), "DC40=i1,\r\nDC4=d1,\r\n");
}

}  // namespace
