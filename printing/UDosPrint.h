#pragma once
// The dot-matrix print engine: prints the print markup as single-byte text lines carrying ESC/P control
// codes (bold, italic, underline, condensed and normal pitch, form feed), rules tables with code-page-437
// box-drawing characters or with "|" and "-", numbers the pages and writes everything to the DOS print
// file (start folder + DosPrintFile). The file is opened on the first line written and closed by
// StartPrint or SaveToFile. Lines are written in blocks of 64 KiB: a block the file refuses (a full disk)
// raises EInOutError from the call that writes it, and the file's loss is raised again by every later
// StartPrint, SaveToFile and EndPrintProcess of the engine; only the destructor's close is silent.
//
// Lines given to PrintString are UTF-8 text (values of records): they are converted to code page 437,
// characters it lacks written as "?"; a line that is no valid UTF-8 is taken as bytes already.
//
// Printing sends the print file as one raw job through the text printer road of the DOS text prints
// (QO_TEXT_PRINTER on the program's CUPS server); no batch file is run, though the batch file is written
// beside the print file for installations that read it. The text preview is a page model over the print
// file with the control codes taken out: the page shown, the four moves and the page list.
//
// One engine serves one caller on one thread.
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printing/UPrintReport.h"

namespace platform {
class TFileStream;
}

class TDosPrint : public TPrintReport {
public:
    // ESC/P codes as the engine writes them.
    static constexpr const char* kNormalPrefix = "\x1B\x46\x1B\x48\x14\x12";
    static constexpr const char* kCondensed = "\x0F";
    static constexpr const char* kBoldOn = "\x1B\x45";
    static constexpr const char* kBoldOff = "\x1B\x46";
    static constexpr const char* kDoubleStrike = "\x1B\x47";
    static constexpr const char* kItalicOn = "\x1B\x34";
    static constexpr const char* kItalicOff = "\x1B\x35";
    static constexpr const char* kUnderlineOn = "\x1B\x2D\x31";
    static constexpr const char* kUnderlineOff = "\x1B\x2D\x30";
    static constexpr const char* kPica = "\x1B\x50";

    explicit TDosPrint(TDBManager* dbMan);
    ~TDosPrint() override;

    // ---- the virtual operations
    void StartPrint() override;
    void PrintString(const std::string& Str) override;
    bool CheckEOP() override;
    void SetPreview(bool Preview) override;  // does nothing
    void ShowForm() override;
    void WriteLeftMargin(float x) override;
    void WriteRightMargin(float x) override;
    void WriteBottomMargin(float x) override;
    void WriteTopMargin(float x) override;

    // Writes the page-number block unless the page has it, the line "dosfile savedsuccessfully", and
    // closes the output file. The argument is not used.
    void SaveToFile(const std::string& FileSavePath);

    // ---- printing the DOS print file
    // "<DosPrintFile up to its first '.'>.bat" in the start folder: "cd " + start folder and
    // "type " + DosPrintFile + " > Prn".
    void WriteBatchFile();
    // The batch file, then the print file as one raw job (nothing is sent in a service process); a print
    // file that lost lines raises instead.
    void EndPrintProcess();
    // Rewrites the print file from FileSavePath behind the initialisation line, then EndPrintProcess.
    void StartPrintDosFile();

    // ---- the text preview (a page model; see ShowForm)
    void PreviewRange();
    // The moves: each answers the refusal's message ("This is the First Page !!!", "This is the Last
    // Page !!!") or "" when the page changed.
    std::string FirstPageClick();
    std::string PrevPageClick();
    std::string NextPageClick();
    std::string LastPageClick();
    std::string PageComboChange();  // reads CmbPgNo.Text
    std::string CloseClick();       // closes the preview
    int PageCount() const { return static_cast<int>(SrlPgNo.size()) - 1; }
    // The shown page's text, its lines each with two blanks in front, every line ending CR LF.
    std::string PreviewText;
    std::string PreviewCaption;  // Title + "Preview"
    bool PreviewOpen = false;
    // The page text once shown; unset: the console when interactive, else the trace.
    std::function<void(const std::string& page)> OnShowPage;

    // ---- properties
    int FPageHeight = 0;
    int PageHeight() const { return FPageHeight; }
    int PageWidth() const { return FPageWidth; }
    float LeftMargin() const { return FLeftMarginInches; }
    float RightMargin() const { return FRightMarginInches; }
    float TopMargin() const { return FTopMarginInches; }
    float BottomMargin() const { return FBottomMarginInches; }
    // The font name; it does not change the text output.
    void SetFont(const std::string& name);
    const std::string& Font() const { return FFont; }
    // 0 or less, or 62, stores 62; any other value stores the value minus 5.
    void SetLinesPerPage(int value);
    int GetLinesPerPage() const { return FLpp; }
    bool Preview() const { return FPreview; }

    // ---- public fields
    bool CondensedMode = false;
    bool EnableGraphicChar = false;
    std::string DosPrintFile = "DPFile.txt";
    char VlineChar = ' ';
    std::string Orientation;
    std::string FileSavePath;  // the text StartPrintDosFile prints; nothing sets it
    // A message for the user (no printer found and the like); unset: the console or the trace.
    std::function<void(const std::string&)> Notify;

    // ---- state
    int FLpp = 0;
    int FPageWidth = 80;
    float FLeftMarginInches = 0, FRightMarginInches = 0, FTopMarginInches = 0, FBottomMarginInches = 0;
    std::string FFont;
    std::string PrintText;  // the line being built, control codes included
    bool TColLine = true;
    bool TablelastRowPrinted = false;
    char PgSkipChar = '\x0C';
    std::vector<std::string> SrlPrinterChars;

protected:
    // The print file's path: DosPrintFile inside the start folder (as it is when it is a full path).
    std::string PrintFilePath() const;
    // A line from the caller in the engine's single-byte code page.
    static std::string ToPrintBytes(const std::string& line);
    void ShowMessage(const std::string& text) const;
    bool IsService() const;

private:
    // Writing lines to the output file.
    void WriteLine(bool marginTest = true);
    void WriteRaw(const std::string& line, bool counted);
    void Emit(const std::string& line);
    // Writes buffered lines to the output file; a failure is kept in outLost_ and raised.
    void WriteOutput(const std::string& bytes);
    // Writes the rest and closes the output file; raises when the file lost lines (now or before), so
    // that a short print file is never taken for a finished one.
    void CloseOutput();
    void AddWord(const std::string& word);
    // Markup.
    void WalkNormal(const std::string& text, const std::string& stopWord);
    // One step of a line walked as text at text[i]: a group (executed, or ending the walk when its word is
    // stopWord: answers false), a tab, a blank or a character of the pending word.
    bool NormalStep(const std::string& text, size_t& i, std::string& word, const std::string& stopWord);
    void ExecGroup(const std::string& group);
    void AppendLineMode();
    void Centre(const std::string& text);
    void DefineColumn(const std::string& params);
    void HeadingsEnd(const std::string& params);
    void RowEnd(const std::string& params);
    void Cell(const std::string& params);
    void ReplayHeader();
    void PrintPageHeader();
    void EndPage();
    void PageNumberBlock();
    void BuildRule(bool bottom);
    void CellText(int column, const std::string& text, char align);
    void FinishDocument();
    void FreeColumns();
    // Preview.
    void IndexPages();
    void ShowPage(int k);

    std::unique_ptr<platform::TFileStream> out_;
    std::string outBuffer_;
    bool outOpened_ = false;  // the output file was created by this engine
    std::string outLost_;     // the write failure that cost the output file lines; empty: none
    bool replaying_ = false;  // a table header replay is running
    int walkDepth_ = 0;       // stored texts walked inside each other
};
