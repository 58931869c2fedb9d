#pragma once
// Connection records and the registry that turns a connection name into one.
//
// The registry reads "qoapps.xml" (one child element of the root per connection name, holding the elements
// dbuser, db, version, dbcon, driver and pwd) and keeps one record per registered name, together with the
// driver connection object the session later connects. The registry itself never connects.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "platform/Xml.h"

// True: the session is connected again and the failed statement may run again. False: the session gave up.
using TOnReConnectToDatabase = std::function<bool()>;
// The database server's current date and time.
using TXServerDate = std::function<double()>;
// The driver object of a new connection record: the registry's driver ("dbx", "ado") and kind.
using TNewDriverConnection =
    std::function<std::unique_ptr<db::IDbConnection>(const std::string& driver, const std::string& kind)>;

struct TConnection {
    std::string ConnectionName;
    std::string ProjectName;  // database user, schema owner
    std::string DbType;       // "oracle", "ms sql", "mysql", "mariadb", "postgre", "access"
    std::string Driver;       // "dbx" or "ado"
    std::string DbName;       // server, host or data source
    std::string PWord;        // the password as the registry holds it; never logged
    std::string MsDBverno;
    std::string DbPwd;
    int32_t ConnectNo = -1;
    int32_t SiteNo = 0;
    int32_t dbtimeout = 0;
    double LastNo = 0;
    // PostgreSQL: where the last counter step left the slot's row (its ctid), so that the next step finds
    // it without walking the row versions this transaction made before; empty when not known.
    std::string CounterRowPlace;
    // Counter values taken from the slot's row in one step for the new rows of one save, inside its open
    // transaction: the next to hand out and the end of the block (none when they are equal).
    double ReservedNext = 0, ReservedEnd = 0;
    // The driver connection: `dbx` for driver "dbx", `ado` for driver "ado"; none otherwise.
    std::unique_ptr<db::IDbConnection> dbx;
    std::unique_ptr<db::IDbConnection> ado;
    TOnReConnectToDatabase ReConnectToDatabase;
    TXServerDate ServerDateTime;
    // The settings the driver connection was last connected with (the password among them: never logged).
    db::ConnectParams ConnectedWith;

    // The driver connection of this record, whichever driver it uses; null when there is none.
    db::IDbConnection* DriverConnection() const { return dbx ? dbx.get() : ado.get(); }
};
using pConnection = TConnection*;

class TPConnect {
public:
    // `folder` holds the registry file; empty: the current directory, taken at each read. Raises
    // EInOutError naming the file when an existing registry cannot be read or parsed.
    explicit TPConnect(std::string folder = {});
    ~TPConnect();
    TPConnect(const TPConnect&) = delete;
    TPConnect& operator=(const TPConnect&) = delete;

    void AddConnection(const std::string& ConnectionName);
    void RemoteConnect(const std::string& ConnectionName);
    pConnection GetConnectionRecord(const std::string& ConnectionName, int32_t& Index) const;
    pConnection GetConnectionRecord(const std::string& ConnectionName) const {
        int32_t index = -1;
        return GetConnectionRecord(ConnectionName, index);
    }
    void RemoveConnection(const std::string& ConnectionName);

    // The full path of the registry file.
    std::string RegistryPath() const;
    // The folder given at construction (empty: the current directory).
    const std::string& Folder() const { return folder_; }
    // Whether `xml` holds the registry file as read last (not a connection element of conXML).
    bool HoldsRegistryFile() const { return holdsFile_; }

    std::string QOAPPS = "qoapps.xml";
    pConnection Connection = nullptr;
    std::vector<std::unique_ptr<TConnection>> Connections;
    std::string ErrorStr;
    platform::TXMLDocument xml;
    // When it holds a document element, that element is the connection element of every AddConnection.
    platform::TXMLDocument conXML;
    TOnReConnectToDatabase ReConnectToDatabase;
    int32_t dbtimeout = 0;
    TXServerDate ServerDateTime;
    // Makes the driver objects of new records; unassigned: db::CreateConnection.
    TNewDriverConnection NewDriverConnection;

private:
    // Reads the registry file into `xml`; false (and `xml` as it was) when there is no such file. Throws
    // EInOutError when it cannot be read or parsed.
    bool LoadRegistry();
    platform::TXMLNode ConnectionElement(const std::string& name);

    std::string folder_;
    bool holdsFile_ = false;
};
