#pragma once
// The connection set-up of the installer: connects to the database of the application the installer works
// on, replaces the run's session and provider on every attempt, prepares the session with the local
// properties file "Qoprops.xml" and the working folder, and reports a failed attempt on the console.
#include <functional>
#include <memory>
#include <string>

#include "data/uXDS.h"
#include "installer/InstallOutcome.h"

class TDBManager;
struct TInstallContext;

// Settings of the local properties template (environment, else the delivered value).
// The "lastlogin" value a new "Qoprops.xml" starts with: QO_INSTALLER_LASTLOGIN, else "admin".
std::string DefaultLastLogin();
// The "ipaddress" value a new "Qoprops.xml" starts with: QO_INSTALLER_SERVER_ADDRESS, else "127.0.0.1".
std::string DefaultServerAddress();
// The text of a new "Qoprops.xml".
std::string LocalPropsTemplate();
// The path of "Qoprops.xml": the working folder (created and read there).
std::string LocalPropsPath(TInstallContext& Context);

// The connection name of an attempt: the named connection trimmed when it is not blank, otherwise ProjectName
// trimmed and lower-cased.
std::string AttemptedConnectionName(const TInstallContext& Context, const TConnectTarget& target);

class TDbConnect {
public:
    explicit TDbConnect(TInstallContext& context);
    TInstallContext& Context;  // the run's context (not owned)
    ~TDbConnect();             // frees x; the run's session and provider stay the context's
    TDbConnect(const TDbConnect&) = delete;
    TDbConnect& operator=(const TDbConnect&) = delete;

    std::unique_ptr<TXDS> x;  // a dataset on DBManager, made by ConnecttoDB

    // Connects `target` afresh (ConnecttoDB) with the run log's lines and the connection's database kind
    // kept in DbType; true when it connected. A failure was reported.
    bool DatabaseConnection(const TConnectTarget& target = {});
    bool TestDBConection(const TConnectTarget& target = {});
    // The connection attempt: replaces the run's session and provider, and makes x on them; true on
    // success. A failed attempt is reported and leaves no provider.
    bool ConnecttoDB(const TConnectTarget& target = {});
    // The settings dialogue's connection test: connects the connection being defined (ProjectName) through a
    // session of its own that draws no connection number and says what the schema holds ("Connected to
    // NAME", and for a schema without the platform tables or their counters the command that makes them);
    // true when it connected. Nothing is written to the database. A failed attempt is reported as ConnecttoDB
    // reports it and removes what this run added to the registry.
    bool TestConnectionSettings();
    // Whether the deployment of the attempt's connection takes no work of this run: its schema holds
    // no finished deployment (made from empty and not yet whole, or whole without its version), or its
    // application properties record the check value of another field cipher key than the program's. Then
    // that is said alone, with what mends it, and the run counts as failed. Asked before anything is
    // fetched; false also when the schema cannot be asked: the connect that follows says why.
    bool RefuseDeploymentBeforeWork(const TConnectTarget& target = {});
    // The database steps of the plugin `plugin`, after a connect that succeeded; answers the items that
    // failed. The line of a whole installation follows when neither they nor the `failedBefore` items of
    // the installation's earlier steps failed.
    int installOperation(const std::string& plugin, int failedBefore = 0);
    // Removes what this run added to the registry for the attempt's connection.
    void removingconfromqoapps(const TConnectTarget& target = {});
    void init();
    // Closes and frees x while DBManager still holds its connection record.
    void FreeDataset();

private:
    // Loads "Qoprops.xml" (made from its template when missing) into the session of `dbm`.
    void LoadLocalProps(TDBManager& dbm);
    // Sets the session of `dbm` up for the connection `name` of the working folder.
    void PrepareSession(TDBManager& dbm, const std::string& name);
    // Reports a connection that could not be made, and removes what this run added to the registry (but in
    // a bulk installation).
    void ReportConnectFailure(TDBManager& dbm, const std::string& failure, const TConnectTarget& target);
    // Reports the deployment's refusal of the program's field cipher key, and how the console's settings
    // follow the key.
    void ReportFieldCipherKeyRefused(const std::string& refusal, const TConnectTarget& target);
};

// Frees the datasets of the run's database links, then the run's provider and session.
void ReleaseProgramSession(TInstallContext& Context);

// The run's one connecting link (Context.DbLink), made when missing.
TDbConnect& ApplicationLink(TInstallContext& Context);
// The link goes with its dataset, so that the next install connects through a new one; the run's session
// stays until the next connect.
void ReleaseApplicationLink(TInstallContext& Context);

// Binds TestApplicationConnection to TDbConnect::TestConnectionSettings on a TDbConnect made for the call.
void BindConnectionSetUp(TInstallContext& Context);
