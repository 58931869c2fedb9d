// Sessions opened without a password: for the user a user authentication key names, and for groups of a
// user whose key or single-sign-on key the call has already checked.
#include "services/uKMVCommonObj.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/uXDS.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "platform/Strings.h"
#include "services/SessionFolder.h"

using namespace platform;

namespace {

constexpr const char* kOpenFailed = "Open Seesion failed ?Userroles expired or not assigned";

bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char letter) { return letter >= '0' && letter <= '9'; });
}

}  // namespace

void TKMVCommonObj::AppendRolesOfGroups(bool takeHomepage) {
    TGeneralFunctions& gf = G();
    auto roles = NewQuery("select userroles,homepage from qousergroups where groupname in (" + u_Group +
                          ") order by userroles");
    roles->open();
    for (roles->first(); !roles->eof(); roles->next()) {
        gf.userroles += roles->fieldbyname("userroles").AsString() + ",";
        if (takeHomepage && roleslp.empty()) roleslp = roles->fieldbyname("homepage").AsString();
    }
    roles->close();
    if (!gf.userroles.empty() && gf.userroles.back() == ',') gf.userroles.pop_back();
}

std::string TKMVCommonObj::TakeGroupsAndRoles(const std::string& uname, const char* noGroup,
                                              bool takeHomepage) {
    const std::vector<std::string> groups = ValidGroups(uname);
    SetGroups(groups);
    Trace("User Groups: " + G().usergroup);
    if (groups.empty()) return noGroup;
    AppendRolesOfGroups(takeHomepage);
    Trace("User Roles : " + G().userroles);
    return {};
}

void TKMVCommonObj::ClearLoginFields() {
    firsttimelogin.clear();
    webskin.clear();
    impaccess.clear();
    expaccess.clear();
}

void TKMVCommonObj::SetGroups(const std::vector<std::string>& groups) {
    TGeneralFunctions& gf = G();
    gf.usergroup.clear();
    u_Group.clear();
    for (const std::string& g : groups) {
        gf.usergroup += (gf.usergroup.empty() ? "" : ",") + g;
        u_Group += Concat(u_Group.empty() ? "" : ",", QuotedStr(g));
    }
}

std::string TKMVCommonObj::ValidateAppUser(const std::string& pUserAuthKey) {
    TGeneralFunctions& gf = G();
    ClearLoginFields();
    appUserVerified_ = false;
    std::string result;
    std::string uname;
    try {
        if (AllDigits(pUserAuthKey)) {
            const std::string reason = UserOfAuthKey(pUserAuthKey, uname);
            if (!reason.empty()) {
                Trace("User authentication key : " + reason);
                uname.clear();
            }
        }
        const std::string notValid = "The username '" + uname + "' is not a valid user.";
        if (uname.empty()) return notValid;
        auto user = NewQuery("Select * from QOUSERS WHERE USERNAME =:U ");
        user->AssignParam(0, uname, "c");
        user->open();
        if (user->isempty()) return notValid;
        user->first();
        auto col = [&](const char* name) -> std::string {
            TXField* f = user->findfield(name);
            return f ? f->AsString() : std::string();
        };
        auto has = [&](const char* name) { return user->findfield(name) != nullptr; };
        NickName = col("nickname");
        if (NickName.empty()) NickName = uname;
        MobileNo = col("mobile");
        UserType = col("usertype");
        FillUserJSON(user.get());
        const std::string actflag = LowerCase(user->fieldbyname("actflag").AsString());
        if (actflag == "n" || actflag == "f")
            return "The username " + uname + " belongs to an inactive user.";
        const std::string storedName = user->fieldbyname("username").AsString();
        gf.usergroupno = user->fieldbyname("groupno").AsString();
        bld = user->fieldbyname("build").AsString();
        umanage = user->fieldbyname("manage").AsString();
        wflow = user->fieldbyname("workflow").AsString();
        firsttimelogin =
            LowerCase(uname) == "admin" || user->fieldbyname("isfirsttime").AsString() == "F" ? "0" : "1";
        webskin = user->fieldbyname("webskin").AsString();
        gf.pageaccess = LowerCase(user->fieldbyname("pageaccess").AsString());
        if (has("email")) user_emailid = col("email");
        if (has("carddetails")) CardDetails = col("carddetails");
        if (has("homepage")) userlp = col("homepage");
        if (has("appmanager")) AppMgr = col("appmanager");
        if (has("importstruct")) impaccess = col("importstruct");
        if (has("exportstruct")) expaccess = col("exportstruct");
        if (has("isuniquehybrid")) isuniquehybrid = UpperCase(col("isuniquehybrid"));
        user->close();
        Trace("Page Access Category : " + gf.pageaccess);

        const std::vector<std::string> groups = ValidGroups(uname);
        SetGroups(groups);
        if (groups.empty())
            return "User roles are either expired or not assigned for the user " + uname + ".";
        AppendRolesOfGroups(true);
        gf.SiteNo = connection ? connection->SiteNo : gf.SiteNo;
        result = "done";
        gf.username = storedName;
        gf.StartPath = ProgramFolder + "/Zantro/" + SafeFileNamePart(gf.username);
        MakePrivateFolder(gf.StartPath);
        MakeInUserRoles();
        Trace("Loading App/User vars");
        LoadAppVars();
        appUserVerified_ = true;
    } catch (const std::exception& e) {
        result = e.what();
        Trace("Error in user validation : " + result);
    }
    Trace("User validation done successfully");
    if (enableAPILogging) GetAPILogHandler()->SaveRequestToDatabase(APICall, dbm.get());
    return result;
}

std::string TKMVCommonObj::OpenSessionForFlutter(const std::string& user_groups) {
    TGeneralFunctions& gf = G();
    ClearLoginFields();
    std::string result;
    try {
        // Only for a user the call has proved: by the user key, or by the single-sign-on key.
        if (gf.username.empty() || !(appUserVerified_ || internalssokey))
            throw Exception("Session Authentication failed...");
        std::vector<std::string> asked;
        for (const std::string& g : SplitString(user_groups + ",", ",")) {
            if (g.empty()) break;
            asked.push_back(g);
        }
        // Groups of that user in force on the server date only.
        const std::vector<std::string> valid = ValidGroups(gf.username);
        std::vector<std::string> groups;
        for (const std::string& g : asked)
            if (std::find(valid.begin(), valid.end(), g) != valid.end()) groups.push_back(g);
        SetGroups(groups);
        Trace("User Groups: " + gf.usergroup);
        if (gf.usergroup.empty()) return kOpenFailed;
        AppendRolesOfGroups(false);
        gf.SiteNo = connection ? connection->SiteNo : gf.SiteNo;
        result = "done";
        Trace("Loading App/User vars");
        LoadAppVars();
    } catch (const std::exception& e) {
        result = e.what();
        Trace("Error in Open Session check : " + result);
    }
    Trace("Open Session done successfully");
    return result;
}
