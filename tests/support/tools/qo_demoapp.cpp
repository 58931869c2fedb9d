// qo_demoapp: the application data of the demo's service host calls, and the prints of a saved invoice.
//
//   qo_demoapp setup --folder DIR --connection NAME --user USER
//       stores into a deployment whose schema is at the program's version (qo_service update-schema) the
//       invoice form "sinv" with its header and grid (tests/fixtures/forms/sinv.xml) and the customer form,
//       their tables, customer 55 "Acme", the iview of its lines (tests/fixtures/road/sinvlines.xml), and a
//       user who may log in with a password and use the form and the iview. The password is read from the
//       environment variable QO_DEMO_PASSWORD, so that it does not show in the process list; it is stored
//       as its MD5 digest, the form the login compares. A second run on the same deployment fails (the
//       tables are there).
//   qo_demoapp print --folder DIR --connection NAME --record ID --out FOLDER
//       stores the PDF print format "roadslip" and the report template "RoadInvoice" of sinv
//       (tests/fixtures/road/) through the definition import, under the file names a release gives them,
//       and prints invoice ID with each into FOLDER (roadslip.pdf, roadinvoice.pdf), as the program prints
//       outside the service host; prints the two paths.
//
// DIR is the service host's program folder and NAME a connection of its qoapps.xml.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "definitions/import/uImportDiff.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Hash.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "printing/uPrintDocs.h"
#include "provider/uQoProvider.h"
#include "tests/support/FormTables.h"

namespace {

int Usage(const std::string& message) {
    std::cerr << "qo_demoapp: " << message << "\n"
              << "usage: qo_demoapp setup --folder DIR --connection NAME --user USER  (password in "
                 "QO_DEMO_PASSWORD)\n"
              << "       qo_demoapp print --folder DIR --connection NAME --record ID --out FOLDER\n";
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

std::string One(db::IDbConnection& c, const std::string& sql) {
    auto r = c.QueryDirect(sql);
    return r && r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : std::string();
}

void MakeForm(TQoProvider& provider, const char* form) {
    const testsupport::FormTablesResult made =
        testsupport::MakeFormTablesFromFile(provider, testsupport::FormFixture(form));
    if (!made.log.empty()) throw std::runtime_error(std::string(form) + ": " + made.log.front());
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

std::string Fixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/road/" + name;
}

// The iview of the invoice lines (tests/fixtures/road/sinvlines.xml: a subtotal per invoice, the grand
// total, a parameter minamount), granted to the role that may use the invoice form.
void MakeIview(db::IDbConnection& c) {
    c.Execute(
        "insert into iviews (name, caption, props, blobno) values ('sinvlines', 'Invoice lines', :p, 1)",
        {db::Param::Text("p", platform::ReadFileBytes(Fixture("sinvlines.xml")))});
    c.ExecuteDirect(
        "insert into qouseraccess (rname, sname, stype, props, blobno) values ('demo', 'sinvlines', 'i', "
        "'<root/>', 1)");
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

// Imports the print format and the report template of sinv, then prints the record with each.
void PrintRecord(TQoProvider& provider, double recordid, const std::string& start, const std::string& out) {
    namespace fs = std::filesystem;
    {
        TImportDiff import(&provider, true);
        import.FImpDir = start + "import/";
        fs::create_directories(import.FImpDir);
        for (const auto& [fixture, name] :
             {std::pair<const char*, const char*>{"roadslip.pdd", "sinv$roadslip.pdd"},
              {"roadinvoice.fr3", "sinv$RoadInvoice$$pdf.fr3"}}) {
            const std::string file = import.FImpDir + name;
            platform::WriteFileBytes(file, platform::ReadFileBytes(Fixture(fixture)));
            import.StructureDiff(file);
        }
    }
    TSorvoEVAL parser(&provider);
    TPrintDocsEngine docs(provider);
    docs.Transid = "sinv";
    docs.CallFromIview = true;  // the record is loaded by its id, as for a record chosen in a list
    docs.parser = &parser;
    const std::string failed = docs.PDFPrint(recordid, "roadslip", "roadslip");
    if (!failed.empty()) throw std::runtime_error("print format roadslip: " + failed);
    fs::create_directories(out);
    const std::string slip = (fs::path(out) / "roadslip.pdf").string();
    fs::copy_file(platform::NativePath(start + "PDF\\roadslip.pdf"), slip,
                  fs::copy_options::overwrite_existing);
    if (docs.FastReportPrint(recordid, "RoadInvoice", "roadinvoice.pdf") != "roadinvoice.pdf")
        throw std::runtime_error("report template RoadInvoice made no PDF");
    const std::string invoice = (fs::path(out) / "roadinvoice.pdf").string();
    fs::copy_file(platform::NativePath(start + "Printdocs\\roadinvoice.pdf"), invoice,
                  fs::copy_options::overwrite_existing);
    std::cout << slip << "\n" << invoice << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage("setup or print?");
    const std::string mode = argv[1];
    std::string folder, connection, user, record, out;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage("missing value after " + option);
        const std::string value = argv[++i];
        if (option == "--folder")
            folder = value;
        else if (option == "--connection")
            connection = value;
        else if (option == "--user" && mode == "setup")
            user = value;
        else if (option == "--record" && mode == "print")
            record = value;
        else if (option == "--out" && mode == "print")
            out = value;
        else
            return Usage("unknown option " + option);
    }
    const char* password = std::getenv("QO_DEMO_PASSWORD");
    if (mode == "setup") {
        if (folder.empty() || connection.empty() || user.empty())
            return Usage("--folder, --connection and --user are needed");
        if (!password || !*password) return Usage("QO_DEMO_PASSWORD is not set");
    } else if (mode == "print") {
        if (folder.empty() || connection.empty() || record.empty() || out.empty())
            return Usage("--folder, --connection, --record and --out are needed");
    } else {
        return Usage("unknown mode " + mode);
    }
    try {
        TDBManager dbm(folder);
        TGeneralFunctions& gf = *dbm.gf;
        gf.exepath = folder;
        // A print session works in a start folder of its own inside the output folder.
        const std::string start =
            (mode == "print" ? std::filesystem::path(out) / "session/" : std::filesystem::path(folder) / "")
                .string();
        std::filesystem::create_directories(start);
        gf.StartPath = start;
        if (!dbm.ConnectToDatabase(connection))
            throw std::runtime_error("connection " + connection + " failed");
        gf.connectionname = connection;
        gf.AppName = connection;
        gf.username = "admin";
        db::IDbConnection* c = dbm.Connection ? dbm.Connection->DriverConnection() : nullptr;
        if (!c) throw std::runtime_error("connection " + connection + " failed");
        TQoProvider provider(&dbm);
        if (mode == "setup") {
            MakeForms(provider, *c);
            MakeIview(*c);
            MakeUser(*c, user, password);
        } else {
            gf.DoDebug->Qop_logfname = start + "error.log";
            PrintRecord(provider, platform::StrToFloat(record), start, out);
        }
    } catch (const std::exception& e) {
        std::cerr << "qo_demoapp: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
