#include "tests/road/RoadDeployment.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform/Files.h"
#include "platform/Hash.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/installer/FakeGitHostProcess.h"
#include "tests/servicehost/HostTestSupport.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/ProgramDriver.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/WorkingFolder.h"

namespace road {

namespace fs = std::filesystem;

namespace {

// The Git host's access token of the road.
constexpr const char* kToken = "road-token";

// The second release's invoice form: the first's with a header field "region" and the grid's item widened
// from 20 to 40 characters.
std::string SecondInvoiceForm(std::string form) {
    const std::string item = "<a1>item</a1><a2>Item</a2><a3>Character</a3><a4>20</a4>";
    const size_t at = form.find(item);
    if (at == std::string::npos) throw std::runtime_error("the road's invoice form has no item field of 20");
    form.replace(at, item.size(), "<a1>item</a1><a2>Item</a2><a3>Character</a3><a4>40</a4>");
    const size_t grid = form.find("<dc2 cat=\"dc\">");
    if (grid == std::string::npos) throw std::runtime_error("the road's invoice form has no grid DC");
    form.insert(grid,
                "<region cat=\"field\" dcno=\"1\"><a1>region</a1><a2>Region</a2><a3>Character</a3><a4>30</a4>"
                "<a5>0</a5><a6>Accept</a6><a7/><a9>True</a9><a15>True</a15><a12>True</a12></region>\n");
    return form;
}

// The repository the Git host serves: the road's releases (their scripts and page from the road's
// repository; their forms from the form fixtures: the customer form and the road's invoice, changed in the
// second release; the invoice lines' iview, the invoice's print format and report template) and the sample
// plugin of the installer's fixture repository.
void CopyRepository(const fs::path& to) {
    const fs::path fixtures = fs::path(QO_SOURCE_DIR) / "tests" / "fixtures";
    fs::create_directories(to);
    fs::copy(fixtures / "roadrepo", to, fs::copy_options::recursive);
    fs::copy(fixtures / "gitrepo" / "SamplePlugin", to / "SamplePlugin", fs::copy_options::recursive);
    const std::string invoice = platform::ReadFileBytes((fixtures / "road" / "sinv.xml").string());
    for (const char* kind : {"postgre", "mariadb"}) {
        const fs::path first = to / "Version 12.0" / "Release1" / "ZantroWeb" / "ZantroStructures" / kind;
        const fs::path second = to / "Version 12.0" / "Release2" / "ZantroWeb" / "ZantroStructures" / kind;
        fs::create_directories(first);
        fs::create_directories(second);
        fs::copy_file(fixtures / "forms" / "cust.xml", first / "cust.trn");
        platform::WriteFileBytes((first / "sinv.trn").string(), invoice);
        platform::WriteFileBytes((second / "sinv.trn").string(), SecondInvoiceForm(invoice));
        // The invoice lines' iview, the invoice's PDF print format and report template, under the names a
        // release gives them.
        fs::copy_file(fixtures / "road" / "sinvlines.xml", first / "sinvlines.ivw");
        fs::copy_file(fixtures / "road" / "roadslip.pdd", first / "sinv$roadslip.pdd");
        fs::copy_file(fixtures / "road" / "roadinvoice.fr3", first / "sinv$RoadInvoice$$pdf.fr3");
    }
}

}  // namespace

Deployment::Deployment(const testsupport::ServerSettings& s, const std::string& k) : kind(k), server(s) {
    static std::atomic<int> counter{0};
    root_ = (fs::temp_directory_path() /
             ("qo_road_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
                .string();
    fs::remove_all(root_);
    folder = root_ + "/program";
    work = root_ + "/work";
    repo = root_ + "/repo";
    hostLog = root_ + "/host.err";
    output = (fs::current_path() / ("road_" + kind)).string();
    fs::remove_all(output);
    fs::create_directories(output);
    fs::create_directories(folder);  // the host makes its session key folder in it
    CopyRepository(repo);

    db_ = std::make_unique<dbmtest::TestDb>(server, kind, testsupport::BaselineTables::None());
    schema = db_->name();
    const std::string scrambled = dbmtest::Scramble(server.password);
    WriteBytes((fs::path(folder) / "qoapps.xml").string(),
               "<connections>" +
                   dbmtest::RegistryEntry(project, db_->DbUser(), kind, db_->DbCon(), scrambled) +
                   "</connections>");
    WriteBytes((fs::path(folder) / "qoprops.xml").string(), "");
    // The password of the deployment's first user, as its operator gives it to the schema update.
    WriteBytes(root_ + "/admin.pw", "road-first-user\n");

    FakeGitHostProcess::Options git;
    git.root = repo;
    git.token = kToken;
    git_ = std::make_unique<FakeGitHostProcess>(git);
    testsupport::WorkingFolderLayout layout;
    layout.dir = work;
    layout.gitUrl = git_->ContentsUrl();
    layout.adminPassword = "road-admin";
    testsupport::WorkingFolderConnection c;
    c.name = project;
    c.kind = kind;
    c.dbcon = db_->DbCon();
    c.dbuser = db_->DbUser();
    c.password = server.password;
    c.accessToken = kToken;
    // Nothing of the road's repository is installed yet: the first install runs every release up to the one
    // named.
    c.currentVersion = "Version 12.0";
    c.currentRelease = "Release0";
    layout.connections.push_back(c);
    testsupport::WriteWorkingFolder(layout);

    smtp_ = std::make_unique<testsupport::SmtpSink>(root_ + "/mail", testsupport::SmtpSinkOptions{});
    mailPort = smtp_->Port();
    smtp.of = this;
}

Deployment::~Deployment() {
    StopHost();
    smtp_.reset();
    git_.reset();
    db_.reset();
    std::error_code ec;
    fs::remove_all(root_, ec);
}

db::IDbConnection& Deployment::admin() {
    return db_->admin();
}

std::string Deployment::One(const std::string& sql) {
    auto r = admin().QueryDirect(sql);
    return r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : std::string("<none>");
}

std::vector<std::string> Deployment::Rows(const std::string& sql) {
    auto r = admin().QueryDirect(sql);
    std::vector<std::string> out;
    for (int64_t i = 0; i < r->RowCount(); ++i) {
        std::string line;
        for (int col = 0; col < r->ColumnCount(); ++col)
            line += (col ? "|" : "") + std::string(r->Value(i, col));
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> Deployment::Mails() const {
    return smtp_->Mails();
}

int Deployment::Sink::Port() const {
    return of->mailPort;
}

std::vector<std::string> Deployment::Sink::Mails() const {
    return of->Mails();
}

void Deployment::StartHost(const std::vector<std::pair<std::string, std::string>>& env) {
    if (host.Running()) return;
    std::vector<std::string> args{"/usr/bin/env"};
    for (const auto& [name, value] : env) args.push_back(name + "=" + value);
    // The host's error output goes to its log file; the shell only redirects it.
    args.insert(args.end(), {"/bin/sh", "-c", "exec \"$0\" --folder \"$1\" --port 0 2>>\"$2\"",
                             hosttest::Program(), folder, hostLog});
    host.Start(args, "service host");
    address = host.Address();
}

int Deployment::StopHost() {
    address.clear();
    return host.Stop();
}

std::pair<int, std::string> Deployment::Console(const std::string& input,
                                                const std::vector<std::string>& arguments) {
    testsupport::ProgramOptions options;
    options.workingDir = work;
    options.arguments = arguments;
    options.timeout = std::chrono::seconds(240);
    const testsupport::ProgramRun run = testsupport::RunProgram(options, input);
    if (run.timedOut) return {-1, run.output + "\n(the console was killed after its time limit)"};
    return {run.exitCode, run.output};
}

std::pair<int, std::string> Deployment::UpdateSchema() {
    const auto [text, status] =
        hosttest::Shell("'" + hosttest::Program() + "' update-schema --folder '" + folder +
                        "' --connection " + project + " --admin-password-file '" + root_ + "/admin.pw' 2>&1");
    return {status, text};
}

void Deployment::AddUser(const std::string& name, const std::string& group, const std::string& roles) {
    const auto exec = [&](const std::string& sql) { admin().ExecuteDirect(sql); };
    exec("insert into qousers (username, password, actflag, pwdauth, isfirsttime) values ('" + name + "', '" +
         platform::MD5Hex(password) + "', 'T', 'T', 'F')");
    exec("insert into qouserlevelgroups (username, usergroup) values ('" + name + "', '" + group + "')");
    if (One("select count(*) from qousergroups where groupname = '" + group + "'") == "0")
        exec("insert into qousergroups (groupname, userroles) values ('" + group + "', '" + roles + "')");
}

}  // namespace road
