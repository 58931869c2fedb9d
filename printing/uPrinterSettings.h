#pragma once
// Printer and paper settings as the print dispatcher hands them on: the fields it sets and the call that
// applies them. Applying records its arguments; the dot-matrix and printer-settings engine gives it a
// printer's device mode.
#include <string>
#include <vector>

struct TPrinterSettings {
    std::string Size, Source, Orientation;
    int NoOfCopies = 0;
    double CustomPaperWidth = 0, CustomPaperLength = 0;
    float Left = 0, Right = 0, Top = 0, Bottom = 0;

    // The printers the settings were applied to, in order ("" is the default printer).
    std::vector<std::string> Applied;

    // Applies size, source, orientation, copies and custom size to the printer; true on success.
    bool SetPrinterSettings(const std::string& Fprinter) {
        Applied.push_back(Fprinter);
        return true;
    }
};
