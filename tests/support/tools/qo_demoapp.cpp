// qo_demoapp: the application data that the demo's service host calls work on, stored into a deployment
// whose schema is at the program's version (qo_service update-schema): the invoice form "sinv" with its
// header and grid (tests/fixtures/forms/sinv.xml) and the customer form, their tables, customer 55
// "Acme", and a user who may log in with a password and use the form.
//
//   qo_demoapp --folder DIR --connection NAME --user USER
//
// DIR is the service host's program folder and NAME a connection of its qoapps.xml. The user's password is
// read from the environment variable QO_DEMO_PASSWORD, so that it does not show in the process list; it is
// stored as its MD5 digest, the form the login compares. A second run on the same deployment fails (the
// tables are there).
#include <cstdlib>
#include <iostream>
#include <string>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Hash.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "tests/support/FormTables.h"

namespace {

int Usage(const std::string& message) {
    std::cerr
        << "qo_demoapp: " << message << "\n"
        << "usage: qo_demoapp --folder DIR --connection NAME --user USER  (password in QO_DEMO_PASSWORD)\n";
    return 2;
}

bool HasColumn(db::IDbConnection& c, const std::string& table, const std::string& column) {
    try {
        c.QueryDirect("select " + column + " from " + table + " where 1 = 0");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void MakeForm(TQoProvider& provider, const char* form) {
    const testsupport::FormTablesResult made =
        testsupport::MakeFormTablesFromFile(provider, testsupport::FormFixture(form));
    if (!made.log.empty()) throw std::runtime_error(std::string(form) + ": " + made.log.front());
}

std::string One(db::IDbConnection& c, const std::string& sql) {
    auto r = c.QueryDirect(sql);
    return r && r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : std::string();
}

// The customer form comes from the fixtures unless the deployment has one (its releases may bring it), in
// which case its table gets the name column that the invoice form's customer field selects. The sample
// repository's customer table (Version 11.3/Release1) also names its customers in "customername".
void MakeForms(TQoProvider& provider, db::IDbConnection& c) {
    if (One(c, "select count(*) from tstructs where lower(name) = 'cust'") == "0")
        MakeForm(provider, "cust.xml");
    else if (!HasColumn(c, "customer", "custname"))
        c.ExecuteDirect("alter table customer add custname varchar(40)");
    MakeForm(provider, "sinv.xml");
    const bool named = HasColumn(c, "customer", "customername");
    c.ExecuteDirect(std::string("insert into customer (customerid, custname") +
                    (named ? ", customername" : "") + ") values (55, 'Acme'" + (named ? ", 'Acme'" : "") +
                    ")");
}

void MakeUser(db::IDbConnection& c, const std::string& user, const std::string& password) {
    // The login checks a password only for a user whose "pwdauth" is T.
    if (!HasColumn(c, "qousers", "pwdauth")) c.ExecuteDirect("alter table qousers add pwdauth varchar(1)");
    const std::string name = platform::QuotedStr(user);
    c.ExecuteDirect("insert into qousers (username, password, actflag, pwdauth, isfirsttime) values (" +
                    name + ", " + platform::QuotedStr(platform::MD5Hex(password)) + ", 'T', 'T', 'F')");
    c.ExecuteDirect("insert into qouserlevelgroups (username, usergroup) values (" + name + ", 'DEMO')");
    c.ExecuteDirect("insert into qousergroups (groupname, userroles) values ('DEMO', 'demo')");
    c.ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('demo', 'sinv', 't', "
        "'<root/>', 1)");
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder, connection, user;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--folder")
            folder = value;
        else if (option == "--connection")
            connection = value;
        else if (option == "--user")
            user = value;
        else
            return Usage("unknown option " + option);
    }
    const char* password = std::getenv("QO_DEMO_PASSWORD");
    if (folder.empty() || connection.empty() || user.empty())
        return Usage("--folder, --connection and --user are needed");
    if (!password || !*password) return Usage("QO_DEMO_PASSWORD is not set");
    try {
        TDBManager dbm(folder);
        TGeneralFunctions& gf = *dbm.gf;
        gf.exepath = folder;
        gf.StartPath = platform::IncludeTrailingPathDelimiter(folder);
        if (!dbm.ConnectToDatabase(connection))
            throw std::runtime_error("connection " + connection + " failed");
        gf.connectionname = connection;
        gf.AppName = connection;
        gf.username = "admin";
        db::IDbConnection* c = dbm.Connection ? dbm.Connection->DriverConnection() : nullptr;
        if (!c) throw std::runtime_error("connection " + connection + " failed");
        TQoProvider provider(&dbm);
        MakeForms(provider, *c);
        MakeUser(*c, user, password);
    } catch (const std::exception& e) {
        std::cerr << "qo_demoapp: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
