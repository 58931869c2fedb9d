/*
 * Routes trace and error lines to a trace file, an error-log file and an in-memory list. SetActive
 * decides where Msg leads: to WriteMsg while tracing is on, to KeepMsg while it is off. WriteMsg
 * and Log both frame a line with LogLine and append it through AppendToFile. A trace line that
 * cannot be written is reported through Log, so trouble with the trace file ends up in the error
 * log.
 */
#include "foundation/uDoDebug.h"

#include <exception>
#include <filesystem>

#include "foundation/FileHelpers.h"
#include "platform/Exception.h"

using namespace platform;
using foundation_files::AppendToFile;
using foundation_files::FsPath;

namespace {

// One line as the logs write it: CR LF at its end, an empty line in front of a ">>" line.
std::string LogLine(const std::string& s) {
    std::string line;
    // The 4 spare bytes are the two CR LF pairs that a ">>" line needs.
    line.reserve(s.size() + 4);
    if (s.rfind(">>", 0) == 0) line += "\r\n";
    line += s;
    line += "\r\n";
    return line;
}

// Folds only ASCII capitals and only in s, so word has to stay in lower case.
bool ContainsConnectInfo(const std::string& s) {
    static constexpr char word[] = "connectinfo";
    constexpr std::size_t n = sizeof word - 1;
    if (s.size() < n) return false;
    for (std::size_t i = 0; i + n <= s.size(); ++i) {
        std::size_t k = 0;
        while (k < n) {
            char c = s[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[k]) break;
            ++k;
        }
        if (k == n) return true;
    }
    return false;
}

}  // namespace

TDoDebug::TDoDebug() {
    // Binds Msg to the idle handler, so it can be called before tracing is ever switched on.
    SetActive(false);
    debugcomp.clear();
    Qop_logfname.clear();
    isservice = false;
    bWriteFlag = true;
    writelog = false;
}

TDoDebug::~TDoDebug() {
    tracefile.Clear();
}

void TDoDebug::SetActive(bool value) {
    fActive = value;
    if (filename.empty()) filename = "tracemsg.txt";
    // isservice is read here, so it has to be set before activation. A failed delete lands in ec
    // and is ignored.
    if (!isservice && value) {
        std::error_code ec;
        std::filesystem::remove(FsPath(filename), ec);
    }
    if (value) {
        Msg = [this](const std::string& message) { WriteMsg(message); };
        if (!isservice) WriteMsg(exedetails);
    } else {
        Msg = TKeep{this};
    }
}

void TDoDebug::WriteMsg(const std::string& s) {
    if (writelog) tracefile.Add(s);
    if (!bWriteFlag) return;
    if (ContainsConnectInfo(s)) return;
    int error = 0;
    std::string failure;
    try {
        error = AppendToFile(filename, LogLine(s));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (error == 0 && failure.empty()) return;
    // The trace never fails its caller: the problem goes to the error log, and a failing error log is
    // dropped.
    try {
        // The catch block above has already ended here, so a failing Log can raise; the second
        // line is then skipped.
        Log("Trace message " + s);
        Log(error != 0 ? "WriteMsg failed with error " + std::to_string(error)
                       : "Exception on WriteMsg " + failure);
    } catch (const std::exception&) {
    }
}

void TDoDebug::KeepMsg(const std::string& s) {
    if (writelog) tracefile.Add(s);
    if (!isservice && !debugcomp.empty()) tracefile.Add(s);
}

void TDoDebug::Log(const std::string& s) {
    if (isservice) return;
    if (writelog) tracefile.Add(s);
    if (Qop_logfname.empty()) return;
    if (int error = AppendToFile(Qop_logfname, LogLine(s))) {
        if (std::current_exception()) return;  // called while handling an error: that error goes on
        throw EInOutError(std::string("I/O error ") + std::to_string(error) + ": " + Qop_logfname);
    }
}
