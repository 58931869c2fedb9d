// Printing the DOS print file (the batch file written beside it, the bytes sent as one raw job) and the
// text preview's page model over it.
#include <algorithm>

#include "data/uDBManager.h"
#include "formula/SessionNotice.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "printing/UDosPrint.h"
#include "printing/uTextPrintJob.h"

using namespace platform;

namespace {

// The lines of a print file: CR LF or LF ends; a last line without an end counts.
std::vector<std::string> DosFileLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < bytes.size()) {
        size_t end = bytes.find('\n', from);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

}  // namespace

void TDosPrint::WriteBatchFile() {
    const std::string name = ExtractFileName(DosPrintFile);
    const size_t dot = name.find('.');
    const std::string batch =
        StartFolder() + (dot == std::string::npos ? name : name.substr(0, dot)) + ".bat";
    WriteFileBytes(NativePath(batch), "cd " + StartFolder() + "\r\ntype " + DosPrintFile + " > Prn\r\n");
}

void TDosPrint::EndPrintProcess() {
    // A print file that lost lines is not sent: the printer would print what is left as if it were all.
    if (!outLost_.empty()) throw EInOutError(outLost_);
    WriteBatchFile();
    // A service process has no printer of its own: the file stays for its caller.
    if (IsService()) {
        SessionTrace(dbm, "Service session: " + DosPrintFile + " is not sent to a printer");
        return;
    }
    // A printer that refuses the job is the caller's failure, as for the other text prints.
    textprint::SendLocal(DosPrintFile, ReadFileBytes(PrintFilePath()));
}

void TDosPrint::StartPrintDosFile() {
    CloseOutput();
    const std::string saved = ReadFileBytes(NativePath(FileSavePath));
    std::string text = std::string(kNormalPrefix) + (CondensedMode ? kCondensed : kPica) + "\r\n";
    for (const std::string& line : DosFileLines(saved)) text += line + "\r\n";
    WriteFileBytes(PrintFilePath(), text);
    EndPrintProcess();
}

// ---- the preview's page model

void TDosPrint::IndexPages() {
    const std::vector<std::string> lines = DosFileLines(ReadFileBytes(PrintFilePath()));
    SrlPgNo.assign(1, 1);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(PgSkipChar) != std::string::npos) SrlPgNo.push_back(static_cast<int>(i) + 1);
    SrlPrinterChars = {kNormalPrefix, kCondensed, kBoldOn, kBoldOff, kDoubleStrike};
}

void TDosPrint::ShowPage(int k) {
    const std::vector<std::string> lines = DosFileLines(ReadFileBytes(PrintFilePath()));
    PreviewText.clear();
    size_t i = 0;
    if (k > 0 && k < static_cast<int>(SrlPgNo.size()))
        i = static_cast<size_t>(SrlPgNo[static_cast<size_t>(k)]);
    if (k >= static_cast<int>(SrlPgNo.size())) i = lines.size();
    // The form-feed line ends the page; the file's last line is not shown either.
    for (; i + 1 < lines.size() && lines[i].find(PgSkipChar) == std::string::npos; ++i) {
        std::string shown = lines[i];
        for (const std::string& code : SrlPrinterChars) shown = StringReplace(shown, code, "", rfReplaceAll);
        PreviewText += "  " + shown + "\r\n";
    }
    // Shown in the console when interactive.
    SessionMessage(dbm, OnShowPage, PreviewText);
}

void TDosPrint::ShowForm() {
    IndexPages();
    CmbPgNo.Items.clear();
    for (int p = 1; p <= PageCount(); ++p) CmbPgNo.Items.push_back(std::to_string(p));
    CmbPgNo.ItemIndex = -1;
    CmbPgNo.Text.clear();
    PreviewCaption = Title + "Preview";
    PreviewOpen = true;
    ShowPage(PreviewIdx);
}

void TDosPrint::PreviewRange() {
    ToClose = false;
    ShowForm();
}

std::string TDosPrint::FirstPageClick() {
    if (PreviewIdx == 0) return "This is the First Page !!!";
    PreviewIdx = 0;
    ShowPage(0);
    return {};
}

std::string TDosPrint::PrevPageClick() {
    if (PreviewIdx <= 0) {
        PreviewIdx = 0;
        return "This is the First Page !!!";
    }
    ShowPage(--PreviewIdx);
    return {};
}

std::string TDosPrint::NextPageClick() {
    if (PreviewIdx + 1 >= PageCount()) return "This is the Last Page !!!";
    ShowPage(++PreviewIdx);
    return {};
}

std::string TDosPrint::LastPageClick() {
    const int last = std::max(PageCount() - 1, 0);
    if (PreviewIdx == last) return "This is the Last Page !!!";
    PreviewIdx = last;
    ShowPage(last);
    return {};
}

std::string TDosPrint::PageComboChange() {
    if (CmbPgNo.Text.empty()) return {};
    const int k = StrToIntDef(CmbPgNo.Text, 0) - 1;
    if (k < 0 || k >= PageCount()) return {};
    PreviewIdx = k;
    ShowPage(k);
    return {};
}

std::string TDosPrint::CloseClick() {
    PreviewOpen = false;
    return {};
}
