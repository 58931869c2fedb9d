// Connecting a call to the project it names (connection entry, local properties, key check) and closing
// it (API response row, service log, next session key, freeing the session).
#include "services/uKMVCommonObj.h"

#include <memory>

#include "data/drivers/DbDriver.h"
#include "data/uConnect.h"
#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/TraceSinks.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/KeptFile.h"
#include "platform/Machine.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "platform/XmlText.h"
#include "provider/uQoProvider.h"
#include "services/CallTeardown.h"
#include "services/MaskSecrets.h"
#include "services/ServiceFailure.h"

using namespace platform;

namespace {

// A deep copy of `node` as the document element of a document of its own.
TXMLNode OwnCopy(const TXMLNode& node) {
    TXMLDocument d;
    d.SetDocumentElement(node);
    return d.DocumentElement();
}

// The connection element as text without the text of its pwd element.
std::string WithoutPassword(const TXMLDocument& conDoc) {
    TXMLDocument copy;
    copy.SetDocumentElement(conDoc.DocumentElement());
    if (TXMLNode pwd = copy.DocumentElement().FindNode("pwd")) pwd.SetText("");
    return MaskSecrets(copy.DocumentElement().Xml());
}

// Whether freeing the session writes rows of its own: an Access connection marks its slot inactive as it
// closes, which must happen before the call answers.
bool ClosingWritesRows(const TDBManager& dbm) {
    if (!dbm.Connect) return false;
    for (const auto& c : dbm.Connect->Connections)
        if (c && c->DbType == "access") return true;
    return false;
}

}  // namespace

TXMLNode TKMVCommonObj::TakeConnectionNode(const std::string& db) {
    TXMLNode root = XMLDoc.IsEmpty() ? TXMLNode() : XMLDoc.DocumentElement();
    if (!root) return {};
    TXMLNode found = root.FindNode(db);
    if (found && found.HasAttribute("rowno")) {
        found = TXMLNode();
        for (const TXMLNode& child : root.ChildElements())
            if (child.NodeName() == db && !child.HasAttribute("rowno")) {
                found = child;
                break;
            }
    }
    if (!found) return {};
    TXMLNode copy = OwnCopy(found);
    root.RemoveChild(found);
    return copy;
}

TXMLDocument TKMVCommonObj::RegistryConnection(const std::string& db) {
    const std::string registry = ProgramFolder + "/qoapps.xml";
    if (!FileExists(registry)) {
        Trace("Connection parameters file not found 2");
        throw Exception("Connection parameters file not found");
    }
    TXMLDocument reg;
    // The session's registry read the file when the session was made (and raised where it could not).
    const TPConnect* made = dbm ? dbm->Connect.get() : nullptr;
    if (made && made->HoldsRegistryFile() && !ProgramFolder.empty() && made->Folder() == ProgramFolder) {
        reg = made->xml;
    } else {
        try {
            if (const std::shared_ptr<const std::string> bytes = ReadKeptFile(registry))
                reg.LoadFromXML(XmlBytesToUtf8(*bytes));
        } catch (const std::exception&) {
        }
    }
    if (reg.IsEmpty()) {
        Trace("Connection parameters file not found 1");
        throw Exception("Connection parameters file not found");
    }
    const TXMLNode entry = reg.DocumentElement().FindNode(db);
    if (!entry) throw Exception("Specified project not available");
    TXMLDocument conDoc = TXMLDocument::FromXML("<root></root>");
    conDoc.SetDocumentElement(entry);
    return conDoc;
}

void TKMVCommonObj::TakeRequestLocalProps(TXMLNode qoprops) {
    G().LocalProps = OwnCopy(qoprops);
    qoprops.ParentNode().RemoveChild(qoprops);
}

void TKMVCommonObj::LoadLocalPropsFile() {
    // The installer writes the file as "Qoprops.xml"; on a file system that tells cases apart either name
    // is the same file, the lower-case one first.
    // Every call reads the file: its bytes are kept while it stays unchanged, the document is the call's.
    std::shared_ptr<const std::string> bytes = ReadKeptFile(ProgramFolder + "/qoprops.xml");
    if (!bytes) bytes = ReadKeptFile(ProgramFolder + "/Qoprops.xml");
    if (!bytes) {
        Trace("Local properties node (qoprops) not specified in INPUT XML");
        throw Exception("Local properties node (qoprops) not specified in INPUT XML");
    }
    const std::string& text = *bytes;
    G().QoProps = TXMLDocument::FromXML(Trim(text).empty() ? "<root/>" : text);
    G().LocalProps = G().QoProps.DocumentElement();
}

void TKMVCommonObj::ConnectToDB(const std::string& db) {
    TGeneralFunctions& gf = G();
    gf.AppName = db;
    TXMLNode root = XMLDoc.IsEmpty() ? TXMLNode() : XMLDoc.DocumentElement();

    // The key folder of the request is taken out of the application variables; key files stay under the
    // configured key folder whatever it says.
    if (servicename == "Login" || servicename == "OpenSessionForFlutter") {
        auth_path = gf.exepath;
    } else if (TXMLNode globals = root ? root.FindNode("globalvars") : TXMLNode()) {
        if (const TXMLNode ap = globals.FindNode("auth_path")) {
            auth_path = ap.InnerText();
            globals.RemoveChild(ap);
        }
        if (const TXMLNode td = globals.FindNode("timediff")) {
            const std::string text = td.InnerText();
            globals.RemoveChild(td);
            if (!Trim(text).empty()) gf.timezone_diff = StrToInt(Trim(text));
        }
    }
    if (auth_path.empty()) auth_path = gf.exepath;

    if (root) {
        auto take = [&root](const char* name, TXMLNode& into) {
            if (const TXMLNode n = root.FindNode(name)) {
                into = OwnCopy(n);
                root.RemoveChild(n);
            }
        };
        take("qorules", gf.QoRuleNode);
        take("qovalerrorcode", gf.ValErrMsgs);
        take("qop_rconn", gf.RedisConnXML);
    }

    Trace("Connecting to project : " + db);
    TXMLNode entry = TakeConnectionNode(db);
    // A connection entry, local properties and a database password in the request are taken only where
    // the deployment accepts them; otherwise the registry and the local properties file hold.
    const bool fromRequest = entry && Settings.AcceptRequestConnection;
    Trace(std::string("Connecting to project found : ") + (fromRequest ? "-1" : "0"));
    TXMLNode qoprops = root ? root.FindNode("qoprops") : TXMLNode();
    TXMLDocument conDoc;
    if (fromRequest) {
        conDoc = TXMLDocument::FromXML("<root></root>");
        conDoc.SetDocumentElement(entry);
        if (!qoprops) {
            Trace("Local properties node (qoprops) not specified in INPUT XML");
            throw Exception("Local properties node (qoprops) not specified in INPUT XML");
        }
        TakeRequestLocalProps(qoprops);
    } else {
        if (!Settings.AcceptRequestConnection && qoprops) {
            root.RemoveChild(qoprops);
            qoprops = TXMLNode();
        }
        conDoc = RegistryConnection(db);
        if (qoprops)
            TakeRequestLocalProps(qoprops);
        else
            LoadLocalPropsFile();
    }

    debugcomp.clear();
    gf.proj_usergroup_cond.clear();
    if (gf.LocalProps) {
        if (const TXMLNode n = gf.LocalProps.FindNode("debugcomp")) debugcomp = n.InnerText();
        if (const TXMLNode n = gf.LocalProps.FindNode("picklistmode"))
            if (SameText(n.InnerText(), "startwith")) gf.PickListMode = plmStartwith;
        if (const TXMLNode n = gf.LocalProps.FindNode("userlevel_access_condition"))
            gf.proj_usergroup_cond = n.InnerText();
    }

    if (root && root.HasAttribute("dbpwd")) {
        if (Settings.AcceptRequestConnection) dbm->dbpwd = root.Attribute("dbpwd");
        root.RemoveAttribute("dbpwd");
    }
    dbm->conXML = conDoc;
    gf.IsService = true;
    gf.ServiceName = servicename;  // the login services load DB variables into the application variables
    gf.connectionname = db;
    if (!openConnect) dbm->remoteOpen = false;

    if (ValidateSessionAppKey)
        CheckAppSessionKey(conDoc);
    else if (internalsso == "yes")
        CheckInternalSSOKey(conDoc);

    Trace("Db Manager Connection starts");
    if (TracesSomewhere(gf.DoDebug.get()))
        Trace("Db Manager Connection XML receied : " + WithoutPassword(conDoc));
    {
        dbm->OnSessionReadsAhead = [this] { return SessionRowReadAhead(); };
        const ScopeExit done([this] { dbm->OnSessionReadsAhead = nullptr; });  // the session open's only
        try {
            dbm->ConnectToDatabase(db);
        } catch (const EFieldCipherKeyRefused& e) {
            HostLog(servicename +
                    " refused: " + e.what());  // the operator's to mend, and the client's to see
            throw;
        }
    }
    Trace("Db Manager Connection ends");

    connection = dbm->Connection;
    if (!QoProvider) QoProvider = std::make_unique<TQoProvider>(dbm.get());
    Trace("Connection to DB Successful ");
    if (enableAPILogging && !isZantroPublishedAPI)
        GetAPILogHandler()->SaveRequestToDatabase(APICall, dbm.get());
    close_err.clear();
}

void TKMVCommonObj::CloseProject() {
    try {
        if (dbm) {
            TGeneralFunctions& gf = G();
            if (enableAPILogging)
                GetAPILogHandler()->SaveResponseToDatabase(APICall, dbm.get(), restApiResponse, restApiError);
            if (QoProvider && gf.GenMapTrans) QoProvider->DeleteFromTransCheck();
            if (gf.MobileWSFlag) {
                if (!Trim(gf.connectionname).empty() && connection) SaveServiceLog();
            } else {
                if (GenerateSessionAppKey && connection)
                    appsessionkey = Get_AppSessionKey(gf.SessionId + gf.username + dbm->LoginUser);
                else if (servicename != "Login" && servicename != "OpenSessionForFlutter")
                    appsessionkey.clear();
                if (!Trim(gf.connectionname).empty() && connection && ValidateSessionAppKey) SaveServiceLog();
            }
            if (direct) Trace("Closing connection - direct call");
            Trace("Closing connection");
            if (gf.AppVars) gf.AppVars->Clear();
            Trace("Freeing QoProvider Resources");
            if (!Teardown) QoProvider.reset();
            Trace("Freeing DbManager Resources");
            const int64_t started = MonotonicMs();
            if (gf.Db_Conn_Lost && gf.DoDebug->writelog) {
                std::string folder = ProgramFolder + "/Errorslog/ZantroWeb";
                const std::string user = SafeFileNamePart(gf.username);
                if (IsValidSessionId(gf.SessionId))
                    folder += "/" + gf.SessionId;
                else if (!user.empty())
                    folder += "/" + user;
                ForceDirectories(folder);
                WriteFileBytes(folder + "/" + user + "_" +
                                   (IsValidSessionId(gf.SessionId) ? gf.SessionId : "") + "_" +
                                   gf.NowString() + ".log",
                               MaskSecrets(gf.DoDebug->tracefile.Text()), true);
                gf.DoDebug->tracefile.Clear();
                QoProvider.reset();  // before the session it uses
                connection = nullptr;
                dbm.reset();
            }
            dbtimetaken += static_cast<int>(MonotonicMs() - started);
        }
    } catch (const std::exception& e) {
        // The close's own rows (the service log) go over the call's connection: a server's text goes to
        // the host log, and a connection lost on the way is told as such, as a failure of the call is.
        const db::IDbConnection* driver = connection ? connection->DriverConnection() : nullptr;
        close_err = ClientFailureText(e, servicename, driver && !driver->Connected());
    }
    try {
        connection = nullptr;
        if (Teardown && !(dbm && ClosingWritesRows(*dbm))) {
            // The provider uses the session, so it goes first, as it would in place.
            Teardown->Destroy(std::move(QoProvider));
            Teardown->Destroy(std::move(dbm));
        }
        QoProvider.reset();
        dbm.reset();
    } catch (const std::exception& e) {
        close_err += std::string(" ") + e.what();
    }
}

void TKMVCommonObj::CloseProjectAfterSessionVerify() {
    try {
        Trace("Freeing QoProvider Resources");
        QoProvider.reset();
        Trace("Freeing DbManager Resources");
        connection = nullptr;
        dbm.reset();
    } catch (const std::exception& e) {
        close_err = e.what();
    }
}
