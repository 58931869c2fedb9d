// Session variables without a server: the quoted role list of the access checks and the service's JSON
// error node.
#include <gtest/gtest.h>

#include "platform/Json.h"
#include "services/uKMVCommonObj.h"
#include "tests/foundation/TempFolder.h"

namespace {

struct SessionBed {
    SessionBed() {
        obj.ProgramFolder = dir.path().string();
        obj.Settings = TSessionSettings();
        obj.Settings.SecretFile = dir / "secret";
        obj.CreateDbManager("app1");
    }
    TempFolder dir;
    TKMVCommonObj obj;
};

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
        bed.obj.dbm->gf->inuserroles = "stale";
        bed.obj.dbm->gf->userroles = c.roles;
        bed.obj.MakeInUserRoles();
        EXPECT_EQ(bed.obj.dbm->gf->inuserroles, c.expected) << "roles: " << c.roles;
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
