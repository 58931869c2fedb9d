#pragma once
// One deployment of the road on one test server, kept for the whole scenario: an empty schema
// (PostgreSQL) or database (MariaDB); the service host's program folder with the connection registry; the
// installer's working folder with one connection on the same schema and the fake Git host serving the
// road's sample repository; the SMTP sink; and the service host once started. The road's steps are
// templates over the deployment type and use these members by name (plain types; members are only ever
// added at the end).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "tests/support/ChildServer.h"
#include "tests/support/TestServers.h"

class FakeGitHostProcess;
namespace dbmtest {
class TestDb;
}
namespace testsupport {
class SmtpSink;
}

namespace road {

class Deployment {
public:
    // Makes the empty schema, both folders, the repository copy the Git host serves and the SMTP sink;
    // `kind` is "postgre" or "mariadb". The service host is not started.
    Deployment(const testsupport::ServerSettings& server, const std::string& kind);
    ~Deployment();
    Deployment(const Deployment&) = delete;
    Deployment& operator=(const Deployment&) = delete;

    std::string kind;                    // "postgre" or "mariadb"
    testsupport::ServerSettings server;  // the test server
    std::string project = "app1";        // the connection name: a request's qopapp, the installer's app
    std::string schema;                  // the schema (PostgreSQL) or database (MariaDB) name
    std::string folder;                  // the service host's program folder (--folder)
    std::string work;                    // the installer's working folder
    std::string repo;                    // the repository folder the fake Git host serves
    std::string output;                  // the test's output folder (kept after the run: page images)
    std::string user = "ann";            // the road's user (group SALES, roles r1,r2), made by AddUser
    std::string password = "secret";     // the user's password in clear; a login sends its MD5Hex
    std::string address;                 // "127.0.0.1:PORT" of the running service host; empty when stopped
    int mailPort = 0;                    // the SMTP sink's port on 127.0.0.1
    std::string hostLog;                 // the service host's error output (file)

    // A connection on the schema (search path / current database set), outside the service host.
    db::IDbConnection& admin();
    // The first value of the first row of `sql`, "<none>" for no row or NULL.
    std::string One(const std::string& sql);
    // The rows of `sql`, each as its values joined by "|".
    std::vector<std::string> Rows(const std::string& sql);
    // The mails the SMTP sink has stored, oldest first, with their envelope header lines.
    std::vector<std::string> Mails() const;

    // Starts the service host on `folder` (a free port; its error output to hostLog), with `env` added to
    // its environment; sets `address`. Throws std::runtime_error when it does not start.
    void StartHost(const std::vector<std::pair<std::string, std::string>>& env = {});
    // Stops it with SIGTERM and waits; its exit status (-1 when it was not running). Clears `address`.
    int StopHost();
    // The built console's run in `work` with `input` as its whole console input: exit code and output.
    std::pair<int, std::string> Console(const std::string& input,
                                        const std::vector<std::string>& arguments = {});
    // `qo_service update-schema --folder folder --connection project` with the first user's password in a
    // file: exit code and console text.
    std::pair<int, std::string> UpdateSchema();
    // Adds a user who may log in (password `password`) in group `group` whose roles are `roles`.
    void AddUser(const std::string& name, const std::string& group = "SALES",
                 const std::string& roles = "r1,r2");

    // The service host process (a member so that steps may read Running()).
    testsupport::ChildServer host;
    // The SMTP sink as a step reads it: d.smtp.Port() (127.0.0.1) and d.smtp.Mails() (as Mails()).
    struct Sink {
        const Deployment* of = nullptr;
        int Port() const;
        std::vector<std::string> Mails() const;
    } smtp;

private:
    std::unique_ptr<dbmtest::TestDb> db_;
    std::unique_ptr<FakeGitHostProcess> git_;
    std::unique_ptr<testsupport::SmtpSink> smtp_;
    std::string root_;  // the deployment's temporary folder
};

}  // namespace road
