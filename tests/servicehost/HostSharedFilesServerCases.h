#pragma once
// What one call of a session leaves for a later call lies where every host of the deployment finds it, on
// a real server: two hosts with program folders of their own share the key folder, and each runs in a
// current folder of its own that stays empty. A form's load script writes a query's rows to a file
// (savesqlresult) and sends that file for signature (SendToSign): the file lies in the session's folder
// under the shared key folder and the document in the signature folder beside it, whichever host ran the
// call; the session's next calls pass on either host, and logout removes the session's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/ServerCase.h"

namespace hostsharedfilestest {

using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
namespace fs = std::filesystem;

// The invoice form whose load writes the invoice lines' items to "lines.txt" (the folder part of the name
// a definition gives is dropped) and sends that file for signature.
inline std::string SigningLoadForm() {
    std::string form = hostformsavetest::InvoiceForm();
    form.insert(
        form.rfind("</scripts>"),
        "<s4 apply=\"On Data Load\" localnum=\"1\"><s op=\"5\" task=\"scripts\"><x><y>"
        "<l>r := savesqlresult({select item from sinvdet order by item},{c:\\reports\\lines.txt},{})</l>"
        "<l>r := sendtosign({sinv},{lines.txt})</l></y></x></s></s4>");
    return form;
}

inline void SessionFilesAreWhereEveryHostFindsThem(const testsupport::ServerSettings& s,
                                                   const std::string& kind) {
    TempFolder shared, second, secondCwd, logs;
    const std::vector<std::string> env = {"QO_SESSION_KEY_FOLDER=" + shared.path().string(),
                                          "QO_SESSION_SECRET_FILE=" + (shared / "qosession.secret")};
    InvoiceHost a(s, kind, "", SigningLoadForm(), env);
    for (const char* file : {"qoapps.xml", "qoprops.xml"})
        fs::copy_file(fs::path(a.bed.Folder()) / file, second.path() / file);
    testsupport::ChildServer b;
    b.Start(hosttest::HostCommand(second.path().string(), env, logs / "b.log", secondCwd.path().string()),
            "service host");
    a.Exec(
        "insert into qodsignconfig (stransid, printdocname, docnamefield, username, ordno, sendmail, "
        "sendsms) "
        "values ('sinv', 'lines.txt', 'docno', 'lev1', 1, 'N', 'N')");
    const std::vector<std::string> programA = hosttest::Listing(a.bed.Folder());
    const std::vector<std::string> programB = hosttest::Listing(second.path().string());

    // Saved on the first host, loaded on the second: the load's script writes the file and sends it.
    const std::string saved = a.Call(
        "SaveData", "", Data(Header("10"), {{"pen", "1", "1.00", "1.00"}, {"ink", "2", "2.00", "4.00"}}));
    ASSERT_NE(saved.find("\"save\": \"success\""), std::string::npos) << saved;
    const std::string load = "transid=\"sinv\" recordid=\"" + a.One("select sinvid from sinv") + "\"";
    a.address = b.Address();
    const std::string loaded = a.Call("LoadData", load);
    EXPECT_NE(loaded.find("{\"n\":\"docno\",\"v\":\"INV/00001\""), std::string::npos) << loaded;
    EXPECT_TRUE(a.newKey) << "the load gives the session its next key";
    const fs::path session = shared.path() / "Zantro" / a.id;
    EXPECT_EQ(platform::ReadFileBytes((session / "lines.txt").string()), "ink\r\npen\r\n");
    EXPECT_EQ(platform::ReadFileBytes((shared.path() / "DigiSign/sinv/lev1/INV_00001.txt").string()),
              "ink\r\npen\r\n");
    EXPECT_EQ(a.Column("select concat(username, ' ', status, ' ', documentname) from qodsigntrans"),
              std::vector<std::string>{"lev1 1 INV_00001.txt"});

    // The next call on the first host passes with the key the second gave, and finds the document sent.
    a.address = a.host.Address();
    const std::string again = a.Call("LoadData", load);
    EXPECT_NE(again.find("{\"n\":\"docno\",\"v\":\"INV/00001\""), std::string::npos) << again;
    EXPECT_EQ(a.Column("select concat(username, ' ', status, ' ', documentname) from qodsigntrans"),
              std::vector<std::string>{"lev1 1 INV_00001.txt"});

    // Nothing went into either host's current folder or program folder.
    EXPECT_EQ(hosttest::Listing(a.cwd.path().string()), std::vector<std::string>{});
    EXPECT_EQ(hosttest::Listing(secondCwd.path().string()), std::vector<std::string>{});
    EXPECT_EQ(hosttest::Listing(a.bed.Folder()), programA);
    EXPECT_EQ(hosttest::Listing(second.path().string()), programB);

    // Logout on the second host removes the session's files; the signature folder keeps the document.
    EXPECT_EQ(hostservertest::Call(b.Address(), "Login", "Logout", "<root " + a.Session() + "/>"),
              "{\"logout\":\"done\"}");
    EXPECT_FALSE(fs::exists(session));
    EXPECT_TRUE(fs::exists(shared.path() / "DigiSign/sinv/lev1/INV_00001.txt"));
    EXPECT_EQ(b.Stop(), 0);
}

}  // namespace hostsharedfilestest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_SHARED_FILES_CASES(Suite, key, kind) \
    QO_SERVER_CASES(Suite, key, kind, hostsharedfilestest, SessionFilesAreWhereEveryHostFindsThem)
