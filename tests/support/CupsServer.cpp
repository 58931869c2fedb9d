/*
 * Runs a private cupsd on a loopback port, with its configuration, spool and logs in a fresh
 * temporary folder, and reads back the jobs its queues were given. Start builds the folder, spawns
 * the scheduler, waits until lpstat sees it and then adds the queues with lpadmin. The capture
 * backend leaves files in the folder's capture directory, and Jobs turns them into records. Stop
 * deletes the folder, so logs and jobs have to be read before it.
 */
#include "tests/support/CupsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

namespace {

// Binding to port 0 makes the kernel pick an unused port, which getsockname then reads. The socket
// is closed again so that cupsd can listen on that number.
int FreePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port for the print server");
    const int port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

void Write(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
    if (!f) throw std::runtime_error("cannot write " + p.string());
}

// A file that is missing gives an empty string, not an error, so Jobs and Log can read files that
// may not exist.
std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a command of the CUPS client tools; answers its exit status, its output in `out`.
int Run(const std::vector<std::string>& args, std::string* out = nullptr) {
    // Each argument stands in single quotes, so the shell passes blanks and dollar signs through
    // unchanged. An argument must not contain a single quote itself.
    std::string command;
    for (const std::string& a : args) command += "'" + a + "' ";
    // Error messages go into the same output, because the callers put that text into their
    // exceptions.
    command += "2>&1";
    FILE* f = ::popen(command.c_str(), "r");
    if (!f) return -1;
    char buf[4096];
    std::string text;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const int status = ::pclose(f);
    if (out) *out = text;
    // -1 stands for a command that did not exit normally, as it does for a failed popen. A tool
    // the shell cannot find gives the shell's own status, 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool CupsServer::Installed() {
    return ::access("/usr/sbin/cupsd", X_OK) == 0;
}

CupsServer::~CupsServer() {
    Stop();
}

void CupsServer::Start(bool queues) {
    char tmpl[] = "/tmp/qo_cups_XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("cannot make the print server's folder");
    // Set as soon as the folder exists, so that Stop, and with it the destructor, removes the
    // folder even when a later step throws. mkdtemp makes it with mode 0700, which the next line
    // widens.
    dir_ = tmpl;
    ::chmod(tmpl, 0755);
    const fs::path d(dir_);
    for (const char* sub : {"state", "cache", "spool", "tmp", "log", "bin", "bin/backend", "capture"})
        fs::create_directories(d / sub);
    ::chmod((d / "capture").c_str(), 0700);
    ::chmod((d / "spool").c_str(), 0710);
    // ServerBin will point at this bin folder, so cupsd looks here for all its helpers. The
    // installed ones are linked in, and only the backend folder is the tests' own.
    for (const char* link : {"filter", "daemon", "notifier", "cgi-bin", "monitor"})
        if (fs::exists(fs::path("/usr/lib/cups") / link))
            fs::create_symlink(fs::path("/usr/lib/cups") / link, d / "bin" / link);
    // A copy of the capture backend, without world-execute: it runs as the scheduler's own user.
    const fs::path backend = d / "bin/backend/capture";
    fs::copy_file(fs::path(QO_SOURCE_DIR) / "tests/support/cups_capture_backend", backend);
    ::chmod(backend.c_str(), 0700);

    const int port = FreePort();
    server_ = "127.0.0.1:" + std::to_string(port);
    // Started by root, cupsd keeps its default User and Group for its helpers. Under an ordinary
    // account it cannot change user, so the files name the current one.
    const bool root = ::geteuid() == 0;
    const group* gr = ::getgrgid(::getegid());
    const passwd* pw = ::getpwuid(::geteuid());
    const std::string groupName = gr ? gr->gr_name : "root";
    // Each path that cupsd writes to is moved into the private folder. DataDir alone stays with
    // the installation, as it holds the data files cupsd reads.
    std::string files = "ServerRoot " + dir_ + "\nStateDir " + dir_ + "/state\nCacheDir " + dir_ +
                        "/cache\nRequestRoot " + dir_ + "/spool\nTempDir " + dir_ + "/tmp\nPrintcap " + dir_ +
                        "/printcap\nAccessLog " + dir_ + "/log/access_log\nErrorLog " + dir_ +
                        "/log/error_log\nPageLog " + dir_ + "/log/page_log\nServerBin " + dir_ +
                        "/bin\nDataDir /usr/share/cups\nFileDevice No\nSystemGroup " + groupName + "\n";
    if (!root && pw) files += "User " + std::string(pw->pw_name) + "\nGroup " + groupName + "\n";
    Write(d / "cups-files.conf", files);
    Write(d / "cupsd.conf", "Listen 127.0.0.1:" + std::to_string(port) +
                                "\nBrowsing Off\nBrowseLocalProtocols none\nWebInterface No\nLogLevel warn\n"
                                "DefaultAuthType None\nServerAlias *\n"
                                "<Location />\n  Order allow,deny\n  Allow 127.0.0.1\n</Location>\n"
                                "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow 127.0.0.1\n"
                                "  </Limit>\n</Policy>\nDefaultPolicy default\n");

    // With -f the scheduler stays in the foreground. Without it cupsd would fork away, and pid_
    // would name a process that has already ended instead of the one Stop must signal.
    const std::vector<std::string> args = {"/usr/sbin/cupsd",    "-f", "-c",
                                           dir_ + "/cupsd.conf", "-s", dir_ + "/cups-files.conf"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = dir_ + "/log/cupsd.out";
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open above: stderr is made a copy of stdout, which by then is the output
    // file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = ::posix_spawn(&pid_, args[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // The value of pid_ is not defined after a failed spawn, and Stop would signal whatever it
        // held.
        pid_ = -1;
        throw std::runtime_error("cupsd cannot be started");
    }
    std::string status;
    // A successful spawn only says that the process exists, so lpstat is asked every 100 ms, for
    // about 10 seconds, until the scheduler answers.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        if (Run({"lpstat", "-h", server_, "-r"}, &status) == 0 &&
            status.find("is running") != std::string::npos && status.find("not running") == std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Cleared so that the text of a failed try is not taken for success by the check after the
        // loop.
        status.clear();
    }
    if (status.find("is running") == std::string::npos) {
        // Both logs are read before Stop, which deletes the folder they are in.
        const std::string log = Read(d / "log/error_log") + Read(output);
        Stop();
        throw std::runtime_error("the CUPS scheduler did not start: " + log);
    }
    if (!queues) return;
    // The device "capture:/qo-text" selects the backend file named capture, and the raw model
    // hands it the job's bytes unfiltered. After -p, the option -E enables the queue and lets it
    // accept jobs.
    for (const char* queue : {"qo-text", "qo-pdf"}) {
        std::string out;
        if (Run({"lpadmin", "-h", server_, "-p", queue, "-E", "-v", std::string("capture:/") + queue, "-m",
                 "raw"},
                &out) != 0)
            throw std::runtime_error(std::string("lpadmin cannot add ") + queue + ": " + out);
    }
}

// Uses the same backend, but with a PPD instead of the raw model, so the job's options and
// filtering follow that file. Start must have run, since it sets the server address.
void CupsServer::AddQueue(const std::string& name, const std::string& ppdPath) {
    std::string out;
    if (Run({"lpadmin", "-h", server_, "-p", name, "-E", "-v", "capture:/" + name, "-P", ppdPath}, &out) != 0)
        throw std::runtime_error("lpadmin cannot add " + name + ": " + out);
}

// The process and the folder are tested separately, so this works after a Start that failed
// halfway and when called twice. The wait comes before the removal because a scheduler that is
// still running would go on writing to the folder.
void CupsServer::Stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::error_code ec;
        // The error_code form does not throw on a failed removal, which matters because the
        // destructor comes through here.
        fs::remove_all(dir_, ec);
        dir_.clear();
    }
}

std::string CupsServer::Log() const {
    return Read(fs::path(dir_) / "log/error_log") + Read(fs::path(dir_) / "log/access_log");
}

// Each .data file in the capture folder is one job, and the files with the same stem hold its
// title, copies and options. A folder that cannot be opened gives an empty list.
std::vector<CupsServer::Job> CupsServer::Jobs() const {
    std::vector<Job> jobs;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(dir_) / "capture", ec)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() != ".data") continue;
        const std::string stem = e.path().stem().string();
        // Cut at the last dash, since queue names contain dashes too: "qo-text-12" is job "12" of
        // queue "qo-text".
        const size_t dash = stem.rfind('-');
        Job j;
        j.queue = stem.substr(0, dash);
        j.id = stem.substr(dash + 1);
        j.title = Read(e.path().parent_path() / (stem + ".title"));
        j.bytes = Read(e.path());
        j.copies = Read(e.path().parent_path() / (stem + ".copies"));
        j.options = Read(e.path().parent_path() / (stem + ".options"));
        jobs.push_back(std::move(j));
    }
    // The comparison is textual, so job "10" of a queue comes before its job "9".
    std::sort(jobs.begin(), jobs.end(),
              [](const Job& a, const Job& b) { return a.queue + a.id < b.queue + b.id; });
    return jobs;
}

// Running out of time is not an error: the jobs found so far are answered, which may be fewer than
// n, so the caller has to check the count.
std::vector<CupsServer::Job> CupsServer::WaitForJobs(size_t n) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<Job> jobs = Jobs();
    while (jobs.size() < n && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        jobs = Jobs();
    }
    return jobs;
}

}  // namespace testsupport
