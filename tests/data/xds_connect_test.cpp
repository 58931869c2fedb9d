/*
 * Checks how TPConnect builds connection records from the registry qoapps.xml in a folder, or from
 * a document put in its place. The constructor already reads that file, or creates it, so a test
 * writes its registry first and constructs TPConnect after it. AddConnection then looks up the
 * element by name and leaves the record in reg.Connection, which later calls point at another
 * record or clear.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "data/uConnect.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "tests/foundation/TempFolder.h"

namespace {

// The temporary stream closes at the end of the statement, so the file is complete before a
// TPConnect reads it. A second call replaces the old content.
void WriteRegistry(const TempFolder& dir, const std::string& text) {
    std::ofstream(dir / "qoapps.xml", std::ios::binary) << text;
}

// Mixed case, padded text and the differing version and Version elements are there to be
// normalised or told apart; odd names a driver that AddConnection does not accept.
const char* kRegistry =
    "<connections>"
    "<pgapp><dbuser>Owner</dbuser><db>PostgreSQL</db><dbcon>LocalHost</dbcon><driver>DBX</driver>"
    "<pwd>Secret</pwd><version> 2012 </version></pgapp>"
    "<sqlapp><dbuser>sa</dbuser><db>MS SQL</db><dbcon>srv</dbcon><driver>ado</driver><pwd>p</pwd>"
    "<Version>2012</Version></sqlapp>"
    "<odd><db>mysql</db><driver>native</driver></odd>"
    "</connections>";

}  // namespace

TEST(ConnectionRegistry, MissingFileIsCreatedEmpty) {
    TempFolder dir;
    TPConnect reg(dir.path().string());
    ASSERT_TRUE(platform::FileExists(dir / "qoapps.xml"));
    EXPECT_EQ(platform::ReadFileBytes(dir / "qoapps.xml"), "<connections></connections>");
    EXPECT_TRUE(reg.Connections.empty());
}

TEST(ConnectionRegistry, RecordValuesFromTheElements) {
    TempFolder dir;
    WriteRegistry(dir, kRegistry);
    TPConnect reg(dir.path().string());
    reg.dbtimeout = 30;
    int calls = 0;
    reg.ReConnectToDatabase = [&] { return ++calls > 0; };
    reg.AddConnection("pgapp");
    ASSERT_NE(reg.Connection, nullptr);
    // c refers to the pgapp record and is read only up to the next AddConnection, which points
    // reg.Connection at another one.
    const TConnection& c = *reg.Connection;
    EXPECT_EQ(c.ConnectionName, "pgapp");
    EXPECT_EQ(c.ProjectName, "Owner");
    // Kind, database name and driver are lower-cased and PostgreSQL is shortened to postgre, while
    // user and password keep their case.
    EXPECT_EQ(c.DbType, "postgre");
    EXPECT_EQ(c.DbName, "localhost");
    EXPECT_EQ(c.Driver, "dbx");
    EXPECT_EQ(c.PWord, "Secret");
    EXPECT_EQ(c.MsDBverno, "2012");
    EXPECT_EQ(c.ConnectNo, -1);
    EXPECT_EQ(c.dbtimeout, 0);  // only ADO records take the registry's time-out
    EXPECT_NE(c.dbx, nullptr);
    EXPECT_EQ(c.ado, nullptr);
    ASSERT_TRUE(c.ReConnectToDatabase);
    EXPECT_TRUE(c.ReConnectToDatabase());
    EXPECT_TRUE(reg.ErrorStr.empty());

    reg.AddConnection("sqlapp");
    EXPECT_EQ(reg.Connection->DbType, "ms sql");
    EXPECT_EQ(reg.Connection->MsDBverno, "");  // "Version" is another element than "version"
    EXPECT_EQ(reg.Connection->dbtimeout, 30);
}

TEST(ConnectionRegistry, LookupTrimsButKeepsCase) {
    TempFolder dir;
    WriteRegistry(dir, kRegistry);
    TPConnect reg(dir.path().string());
    reg.AddConnection("pgapp");
    // -2 is neither of the expected results, so both 0 and -1 prove that the call set the index.
    int index = -2;
    EXPECT_EQ(reg.GetConnectionRecord("  pgapp\t", index), reg.Connection);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(reg.GetConnectionRecord("PGAPP", index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST(ConnectionRegistry, SecondRegistrationRefreshesOnlyThePassword) {
    TempFolder dir;
    WriteRegistry(dir, kRegistry);
    TPConnect reg(dir.path().string());
    reg.AddConnection("pgapp");
    std::string changed = kRegistry;
    changed.replace(changed.find("Secret"), 6, "Other");
    changed.replace(changed.find("Owner"), 5, "Nobody");
    WriteRegistry(dir, changed);
    reg.AddConnection("pgapp");
    EXPECT_EQ(reg.Connections.size(), 1u);
    EXPECT_EQ(reg.Connection->PWord, "Other");
    EXPECT_EQ(reg.Connection->ProjectName, "Owner");
}

TEST(ConnectionRegistry, UnknownNameAndImproperDriver) {
    TempFolder dir;
    WriteRegistry(dir, kRegistry);
    TPConnect reg(dir.path().string());
    // An unknown name raises nothing: a record with an empty driver is still added, which is why
    // the list holds 2 entries after odd.
    reg.AddConnection("nothere");
    EXPECT_EQ(reg.Connection->Driver, "");
    EXPECT_EQ(reg.ErrorStr, "Improper Driver");
    EXPECT_EQ(reg.Connection->DriverConnection(), nullptr);
    reg.ErrorStr.clear();
    reg.AddConnection("odd");
    EXPECT_EQ(reg.ErrorStr, "Improper Driver");
    EXPECT_EQ(reg.Connections.size(), 2u);
}

TEST(ConnectionRegistry, ConnectionDocumentTakesThePlaceOfTheFile) {
    TempFolder dir;
    WriteRegistry(dir, kRegistry);
    TPConnect reg(dir.path().string());
    // The name of the root element plays no part, and its values win over the pgapp element in the
    // file.
    reg.conXML = platform::TXMLDocument::FromXML(
        "<anything><db>mariadb</db><driver>dbx</driver><dbuser>u</dbuser></anything>");
    reg.AddConnection("pgapp");
    EXPECT_EQ(reg.Connection->DbType, "mariadb");
    EXPECT_EQ(reg.Connection->ProjectName, "u");
}

TEST(ConnectionRegistry, RemoteRecordsAreEmptyAndRemovalForgets) {
    TempFolder dir;
    WriteRegistry(dir, kRegistry);
    TPConnect reg(dir.path().string());
    reg.ReConnectToDatabase = [] { return true; };
    reg.RemoteConnect("pgapp");
    EXPECT_EQ(reg.Connection->DbType, "");
    EXPECT_EQ(reg.Connection->Driver, "");
    EXPECT_FALSE(reg.Connection->ReConnectToDatabase);
    reg.RemoveConnection("pgapp");
    EXPECT_EQ(reg.Connection, nullptr);
    EXPECT_TRUE(reg.Connections.empty());
}

TEST(ConnectionRegistry, MalformedRegistryRaisesNamingTheFile) {
    TempFolder dir;
    WriteRegistry(dir, "<connections><a>");
    // The registry is parsed in the constructor, so the error comes before a connection is asked
    // for.
    try {
        TPConnect reg(dir.path().string());
        FAIL() << "no error";
    } catch (const platform::EInOutError& e) {
        EXPECT_NE(std::string(e.what()).find("qoapps.xml"), std::string::npos);
    }
}
