// The connection set-up of the installer.
#include "installer/uDbConnect.h"

#include <cstdlib>
#include <exception>
#include <set>

#include "data/uDBManager.h"
#include "provider/uQoProvider.h"
#include "foundation/uQoLog.h"
#include "installer/InstallerGlobals.h"
#include "installer/uConfig.h"
#include "installer/uInstallation.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Xml.h"

using namespace platform;

std::function<void()> InstallPluginDatabaseSteps;

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

// The working folder as the session sees it (with a trailing delimiter).
std::string WorkingFolderPath() {
    const std::string folder = WorkingFolder.empty() ? CurrentDir() : WorkingFolder;
    return IncludeTrailingPathDelimiter(NativePath(folder));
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

std::string LocalPropsPath() {
    return WorkingFolderPath() + "Qoprops.xml";
}

namespace {

// Every database link alive: their datasets stand on the program-wide session and go before it does.
std::set<TDbConnect*>& LiveLinks() {
    static std::set<TDbConnect*> links;
    return links;
}

}  // namespace

void ReleaseProgramSession() {
    for (TDbConnect* link : LiveLinks()) {
        try {
            link->FreeDataset();
        } catch (const std::exception&) {
        }
    }
    delete QoProvider;
    QoProvider = nullptr;
    delete DBManager;
    DBManager = nullptr;
}

void BindConnectionSetUp() {
    TestApplicationConnection = [] {
        TDbConnect link;
        link.DatabaseConnection();
    };
}

TDbConnect::TDbConnect() {
    LiveLinks().insert(this);
}

TDbConnect::~TDbConnect() {
    LiveLinks().erase(this);
    try {
        FreeDataset();
    } catch (const std::exception&) {
    }
    ReleaseProgramSession();
}

void TDbConnect::FreeDataset() {
    if (!x) return;
    std::unique_ptr<TXDS> old = std::move(x);
    if (old->Active()) old->close();
}

std::string TDbConnect::DatabaseConnection() {
    WriteInstallerLog("DatabaseConnection function started..");
    TestDBConection();
    WriteInstallerLog("DatabaseConnection function ends..");
    return std::string();
}

std::string TDbConnect::TestDBConection() {
    DatabaseConnected = ConnecttoDB();
    if (DatabaseConnected) WriteInstallerLog("Database is connected successfully..");
    if (DBManager && DBManager->Connection) DbType = DBManager->Connection->DbType;
    WriteInstallerLog("Current application DataBase Type : " + DbType);
    return std::string();
}

void TDbConnect::LoadLocalProps() {
    const std::string path = LocalPropsPath();
    if (!FileExists(path)) WriteFileBytes(path, LocalPropsTemplate());
    const std::string text = ReadTextFile(path);
    TGeneralFunctions& gf = *DBManager->gf;
    gf.QoProps = TXMLDocument::FromXML(Trim(text).empty() ? std::string("<root/>") : text);
    gf.LocalProps = gf.QoProps.DocumentElement();
    if (gf.LocalProps.HasAttribute("getfrom")) gf.structGetFrom = gf.LocalProps.Attribute("getfrom");
    if (gf.LocalProps.HasAttribute("setto")) gf.structSetTo = gf.LocalProps.Attribute("setto");
}

bool TDbConnect::ConnecttoDB() {
    // The previous attempt's dataset, provider and session go first: nothing else holds them.
    try {
        FreeDataset();
    } catch (const std::exception&) {
    }
    ReleaseProgramSession();
    WriteInstallerLog("ConnectToDb Function started..");
    bool result = false;

    const std::string folder = WorkingFolderPath();
    DBManager = new TDBManager(folder);
    std::string failure;
    bool failed = false;
    try {
        LoadLocalProps();
        const std::string name = AttemptedConnectionName();
        TGeneralFunctions& gf = *DBManager->gf;
        gf.dbmflag.clear();
        gf.StartPath = folder;
        gf.connectionname = name;
        gf.AppName = name;
        // The session acts as the user who last signed in here (application properties are imported
        // only by "admin").
        const TXMLNode lastlogin = gf.LocalProps ? gf.LocalProps.FindNode("lastlogin") : TXMLNode();
        gf.username =
            lastlogin && !Trim(lastlogin.InnerText()).empty() ? Trim(lastlogin.InnerText()) : "admin";
        DBManager->ConnectToDatabase(name);
        result = true;
        QoProvider = new TQoProvider(DBManager);
        QoProvider->dbm->gf->IsService = true;
        x.reset(DBManager->GetXDS(nullptr));
    } catch (const std::exception& e) {
        failed = true;
        failure = e.what();
    }

    if (failed) {
        result = false;
        TGeneralFunctions& gf = *DBManager->gf;
        try {
            if (gf.DoDebug) gf.DoDebug->Log(gf.Qop_logstr + "uQopmanger\\ConnecttoDB :" + failure);
        } catch (const std::exception&) {
        }
        WriteTextLine();
        DatabaseConnected = false;
        MarkRunFailed();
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
        if (!BulkInstall) removingconfromqoapps();
    }
    WriteInstallerLog("ConnectToDb Function ends..");
    return result;
}

std::string TDbConnect::installOperation() {
    if (!DatabaseConnected) return std::string();
    if (InstallKind == "Plugin") {
        if (InstallPluginDatabaseSteps)
            InstallPluginDatabaseSteps();
        else
            RunPluginDatabaseSteps();
        WriteTextLine();
        // The summary that follows counts the failed items; this line is for a whole installation only.
        if (PluginFailedItems == 0) ::WriteColored("Plugin Installation Completed Successfully!", clHeading);
        WriteTextLine();
        WriteTextLine();
    }
    return std::string();
}

std::string TDbConnect::removingconfromqoapps() {
    RemoveAddedConnectionFromRegistry(AttemptedConnectionName());
    return std::string();
}

std::string TDbConnect::init() {
    if (x && DBManager) {
        FreeDataset();
        x.reset(DBManager->GetXDS(nullptr));
    }
    return std::string();
}
