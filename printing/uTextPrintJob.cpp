/*
 * Chooses where a composed text print goes, keeps its command files current and hands the bytes to
 * CUPS as one raw job. NetworkBatch picks between the local and the network road and answers a
 * batch name; SendForBatch takes that name and reads PrinterDetails.txt again for host and share,
 * so the file must still be there between the two calls. Print and command files go through a
 * temporary neighbour and a rename.
 */
#include "printing/uTextPrintJob.h"

#include <cstdint>
#include <cstdlib>
#include <regex>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Printers.h"
#include "platform/Strings.h"

namespace textprint {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The temporary file lies beside its target, so the rename stays within one folder. The owner's
// address keeps two prints alive in one process from sharing a name.
std::string TempOf(const std::string& path, const void* owner) {
    return path + "." + std::to_string(reinterpret_cast<uintptr_t>(owner)) + ".tmp";
}

void RenameOver(const std::string& temp, const std::string& path) {
    // A failed rename removes the temporary file before raising, so no stray file is left in the
    // start folder.
    if (const platform::TMoveResult moved = platform::MoveFileReplace(temp, path); !moved) {
        platform::DeleteFile(temp);
        throw platform::Exception("Cannot write " + path + ": " + moved.Message);
    }
}

}  // namespace

bool IsNetworkName(const std::string& s) {
    static const std::regex name("[A-Za-z0-9._-]+");
    // The whole text must match: an empty name, a blank, a slash or "host:631" is refused.
    return std::regex_match(s, name);
}

std::string HandleLine(const std::string& line2, const std::string& name) {
    const std::string line = platform::LowerCase(line2);
    const size_t at = line.find("dpfile");
    // ".txt" is looked for from "dpfile" on, so an earlier one does not count. "TYPE C:\DPFILE.TXT
    // >LPT1" with name "a.txt" has at = 8 and txt = 14, cuts out 10 characters and gives "type
    // c:\a.txt >lpt1".
    const size_t txt = at == std::string::npos ? std::string::npos : line.find(".txt", at);
    if (txt == std::string::npos) return "type " + name + " >prn";
    return platform::StringReplace(line, line.substr(at, txt + 4 - at), name, platform::rfReplaceAll);
}

int SendLocal(const std::string& title, const std::string& bytes) {
    return platform::PrintBytes(
        platform::TPrintJob{platform::CupsServerSetting(), Env("QO_TEXT_PRINTER"), title, true}, bytes);
}

int SendNetwork(const std::string& host, const std::string& share, const std::string& title,
                const std::string& bytes) {
    const std::string port = Env("QO_NETWORK_PRINT_PORT").empty() ? "631" : Env("QO_NETWORK_PRINT_PORT");
    return platform::PrintBytes(platform::TPrintJob{host + ":" + port, share, title, true}, bytes);
}

std::string OutputFile(const std::string& startPath, bool service, const std::string& formName) {
    return platform::IncludeTrailingPathDelimiter(startPath) + (service ? formName + ".txt" : "dpfile.txt");
}

platform::TStringList CommandFile(const std::string& path) {
    platform::TStringList lines;
    lines.LoadFromFile(platform::NativePath(path));
    // Callers rewrite the line at index 1, so a shorter file is refused here, before anything is
    // written.
    if (lines.Count() < 2) throw platform::Exception("List index out of bounds (1)");
    return lines;
}

void WriteWhole(const std::string& path, const std::string& bytes, const void* owner) {
    platform::WriteFileBytes(TempOf(path, owner), bytes);
    RenameOver(TempOf(path, owner), path);
}

void SaveWhole(const platform::TStringList& lines, const std::string& path, const void* owner) {
    lines.SaveToFile(TempOf(path, owner));
    RenameOver(TempOf(path, owner), path);
}

std::string NetworkBatch(const std::string& startPath, const std::string& printFile,
                         const std::function<void(const std::string&)>& message, const void* owner) {
    // The folder is joined as it stands, so startPath must already end with its separator, unlike
    // in OutputFile.
    const std::string details = platform::NativePath(startPath + "PrinterDetails.txt");
    if (!platform::FileExists(details)) return "Handle.bat";
    platform::TStringList printer;
    printer.LoadFromFile(details);
    if (printer.Count() < 2) return "Handle.bat";
    // A host or share that is no plain name (it would reach another server or path) counts as none.
    if (!IsNetworkName(platform::Trim(printer[0]))) {
        message(
            "Please provide the computer name or the IP address where the printer is located in the file "
            "'PrinterDetails.txt'");
        // The empty answer means stop: SendForBatch would take it, like any name but
        // "HandleNetworkPrint.bat", for the local printer.
        return "";
    }
    if (!IsNetworkName(platform::Trim(printer[1]))) {
        message("Please provide the share name of the printer in the file ''PrinterDetails.txt'");
        return "";
    }
    platform::TStringList network = CommandFile(startPath + "HandleNetworkPrint.bat");
    network.SetStrings(1, "print /d:\\\\" + printer[0] + "\\" + printer[1] + " " + printFile);
    SaveWhole(network, platform::NativePath(startPath + "HandleNetworkPrint.bat"), owner);
    return "HandleNetworkPrint.bat";
}

int SendForBatch(const std::string& batch, const std::string& startPath, const std::string& title,
                 const std::string& bytes) {
    if (batch != "HandleNetworkPrint.bat") return SendLocal(title, bytes);
    platform::TStringList printer;
    printer.LoadFromFile(platform::NativePath(startPath + "PrinterDetails.txt"));
    return SendNetwork(platform::Trim(printer[0]), platform::Trim(printer[1]), title, bytes);
}

}  // namespace textprint
