// The form service frame without a server: every operation's required items in order, the error result
// in both forms, the order of the key prefix, timing trailer and body, the close failure replacing all,
// the Fast twins, and the result text helpers.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "services/uKMVTStruct.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/FormDataTestSupport.h"

namespace {

using TCall = std::function<std::string(TKMVTStructObj&, const std::string&)>;

// Each operation of the list, called with the request text and, for a two-parameter one, an empty second.
const std::map<std::string, TCall>& Calls() {
// Turns a row of the operation list into a map entry: the name becomes the key as text and,
// unquoted, the method to call. A new operation in the list is therefore covered without a change
// here.
#define QO_TEST_CALL1(name, p1, answer) \
    {#name, [](TKMVTStructObj& o, const std::string& x) { return o.name(x); }},
// The trailing dots absorb any further columns of a two-parameter row.
#define QO_TEST_CALL2(name, p1, p2, answer, ...) \
    {#name, [](TKMVTStructObj& o, const std::string& x) { return o.name(x, ""); }},
    // Built once, on the first call. Two rows with the same name would collapse into one entry,
    // which the size check in the first test would show.
    static const std::map<std::string, TCall> calls = {
        QO_KMVTSTRUCT_OPERATIONS(QO_TEST_CALL1, QO_TEST_CALL2)};
#undef QO_TEST_CALL1
#undef QO_TEST_CALL2
    return calls;
}

// A request whose root carries the first `count` required items of `op`, attributes present but empty.
std::string RequestWith(const TOperationSpec& op, size_t count) {
    // Attribute items go on the root and element items below it, whatever their order in the list,
    // so the two are collected apart. An item that needs children gets a dummy <v/>, because an
    // empty element would count as missing; an attribute only has to be present.
    std::string attrs, children;
    for (size_t i = 0; i < count; ++i) {
        const TRequiredItem& item = op.required[i];
        if (item.element)
            children += std::string("<") + item.name +
                        (item.needsChildren ? "><v/></" + std::string(item.name) + ">" : "/>");
        else
            attrs += std::string(" ") + item.name + "=\"\"";
    }
    return "<root" + attrs + ">" + children + "</root>";
}

std::string Expected(const TOperationSpec& op, const std::string& message, size_t item) {
    // A save answers its failures in the save's answer form; a new grid row's failures carry how far
    // the call came (1 for the first required item, one more per item checked).
    // The exchange operations answer every failure in their result document.
    if (std::string(op.name) == "ExportData") return "<result><experr>" + message + "</experr></result>";
    if (std::string(op.name) == "ImportData") return "<result><imperr>" + message + "</imperr></result>";
    // The item index counts from 0 and the reported progress from 1, so a grid row call that lacks
    // its first item ends its message with " 1".
    const std::string err =
        std::string(op.name) == "SaveData" ? TKMVTStructObj::SaveFailedAnswer(message, true)
        : std::string(op.name) == "AddGridRowValues"
            ? TKMVTStructObj::ErrorResult(message + " " + std::to_string(item + 1), op.xmlAnswer)
            : TKMVTStructObj::ErrorResult(message, op.xmlAnswer);
    // The separator stands even though no trailer precedes it, so such an answer starts with
    // "*$*". The two exchange operations have already returned without it.
    return op.keepsTrailer ? "*$*" + err : err;
}

TEST(FormServiceFrame, EveryOperationChecksItsRequiredItemsInOrder) {
    ASSERT_EQ(TKMVTStructObj::Operations().size(), kKMVTStructOpCount);
    ASSERT_EQ(Calls().size(), kKMVTStructOpCount);
    for (const TOperationSpec& op : TKMVTStructObj::Operations()) {
        SCOPED_TRACE(op.name);
        const TCall& call = Calls().at(op.name);
        // Without a required item the loop below would run no call and the operation would pass
        // unchecked.
        ASSERT_FALSE(op.required.empty());
        // With the first k items present, the refusal must name item k. This pins both the order
        // of the checks and each message; at k = 0 the request is a bare root.
        for (size_t k = 0; k < op.required.size(); ++k) {
            // A new object for each call, since the call leaves state such as servicename on it.
            TKMVTStructObj obj;
            EXPECT_EQ(call(obj, RequestWith(op, k)), Expected(op, op.required[k].message, k)) << "item " << k;
            EXPECT_FALSE(obj.GenerateSessionAppKey);
            EXPECT_EQ(obj.servicename, op.label);
        }
    }
}

// The invoker table, the frame table and the enumeration come from one list: the same operations in the
// same order, each frame found by its enumerator and by its wire name alike.
TEST(FormServiceFrame, OperationTablesFollowOneList) {
    const std::vector<TKMVTStructOperation>& invokers = KMVTStructOperations();
    ASSERT_EQ(invokers.size(), kKMVTStructOpCount);
    ASSERT_EQ(TKMVTStructObj::Operations().size(), kKMVTStructOpCount);
    for (size_t i = 0; i < kKMVTStructOpCount; ++i) {
        // The cast relies on the enumerators counting from 0 without gaps, in the order of the
        // list.
        const auto op = static_cast<TKMVTStructOp>(i);
        SCOPED_TRACE(invokers[i].name);
        EXPECT_STREQ(KMVTStructOpName(op), invokers[i].name);
        EXPECT_STREQ(TKMVTStructObj::Operation(op).name, invokers[i].name);
        // Compares addresses, not contents: the lookup by name must return the same table row as
        // the lookup by enumerator.
        EXPECT_EQ(TKMVTStructObj::FindOperation(invokers[i].name), &TKMVTStructObj::Operation(op));
    }
    // The wide answers, by name.
    std::vector<std::string> wide;
    // The expected names stand in list order, so moving a wide operation within the list changes
    // this result too.
    for (const TKMVTStructOperation& o : invokers)
        if (o.wide) wide.push_back(o.name);
    EXPECT_EQ(wide, (std::vector<std::string>{"GetFieldChoices", "GetHistoryData", "GetSearchVal",
                                              "ExportData", "ImportData", "FastFieldChoices"}));
}

TEST(FormServiceFrame, RequiredItemsAndUnreadableRequests) {
    const TOperationSpec& getRecordId = *TKMVTStructObj::FindOperation("GetRecordId");
    // An element without children does not count as the values node.
    TKMVTStructObj a;
    EXPECT_EQ(a.GetRecordId("<root sessionid=\"\" qopapp=\"\" transid=\"\"><values/></root>"),
              "<error>Value node not specified in call to webservice GetRecordid</error>");
    // A required attribute on a child element does not count.
    TKMVTStructObj b;
    // The sessionid sits on the child x, and only the root is searched, so the first required item
    // counts as missing.
    EXPECT_EQ(b.DoFormLoad("<root><x sessionid=\"s\"/></root>", ""),
              "*$*{\"error\":[{\"msg\":\"Sessionid not specified in DoFormLoad\"}]}");
    // Not XML: the parser's message as the error result, before any session.
    TKMVTStructObj c;
    const std::string bad = c.GetRecordId("<root");
    EXPECT_EQ(bad.rfind("<error>", 0), 0u) << bad;
    // Longer than the bare tags, so the parser's message did reach the answer.
    EXPECT_GT(bad.size(), std::string("<error></error>").size());
    EXPECT_EQ(TKMVTStructObj::FindOperation("NoSuchOperation"), nullptr);
    EXPECT_TRUE(getRecordId.xmlAnswer);
}

TEST(FormServiceFrame, ErrorResultForms) {
    // In the JSON form, error tags are removed wherever they stand, double quotes become ^^dq, and
    // a line feed, with or without a carriage return, becomes <br>. In the XML form the tags go
    // first and the rest is escaped, so a message cannot close the error element early; the
    // control character is dropped. Its literal is split in two because "\x01b" would be read as
    // the single character 0x1B.
    struct Case {
        std::string message;
        bool xml;
        std::string expected;
    } cases[] = {
        {"Field \"amount\" is empty", false, "{\"error\":[{\"msg\":\"Field ^^dqamount^^dq is empty\"}]}"},
        {"<error>wrapped</error>", false, "{\"error\":[{\"msg\":\"wrapped\"}]}"},
        {"a<error>b</error>c</error>", false, "{\"error\":[{\"msg\":\"abc\"}]}"},
        {"x < y \"q\"", true, "<error>x &lt; y &quot;q&quot;</error>"},
        {"Field x</error><injected/> is not a field", true,
         "<error>Field x&lt;injected/&gt; is not a field</error>"},
        {"a\x01"
         "b & c",
         true, "<error>ab &amp; c</error>"},
        {"", false, "{\"error\":[{\"msg\":\"\"}]}"},
        // A driver's message keeps its line feeds and tabs; the JSON answer stays valid whatever it holds.
        {"failed: refused\n\tIs the server running?", false,
         "{\"error\":[{\"msg\":\"failed: refused<br>\\u0009Is the server running?\"}]}"},
        {"C:\\dir\\x\r\n\x01", false, "{\"error\":[{\"msg\":\"C:\\\\dir\\\\x<br>\\u0001\"}]}"},
    };
    for (const Case& c : cases) {
        const std::string answer = TKMVTStructObj::ErrorResult(c.message, c.xml);
        EXPECT_EQ(answer, c.expected) << c.message;
        // Only the JSON form is parsed back; the XML form is covered by the text comparison.
        if (!c.xml) {
            EXPECT_TRUE(platform::TryParseJSON(answer)) << answer;
        }
    }
}

TEST(FormServiceFrame, AnswerLayoutAfterTheClose) {
    const TOperationSpec& load = *TKMVTStructObj::FindOperation("DoFormLoad");        // JSON, trailer
    const TOperationSpec& html = *TKMVTStructObj::FindOperation("LoadDataFromHTML");  // JSON, no trailer
    const TOperationSpec& hist = *TKMVTStructObj::FindOperation("GetHistoryData");    // XML
    const TOperationSpec& wf = *TKMVTStructObj::FindOperation("WorkFlowAction");      // XML, no key
    const std::string T = "{\"timetaken\":[{\"total\":\"5\"},{\"dbtime\":\"2\"}]}";
    const std::string K = "{\"appsessionkey\":[{\"value\":\"K1\"}]}";
    // The full order is key, "#$#", trailer, "*$*", body. An empty body takes its separator with
    // it, as does an absent key. Without a trailer in the layout, the body follows "#$#" directly.
    // An XML answer carries the key as a root attribute instead, and a close error replaces key,
    // trailer and body alike.
    struct Case {
        const TOperationSpec* op;
        std::string body, trailer, closeErr, key, expected;
    } cases[] = {
        {&load, "{\"body\":1}", T, "", "K1", K + "#$#" + T + "*$*{\"body\":1}"},
        {&load, "", T, "", "K1", K + "#$#" + T},
        {&load, "", T, "", "", T},
        {&load, "{\"error\":[{\"msg\":\"m\"}]}", "", "", "", "*$*{\"error\":[{\"msg\":\"m\"}]}"},
        {&load, "{\"body\":1}", T, "close \"failed\"", "K1",
         "{\"error\":[{\"msg\":\"close ^^dqfailed^^dq\"}]}"},
        {&html, "{\"body\":1}", T, "", "K1", K + "#$#{\"body\":1}"},
        {&html, "", T, "", "K1", K},
        {&hist, "<h><r/></h>", T, "", "K1", "<h appsessionkey=\"K1\"><r/></h>"},
        {&hist, "<h/>", T, "gone", "K1", "<error>gone</error>"},
        {&wf, "<w/>", T, "", "K1", "<w/>"},
    };
    for (const Case& c : cases) {
        std::string got = TKMVTStructObj::FinishAnswer(*c.op, c.body, c.trailer, c.closeErr, c.key);
        // The XML writer may add a declaration or line breaks; the answer is compared without them.
        if (c.op->xmlAnswer && got.rfind("<?xml", 0) == 0) got = got.substr(got.find("?>") + 2);
        // Applied to both forms; no expected text holds a line break, so nothing compared is lost.
        std::erase_if(got, [](char ch) { return ch == '\n' || ch == '\r'; });
        EXPECT_EQ(got, c.expected) << c.op->name << " " << c.body;
    }
}

TEST(FormServiceFrame, ScriptPathOtherThanTheScriptFolderIsReplaced) {
    const TOperationSpec& load = *TKMVTStructObj::FindOperation("DoFormLoad");
    // All required items are present, so the call is not refused by the item checks.
    const std::string request = RequestWith(load, load.required.size());
    const std::string folder = "/srv/qo-program";
    // Paths are compared by meaning: backslashes count as slashes, ".." is resolved and a closing
    // slash is ignored. So folder + "/sub/.." matches and keeps its spelling, while folder +
    // "/../elsewhere" means /srv/elsewhere and is replaced. An empty path stays empty, and without
    // a program folder the directory of the running program takes its place.
    struct Case {
        std::string programFolder, sent, expected;
    } cases[] = {
        {folder, "/tmp/elsewhere", folder},
        {folder, folder + "/../elsewhere", folder},
        {folder, "C:\\scripts\\", folder},
        {folder, folder + "/", folder + "/"},
        {folder, "\\srv\\qo-program", "\\srv\\qo-program"},
        {folder, folder + "/sub/..", folder + "/sub/.."},
        {folder, "", ""},
        {"", "/tmp/elsewhere", platform::ExtractFileDir(platform::ProgramFileName())},
    };
    for (const Case& c : cases) {
        TKMVTStructObj obj;
        obj.ProgramFolder = c.programFolder;
        // substr(5) cuts off "<root", so the script path is spliced in as the first attribute of
        // the prepared request. The answer is ignored; only spath matters here.
        obj.DoFormLoad("<root scriptpath=\"" + c.sent + "\"" + request.substr(5), "");
        EXPECT_EQ(obj.spath, c.expected) << c.sent;
    }
}

TEST(FormServiceFrame, FastTwinsCheckAsTheirOperationsAndSetTheFlagOfTheirCallOnly) {
    const std::pair<const char*, const char*> twins[] = {{"FastDoFormLoad", "DoFormLoad"},
                                                         {"FastLoadData", "LoadData"},
                                                         {"FastFieldChoices", "GetFieldChoices"}};
    for (const auto& [fast, base] : twins) {
        TKMVTStructObj f, o;
        // The bare root fails at the first required item, and the equal answers show that a twin
        // reports under the name of its base operation.
        EXPECT_EQ(Calls().at(fast)(f, "<r/>"), Calls().at(base)(o, "<r/>")) << fast;
        // The flag is set even though the call was refused.
        EXPECT_TRUE(f.FastDataFlag);
        EXPECT_FALSE(o.FastDataFlag);
        // A new object starts without the flag, so it belongs to the object and is not shared.
        TKMVTStructObj next;
        EXPECT_FALSE(next.FastDataFlag);
    }
}

TEST(FormServiceFrame, ReplaceAllAndQuoteDCList) {
    using O = TKMVTStructObj;
    EXPECT_EQ(O::ReplaceAll("a-b-c", "-", "--"), "a--b--c");
    // Replaced text is not scanned again; otherwise a replacement that contains the search text
    // would never end.
    EXPECT_EQ(O::ReplaceAll("xx", "x", "xx"), "xxxx");
    EXPECT_EQ(O::ReplaceAll("abc", "z", "y"), "abc");
    // Matches are taken from the left without overlap: the first two letters become b and the
    // third remains.
    EXPECT_EQ(O::ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(O::ReplaceAll("Abc", "a", "b"), "Abc");
    EXPECT_EQ(O::QuoteDCList("dc1,dc2"), "'dc1','dc2'");
    EXPECT_EQ(O::QuoteDCList("dc1"), "'dc1'");
    // An empty list stays empty instead of becoming a pair of quotes.
    EXPECT_EQ(O::QuoteDCList(""), "");
}

TEST(FormServiceFrame, ReshapeJSONTextModes) {
    // Mode 1 splits at the first hyphen only, so "a-b-c" gives key a and value b-c, and a text
    // without one gets an empty key; the leading quote and comma close a string that came before.
    // Mode 2 drops the array brackets and ends in a comma instead of the last brace, leaving the
    // object open for more members. Mode 3 escapes quotes, mode 4 strips error tags, and an
    // unknown mode changes nothing.
    struct Case {
        std::string source, mode, expected;
    } cases[] = {
        {"Code-A12", "1", "\",\"Code\":\"A12\""},
        {"A12", "1", "\",\"\":\"A12\""},
        {"a-b-c", "1", "\",\"a\":\"b-c\""},
        {"{\"message\":[{\"msg\":\"saved\"}]}", "2", "{\"message\":{\"msg\":\"saved\"},"},
        {"say \"hi\"", "3", "say \\\"hi\\\""},
        {"<error>bad</error>", "4", "bad"},
        {"<error>", "4", ""},
        {"x", "9", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TKMVTStructObj::ReshapeJSONText(c.source, c.mode), c.expected) << c.mode;
}

TEST(FormServiceFrame, WebAppConnectionPassesOverDataRows) {
    // A node with a rowno attribute is a data row and is passed over. The first node without one
    // is taken out of the request, so in the first case one of two children is left; when there is
    // none, the request keeps all its nodes.
    struct Case {
        std::string request;
        bool taken;
        int rowsLeft;
    } cases[] = {
        {"<r><web rowno=\"1\"/><web dbtype=\"postgre\"/></r>", true, 1},
        {"<r><web rowno=\"1\"/><web rowno=\"2\"/></r>", false, 2},
        {"<r><other/></r>", false, 1},
    };
    for (const Case& c : cases) {
        storetest::Session s;
        // Drops what the session setup logged, so the trace checked below comes from this call.
        s.trace.clear();
        TKMVTStructObj obj;
        // Borrowed: the session keeps ownership of the manager.
        obj.dbm = s.dbm.get();
        obj.XMLDoc = platform::TXMLDocument::FromXML(c.request);
        obj.SetWebAppConnection("web");
        EXPECT_EQ(obj.dbm->webAppCon, c.taken ? "web" : "") << c.request;
        EXPECT_EQ(obj.XMLDoc.DocumentElement().ChildCount(), c.rowsLeft) << c.request;
        if (c.taken) {
            EXPECT_EQ(s.dbm->gf->WebAppConXML.DocumentElement().Attribute("dbtype"), "postgre");
            EXPECT_FALSE(s.dbm->gf->WebAppConXML.DocumentElement().HasAttribute("rowno"));
        }
        // Calling back() on an empty trace would be undefined, so this has to stop the test.
        ASSERT_FALSE(s.trace.empty());
        EXPECT_EQ(s.trace.back(),
                  std::string("Connecting to project found : ") + (c.taken ? "True" : "False"));
        // Detached before obj is destroyed, which happens ahead of s, so obj goes without a
        // manager it does not own.
        obj.dbm = nullptr;
    }
}

}  // namespace
