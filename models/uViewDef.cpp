#include "models/uViewDef.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "models/StructDefText.h"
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
    Name = Txt(n, "a0");
    Caption = Txt(n, "a2");
    LoadTStruct = Txt(n, "a3");
    TrailingSpace = IntOr(n, "a4", 0);
    PrintPageTotal = Exact(n, "a5");
    ExpressionSet = Txt(n, "a6");
    GroupField = Txt(n, "a7");
    LinesPerPage = IntOr(n, "a8", 0);
    Font = Txt(n, "a9");
    RowSeparator = Exact(n, "a10");
    GrandTotal = Exact(n, "a11");
    CaptionColumn = Txt(n, "a12");
    Folder = Txt(n, "a13");
    PrinterSettings = Txt(n, "a14");
    OptionType = Txt(n, "a15");
    TotalSeparator = Txt(n, "a16");
    DosGraphicMode = Txt(n, "a17");
    LineSpace = Exact(n, "a18");
    Condensed = Exact(n, "a19");
    Left = Txt(n, "a24");
    Top = Txt(n, "a25");
    Right = Txt(n, "a27");
    FilterExpression = Txt(n, "a31");
    Factor = IntOr(n, "a32", 1);
    PrintLogo = Exact(n, "a33");
    HeadingLineSpace = Exact(n, "a34");
    RecordIdColumn = Txt(n, "a35");
    NextQueryName = Txt(n, "a36");
    TransId = Txt(n, "a37");
    PrinterName = Txt(n, "a38");
    ReportStyle = Exact(n, "a39");
    PrintIndexPage = Exact(n, "a40");
    AbsoluteCheck = Exact(n, "a41");
    HeadingColor = Txt(n, "a42");
    Heading1Font = Txt(n, "a43");
    Heading2Font = Txt(n, "a44");
    Heading3Font = Txt(n, "a45");
    HeadRowColor = Txt(n, "a46");
    HeadRowFont = Txt(n, "a47");
    OddColor = Txt(n, "a48");
    EvenColor = Txt(n, "a49");
    RowHeight = Txt(n, "a50");
    OpenForm = Txt(n, "a51");
    ExtractData = Txt(n, "a52");
    BeforeFill = Txt(n, "a53");
    Click = Txt(n, "a54");
    DBlClick = Txt(n, "a55");
    DisplayParamWin = Exact(n, "a57");
    FixedRows = IntOr(n, "a60", 1);
    HideFirstCol = Exact(n, "a63");
    HideColumnLines = Exact(n, "a64");
    ShowGraph = Exact(n, "a65");
    FitToPage = Exact(n, "a66");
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
    c.columnname = Txt(n, "a2");
    c.QuerySQLName = cat == "querycol" ? Txt(n, "a1") : "";
    c.datatype = LowerCase(Txt(n, "a4").substr(0, 1));
    // A column without a data type registers its variables as character variables.
    const std::string type = c.datatype.empty() ? "c" : c.datatype;
    c.VIndex = Parser->RegisterVar(c.columnname, type, "");
    Parser->RegisterVar("group" + c.columnname, type, "");
    Parser->RegisterVar("tot" + c.columnname, type, "");
    for (int i = 1; i <= 10; ++i) Parser->RegisterVar("tot" + IntToStr(i) + c.columnname, type, "");
    const std::string a18 = Txt(n, "a18");
    if (!Trim(a18).empty()) {
        c.DisplayExpr = a18;
        c.displayexprn = Parser->Prepare(a18);
    } else {
        c.displayexprn = -1;
    }
    c.width = StrToInt(Txt(n, "a17"));
    c.columnno = QColNo;
    const std::string a6 = Txt(n, "a6");
    if (!Trim(a6).empty()) {
        c.exprid = Parser->Prepare(a6);
        c.Expr = a6;
    } else {
        c.exprid = -1;
    }
    c.decimals = StrToInt(Txt(n, "a5"));
    c.RunningTotal = AnyCase(n, "a7");
    c.ComputePost = AnyCase(n, "a19");
    c.ZeroOff = AnyCase(n, "a16");
    c.SetFactor = AnyCase(n, "a11");
    c.norepeat = AnyCase(n, "a13");
    c.hidden = AnyCase(n, "a21");
    c.displaytotal = AnyCase(n, "a8");
    c.applycomma = AnyCase(n, "a10");
    c.QIndex = -1;
    c.alignment = Txt(n, "a14");
    c.click = Txt(n, "a54");
    c.dblclick = Txt(n, "a55");
    TGeneralFunctions& gf = *qoprovider->dbm->gf;
    if (!Trim(gf.AppFontCharSet).empty())
        c.ColumnHeading = fontCDS ? gf.setColHeadings(c.columnname, *fontCDS->CDS) : "";
    else
        c.ColumnHeading = Txt(n, "a3");
    c.fontbold = c.fontstrike = c.fontunderline = c.fontitalic = false;
    std::string font = Txt(n, "a9");
    if (Trim(font).empty()) {
        c.fontsize = 8;
    } else {
        if (font[0] == '~') {
            c.font = font;
            font.erase(0, 1);
        }
        const std::vector<std::string> items = SplitString(font, ",");
        auto item = [&](size_t i) { return i <= items.size() ? items[i - 1] : std::string(); };
        c.fontname = Copy(item(1), 2);
        c.fontcolor = item(3);
        c.fontbold = LowerCase(item(5)) == "true";
        const std::string strike = item(8);
        c.fontstrike = LowerCase(strike.empty() ? strike : strike.substr(0, strike.size() - 1)) == "true";
        c.fontunderline = LowerCase(item(7)) == "true";
        c.fontitalic = LowerCase(item(6)) == "true";
        c.fontsize = StrToInt(item(2));
    }
    c.colour = Txt(n, "a12");
    c.tablename = Txt(n, "a58");
    c.searchname = Txt(n, "a59");
    c.colseperator = AnyCase(n, "a15");
    const std::string a61 = Txt(n, "a61");
    c.groupno = a61.empty() ? 0 : StrToInt(a61);
    c.groupheading = Txt(n, "a62");
    c.actname = Txt(n, "a55");
    cols.push_back(std::move(rec));
}

void TViewDef::xloadsql(const TXMLNode& n) {
    auto rec = std::make_unique<TSQL>();
    sql = rec.get();
    rec->QueryName = Txt(n, "a1");
    if (const TXMLNode a2 = n.FindNode("a2")) {
        if (a2.HasChildNodes() && a2.FindNode("l0")) {
            for (const TXMLNode& line : a2.ChildNodes()) rec->SqlText += line.Text() + "\r\n";
        } else {
            rec->SqlText = Trim(a2.InnerText());
        }
    }
    rec->RelationField = Txt(n, "a3");
    rec->SQLType = Txt(n, "a4");
    rec->PrimaryField = Txt(n, "a5");
    rec->SecondaryField = Txt(n, "a6");
    sqls.push_back(std::move(rec));
}

void TViewDef::xloadparam(const TXMLNode& n) {
    auto rec = std::make_unique<TParam>();
    TParam& p = *rec;
    param = rec.get();
    p.QueryName = Txt(n, "a1");
    p.Name = Txt(n, "a0");
    p.Caption = Txt(n, "a2");
    p.Datatype = Txt(n, "a4");
    p.SourceField = Txt(n, "a6");
    p.ParamValue = Txt(n, "a8");
    p.MultiSelect = Exact(n, "a9");
    p.Expression = Txt(n, "a6");
    p.ValidateExpression = Txt(n, "a10");
    p.Hidden = Exact(n, "a21");
    p.ParamSqlName = Txt(n, "a11");
    p.Decimals = IntOr(n, "a5", 0);
    p.SaveValue = Exact(n, "a12");
    p.DynamicParam = Exact(n, "a14");
    p.ModeOfEntry = Txt(n, "a13");
    const TXMLNode a15 = n.FindNode("a15");
    if (a15 && a15.HasChildNodes()) p.Deps = a15;
    params.push_back(std::move(rec));
}

void TViewDef::xloadsubtotal(const TXMLNode& n) {
    auto rec = std::make_unique<TSubTotal>();
    TSubTotal& s = *rec;
    subtotal = rec.get();
    s.BlockedColumn = Txt(n, "a1");
    s.CaptionColumn = Txt(n, "a12");
    s.HeaderCaption = Txt(n, "a4");
    s.FooterCaption = Txt(n, "a5");
    s.LineSpace = Exact(n, "a18");
    s.OPCaption = Txt(n, "a10");
    s.ClCaption = Txt(n, "a11");
    s.LineSeperator = Exact(n, "a12");
    s.TotalOrder = Txt(n, "a13");
    s.PageSkip = Exact(n, "a7");
    s.Advanced = n.FindNode("adv");
    s.TotalOnTop = n.Attribute("totalontop") == "True";
    subtotals.push_back(std::move(rec));
}

void TViewDef::xloadbutton(const TXMLNode& n) {
    auto rec = std::make_unique<TButton>();
    button = rec.get();
    rec->Caption = Txt(n, "a2");
    rec->Hidden = Exact(n, "a21");
    rec->Details = Txt(n, "a3");
    rec->OptionType = Exact(n, "a15");
    rec->OptionValue = Exact(n, "a5");
    buttons.push_back(std::move(rec));
}

}  // namespace viewdef
