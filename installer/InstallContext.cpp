// The installer run's context, console writers and the small lookups and text helpers.
#include "installer/InstallContext.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

#include "foundation/uQoLog.h"
#include "installer/uConfig.h"
#include "installer/uDbConnect.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Regex.h"
#include "platform/Strings.h"
#include "platform/Xml.h"

using namespace platform;

namespace {

// The console a test put in place of the process console (null: the process console).
TConsole* g_console = nullptr;

// Looks a name up without regard to case and returns the first match. The list is taken by
// reference because the hook fills the context's own list, which the loop then searches; a failed
// listing still lets the loop run over whatever the list holds.
std::string FindInList(std::vector<std::string>& list, const std::function<bool()>& fetch,
                       const std::string& name, bool* listingFailed) {
    // The order matters: a filled list is used without calling the hook, a missing hook counts as
    // answered, and only an empty list with a hook set asks the host.
    const bool answered = !list.empty() || !fetch || fetch();
    if (listingFailed) *listingFailed = !answered;
    const std::string wanted = LowerCase(name);
    for (const std::string& entry : list)
        if (LowerCase(entry) == wanted) return entry;
    return std::string();
}

}  // namespace

// Constructor and destructor are defined here and not in the header, where TDbConnect is only
// declared: the unique_ptr member needs the complete type to delete it.
TInstallContext::TInstallContext() = default;

TInstallContext::~TInstallContext() {
    // Members are destroyed only after this body ends, so without the explicit reset the link
    // would outlive the session released on the next line.
    DbLink.reset();  // its dataset stands on the session
    ReleaseProgramSession(*this);
}

std::string WorkingFile(const TInstallContext& Context, const std::string& name) {
    const std::string folder = Context.WorkingFolder.empty() ? CurrentDir() : Context.WorkingFolder;
    return IncludeTrailingPathDelimiter(folder) + name;
}

int DbCommandTimeoutSeconds() {
    const char* text = std::getenv("QO_DB_COMMAND_TIMEOUT");
    if (!text || !*text) return 600;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    // The whole text must be a number from 0 to 86400 (one day). "30s" stops at the "s", "-1" is
    // below the range, and an overflowing number comes back from strtol as a limit value outside
    // it, so all three give 600.
    return *end == '\0' && seconds >= 0 && seconds <= 86400 ? static_cast<int>(seconds) : 600;
}

bool LockWorkingFolder(TInstallContext& Context) {
    // One lock serves the whole process: once it is held, later calls return true without looking
    // at the folder. A second open and flock here would conflict with the process's own lock,
    // since flock belongs to the open file.
    static int held = -1;
    if (held >= 0) return true;
    const std::string path = WorkingFile(Context, ".qoinstall.lock");
    // The file is not truncated on opening, because another installer may hold it and its process
    // id is read below. O_CLOEXEC keeps programs started later from inheriting the descriptor and
    // with it the lock; O_NOFOLLOW refuses a symbolic link in place of the file.
    const int fd = ::open(NativePath(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        ReportCommandError(
            Context, "Cannot open the lock file " + path + ": " + std::generic_category().message(errno));
        return false;
    }
    // LOCK_NB makes a taken lock fail at once instead of waiting for the other process to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        std::string pid(32, '\0');
        const ssize_t n = ::pread(fd, pid.data(), pid.size(), 0);
        // An empty or unreadable file leaves the id empty; the message is still printed, with
        // nothing after "process".
        pid.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        ::close(fd);
        const std::string folder = ExcludeTrailingPathDelimiter(
            Context.WorkingFolder.empty() ? CurrentDir() : Context.WorkingFolder);
        WriteTextLine();
        ReportCommandError(Context,
                           "Another installer is working in " + folder + " (process " + Trim(pid) + ")");
        return false;
    }
    const std::string pid = std::to_string(::getpid()) + "\n";
    // Cutting the file first removes an earlier, longer id: writing "99\n" over "12345\n" would
    // otherwise leave "99\n45\n".
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // the lock holds without the id; only the message of a second installer misses it
    }
    held = fd;  // closed by the end of the process, which releases the lock
    return true;
}

// ---------------------------------------------------------------- the run's outcome

void MarkRunFailed(TInstallContext& Context) {
    Context.Failed = true;
}

bool RunFailed(const TInstallContext& Context) {
    return Context.Failed;
}

void ResetRunOutcome(TInstallContext& Context) {
    Context.Failed = false;
}

int RunExitStatus(const TInstallContext& Context) {
    return Context.Failed ? 1 : 0;
}

void ReportCommandError(TInstallContext& Context, const std::string& text) {
    // Marked before anything is written, so the run counts as failed even if the console write
    // throws.
    MarkRunFailed(Context);
    InstallerConsole().WriteColored("Error: " + text, clError);
    InstallerConsole().WriteLine();
    try {
        WriteInstallerLog("Error : " + text);
    } catch (...) {
        // a log that cannot be written does not hide the error
    }
}

// ---------------------------------------------------------------- console

TConsole& InstallerConsole() {
    return g_console ? *g_console : Console();
}

void SetInstallerConsole(TConsole* console) {
    // Only the pointer is kept: the caller owns the console and must keep it alive until another
    // one, or nullptr, is set.
    g_console = console;
}

void WriteColoredLine(const std::string& text, int color) {
    InstallerConsole().WriteColored("  " + text, color);
    InstallerConsole().WriteLine();
}

void WriteColored(const std::string& text, int color) {
    InstallerConsole().WriteColored(text, color);
}

void WriteText(const std::string& text) {
    InstallerConsole().Write(text);
}

void WriteTextLine(const std::string& text) {
    InstallerConsole().WriteLine(text);
}

namespace {

// std::exit does not unwind the stack, so destructors of local objects in the callers do not run;
// what must reach the log or the console is flushed first. A log failure is swallowed so that the
// exit code still stands.
[[noreturn]] void EndInstaller(int code) {
    try {
        FlushInstallerLog();
    } catch (...) {
    }
    std::cout.flush();
    std::fflush(stdout);
    std::exit(code);
}

}  // namespace

std::string ReadConsoleLine() {
    std::string line;
    // Nothing has been printed at this point, so `reported` is false and the message is left to
    // whoever catches it.
    if (!InstallerConsole().ReadLine(line)) throw TEndOfInput{"the console input ended", false};
    return line;
}

std::string ReadAnswer(TInstallContext& Context, const std::string& what) {
    std::string line;
    // An empty line is an answer too and is returned as it is; only the end of input goes on to
    // the failure below.
    if (InstallerConsole().ReadLine(line)) return line;
    const std::string text = "No answer: " + what + " not done";
    WriteTextLine();
    ReportCommandError(Context, text);
    // ReportCommandError has already shown the text and marked the run, so `reported` is true and
    // the catcher need not print it again.
    throw TEndOfInput{text, true};
}

std::string ReadConsoleSecret() {
    std::string text;
    if (!InstallerConsole().ReadMasked(text)) throw TEndOfInput{"the console input ended", false};
    return text;
}

void WaitForEnter() {
    WriteTextLine("Press Enter to go on.");
    std::string discarded;
    InstallerConsole().ReadLine(discarded);
}

std::string PromptAndReadLine() {
    WriteTextLine();
    WriteText("VuVurizuruv> ");
    return ReadConsoleLine();
}

void AbortInstaller() {
    EndInstaller(1);
}

// ---------------------------------------------------------------- lookups and text helpers

std::string FindPluginName(TInstallContext& Context, const std::string& name, bool* listingFailed) {
    // The fetched names stay in the context for later lookups; while the list is empty, each
    // lookup calls the hook again.
    return FindInList(Context.PluginList, Context.FetchPluginList, name, listingFailed);
}

std::string FindReleaseName(TInstallContext& Context, const std::string& name, bool* listingFailed) {
    return FindInList(Context.ReleaseList, Context.FetchReleaseList, name, listingFailed);
}

std::string FindVersionName(TInstallContext& Context, const std::string& name, bool* listingFailed) {
    return FindInList(Context.VersionList, Context.FetchVersionList, name, listingFailed);
}

bool ConnectionExists(const TInstallContext& Context, const std::string& name) {
    const TXMLDocument doc = LoadWorkingRegistry(Context);
    // The document is tested for emptiness before its root is used.
    return !doc.IsEmpty() && !doc.DocumentElement().FindNode(name).IsNull();
}

// Needs two slashes after one trailing slash is dropped: "repo/contents/Plugins/" is cut to
// "repo/contents" and gives "contents", while "a/b" is cut to "a" and gives "".
std::string UrlParent(const std::string& URL) {
    std::string path = URL;
    if (!path.empty() && path.back() == '/') path.pop_back();
    size_t last = path.rfind('/');
    if (last == std::string::npos) return std::string();
    path.erase(last);  // the "/" goes with the cut
    last = path.rfind('/');
    if (last == std::string::npos) return std::string();
    return path.substr(last + 1);
}

// A pair of quotes with nothing inside also gives "", so the result does not tell it from a text
// that is not quoted.
std::string Unquote(const std::string& text) {
    static const TRegEx quoted("^\"([^\"]*)\"$");
    TMatch m = quoted.Match(text);
    if (!m.Success || m.Groups.size() < 2) return std::string();
    return m.Groups[1].Value;
}

std::string ShortenTextTo(const std::string& text, int n) {
    const int length = Utf8Length(text);
    if (n < 0 || length <= n) return text;
    // Utf8Copy counts from 1 and in characters, so no multi-byte character is split. With 100
    // characters and n = 90 it copies from character 11 to the end; the result has 93 characters,
    // as the dots come on top of n.
    return "..." + Utf8Copy(text, length - n + 1, n);
}

std::string ShortenText(const std::string& text) {
    return ShortenTextTo(text, 90);
}

std::vector<std::string> SplitItems(const std::string& text, char delimiter) {
    TStringList items;
    items.SetDelimiter(delimiter);
    items.SetQuoteChar('"');
    // Non-strict splitting is what makes blanks separate items even when the delimiter is another
    // character; strict splitting at "/" would keep "Version 11.3" as one item.
    items.SetStrictDelimiter(false);
    items.SetDelimitedText(text);
    std::vector<std::string> result;
    for (int i = 0; i < items.Count(); ++i) result.push_back(items[i]);
    return result;
}

// A missing item and an item that is itself empty look the same to the caller; check the size of
// the list where that matters.
std::string ItemAt(const std::vector<std::string>& items, std::size_t index) {
    return index < items.size() ? items[index] : std::string();
}
