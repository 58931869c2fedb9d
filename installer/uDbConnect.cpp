// The connection set-up of the installer.
#include "installer/uDbConnect.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "installer/uInstallation.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/CatalogEnsure.h"
#include "schemaupdate/uUpdateMgr.h"

using namespace platform;

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// The working folder as the session sees it (with a trailing delimiter).
std::string WorkingFolderPath(TInstallContext& Context) {
    const std::string folder = Context.WorkingFolder.empty() ? CurrentDir() : Context.WorkingFolder;
    return IncludeTrailingPathDelimiter(NativePath(folder));
}

// What a session of this program needs and the schema of `dbm`'s connection lacks: "no platform tables
// yet" when it holds none of the catalogue's tables, "no counter NAME yet" when a counter a session draws
// its number from is missing; empty when both are there, or for a kind whose schema is not read here.
std::string MissingPlatformObjects(TDBManager& dbm) {
    db::IDbConnection* c = dbm.Connection ? dbm.Connection->DriverConnection() : nullptr;
    const std::string kind = dbm.gf->dbase;
    if (!c || (kind != "postgre" && kind != "mariadb" && kind != "mysql")) return {};
    const schemaensure::LiveSchema live = schemaensure::ReadLiveSchema(*c);
    const schemacatalog::BaselineInventory& catalogue = schemacatalog::PlatformTables();
    const bool anyTable = std::any_of(catalogue.tables.begin(), catalogue.tables.end(),
                                      [&](const schemacatalog::BaselineTable& table) {
                                          return live.tables.count(LowerCase(table.name)) > 0;
                                      });
    if (!anyTable) return "no platform tables yet";
    for (const schemacatalog::BaselineSequence& counter : catalogue.sequences)
        if (!live.sequences.count(LowerCase(counter.NameFor(kind))))
            return "no counter " + counter.NameFor(kind) + " yet";
    return {};
}

}  // namespace

std::string DefaultLastLogin() {
    return EnvOr("QO_INSTALLER_LASTLOGIN", "admin");
}

std::string DefaultServerAddress() {
    return EnvOr("QO_INSTALLER_SERVER_ADDRESS", "127.0.0.1");
}

std::string LocalPropsTemplate() {
    TXMLDocument doc;
    TXMLNode root = doc.AddChild("Qoprops");
    root.SetAttribute("getfrom", "");
    root.SetAttribute("setto", "");
    root.AddChild("lastlogin").SetText(DefaultLastLogin());
    root.AddChild("oradatestring").SetText("dd/mm/yyyy hh24:mi:ss");
    root.AddChild("crlocation");
    root.AddChild("lastusername").SetText("sorvo");
    root.AddChild("login").SetText("local");
    root.AddChild("ipaddress").SetText(DefaultServerAddress());
    return doc.Xml();
}

std::string LocalPropsPath(TInstallContext& Context) {
    return WorkingFolderPath(Context) + "Qoprops.xml";
}

std::string AttemptedConnectionName(const TInstallContext& Context, const TConnectTarget& target) {
    if (!Trim(target.NamedConnection).empty()) return Trim(target.NamedConnection);
    return LowerCase(Trim(Context.ProjectName));
}

void ReleaseProgramSession(TInstallContext& Context) {
    for (TDbConnect* link : Context.LiveLinks) {
        try {
            link->FreeDataset();
        } catch (const std::exception&) {
        }
    }
    Context.QoProvider.reset();  // it works on the session
    Context.DBManager.reset();
}

TDbConnect& ApplicationLink(TInstallContext& Context) {
    if (!Context.DbLink) Context.DbLink = std::make_unique<TDbConnect>(Context);
    return *Context.DbLink;
}

void ReleaseApplicationLink(TInstallContext& Context) {
    Context.DbLink.reset();
}

void BindConnectionSetUp(TInstallContext& Context) {
    Context.TestApplicationConnection = [&Context] {
        TDbConnect link(Context);
        return link.TestConnectionSettings();
    };
}

TDbConnect::TDbConnect(TInstallContext& context) : Context(context) {
    Context.LiveLinks.insert(this);
}

TDbConnect::~TDbConnect() {
    Context.LiveLinks.erase(this);
    try {
        FreeDataset();
    } catch (const std::exception&) {
    }
}

void TDbConnect::FreeDataset() {
    if (!x) return;
    std::unique_ptr<TXDS> old = std::move(x);
    if (old->Active()) old->close();
}

bool TDbConnect::DatabaseConnection(const TConnectTarget& target) {
    WriteInstallerLog("DatabaseConnection function started..");
    const bool connected = TestDBConection(target);
    WriteInstallerLog("DatabaseConnection function ends..");
    return connected;
}

bool TDbConnect::TestDBConection(const TConnectTarget& target) {
    const bool connected = ConnecttoDB(target);
    if (connected) WriteInstallerLog("Database is connected successfully..");
    if (Context.DBManager && Context.DBManager->Connection)
        Context.DbType = Context.DBManager->Connection->DbType;
    WriteInstallerLog("Current application DataBase Type : " + Context.DbType);
    return connected;
}

void TDbConnect::LoadLocalProps(TDBManager& dbm) {
    const std::string path = LocalPropsPath(Context);
    // Mode 0600, as every file the console writes into the working folder.
    if (!FileExists(path)) WriteFileBytes(path, LocalPropsTemplate(), true);
    const std::string text = ReadTextFile(path);
    TGeneralFunctions& gf = *dbm.gf;
    gf.QoProps = TXMLDocument::FromXML(Trim(text).empty() ? std::string("<root/>") : text);
    gf.LocalProps = gf.QoProps.DocumentElement();
    if (gf.LocalProps.HasAttribute("getfrom")) gf.structGetFrom = gf.LocalProps.Attribute("getfrom");
    if (gf.LocalProps.HasAttribute("setto")) gf.structSetTo = gf.LocalProps.Attribute("setto");
}

bool TDbConnect::ConnecttoDB(const TConnectTarget& target) {
    // The previous attempt's dataset, provider and session go first: nothing else holds them.
    try {
        FreeDataset();
    } catch (const std::exception&) {
    }
    ReleaseProgramSession(Context);
    WriteInstallerLog("ConnectToDb Function started..");
    bool result = false;

    Context.DBManager = std::make_unique<TDBManager>(WorkingFolderPath(Context));
    // Nothing is installed into a schema without a finished deployment (the updater finishes it first), nor
    // with another field cipher key than the deployment's.
    if (RefuseDeploymentBeforeWork(target)) {
        WriteInstallerLog("ConnectToDb Function ends..");
        return false;
    }
    std::string failure;
    bool failed = false;
    try {
        const std::string name = AttemptedConnectionName(Context, target);
        PrepareSession(*Context.DBManager, name);
        Context.DBManager->ConnectToDatabase(name);
        result = true;
        Context.QoProvider = std::make_unique<TQoProvider>(Context.DBManager.get());
        Context.QoProvider->dbm->gf->IsService = true;
        x = Context.DBManager->GetXDS(nullptr);
    } catch (const EFieldCipherKeyRefused& e) {
        // The connection is sound: the program's key is not the deployment's, and the message says so.
        result = false;
        ReportFieldCipherKeyRefused(e.what(), target);
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }

    if (failed) {
        result = false;
        ReportConnectFailure(*Context.DBManager, failure, target);
    }
    // Nothing works on a connection that was not made whole: a failed attempt leaves no provider (the
    // uninstall relies on it).
    if (!result) Context.QoProvider.reset();
    WriteInstallerLog("ConnectToDb Function ends..");
    return result;
}

void TDbConnect::PrepareSession(TDBManager& dbm, const std::string& name) {
    LoadLocalProps(dbm);
    TGeneralFunctions& gf = *dbm.gf;
    gf.dbmflag.clear();
    gf.StartPath = WorkingFolderPath(Context);
    // The session's progress logs go beside the run log.
    if (!InstallerLogFile.empty()) gf.LogFolder = ExtractFilePath(InstallerLogFile);
    gf.connectionname = name;
    gf.AppName = name;
    // The session acts as the user who last signed in here (application properties are imported
    // only by "admin").
    const TXMLNode lastlogin = gf.LocalProps ? gf.LocalProps.FindNode("lastlogin") : TXMLNode();
    gf.username = lastlogin && !Trim(lastlogin.InnerText()).empty() ? Trim(lastlogin.InnerText()) : "admin";
}

void TDbConnect::ReportConnectFailure(TDBManager& dbm, const std::string& failure,
                                      const TConnectTarget& target) {
    TGeneralFunctions& gf = *dbm.gf;
    try {
        if (gf.DoDebug) gf.DoDebug->Log(gf.Qop_logstr + "uQopmanger\\ConnecttoDB :" + failure);
    } catch (const std::exception&) {
    }
    WriteTextLine();
    MarkRunFailed(Context);
    ::WriteColored("Connection Error.", clPromptNumber);
    WriteTextLine();
    ::WriteColored(
        "Unable to connect to the project due to incorrect connection settings or network issues. Check "
        "your settings and network connection.",
        clPromptNumber);
    WriteTextLine();
    WriteTextLine();
    ::WriteColored("Error while connecting to database : ", clPromptNumber);
    WriteText(failure);
    WriteTextLine();
    WriteTextLine();
    WriteInstallerLog("Connection Error.");
    WriteInstallerLog(
        "The connection to the project could not be established. This might be due to incorrect "
        "connection settings or network issues. Please ensure that your connection details are correct "
        "and that you have a stable network connection");
    WriteInstallerLog("Error while connecting to database : " + failure);
    if (!target.Bulk) removingconfromqoapps(target);
}

bool TDbConnect::RefuseDeploymentBeforeWork(const TConnectTarget& target) {
    const std::string name = AttemptedConnectionName(Context, target);
    try {
        TDBManager probe(WorkingFolderPath(Context));
        PrepareSession(probe, name);
        if (!TupdateMgr::DeploymentUnfinished(probe, name)) {
            probe.RequireDeploymentFieldCipherKey();  // through the probe's connection, when it was made
            return false;
        }
    } catch (const EFieldCipherKeyRefused& e) {
        ReportFieldCipherKeyRefused(e.what(), target);
        return true;
    } catch (const std::exception&) {
        return false;
    }
    WriteTextLine();
    ReportCommandError(Context, TupdateMgr::UnfinishedDeploymentText(name, WorkingFolderPath(Context)));
    WriteTextLine();
    return true;
}

void TDbConnect::ReportFieldCipherKeyRefused(const std::string& refusal, const TConnectTarget& target) {
    ReportCommandError(Context, refusal);
    // The console's own settings are enciphered with the key it runs with now.
    const std::string name = AttemptedConnectionName(Context, target);
    WriteTextLine(
        "The console's settings are enciphered with the key it runs with: once QO_FIELD_CIPHER_KEY "
        "is the key of " +
        name + ", encipher them with it with: qoinstall config rekey");
}

bool TDbConnect::TestConnectionSettings() {
    WriteInstallerLog("TestConnectionSettings function started..");
    const TConnectTarget defined;
    const std::string name = AttemptedConnectionName(Context, defined);
    // A session draws its connection number from a counter of the platform tables and records it in
    // them: on a new schema neither exists yet, and a test of the settings must not write anything.
    TDBManager probe(WorkingFolderPath(Context));
    probe.remoteOpen = false;
    probe.SetDefaultValues = false;
    probe.GetServerDT = false;
    std::string missing;
    try {
        PrepareSession(probe, name);
        probe.ConnectToDatabase(name);
        Context.DbType = probe.Connection ? probe.Connection->DbType : std::string();
        missing = MissingPlatformObjects(probe);
    } catch (const std::exception& e) {
        ReportConnectFailure(probe, e.what(), defined);
        WriteInstallerLog("TestConnectionSettings function ends..");
        return false;
    }
    WriteTextLine();
    const std::string folder = ExcludeTrailingPathDelimiter(WorkingFolderPath(Context));
    const std::string found = missing.empty() ? "Connected to " + name + "."
                                              : "Connected to " + name + ": the schema has " + missing +
                                                    "; run qo_service update-schema --folder " + folder +
                                                    " --connection " + name;
    ::WriteColored(found, clValue);
    WriteTextLine();
    WriteInstallerLog(found);
    WriteInstallerLog("TestConnectionSettings function ends..");
    return true;
}

int TDbConnect::installOperation(const std::string& plugin, int failedBefore) {
    const int failed = Context.PluginDatabaseSteps ? Context.PluginDatabaseSteps(plugin)
                                                   : RunPluginDatabaseSteps(Context, plugin);
    WriteTextLine();
    // The summary that follows counts the failed items; this line is for a whole installation only.
    if (failedBefore + failed == 0) ::WriteColored("Plugin Installation Completed Successfully!", clHeading);
    WriteTextLine();
    WriteTextLine();
    return failed;
}

void TDbConnect::removingconfromqoapps(const TConnectTarget& target) {
    RemoveAddedConnectionFromRegistry(Context, AttemptedConnectionName(Context, target));
}

void TDbConnect::init() {
    if (x && Context.DBManager) {
        FreeDataset();
        x = Context.DBManager->GetXDS(nullptr);
    }
}
