// The FTP tasks through the dispatcher: missing details, uploads and downloads with the delete flags, a
// missing local file, remote file delete and folder create, ":" references for paths and the password,
// failures as logged answers, the client's settings, and one run over explicit TLS. The server is
// pyftpdlib on 127.0.0.1 over a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "tests/actions/TransferTestSupport.h"
#include "tests/foundation/TempFolder.h"
#include "tests/support/TransferPeers.h"

namespace fs = std::filesystem;
using transfertest::ScopedEnv;
using transfertest::TaskRunner;

namespace {

// The one answer for all incomplete details, whichever task was asked and whichever detail is
// absent.
const std::string kMissing = "Provided FTP Details not correct... Please check and try again...";

// The value goes in unescaped, so one that holds "<" or "&" would change the markup around it.
std::string Param(const std::string& name, const std::string& value) {
    return "<" + name + ">" + value + "</" + name + ">";
}

struct MissingCase {
    const char* task;
    std::string params;
};

// Address and user without a password, so that each case can give a good one, a bad one or none.
// It must stay above the table below, which uses it while the file's constants are initialised in
// order.
const std::string kLogin = Param("ftpaddress", "127.0.0.1") + Param("username", "tester");

// Each row has one detail absent or unusable: no address, no Load, no target path, an unreadable
// path, an unknown password variable, no file name, no password, no remote folder, and again no
// address. The space at the end of "ftp upload/download " belongs to the task's name.
const MissingCase kMissingCases[] = {
    {"ftp upload/download ", Param("username", "u") + Param("password", "p") + Param("sfilepath", "a") +
                                 Param("tfilepath", "b") + Param("Load", "upload")},
    {"ftp import/export",
     kLogin + Param("password", "p") + Param("sfilepath", "a") + Param("tfilepath", "b")},
    {"ftp import/export",
     kLogin + Param("password", "p") + Param("sfilepath", "a") + Param("Load", "upload")},
    // a path with a drive letter is read through GetParamValue and is no variable
    {"ftp import/export", kLogin + Param("password", "p") + Param("sfilepath", "C:\\data\\a.txt") +
                              Param("tfilepath", "b") + Param("Load", "upload")},
    // a password reference to a variable that does not exist
    {"ftp import/export", kLogin + Param("password", ":nosuchvar") + Param("sfilepath", "a") +
                              Param("tfilepath", "b") + Param("Load", "upload")},
    {"ftp file delete", kLogin + Param("password", "p") + Param("sfilepath", "out/")},
    {"ftp file delete", kLogin + Param("sfilepath", "out/") + Param("filename", "a.txt")},
    {"ftp folder create", kLogin + Param("password", "p") + Param("foldername", "x")},
    {"ftp folder create",
     Param("username", "u") + Param("password", "p") + Param("sfilepath", "out") + Param("foldername", "x")},
};

class MissingDetails : public testing::TestWithParam<MissingCase> {};

// The text must come back as the answer and also reach the user as a message. Messages puts a
// comma after each entry, hence the one added here.
TEST_P(MissingDetails, AreAnsweredAndShownAsAMessage) {
    TaskRunner r;
    EXPECT_EQ(r.Run(GetParam().task, GetParam().params), kMissing);
    EXPECT_EQ(r.Messages(), kMissing + ",");
    EXPECT_EQ(r.e().ftp, nullptr);  // no FTP work was done
}

INSTANTIATE_TEST_SUITE_P(Table, MissingDetails, testing::ValuesIn(kMissingCases));

TEST(FtpSettings, TimeOutAndCaFileComeFromTheSettings) {
    {
        // These are the defaults, so the block passes only where the two variables are not already
        // set in the environment of the run.
        TaskRunner r;
        EXPECT_EQ(r.e().FtpClient().Settings().TimeoutMs, 30000);
        EXPECT_EQ(r.e().FtpClient().Settings().CAFile, "");
        EXPECT_EQ(r.e().FtpClient().Settings().Port, 21);
    }
    // The variable counts seconds and the setting milliseconds, so 7 becomes 7000. Both variables
    // are declared before the runner and so outlast it.
    ScopedEnv timeout("QO_FTP_TIMEOUT", "7");
    ScopedEnv ca("QO_FTP_CA_FILE", "/etc/qo/ftp-ca.pem");
    TaskRunner r;
    EXPECT_EQ(r.e().FtpClient().Settings().TimeoutMs, 7000);
    EXPECT_EQ(r.e().FtpClient().Settings().CAFile, "/etc/qo/ftp-ca.pem");
}

// A server over the "served" folder and one engine that all tasks of a test share. Local files lie
// beside that folder, not in it, so a file found there can only have come through the server or
// from the test itself. The folder is declared first because members are destroyed in reverse: the
// engine and the server go before the files they use.
class FtpTasks : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(served() / "out");
        testsupport::FtpServerOptions options;
        options.root = served().string();
        server_ = std::make_unique<testsupport::FtpServer>(options);
        // The server reports its own port, so the client is pointed at it before any task runs.
        // The tasks must keep using this same client, or they would go to port 21.
        r_.e().FtpClient().Settings().Port = server_->Port();
        r_.e().CoreParser->RegisterVar("ftppwd", 'c', "secret");
    }
    fs::path served() const { return dir_.path() / "served"; }
    std::string local(const std::string& name) const { return dir_ / name; }
    // The parameters of "ftp upload/download ".
    std::string Job(const std::string& load, const std::string& source, const std::string& target,
                    const std::string& del, const std::string& password = ":ftppwd") const {
        // The default password is the reference ":ftppwd", so most jobs also test the variable
        // lookup. The delete element is written even when its value is empty.
        return kLogin + Param("password", password) + Param("sfilepath", source) +
               Param("tfilepath", target) + Param("Load", load) + Param("delete", del);
    }

    TempFolder dir_;
    std::unique_ptr<testsupport::FtpServer> server_;
    TaskRunner r_;
};

// The source is the local file for an upload and the remote one for a download.
struct TransferCase {
    const char* load;
    const char* del;
    bool sourceDeleted;
};

// Load is matched in any letter case, but the delete flag works only as exactly "True": "true",
// "yes" and an empty value leave the source in place.
TEST_F(FtpTasks, UploadsAndDownloadsWithTheDeleteFlags) {
    const TransferCase uploads[] = {
        {"upload", "True", true}, {"UPLOAD", "true", false}, {"Upload", "", false}};
    for (const TransferCase& c : uploads) {
        // Written again in each pass because the first row deletes it. The bytes hold a line break
        // and a zero, which a text mode transfer or a C string would alter; the length 6 is given
        // because the constructor would otherwise stop at the zero.
        WriteBytes(local("up.bin"), std::string("a\r\nb\0c", 6));
        EXPECT_EQ(r_.Run("ftp upload/download ", Job(c.load, local("up.bin"), "out/up.bin", c.del)),
                  "File uploaded successfully")
            << c.load;
        EXPECT_EQ(ReadBytes((served() / "out" / "up.bin").string()), std::string("a\r\nb\0c", 6));
        EXPECT_EQ(fs::exists(local("up.bin")), !c.sourceDeleted) << c.del;
    }
    const TransferCase downloads[] = {{"download", "yes", false}, {"DownLoad", "True", true}};
    for (const TransferCase& c : downloads) {
        WriteBytes((served() / "out" / "down.bin").string(), "remote bytes");
        // For a download the two paths change roles: the source is the remote path and the target
        // the local one.
        EXPECT_EQ(r_.Run("ftp import/export", Job(c.load, "out/down.bin", local("down.bin"), c.del)),
                  "File downloaded successfully")
            << c.load;
        EXPECT_EQ(ReadBytes(local("down.bin")), "remote bytes");
        EXPECT_EQ(fs::exists(served() / "out" / "down.bin"), !c.sourceDeleted) << c.del;
    }
    // The runner collects messages over the whole test, so all five transfers show up here in the
    // order they ran.
    EXPECT_EQ(r_.Messages(),
              "File uploaded successfully,File uploaded successfully,File uploaded successfully,"
              "File downloaded successfully,File downloaded successfully,");
    // Load is present but names neither direction. This does not count as missing details: the
    // answer is empty.
    EXPECT_EQ(r_.Run("ftp import/export", Job("sync", local("up.bin"), "out/x.bin", "")),
              "");  // no direction
    EXPECT_FALSE(r_.InAnyLine("secret"));
}

// The delete flag is set as well, to show that the task ends with the answer when there is no
// source to send or remove.
TEST_F(FtpTasks, AMissingLocalFileIsAnsweredAndNothingIsSent) {
    const std::string missing = local("missing.bin");
    EXPECT_EQ(r_.Run("ftp upload/download ", Job("upload", missing, "out/missing.bin", "True")),
              "Local file not found : " + missing);
    EXPECT_EQ(r_.Messages(), "Local file not found : " + missing + ",");
    EXPECT_TRUE(r_.Logged("\\uDoCoreAction\\FileOut - Local file not found : " + missing));
    EXPECT_FALSE(fs::exists(served() / "out" / "missing.bin"));
}

// ":t1.src" is read as variable "src" of task "t1": OnGetparser is asked for "t1" and the path
// comes from the parser it returns. Here that is the engine's own parser, which is enough to show
// the route; any other task name gets null.
TEST_F(FtpTasks, PathsMayComeFromAnEarlierTasksParser) {
    TSorvoEVAL* parser = r_.e().CoreParser;
    parser->RegisterVar("src", 'c', local("from-task.bin"));
    r_.e().OnGetparser = [parser](const std::string& task) { return task == "t1" ? parser : nullptr; };
    WriteBytes(local("from-task.bin"), "x");
    EXPECT_EQ(r_.Run("ftp import/export", Job("upload", ":t1.src", "out/from-task.bin", "")),
              "File uploaded successfully");
    EXPECT_EQ(ReadBytes((served() / "out" / "from-task.bin").string()), "x");
}

TEST_F(FtpTasks, DeletesARemoteFileJoinedWithoutASeparator) {
    WriteBytes((served() / "out" / "a.txt").string(), "a");
    const std::string login = kLogin + Param("password", "secret");
    // "out" + "a.txt" names "outa.txt", which is not there
    const std::string answer =
        r_.Run("ftp file delete", login + Param("sfilepath", "out") + Param("filename", "a.txt"));
    // The wording of this failure is not fixed here. It only has to be non-empty, and the same
    // text must then appear as the message and in the log.
    EXPECT_NE(answer, "");
    EXPECT_EQ(r_.Messages(), answer + ",");
    EXPECT_TRUE(r_.Logged("\\uDoCoreAction\\doftpfiledel - " + answer));
    EXPECT_TRUE(fs::exists(served() / "out" / "a.txt"));

    // With the slash the joined name is "out/a.txt", which exists. Success is an empty answer,
    // unlike the transfers, which answer with a text.
    EXPECT_EQ(r_.Run("ftp file delete", login + Param("sfilepath", "out/") + Param("filename", "a.txt")), "");
    EXPECT_FALSE(fs::exists(served() / "out" / "a.txt"));
    EXPECT_EQ(r_.Messages(), answer + ",");  // an empty answer adds no message
}

// Unlike the file delete, this task needs no slash after the remote folder: "out" and "2026" give
// "out/2026". A parent that does not exist makes it fail with a logged text.
TEST_F(FtpTasks, CreatesAFolderInsideTheRemoteFolder) {
    const std::string login = kLogin + Param("password", ":ftppwd");
    EXPECT_EQ(r_.Run("ftp folder create", login + Param("sfilepath", "out") + Param("foldername", "2026")),
              "");
    EXPECT_TRUE(fs::is_directory(served() / "out" / "2026"));
    const std::string answer =
        r_.Run("ftp folder create", login + Param("sfilepath", "nowhere") + Param("foldername", "2026"));
    EXPECT_NE(answer, "");
    EXPECT_TRUE(r_.Logged("\\uDoCoreAction\\doftpfoldercreate - " + answer));
    EXPECT_FALSE(r_.InAnyLine("secret"));
}

// The password is given as plain text, not as a reference, and still must not appear in any line
// the runner recorded.
TEST_F(FtpTasks, AWrongPasswordIsAnsweredAndNeverWritten) {
    WriteBytes(local("up.bin"), "x");
    const std::string answer =
        r_.Run("ftp upload/download ", Job("upload", local("up.bin"), "out/up.bin", "True", "Wr0ngPass"));
    EXPECT_NE(answer, "File uploaded successfully");
    EXPECT_TRUE(r_.Logged("\\uDoCoreAction\\FileOut - " + answer));
    EXPECT_TRUE(fs::exists(local("up.bin")));  // a failed upload deletes nothing
    EXPECT_FALSE(r_.InAnyLine("Wr0ngPass"));
    // This job goes back to the valid default password and fails because the remote file is not
    // there, so a failed download is seen to be logged under FileIn as uploads are under FileOut.
    const std::string download =
        r_.Run("ftp import/export", Job("download", "out/none.bin", local("none.bin"), ""));
    EXPECT_TRUE(r_.Logged("\\uDoCoreAction\\FileIn - " + download));
}

// The parameters are those of a plain upload, without any TLS field; the CA file comes from the
// environment alone. Leaving out the delete element altogether is accepted too.
TEST(FtpTasksTls, TransferOverExplicitTlsWithTheCaFileSetting) {
    if (!testsupport::TlsFtpServer::Available()) GTEST_SKIP() << "python3-openssl is not installed";
    TempFolder dir;
    const testsupport::TlsFtpServer tls(dir.path().string());
    // The server's own certificate serves as the CA file. It has to be set before the runner is
    // made, so that the client's settings can pick it up.
    ScopedEnv ca("QO_FTP_CA_FILE", tls.cert);
    TaskRunner r;
    r.e().FtpClient().Settings().Port = tls.server->Port();
    WriteBytes(dir / "tls.bin", "sealed");
    EXPECT_EQ(r.Run("ftp upload/download ", kLogin + Param("password", "secret") +
                                                Param("sfilepath", dir / "tls.bin") +
                                                Param("tfilepath", "tls.bin") + Param("Load", "upload")),
              "File uploaded successfully");
    EXPECT_EQ(ReadBytes(tls.served + "/tls.bin"), "sealed");
}

}  // namespace
