#pragma once
// The page settings of a print: paper size, paper source, orientation, copies, margins, a custom paper
// size and whether the printer dialog is wanted. They are applied as job options of a printer object
// (platform/Printers.h: a CUPS destination and its options, owned by the caller): "media" from the paper
// table (each name and code to a PWG media name), "orientation-requested", "copies" and, when the
// destination offers the bin, "media-source". Margins stay here; no printer takes them.
//
// The four paper operations work on SystemPrinter, the default destination of the program's CUPS server.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Printers.h"

class TPrinterSettings {
public:
    TPrinterSettings();

    // The settings dialog: there is no desktop, so it answers false, as a cancelled dialog (one trace line).
    bool GetPrinterSettings();
    // Applies the fields to Fprinter; true when done.
    bool SetPrinterSettings(platform::TPrinter& Fprinter);
    // The paper-size code of SystemPrinter's media (-1 when none or unknown), and setting it.
    int GetPaperSize();
    void SetPaperSize(int ps);
    // SystemPrinter's paper source by bin name ("Tractor Feed" when it has none of its bins), and setting it.
    std::string GetPaperSource();
    void SetPaperSource(const std::string& psource);
    // Fills FPrinterBinNames and FPrinterBinCodes with the sources of destination PrinterName on the
    // server PrinterPort.
    void LoadPrinterBins(const std::string& PrinterName, const std::string& PrinterPort);
    bool DoesBinNameExist(const std::string& BinName) const;
    bool DoesBinCodeExist(std::uint16_t BinCode) const;
    std::string GetBinNameforBinCode(std::uint16_t BinCode) const;
    std::uint16_t GetBinCodeforBinName(const std::string& BinName) const;

    // ---- the paper table
    // The 52 names in the table's order, and the code at each position (0 for the last three).
    static const std::vector<std::string>& PaperNames();
    static int PaperCode(const std::string& name);  // the first name equal ignoring case; -1 when none
    // The PWG media name of a paper-size code; empty when the code is not in the table.
    static std::string MediaOfCode(int code);
    // The first code whose media name is media; -1 when none.
    static int CodeOfMedia(const std::string& media);
    // The media of a paper name; custom sizes in inches ("custom_8.5x11in"); empty when not in the table.
    std::string MediaOfName(const std::string& name) const;

    std::string Size, Source, Orientation;
    float Left = 0, Top = 0, Bottom = 0, Right = 0;
    int NoOfCopies = 0;
    double CustomPaperWidth = 0, CustomPaperLength = 0;  // inches
    bool ShowPrinterDialog = false;
    std::string DevName;
    std::string DialogCaption;
    std::vector<std::string> FPrinterBinNames;
    std::vector<std::uint16_t> FPrinterBinCodes;

    platform::TPrinter SystemPrinter;  // the default destination of QO_CUPS_SERVER
    // A message for the user; unset: the console when interactive.
    std::function<void(const std::string&)> Notify;
    std::function<void(const std::string&)> Trace;

private:
    // Reads the destination's bins into the bin fields; false after the message "Unable to lock the
    // printer." when its information cannot be read.
    bool Reach(const platform::TPrinter& printer);
    void Message(const std::string& text) const;
};
