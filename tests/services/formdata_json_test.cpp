// The form-data JSON without a server: golden texts of the value writer, the DC, record-id, field and
// drop-down nodes, the result nodes, and the order and joints of the assembled result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/FormJsonText.h"
#include "tests/services/FormDataTestSupport.h"

namespace {

using formdatatest::Bound;

// Renders docno into the data node of b, with the action engine made; answers the data node.
std::string WithDataNode(Bound& b) {
    b.obj.CreateActionObj("ford", "tstructs");
    b.sd().SubmitValue("docno", 1, "D1", "", 0, 0, 0);
    b.obj.FieldToJSON(&b.fld("docno"), b.sd().GetFieldRec("docno", 1), 1);
    b.obj.EndDataJSON();
    return b.obj.jsonstr;
}

TEST(FormDataJson, ValueWriter) {
    using formjson::TBreaks;
    struct Case {
        std::string in, field, dropdown;
    };
    const std::vector<Case> cases = {
        {"plain", "plain", "plain"},
        {"say \"hi\"", "say ^^dqhi^^dq", "say ^^dqhi^^dq"},
        {"a\r\nb", "a<br>b", "a<br><br>b"},
        {"a\nb\rc", "a<br>b<br>c", "a<br>b<br>c"},
        {"c:\\dir", "c:\\\\dir", "c:\\\\dir"},
        {"a\tb\x01", "a\\u0009b\\u0001", "a\\u0009b\\u0001"},
        {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(formjson::Text(k.in), k.field) << k.in;
        EXPECT_EQ(formjson::Text(k.in, TBreaks::DropDown), k.dropdown) << k.in;
    }
    EXPECT_EQ(formjson::NumberText(123456789012345), "123456789012345");
    EXPECT_EQ(formjson::NumberText(0), "0");
    EXPECT_EQ(formjson::NumberText(12.5), "12.5");
}

// The buffer writer copies plain runs eight characters at a time: each escaped character, at each place
// around those blocks, is written as the piece-by-piece escaper writes it.
TEST(FormDataJson, BufferWriterEscapesAtEveryPlace) {
    using formjson::TBreaks;
    const std::string specials[] = {"\"",   "\\",   "\r",       "\n", "\r\n", "\t",   "\x01",
                                    "\x1f", "\x7f", "\xc3\xa9", " ",  "~",    "\x80", "\xff"};
    for (const size_t size : {0, 1, 7, 8, 9, 15, 16, 17, 24}) {
        const std::string base = std::string("abcdefghijklmnopqrstuvwxyz").substr(0, size);
        for (const std::string& special : specials)
            for (size_t at = 0; at <= size; ++at) {
                const std::string text = base.substr(0, at) + special + base.substr(at);
                for (const TBreaks breaks : {TBreaks::Field, TBreaks::DropDown}) {
                    std::string buffer(formjson::MaxEscapedSize(text.size()), '\0');
                    const char* end = formjson::WriteText(buffer.data(), text, breaks);
                    buffer.resize(static_cast<size_t>(end - buffer.data()));
                    std::string expected;
                    formjson::AppendText(expected, text, breaks);
                    EXPECT_EQ(buffer, expected) << size << " " << at << " " << static_cast<int>(special[0]);
                }
            }
    }
    std::string buffer(64, '\0');
    const std::string text = "0123456\"89abcdef\\ghijklm\r\nop";
    buffer.resize(static_cast<size_t>(formjson::WriteText(buffer.data(), text) - buffer.data()));
    EXPECT_EQ(buffer, "0123456^^dq89abcdef\\\\ghijklm<br>op");
}

TEST(FormDataJson, DcNodeVariants) {
    Bound b;
    b.obj.CreateActionObj("ford", "tstructs");
    b.sd().SubmitValue("docno", 1, "D1", "", 0, 0, 0);
    b.sd().SubmitValue("item", 1, "pen", "", 0, 0, 0);
    b.sd().SubmitValue("item", 2, "ink", "", 0, 0, 0);
    b.sd().ins_del_rows.Add("DC2=i2,d3,");
    b.obj.DCToJSON(1, -1);
    EXPECT_EQ(b.dc(1).jsonstr, R"({"n":"DC1","v":"1","t":"dc"},{"n":"qop_recid1","v":"0","r":"0","t":"s"},)");
    b.obj.DCToJSON(2, -1);
    EXPECT_EQ(b.dc(2).jsonstr,
              R"({"n":"DC2","v":"2","cr":"i2,d3","t":"dc","hasdatarows":"no"},)"
              R"({"n":"qop_recid2","v":"0","r":"1","t":"s"},{"n":"qop_recid2","v":"0","r":"2","t":"s"},)");

    // A popup grid without data rows gets nothing; a grid whose validrow is "t" is marked.
    b.dc(3).PopIndex = 0;
    b.obj.DCToJSON(3, 1);
    EXPECT_EQ(b.dc(3).jsonstr, "");
    b.dc(3).PopIndex = -1;
    b.sd().SubmitValue("validrow3", 1, "t", "", 0, 0, 0);
    b.obj.DCToJSON(3, 0);
    EXPECT_EQ(b.dc(3).jsonstr, R"({"n":"DC3","v":"0","t":"dc","hasdatarows":"no"},)");
}

TEST(FormDataJson, HasDataRowsFromValidRow) {
    for (const std::string& v : {std::string("t"), std::string("T"), std::string("x")}) {
        Bound b("postgre", platform::StringReplace(
                               formdatatest::OrderForm(), "</root>",
                               formdatatest::Field("validrow2", 2, "Character", "Accept") + "</root>"));
        b.sd().SubmitValue("validrow2", 1, v, "", 0, 0, 0);
        b.obj.DCToJSON(2, 1, 1);
        const bool yes = v != "x";
        EXPECT_EQ(b.dc(2).jsonstr, std::string(R"({"n":"DC2","v":"1","t":"dc","hasdatarows":")") +
                                       (yes ? "yes" : "no") +
                                       R"("},{"n":"qop_recid2","v":"0","r":"1","t":"s"},)")
            << v;
        EXPECT_EQ(b.dc(2).HasDataRows, yes);
    }
}

TEST(FormDataJson, DynamicCaptionsAndDummyNodes) {
    Bound b;
    b.obj.CreateActionObj("ford", "tstructs");
    b.call().Parser->RegisterVar("custname", 'c', "ACME \"Ltd\"\\");
    b.dc(2).caption = "Items of {custname}";
    b.dc(3).caption = "Batches";
    // Without ChangeDCCap nothing is resolved: no data node at all.
    b.obj.EndDataJSON();
    EXPECT_EQ(b.obj.jsonstr, "");
    b.obj.ChangeDCCap = true;
    b.obj.EndDataJSON();
    EXPECT_EQ(
        b.obj.jsonstr,
        R"({"data":[{"n":"DC2","c":"Items of ACME ^^dqLtd^^dq\\","v":"1","cr":"i1","t":"dc","hasdatarows":"no"}]})");
    // A DC that already has text is left alone by the dummy node.
    b.obj.DummyDCNodeToJSON(2, 4, "i4");
    EXPECT_EQ(
        b.dc(2).jsonstr,
        R"({"n":"DC2","c":"Items of ACME ^^dqLtd^^dq\\","v":"1","cr":"i1","t":"dc","hasdatarows":"no"},)");
    b.obj.DummyDCNodeToJSON(1, 1, "");
    EXPECT_EQ(b.dc(1).jsonstr, R"({"n":"DC1","v":"1","t":"dc","hasdatarows":"no"},)");
}

TEST(FormDataJson, RecordIdItemsAfterTheClientsRows) {
    Bound b;
    for (int r = 1; r <= 5; ++r) b.sd().SubmitValue("item", r, "i" + std::to_string(r), "", 0, 0, 100 + r);
    b.sd().RecordIdList.Clear();
    for (int r = 1; r <= 5; ++r)
        b.sd().RecordIdList.Add(b.s.gf().Pad("2", 3, ' ') + b.s.gf().Pad(std::to_string(r), 5, ' ') +
                                b.s.gf().Pad(std::to_string(100 + r), 15, ' ') + "fordline");
    b.obj.existing_gridrows = 2;
    b.obj.GetQopRecid(2);
    EXPECT_EQ(b.dc(2).jsonstr, R"({"n":"qop_recid2","v":"103","r":"1","t":"s"},)"
                               R"({"n":"qop_recid2","v":"104","r":"2","t":"s"},)"
                               R"({"n":"qop_recid2","v":"105","r":"3","t":"s"},)");
    b.dc(2).jsonstr = "x";  // the DC is open: field nodes follow
    b.obj.FieldToJSON(&b.fld("item"), b.sd().GetFieldRec("item", 4), 5);
    EXPECT_EQ(b.dc(2).jsonstr,
              R"(x{"n":"item","v":"i4","r":"2","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},)");
}

TEST(FormDataJson, RecordIdItemsWriteTheNumberTheStoredIdReadsAs) {
    Bound b;
    const std::pair<const char*, const char*> ids[] = {
        {"0", "0"},   {"101", "101"},  {"007", "7"}, {"12.50", "12.5"},
        {"-5", "-5"}, {"1e3", "1000"}, {"", "0"},    {"123456789012345", "123456789012345"},
        {"x1", "0"},
    };
    b.sd().RecordIdList.Clear();
    int r = 0;
    for (const auto& [stored, written] : ids) {
        b.sd().SubmitValue("item", ++r, "i", "", 0, 0, 0);
        b.sd().RecordIdList.Add(b.s.gf().Pad("2", 3, ' ') + b.s.gf().Pad(std::to_string(r), 5, ' ') +
                                b.s.gf().Pad(stored, 15, ' ') + "fordline");
    }
    b.obj.GetQopRecid(2);
    std::string expected;
    r = 0;
    for (const auto& [stored, written] : ids)
        expected += std::string(R"({"n":"qop_recid2","v":")") + written + R"(","r":")" + std::to_string(++r) +
                    R"(","t":"s"},)";
    EXPECT_EQ(b.dc(2).jsonstr, expected);
}

TEST(FormDataJson, FieldNodeVariants) {
    Bound b;
    b.s.gf().LocDecimalSeparator = ".";
    b.dc(1).jsonstr = "<1>";
    b.dc(2).jsonstr = "<2>";
    b.sd().SubmitValue("amount", 1, "12.5", "", 0, 0, 0);
    b.sd().SubmitValue("remarks", 1, "line \"one\"\r\nc:\\x\ttab", "", 0, 0, 0);
    b.sd().SubmitValue("custname", 1, "Acme", "", 12, 9, 0);
    b.sd().SubmitValue("item", 1, "pen", "", 0, 0, 0);
    b.obj.FieldToJSON(&b.fld("amount"), b.sd().GetFieldRec("amount", 1), 1);
    b.obj.FieldToJSON(&b.fld("remarks"), b.sd().GetFieldRec("remarks", 1), 1);
    b.obj.FieldToJSON(&b.fld("docno"), nullptr, 1);  // no value record: nothing
    TFld& cust = b.fld("custname");
    cust.SourceKey = true;
    b.obj.FieldToJSON(&cust, b.sd().GetFieldRec("custname", 1), 1);
    cust.SourceKey = false;
    cust.ComponentType = "radio";
    b.obj.FieldToJSON(&cust, b.sd().GetFieldRec("custname", 1), 1);
    cust.txtSelection = true;
    b.obj.FieldToJSON(&cust, b.sd().GetFieldRec("custname", 1), 1);
    EXPECT_EQ(b.dc(1).jsonstr,
              "<1>"
              R"({"n":"amount","v":"12.50","r":"0","t":"s"},)"
              R"({"n":"remarks","v":"line ^^dqone^^dq<br>c:\\x\u0009tab","r":"0","t":"m"},)"
              R"({"n":"custname","v":"Acme","r":"0","idcol":"yes","id":"12","oldid":"9","t":"c"},)"
              R"({"n":"custname","v":"Acme","r":"0","idcol":"no","id":"12","oldid":"9","t":"radio"},)"
              R"({"n":"custname","v":"Acme","r":"0","idcol":"no","id":"12","oldid":"9","t":"s"},)");

    // "mr": a grid field with grid parents is "0" unless the session copies a transaction; a
    // must-be-from-list field is always "1".
    TFld& item = b.fld("item");
    item.HasGridParents = true;
    b.obj.FieldToJSON(&item, b.sd().GetFieldRec("item", 1), 1);
    b.s.gf().CopyTrans = true;
    b.obj.FieldToJSON(&item, b.sd().GetFieldRec("item", 1), 1);
    b.s.gf().CopyTrans = false;
    item.FromList = true;
    b.obj.LoadDataFieldToJSON(&item, b.sd().GetFieldRec("item", 1));
    EXPECT_EQ(b.dc(2).jsonstr,
              "<2>"
              R"({"n":"item","v":"pen","r":"1","idcol":"no","id":"0","oldid":"0","mr":"0","t":"c"},)"
              R"({"n":"item","v":"pen","r":"1","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},)"
              R"({"n":"item","v":"pen","r":"1","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},)");
}

TEST(FormDataJson, PreparedAndLoadedFieldNodes) {
    Bound b;
    b.dc(1).jsonstr = "<1>";
    TFld& amount = b.fld("amount");
    // An empty or zero value is skipped, unless a component type or a dependent-field call asks for it.
    b.obj.FieldToJSONNew(&amount, "``", 1);
    b.obj.FieldToJSONNew(&amount, "0.00`1`", 1);
    EXPECT_EQ(b.dc(1).jsonstr, "<1>");
    b.obj.depCall = true;
    b.obj.FieldToJSONNew(&amount, "0.00`1`", 1);
    b.obj.depCall = false;
    b.obj.FieldToJSONNew(&b.fld("custname"), "Acme`1`12", 1);
    EXPECT_EQ(b.dc(1).jsonstr,
              "<1>"
              R"({"n":"amount","v":"0.00","r":"0","t":"s"},)"
              R"({"n":"custname","v":"Acme","r":"0","idcol":"no","id":"12","oldid":"0","t":"c"},)");
    EXPECT_THROW(b.obj.FieldToJSONNew(&amount, "abc`1`", 1), std::exception);

    // A loaded grid value opens its DC with the counted rows and keeps its row number.
    b.obj.existing_gridrows = 1;
    b.sd().SubmitValue("qty", 1, "3", "", 0, 0, 0);
    b.sd().SubmitValue("qty", 2, "4", "", 0, 0, 0);
    b.obj.LoadDataFieldToJSON(&b.fld("qty"), b.sd().GetFieldRec("qty", 2));
    EXPECT_EQ(b.dc(2).jsonstr, R"({"n":"DC2","v":"2","t":"dc","hasdatarows":"no"},)"
                               R"({"n":"qop_recid2","v":"0","r":"1","t":"s"},)"
                               R"({"n":"qty","v":"4","r":"2","t":"s"},)");
}

TEST(FormDataJson, DropDownItems) {
    Bound b;
    b.dc(1).jsonstr = "<1>";
    b.sd().SubmitValue("custname", 1, "Acme", "", 0, 0, 0);
    TFld& cust = b.fld("custname");
    TFld& city = b.fld("city");
    city.SourceField = "city";
    cust.Dependents = std::make_unique<platform::TStringList>();
    cust.Dependents->Add("nosuch");
    cust.Dependents->Add("city");
    cust.Dependents->Add("docno");  // kind "e": not a drop-down dependent
    cust.DependentTypes = "ffe";
    b.DropDown(cust, {"custname", "city"}, {{"Acme \"A\"", "Pune\r\n"}, {"Bolt", ""}});
    b.obj.FieldToJSON(&cust, b.sd().GetFieldRec("custname", 1), 1);
    EXPECT_EQ(b.dc(1).jsonstr,
              "<1>"
              R"({"n":"custname","v":"Acme","r":"0","idcol":"no","id":"0","oldid":"0","dpm":"city","t":"c"},)"
              R"({"v":"Acme ^^dqA^^dq","t":"dv","dp":"Pune<br><br>"},{"v":"Bolt","t":"dv","dp":""},)");

    // A source-key row: key and text; dependents whose source column the query lacks keep the list.
    b.dc(1).jsonstr = "<1>";
    cust.SourceKey = true;
    city.SourceField = "region";
    b.DropDown(cust, {"id", "custname"}, {{"12", "Acme"}});
    b.obj.FieldToJSON(&cust, b.sd().GetFieldRec("custname", 1), 1);
    EXPECT_EQ(
        b.dc(1).jsonstr,
        "<1>"
        R"({"n":"custname","v":"Acme","r":"0","idcol":"yes","id":"0","oldid":"0","dpm":"nosuch,city","t":"c"},)"
        R"({"v":"12~Acme","t":"dv"},)");

    // A must-be-from-list field has no items; a grid field with "mr" "1" has them on row 1 only.
    cust.FromList = true;
    std::string dpm = "city";
    EXPECT_EQ(b.obj.DropDownToJSON(&cust, dpm), "");
    TFld& item = b.fld("item");
    b.DropDown(item, {"itemname"}, {{"pen"}});
    b.dc(2).jsonstr = "<2>";
    b.sd().SubmitValue("item", 1, "pen", "", 0, 0, 0);
    b.sd().SubmitValue("item", 2, "pen", "", 0, 0, 0);
    b.obj.FieldToJSON(&item, b.sd().GetFieldRec("item", 1), 1);
    b.obj.FieldToJSON(&item, b.sd().GetFieldRec("item", 2), 1);
    EXPECT_EQ(
        b.dc(2).jsonstr,
        "<2>"
        R"({"n":"item","v":"pen","r":"1","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},{"v":"pen","t":"dv"},)"
        R"({"n":"item","v":"pen","r":"2","idcol":"no","id":"0","oldid":"0","mr":"1","t":"c"},)");
}

TEST(FormDataJson, MessageCommandAndFormControlNodes) {
    Bound b;
    b.obj.CreateActionObj("ford", "tstructs");
    TDoCoreAction& a = *b.obj.act;
    // Nothing collected: no nodes, and the engine's nodes are emptied.
    b.obj.CreateMessageNode();
    b.obj.CreateCommandNode();
    b.obj.CreateFormControlNode();
    EXPECT_EQ(b.obj.jsonstr, "");
    EXPECT_EQ(a.msgnode, "");
    EXPECT_EQ(a.cmdnode, "");
    EXPECT_EQ(a.formControlNode, "");

    a.msgnode = TDoCoreAction::MessageOpening;
    a.msgnode += "Saved,Mailed,";
    a.cmdnode = TDoCoreAction::CommandOpening;
    a.formControlNode = TDoCoreAction::FormControlOpening;
    b.obj.TransAccess = "v";
    b.sd().Cancelled = true;
    b.sd().CancelRemarks = "wrong \"party\"";
    b.call().RecordLocked = true;  // cancelled wins
    b.obj.CreateFormControlNode();
    b.obj.CreateCommandNode();
    b.obj.CreateMessageNode();
    EXPECT_EQ(b.obj.jsonstr,
              R"({"formcontrol":[{"readonlytrans":"yes"}]})"
              R"(*$*{"command":[{"cmd":"canceled","cmdval":"yes","reason":"wrong ^^dqparty^^dq"}]})"
              R"(*$*{"message":[{"msg":"Saved,Mailed"}]})");

    Bound locked;
    locked.obj.CreateActionObj("ford", "tstructs");
    locked.call().RecordLocked = true;
    locked.s.gf().RecordLockedBy = "bob";
    locked.obj.CreateCommandNode();
    EXPECT_EQ(locked.obj.jsonstr, R"({"command":[{"cmd":"recordlocked","cmdval":"true","lockedby":"bob"}]})");
}

TEST(FormDataJson, MemoryVariablesAndAssembly) {
    Bound b;
    b.obj.CreateActionObj("ford", "tstructs");
    TEVAL& p = *b.obj.act->CoreParser;
    p.MemVarList.Add("total=1\r\n\"2\"");
    p.MemVarList.Add("who=bob");
    p.MemTypeStr = "n";
    b.sd().SubmitValue("docno", 1, "D\"1", "", 0, 0, 0);
    b.obj.FieldToJSON(&b.fld("docno"), b.sd().GetFieldRec("docno", 1), 1);
    b.obj.EndDataJSON();
    b.obj.act->msgnode += "Saved,";
    const std::string data =
        R"({"data":[{"n":"DC1","v":"1","t":"dc"},{"n":"qop_recid1","v":"0","r":"0","t":"s"},)"
        R"({"n":"docno","v":"D^^dq1","r":"0","t":"s"}]})";
    EXPECT_EQ(b.obj.jsonstr, data);
    EXPECT_EQ(b.obj.act->fldnode, data);
    EXPECT_EQ(b.obj.GetJSON(), data + R"(*$*{"memvar":[{"n":"total","v":"1<br><br>^^dq2^^dq","t":"n"},)"
                                      R"({"n":"who","v":"bob","t":""}]}*$*{"message":[{"msg":"Saved"}]})");

    // The delete operation leaves the memory variables out; without a data node the first node has no
    // separator in front.
    Bound d;
    d.obj.CreateActionObj("ford", "tstructs");
    d.obj.act->CoreParser->MemVarList.Add("x=1");
    d.obj.MakeMemVarNode = false;
    d.obj.act->msgnode += "Deleted,";
    EXPECT_EQ(d.obj.GetJSON(), R"({"message":[{"msg":"Deleted"}]})");

    // Data items of the engine alone make no data node.
    Bound e;
    e.obj.CreateActionObj("ford", "tstructs");
    e.obj.act->fldnode += R"({"n":"x","v":"1"},)";
    e.obj.EndDataJSON();
    EXPECT_EQ(e.obj.GetJSON(), "");
}

TEST(FormDataJson, WorkflowBar) {
    Bound b;
    const std::string data = WithDataNode(b);
    platform::TXMLDocument bar = platform::TXMLDocument::FromXML(
        R"(<approval btn="a~r~" status="Level 2 &quot;pending&quot;" appstatus="Pending" lno="2" elno="2" )"
        R"(allowedit="false" allowcancel="true" readonlyform="true" dlgusr=""/>)");
    b.call().ApprovalNode = bar.DocumentElement();
    TWorkflowRuntime& wf = *b.call().WorkFlow;
    wf.Ftransid = "ford";
    wf.Wrecordid = "7";
    wf.wfXML = platform::TXMLDocument::FromXML(R"(<root maxlevel="3"/>)");
    b.s.fake->onQuery = [](const std::string&, const db::Params&) {
        return storetest::Rows({"comments", "updusername", "app_datetime", "app_level", "app_desc"},
                               {{"ok", "ann", "2024-03-05 10:00:00", "1", "1"},
                                {"AutoApproved by rule", "bob", "2024-03-05 11:00:00", "2", "4"},
                                {"", "carl", "2024-03-05 12:00:00", "3", "-1"}});
    };
    b.obj.CreateWorkflowNode();
    EXPECT_EQ(
        b.obj.jsonstr,
        data +
            R"(*$*{"wfnode":[{"btn":"a~r~"},{"status":"Level 2 ^^dqpending^^dq"},{"appstatus":"Pending"},)"
            R"({"lno":"2"},{"elno":"2"},{"allowedit":"false"},{"allowcancel":"true"},{"readonlyform":"true"},)"
            R"({"dlgusr":""},{"maxlevel":"3"}, {"levels":[)"
            R"({"lno" : "1", "un" : "ann", "st" : "Approved", "dt" : "2024-03-05 10:00:00"},)"
            R"({"lno" : "2", "un" : "system", "st" : "Autoapproved", "dt" : "2024-03-05 11:00:00"},)"
            R"({"lno" : "3", "un" : "carl", "st" : "Pending", "dt" : "2024-03-05 12:00:00"}]}]})");

    // An empty result drops the node.
    b.obj.jsonstr.clear();
    b.obj.CreateWorkflowNode();
    EXPECT_EQ(b.obj.jsonstr, "");
}

TEST(FormDataJson, WorkflowHistoryQueryPerKind) {
    const std::string pg = TKMVDataObj::WorkflowHistorySql("postgre", "sinv", "7");
    EXPECT_EQ(
        pg,
        "select a.comments, a.updusername, TO_TimeStamp(a.app_datetime,'dd-mm-yyyy hh24:mi:ss')::timestamp "
        "as "
        "app_datetime, a.app_level, a.app_desc from sinvworkflow  a join (select recordid, app_level, "
        "updusername, max(TO_TimeStamp(app_datetime,'dd-mm-yyyy hh24:mi:ss'))::timestamp as app_datetime "
        "from sinvworkflow where recordid = 7 and app_desc>0 group by recordid, app_level, updusername ) b "
        "on "
        "a.recordid=b.recordid and a.app_level=b.app_level and a.updusername=b.updusername and "
        "TO_TimeStamp(a.app_datetime,'dd-mm-yyyy hh24:mi:ss')::timestamp =b.app_datetime and not exists "
        "(select towhom from qotasks c where c.sname='sinv' and c.recordid = b.recordid and c.status=1 and "
        "c.towhom=a.updusername and (c.app_level+1)=a.app_level) union all select '' as comments,towhom, "
        "TO_TimeStamp(upddatetime,'dd-mm-yyyy hh24:mi:ss')::timestamp as upddatetime, app_level+1, -1 as "
        "status from qotasks where sname='sinv' and recordid = 7 and status=1 order by 4 ");
    EXPECT_EQ(TKMVDataObj::WorkflowHistorySql("mariadb", "sinv", "7"),
              TKMVDataObj::WorkflowHistorySql("mysql", "sinv", "7"));
    EXPECT_EQ(TKMVDataObj::WorkflowHistorySql("access", "sinv", "7"),
              TKMVDataObj::WorkflowHistorySql("ms sql", "sinv", "7"));
    EXPECT_NE(TKMVDataObj::WorkflowHistorySql("oracle", "sinv", "7").find("TO_DATE(a.app_datetime"),
              std::string::npos);
    EXPECT_THROW(TKMVDataObj::WorkflowHistorySql("postgre", "sinv;drop", "7"), std::exception);
    EXPECT_THROW(TKMVDataObj::WorkflowHistorySql("postgre", "sinv", "7 or 1=1"), std::exception);
}

TEST(FormDataJson, FailingNodeEndsTheAppendingAndIsLogged) {
    Bound b;
    const std::string data = WithDataNode(b);
    b.obj.act->msgnode += "Saved,";
    platform::TXMLDocument bar = platform::TXMLDocument::FromXML("<approval btn=\"\"/>");
    b.call().ApprovalNode = bar.DocumentElement();
    b.call().WorkFlow->wfXML = platform::TXMLDocument::FromXML(R"(<root maxlevel="two"/>)");
    EXPECT_EQ(b.obj.GetJSON(), data + R"(*$*{"message":[{"msg":"Saved"}]})");
    bool traced = false;
    for (const std::string& t : b.s.trace) traced = traced || t.rfind("GetJSON - ", 0) == 0;
    EXPECT_TRUE(traced);
}

}  // namespace
