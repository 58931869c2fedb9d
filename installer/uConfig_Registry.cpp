// Writers of the working connection registry "qoapps.xml": copying a connection's elements from the
// script folders' registries, entering them at the console, and removing what a failed attempt added.
#include "installer/uConfig.h"

#include "foundation/uGeneralFunctions.h"
#include "foundation/uQoLog.h"
#include "installer/InstallContext.h"
#include "installer/InstallerLog.h"
#include "platform/Files.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// A registry file; missing or empty: an empty document.
TXMLDocument LoadRegistry(const std::string& path) {
    TXMLDocument doc;
    if (!FileExists(path)) return doc;
    if (Trim(ReadFileBytes(path)).empty()) return doc;
    try {
        doc.LoadFromFile(path);
    } catch (const EDOMParseError& e) {
        throw EInOutError("Cannot read the connection registry \"" + path + "\": " + e.what());
    }
    return doc;
}

TXMLNode FindConnectionElement(const TXMLDocument& doc, const std::string& name) {
    if (doc.IsEmpty()) return TXMLNode();
    return doc.DocumentElement().FindNode(name);
}

bool IsVersion113(TInstallContext& Context) {
    return LowerCase(Context.CurrentVersion) == "version 11.3";
}

TXMLNode RootOf(TXMLDocument& doc) {
    if (doc.IsEmpty()) doc.AddChild("connections");
    return doc.DocumentElement();
}

void AppendCopy(TInstallContext& Context, TXMLDocument& doc, const TXMLNode& node) {
    RootOf(doc).AppendChild(doc.ImportNode(node, true));
    Context.AddedRegistryElements.insert(node.NodeName());
}

struct TSchemaAnswers {
    std::string db, dbcon, dbuser, dbpass;
};

TSchemaAnswers AskSchema(const char* userPrompt) {
    TSchemaAnswers a;
    WriteText(" -DB : ");
    a.db = ReadConsoleLine();
    WriteText(" -DB Connection : ");
    a.dbcon = ReadConsoleLine();
    WriteText(userPrompt);
    a.dbuser = ReadConsoleLine();
    WriteText(" -DB Password : ");
    a.dbpass = ReadConsoleSecret();
    return a;
}

}  // namespace

std::string WorkingRegistryPath(const TInstallContext& Context) {
    return WorkingFile(Context, "qoapps.xml");
}

TXMLDocument LoadWorkingRegistry(const TInstallContext& Context) {
    return LoadRegistry(WorkingRegistryPath(Context));
}

void SaveWorkingRegistry(TInstallContext& Context, const TXMLDocument& doc) {
    ReplaceFileBytes(WorkingRegistryPath(Context), doc.Xml(), true);
}

bool AddedToRegistryThisRun(const TInstallContext& Context, const std::string& elementName) {
    return Context.AddedRegistryElements.count(elementName) > 0;
}

void RemoveAddedConnectionFromRegistry(TInstallContext& Context, const std::string& connection) {
    if (!FileExists(WorkingRegistryPath(Context))) return;
    TXMLDocument doc = LoadWorkingRegistry(Context);
    if (doc.IsEmpty()) return;
    bool removed = false;
    for (const std::string& name : {connection, connection + "qodef"}) {
        if (!AddedToRegistryThisRun(Context, name)) continue;
        if (doc.DocumentElement().DeleteChild(name)) removed = true;
        Context.AddedRegistryElements.erase(name);
    }
    if (removed) SaveWorkingRegistry(Context, doc);
}

std::string RegistryDbKind(const std::string& typed) {
    return SameText(Trim(typed), "mssql") ? std::string("ms sql") : typed;
}

std::string RegistryDriver(const std::string& typed) {
    const std::string kind = LowerCase(Trim(typed));
    return kind == "mssql" || kind == "ms sql" ? "ado" : "dbx";
}

bool TConfig::checkqoapps(const std::string& prjname) {
    TRoutineLog log("checkqoapps");
    TXMLDocument doc = LoadWorkingRegistry(Context);
    return !FindConnectionElement(doc, prjname).IsNull() &&
           !FindConnectionElement(doc, prjname + "qodef").IsNull();
}

void TConfig::updateqoapps(const TXMLNode& Node1, const TXMLNode& Node2) {
    TRoutineLog log("updateqoapps");
    if (!FileExists(WorkingRegistryPath(Context))) {
        TXMLDocument fresh;
        fresh.AddChild("connections");
        SaveWorkingRegistry(Context, fresh);
        WriteInstallerLog("connections (Root noded) added successfully");
    }
    TXMLDocument doc = LoadWorkingRegistry(Context);
    if (FindConnectionElement(doc, Context.ProjectName).IsNull() && !Node1.IsNull())
        AppendCopy(Context, doc, Node1);
    if (IsVersion113(Context) && FindConnectionElement(doc, Context.ProjectName + "qodef").IsNull() &&
        !Node2.IsNull())
        AppendCopy(Context, doc, Node2);
    RootOf(doc);
    SaveWorkingRegistry(Context, doc);
    WriteInstallerLog("New db connection noded added successfully to qoapps.xml");
}

void TConfig::createNode(const std::string& DB, const std::string& DBCon, const std::string& DBUser,
                         const std::string& DBPass, const std::string& schema) {
    WriteInstallerLog("createNode function stated..");
    TXMLDocument node;
    TXMLNode con =
        node.AddChild(SameText(schema, "run") ? Context.ProjectName : Context.ProjectName + "qodef");
    // The password is kept in the scrambled form the database session unscrambles.
    const std::string scrambled = TGeneralFunctions().EncryptPwd(DBPass);
    const std::pair<const char*, std::string> children[] = {
        {"type", "db"},      {"db", RegistryDbKind(DB)}, {"version", ""},    {"driver", RegistryDriver(DB)},
        {"dbcon", DBCon},    {"dbuser", DBUser},         {"pwd", scrambled}, {"dataurl", ""},
        {"structureurl", ""}};
    for (const auto& [name, text] : children) con.AddChild(name).SetText(text);

    TXMLDocument doc = LoadWorkingRegistry(Context);
    AppendCopy(Context, doc, con);
    SaveWorkingRegistry(Context, doc);
    WriteInstallerLog("Node created successfully.");
    WriteInstallerLog("createNode function ends..");
}

void TConfig::addingconToqoapps() {
    TRoutineLog log("addingconToqoapps");
    TXMLDocument runRegistry = LoadRegistry(Context.RunScriptPath + "\\qoapps.xml");
    TXMLNode runElement = FindConnectionElement(runRegistry, Context.ProjectName);
    TXMLDocument devRegistry;
    TXMLNode devElement;
    if (!Trim(Context.DevScriptPath).empty()) {
        devRegistry = LoadRegistry(Context.DevScriptPath + "\\qoapps.xml");
        devElement = FindConnectionElement(devRegistry, Context.ProjectName + "qodef");
    }

    if (!FileExists(WorkingRegistryPath(Context)))
        WriteFileBytes(WorkingRegistryPath(Context), std::string(), true);
    TXMLDocument working = LoadWorkingRegistry(Context);
    const bool haveRun = !FindConnectionElement(working, Context.ProjectName).IsNull();
    const bool haveDev =
        IsVersion113(Context) && !FindConnectionElement(working, Context.ProjectName + "qodef").IsNull();
    if (haveRun || haveDev) return;

    if (!runElement.IsNull() && (!devElement.IsNull() || !IsVersion113(Context))) {
        updateqoapps(runElement, devElement);
        return;
    }

    WriteTextLine("the given connection name details " + Context.ProjectName +
                  " were not found in the corresponding script folder");
    WriteInstallerLog(Context.ProjectName + " config details not found in qoapps.xml");
    WriteTextLine("please provide App schema and def schema details");
    WriteTextLine();
    WriteTextLine("For app schema : ");
    TSchemaAnswers app = AskSchema("-DB User : ");
    WriteInstallerLog("Credentials for app schema got successfully");
    WriteInstallerLog("creating node with given details.");
    WriteInstallerLog("Creating node for run schema");
    createNode(app.db, app.dbcon, app.dbuser, app.dbpass, "run");

    WriteTextLine();
    WriteTextLine("For Dev schema : ");
    TSchemaAnswers dev = AskSchema(" -DB User : ");
    WriteInstallerLog("Credentials for def schema got successfully");
    WriteInstallerLog("creating node with given details.");
    WriteInstallerLog("Creating node for dev schema");
    createNode(dev.db, dev.dbcon, dev.dbuser, dev.dbpass, "dev");
    WriteInstallerLog("qoapps.xml updated successfully.");
}
