#include "services/LoginService.h"

#include "data/drivers/DbDriver.h"
#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "schemaupdate/uUpdateMgr.h"
#include "services/InvokableRegistry.h"
#include "services/ServiceFailure.h"
#include "services/SessionFolder.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVTStructObj.h"

using namespace platform;

namespace {

// Whether the project's schema holds no finished deployment; false when that cannot be read.
bool UndeployedSchema(TKMVCommonObj& c, const std::string& project, bool connected) {
    try {
        db::IDbConnection* own =
            connected && c.dbm && c.dbm->Connection ? c.dbm->Connection->DriverConnection() : nullptr;
        if (own) return TupdateMgr::NewDeploymentDue(*own);
        TDBManager probe(c.ProgramFolder);
        probe.gf->exepath = c.ProgramFolder;
        probe.gf->StartPath = IncludeTrailingPathDelimiter(c.ProgramFolder);
        return TupdateMgr::DeploymentUnfinished(probe, project);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string TLoginService::Run(const std::string& xml, bool login) const {
    TKMVCommonObj c;
    if (!programFolder_.empty()) c.ProgramFolder = programFolder_;
    c.Settings.ProgramVersion = options_.ProgramVersion;
    c.Pool = options_.Pool;
    c.servicename = login ? "Login" : "Logout";
    std::string answer, sessionId, project;
    bool connected = false, unfinished = false;
    try {
        c.XMLDoc = TXMLDocument::FromXML(xml);
        TXMLNode root = c.XMLDoc.DocumentElement();
        if (!root.HasAttribute("qopapp"))
            throw Exception("qopapp tag not specified in call to webservice " + c.servicename);
        if (login && (!root.HasAttribute("username") || !root.HasAttribute("password")))
            throw Exception("username and password not specified in call to webservice Login");
        if (!login && !root.HasAttribute("sessionid")) throw Exception("Sessionid not specified in Logout");
        project = root.Attribute("qopapp");
        c.CreateDbManager(project);
        // Without its secret the session could be given no key: the login fails, and the host log says why.
        if (login && !c.SessionSecretError().empty()) {
            if (options_.OnSecretRefused) options_.OnSecretRefused(c.SessionSecretError());
            throw Exception(kLoginWithoutSecret);
        }
        if (!login) c.dbm->gf->SessionId = Trim(root.Attribute("sessionid"));
        c.ConnectToDB(project);
        connected = true;
        // A half-made deployment (begun from empty, stopped before it was whole) is refused as a schema
        // older than the program is, and the host log names the command that finishes it.
        if (login && c.dbm->Connection && c.dbm->Connection->DriverConnection() &&
            TupdateMgr::DeploymentRowUnfinished(*c.dbm->Connection->DriverConnection())) {
            unfinished = true;
            throw Exception(kLoginVersionConflict);
        }
        c.ValidateSession();
        if (login) {
            c.RegisterSession();
            sessionId = c.dbm->gf->SessionId;
        } else {
            c.UnregisterSession();
            RemoveSessionFolders(c.KeyRoot(), c.dbm->gf->SessionId);
            c.GenerateSessionAppKey = false;
            answer = "{\"logout\":\"done\"}";
        }
    } catch (const Exception& e) {
        std::string message = ClientFailureText(e, c.servicename);
        // A schema whose deployment was never made fails the connect (it lacks the counters a session draws
        // from) or the first read of a platform table: refused the same way, once the schema is read (through
        // the call's session, or one of its own when the connect failed).
        if (login && message != kLoginVersionConflict && message != kLoginWithoutSecret && !project.empty() &&
            UndeployedSchema(c, project, connected)) {
            message = kLoginVersionConflict;
            unfinished = true;
        }
        // A deployment the ledger records made whose properties hold no version is refused as older than
        // the program; the log names it as the installer does: a deployment not finished.
        if (login && message == kLoginVersionConflict && !unfinished && connected && c.dbm &&
            c.dbm->Connection && c.dbm->Connection->DriverConnection()) {
            try {
                unfinished = TupdateMgr::DeploymentUnversioned(*c.dbm->Connection->DriverConnection());
            } catch (const std::exception&) {
                // the version conflict stands as it was told
            }
        }
        c.GenerateSessionAppKey = false;
        c.serviceresult = message.substr(0, 199);
        answer = TKMVTStructObj::ErrorResult(message, false);
        if (message == kLoginVersionConflict && options_.OnVersionConflict)
            options_.OnVersionConflict(project, unfinished);
    }
    const bool failed = !c.GenerateSessionAppKey;
    c.CloseProject();
    if (!c.close_err.empty()) return TKMVTStructObj::ErrorResult(c.close_err, false);
    if (login && !failed)
        return "{\"sessionid\":\"" + sessionId + "\",\"appsessionkey\":\"" + c.appsessionkey + "\"}";
    return answer;
}

std::string TLoginService::Login(const std::string& xml) const {
    return Run(xml, true);
}
std::string TLoginService::Logout(const std::string& xml) const {
    return Run(xml, false);
}

void RegisterLoginService(TInvokableRegistry& registry, const std::string& programFolder,
                          const TLoginHostOptions& options) {
    TInvokableInterface iface;
    iface.name = "Login";
    iface.operations = {{"Login", {"xml"}, false}, {"Logout", {"xml"}, false}};
    registry.RegisterInterface(std::move(iface));
    registry.RegisterInvokableClass("Login", [programFolder, options](const TInvokableOperation& operation,
                                                                      const std::vector<std::string>& args) {
        const TLoginService service(programFolder, options);
        return operation.name == "Login" ? service.Login(args.at(0)) : service.Logout(args.at(0));
    });
}
