#pragma once
// Lays a report template out into prepared pages: positioned texts, pictures, frames, fills and lines in
// points from each page's top left corner, which the exporters then draw or write.
//
// What is drawn:
//   - bands: report title (first page), page header and page footer (every page), header, master and
//     detail data (one pass per row of their query; a detail band's query takes its parameters from the
//     master's current row through parameter expressions as <DBXQuery1."recordid">), footer, report
//     summary (after the last data band); a data band without a query prints RowCount times;
//   - band settings: Height, Stretched (grows to its views), KeepHeader (a header moves to the next page
//     with its first row), ReprintOnNewPage (a header prints again at the top of each new page);
//   - memo views: Text with expressions between the delimiters (ExpressionDelimiters, "[,]" by default;
//     an empty pair prints the text as written): Query."Field" or <Query."Field">, SUM(<Query."Field">)
//     (over the rows of the data band above a footer, over the whole report in a summary), Page, Page#,
//     TotalPages, TotalPages#, Date, Time; a view with DataSet and DataField prints that field. Display
//     formats (DisplayFormat.Kind fkNumeric with a FormatFloat mask, fkDateTime with a FormatDateTime
//     pattern), HAlign (left, right, center, block; block drawn left), VAlign, WordWrap, Frame.Typ,
//     Frame.Color, Frame.Width, the fill (Color or Fill.BackColor), the font (Font.Name, Font.Height in
//     pixels or Font.Size in points, Font.Style bits, Font.Color), StretchMode (smActualHeight, smMaxHeight)
//     and ShiftMode (smAlways, smWhenOverlapped); any other expression prints empty and is traced once per
//     distinct text;
//   - picture views: the picture the before-print event gives, or the bytes of a blob field named by
//     DataSet and DataField; shape views as rectangles; line views; rich views as plain text; HTML views
//     through a small mapping (paragraphs, line breaks, bold, italic, underline, colour, table rows as
//     lines, headings h1 to h6 sized from their style's font-size in px, blocks whose style centres their
//     lines (text-align: center), Base64 img tags as pictures sized from their style, a display: block
//     one ending its line); expressions between "[" and "]" in an HTML view are evaluated as in memos.
// Everything else (scripts, group, child and column bands, charts, cross-tabs, OLE, gradients, barcodes)
// is not drawn: one trace line per class, and the layout goes on. Lines break by our font metrics.
//
// Layout units: positions and sizes of bands and views in pixels at 96 per inch; paper size and margins
// of a page (PaperWidth, PaperHeight, LeftMargin, TopMargin, RightMargin, BottomMargin) in millimetres.
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Canvas.h"
#include "platform/DateTime.h"
#include "platform/FieldType.h"
#include "printing/report/ReportTemplate.h"

namespace report {

// The distance of a text from the edges of its view, in points.
inline constexpr double kTextGapX = 1.5, kTextGapY = 0.75;

// Frame-line bits of a prepared item.
enum TFrameLine : unsigned { flLeft = 1, flRight = 2, flTop = 4, flBottom = 8 };

struct TPreparedItem {
    enum class TKind { Text, Picture, Shape, Line };
    TKind Kind = TKind::Text;
    std::string Name;                   // the view's name
    double X = 0, Y = 0, W = 0, H = 0;  // points; a line runs from (X, Y) to (X + W, Y + H)
    std::string Text;
    platform::TCanvasFont Font;
    platform::TTextAlign Align = platform::TTextAlign::Left;
    bool Block = false;  // justified in the template; drawn left-aligned
    bool WordWrap = true;
    double TextTop = 0;  // the text's offset below the top of its box (vertical alignment)
    unsigned Frame = 0;  // TFrameLine bits
    platform::TColor FrameColor = platform::clBlack;
    double FrameWidth = 0.75;
    platform::TColor Fill = platform::clNone;
    std::shared_ptr<const platform::TPicture> Picture;
};

struct TPreparedPage {
    double Width = 0, Height = 0;  // points
    std::vector<TPreparedItem> Items;
};

struct TPreparedReport {
    std::vector<TPreparedPage> Pages;
};

// The rows of one query, values as text (bytes for blobs).
struct TReportRows {
    std::vector<std::string> Columns;
    std::vector<platform::TFieldType> Types;
    std::vector<std::vector<std::string>> Rows;
    // The column's index (names compared ignoring ASCII case); -1 when absent.
    int Column(std::string_view name) const;
};

// Runs a query component with its parameters (name, value as text) and answers its rows.
using TQueryOpener = std::function<TReportRows(
    const TReportObject& query, const std::vector<std::pair<std::string, std::string>>& params)>;

// What the before-print event may change of a view about to be drawn, besides its properties (Visible,
// DataField, HTML, ...): the picture of a picture view, kept for that view between calls.
struct TViewState {
    std::shared_ptr<const platform::TPicture> Picture;
};
using TBeforePrint = std::function<void(TReportObject& view, TViewState& state)>;

class TReportRenderer {
public:
    // `measure` measures text for stretching and wrapping (it draws nothing).
    TReportRenderer(const TReportTemplate& templ, platform::TCanvas& measure);

    TQueryOpener OpenQuery;  // empty: every query has no rows
    TBeforePrint OnBeforePrint;
    std::function<void(const std::string&)> Trace;
    platform::TDateTime Now = platform::Now();
    // A bound on the pages one preparation makes (a band that never fits cannot loop).
    size_t MaxPages = 10000;

    // Lays the template out and appends its pages to `out`.
    void Prepare(TPreparedReport& out);

    // The rows of the named query component, opened on first use with its parameters' current values;
    // nullptr when the template has no such query or it fails to open (traced).
    const TReportRows* Dataset(const std::string& name);

private:
    struct Group;
    struct Data {
        TReportRows rows;
        size_t row = 0;
        bool open = false;
    };
    struct Layout;
    // A view's properties as drawing reads them.
    struct ViewSpec {
        enum Kind { Other, Memo, Rich, Html, Picture, Shape, Line } kind = Other;
        bool visible = true;
        TPreparedItem base;  // position, frame, fill, font, alignment
        std::string className, shift, dataSet, dataField, text, vAlign, stretch, open, close, formatKind,
            formatMask;
    };
    static ViewSpec ParseView(const TReportObject& v);

    void PreparePage(const TReportObject& page, TPreparedReport& out);
    void PrintGroup(Layout& l, const Group& g, bool detail);
    void PrintBand(Layout& l, const TReportObject& band, const std::string& sumScope);
    double BandItems(const TReportObject& band, double top, const std::string& sumScope,
                     std::vector<TPreparedItem>& items);
    bool FitOrBreak(Layout& l, double height);
    void StartPage(Layout& l);
    void EndPage(Layout& l);
    void OpenData(const std::string& name);
    Data* FindData(const std::string& name);
    std::string FieldValue(const std::string& dataset, const std::string& field);
    std::string Expand(const ViewSpec& view, const std::string& text, const std::string& sumScope);
    std::string Evaluate(const std::string& expression, const std::string& sumScope, bool& numeric,
                         double& number);
    std::string Format(const ViewSpec& view, const std::string& value, bool numeric, double number);
    void AddSums(const std::string& dataset, const std::string& scope);
    void TraceOnce(const std::string& text);
    void NotDrawn(const std::string& className);
    double TextHeight(const TPreparedItem& item);
    void HtmlItems(const TPreparedItem& box, const std::string& html, std::vector<TPreparedItem>& items);

    const TReportTemplate& templ_;
    platform::TCanvas& measure_;
    std::map<std::string, Data> data_;                           // by query name, lower case
    std::map<std::string, std::map<std::string, double>> sums_;  // scope -> "query.field" -> total
    std::map<std::string, TViewState> views_;                    // by view name
    // By the band objects of the page being laid out (they stay in place until it is done), when no
    // before-print event is set.
    std::map<const void*, std::vector<ViewSpec>> specs_;
    std::set<std::string> traced_;
    bool sumsUsed_ = false;
};

// Reads a number the way values come from a server ("1234.5", "-2"); false when it is none.
bool ReportNumber(const std::string& text, double& value);

}  // namespace report
