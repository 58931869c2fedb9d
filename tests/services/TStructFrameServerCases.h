#pragma once
// The form service frame on a real server: an operation runs the frame's checks and the session
// validation of a logged-in session, then its work, whose failure (the bed holds no form) is answered
// with no new key; a wrong session id answers the refusal; the Fast flag reaches the call's form data object
// and not the next call's; no call writes a connections row.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "services/uKMVDataObj.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/SessionEstablishServerCases.h"
#include "tests/support/ServerCase.h"

namespace tstructframetest {

using namespace sessiontest;

struct Seen {
    bool dataObj = false, fast = false;
};

inline std::string Call(Bed& bed, const std::string& op, const std::string& attrs, Seen* seen = nullptr) {
    TKMVTStructObj obj;
    obj.ProgramFolder = bed.Folder();
    obj.OnSessionObjectCreated = [&bed](TKMVCommonObj& c) { c.Settings = bed.settings; };
    obj.OnDbManagerCreated = [&bed](TKMVCommonObj& c) {
        const platform::TDateTime at = platform::IncSecond(platform::Now(), bed.calls++);
        c.dbm->gf->Clock = [at] { return at; };
    };
    if (seen)
        obj.OnDataObjCreated = [seen](TKMVDataObj& d) {
            seen->dataObj = true;
            seen->fast = d.FastDataFlag;
        };
    const std::string xml = "<root " + attrs + "/>";
    if (op == "FastLoadDCCombos") return obj.FastLoadDCCombos(xml, "");
    if (op == "ViewAtachments") return obj.ViewAtachments(xml, "");
    return obj.GetHistoryData(xml, "");
}

inline void StandInsValidateTheSession(const testsupport::ServerSettings& s, const std::string& kind) {
    Bed bed(s, kind);
    establishtest::MakeUser(bed);
    std::string sessionId;
    Result login = Run(bed, {.service = "Login",
                             .session = "client-chosen",
                             .user = "ann",
                             .extraAttrs = "password=\"" + platform::MD5Hex("secret") + "\"",
                             .during = [&](TKMVCommonObj& obj) {
                                 EXPECT_EQ(obj.ValidateSession(), "");
                                 obj.RegisterSession();
                                 sessionId = obj.dbm->gf->SessionId;
                             }});
    ASSERT_EQ(login.error, "");
    ASSERT_FALSE(login.key.empty());
    const std::string rows = establishtest::Count(bed, "connections");
    const std::string session = "sessionid=\" " + sessionId +
                                " \" qopapp=\"app1\" recordid=\"0\" transid=\"sinv\" dcname=\"dc1\" "
                                "username=\"ann\" appsessionkey=\"" +
                                login.key + "\"";
    const std::regex trailer(R"(\{"timetaken":\[\{"total":"\d+"\},\{"dbtime":"\d+"\}\]\}\*\$\*(.*))");
    std::smatch m;

    // A quick-data twin sets the data object's flag; the bed holds no form, so the work fails after it.
    Seen fast;
    const std::string a = Call(bed, "FastLoadDCCombos", session, &fast);
    ASSERT_TRUE(std::regex_match(a, m, trailer)) << a;
    EXPECT_EQ(m[1].str().rfind("{\"error\":[{\"msg\":\"", 0), 0u) << a;
    EXPECT_TRUE(fast.dataObj);
    EXPECT_TRUE(fast.fast);

    Seen plain;
    const std::string b = Call(bed, "ViewAtachments", session + " filename=\"a.txt\"", &plain);
    // The session passed: the work ran and failed on the bed, which holds no form.
    const std::string noForm =
        "Invalid form definition: the first child of the root must be the header element (cat \"tstruct\")";
    EXPECT_EQ(b, TKMVTStructObj::ErrorResult(noForm, false));
    EXPECT_FALSE(plain.fast);

    // An XML operation: the error element with the message escaped, no trailer, no key.
    EXPECT_EQ(Call(bed, "GetHistoryData", session),
              "<error>Invalid form definition: the first child of the root must be the header element (cat "
              "&quot;tstruct&quot;)</error>");

    // A wrong session id is refused by the session validation, before the work.
    std::string wrong = sessionId;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const std::string refused =
        Call(bed, "ViewAtachments",
             "sessionid=\"" + wrong +
                 "\" qopapp=\"app1\" recordid=\"0\" transid=\"sinv\" filename=\"a.txt\" "
                 "username=\"ann\" appsessionkey=\"" +
                 login.key + "\"");
    EXPECT_EQ(refused.rfind("{\"error\":[{\"msg\":\"", 0), 0u) << refused;
    EXPECT_EQ(refused.find("Invalid form definition"), std::string::npos) << refused;
    EXPECT_EQ(refused.find("appsessionkey"), std::string::npos);

    // Without a session: the check's error, nothing opened.
    EXPECT_EQ(Call(bed, "ViewAtachments", "qopapp=\"app1\""),
              "{\"error\":[{\"msg\":\"Sessionid not specified in ViewAtachments\"}]}");
    EXPECT_EQ(establishtest::Count(bed, "connections"), rows);
}

}  // namespace tstructframetest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_TSTRUCT_FRAME_SERVER_CASES(Suite, server, kind) \
    QO_SERVER_CASES(Suite, server, kind, tstructframetest, StandInsValidateTheSession)
