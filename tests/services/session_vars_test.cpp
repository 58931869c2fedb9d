// Session variables without a server: the quoted role list of the access checks and the service's JSON
// error node.
#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/Json.h"
#include "services/uKMVCommonObj.h"
#include "tests/foundation/TempFolder.h"

namespace {

struct SessionBed {
    SessionBed() {
        obj.ProgramFolder = dir.path().string();
        // The whole settings record is replaced first; done after the next line, it would wipe the
        // SecretFile path.
        obj.Settings = TSessionSettings();
        obj.Settings.SecretFile = dir / "secret";
        obj.CreateDbManager("app1");
    }
    // Declared before obj, so the folder exists when the constructor body runs and outlives obj,
    // which is destroyed first.
    TempFolder dir;
    TKMVCommonObj obj;
};

// An empty item ends the list: "a,,b" gives only 'a' and ",a" gives nothing. Quotes inside a role
// are doubled, and blanks around a role are kept.
TEST(SessionVars, MakeInUserRolesQuotesEachRoleUpToTheFirstEmptyItem) {
    struct Case {
        const char* roles;
        const char* expected;
    } const cases[] = {
        {"a,b", "'a','b'"},
        {"a,,b", "'a'"},
        {"", ""},
        {",a", ""},
        {"sales", "'sales'"},
        {"a,b,", "'a','b'"},
        {"o'neil,x", "'o''neil','x'"},
        {"it' or '1'='1", "'it'' or ''1''=''1'"},
        {" a , b", "' a ',' b'"},
    };
    SessionBed bed;
    for (const Case& c : cases) {
        // One bed serves all cases, so the leftover text proves that the call overwrites the list
        // even when the result is empty.
        bed.obj.dbm->gf->inuserroles = "stale";
        bed.obj.dbm->gf->userroles = c.roles;
        bed.obj.MakeInUserRoles();
        EXPECT_EQ(bed.obj.dbm->gf->inuserroles, c.expected) << "roles: " << c.roles;
    }
}

TEST(SessionVars, ARequestWithoutRootIsRefusedBeforeAnyStatement) {
    SessionBed bed;
    bed.obj.XMLDoc = platform::TXMLDocument();
    try {
        bed.obj.ValidateSession();
        // ADD_FAILURE does not throw, so a missing refusal is recorded here and the catch block is
        // not entered.
        ADD_FAILURE() << "no refusal";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid request");
    }
}

TEST(SessionVars, CreateErrNodeKeepsDqMarkupAndIsValidJson) {
    struct Case {
        std::string message, expected;
    } const cases[] = {
        {"Invalid username or password", R"({"error":[{"msg":"Invalid username or password"}]})"},
        {R"(Field "a" and "b")", R"({"error":[{"msg":"Field ^^dqa^^dq and ^^dqb^^dq"}]})"},
        {"C:\\path\nnext\t\x01", R"({"error":[{"msg":"C:\\path\nnext\t\u0001"}]})"},
        {"", R"({"error":[{"msg":""}]})"},
    };
    for (const Case& c : cases) {
        const std::string node = TKMVCommonObj::CreateErrNode(c.message);
        EXPECT_EQ(node, c.expected);
        EXPECT_TRUE(platform::TryParseJSON(node).has_value()) << node;
    }
}

}  // namespace

namespace {

// The order shows in the doubly escaped input: &lt; and &perc; are decoded before &amp;, so
// "&amp;lt;" stops at "&lt;", while quotes and apostrophes are decoded after it and come out
// whole. The XML variant leaves &equalto; and &perc; as they are.
TEST(WidgetRequests, EntityDecodingInItsOrder) {
    struct Case {
        std::string in, json, xml;
    } const cases[] = {
        {"a&equalto;b&perc;", "a=b%", "a&equalto;b&perc;"},
        {"plain text", "plain text", "plain text"},
        {"&amp;quot;&amp;apos;&amp;lt;", "\"'&lt;", "\"'&lt;"},
        {"&amp;perc;", "&perc;", "&perc;"},
        {"&lt;b&gt;", "<b>", "<b>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TKMVCommonObj::ReplaceSepcialCharsInJSON(c.in), c.json) << c.in;
        EXPECT_EQ(ReplaceXMLEntities(c.in), c.xml) << c.in;
    }
}

TEST(WidgetRequests, ContentAndRequestNodes) {
    const TWidgetContent c = ReadWidgetContent(R"({"cwd":"n","cei":"e","sql":"select 1"})");
    EXPECT_EQ(c.cwd + "|" + c.cei + "|" + c.sql, "n|e|select 1");
    // Blank text gives an empty record, whereas an array root or broken JSON raises.
    EXPECT_EQ(ReadWidgetContent("  ").cwd, "");
    EXPECT_THROW(ReadWidgetContent("[1]"), platform::Exception);
    EXPECT_THROW(ReadWidgetContent("{oops"), platform::Exception);

    const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(
        "<w><widget sqltext=\"select a &amp;gt; 1\"> 7 </widget><iview iviewname=\"iSales\"/><chart>1</chart>"
        "<custom__sql>9</custom__sql></w>");
    const std::vector<TWidgetAsk> asks = ReadWidgetRequest(doc.DocumentElement());
    // Four children give three requests, because chart is passed over. The assertion also guards
    // the indexing below.
    ASSERT_EQ(asks.size(), 3u);
    // The XML parser turns "&amp;gt;" into "&gt;", and the reader's own decoding then makes it
    // ">". The blanks around the id are trimmed.
    EXPECT_EQ(asks[0].kind + "|" + asks[0].id + "|" + asks[0].sqltext, "widget|7|select a > 1");
    // "iSales" loses its leading i and is lower-cased; an absent page size reads as "0".
    EXPECT_EQ(asks[1].kind + "|" + asks[1].iname + "|" + asks[1].pagesize, "iview|sales|0");
    EXPECT_EQ(asks[2].kind + "|" + asks[2].id, "custom__sql|9");
}

}  // namespace
