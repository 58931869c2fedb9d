#include "models/uViewDef.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "models/StructDefText.h"
#include "models/ViewCodes.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using structdeftext::Txt;

namespace viewdef {

namespace {

// Header, query, parameter, subtotal and button Booleans: exactly "True".
bool Exact(const TXMLNode& n, const char* code) {
    return Txt(n, code) == "True";
}

// Column Booleans: "true" in any letter case.
bool AnyCase(const TXMLNode& n, const char* code) {
    return LowerCase(Txt(n, code)) == "true";
}

int IntOr(const TXMLNode& n, const char* code, int fallback) {
    int v = 0;
    return TryStrToInt(Txt(n, code), v) ? v : fallback;
}

}  // namespace

TViewDef::TViewDef(TQoProvider& qoprovide, const std::string& pName, const std::string& pCaption,
                   const std::string& Purpose) {
    Init(qoprovide, Purpose);
    fXML = qoprovider->GetStructure("iviews", pName, pCaption, Purpose);
    SetXML(fXML);
}

TViewDef::TViewDef(TQoProvider& qoprovide, const std::string& pName, const std::string& pcaption,
                   const std::string& Purpose, const TXMLDocument& x) {
    Init(qoprovide, Purpose);
    TransId = pName;
    Caption = pcaption;
    SetXML(x);
}

TViewDef::~TViewDef() {
    cols.clear();
    sqls.clear();
    params.clear();
    subtotals.clear();
    buttons.clear();
    if (fontCDS) {
        try {
            fontCDS->close();
        } catch (const std::exception&) {
        }
        fontCDS.reset();
    }
    Parser.reset();
}

void TViewDef::Init(TQoProvider& qoprovide, const std::string& Purpose) {
    rPurpose = Purpose;
    qoprovider = &qoprovide;
    if (!qoprovider->dbm || !qoprovider->dbm->gf) throw Exception("The iview model needs a database session");
    if (!Trim(qoprovider->dbm->gf->AppFontCharSet).empty()) {
        fontCDS = qoprovider->dbm->GetXDS(nullptr);
        fontCDS->setbuffered(true);
    }
    const auto& factory = DefinitionServices().NewTransactionEvaluator;
    if (factory) Parser = factory(qoprovide);
    if (!Parser)
        throw Exception(
            "The iview model cannot be built: no formula evaluator is available "
            "(the evaluator factory of the definition services is not set)");
}

void TViewDef::SetXML(const TXMLDocument& document) {
    fXML = document;
    QColNo = 0;
    const TXMLNode root = fXML.DocumentElement();
    if (!root) return;
    const std::vector<TXMLNode> children = root.ChildNodes();
    for (const TXMLNode& node : children) {
        if (node.NodeType() != ntElement) continue;
        const std::string cat = node.Attribute("cat");
        if (cat == "iview") {
            xloadiview(node);
        } else if (cat == "querycol" || cat == "column") {
            ++QColNo;
            xloadcolumn(node, cat);
        } else if (cat == "sql") {
            xloadsql(node);
        } else if (cat == "params") {
            xloadparam(node);
        } else if (cat == "subtotals") {
            xloadsubtotal(node);
        } else if (cat == "buttons") {
            xloadbutton(node);
        }
    }
}

void TViewDef::xloadiview(const TXMLNode& n) {
    Name = Txt(n, viewcode::kViewName);
    Caption = Txt(n, viewcode::kViewCaption);
    LoadTStruct = Txt(n, viewcode::kViewLoadTStruct);
    TrailingSpace = IntOr(n, viewcode::kViewTrailingSpace, 0);
    PrintPageTotal = Exact(n, viewcode::kViewPrintPageTotal);
    ExpressionSet = Txt(n, viewcode::kViewExpressionSet);
    GroupField = Txt(n, viewcode::kViewGroupField);
    LinesPerPage = IntOr(n, viewcode::kViewLinesPerPage, 0);
    Font = Txt(n, viewcode::kViewFont);
    RowSeparator = Exact(n, viewcode::kViewRowSeparator);
    GrandTotal = Exact(n, viewcode::kViewGrandTotal);
    CaptionColumn = Txt(n, viewcode::kViewCaptionColumn);
    Folder = Txt(n, viewcode::kViewFolder);
    PrinterSettings = Txt(n, viewcode::kViewPrinterSettings);
    OptionType = Txt(n, viewcode::kViewOptionType);
    TotalSeparator = Txt(n, viewcode::kViewTotalSeparator);
    DosGraphicMode = Txt(n, viewcode::kViewDosGraphicMode);
    LineSpace = Exact(n, viewcode::kViewLineSpace);
    Condensed = Exact(n, viewcode::kViewCondensed);
    Left = Txt(n, viewcode::kViewLeft);
    Top = Txt(n, viewcode::kViewTop);
    Right = Txt(n, viewcode::kViewRight);
    FilterExpression = Txt(n, viewcode::kViewFilterExpression);
    Factor = IntOr(n, viewcode::kViewFactor, 1);
    PrintLogo = Exact(n, viewcode::kViewPrintLogo);
    HeadingLineSpace = Exact(n, viewcode::kViewHeadingLineSpace);
    RecordIdColumn = Txt(n, viewcode::kViewRecordIdColumn);
    NextQueryName = Txt(n, viewcode::kViewNextQueryName);
    TransId = Txt(n, viewcode::kViewTransId);
    PrinterName = Txt(n, viewcode::kViewPrinterName);
    ReportStyle = Exact(n, viewcode::kViewReportStyle);
    PrintIndexPage = Exact(n, viewcode::kViewPrintIndexPage);
    AbsoluteCheck = Exact(n, viewcode::kViewAbsoluteCheck);
    HeadingColor = Txt(n, viewcode::kViewHeadingColor);
    Heading1Font = Txt(n, viewcode::kViewHeading1Font);
    Heading2Font = Txt(n, viewcode::kViewHeading2Font);
    Heading3Font = Txt(n, viewcode::kViewHeading3Font);
    HeadRowColor = Txt(n, viewcode::kViewHeadRowColor);
    HeadRowFont = Txt(n, viewcode::kViewHeadRowFont);
    OddColor = Txt(n, viewcode::kViewOddRowColor);
    EvenColor = Txt(n, viewcode::kViewEvenRowColor);
    RowHeight = Txt(n, viewcode::kViewRowHeight);
    OpenForm = Txt(n, viewcode::kViewPageSize);
    ExtractData = Txt(n, viewcode::kViewExtractData);
    BeforeFill = Txt(n, viewcode::kViewBeforeFill);
    Click = Txt(n, viewcode::kViewClick);
    DBlClick = Txt(n, viewcode::kViewDblClick);
    DisplayParamWin = Exact(n, viewcode::kViewDisplayParam);
    FixedRows = IntOr(n, viewcode::kViewFixedRows, 1);
    HideFirstCol = Exact(n, viewcode::kViewHideFirstCol);
    HideColumnLines = Exact(n, viewcode::kViewHideColumnLines);
    ShowGraph = Exact(n, viewcode::kViewShowGraph);
    FitToPage = Exact(n, viewcode::kViewFitToPage);
    ReportHeading1 = Txt(n, "b9");
    ReportHeading2 = Txt(n, "b10");
    ReportHeading3 = Txt(n, "b11");
    PageFooter1 = Txt(n, "b12");
    PageFooter2 = Txt(n, "b13");
    PageFooter3 = Txt(n, "b14");
    ReportFooter1 = Txt(n, "b15");
    ReportFooter2 = Txt(n, "b16");
    ReportFooter3 = Txt(n, "b17");
    PaperSize = Txt(n, "b18");
    PaperWidth = Txt(n, "b19");
    PaperLength = Txt(n, "b20");
    Source = Txt(n, "b21");
    NoOfCopies = Txt(n, "b22");
    Orientation = Txt(n, "b23");
    Bottom = Txt(n, "b27");
    ShowPrinterDialog = Txt(n, "b28");
    OpeningCaption = Txt(n, "b29");
    ClosingCaption = Txt(n, "b30");
}

void TViewDef::xloadcolumn(const TXMLNode& n, const std::string& cat) {
    auto rec = std::make_unique<TColData>();
    TColData& c = *rec;
    coldata = rec.get();
    c.columnname = Txt(n, viewcode::kColumnName);
    c.QuerySQLName = cat == "querycol" ? Txt(n, viewcode::kColumnQueryName) : "";
    c.datatype = LowerCase(Txt(n, viewcode::kColumnDataType).substr(0, 1));
    // A column without a data type registers its variables as character variables.
    const std::string type = c.datatype.empty() ? "c" : c.datatype;
    c.VIndex = Parser->RegisterVar(c.columnname, type, "");
    Parser->RegisterVar("group" + c.columnname, type, "");
    Parser->RegisterVar("tot" + c.columnname, type, "");
    for (int i = 1; i <= 10; ++i) Parser->RegisterVar("tot" + IntToStr(i) + c.columnname, type, "");
    const std::string a18 = Txt(n, viewcode::kColumnDisplayExpression);
    if (!Trim(a18).empty()) {
        c.DisplayExpr = a18;
        c.displayexprn = Parser->Prepare(a18);
    } else {
        c.displayexprn = -1;
    }
    c.width = StrToInt(Txt(n, viewcode::kColumnWidth));
    c.columnno = QColNo;
    const std::string a6 = Txt(n, viewcode::kColumnExpression);
    if (!Trim(a6).empty()) {
        c.exprid = Parser->Prepare(a6);
        c.Expr = a6;
    } else {
        c.exprid = -1;
    }
    c.decimals = StrToInt(Txt(n, viewcode::kColumnDecimals));
    c.RunningTotal = AnyCase(n, viewcode::kColumnRunningTotal);
    c.ComputePost = AnyCase(n, viewcode::kColumnComputePost);
    c.ZeroOff = AnyCase(n, viewcode::kColumnZeroOff);
    c.SetFactor = AnyCase(n, viewcode::kColumnSetFactor);
    c.norepeat = AnyCase(n, viewcode::kColumnNoRepeat);
    c.hidden = AnyCase(n, viewcode::kColumnHidden);
    c.displaytotal = AnyCase(n, viewcode::kColumnDisplayTotal);
    c.applycomma = AnyCase(n, viewcode::kColumnApplyComma);
    c.QIndex = -1;
    c.alignment = Txt(n, viewcode::kColumnAlignment);
    c.click = Txt(n, viewcode::kColumnClick);
    c.dblclick = Txt(n, viewcode::kColumnDblClick);
    TGeneralFunctions& gf = *qoprovider->dbm->gf;
    if (!Trim(gf.AppFontCharSet).empty())
        c.ColumnHeading = fontCDS ? gf.setColHeadings(c.columnname, *fontCDS->CDS) : "";
    else
        c.ColumnHeading = Txt(n, viewcode::kColumnHeading);
    c.fontbold = c.fontstrike = c.fontunderline = c.fontitalic = false;
    std::string font = Txt(n, viewcode::kColumnFont);
    if (Trim(font).empty()) {
        c.fontsize = 8;
    } else {
        if (font[0] == '~') {
            c.font = font;
            font.erase(0, 1);
        }
        const std::vector<std::string> items = SplitString(font, ",");
        auto item = [&](size_t number) { return number <= items.size() ? items[number - 1] : std::string(); };
        c.fontname = Copy(item(1), 2);
        c.fontcolor = item(3);
        c.fontbold = LowerCase(item(5)) == "true";
        const std::string strike = item(8);
        c.fontstrike = LowerCase(strike.empty() ? strike : strike.substr(0, strike.size() - 1)) == "true";
        c.fontunderline = LowerCase(item(7)) == "true";
        c.fontitalic = LowerCase(item(6)) == "true";
        c.fontsize = StrToInt(item(2));
    }
    c.colour = Txt(n, viewcode::kColumnColor);
    c.tablename = Txt(n, viewcode::kColumnTableName);
    c.searchname = Txt(n, viewcode::kColumnSearchName);
    c.colseperator = AnyCase(n, viewcode::kColumnColSeparator);
    const std::string a61 = Txt(n, viewcode::kColumnGroupNo);
    c.groupno = a61.empty() ? 0 : StrToInt(a61);
    c.groupheading = Txt(n, viewcode::kColumnGroupHeading);
    c.actname = Txt(n, viewcode::kColumnDblClick);
    cols.push_back(std::move(rec));
}

void TViewDef::xloadsql(const TXMLNode& n) {
    auto rec = std::make_unique<TSQL>();
    sql = rec.get();
    rec->QueryName = Txt(n, viewcode::kSqlQueryName);
    if (const TXMLNode a2 = n.FindNode(viewcode::kSqlText)) {
        if (a2.HasChildNodes() && a2.FindNode("l0")) {
            for (const TXMLNode& line : a2.ChildNodes()) rec->SqlText += line.Text() + "\r\n";
        } else {
            rec->SqlText = Trim(a2.InnerText());
        }
    }
    rec->RelationField = Txt(n, viewcode::kSqlRelationField);
    rec->SQLType = Txt(n, viewcode::kSqlType);
    rec->PrimaryField = Txt(n, viewcode::kSqlPrimaryField);
    rec->SecondaryField = Txt(n, viewcode::kSqlSecondaryField);
    sqls.push_back(std::move(rec));
}

void TViewDef::xloadparam(const TXMLNode& n) {
    auto rec = std::make_unique<TParam>();
    TParam& p = *rec;
    param = rec.get();
    p.QueryName = Txt(n, viewcode::kParamQueryName);
    p.Name = Txt(n, viewcode::kParamName);
    p.Caption = Txt(n, viewcode::kParamCaption);
    p.Datatype = Txt(n, viewcode::kParamDataType);
    p.SourceField = Txt(n, viewcode::kParamExpression);
    p.ParamValue = Txt(n, viewcode::kParamValueText);
    p.MultiSelect = Exact(n, viewcode::kParamMultiSelect);
    p.Expression = Txt(n, viewcode::kParamExpression);
    p.ValidateExpression = Txt(n, viewcode::kParamValidateExpression);
    p.Hidden = Exact(n, viewcode::kParamHidden);
    p.ParamSqlName = Txt(n, viewcode::kParamSqlName);
    p.Decimals = IntOr(n, viewcode::kParamDecimals, 0);
    p.SaveValue = Exact(n, viewcode::kParamSaveValue);
    p.DynamicParam = Exact(n, viewcode::kParamDynamicParam);
    p.ModeOfEntry = Txt(n, viewcode::kParamModeOfEntry);
    const TXMLNode a15 = n.FindNode(viewcode::kParamDependencies);
    if (a15 && a15.HasChildNodes()) p.Deps = a15;
    params.push_back(std::move(rec));
}

void TViewDef::xloadsubtotal(const TXMLNode& n) {
    auto rec = std::make_unique<TSubTotal>();
    TSubTotal& s = *rec;
    subtotal = rec.get();
    s.BlockedColumn = Txt(n, viewcode::kTotalBlockedColumn);
    s.CaptionColumn = Txt(n, viewcode::kTotalCaptionColumn);
    s.HeaderCaption = Txt(n, viewcode::kTotalHeaderCaption);
    s.FooterCaption = Txt(n, viewcode::kTotalFooterCaption);
    s.LineSpace = Exact(n, viewcode::kTotalLineSpace);
    s.OPCaption = Txt(n, viewcode::kTotalOpCaption);
    s.ClCaption = Txt(n, viewcode::kTotalClCaption);
    s.LineSeperator = Exact(n, viewcode::kTotalCaptionColumn);
    s.TotalOrder = Txt(n, viewcode::kTotalOrder);
    s.PageSkip = Exact(n, viewcode::kTotalPageSkip);
    s.Advanced = n.FindNode("adv");
    s.TotalOnTop = n.Attribute("totalontop") == "True";
    subtotals.push_back(std::move(rec));
}

void TViewDef::xloadbutton(const TXMLNode& n) {
    auto rec = std::make_unique<TButton>();
    button = rec.get();
    rec->Caption = Txt(n, viewcode::kButtonStoredCaption);
    rec->Hidden = Exact(n, viewcode::kButtonHidden);
    rec->Details = Txt(n, viewcode::kButtonDetails);
    rec->OptionType = Exact(n, viewcode::kButtonOptionType);
    rec->OptionValue = Exact(n, viewcode::kButtonOptionValue);
    buttons.push_back(std::move(rec));
}

}  // namespace viewdef
