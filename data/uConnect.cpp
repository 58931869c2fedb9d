/*
 * Keeps one record per connection name and fills it from an XML registry file, or from an XML
 * document the caller supplies instead. AddConnection looks up the element for a name, copies its
 * texts into a new record and has a driver object made for it; RemoteConnect makes a bare record
 * without either. Both leave the record in the Connection pointer, which is how callers get it.
 * Records live on the heap behind the Connections vector, so a record's address stays valid until
 * RemoveConnection erases it.
 */
#include "data/uConnect.h"

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/KeptFile.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/XmlText.h"

using namespace platform;

namespace {

// A missing element and a missing child both read as empty text. A name the registry does not know
// therefore still gets a record, whose empty driver takes it to the "Improper Driver" branch of
// AddConnection.
std::string ChildText(const TXMLNode& element, const char* name) {
    if (!element) return {};
    const TXMLNode child = element.FindNode(name);
    return child ? child.Text() : std::string();
}

}  // namespace

// Writes an empty registry only when there is no file. A file that exists but cannot be read or
// parsed makes LoadRegistry throw first, so it is never overwritten here.
TPConnect::TPConnect(std::string folder) : folder_(std::move(folder)) {
    if (LoadRegistry()) return;
    const std::string path = RegistryPath();
    static const char* const kEmpty = "<connections></connections>";
    xml.LoadFromXML(kEmpty);
    WriteFileBytes(path, kEmpty);
    holdsFile_ = true;
}

TPConnect::~TPConnect() = default;

std::string TPConnect::RegistryPath() const {
    const std::string dir = folder_.empty() ? CurrentDir() : folder_;
    return IncludeTrailingPathDelimiter(dir) + QOAPPS;
}

bool TPConnect::LoadRegistry() {
    const std::string path = RegistryPath();
    try {
        // Every session reads the file: its bytes are kept while it stays unchanged, the document is
        // the session's own.
        const std::shared_ptr<const std::string> bytes = ReadKeptFile(path);
        if (!bytes) return false;
        // Cleared before xml is touched, so the flag is true only after a complete load.
        holdsFile_ = false;
        xml.LoadFromXML(XmlBytesToUtf8(*bytes));
        holdsFile_ = true;
        return true;
    } catch (const std::exception& e) {
        holdsFile_ = false;
        throw EInOutError("Cannot read the connection registry \"" + path + "\": " + e.what());
    }
}

// The element of a connection: the root of `conXML` when set; else the child of the registry's root
// named after the connection, read afresh from the file. A registry file that has vanished since
// construction leaves the document loaded last in use.
TXMLNode TPConnect::ConnectionElement(const std::string& name) {
    if (!conXML.IsEmpty()) {
        xml = conXML;
        holdsFile_ = false;
        return xml.DocumentElement();
    }
    LoadRegistry();
    const TXMLNode root = xml.DocumentElement();
    return root ? root.FindNode(name) : TXMLNode();
}

// The sought name is trimmed, the stored one is compared as it stands and with its case. Names
// must therefore be trimmed before they reach AddConnection, as ConnectToDatabase does; a record
// stored with outer blanks would not be found.
pConnection TPConnect::GetConnectionRecord(const std::string& ConnectionName, int32_t& Index) const {
    Index = -1;
    const std::string sought = Trim(ConnectionName);
    for (size_t i = 0; i < Connections.size(); ++i) {
        if (Connections[i]->ConnectionName == sought) {
            Index = static_cast<int32_t>(i);
            return Connections[i].get();
        }
    }
    return nullptr;
}

void TPConnect::AddConnection(const std::string& ConnectionName) {
    const TXMLNode element = ConnectionElement(ConnectionName);
    Connection = GetConnectionRecord(ConnectionName);
    if (Connection) {
        // A known name gets only its password refreshed. The other settings and the driver object
        // stay, so an open connection survives a second call.
        Connection->PWord = ChildText(element, "pwd");
        return;
    }
    auto record = std::make_unique<TConnection>();
    record->ConnectionName = ConnectionName;
    record->ProjectName = ChildText(element, "dbuser");
    record->DbType = LowerCase(ChildText(element, "db"));
    // The methods that use the record compare with the short spelling only.
    if (record->DbType == "postgresql") record->DbType = "postgre";
    record->MsDBverno = Trim(ChildText(element, "version"));
    record->DbName = LowerCase(ChildText(element, "dbcon"));
    record->Driver = LowerCase(ChildText(element, "driver"));
    record->PWord = ChildText(element, "pwd");
    record->ServerDateTime = ServerDateTime;
    record->ReConnectToDatabase = ReConnectToDatabase;
    record->ConnectNo = -1;
    record->LastNo = 0;
    if (record->Driver == "dbx" || record->Driver == "ado") {
        // A kind the drivers do not serve leaves the record without a driver object; datasets on it
        // then raise when they run a statement.
        std::unique_ptr<db::IDbConnection> conn;
        try {
            conn = NewDriverConnection ? NewDriverConnection(record->Driver, record->DbType)
                                       : db::CreateConnection(record->Driver, record->DbType);
        } catch (const db::DbError& e) {
            ErrorStr = e.what();
        }
        if (record->Driver == "dbx") {
            record->dbx = std::move(conn);
        } else {
            record->ado = std::move(conn);
            record->dbtimeout = dbtimeout;
        }
    } else {
        // The record is kept all the same, without a driver object. DriverConnect later raises
        // this text.
        ErrorStr = "Improper Driver";
    }
    Connections.push_back(std::move(record));
    Connection = Connections.back().get();
}

void TPConnect::RemoteConnect(const std::string& ConnectionName) {
    LoadRegistry();
    Connection = GetConnectionRecord(ConnectionName);
    if (Connection) return;
    auto record = std::make_unique<TConnection>();
    record->ConnectionName = ConnectionName;
    record->ConnectNo = -1;
    Connections.push_back(std::move(record));
    Connection = Connections.back().get();
}

void TPConnect::RemoveConnection(const std::string& ConnectionName) {
    int32_t index = -1;
    pConnection found = GetConnectionRecord(ConnectionName, index);
    // The pointer is dropped before the erase frees the record it points to.
    if (Connection == found) Connection = nullptr;
    if (found) Connections.erase(Connections.begin() + index);
}
