#include "servicehost/SchemaUpdateMode.h"

#include "data/drivers/DbDriver.h"
#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "foundation/FieldCipherKeyCheck.h"
#include "foundation/uAES.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/CodePage.h"
#include "platform/Console.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/SqlScript.h"
#include "platform/Strings.h"
#include "platform/Xml.h"
#include "provider/SchemaCatalog.h"
#include "provider/uQoProvider.h"
#include "schemaupdate/CatalogEnsure.h"
#include "schemaupdate/uUpdateMgr.h"
#include "schemaupdate/uUpdateMgrVerDetails.h"

using namespace platform;

namespace {

struct TUpdateArgs {
    std::string folder, connection;
    std::string adminPasswordFile;  // the first user's password on a new deployment; empty: asked for
};

// The session looks the connection up in the folder's registry and, without an entry of that name, goes on
// with an empty one (and fails on its missing driver): the name is checked here first, so that a mistyped
// name is told as such. Nothing is written (the session would make a missing registry file).
void RequireRegisteredConnection(const std::string& folder, const std::string& connection) {
    const std::string registry = NativePath(IncludeTrailingPathDelimiter(folder) + "qoapps.xml");
    TXMLDocument doc;
    if (FileExists(registry) && !Trim(ReadFileBytes(registry)).empty()) {
        try {
            doc.LoadFromFile(registry);
        } catch (const std::exception& e) {
            throw Exception("Cannot read the connection registry " + registry + ": " + e.what());
        }
    }
    if (doc.IsEmpty() || doc.DocumentElement().FindNode(connection).IsNull())
        throw Exception("Connection " + connection + " is not in " + registry);
}

TUpdateArgs ReadUpdateArgs(const std::vector<std::string>& args) {
    TUpdateArgs a;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& option = args[i];
        if (i + 1 >= args.size()) throw Exception("Missing value after " + option);
        const std::string& value = args[++i];
        if (option == "--folder")
            a.folder = value;
        else if (option == "--connection")
            a.connection = value;
        else if (option == "--admin-password-file")
            a.adminPasswordFile = value;
        else
            throw Exception("Unknown option " + option);
    }
    if (a.folder.empty()) throw Exception("--folder is missing");
    if (a.connection.empty()) throw Exception("--connection is missing");
    if (!DirectoryExists(a.folder)) throw Exception("Folder " + a.folder + " does not exist");
    RequireRegisteredConnection(a.folder, a.connection);
    return a;
}

// The project's version as its application properties record it; empty for a schema without them.
std::string StoredAppVersion(TQoProvider& provider) {
    try {
        const TXMLDocument doc = provider.GetStructure("qoprops", "app", "app", "");
        const TXMLNode root = doc.IsEmpty() ? TXMLNode() : doc.DocumentElement();
        return root && root.HasAttribute("appverno") ? root.Attribute("appverno") : std::string();
    } catch (const std::exception&) {
        return {};  // an empty schema has no properties table yet
    }
}

// Runs one patch script on the project's connection, statement by statement; the first failure ends it.
void RunPatchScript(TDBManager& dbm, const std::string& file, std::ostream& out) {
    db::IDbConnection* c = dbm.Connection ? dbm.Connection->DriverConnection() : nullptr;
    if (!c) throw Exception("Database connection not established.");
    out << "Running patch script " << file << std::endl;
    int n = 0;
    for (const std::string& statement : SplitScriptStatements(ReadTextFile(file))) {
        ++n;
        if (Trim(statement).empty()) continue;
        try {
            c->ExecuteDirect(statement);
        } catch (const std::exception& e) {
            throw Exception("Patch script " + ExtractFileName(file) + " failed at statement " +
                            std::to_string(n) + ": " + e.what());
        }
    }
}

// A message on one console line: each line break, with the blanks and tabs around it, becomes one blank
// (a server's message may span lines, and the console's last line is the outcome).
std::string OneLine(const std::string& text) {
    std::string out;
    bool broken = false;
    for (const char ch : text) {
        if (ch == '\r' || ch == '\n') {
            broken = true;
            while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
            continue;
        }
        if (broken && (ch == ' ' || ch == '\t')) continue;
        if (broken && !out.empty()) out += ' ';
        broken = false;
        out += ch;
    }
    return out;
}

// Opens `connection` as the session would, with `gf`'s settings; the opened manager holds it.
void OpenSession(TDBManager& dbm, const std::string& connection) {
    bool connected = false;
    try {
        connected = dbm.ConnectToDatabase(connection);
    } catch (const EFieldCipherKeyRefused&) {
        throw;  // the connection is sound: the program's key is not the deployment's
    } catch (const std::exception& e) {
        throw Exception("Connection " + connection + " could not be opened: " + e.what());
    }
    if (dbm.remoteOpen && !connected) throw Exception("Connection " + connection + " could not be opened");
}

// The password of a new deployment's first user: the first line of the file the options name, else typed
// at a prompt (masked on a terminal). It is neither shown nor kept.
std::string FirstUserPassword(const TUpdateArgs& a, std::ostream& out) {
    std::string password;
    if (!a.adminPasswordFile.empty()) {
        if (!FileExists(a.adminPasswordFile))
            throw Exception("The password file " + a.adminPasswordFile + " does not exist");
        password = ReadFileBytes(a.adminPasswordFile);
        password = password.substr(0, password.find('\n'));
        if (!password.empty() && password.back() == '\r') password.pop_back();
    } else {
        out << "Password of the first user admin: " << std::flush;
        if (!ReadMasked(password)) password.clear();
    }
    if (password.empty())
        throw Exception(
            "A new deployment needs the password of its first user admin: give it in a file "
            "(--admin-password-file FILE) or at the prompt");
    return password;
}

// A session draws its connection number from the catalogue's counters before it reads anything, so a
// schema without them cannot be connected. They are made here, where missing, through a plain driver
// connection of the same registry entry that draws no number. Only PostgreSQL and MariaDB draw from a
// sequence the catalogue renders; the other kinds are left as they are. Before anything is made, the same
// connection tells whether the run makes a new deployment: the MD5 digest of its first user's password is
// then answered (empty otherwise).
std::string PrepareSchema(const TUpdateArgs& a, TGeneralFunctions& gf, std::ostream& out) {
    TDBManager plain(a.folder);
    plain.setmygf(&gf);
    plain.remoteOpen = false;
    plain.SetDefaultValues = false;
    plain.GetServerDT = false;
    OpenSession(plain, a.connection);
    const std::string kind = gf.dbase;
    db::IDbConnection* c = plain.Connection ? plain.Connection->DriverConnection() : nullptr;
    if (!c || (kind != "postgre" && kind != "mariadb")) return {};
    // The project's run lock is held while anything is read or made here, and released for the run's own
    // session to take: of two updaters started at once on one schema, one is refused as already running
    // (here, or as its run starts) and the other runs.
    if (!TupdateMgr::TryRunLock(*c, kind))
        throw Exception(TupdateMgr::AlreadyRunningText(plain.Connection->ProjectName));
    const ScopeExit release([c, kind] {
        try {
            c->QueryDirect(TupdateMgr::RunLockStatement(kind, false));
        } catch (const std::exception&) {
            // The lock goes with the session in any case.
        }
    });
    std::string digest;
    if (TupdateMgr::NewDeploymentDue(*c)) {
        out << "New deployment: after the version list the update makes the platform tables releases make "
               "elsewhere and the first user admin"
            << std::endl;
        digest = MD5Hex(FirstUserPassword(a, out));
    }
    // Before the first table is made: the counters are tables on MariaDB.
    if (const std::string was = TupdateMgr::MakeDefaultCharsetUtf8mb4(*c); !was.empty())
        out << "The database of connection " << a.connection << " had the default character set " << was
            << "; it is now utf8mb4, in which the platform's tables are made" << std::endl;
    const schemaensure::LiveSchema live = schemaensure::ReadLiveSchema(*c);
    for (const schemacatalog::BaselineSequence& s : schemacatalog::PlatformTables().sequences) {
        const std::string& name = s.NameFor(kind);
        if (live.sequences.count(LowerCase(name))) continue;
        out << "Creating counter " << name << std::endl;
        try {
            c->ExecuteDirect(schemacatalog::BaselineCreateSequence(kind, s));
        } catch (const std::exception& e) {
            throw Exception("Counter " + name + " could not be created: " + e.what());
        }
    }
    return digest;
}

}  // namespace

int RunSchemaUpdate(const std::vector<std::string>& args, std::ostream& out) {
    try {
        const TUpdateArgs a = ReadUpdateArgs(args);
        TDBManager dbm(a.folder);
        TGeneralFunctions& gf = *dbm.gf;
        gf.exepath = a.folder;
        gf.StartPath = IncludeTrailingPathDelimiter(a.folder);
        // Of the run's trace, the version lines and a failed step's line reach the console.
        gf.DoDebug->Msg = [&out](const std::string& line) {
            if (line.rfind(">> ", 0) == 0 || line.rfind("Error in update step", 0) == 0)
                out << OneLine(line) << std::endl;
        };
        if (const std::string note = FieldCipherKeyLengthNote(); !note.empty()) out << note << std::endl;
        const std::string firstUserDigest = PrepareSchema(a, gf, out);
        OpenSession(dbm, a.connection);
        gf.connectionname = a.connection;
        gf.userroles = "default";
        gf.exeverno = TUpdateMgrVerDetails::LastVersion();
        gf.fileverno = "";
        TQoProvider provider(&dbm);
        gf.appverno = StoredAppVersion(provider);
        out << "Project version " << (gf.appverno.empty() ? "(none)" : gf.appverno) << ", program version "
            << gf.exeverno << std::endl;
        TupdateMgr mgr(&provider);
        mgr.NewDeployment = !firstUserDigest.empty();
        mgr.FirstUserDigest = firstUserDigest;
        mgr.pbtm.SetText = [&out](const std::string& text) { out << "   " << text << std::endl; };
        std::string message;
        mgr.OnMessage = [&message](const std::string& text) { message = text; };
        mgr.RunPatches = [&](const std::string& file) { RunPatchScript(dbm, file, out); };
        // A key that does not read what the deployment holds enciphered changes nothing.
        mgr.RefuseKeyOfStoredValues();
        if (mgr.UpdateAndRecordFieldCipherKeyCheck())
            out << "Recorded the check value of the field cipher key for " << a.connection
                << (FieldCipherKeyIsDelivered()
                        ? " (the delivered key: QO_FIELD_CIPHER_KEY is " + FieldCipherKeyUnsetWord() + ")"
                        : std::string())
                << ": programs run with another key are refused" << std::endl;
        if (!mgr.CheckforPatches()) throw Exception(StringReplace(message, "\r", "\n", rfReplaceAll));
        mgr.ExecutePatchFilesList();
        if (mgr.NewDeployment && mgr.FirstUserKept)
            out << "New deployment made: the first user admin was there already and keeps its password (the "
                   "password given was not set)"
                << std::endl;
        else if (mgr.NewDeployment)
            out << "New deployment made: the first user admin logs in with the password given" << std::endl;
        else if (mgr.DeploymentFoundWhole)
            out << "The deployment of " << a.connection
                << " was already whole (made by another run meanwhile): "
                << "nothing of it was made again, and the password given was not set" << std::endl;
        out << "Schema of " << a.connection << " is at version " << gf.appverno << std::endl;
        return 0;
    } catch (const std::exception& e) {
        out << "Schema update failed: " << OneLine(e.what()) << std::endl;
        return 1;
    }
}
