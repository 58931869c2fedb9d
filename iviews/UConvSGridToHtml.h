#pragma once
// The grid-to-HTML file converter: the string grid of a report that has already been run written as an
// HTML file (UTF-16 little-endian with a byte-order mark, CR LF line ends): a heading table, one table row
// per grid row with the grid's column widths, colours from the row markers and the columns' fonts, an
// optional pivot heading row, and a footer table. The mail sender attaches such a file for "IVIEW AS
// HTML". Cell texts are escaped, then their blanks written as "&nbsp;"; heading and footer lines are
// written as given. Marker tests ("[GT]", "[ST]", ...) ignore letter case.
#include <memory>
#include <string>
#include <vector>

#include "foundation/uGeneralFunctions.h"
#include "platform/Grid.h"
#include "platform/StringList.h"

class TQoProvider;
class TSorvoQuery;
class TXSMTP;

class TConvertStrGridToHTML {
public:
    TConvertStrGridToHTML() = default;
    ~TConvertStrGridToHTML() = default;
    TConvertStrGridToHTML(const TConvertStrGridToHTML&) = delete;
    TConvertStrGridToHTML& operator=(const TConvertStrGridToHTML&) = delete;

    std::string fHeading1, fHeading2, fHeading3;
    std::string ffooter1, ffooter2;
    std::string fshowdetails;
    int fBorderSize = 0;
    std::unique_ptr<platform::TStringGrid> FStringGrid;  // the grid to convert, owned
    std::string fcolumnsDatatype;  // one letter per grid column (from 1): R right, C centre, other left
    std::unique_ptr<platform::TStringList> Datalist;
    std::string QueryName;
    pColData coldata = nullptr;
    int tWidth = 0;
    bool ForMail = false;
    bool showdetails = false;
    std::vector<TColData*> cols;  // the report's column records, in report order (not owned)
    std::string QueryCaption;
    int pivot = -1;
    TSorvoQuery* iview = nullptr;       // not owned
    TQoProvider* QoProvider = nullptr;  // not owned
    std::string HdrAlign, FtrAlign;

    // Writes the file; raises "Unable to create a html file" (the cause traced) on any failure.
    void SaveAsHtmlFile(const std::string& QName, const std::string& FileName);
    // "colour,bold,size" of grid cell (cl, rw).
    std::string Getcellfontstr(int cl, int rw);

private:
    void WriteHeader();
    void WriteTable();
    void WritePivotHeader();
    void WriteFooter();
    std::string EvalCellFont(int col, int row);
    // Getcellfontstr with the row's marker already lower-cased.
    std::string CellFontText(int cl, int rw, const std::string& lowerMarker);
    std::string Marker(int row) const;
    void TraceMessage(const std::string& s) const;
};

// Sets the mail sender's iview hooks for a mail sent from the run query `query`: the headings and caption
// from the report's definition (OnLoadIviewHeadings), and the ".htm" file written from the mail's report
// grid (OnWriteIviewHtml).
void WireIviewHtmlMail(TXSMTP& smtp, TSorvoQuery& query);
