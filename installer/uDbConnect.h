#pragma once
// The connection set-up of the installer: connects to the database of the application the installer works
// on, replaces the program-wide session and provider on every attempt, prepares the session with the local
// properties file "Qoprops.xml" and the working folder, and reports a failed attempt on the console.
#include <functional>
#include <memory>
#include <string>

#include "data/uXDS.h"

// Settings of the local properties template (environment, else the delivered value).
// The "lastlogin" value a new "Qoprops.xml" starts with: QO_INSTALLER_LASTLOGIN, else "admin".
std::string DefaultLastLogin();
// The "ipaddress" value a new "Qoprops.xml" starts with: QO_INSTALLER_SERVER_ADDRESS, else "127.0.0.1".
std::string DefaultServerAddress();
// The text of a new "Qoprops.xml".
std::string LocalPropsTemplate();
// The path of "Qoprops.xml": the working folder (created and read there).
std::string LocalPropsPath();

// The database steps of a plugin installation (structures, database scripts, message-queue client files,
// then the installed-plugin record). Unassigned: the plugin installation's own steps
// (RunPluginDatabaseSteps); tests put other steps in their place.
extern std::function<void()> InstallPluginDatabaseSteps;

class TDbConnect {
public:
    TDbConnect();
    ~TDbConnect();
    TDbConnect(const TDbConnect&) = delete;
    TDbConnect& operator=(const TDbConnect&) = delete;

    std::unique_ptr<TXDS> x;  // a dataset on DBManager, made by ConnecttoDB

    std::string DatabaseConnection();
    std::string TestDBConection();
    bool ConnecttoDB();
    std::string installOperation();
    std::string removingconfromqoapps();
    std::string init();
    // Closes and frees x while DBManager still holds its connection record.
    void FreeDataset();

private:
    void LoadLocalProps();
};

// Frees the datasets of every database link, then the program-wide provider and session, and unsets both.
void ReleaseProgramSession();

// Binds TestApplicationConnection to a connection attempt through a TDbConnect made for the call.
void BindConnectionSetUp();
