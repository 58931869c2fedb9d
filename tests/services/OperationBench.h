#pragma once
// The form service's operations on a real server as the service runs them: a session of ann logged in
// through the login call frame, and each operation run on a call object of its own on the bed's program
// folder and settings, one second after the last, the session key of each answer handed to the next.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "platform/DateTime.h"
#include "platform/Hash.h"
#include "services/uKMVTStructObj.h"
#include "tests/services/SessionEstablishServerCases.h"

namespace operationbench {

using namespace sessiontest;

// An operation of the form service that takes the request and the client's structure.
using Operation = std::string (TKMVTStructObj::*)(const std::string& xml, const std::string& sxml);

struct Bench {
    // The bed with user ann, logged in with the client's session id `session`.
    Bench(const testsupport::ServerSettings& s, const std::string& kind, const std::string& session)
        : bed(s, kind) {
        establishtest::MakeUser(bed);
        const Result login = Run(bed, {.service = "Login",
                                       .session = session,
                                       .user = "ann",
                                       .extraAttrs = "password=\"" + platform::MD5Hex("secret") + "\"",
                                       .during = [&](TKMVCommonObj& obj) {
                                           EXPECT_EQ(obj.ValidateSession(), "");
                                           obj.RegisterSession();
                                           sessionId = obj.dbm->gf->SessionId;
                                       }});
        EXPECT_EQ(login.error, "");
        key = login.key;
    }
    // The session's request attributes (project app1, user ann) with its current key.
    std::string Session() const {
        return "sessionid=\"" + sessionId + "\" qopapp=\"app1\" username=\"ann\" appsessionkey=\"" + key +
               "\"";
    }
    // The answer of `op` for the request `xml`, its session key (and its timing trailer) cut off.
    std::string Call(Operation op, const std::string& xml) {
        TKMVTStructObj obj;
        obj.ProgramFolder = bed.Folder();
        obj.OnSessionObjectCreated = [this](TKMVCommonObj& c) { c.Settings = bed.settings; };
        obj.OnDbManagerCreated = [this](TKMVCommonObj& c) {
            const platform::TDateTime at = platform::IncSecond(platform::Now(), bed.calls++);
            c.dbm->gf->Clock = [at] { return at; };
        };
        std::string a = (obj.*op)(xml, "");
        if (!obj.appsessionkey.empty()) key = obj.appsessionkey;
        a = std::regex_replace(a, std::regex(R"( appsessionkey="[^"]*")"), "");
        a = std::regex_replace(a, std::regex(R"(^\{"appsessionkey":\[\{"value":"[^"]*"\}\]\}#\$#)"), "");
        const std::regex trailer(R"(^\{"timetaken":\[\{"total":"\d+"\},\{"dbtime":"\d+"\}\]\}\*\$\*)");
        trailed = std::regex_search(a, trailer);
        return std::regex_replace(a, trailer, "");
    }
    Bed bed;
    std::string sessionId, key;
    bool trailed = false;  // the last answer began with the timing trailer
};

}  // namespace operationbench
