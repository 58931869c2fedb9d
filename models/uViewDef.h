#pragma once
// The iview definition model: an iview definition XML read into its header members and its queries,
// columns, parameters, subtotals and buttons, with every column's formula variables registered in an
// evaluator of the model's own. The model is complete when its constructor returns and read-only
// afterwards.
//
// The records live in a namespace of their own: the iview query engine has a column record of the same
// name.
#include <memory>
#include <string>
#include <vector>

#include "models/uEvaluatorSeam.h"
#include "platform/Xml.h"

class TQoProvider;
class TXDS;

namespace viewdef {

struct TSQL {
    std::string QueryName, SqlText, RelationField, SQLType, PrimaryField, SecondaryField;
};
using pSql = TSQL*;

struct TColData {
    std::string columnname, datatype, alignment, ColumnHeading, colour, fontname, fontcolor, click, dblclick,
        beforefill, font, color;
    int displayexprn = -1, width = 0, columnno = 0, exprid = -1, decimals = 0, QIndex = -1, VIndex = 0,
        fontsize = 8, groupno = 0;
    bool RunningTotal = false, ComputePost = false, ZeroOff = false, SetFactor = false, norepeat = false,
         hidden = false, displaytotal = false, applycomma = false, fontbold = false, fontstrike = false,
         fontunderline = false, fontitalic = false, colseperator = false;
    std::string QuerySQLName, Expr, DisplayExpr, tablename, searchname, groupheading, actname;
    platform::TXMLNode cellFont;
};
using pColData = TColData*;

struct TParam {
    std::string QueryName, Name, Caption, Datatype, SourceField, ParamValue;
    bool MultiSelect = false;
    std::string Expression, ValidateExpression;
    bool Hidden = false;
    std::string ParamSqlName;
    int Decimals = 0;
    bool SaveValue = false, DynamicParam = false;
    std::string ModeOfEntry;
    platform::TXMLNode Deps;
};
using pParam = TParam*;

struct TSubTotal {
    std::string BlockedColumn, CaptionColumn, HeaderCaption, FooterCaption;
    bool LineSpace = false;
    std::string OPCaption, ClCaption;
    bool LineSeperator = false;
    std::string TotalOrder;
    bool PageSkip = false;
    platform::TXMLNode Advanced;
    bool TotalOnTop = false;
};
using pSubTotal = TSubTotal*;

struct TButton {
    std::string Caption;
    bool Hidden = false;
    std::string Details;
    bool OptionType = false, OptionValue = false;
};
using pButton = TButton*;

class TViewDef {
public:
    // Reads the stored definition of iview pName (or the one captioned pCaption).
    TViewDef(TQoProvider& qoprovide, const std::string& pName, const std::string& pCaption,
             const std::string& Purpose);
    // Reads document x; pName and pcaption stand as TransId and Caption until a header sets them.
    TViewDef(TQoProvider& qoprovide, const std::string& pName, const std::string& pcaption,
             const std::string& Purpose, const platform::TXMLDocument& x);
    ~TViewDef();
    TViewDef(const TViewDef&) = delete;
    TViewDef& operator=(const TViewDef&) = delete;

    platform::TXMLDocument fXML;
    std::string rPurpose;
    int QColNo = 0;
    std::unique_ptr<TXDS> fontCDS;
    std::unique_ptr<IFormulaEvaluator> Parser;
    std::string Name, Caption, LoadTStruct;
    int TrailingSpace = 0, LinesPerPage = 0, Factor = 0;
    bool PrintPageTotal = false, RowSeparator = false, GrandTotal = false;
    std::string ExpressionSet, GroupField, Font, CaptionColumn, Folder, PrinterSettings, OptionType,
        TotalSeparator, DosGraphicMode;
    bool LineSpace = false, Condensed = false, ShowGraph = false, FitToPage = false, PrintLogo = false;
    std::string FilterExpression, RecordIdColumn;
    bool HeadingLineSpace = false, ReportStyle = false, PrintIndexPage = false;
    std::string NextQueryName, TransId, PrinterName;
    bool AbsoluteCheck = false;
    std::string HeadingColor, Heading1Font, Heading2Font, Heading3Font, HeadRowColor, HeadRowFont, OddColor,
        EvenColor, RowHeight;
    std::string ReportHeading1, ReportHeading2, ReportHeading3, PageFooter1, PageFooter2, PageFooter3,
        ReportFooter1, ReportFooter2, ReportFooter3;
    std::string PaperSize, PaperWidth, PaperLength, Source, NoOfCopies, Orientation;
    std::string Left, Top, Right, Bottom;
    std::string ShowPrinterDialog, OpeningCaption, ClosingCaption;
    bool DetailsInFooter = false;
    bool HideFirstCol = false, HideColumnLines = false, DisplayParamWin = false;
    std::string OpenForm, ExtractData, BeforeFill, Click, DBlClick;
    int FixedRows = 0;
    std::vector<std::unique_ptr<TSQL>> sqls;
    std::vector<std::unique_ptr<TColData>> cols;
    std::vector<std::unique_ptr<TParam>> params;
    std::vector<std::unique_ptr<TSubTotal>> subtotals;
    std::vector<std::unique_ptr<TButton>> buttons;
    pSql sql = nullptr;
    pColData coldata = nullptr;
    pParam param = nullptr;
    pSubTotal subtotal = nullptr;
    pButton button = nullptr;
    TQoProvider* qoprovider = nullptr;  // not owned

private:
    void Init(TQoProvider& qoprovide, const std::string& Purpose);
    void SetXML(const platform::TXMLDocument& document);
    void xloadiview(const platform::TXMLNode& node);
    void xloadsql(const platform::TXMLNode& node);
    void xloadcolumn(const platform::TXMLNode& node, const std::string& cat);
    void xloadparam(const platform::TXMLNode& node);
    void xloadsubtotal(const platform::TXMLNode& node);
    void xloadbutton(const platform::TXMLNode& node);
};

}  // namespace viewdef
