// Printing a composed text: the print file "DPfile<n>.txt" in the start folder, line 2 of the command
// files Handle.bat / HandleNetworkPrint.bat rewritten for it (installations read them), and the bytes sent
// as one raw job to the local text printer or, with PrinterDetails.txt, to the named network printer.
#include <cstdint>
#include <random>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "printing/uDosObject.h"
#include "printing/uTextPrintJob.h"

using namespace platform;

namespace {

// A command file with at least two lines.
TStringList CommandFile(const std::string& path) {
    TStringList lines;
    lines.LoadFromFile(NativePath(path));
    if (lines.Count() < 2) throw Exception("List index out of bounds (1)");
    return lines;
}

// Files of a print are written whole, through a temporary file of this print renamed over them: two
// prints at once in one start folder never read a half-written file of the other.
std::string TempOf(const std::string& path, const void* print) {
    return path + "." + std::to_string(reinterpret_cast<uintptr_t>(print)) + ".tmp";
}

void RenameOver(const std::string& temp, const std::string& path) {
    if (const TMoveResult moved = MoveFileReplace(temp, path); !moved) {
        DeleteFile(temp);
        throw Exception("Cannot write " + path + ": " + moved.Message);
    }
}

void WriteWhole(const std::string& path, const std::string& bytes, const void* print) {
    WriteFileBytes(TempOf(path, print), bytes);
    RenameOver(TempOf(path, print), path);
}

void SaveWhole(const TStringList& lines, const std::string& path, const void* print) {
    lines.SaveToFile(TempOf(path, print));
    RenameOver(TempOf(path, print), path);
}

}  // namespace

std::string TDosObject::ModifyHandleFile(int RandomNo) {
    const std::string name = "DPfile" + std::to_string(RandomNo) + ".txt";
    const std::string full = StartPath + name;
    TStringList handle = CommandFile(StartPath + "Handle.bat");
    handle.SetStrings(1, textprint::HandleLine(handle[1], name));
    SaveWhole(handle, NativePath(StartPath + "Handle.bat"), this);
    const std::string details = NativePath(StartPath + "PrinterDetails.txt");
    if (!FileExists(details)) return "Handle.bat";
    TStringList printer;
    printer.LoadFromFile(details);
    if (printer.Count() < 2) return "Handle.bat";
    // A host or share that is no plain name (it would reach another server or path) counts as none.
    if (!textprint::IsNetworkName(Trim(printer[0]))) {
        Message(
            "Please provide the computer name or the IP address where the printer is located in the file "
            "'PrinterDetails.txt'");
        return "";
    }
    if (!textprint::IsNetworkName(Trim(printer[1]))) {
        Message("Please provide the share name of the printer in the file ''PrinterDetails.txt'");
        return "";
    }
    TStringList network = CommandFile(StartPath + "HandleNetworkPrint.bat");
    network.SetStrings(1, "print /d:\\\\" + printer[0] + "\\" + printer[1] + " " + full);
    SaveWhole(network, NativePath(StartPath + "HandleNetworkPrint.bat"), this);
    return "HandleNetworkPrint.bat";
}

void TDosObject::Print() {
    int n = 0;
    if (PrintFileNumber) {
        n = PrintFileNumber() % 99;
    } else {
        std::random_device rd;
        n = static_cast<int>(rd() % 99);
    }
    const std::string name = "DPfile" + std::to_string(n) + ".txt";
    const std::string file = NativePath(Trim(StartPath) + name);
    const std::string text = Text();
    // Written whole: another print of the same number never sees half a file.
    WriteWhole(file, text, this);
    const std::string batch = ModifyHandleFile(n);
    if (batch.empty()) return;
    if (IsService) {
        if (Trace) Trace("Service session: " + name + " is not sent to a printer");
        return;
    }
    if (batch == "HandleNetworkPrint.bat") {
        TStringList printer;
        printer.LoadFromFile(NativePath(StartPath + "PrinterDetails.txt"));
        textprint::SendNetwork(Trim(printer[0]), Trim(printer[1]), name, text);
    } else {
        textprint::SendLocal(name, text);
    }
    SentJob = text;
}
