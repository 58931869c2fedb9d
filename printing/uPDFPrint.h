#pragma once
// The PDF print-format renderer: turns one print-format document (XML stored in pdfprops) into one PDF file
// for the record that the caller's record store holds.
//
// The document gives the page size and orientation, the report and page headers and footers, the data
// sources and the page content as groups of controls. A render lays the template page's five bands out
// (report header, page header, content, then the two footers in the order `pshowrffirst` gives), runs the
// data sources into result lines, places each group's controls on pages, binds their values (record
// fields, data-source values, column totals, page counters, {...} tags) and writes each page as soon as
// nothing more can be placed on it, freeing its items then: a render holds one page of items at a time
// (more only while a control beside an earlier one may still go back to that one's page). Positions are
// points relative to their band; bands sit inside the page's 32-point margins.
//
// The file is written to a temporary name in the target folder and renamed when complete, so a render that
// fails leaves nothing under the target name. Errors end the render and reach the caller (a failing data
// source is logged and skipped). Progress goes to the session's trace.
//
// One renderer serves one render on one thread; renders on different threads do not share state.
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/DocumentConverter.h"
#include "platform/StringList.h"
#include "platform/Xml.h"
#include "printing/pdfpack/PdfPack.h"

class TDBManager;
class TGeneralFunctions;
class TStoreData;
class TXDS;

// Loads the record with that id into the renderer's record store.
using TSetStoreData = std::function<void(double recid)>;

class TPDFPrint {
public:
    explicit TPDFPrint(TDBManager* pdbm);
    virtual ~TPDFPrint();
    TPDFPrint(const TPDFPrint&) = delete;
    TPDFPrint& operator=(const TPDFPrint&) = delete;

    // Renders PDFXML into PDFFileName.
    void CreatePDF();

    // ---- inputs, set by the caller
    platform::TXMLDocument PDFXML;
    std::string PDFFileName;
    std::unique_ptr<platform::TStringList> pglist;  // record ids; empty for the one record of storedata
    TStoreData* storedata = nullptr;                // not owned
    TSetStoreData SetStoreData;
    // Makes the canvas the pages are written to; unset: a PDF file at the given path.
    std::function<std::unique_ptr<platform::TCanvas>(const std::string& path)> NewCanvas;

    // ---- the page settings
    // Width and height in points of a page type ("a3", "letter", "legal", "custom", else A4; any case) and
    // orientation ("landscape", any case, turns every type but "custom").
    static std::pair<int, int> PageSize(const std::string& ptype, const std::string& porient, int customWidth,
                                        int customHeight);
    int PageWidth = 596, PageHeight = 842;  // of the pages created from now on
    bool ShowRFFirst = false;
    int CustomPageWidth = 612, CustomPageHeight = 1008;

    // ---- the host, the template page and the pages
    std::unique_ptr<pdfpack::TPRHost> AOwner;
    pdfpack::TPRPage* PRPage1 = nullptr;  // the template page; its bands give every page's geometry
    pdfpack::TPRLayoutPanel* PRLayoutPanel1 = nullptr;
    pdfpack::TPRLayoutPanel* PRLayoutPanel2 = nullptr;
    pdfpack::TPRLayoutPanel* PRLayoutPanel3 = nullptr;
    pdfpack::TPRLayoutPanel* PRLayoutPanel4 = nullptr;
    pdfpack::TPRLayoutPanel* PRLayoutPanel5 = nullptr;
    pdfpack::TPRLayoutPanel* active_pnl = nullptr;
    pdfpack::TPRPage* active_page = nullptr;
    int pgcount = 0, pgtop = 0, diff_top = 0, tot_page = 0;
    int title_rows = 0, fixedrows = 0, sqlresultsetrows = 0;

    // ---- the document while it renders
    platform::TXMLDocument PDFPageXML;  // the format as the caller set it, kept by ExpandRecordList
    platform::TXMLNode enode;           // the root element
    platform::TXMLNode node4;           // the laid-out control group
    platform::TXMLNode SQLNodes;
    platform::TXMLNode node1, node2;  // the section a band builder works on
    std::unique_ptr<platform::TStringList> FromSQLResultSet;
    TDBManager* dbm = nullptr;  // not owned

    // ---- grids: per built piece, in build order
    platform::TStringList Grid_props;         // cols + "," + colnames
    platform::TStringList Grid_Start_Pos;     // startrow
    platform::TStringList Grid_Title;         // heading
    platform::TStringList grid_Data_source;   // datasource
    platform::TStringList grid_title_color;   // titlecolor
    platform::TStringList grid_title_rcount;  // trcount + ",1" (headline on) or ",0"
    platform::TStringList grid_count_pos;     // name=index
    // The title lines and foot lines of every data source, and those of the grid being printed.
    platform::TStringList grid_titles, grid_foot, g_curr_titles, g_curr_foot;
    std::vector<int> FromSQLGridResultSet;  // the result lines of the grid being printed, by position
    int GridLineCount() const { return static_cast<int>(FromSQLGridResultSet.size()); }
    const std::string& GridLine(int k) const { return (*FromSQLResultSet)[FromSQLGridResultSet.at(k)]; }
    // Per column of the piece being printed, the cell's alignment ("l", "r", "c") and font colour as its
    // first row found them before it was filled: the grid's column settings, which every row reads.
    platform::TStringList column_Alignment, column_color;
    int GridCount = 0, current_row = 0, title_row = 0, tot_print_row = 0;
    std::string titlestring, pline, pfline;
    platform::TColor bcolor = platform::clBlack, bbcolor = platform::clBlack, blcolor = platform::clBlack;
    platform::TColor b1color = platform::clBlack, b2color = platform::clBlack, b3color = platform::clBlack;
    bool found = false;  // set by GetWrapPiece at the last piece

    // ---- pages and bands
    void NewPage();
    void RemoveRepeatedBands();
    // The page named "Page_" and the number, or null.
    pdfpack::TPRPage* PageNumbered(int number) const;

    // ---- data sources
    void ExecuteDataSource();
    void CopyDataSourceCounts();
    // The lines the text wraps into in a box of `width` + width / size points (size 0 counts as 8), each
    // followed by "~"; "" for an empty text.
    std::string WrapCellText(const std::string& text, const std::string& fontName, int width, int size);

    // ---- grids
    void PrepareGridTitles(const std::string& source);
    // "column,width,type" per column of the grid bound to the source, then "fontsize,n" and "fontname,f".
    std::unique_ptr<platform::TStringList> GetGridColumns(const std::string& source);
    std::string GetWrapPiece(std::string& rest, int count);
    // The items of one column of a grid piece that its rows change (the cell label, its frame, its left
    // and bottom lines), kept by the piece's events from the build on.
    struct TGridCells {
        pdfpack::TPRLabel* label;
        pdfpack::TPRRect *frame, *left, *bottom;
    };
    // The events of the grid piece built `piece`-th (its position in the per-piece lists).
    void GridBeforePrint(pdfpack::TPRGridPanel& grid, int piece);
    void GridBeforePrintChild(pdfpack::TPRGridPanel& grid, const std::vector<TGridCells>& cells);
    void GridAfterPrint(pdfpack::TPRGridPanel& grid);
    std::string GetGridValue(const std::string& column, int row);
    bool IsRecordStart(int row);

    // ---- page flow and record lists
    void ExpandRecordList();
    void LayoutPageControls();
    platform::TXMLNode SortControlsByTop(platform::TXMLNode group);
    void PlaceGroupControls();

    // ---- controls
    void CreateControl(pdfpack::TPRLayoutPanel& band, platform::TXMLNode node);

    // ---- value binding
    void BindControlValues();
    std::string GetControlFieldValue(const std::string& name);
    std::string GetSourceFieldValue(const std::string& name, const std::string& source);

    // ---- value lookups and field tags
    std::string GetSQLValue(const std::string& name);
    std::string GetSQLValueOfSource(const std::string& name, const std::string& source);
    std::string GetColumnTotal(const std::string& column, const std::string& source);
    void ReplaceFieldTags(std::string& text);
    std::string ReplaceSQLFieldTags(const std::string& sql);
    static bool IsDigitsOnly(const std::string& text);

    // ---- header and footer bands
    void CreateReportHeader();
    void CreatePageHeader();
    void CreateReportFooter();
    void CreatePageFooter();

    // ---- pictures of image controls: the file that holds the picture, or ""
    std::string GetFieldImage(const std::string& field);
    std::string GetImage(const std::string& name);
    std::string GetSourceImage(const std::string& source);
    std::string GetTransFieldImage(const std::string& transid, const std::string& field,
                                   const std::string& recordid);
    // Turns a JPEG, icon or metafile file into a bitmap beside it and sets `result` to the bitmap's name;
    // other types leave `result` as it is.
    void ConvertToBMP(std::string& result, const std::string& path, const std::string& ftype);
    // Converts metafiles; the default runs LibreOffice headless.
    platform::TDocumentConverter MetafileConverter;

protected:
    TGeneralFunctions& G() const;
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;

    // The items of a text in which every item is closed by `separator`; a last item without it counts too.
    static std::vector<std::string> ClosedItems(const std::string& text, char separator);
    // The face of a `fontname`; false for a name that leaves an item's font as it is.
    static bool ControlFontName(const std::string& fontname, std::string& face);

private:
    void LayoutGrid(std::vector<platform::TXMLNode>& cs, size_t i, std::vector<platform::TXMLNode>& os,
                    int& inserted, long long& y, long long& previousTop, int bandHeight);
    void DrawGrid(pdfpack::TPRLayoutPanel& band, platform::TXMLNode node);
    // A column of a data source as its cells are read: the grid's entry for it (`listed`: width and type),
    // the font its cells are measured in, and whether it holds numbers (type "n").
    struct TRowColumn {
        std::string name;
        bool listed;
        int width;
        bool numeric;
        int fontSize;
        std::string fontName, face;
    };
    // The data source's columns with the settings of GetGridColumns, found once for all its rows.
    static std::vector<TRowColumn> RowColumns(const std::vector<std::string>& columns,
                                              const platform::TStringList& settings);
    // Appends the result lines of the dataset's current row (several when cells wrap); answers how many.
    int AppendRowLines(const std::string& name, TXDS& ds, const std::vector<TRowColumn>& columns);
    std::vector<std::vector<std::string>> rowTexts_;  // AppendRowLines' cells, kept for their buffers
    // Measures text in points on the canvas the pages are drawn with.
    double MeasureText(const std::string& text, const std::string& face, double size);
    std::unique_ptr<platform::TCanvas> measurer_;
    // pdfprint::AsciiWidthBound of the text in that face and size, its characters measured once a face
    // and size.
    std::optional<double> WidthBound(const std::string& text, const std::string& face, double size);
    std::map<std::pair<std::string, double>, std::array<double, 95>> characterWidths_;
    std::optional<std::string> gridLinesOf_;      // the source whose lines the current grid lists hold
    std::vector<std::string> gridColumnNames_;    // the `colnames` of the piece being printed
    std::vector<platform::TColor> columnColors_;  // the colours of column_color, as read back
    // ---- pictures
    std::string PictureFolder();  // the work folder of this render's pictures, made on first use
    bool UnderImageRoot(const std::string& path);
    std::string ReadPicture(const std::string& table, const std::string& where, const std::string& file);
    std::string pictureFolder_;
    void LayoutTemplateBands(int rh, int ph, int ch, int rf, int pf);
    // ---- writing: the pages go to the canvas in order, each once it is complete
    // Opens the canvas on a work file beside PDFFileName; a render that fails abandons it (AbandonWriter).
    void OpenWriter();
    // Writes the pages up to number `last` not written yet and frees their items; none of them is the
    // document's last page (a later page exists, or a group follows, which starts a page of its own).
    void WritePagesUpTo(int last);
    void RemoveRepeatedBandsOf(pdfpack::TPRPage& page, int number, bool last);
    // Writes the remaining pages, ends the document and moves the file to PDFFileName.
    void CloseWriter();
    void AbandonWriter();
    std::unique_ptr<platform::TCanvas> canvas_;
    std::unique_ptr<pdfpack::TPRReport> report_;
    std::string workFile_;
    int written_ = 0;  // the pages written so far
    // The band builders' one routine over the section element.
    void BuildSection(platform::TXMLNode section, const std::string& routine);
    void DrawText(pdfpack::TPRLayoutPanel& band, pdfpack::TPRLayoutPanel& current, platform::TXMLNode node);
    void DrawBox(pdfpack::TPRLayoutPanel& band, platform::TXMLNode node);
    void DrawImage(pdfpack::TPRLayoutPanel& band, platform::TXMLNode node);
    // The store's row-1 value of a field; "" without a store or field.
    std::string RecordValue(const std::string& name);
    void LoadRecord(double recid);
    double RecordIdOf(platform::TXMLNode node, const char* attribute) const;
};

namespace pdfprint {
// The widths in points of the printable ASCII characters (" " to "~"), each measured alone.
using TCharacterWidths = std::array<double, 95>;
// A width the text cannot exceed when it is shaped in the face and size the widths were measured in,
// found without shaping it: for printable ASCII text the sum of its characters' widths with a tenth of the
// size more a character (room for kerning); none for other text.
std::optional<double> AsciiWidthBound(const std::string& text, const TCharacterWidths& widths, double size);
}  // namespace pdfprint
