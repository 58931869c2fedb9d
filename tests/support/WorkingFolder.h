#pragma once
// Writes an installer working folder: "appsetting.config" and the connection registry "qoapps.xml", in
// the forms the installer's own settings code writes them (the settings file through TConfig, the
// registry entries through TConfig::createNode, the secrets through the installer's ciphers), plus the
// application folders each connection names. Shared by the acceptance tests and the demo's qo_workdir
// tool; it needs the installer library.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/uAES.h"
#include "installer/InstallContext.h"
#include "installer/uConfig.h"
#include "platform/Json.h"
#include "platform/Strings.h"

namespace testsupport {

struct WorkingFolderConnection {
    std::string name;      // connection name (lower case: the registry element's name)
    std::string kind;      // registry database kind: "postgre" or "mariadb"
    std::string dbcon;     // "host:port"
    std::string dbuser;    // "user\database\schema" (PostgreSQL) or "user\database" (MariaDB)
    std::string password;  // the database password in clear; stored scrambled
    std::string currentVersion = "Version 11.2";
    std::string currentRelease = "Release7";
    std::string architecture = "64bit";
    std::string accessToken;       // the Git host token; stored enciphered
    bool developerFolders = true;  // fill in the developer web and script folders
};

struct WorkingFolderLayout {
    std::string dir;            // the working folder (created when missing)
    std::string gitUrl;         // the repository contents URL, ending with "/"
    std::string adminPassword;  // stored enciphered; empty: the installer's initial one
    std::string activeApp;      // empty: the first connection
    std::vector<WorkingFolderConnection> connections;
};

// The folder below the working folder that holds a connection's application folders.
inline std::string ApplicationRoot(const std::string& dir, const std::string& connection) {
    return (std::filesystem::path(dir) / "apps" / connection).string();
}

// Writes the working folder; throws std::runtime_error on a layout that names no connection.
inline void WriteWorkingFolder(const WorkingFolderLayout& layout) {
    using platform::TJSONValue;
    if (layout.connections.empty()) throw std::runtime_error("a working folder needs a connection");
    std::filesystem::create_directories(layout.dir);

    // The settings code works on a context of its own, on the layout's folder.
    TInstallContext Context;
    Context.WorkingFolder = (std::filesystem::path(layout.dir) / "").string();

    TConfig config(Context);
    TJSONValue doc = platform::ParseJSON(config.CreateJson(layout.connections.front().name));
    if (!layout.adminPassword.empty()) doc["adminpwd"] = EncryptFldValue(layout.adminPassword, "t");
    doc["gitpatchurl"] = layout.gitUrl;
    doc["activeapp"] = layout.activeApp.empty() ? layout.connections.front().name : layout.activeApp;
    TJSONValue apps = TJSONValue::object();

    std::filesystem::remove(WorkingRegistryPath(Context));
    for (const WorkingFolderConnection& c : layout.connections) {
        const std::filesystem::path root = ApplicationRoot(layout.dir, c.name);
        auto folder = [&](const char* name) {
            const std::filesystem::path p = root / name;
            std::filesystem::create_directories(p);
            return p.string();
        };
        TJSONValue conn = TJSONValue::object();
        conn["projectname"] = c.name;
        conn["Access_Token"] = EncryptFldValue(c.accessToken, "t");
        conn["runwebcodepath"] = folder("web");
        conn["devwebcodepath"] = c.developerFolders ? folder("devweb") : "";
        conn["runscriptpath"] = folder("scripts");
        conn["devscriptpath"] = c.developerFolders ? folder("devscripts") : "";
        conn["tolviconnectpath"] = folder("tolviconnect");
        conn["vykapipath"] = folder("vykapi");
        conn["vykscriptpath"] = folder("vykscripts");
        conn["vykservicepath"] = folder("vykservices");
        conn["apparchitecture"] = c.architecture;
        conn["currentpatchname"] = c.currentRelease;
        conn["currentversionname"] = c.currentVersion;
        apps[c.name] = std::move(conn);

        // The run schema and the definition schema (the 11.3 layout) point at the same place.
        Context.ProjectName = c.name;
        Context.CurrentVersion = c.currentVersion;
        config.createNode(c.kind, c.dbcon, c.dbuser, c.password, "run");
        config.createNode(c.kind, c.dbcon, c.dbuser, c.password, "dev");
    }
    doc["appsettings"] = std::move(apps);
    config.createconfigfile(platform::JSONToString(doc), "appsetting.config");
}

}  // namespace testsupport
