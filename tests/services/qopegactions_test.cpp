// The task-action object without a server: its text routines (special-character decoding, the JSON
// fragments of the save message, task parameter texts, event stamps), the filling of display
// parameters, the form prefixes of entered values, the save payload and the request XML of a save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Json.h"
#include "services/uQoPEGActions.h"
#include "tests/services/FormDataTestSupport.h"
#include "tests/transactions/FillParamsCases.h"
#include "transactions/uQoPEG.h"

namespace {

using namespace qopegactions;
using platform::ParseJSON;
using platform::TJSONValue;

// A task-action object on the order form's controller (scripted session).
struct Actions {
    Actions() {
        a.dbm = b.s.dbm.get();
        a.QoProvider = b.s.provider.get();
        a.Object_KMVDataObj = &b.obj;
        a.Init();
        a.dbCall = &b.call();
    }
    formdatatest::Bound b;
    TQoPEGActions a;
};

TEST(QoPEGActions, DecodeSpecialCharsInItsOrder) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"50&perc; &equalto; a&gt;b&lt;c", "50% = a>b<c"},
        {"&amp;&apos;&quot;", "&'\""},
        // "&amp;" is decoded after "&lt;": "&amp;lt;" gives "&lt;" and not "<".
        {"&amp;lt;", "&lt;"},
        {"&amp;perc;", "&perc;"},
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeSpecialChars(c.in), c.out) << c.in;
}

TEST(QoPEGActions, JSONFragmentsAndSeparators) {
    EXPECT_EQ(FormatJSONFragment("docno-INV/1", "1"), "\",\"docno\":\"INV/1\"");
    EXPECT_EQ(FormatJSONFragment("docno-A-7", "1"), "\",\"docno\":\"A-7\"");
    EXPECT_EQ(FormatJSONFragment("a\"b-x\"y", "1"), "\",\"a\\\"b\":\"x\\\"y\"");
    EXPECT_EQ(FormatJSONFragment("{[\"a\"]}x", "2"), "{\"a\"x,");
    EXPECT_EQ(FormatJSONFragment("say \"hi\"", "3"), "say \\\"hi\\\"");
    EXPECT_EQ(FormatJSONFragment("1234567abcdefgh12345678", "4"), "abcdefgh");
    EXPECT_EQ(FormatJSONFragment("short", "4"), "");
    EXPECT_EQ(FormatJSONFragment("x", "9"), "");
    EXPECT_EQ(NormalizeJSONSeparators("{\"a\":1}*$*{\"b\":2}#$#{\"c\":3}"), "{\"a\":1,\"b\":2,\"c\":3}");
    EXPECT_EQ(NormalizeJSONSeparators(""), "");
    EXPECT_TRUE(IsIdentifierText("Abc_09"));
    EXPECT_TRUE(IsIdentifierText(""));
    EXPECT_FALSE(IsIdentifierText("a.b"));
}

// The saved-message entry built by the save, closed as the form data object closes the engine's message
// text, is one JSON object whose members carry the message, the auto-number field and the record id.
TEST(QoPEGActions, SavedMessageEntryIsJSON) {
    const std::string caption = "Order \"big\"";
    for (const std::string& autoGen : {std::string("docno-INV/\"7\"-b"), std::string()}) {
        std::string node = TDoCoreAction::MessageOpening;
        const std::string q = platform::JSONQuote(caption);
        node += q.substr(1, q.size() - 2) + " Saved" +
                (autoGen.empty() ? std::string("\"") : FormatJSONFragment(autoGen, "1")) +
                ",\"recordid\":\"123,";
        node.pop_back();
        node += "\"}]}";
        const TJSONValue v = ParseJSON(node);
        const TJSONValue& m = v["message"][0];
        EXPECT_EQ(m["msg"], caption + " Saved");
        EXPECT_EQ(m["recordid"], "123");
        if (!autoGen.empty()) {
            EXPECT_EQ(m["docno"], "INV/\"7\"-b");
        }
    }
}

TEST(QoPEGActions, TaskParameterTexts) {
    EXPECT_EQ(RemoveCharAt("sinv.xamount", 6), "sinv.amount");
    EXPECT_EQ(RemoveCharAt("abc", 0), "abc");
    EXPECT_EQ(RemoveCharAt("abc", 4), "abc");
    EXPECT_EQ(SetTaskParamValue("a=1", "static.qo__don", "t"), "static.qo__don=t,a=1");
    EXPECT_EQ(SetTaskParamValue("static.qo__don=old,a=1", "static.qo__don", "t"), "static.qo__don=t,a=1");
    Actions x;
    TGeneralFunctions& g = *x.b.s.dbm->gf;
    g.ShortDateFormat.ShortDateFormat = "dd/mm/yyyy";
    g.ShortDateFormat.LongTimeFormat = "hh:nn:ss";
    g.ShortDateFormat.DateSeparator = '/';
    g.ShortDateFormat.TimeSeparator = ':';
    struct Case {
        std::string stamp, text;
    };
    const Case cases[] = {{"", ""},
                          {"2024", ""},
                          {"2024ab05090000250", ""},
                          {"20240305090000250", "05/03/2024 09:00:00"},
                          {"20241305090000250", "2024/13/05 09:00:00"}};
    for (const Case& c : cases) EXPECT_EQ(FormatTimeStamp(c.stamp, g), c.text) << c.stamp;
}

TEST(QoPEGActions, FillDynamicParamsSharedCases) {
    for (const fillparamstest::Case& c : fillparamstest::Cases()) {
        Actions x;
        TEVAL& p = *x.b.call().Parser;
        p.RegisterVar("amt", 'n', "10");
        p.RegisterVar("link", 'c', "a:amt");
        if (c.withCust) p.RegisterVar("cust", 'c', "X");
        if (c.with30) p.RegisterVar("30", 'c', "half");
        EXPECT_EQ(x.a.FillDynamicParams(c.input), c.expected) << c.input;
    }
    // A name without a parser value takes the record's row-1 value; without a controller nothing fills.
    Actions x;
    x.b.sd().SubmitValue("custname", 1, "Acme", "", 0, 0, 0);
    EXPECT_EQ(x.a.FillDynamicParams("For :custname."), "For Acme.");
    x.a.dbCall = nullptr;
    EXPECT_EQ(x.a.FillDynamicParams("For :custname."), "For :custname.");
}

TEST(QoPEGActions, ValuesOfATaskRow) {
    Actions x;
    x.b.sd().SubmitValue("custname", 1, "Acme", "", 0, 0, 0);
    x.b.call().Parser->RegisterVar("lvl", 'n', "3");
    // A parser variable first, else the record's value; an expression through the parser.
    EXPECT_EQ(x.a.GetValue("lvl", 1, false), "3");
    EXPECT_EQ(x.a.GetValue("custname", 1, false), "Acme");
    EXPECT_EQ(x.a.GetValue("lvl+1", 1, true), "4");
    // Map-field values stop at the first empty item.
    EXPECT_EQ(x.a.MapFieldValues("custname, lvl"), "Acme,3");
    EXPECT_EQ(x.a.MapFieldValues("custname, ,lvl"), "Acme");
    EXPECT_EQ(x.a.MapFieldValues(""), "");
    // Without a parser an expression gives nothing; without a controller nothing at all.
    x.b.call().Parser.reset();
    EXPECT_EQ(x.a.GetValue("lvl+1", 1, true), "");
    EXPECT_EQ(x.a.GetValue("custname", 1, false), "Acme");
    x.a.dbCall = nullptr;
    EXPECT_EQ(x.a.GetValue("custname", 1, false), "");
    EXPECT_EQ(x.a.getDisplayData(), "");
}

TEST(QoPEGActions, HasTstructDataStripsFormPrefixes) {
    Actions x;
    x.a.Sdef = std::make_unique<TStructDef>(*x.b.s.provider, "ford", "", "",
                                            platform::TXMLDocument::FromXML(formdatatest::OrderForm()));
    TJSONValue user = ParseJSON(R"({"ford.xAmount":10,"note":"n","ford.qty":{"a":1}})");
    EXPECT_TRUE(x.a.HasTstructData(user, "ford"));
    EXPECT_EQ(platform::JSONToString(user), R"({"note":"n","xamount":"10","qty":""})");
    TJSONValue none = ParseJSON(R"({"other.zz":"1","x":"2"})");
    EXPECT_FALSE(x.a.HasTstructData(none, "ford"));
    EXPECT_EQ(platform::JSONToString(none), R"({"x":"2","zz":"1"})");
}

TEST(QoPEGActions, SavePayloadTakesTheRecordId) {
    Actions x;
    const TJSONValue request = ParseJSON(
        R"({"savedata":{"username":"ann","recordid":"5","recdata":[{"qop_recid1":[{"rowno":"001","text":"0","columns":{"amount":"10","text":"0","z":"1"}}]},{"qop_recid2":[{"rowno":"001","text":"0"}]}],"changedrows":{}}})");
    const TJSONValue p = x.a.PrepareSaveFormPayLoad(request, "ford", "1234");
    EXPECT_EQ(
        platform::JSONToString(p),
        R"({"savedata":{"username":"ann","changedrows":{},"recordid":"1234","transid":"ford","recdata":[{"qop_recid1":[{"rowno":"001","text":"1234","columns":{"amount":"10","text":"0","z":"1"}}]},{"qop_recid2":[{"rowno":"001","text":"0"}]}]}})");
    // The deleted-row list beside the save data goes on after it; other members do not.
    EXPECT_EQ(platform::JSONToString(x.a.PrepareSaveFormPayLoad(
                  ParseJSON(R"({"delrows":{"dc2":[{"qop_recid2":"7"}]},"data":{"amount":"1"},)"
                            R"("savedata":{"username":"ann"}})"),
                  "ford", "3")),
              R"({"savedata":{"username":"ann","recordid":"3","transid":"ford","recdata":null},)"
              R"("delrows":{"dc2":[{"qop_recid2":"7"}]}})");
    EXPECT_TRUE(x.a.PrepareSaveFormPayLoad(TJSONValue(), "ford", "1").is_null());
    EXPECT_EQ(platform::JSONToString(x.a.PrepareSaveFormPayLoad(ParseJSON("{}"), "ford", "")),
              R"({"savedata":{"transid":"ford","recdata":null}})");
}

TEST(QoPEGActions, RequestXMLOfASave) {
    Actions x;
    const TJSONValue payload = ParseJSON(
        R"({"savedata":{"qopapp":"app1","username":"ann","trace":"true","note":"50&perc; &amp; more","recordid":"0",
            "changedrows":{"dc2":"1,2"},"transid":"ford",
            "recdata":[{"qop_recid1":[{"rowno":"001","text":"0","columns":{"docno":"A&lt;1","amount":{"text":"&lt;5","ov":"&lt;4"}}}]},
                       {"qop_recid2":[{"rowno":"001","text":"0","columns":{"item":"pen","qty":"2"}},
                                      {"rowno":"002","text":"0","columns":{"item":"ink","qty":"3"}}]}]},
            "globalvars":{"finyr":"2024&equalto;25"}})");
    // Outside a save only the save data and the further members are written.
    EXPECT_EQ(x.a.JSONToTransactionXML(payload).DocumentElement().ChildCount(), 1);
    x.a.servicename = "Saving data";
    EXPECT_EQ(
        x.a.JSONToTransactionXML(payload).Xml(),
        platform::TXMLDocument::FromXML(
            "<transaction qopapp=\"app1\" username=\"ann\" trace=\"true\" note=\"50% &amp; more\" "
            "recordid=\"0\" changedrows=\"\" transid=\"ford\" recdata=\"\">"
            "<globalvars><finyr>2024=25</finyr></globalvars>"
            "<data transid=\"ford\" recordid=\"0\">"
            "<qop_recid1 rowno=\"001\">0</qop_recid1><docno rowno=\"001\">A&lt;1</docno>"
            "<amount rowno=\"001\" ov=\"&amp;lt;4\">&lt;5</amount>"
            "<qop_recid2 rowno=\"001\">0</qop_recid2><item rowno=\"001\">pen</item><qty rowno=\"001\">2</qty>"
            "<qop_recid2 rowno=\"002\">0</qop_recid2><item rowno=\"002\">ink</item><qty rowno=\"002\">3</qty>"
            "</data><changedrows><dc2>1,2</dc2></changedrows></transaction>")
            .Xml());
    // A deleted-row list: the rows of a container in order, each row's members as elements.
    EXPECT_EQ(
        x.a.JSONToTransactionXML(ParseJSON(R"({"savedata":{},"delrows":{"dc2":[
            {"qop_recid2":"7","item":"old&amp;"},{"qop_recid2":"8","item":"x"}],"dc3":{"qop_recid3":"9"}}})"))
            .Xml(),
        platform::TXMLDocument::FromXML(
            "<transaction><delrows><dc2><qop_recid2>7</qop_recid2><item>old&amp;</item>"
            "<qop_recid2>8</qop_recid2><item>x</item></dc2><dc3><qop_recid3>9</qop_recid3></dc3></delrows>"
            "<data transid=\"\" recordid=\"\"/><changedrows/></transaction>")
            .Xml());
    // A member name that is no XML name fails the conversion.
    EXPECT_THROW(x.a.JSONToTransactionXML(ParseJSON(R"({"savedata":{"a b":"1"}})")), std::exception);
}

TEST(QoPEGActions, FieldOverridesOfARecordCopy) {
    const auto texts = [](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& o : qopegactions::FieldOverrides(text))
            out.push_back(o.field + "|" + std::to_string(o.row) + "|" + o.value);
        return out;
    };
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"amount=1,500~remarks=,:note", {"amount|1|500", "remarks|1|:note"}},
        {"amount=1,500,99", {"amount|1|500"}},             // the text after a second comma
        {"a=1,x~plain~b=2,y~~c=3,z", {"a|1|x", "b|2|y"}},  // no "=": passed over; empty: the end
        {" qty = 3 , 7 ~note=", {"qty|3|7", "note|1|"}},
        {"qty=x,1", {"qty|1|1"}},
        {"", {}},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(texts(text), want) << text;
}

TEST(QoPEGActions, FactoryMakesTheTaskActionObject) {
    InstallQoPEGActions();
    std::unique_ptr<IQoPEGActions> a = NewQoPEGActions();
    EXPECT_NE(dynamic_cast<TQoPEGActions*>(a.get()), nullptr);
    SetQoPEGActionsFactory(nullptr);
}

}  // namespace
