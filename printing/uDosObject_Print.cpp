// Printing a composed text: the print file "DPfile<n>.txt" in the start folder, line 2 of the command
// files Handle.bat / HandleNetworkPrint.bat rewritten for it (installations read them), and the bytes sent
// as one raw job to the local text printer or, with PrinterDetails.txt, to the named network printer.
#include "printing/uDosObject.h"

#include <random>

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "printing/uTextPrintJob.h"

using namespace platform;

using textprint::CommandFile;
using textprint::SaveWhole;
using textprint::WriteWhole;

std::string TDosObject::ModifyHandleFile(int RandomNo) {
    const std::string name = "DPfile" + std::to_string(RandomNo) + ".txt";
    const std::string full = StartPath + name;
    TStringList handle = CommandFile(StartPath + "Handle.bat");
    handle.SetStrings(1, textprint::HandleLine(handle[1], name));
    SaveWhole(handle, NativePath(StartPath + "Handle.bat"), this);
    return textprint::NetworkBatch(
        StartPath, full, [this](const std::string& text) { Message(text); }, this);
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
    textprint::SendForBatch(batch, StartPath, name, text);
    SentJob = text;
}
