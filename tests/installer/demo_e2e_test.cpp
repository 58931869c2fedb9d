// The newcomer's first command: scripts/run --demo starts its own servers and the fake Git host, and the
// console in a demo working folder answers the listing and install commands at once; when the console
// ends, the walk brings the demo schema to the program's version, starts the service host and shows a
// login, a form load, a save and a load through curl, the iview of the saved lines as an HTML report and as
// JSON, and the invoice's two PDFs; at Enter everything is stopped and removed: no process of the run is
// left and none of its ports answers. What the README's demo section quotes of the output is what the run
// printed, but for what differs from run to run (ports, folders, ids, keys, times).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "platform/Strings.h"
#include "tests/installer/E2eSupport.h"

namespace {

using namespace e2e;

// Whether something accepts a connection on 127.0.0.1:port.
bool Answers(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return connected;
}

// The processes whose environment holds `entry` ("NAME=VALUE"), as "pid: command line".
std::vector<std::string> ProcessesWith(const std::string& entry) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    for (const auto& p : fs::directory_iterator("/proc")) {
        const std::string pid = p.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream env(p.path() / "environ", std::ios::binary);
        std::stringstream text;
        text << env.rdbuf();
        const std::string all = "\0" + text.str();
        if (all.find(std::string(1, '\0') + entry + std::string(1, '\0')) == std::string::npos) continue;
        std::ifstream cmd(p.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(cmd)), std::istreambuf_iterator<char>());
        std::replace(line.begin(), line.end(), '\0', ' ');
        found.push_back(pid + ": " + line);
    }
    return found;
}

// A line of the demo's output with what differs from run to run replaced: the demo folder, the build
// folder, ports and other long numbers, session ids and password digests, the demo password, times taken.
// The prompt's typed command (a terminal shows it; a pipe does not) is dropped. A number the README
// shortens to its first and last digits ("0043135680…0030") is a number as well.
std::string Normal(std::string line) {
    static const std::vector<std::pair<std::regex, std::string>> rules = {
        {std::regex("[0-9]+\xE2\x80\xA6[0-9]+"), "0"},
        {std::regex("qo-demo\\.[A-Za-z0-9]{6}"), "qo-demo.X"},
        {std::regex("(^|[ (])build[-a-z]*/"), "$1build/"},
        {std::regex("\\b[0-9a-f]{32}\\b"), "H32"},
        {std::regex("\\b[0-9a-f]{12}\\b"), "H12"},
        {std::regex("\"(total|dbtime)\":\"[0-9]+\""), "\"$1\":\"0\""},
        {std::regex("[0-9]{4,}"), "0"},
        {std::regex("^(VuVurizuruv> ).*"), "$1"},
    };
    for (const auto& [from, to] : rules) line = std::regex_replace(line, from, to);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // On a terminal the command typed at the prompt ends its line, so what the console prints after
        // the prompt starts a line of its own.
        if (line.rfind(kPrompt, 0) == 0) {
            lines.push_back(kPrompt);
            line = line.substr(std::string(kPrompt).size());
        }
        lines.push_back(line);
    }
    return lines;
}

// What the README writes for text it leaves out of a line.
constexpr const char* kElided = "\xE2\x80\xA6";  // "…"

// Whether a printed line is the README's quote of it: the same, or, where the quote leaves text out ("…"),
// beginning with the quote's text before the first "…", ending with its text after the last, and holding
// the pieces between in their order, none overlapping.
bool Quotes(const std::string& quote, const std::string& printed) {
    const std::vector<std::string> pieces = platform::SplitString(quote, kElided);
    if (pieces.size() == 1) return printed == quote;
    const std::string &first = pieces.front(), &last = pieces.back();
    if (printed.size() < first.size() + last.size() || printed.compare(0, first.size(), first) != 0 ||
        printed.compare(printed.size() - last.size(), last.size(), last) != 0)
        return false;
    size_t at = first.size();
    const size_t end = printed.size() - last.size();
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        at = printed.find(pieces[i], at);
        if (at == std::string::npos || at + pieces[i].size() > end) return false;
        at += pieces[i].size();
    }
    return true;
}

// The code blocks of README.md that follow a line "<!-- demo output -->", each cut at its lines "..."
// (what the README leaves out) into the runs of lines it quotes, each line whole or shortened by "…".
std::vector<std::vector<std::string>> ReadmeQuotes() {
    std::ifstream in(std::string(QO_SOURCE_DIR) + "/README.md");
    std::vector<std::vector<std::string>> quotes;
    bool marked = false, inBlock = false;
    std::vector<std::string> run;
    auto flush = [&] {
        while (!run.empty() && run.back().empty()) run.pop_back();
        size_t first = 0;
        while (first < run.size() && run[first].empty()) ++first;
        if (first < run.size()) quotes.emplace_back(run.begin() + static_cast<long>(first), run.end());
        run.clear();
    };
    for (std::string line; std::getline(in, line);) {
        if (line == "<!-- demo output -->") {
            marked = true;
            continue;
        }
        const bool code = line.rfind("    ", 0) == 0;
        if (marked && !inBlock && code) inBlock = true;
        if (inBlock && !code && !line.empty()) {
            flush();
            inBlock = marked = false;
        }
        if (!inBlock) continue;
        const std::string text = line.size() > 4 ? line.substr(4) : std::string();
        if (text.find_first_not_of(' ') != std::string::npos &&
            text.substr(text.find_first_not_of(' ')) == "...") {
            flush();
            continue;
        }
        run.push_back(text);
    }
    flush();
    return quotes;
}

TEST(DemoE2e, ListsInstallsWalksTheServiceHostAndCleansUp) {
    if (!std::filesystem::exists(testsupport::InstallerProgramPath()))
        GTEST_SKIP() << "the console program is not built";
    const std::string mark = "QO_DEMO_RUN=" + std::to_string(::getpid()) + "-" +
                             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    testsupport::ProgramOptions options;
    options.program = std::string(QO_SOURCE_DIR) + "/scripts/run";
    options.arguments = {"--demo", "--no-build"};
    options.env = {{"BUILD_DIR", testsupport::BuildDir()}, {"QO_DEMO_RUN", mark.substr(mark.find('=') + 1)}};
    options.timeout = std::chrono::seconds(400);
    // Started from a folder of its own, which the demo leaves as it was (as it leaves the clone it is
    // started from).
    const std::filesystem::path caller =
        std::filesystem::temp_directory_path() / ("qo_demo_caller_" + std::to_string(::getpid()));
    std::filesystem::remove_all(caller);
    std::filesystem::create_directories(caller);
    options.workingDir = caller.string();
    // The console's commands, then Enter at the walk's end.
    const auto run = testsupport::RunProgram(
        options, "list versions\nlist release 11.3\ninstall 11.3 Release2\nshow current release\nquit\n\n");
    const std::string& out = run.output;
    ASSERT_FALSE(run.timedOut) << out;
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(caller))
        left.push_back(entry.path().filename().string());
    std::filesystem::remove_all(caller);
    EXPECT_EQ(left, std::vector<std::string>{}) << "the demo wrote into the folder it was started from";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Demo working folder: (\\S+)\n"))) << out;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(m[1].str()).parent_path()))
        << "the demo folder is removed at the end";
    QO_FAIL_IF_SILENT(out.find("ZANTRO INSTALLER") == std::string::npos, "the console's entry");
    EXPECT_EQ(run.exitCode, 0) << out;
    EXPECT_NE(At(out, "Current active connection :demo\n"), std::string::npos) << out;
    EXPECT_NE(At(out, "\nAvailable Version are\n======================\n  -Version 11.3\n  -Version 11.4\n"),
              std::string::npos)
        << out;
    EXPECT_NE(
        At(out, "=================================\n  -Version 11.3/Release1\n  -Version 11.3/Release2\n"),
        std::string::npos)
        << out;
    QO_FAIL_IF_SILENT(out.find("Installing ") == std::string::npos, "the release installation commands");
    // The iview and form files of both releases are imported.
    EXPECT_NE(At(out, "   - custlist.ivw Structure imported Successfully...!\n"), std::string::npos) << out;
    EXPECT_NE(At(out, "   - stock.ivw Structure imported Successfully...!\n"), std::string::npos) << out;
    for (const char* form : {"cust", "inv", "po"})
        EXPECT_NE(At(out, std::string("   - ") + form + ".trn Structure imported Successfully...!\n"),
                  std::string::npos)
            << out;
    EXPECT_EQ(out.find(".trn not imported"), std::string::npos) << out;
    EXPECT_NE(At(out, "  -Version 11.3/Release1 installation completed without errors.\n"), std::string::npos)
        << out;
    EXPECT_NE(At(out, "  -Version 11.3/Release2 installation completed without errors.\n"), std::string::npos)
        << out;
    EXPECT_NE(At(out, "\nCurrent Version : Version 11.3\nCurrent Release   : Release2\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Connection Error."), std::string::npos) << out;

    // The walk: the schema brought up, then nothing left to do; a session; the form; a saved invoice whose
    // two lines load back.
    EXPECT_EQ(Count(out, "\n  Schema of demo is at version "), 2u) << out;
    EXPECT_NE(At(out,
                 "\n  Project version 10.2.0.2, program version 10.2.0.2\n  Schema of demo is at version "
                 "10.2.0.2\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(
        std::regex_search(out, std::regex("\n  \\{\"sessionid\":\"[0-9a-f]{32}\",\"appsessionkey\":\"")))
        << out;
    EXPECT_TRUE(std::regex_search(out, std::regex("\\*\\$\\*\\{\"data\":\\[\\{\"n\":\"DC1\",\"v\":\"1\"")))
        << out;
    ASSERT_TRUE(std::regex_search(
        out, m,
        std::regex(
            "\\{\"msg\":\"Sales Saved,recordid=([0-9]+)\"\\}\\]\\}\\*\\$\\*\\{\"result\":\\[\\{\"save\": "
            "\"success\"\\}\\]\\}\n")))
        << out;
    EXPECT_NE(At(out, "{\"n\":\"qop_recid1\",\"v\":\"" + m[1].str() + "\""), std::string::npos) << out;
    EXPECT_NE(At(out, "{\"n\":\"item\",\"v\":\"ink\",\"r\":\"2\""), std::string::npos) << out;
    EXPECT_EQ(out.find("\"error\""), std::string::npos) << out;

    // The iview's HTML report, as rows of cells, shows the invoice's lines, its subtotal and the grand total;
    // the JSON of the same page parses and holds its rows.
    EXPECT_NE(At(out,
                 "\n  A-1 | pen | 2 | 1.50 | 3.00\n  A-1 | ink | 5 | 2.00 | 10.00\n  Total A-1 |  | 7 |  | "
                 "13.00\n  Grand Total |  | 7 |  | 13.00\n"),
              std::string::npos)
        << out;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("output=\"json\"[^\n]*/soap/Iview\n  ([^\n]*)\n")))
        << out;
    const auto json = platform::TryParseJSON(m[1].str());
    ASSERT_TRUE(json && json->contains("data")) << m[1].str();
    // Both PDFs' text shows the invoice.
    EXPECT_NE(At(out, "/prints/roadslip.pdf -\n  Sales invoice\n\n  Number      A-1\n\n  Customer    Acme\n"),
              std::string::npos)
        << out;
    EXPECT_NE(At(out, "/prints/roadinvoice.pdf -\n  Invoice A-1\n  Customer Acme\n\n  Amount 13.00\n"),
              std::string::npos)
        << out;

    // Nothing of the run is left: no process that inherited its environment, no port it printed answers.
    EXPECT_EQ(ProcessesWith(mark), std::vector<std::string>{});
    std::vector<int> ports;
    for (const char* printed :
         {"PostgreSQL on 127\\.0\\.0\\.1:([0-9]+)", "MariaDB on 127\\.0\\.0\\.1:([0-9]+)",
          "repository: the sample repository on http://127\\.0\\.0\\.1:([0-9]+)",
          "\n  listening on 127\\.0\\.0\\.1:([0-9]+)"}) {
        std::smatch p;
        ASSERT_TRUE(std::regex_search(out, p, std::regex(printed))) << printed << "\n" << out;
        ports.push_back(std::stoi(p[1].str()));
    }
    for (int port : ports) EXPECT_FALSE(Answers(port)) << "port " << port;

    // The README quotes the run.
    std::vector<std::string> lines;
    for (const std::string& l : Lines(out)) lines.push_back(Normal(l));
    const auto quotes = ReadmeQuotes();
    ASSERT_GE(quotes.size(), 3u) << "the README's quoted demo output";
    size_t from = 0;
    for (const auto& quote : quotes) {
        std::vector<std::string> want;
        for (const std::string& l : quote) want.push_back(Normal(l));
        auto at = std::search(
            lines.begin() + static_cast<long>(from), lines.end(), want.begin(), want.end(),
            [](const std::string& printed, const std::string& quoted) { return Quotes(quoted, printed); });
        if (at == lines.end()) {
            // Where the quote matches longest, and its first line that differs.
            size_t best = 0, bestAt = from;
            for (size_t i = from; i < lines.size(); ++i) {
                size_t k = 0;
                while (k < want.size() && i + k < lines.size() && Quotes(want[k], lines[i + k])) ++k;
                if (k > best) best = k, bestAt = i;
            }
            const size_t next = bestAt + best;
            ADD_FAILURE() << "README quote line " << best + 1 << " of " << want.size()
                          << " differs:\nREADME: " << want[best]
                          << "\nrun:    " << (next < lines.size() ? lines[next] : "(end)") << "\n"
                          << out;
            break;
        }
        from = static_cast<size_t>(at - lines.begin()) + want.size();
    }
}

}  // namespace
