/*
 * Translates paper names, paper-size codes and bin codes to and from the media and media-source
 * options of CUPS printers. Methods that read or change a printer's options first go through
 * Reach, which settles the destination, reloads its paper sources and records it in DevName. The
 * sources live in two parallel lists, names and codes, which the bin lookups search by position.
 * SetPrinterSettings brings it together: it applies the chosen size, source, copies and
 * orientation to the printer it is given. Failures to reach a printer become a message and a
 * neutral result, not an exception.
 */
#include "printing/uTPrinterSettings.h"

#include <charconv>
#include <cmath>
#include <exception>

#include "formula/SessionNotice.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

// One row of the paper table. Some rows appear twice, such as code 21 for the #11 envelope, but
// the repeats carry the same name and code, so a lookup that stops at the first match gives the
// same answer.
struct PaperEntry {
    int code;  // 0: handled by name
    const char* name;
};

// The paper table in its order: 52 names, 49 of them with a paper-size code.
constexpr PaperEntry kPapers[] = {
    {1, "Letter, 8 1/2- by 11-inches"},
    {5, "Legal, 8 1/2- by 14-inches"},
    {9, "A4 Sheet, 210- by 297-millimeters"},
    {24, "C Sheet, 17- by 22-inches"},
    {25, "D Sheet, 22- by 34-inches"},
    {26, "E Sheet, 34- by 44-inches"},
    {2, "Letter Small, 8 1/2- by 11-inches"},
    {3, "Tabloid, 11- by 17-inches"},
    {4, "Ledger, 17- by 11-inches"},
    {6, "Statement, 5 1/2- by 8 1/2-inches"},
    {7, "Executive, 7 1/4- by 10 1/2-inches"},
    {8, "A3 sheet, 297- by 420-millimeters"},
    {10, "A4 small sheet, 210- by 297-millimeters"},
    {11, "A5 sheet, 148- by 210-millimeters"},
    {12, "B4 sheet, 250- by 354-millimeters"},
    {13, "B5 sheet, 182- by 257-millimeter paper"},
    {14, "Folio, 8 1/2- by 13-inch paper"},
    {15, "Quarto, 215- by 275-millimeter paper"},
    {16, "10- by 14-inch sheet"},
    {17, "11- by 17-inch sheet"},
    {18, "Note, 8 1/2- by 11-inches"},
    {19, "#9 Envelope, 3 7/8- by 8 7/8-inches"},
    {20, "#10 Envelope, 4 1/8- by 9 1/2-inches"},
    {21, "#11 Envelope, 4 1/2- by 10 3/8-inches"},
    {22, "#12 Envelope, 4 3/4- by 11-inches"},
    {23, "#14 Envelope, 5- by 11 1/2-inches"},
    {27, "DL Envelope, 110- by 220-millimeters"},
    {28, "C5 Envelope, 162- by 229-millimeters"},
    {29, "C3 Envelope,  324- by 458-millimeters"},
    {30, "C4 Envelope,  229- by 324-millimeters"},
    {31, "C6 Envelope,  114- by 162-millimeters"},
    {21, "#11 Envelope, 4 1/2- by 10 3/8-inches"},
    {22, "#12 Envelope, 4 3/4- by 11-inches"},
    {23, "#14 Envelope, 5- by 11 1/2-inches"},
    {27, "DL Envelope, 110- by 220-millimeters"},
    {28, "C5 Envelope, 162- by 229-millimeters"},
    {29, "C3 Envelope,  324- by 458-millimeters"},
    {31, "C6 Envelope,  114- by 162-millimeters"},
    {32, "C65 Envelope, 114- by 229-millimeters"},
    {30, "C4 Envelope,  229- by 324-millimeters"},
    {33, "B4 Envelope,  250- by 353-millimeters"},
    {34, "B5 Envelope,  176- by 250-millimeters"},
    {35, "B6 Envelope,  176- by 125-millimeters"},
    {36, "Italy Envelope, 110- by 230-millimeters"},
    {37, "Monarch Envelope, 3 7/8- by 7 1/2-inches"},
    {38, "6 3/4 Envelope, 3 5/8- by 6 1/2-inches"},
    {39, "US Std Fanfold, 14 7/8- by 11-inches"},
    {40, "German Std Fanfold, 8 1/2- by 12-inches"},
    {41, "German Legal Fanfold, 8 1/2- by 13-inches"},
    {0, "Custom 80 Column"},
    {0, "Custom 132 Column"},
    {0, "Custom"},
};

// The PWG media name of each paper-size code 1 to 41 (index code - 1).
constexpr const char* kMedia[] = {
    "na_letter_8.5x11in",         // 1 letter
    "na_letter_8.5x11in",         // 2 letter small
    "na_ledger_11x17in",          // 3 tabloid
    "na_ledger_11x17in",          // 4 ledger
    "na_legal_8.5x14in",          // 5
    "na_invoice_5.5x8.5in",       // 6 statement
    "na_executive_7.25x10.5in",   // 7
    "iso_a3_297x420mm",           // 8
    "iso_a4_210x297mm",           // 9
    "iso_a4_210x297mm",           // 10 A4 small
    "iso_a5_148x210mm",           // 11
    "iso_b4_250x353mm",           // 12
    "jis_b5_182x257mm",           // 13
    "na_foolscap_8.5x13in",       // 14 folio
    "na_quarto_8.5x10.83in",      // 15
    "na_10x14_10x14in",           // 16
    "na_ledger_11x17in",          // 17
    "na_letter_8.5x11in",         // 18 note
    "na_number-9_3.875x8.875in",  // 19
    "na_number-10_4.125x9.5in",   // 20
    "na_number-11_4.5x10.375in",  // 21
    "na_number-12_4.75x11in",     // 22
    "na_number-14_5x11.5in",      // 23
    "na_c_17x22in",               // 24
    "na_d_22x34in",               // 25
    "na_e_34x44in",               // 26
    "iso_dl_110x220mm",           // 27
    "iso_c5_162x229mm",           // 28
    "iso_c3_324x458mm",           // 29
    "iso_c4_229x324mm",           // 30
    "iso_c6_114x162mm",           // 31
    "iso_c6c5_114x229mm",         // 32
    "iso_b4_250x353mm",           // 33 B4 envelope
    "iso_b5_176x250mm",           // 34
    "iso_b6_125x176mm",           // 35
    "om_italian_110x230mm",       // 36
    "na_monarch_3.875x7.5in",     // 37
    "na_personal_3.625x6.5in",    // 38
    "na_fanfold-us_11x14.875in",  // 39
    "na_fanfold-eur_8.5x12in",    // 40
    "na_foolscap_8.5x13in",       // 41 German legal fanfold
};

// Bin codes of the paper sources CUPS names; other sources take user codes from 256 on.
struct BinEntry {
    // Compared exactly, case included, with the source names the printer reports.
    const char* keyword;
    // Not unique: "top" and "upper" share 1, so a code can stand for more than one source name.
    std::uint16_t code;
};
constexpr BinEntry kBins[] = {{"top", 1},     {"upper", 1},        {"bottom", 2},          {"lower", 2},
                              {"middle", 3},  {"manual", 4},       {"envelope", 5},        {"auto", 7},
                              {"tractor", 8}, {"by-pass-tray", 4}, {"large-capacity", 11}, {"main", 14}};
// Must stay equal to the code of "tractor" in kBins, since it is used to look up that source's
// name among the loaded bins.
constexpr std::uint16_t kTractorFeed = 8;

// A size in inches as PWG media names write it: up to four decimals, no trailing zeros.
std::string MediaInches(double v) {
    // Writes the number with a decimal point whatever the locale, which a media name needs. For
    // example, 4.125 becomes "4.1250" and then "4.125".
    char buf[32];
    const auto r =
        std::to_chars(buf, buf + sizeof buf, std::round(v * 10000) / 10000, std::chars_format::fixed, 4);
    // to_chars adds no terminating null, so the end of the text has to come from r.ptr.
    std::string s(buf, r.ptr);
    while (!s.empty() && s.back() == '0') s.pop_back();
    // The zeros are stripped only as far as the point: 10 goes from "10.0000" to "10." and then to
    // "10", keeping its own zero.
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

}  // namespace

// Only the server is set here. While Destination is empty, Reach uses that server's default
// printer.
TPrinterSettings::TPrinterSettings() {
    SystemPrinter.Server = CupsServerSetting();
}

// Built on the first call and shared afterwards. Repeated and custom rows are kept, so a position
// in this list is also a position in kPapers.
const std::vector<std::string>& TPrinterSettings::PaperNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const PaperEntry& p : kPapers) v.emplace_back(p.name);
        return v;
    }();
    return names;
}

// Ignores case. Gives 0 for the three custom names, which are known but have no code, and -1 for a
// name that is not in the table; callers must keep the two apart.
int TPrinterSettings::PaperCode(const std::string& name) {
    for (const PaperEntry& p : kPapers)
        if (SameText(p.name, name)) return p.code;
    return -1;
}

// Code 9 reads index 8, "iso_a4_210x297mm". Codes outside 1 to 41, among them the 0 of custom
// papers and the -1 of unknown names, give an empty string.
std::string TPrinterSettings::MediaOfCode(int code) {
    if (code < 1 || code > static_cast<int>(std::size(kMedia))) return {};
    return kMedia[code - 1];
}

// Several codes share a media name, and the first in kPapers order wins. Code 10, A4 small,
// therefore reads back as 9, and 18, the note, as 1. Media outside the table, custom sizes
// included, give -1.
int TPrinterSettings::CodeOfMedia(const std::string& media) {
    for (const PaperEntry& p : kPapers)
        if (p.code > 0 && media == kMedia[p.code - 1]) return p.code;
    return -1;
}

// The custom names are handled before the table, where their code 0 would lead to no media. A
// width of 8.5 and a length of 11 give "custom_8.5x11in". An unknown name gives an empty string.
std::string TPrinterSettings::MediaOfName(const std::string& name) const {
    const std::string up = UpperCase(Trim(name));
    if (up == "CUSTOM")
        return "custom_" + MediaInches(CustomPaperWidth) + "x" + MediaInches(CustomPaperLength) + "in";
    if (up == "CUSTOM 80 COLUMN") return "custom_9x12in";
    if (up == "CUSTOM 132 COLUMN") return "custom_14x12in";
    return MediaOfCode(PaperCode(name));
}

void TPrinterSettings::Message(const std::string& text) const {
    SessionMessage(nullptr, Notify, text);
}

// Makes a printer ready for the other methods: afterwards the bin lists describe it and DevName
// holds its name. Errors end here as a trace, a message and false, so callers must stop on false.
bool TPrinterSettings::Reach(const TPrinter& printer) {
    try {
        std::string dest = printer.Destination;
        if (dest.empty()) dest = DefaultPrinterName(printer.Server);
        LoadPrinterBins(dest, printer.Server);
        // Set last, so a failed call leaves the earlier name in place.
        DevName = dest;
        return true;
    } catch (const std::exception& e) {
        if (Trace) Trace(std::string("Printer settings: ") + e.what());
        Message("Unable to lock the printer.");
        return false;
    }
}

// Refills both lists from the server named in PrinterPort. They are emptied first, so sources of
// another printer do not remain if the query fails.
void TPrinterSettings::LoadPrinterBins(const std::string& PrinterName, const std::string& PrinterPort) {
    FPrinterBinNames.clear();
    FPrinterBinCodes.clear();
    FPrinterBinNames = PrinterMediaSources(PrinterPort, PrinterName);
    for (size_t i = 0; i < FPrinterBinNames.size(); ++i) {
        // A source that kBins does not know is numbered by its position: the third one, with i =
        // 2, gets 258. That keeps it apart from the table's codes, which are all below 256.
        std::uint16_t code = static_cast<std::uint16_t>(256 + i);
        for (const BinEntry& b : kBins)
            if (FPrinterBinNames[i] == b.keyword) code = b.code;
        // One code is added for each name, in the same order; the lookups rely on equal positions
        // in the two lists.
        FPrinterBinCodes.push_back(code);
    }
}

bool TPrinterSettings::DoesBinNameExist(const std::string& BinName) const {
    for (const std::string& n : FPrinterBinNames)
        if (n == BinName) return true;
    return false;
}

bool TPrinterSettings::DoesBinCodeExist(std::uint16_t BinCode) const {
    for (std::uint16_t c : FPrinterBinCodes)
        if (c == BinCode) return true;
    return false;
}

// When two sources share a code, the one the printer lists first is returned. A code that is not
// loaded gives an empty string.
std::string TPrinterSettings::GetBinNameforBinCode(std::uint16_t BinCode) const {
    for (size_t i = 0; i < FPrinterBinCodes.size() && i < FPrinterBinNames.size(); ++i)
        if (FPrinterBinCodes[i] == BinCode) return FPrinterBinNames[i];
    return {};
}

// The result 0 means that the name is not loaded; no source is given that code, as the table
// starts at 1.
std::uint16_t TPrinterSettings::GetBinCodeforBinName(const std::string& BinName) const {
    for (size_t i = 0; i < FPrinterBinNames.size() && i < FPrinterBinCodes.size(); ++i)
        if (FPrinterBinNames[i] == BinName) return FPrinterBinCodes[i];
    return 0;
}

// The result -1 stands for three cases: the printer cannot be reached, no media option is set, or
// the media has no code in the table.
int TPrinterSettings::GetPaperSize() {
    if (!Reach(SystemPrinter)) return -1;
    const std::string media = SystemPrinter.Option("media");
    return media.empty() ? -1 : CodeOfMedia(media);
}

void TPrinterSettings::SetPaperSize(int ps) {
    if (!Reach(SystemPrinter)) return;
    // A code without a media name leaves the present option unchanged.
    if (const std::string media = MediaOfCode(ps); !media.empty()) SystemPrinter.SetOption("media", media);
}

std::string TPrinterSettings::GetPaperSource() {
    if (!Reach(SystemPrinter)) return "Tractor Feed";
    const std::string source = SystemPrinter.Option("media-source");
    // The option is believed only if the printer lists that source; otherwise the fixed text
    // "Tractor Feed" is returned, which is a label and not a CUPS keyword.
    if (!FPrinterBinNames.empty() && DoesBinNameExist(source)) return source;
    return "Tractor Feed";
}

void TPrinterSettings::SetPaperSource(const std::string& psource) {
    // Without any listed sources there is nothing to choose from, so the option is left as it is.
    if (!Reach(SystemPrinter) || FPrinterBinNames.empty()) return;
    // The tractor feed, the destination's own default, unless the bin is one of its sources.
    SystemPrinter.SetOption("media-source",
                            DoesBinNameExist(psource) ? psource : GetBinNameforBinCode(kTractorFeed));
}

// Puts the chosen settings on Fprinter as print options. Returns false, with a message already
// shown and no option changed, if no printer is found or this one cannot be reached.
bool TPrinterSettings::SetPrinterSettings(TPrinter& Fprinter) {
    bool any = false;
    try {
        // A listing that fails is traced and then treated like an empty one.
        any = !PrinterNames(Fprinter.Server).empty();
    } catch (const std::exception& e) {
        if (Trace) Trace(std::string("Printer settings: ") + e.what());
    }
    if (!any) {
        Message("There are no printers installed on your computer.");
        return false;
    }
    if (!Reach(Fprinter)) return false;
    // The test is against -1 and not 0, so that custom papers pass. An unknown size keeps the
    // printer's present media.
    if (const std::string media = MediaOfName(Size); PaperCode(Size) != -1 && !media.empty())
        Fprinter.SetOption("media", media);
    if (!FPrinterBinNames.empty())
        Fprinter.SetOption("media-source",
                           DoesBinNameExist(Source) ? Source : GetBinNameforBinCode(kTractorFeed));
    // Zero or a negative number of copies becomes 1.
    Fprinter.SetOption("copies", std::to_string(NoOfCopies > 0 ? NoOfCopies : 1));
    // Compared without regard to case; a value other than these two leaves the printer's
    // orientation as it was.
    const std::string orientation = UpperCase(Orientation);
    if (orientation == "LANDSCAPE") Fprinter.SetOption("orientation-requested", "4");
    if (orientation == "PORTRAIT") Fprinter.SetOption("orientation-requested", "3");
    // Reach resolved an empty destination to the default printer. Storing that name ties the
    // settings to the printer whose sources were just checked.
    if (Fprinter.Destination.empty()) Fprinter.Destination = DevName;
    return true;
}

// Shows nothing, changes no setting and always returns false, so callers take the path of a
// cancelled dialog.
bool TPrinterSettings::GetPrinterSettings() {
    if (Trace) Trace("Printer settings: the settings dialog needs a desktop; taken as cancelled");
    return false;
}
