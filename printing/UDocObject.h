#pragma once
// The document object of a text print form: the page settings and the field list that the data provider
// fills with every value of the record and of the form's print SQLs, numbers already formatted for print.
// It also carries a page engine for print formats kept as rich text (UDocObject_Engine.cpp): the template's
// fields, tables, totals and groups are filled from the field list and the finished lines, in the text
// print markup, go to the output engine PR.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TQoProvider;
class TPrintReport;
class TGeneralFunctions;

// One value of the field list.
struct Tfieldrec {
    int FrameNo = 0;  // 99 for a column of a print SQL
    std::string Fieldname;
    std::string Fieldtype;  // first letter the data type
    int Width = 0;
    int Decimals = 0;
    std::string value;
    int rowno = 1;
    bool singular = true;  // not a grid field
};
using pPrintDocFieldRec = Tfieldrec*;

// The rich-text model of the page engine: a line is its text and one style per byte of it (the font,
// size and colour of a character and whether it is bold, italic or underlined); a buffer is a list of
// lines, tables included (a table is the lines of its rows).
struct TRichStyle {
    std::string FontName = "Courier New";
    int FontSize = 10;
    std::string FontColour = "clBlack";
    bool Bold = false, Italic = false, UnderLine = false;
    bool SameFont(const TRichStyle& o) const {
        return FontName == o.FontName && FontSize == o.FontSize && FontColour == o.FontColour;
    }
};
struct TRichLine {
    std::string Text;
    std::vector<TRichStyle> Styles;  // one per byte of Text
    TRichLine() = default;
    explicit TRichLine(std::string text, const TRichStyle& style = {});
    // Replaces count bytes from pos (from 0) by text in style.
    void Replace(size_t pos, size_t count, const std::string& text, const TRichStyle& style);
    // Appends text in style.
    void Append(const std::string& text, const TRichStyle& style = {});
};
using TRichText = std::vector<TRichLine>;

class Tprintdocument {
public:
    Tprintdocument();
    ~Tprintdocument();
    Tprintdocument(const Tprintdocument&) = delete;
    Tprintdocument& operator=(const Tprintdocument&) = delete;

    // Adds the record of Fname (case ignored) and rowno, or overwrites it. A numeric value is formatted
    // with the mask of Width and Decimals, given thousands separators and filled with blanks in front to
    // Width; raises when it is no number.
    void AddToList(int FrameNo, const std::string& Fname, const std::string& Ftype, int Width, int Decimals,
                   const std::string& value, int rowno, bool asgrid);
    void ClearFieldList();
    int IndexOfField(const std::string& name, int rowno) const;
    // While the trace is on: "Print Data" and one line per record.
    void SaveList() const;

    std::vector<std::unique_ptr<Tfieldrec>> Fieldlist;
    bool bCollated = false;
    TQoProvider* qopro = nullptr;  // not owned
    bool AutoSize = false, AutoGrow = false, ShowPrintDialog = false;
    std::string PGColumn, PaperSize, PaperSource, PaperOrientation, PrinterName, CustomPaperWidth,
        CustomPaperHeight, NoOfCopy, LeftMargin, RightMargin, TopMargin, BottomMargin, GridTables;
    std::string PrintType;
    bool DosPrint = false;
    std::string FormName;
    // The output engine: a TDosPrintDoc for a text print form (made for each text print).
    std::unique_ptr<TPrintReport> PR;

    // ---- the page engine over the rich-text buffers (UDocObject_Engine.cpp)
    // Runs the engine over TmpRichEdit and fills MainRichEdit; every line goes to PR.
    void PrepareDoc();
    // Takes the document table's column rules: GROUP gives GroupFieldName, the row of column
    // PRINTINSTRUCTION gives PrintInstruction, NOREPEAT columns go into SlRepeatFields.
    void SetDocColDef(const std::vector<std::pair<std::string, std::string>>& collateTypeAndColumn);
    // The first "{BarCode}" of the template becomes the bar code's place (printed as its text) and
    // the bar code data file is built from BarCodeFormat; a write error leaves BarCodeFileCreated false.
    void SaveBarCodeFile();

    TRichText TmpRichEdit, RichEdit, MainRichEdit;  // template, working buffer, finished document
    std::vector<std::string> SlRepeatFields, sumlist, Avglist, commands, lstTemp, BarCodeFormat;
    std::string GroupFieldName, PrintInstruction, PrintStatus, TotalCaptionColumn, PrintedTables, PrintTotal,
        DataType;
    int TableNo = 0, PrintingTableNo = 1;
    bool FirstPage = true, SingleTablePrint = false, Print = false, TableData = false;
    bool HasBarCode = false, BarCodeFileCreated = false;
    std::string BarCodeDataSaveFile, Fname;
    std::string StartPath;  // folder of the text file written when not printing
    bool IsService = false;
    // Messages ("{PHEnd} not found."); unset: the trace.
    std::function<void(const std::string&)> Notify;

private:
    struct FieldState {
        int next = 1;    // next row to print
        int table = 0;   // 0 for a single field
        double sum = 0;  // of the rows printed
        int width = 0, decimals = 0;
        std::string type;
    };
    std::map<std::string, FieldState> rows_;  // by lower-cased field name
    TRichStyle rfnt_;                         // last font written
    bool inTable_ = false, firstTotalField_ = false;
    int passTable_ = 0;

    const TGeneralFunctions* Settings() const;  // the session's settings, null without a provider
    void Message(const std::string& text);
    void Trace(const std::string& text);
    void CutCommandBlock();
    void PrepareFieldList(const std::map<std::string, int>& widths);
    void GroupRows();
    void WrapRows(const std::map<std::string, int>& widths);
    void BlankRepeats();
    void MoveBlocks();
    void ExpandTables();
    void Replaceinline();
    void FieldToken(TRichLine& line, size_t open, size_t close);
    std::string TotalValue(const std::string& name, int width, bool& numeric);
    bool GetFieldvalue(const std::string& name, std::string& out);
    void Replacevalue(TRichLine& line, size_t open, size_t close, const std::string& value, bool bold,
                      bool numeric, bool fit);
    bool AllRowsPrinted() const;
    int RowsOf(const std::string& name) const;
    void Send(const TRichLine& line);
    void SendText(const std::string& text);
    std::string Markup(const TRichLine& line);
    std::string FormatSum(double sum, int width, int decimals) const;
};
