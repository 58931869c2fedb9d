#include "printing/UDosPrintDoc.h"

#include <random>

#include "data/uDBManager.h"
#include "formula/SessionNotice.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "printing/uTextPrintJob.h"

using namespace platform;

namespace {

// Item pos (from 1) of a separated list, as the session's helper reads it.
std::string DocItem(const std::string& text, int pos, char separator) {
    std::string item;
    int counter = 1;
    for (char c : text) {
        if (c == separator) {
            if (++counter > pos) break;
        } else if (counter == pos) {
            item += c;
        }
    }
    return item;
}

// One command line of the command block: blank-separated tokens up to the first empty one, "#" and a
// decimal number standing for the character of that code.
std::string DocCommandBytes(const std::string& line) {
    std::string out;
    for (int k = 1;; ++k) {
        const std::string token = Trim(DocItem(line, k, ' '));
        if (token.empty()) break;
        if (token[0] == '#')
            out += static_cast<char>(StrToInt(token.substr(1, 10)));
        else
            out += token;
    }
    return out;
}

std::string DocJoined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    return text;
}

}  // namespace

TDosPrintDoc::TDosPrintDoc(TDBManager* dbMan) : TDosPrint(dbMan) {
    PgFooter = false;
    RepFooter = false;
    Table = false;
    LinesPrinted = 0;
    PgNo = 0;
}

TDosPrintDoc::~TDosPrintDoc() = default;

void TDosPrintDoc::SetFPath(const std::string& Value) {
    (void)Value;
}

void TDosPrintDoc::Add(const std::string& line, bool counted) {
    PrintPgStrList.push_back(line);
    if (counted) ++LinesPrinted;
}

void TDosPrintDoc::AddAll(const std::vector<std::string>& lines) {
    for (const std::string& l : lines) Add(l, true);
}

void TDosPrintDoc::PrintString(const std::string& Str) {
    const std::string line = ToPrintBytes(Str);
    TempStrList.push_back(line);
    // The tag belongs to the line that holds it: a later line is never taken for the page number.
    PgNoTagFound = false;
    // Directives: from the first "</" on, every piece up to and including a ">".
    if (const size_t from = line.find("</"); from != std::string::npos) {
        size_t start = from;
        for (size_t gt = line.find('>', start); gt != std::string::npos; gt = line.find('>', start)) {
            Directive(line.substr(start, gt - start + 1));
            start = gt + 1;
        }
    }
    if (StartDirectiveFound) {
        StartDirectiveFound = false;
        return;
    }
    if (PgHeader) {
        PHStrList.push_back(line);
        Add(line, true);
    } else if (PgFooter) {
        PFStrList.push_back(line);
    } else if (TabHeader) {
        THStrList.push_back(line);
        Add(line, true);
    } else if (TabFooter) {
        TFStrList.push_back(line);
        Add(line, true);
    } else if (PgNoTagFound) {
        // The directive's line stands for the page number once a page.
        PgNoTagFound = false;
        if (!PgNoWritten) {
            PageNumberLine();
            PgNoWritten = true;
        } else {
            Add(line, true);
        }
    } else if (RepFooter) {
        RFStrList.push_back(line);
    } else {
        Add(line, true);
    }
    if (SendTotal) {
        PageBreak();
    } else if (Table &&
               LinesPerPage - static_cast<int>(PFStrList.size()) - static_cast<int>(TFStrList.size()) - 6 <
                   LinesPrinted) {
        SendTotal = true;
    }
}

void TDosPrintDoc::Directive(const std::string& piece) {
    const size_t blank = piece.find(' ');
    std::string word = blank == std::string::npos ? std::string() : UpperCase(Trim(piece.substr(0, blank)));
    std::string params = blank == std::string::npos ? std::string() : piece.substr(blank);
    if (word.empty()) {
        const size_t gt = piece.find('>');
        word = UpperCase(Trim(piece.substr(0, gt)));
        params = gt == std::string::npos ? std::string() : piece.substr(gt);
    }
    bool consumes = true;
    if (word == "</PHSTART") {
        PgHeader = true;
    } else if (word == "</PHEND") {
        PgHeader = false;
    } else if (word == "</LINESPERPAGE") {
        LinesPerPageDirective(params);
    } else if (word == "</NOPAGESKIP") {
        PageSkip = false;
    } else if (word == "</THSTART") {
        TabHeader = true;
    } else if (word == "</THEND") {
        TabHeader = false;
    } else if (word == "</TABLESTART") {
        Table = true;
    } else if (word == "</TABLEEND") {
        Table = false;
        AddAll(TFStrList);
        AddAll(PFStrList);
    } else if (word == "</TFSTART") {
        TabFooter = true;
    } else if (word == "</TFEND") {
        TabFooter = false;
    } else if (word == "</RFSTART") {
        RepFooter = true;
    } else if (word == "</RFEND") {
        RepFooter = false;
    } else if (word == "</PFSTART") {
        PgFooter = true;
    } else if (word == "</PFEND") {
        PgFooter = false;
    } else if (word == "</PAGENO") {
        PgNoTagFound = true;
        WritePgNo = true;
        consumes = false;
    } else if (word == "</NEWPAGE") {
        PageEnd();
    } else {
        consumes = false;
    }
    if (consumes) StartDirectiveFound = true;
}

void TDosPrintDoc::LinesPerPageDirective(const std::string& params) {
    const size_t gt = params.find('>');
    const std::string list = Trim(params.substr(0, gt));
    const int n = StrToInt(Trim(DocItem(list, 1, ',')));
    LinesPerPage = n;
    Add(std::string("\x1B\x43") + static_cast<char>(n), false);
    forcount = 0;
    revcount = 0;
    for (int k = 2; k <= 3; ++k) {
        const std::string item = Trim(DocItem(list, k, ','));
        if (item.empty() || (item[0] != 'z' && item[0] != 'Z')) continue;
        if (k == 2) zerodir = true;
        const int amount = StrToInt(Trim(item.substr(1, 100)));
        (item[0] == 'z' ? revcount : forcount) = amount;
    }
    if (zerodir) Add(std::string("\x1B\x6A") + static_cast<char>(revcount), false);
}

void TDosPrintDoc::RevPos() {
    Add(std::string("\x1B\x4A") + static_cast<char>(forcount), false);
}

void TDosPrintDoc::PageNumberLine() {
    ++PgNo;
    const std::string line = "Page No " + std::to_string(PgNo);
    if (!line.empty()) Add(line, false);
}

bool TDosPrintDoc::ProcessCommand(const std::string& evnt) {
    bool added = false;
    bool on = false;
    for (const std::string& line : Commands) {
        const std::string key = LowerCase(Trim(line));
        if (key == "{commandend}") break;
        if (StartsStr("<", key)) on = false;
        if (on && !line.empty()) {
            Add(DocCommandBytes(line), false);
            added = true;
        }
        if (key == evnt) on = true;
    }
    return added;
}

void TDosPrintDoc::PageEnd() {
    deltill = -1;
    if (PageSkip) {
        ProcessCommand("<pageend>");
        if (suppressNewPage) {
            Add("", false);
        } else {
            Add(std::string(1, PgSkipChar), false);
            deltill = static_cast<int>(PrintPgStrList.size());
            ProcessCommand("<pagestart>");
        }
    }
    oldLinesPrinted = LinesPrinted;
    LinesPrinted = 0;
    PgNoWritten = false;
}

void TDosPrintDoc::PageBreak() {
    AddAll(TFStrList);
    AddAll(PFStrList);
    PageEnd();
    LinesPrinted = 0;
    AddAll(PHStrList);
    if (WritePgNo && !PgNoWritten) PageNumberLine();
    if (Table) AddAll(THStrList);
    SendTotal = false;
}

void TDosPrintDoc::FinishReportFooter() {
    const bool endOfFile = !TempStrList.empty() && TempStrList.back() == "</ENDOFFILE>";
    // The end-of-file line is taken out of the pages (report-end commands may follow it there).
    auto dropEndOfFile = [this] {
        for (size_t i = PrintPgStrList.size(); i-- > 0;)
            if (PrintPgStrList[i] == "</ENDOFFILE>") {
                PrintPgStrList.erase(PrintPgStrList.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    };
    if (RFStrList.empty()) {
        if (endOfFile) dropEndOfFile();
        return;
    }
    if (oldLinesPrinted == 0) oldLinesPrinted = LinesPrinted;
    if (!endOfFile) return;
    TempStrList.pop_back();
    dropEndOfFile();
    if (!TempStrList.empty() && UpperCase(Trim(TempStrList.back())) == "</NEWPAGE>") {
        // The document's last page end is undone: the report footer goes on that page when it fits.
        TempStrList.pop_back();
        while (!PrintPgStrList.empty() && StartsStr("\x1B", PrintPgStrList.back())) PrintPgStrList.pop_back();
        if (!PrintPgStrList.empty()) PrintPgStrList.pop_back();
    }
    if (static_cast<int>(RFStrList.size()) + oldLinesPrinted < LinesPerPage) {
        AddAll(RFStrList);
        AddAll(PFStrList);
    } else {
        PageBreak();
        AddAll(RFStrList);
    }
}

void TDosPrintDoc::ClosePages() {
    if (Commands.empty()) {
        if (PrintPgStrList.empty() || PrintPgStrList.back() != std::string(1, PgSkipChar)) PageEnd();
        return;
    }
    while (PrintPgStrList.size() > 1 && StartsStr("\x1B", PrintPgStrList.back())) PrintPgStrList.pop_back();
    if (!PrintPgStrList.empty() && PrintPgStrList.back() == std::string(1, PgSkipChar)) return;
    PageEnd();
    // The page-start commands of the page that would follow are dropped.
    if (deltill >= 0)
        while (static_cast<int>(PrintPgStrList.size()) > deltill) PrintPgStrList.pop_back();
}

std::string TDosPrintDoc::PrepareBatch(int n) {
    const std::string start = StartFolder();
    const std::string name = "DPfile" + std::to_string(n) + ".txt";
    TStringList handle = textprint::CommandFile(start + "Handle.bat");
    const std::string line2 = handle[1];
    const size_t gt = line2.find('>');
    const std::string tail = gt == std::string::npos ? line2 : line2.substr(gt);
    handle.SetStrings(1, Trim(tail).empty() ? "type " + name + " >prn" : "type " + name + " " + tail);
    textprint::SaveWhole(handle, NativePath(start + "Handle.bat"), this);
    return textprint::NetworkBatch(
        start, start + name, [this](const std::string& text) { ShowMessage(text); }, this);
}

void TDosPrintDoc::StartPrint() {
    FinishReportFooter();
    for (std::string& line : PrintPgStrList)
        if (line == "</ENDOFFILE>") line.clear();
    ClosePages();
    const std::string pages = DocJoined(PrintPgStrList);
    if (IsService()) {
        textprint::WriteWhole(NativePath(DosPrintFile), pages, this);
        return;
    }
    const std::string start = Trim(StartFolder());
    textprint::WriteWhole(NativePath(start + "DPFile1.txt"), DocJoined(TempStrList), this);
    int n = 0;
    if (PrintFileNumber) {
        n = ((PrintFileNumber() % 99) + 99) % 99;
    } else {
        std::random_device rd;
        n = static_cast<int>(rd() % 99);
    }
    textprint::WriteWhole(NativePath(start + "dpfile" + std::to_string(n) + ".txt"), pages, this);
    const std::string batch = PrepareBatch(n);
    if (batch.empty()) return;
    textprint::SendForBatch(batch, StartFolder(), "dpfile" + std::to_string(n) + ".txt", pages);
    SentJob = pages;
}
