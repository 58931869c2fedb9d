#pragma once
// The printer of a DOS print format: takes the composed lines of the document one by one, reads their
// page directives ("</PHSTART>", "</LINESPERPAGE 66, z18>", "</NEWPAGE>", ...), keeps the page header,
// page footer, table header, table footer and report footer, cuts the document into pages of at most
// LinesPerPage lines and inserts the printer command lines that the document's command block gives for
// page events. It does not read the {/...} markup of the dot-matrix engine it builds on.
//
// StartPrint writes every line received to "DPFile1.txt" and the pages to "dpfile<n>.txt" (n drawn from
// 0 to 98; a file of that number is overwritten) in the start folder, rewrites line 2 of Handle.bat (or,
// with PrinterDetails.txt, of HandleNetworkPrint.bat) for it and sends the pages as one raw job through
// the text printer road; a service process only writes the pages to DosPrintFile.
#include <functional>
#include <string>
#include <vector>

#include "printing/UDosPrint.h"

class TDosPrintDoc : public TDosPrint {
public:
    explicit TDosPrintDoc(TDBManager* dbMan);
    ~TDosPrintDoc() override;

    // Takes one line of the document.
    void PrintString(const std::string& Str) override;
    // Finishes the document, writes the output files and prints them.
    void StartPrint() override;
    // Adds the command lines of event evnt ("<pagestart>", "<pageend>", "<reportstart>", "<reportend>")
    // to the output; true when a line was added.
    bool ProcessCommand(const std::string& evnt);
    // Adds the forward-feed line ESC J forcount.
    void RevPos();
    // Takes a path and keeps nothing.
    void SetFPath(const std::string& Value);

    std::vector<std::string> TempStrList;  // every line received
    std::vector<std::string> PHStrList, PFStrList, THStrList, TFStrList, RFStrList;
    std::vector<std::string> PrintPgStrList;  // the output: pages, page ends and printer command lines
    bool PgHeader = false, TabHeader = false, TabFooter = false;
    bool StartDirectiveFound = false;
    bool PgNoTagFound = false;
    bool WritePgNo = false;
    bool PgNoWritten = false;
    bool PageSkip = true;
    bool suppressNewPage = false;
    int LinesPerPage = 72;
    int oldLinesPrinted = 0;
    int forcount = 0, revcount = 0;
    bool zerodir = false;
    int deltill = -1;
    // The document's command block, from "{commandstart}" to the line holding "{commandend}".
    std::vector<std::string> Commands;
    bool LastPage = false;
    // Draws n for "dpfile<n>.txt" (taken modulo 99); unset: at random.
    std::function<int()> PrintFileNumber;
    std::string SentJob;  // the bytes of the last job sent

private:
    void Directive(const std::string& piece);
    void LinesPerPageDirective(const std::string& params);
    void Add(const std::string& line, bool counted);
    void AddAll(const std::vector<std::string>& lines);
    void PageNumberLine();
    void PageEnd();
    void PageBreak();
    void FinishReportFooter();
    void ClosePages();
    // Handle.bat's line 2 for print file name, then the network road; answers the batch file to run.
    std::string PrepareBatch(int n);
};
