// The form data object's action and script events without a server, on the small order form: set value
// with its row and list rules and the script variant's order, the grid import from files of the session
// folder in UTF-8 and in the ANSI code page (and the refusal of any other file), and the delete and
// cancel handlers' early answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "formula/USorvoEVAL.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "tests/services/FormDataTestSupport.h"
#include "transactions/uStoreData.h"

namespace {

using formdatatest::Bound;

// The order form with its engine.
struct Engine : Bound {
    Engine() {
        s.gf().userroles = "default";
        obj.XMLDoc = platform::TXMLDocument::FromXML("<root transid=\"ford\"/>");
        obj.CreateActionObj("ford", "tstructs");
        obj.act->RecId = "";
    }
    TDoCoreAction& a() { return *obj.act; }
    // Field values of every row of a field, "row:value".
    std::vector<std::string> Rows(const std::string& field) {
        std::vector<std::string> out;
        for (const auto& r : sd().FieldList)
            if (r->FieldName == field && r->RowNo > 0)
                out.push_back(std::to_string(r->RowNo) + ":" + r->Value);
        return out;
    }
    std::vector<std::string> Traced(const std::string& head) const {
        std::vector<std::string> out;
        for (const std::string& l : s.trace)
            if (l.rfind(head, 0) == 0) out.push_back(l);
        return out;
    }
};

TEST(ActionEvents, SetValueTriples) {
    Engine e;
    e.obj.FormLoadFldList = "amount";
    e.a().CoreParser->RegisterVar("q", 'n', "7");
    e.a().CoreParser->RegisterVar("who", 'c', "Ann");
    const platform::TXMLDocument task = platform::TXMLDocument::FromXML(
        "<p><f>docno</f><v>D1</v><r></r>"
        "<f>qty</f><v>:q</v><r>2</r>"
        "<f>price</f><v>1.5</v><r></r>"  // the row of the triple before
        "<f>remarks</f><v>:who</v><r/>"
        "<f>remarks</f><v>again</v><r/>"  // a new field set twice is listed twice
        "<f>nofield</f><v>x</v><r/></p>");
    e.s.trace.clear();
    e.obj.SetValueInAction(task.DocumentElement());
    EXPECT_EQ(e.Rows("docno"), (std::vector<std::string>{"1:D1"}));
    EXPECT_EQ(e.Rows("qty"), (std::vector<std::string>{"2:7"}));
    EXPECT_EQ(e.Rows("price"), (std::vector<std::string>{"2:1.5"}));
    EXPECT_EQ(e.Rows("remarks"), (std::vector<std::string>{"1:again"}));
    EXPECT_EQ(e.obj.FormLoadFldList, "amount,docno,qty,price,remarks,remarks,nofield");
    EXPECT_EQ(e.Traced("Row No :"), (std::vector<std::string>{"Row No :18", "Row No :15", "Row No :12",
                                                              "Row No :9", "Row No :6", "Row No :3"}));
    // Outside grids (or in row 1) the value itself is registered; a grid row from 2 registers its row.
    EXPECT_EQ(e.call().Parser->GetVarValue("docno"), "D1");
    EXPECT_EQ(e.call().Parser->GetVarValue("price"), "1.5");
    EXPECT_TRUE(e.Traced("Refreshing values in depend field").size() == 1);

    // A last, incomplete triple fails the task after the triples before it were stored.
    Engine f;
    const platform::TXMLDocument cut =
        platform::TXMLDocument::FromXML("<p><f>docno</f><v>D2</v><r/><f>city</f><v>Pune</v></p>");
    try {
        f.obj.SetValueInAction(cut.DocumentElement());
        ADD_FAILURE() << "an incomplete triple fails";
    } catch (const platform::Exception& x) {
        EXPECT_EQ(std::string(x.what()), "List index out of bounds (5)");
    }
    EXPECT_EQ(f.Rows("docno"), (std::vector<std::string>{"1:D2"}));
}

TEST(ActionEvents, ScriptSetValueRunsLastEntryFirst) {
    Engine e;
    e.obj.FormLoadFldList = "amount";
    e.s.trace.clear();
    EXPECT_EQ(e.obj.SetValueForScript("qty=3=2|price=2.5=|\"remarks=two words\"|city=New York"), "");
    // Entries: qty, price, remarks, "city=New", "York"; run from the last: York, city, remarks, price, qty.
    EXPECT_EQ(e.Traced("Field Name :"),
              (std::vector<std::string>{"Field Name :York", "Field Name :city", "Field Name :remarks",
                                        "Field Name :price", "Field Name :qty"}));
    EXPECT_EQ(e.Traced("Row No :"),
              (std::vector<std::string>{"Row No :4", "Row No :3", "Row No :2", "Row No :1", "Row No :0"}));
    EXPECT_EQ(e.Rows("city"), (std::vector<std::string>{"1:New"}));
    EXPECT_EQ(e.Rows("remarks"), (std::vector<std::string>{"1:two words"}));
    EXPECT_EQ(e.Rows("qty"), (std::vector<std::string>{"2:3"}));
    EXPECT_EQ(e.obj.FormLoadFldList, "amount");  // the script variant lists nothing
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ActionEvents, GridImportFromTheSessionFolder) {
    Engine e;
    const std::string folder = e.s.gf().StartPath;
    // An existing row of the grid goes first.
    e.sd().SubmitValue("item", 1, "old", "", 0, 0, 0);
    e.sd().SubmitValue("item", 2, "old2", "", 0, 0, 0);
    WriteFile(platform::NativePath(folder + "utf8.csv"),
              "item;qty\r\n\r\ncaf\xc3\xa9;2\r\n  \r\npen;3;9\r\n");
    platform::TStringList map;
    map.Add("item=col_1");
    map.Add("qty,Quantity=col_2");
    map.Add("nofield=col_3");
    e.s.trace.clear();
    e.obj.CopyCSVToDCInAction(folder + "utf8.csv", "dc2", "hline", ";", map);
    EXPECT_EQ(e.Rows("item"), (std::vector<std::string>{"1:caf\xc3\xa9", "2:pen"}));
    EXPECT_EQ(e.Rows("qty"), (std::vector<std::string>{"1:2", "2:3"}));
    EXPECT_TRUE(e.Traced("Error in Grid Import").empty()) << e.Traced("Error in Grid Import").front();
    EXPECT_EQ(e.Traced("Row No : "), (std::vector<std::string>{"Row No : 2", "Row No : 2 refreshing over",
                                                               "Row No : 3 refreshing over"}));

    // A file that is not UTF-8 is read in the ANSI code page (windows-1252); no header line here.
    Engine w;
    const std::string wfolder = w.s.gf().StartPath;
    WriteFile(platform::NativePath(wfolder + "ansi.csv"), "caf\xe9,4\r\nna\xefve,5\r\n");
    platform::TStringList map2;
    map2.Add("item=col_1");
    map2.Add("qty=col_2");
    map2.Add("price=+5");
    w.obj.CopyCSVToDCInAction(wfolder + "ansi.csv", "dc2", "", ",", map2);
    EXPECT_EQ(w.Rows("item"), (std::vector<std::string>{"1:caf\xc3\xa9", "2:na\xc3\xafve"}));
    EXPECT_EQ(w.Rows("price"), (std::vector<std::string>{"1:5", "2:5"}));  // "+": an expression per line

    // Only a bare name inside the call's own session folder is read.
    for (const std::string& bad : {std::string("../x.csv"), folder + "..\\x.csv", folder + "sub\\x.csv",
                                   std::string("/etc/passwd"), wfolder + "ansi.csv"}) {
        Engine r;
        WriteFile(platform::NativePath(folder + "sub/x.csv"), "a,1\r\n");
        r.s.trace.clear();
        r.obj.CopyCSVToDCInAction(bad, "dc2", "", ",", map2);
        EXPECT_TRUE(r.Rows("item").empty()) << bad;
        EXPECT_EQ(r.Traced("Error in Grid Import: "),
                  (std::vector<std::string>{"Error in Grid Import: Refused file name " + bad}));
    }

    // No map entry names a field of the form: the first data line ends the import.
    Engine n;
    platform::TStringList none;
    none.Add("nofield=col_1");
    n.s.trace.clear();
    WriteFile(platform::NativePath(n.s.gf().StartPath + "a.csv"), "a,1\r\n");
    n.obj.CopyCSVToDCInAction(n.s.gf().StartPath + "a.csv", "dc2", "", ",", none);
    EXPECT_EQ(n.Traced("Error in Grid Import: "),
              (std::vector<std::string>{
                  "Error in Grid Import: No field of the import map is a field of form ford"}));
}

TEST(ActionEvents, RemovalWithoutARecordOrForm) {
    Engine e;
    e.s.fake->calls.clear();
    EXPECT_EQ(e.obj.DeleteDataInAction(), "");  // blank RecId: nothing to delete
    EXPECT_EQ(e.obj.CancelDataInAction(), "");  // parser's recordid "0"
    EXPECT_EQ(e.obj.CancelDataForAction("why"), "");
    EXPECT_TRUE(e.s.fake->calls.empty());
    e.a().transid.clear();
    for (const auto& run : std::vector<std::function<std::string()>>{
             [&] { return e.obj.DeleteDataInAction(); }, [&] { return e.obj.CancelDataInAction(); },
             [&] { return e.obj.CancelDataForAction(""); },
             [&] { return e.obj.DeleteDataInScript("ford", "1", ""); }}) {
        try {
            run();
            ADD_FAILURE() << "no form named";
        } catch (const platform::Exception& x) {
            EXPECT_STREQ(x.what(), "Structure Name not defined for this action");
        }
    }
    // The script delete needs its own form name even when the engine has one.
    Engine d;
    EXPECT_THROW(d.obj.DeleteDataInScript("", "1", ""), platform::Exception);
}

}  // namespace

namespace {

TEST(ActionEvents, OpenAndPageLoad) {
    const platform::TXMLDocument values = platform::TXMLDocument::FromXML(
        "<r><a n=\"docno\" v=\":d\"/><a n=\"nofield\" v=\"d\"/><a n=\"ford.amount\" v=\"a\"/></r>");
    {
        Engine e;
        e.a().CoreParser->RegisterVar("d", 'c', "D-7");
        e.sd().SubmitValue("city", 1, "Pune", "", 0, 0, 0);
        // The form's other fields are entered and those with a value returned (a number field enters as
        // 0); the submitted one is not.
        EXPECT_EQ(e.obj.OpenDataInAction("ford", values.DocumentElement()), "amount=0,city=Pune,");
        EXPECT_EQ(e.sd().GetFieldValue("docno", 1), "D-7");
        EXPECT_EQ(e.a().flist.CommaText(), "amount,city");
        EXPECT_EQ(e.call().Parser->GetVarValue("city"), "Pune");
    }
    {
        // A page: only names qualified with the form count; the list ends at its first empty item.
        Engine e;
        e.a().CoreParser->RegisterVar("a", 'n', "12");
        e.sd().SubmitValue("city", 1, "Pune", "", 0, 0, 0);
        EXPECT_EQ(e.obj.PageDataInAction("ford,,other", values.DocumentElement()), "ford.city=Pune,");
        EXPECT_EQ(e.sd().GetFieldValue("amount", 1), "12");
        EXPECT_EQ(e.sd().GetFieldValue("docno", 1), "");
        EXPECT_EQ(e.a().flist.CommaText(), "ford.city");
        EXPECT_EQ(e.call().transid(), "ford");
    }
}

}  // namespace
