// Establishing a call's user session: the login path or the session rebuilt from the request's variable
// nodes, the memory variables and configuration parameters a client sends back, the quoted role list of
// the access checks and the service's JSON error node.
#include <string>

#include "platform/Json.h"
#include "platform/Strings.h"
#include "services/uKMVCommonObj.h"

using namespace platform;

void TKMVCommonObj::MakeInUserRoles() {
    TGeneralFunctions& gf = G();
    gf.inuserroles.clear();
    // The items of the comma list in order, up to the first empty one (one pass: a long list stays linear).
    const std::string& roles = gf.userroles;
    size_t start = 0;
    while (start <= roles.size()) {
        size_t end = roles.find(',', start);
        if (end == std::string::npos) end = roles.size();
        if (end == start) break;
        if (!gf.inuserroles.empty()) gf.inuserroles += ",";
        AppendQuotedStr(gf.inuserroles, std::string_view(roles).substr(start, end - start));
        start = end + 1;
    }
}

std::string TKMVCommonObj::CreateErrNode(const std::string& errmsg) {
    const std::string msg = StringReplace(errmsg, "\"", "^^dq", rfReplaceAll);
    return "{\"error\":[{\"msg\":" + JSONQuote(msg) + "}]}";
}
