// The import engine: the comparison of an incoming iview definition with the installed one. It records
// its differences like the form comparison and fires no change event.
#include "definitions/import/uImportDiff.h"

#include "definitions/import/ImportDiffWalks.h"
#include "models/ViewCodes.h"
#include "models/uViewDef.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using viewdef::TButton;
using viewdef::TSQL;
using viewdef::TSubTotal;
using viewdef::TViewDef;

// Finds what an incoming iview definition would change in the installed one. The preparation loads
// both views and compares their own properties, or records the whole iview as created when none is
// installed. The columns, queries, parameters, subtotals and buttons are then matched by a key,
// and matched pairs are compared property by property. Throughout, the incoming item is the first
// argument and the installed one the second, and a type, a name and a label say where a difference
// belongs.
void TImportDiff::ReadIViewHeader(const TXMLDocument& xml) {
    ReadHeader(xml, viewcode::kViewName, viewcode::kViewCaption, "IView");
}

// Transid must be set before the call, because the installed check, the cache file name and both
// views use it. The result handed to EndPrepare is 0 when there is an installed iview to compare
// with and 1 when the iview is new.
int TImportDiff::PrepareIViewDiff(const TXMLDocument& xml) {
    int result = 1;
    if (IsInstalled("iviews")) {
        DeleteCacheFile(Transid + ".iviews");
        // The two views differ only in their source: the installed one is built from the provider
        // and Transid alone, the incoming one also gets the document. Both stay in members, so
        // they outlive this method and can serve the comparison of the lists.
        OldView = std::make_unique<TViewDef>(*Qopro, Transid, "", "");
        NewView = std::make_unique<TViewDef>(*Qopro, Transid, "", "", xml);
        // Set only after both views are built; an exception from either constructor leaves the
        // method before any header difference is recorded.
        result = 0;
        CompareIViewHeader(*NewView, *OldView, "IView", Transid);
    } else {
        // A new iview is recorded as one entry, without its single properties or columns. OldView
        // and NewView are not filled on this road, so the list comparisons, which take both views
        // by reference, must not follow it.
        AddCreated("IView", Transid);
    }
    return EndPrepare(result, false);
}

// Compares the properties of the view itself, one call for each; the lists have their own methods.
// A property added to TViewDef needs a line here, or a change in it goes unrecorded. The last
// argument is the label of the property and must name the same member as the first two.
void TImportDiff::CompareIViewHeader(TViewDef& n, TViewDef& o, const std::string& SType,
                                     const std::string& SName) {
    CompareStrValue(n.Name, o.Name, SType, SName, "Name");
    CompareStrValue(n.Caption, o.Caption, SType, SName, "Caption");
    CompareStrValue(n.LoadTStruct, o.LoadTStruct, SType, SName, "LoadTStruct");
    CompareIntValue(n.TrailingSpace, o.TrailingSpace, SType, SName, "TrailingSpace");
    CompareIntValue(n.LinesPerPage, o.LinesPerPage, SType, SName, "LinesPerPage");
    // For an iview named sales whose Factor goes from 1 to 1000, this call gets 1000, 1, IView,
    // sales and Factor, which is all that is needed to place the difference.
    CompareIntValue(n.Factor, o.Factor, SType, SName, "Factor");
    CompareBoolValue(n.PrintPageTotal, o.PrintPageTotal, SType, SName, "PrintPageTotal");
    CompareBoolValue(n.RowSeparator, o.RowSeparator, SType, SName, "RowSeparator");
    CompareBoolValue(n.GrandTotal, o.GrandTotal, SType, SName, "GrandTotal");
    CompareStrValue(n.ExpressionSet, o.ExpressionSet, SType, SName, "ExpressionSet");
    CompareStrValue(n.GroupField, o.GroupField, SType, SName, "GroupField");
    CompareStrValue(n.Font, o.Font, SType, SName, "Font");
    CompareStrValue(n.CaptionColumn, o.CaptionColumn, SType, SName, "CaptionColumn");
    CompareStrValue(n.Folder, o.Folder, SType, SName, "Folder");
    CompareStrValue(n.PrinterSettings, o.PrinterSettings, SType, SName, "PrinterSettings");
    // OptionType is compared as text here, while the member of the same name in a button is a
    // flag; the comparison has to follow the member's type, not its name.
    CompareStrValue(n.OptionType, o.OptionType, SType, SName, "OptionType");
    CompareStrValue(n.TotalSeparator, o.TotalSeparator, SType, SName, "TotalSeparator");
    CompareStrValue(n.DosGraphicMode, o.DosGraphicMode, SType, SName, "DosGraphicMode");
    CompareBoolValue(n.LineSpace, o.LineSpace, SType, SName, "LineSpace");
    CompareBoolValue(n.Condensed, o.Condensed, SType, SName, "Condensed");
    CompareBoolValue(n.ShowGraph, o.ShowGraph, SType, SName, "ShowGraph");
    CompareBoolValue(n.FitToPage, o.FitToPage, SType, SName, "FitToPage");
    CompareBoolValue(n.PrintLogo, o.PrintLogo, SType, SName, "PrintLogo");
    CompareStrValue(n.FilterExpression, o.FilterExpression, SType, SName, "FilterExpression");
    CompareStrValue(n.RecordIdColumn, o.RecordIdColumn, SType, SName, "RecordIdColumn");
    CompareBoolValue(n.HeadingLineSpace, o.HeadingLineSpace, SType, SName, "HeadingLineSpace");
    CompareBoolValue(n.ReportStyle, o.ReportStyle, SType, SName, "ReportStyle");
    CompareBoolValue(n.PrintIndexPage, o.PrintIndexPage, SType, SName, "PrintIndexPage");
    CompareStrValue(n.NextQueryName, o.NextQueryName, SType, SName, "NextQueryName");
    // This is a property of the view and not the engine's own Transid, which the caller passes as
    // SName.
    CompareStrValue(n.TransId, o.TransId, SType, SName, "TransId");
    CompareStrValue(n.PrinterName, o.PrinterName, SType, SName, "PrinterName");
    CompareBoolValue(n.AbsoluteCheck, o.AbsoluteCheck, SType, SName, "AbsoluteCheck");
    CompareStrValue(n.HeadingColor, o.HeadingColor, SType, SName, "HeadingColor");
    // Each heading level has its own font property, so a change to one level is recorded under
    // that level's label alone.
    CompareStrValue(n.Heading1Font, o.Heading1Font, SType, SName, "Heading1Font");
    CompareStrValue(n.Heading2Font, o.Heading2Font, SType, SName, "Heading2Font");
    CompareStrValue(n.Heading3Font, o.Heading3Font, SType, SName, "Heading3Font");
    CompareStrValue(n.HeadRowColor, o.HeadRowColor, SType, SName, "HeadRowColor");
    CompareStrValue(n.HeadRowFont, o.HeadRowFont, SType, SName, "HeadRowFont");
    CompareStrValue(n.OddColor, o.OddColor, SType, SName, "OddColor");
    CompareStrValue(n.EvenColor, o.EvenColor, SType, SName, "EvenColor");
    CompareStrValue(n.RowHeight, o.RowHeight, SType, SName, "RowHeight");
    // The report headings, page footers and report footers are three separate members each, not a
    // list. A text moved from the first heading to the second therefore gives two differences, one
    // for ReportHeading1 and one for ReportHeading2.
    CompareStrValue(n.ReportHeading1, o.ReportHeading1, SType, SName, "ReportHeading1");
    CompareStrValue(n.ReportHeading2, o.ReportHeading2, SType, SName, "ReportHeading2");
    CompareStrValue(n.ReportHeading3, o.ReportHeading3, SType, SName, "ReportHeading3");
    CompareStrValue(n.PageFooter1, o.PageFooter1, SType, SName, "PageFooter1");
    CompareStrValue(n.PageFooter2, o.PageFooter2, SType, SName, "PageFooter2");
    CompareStrValue(n.PageFooter3, o.PageFooter3, SType, SName, "PageFooter3");
    CompareStrValue(n.ReportFooter1, o.ReportFooter1, SType, SName, "ReportFooter1");
    CompareStrValue(n.ReportFooter2, o.ReportFooter2, SType, SName, "ReportFooter2");
    CompareStrValue(n.ReportFooter3, o.ReportFooter3, SType, SName, "ReportFooter3");
    // The paper measures, the number of copies and the four margins are held as text, so they go
    // through the string comparison although they read like numbers.
    CompareStrValue(n.PaperSize, o.PaperSize, SType, SName, "PaperSize");
    CompareStrValue(n.PaperWidth, o.PaperWidth, SType, SName, "PaperWidth");
    CompareStrValue(n.PaperLength, o.PaperLength, SType, SName, "PaperLength");
    CompareStrValue(n.Source, o.Source, SType, SName, "Source");
    CompareStrValue(n.NoOfCopies, o.NoOfCopies, SType, SName, "NoOfCopies");
    CompareStrValue(n.Orientation, o.Orientation, SType, SName, "Orientation");
    CompareStrValue(n.Left, o.Left, SType, SName, "Left");
    CompareStrValue(n.Top, o.Top, SType, SName, "Top");
    CompareStrValue(n.Right, o.Right, SType, SName, "Right");
    CompareStrValue(n.Bottom, o.Bottom, SType, SName, "Bottom");
    // Text as well, unlike the flags around it such as DetailsInFooter and HideFirstCol.
    CompareStrValue(n.ShowPrinterDialog, o.ShowPrinterDialog, SType, SName, "ShowPrinterDialog");
    CompareStrValue(n.OpeningCaption, o.OpeningCaption, SType, SName, "OpeningCaption");
    CompareStrValue(n.ClosingCaption, o.ClosingCaption, SType, SName, "ClosingCaption");
    CompareBoolValue(n.DetailsInFooter, o.DetailsInFooter, SType, SName, "DetailsInFooter");
    CompareBoolValue(n.HideFirstCol, o.HideFirstCol, SType, SName, "HideFirstCol");
    CompareBoolValue(n.HideColumnLines, o.HideColumnLines, SType, SName, "HideColumnLines");
    CompareBoolValue(n.DisplayParamWin, o.DisplayParamWin, SType, SName, "DisplayParamWin");
    CompareStrValue(n.OpenForm, o.OpenForm, SType, SName, "OpenForm");
    CompareStrValue(n.ExtractData, o.ExtractData, SType, SName, "ExtractData");
    CompareStrValue(n.BeforeFill, o.BeforeFill, SType, SName, "BeforeFill");
    CompareStrValue(n.Click, o.Click, SType, SName, "Click");
    CompareStrValue(n.DBlClick, o.DBlClick, SType, SName, "DBlClick");
    CompareIntValue(n.FixedRows, o.FixedRows, SType, SName, "FixedRows");
}

// The name-matched walk of one iview list, without events.
template <class Item>
void TImportDiff::CompareIViewItems(const std::vector<std::unique_ptr<Item>>& nItems,
                                    const std::vector<std::unique_ptr<Item>>& oItems, TStringList& nlist,
                                    TStringList& olist, const std::string& SType, std::string Item::*key,
                                    void (TImportDiff::*compare)(Item&, Item&, const std::string&,
                                                                 const std::string&)) {
    // The key is a pointer to the member that names an item, and compare is a pointer to the
    // method for a matched pair; so one walk serves five lists. With incoming items a and b and
    // installed items b and c, a is recorded as created, b goes to compare with its name, and c is
    // recorded as deleted. The callbacks get references to items that the views still own, so both
    // views must live until the walk ends.
    importdiff::CompareByName<Item>(
        nItems, oItems, nlist, olist, [key](const Item& item) { return item.*key; },
        [&](Item& incoming, Item& installed, const std::string& name) {
            (this->*compare)(incoming, installed, SType, name);
        },
        [&](Item&, const std::string& name) { AddCreated(SType, name); },
        [&](Item&, const std::string& name) { AddDeleted(SType, name); });
}

// Columns are matched by columnname and not by position. A renamed column has no partner on either
// side, so it shows as one created and one deleted column, and its other properties are not
// compared.
void TImportDiff::CompareColumns(TViewDef& n, TViewDef& o) {
    CompareIViewItems<viewdef::TColData>(n.cols, o.cols, ncolslist, ocolslist, "Column",
                                         &viewdef::TColData::columnname, &TImportDiff::CompareColumn);
}

// Queries are matched by QueryName, and the name lists are the pair kept for queries; each kind of
// item has its own pair, so the names of one kind do not mix with another's.
void TImportDiff::CompareSQLs(TViewDef& n, TViewDef& o) {
    CompareIViewItems<TSQL>(n.sqls, o.sqls, nsqlslist, osqlslist, "SQL", &TSQL::QueryName,
                            &TImportDiff::CompareSQL);
}

// Parameters are matched by Name; their caption may change and still be recorded as a change to
// the same parameter.
void TImportDiff::CompareParams(TViewDef& n, TViewDef& o) {
    CompareIViewItems<viewdef::TParam>(n.params, o.params, nparamslist, oparamslist, "Param",
                                       &viewdef::TParam::Name, &TImportDiff::CompareParam);
}

// A subtotal is matched by its BlockedColumn. Setting it to another column therefore shows as a
// subtotal deleted and another created, not as a changed property.
void TImportDiff::CompareSubTotals(TViewDef& n, TViewDef& o) {
    CompareIViewItems<TSubTotal>(n.subtotals, o.subtotals, nsubtotalslist, osubtotalslist, "SubTotal",
                                 &TSubTotal::BlockedColumn, &TImportDiff::CompareSubTotal);
}

// Buttons are matched by the caption. A button whose caption goes from Print to Print all is
// recorded as Print deleted and Print all created, even if nothing else about it changed.
void TImportDiff::CompareButtons(TViewDef& n, TViewDef& o) {
    CompareIViewItems<TButton>(n.buttons, o.buttons, nbuttonslist, obuttonslist, "Button", &TButton::Caption,
                               &TImportDiff::CompareButton);
}

// Gets only pairs whose columnname matched, which is why the name itself is not among the
// properties compared.
void TImportDiff::CompareColumn(viewdef::TColData& n, viewdef::TColData& o, const std::string& SType,
                                const std::string& SName) {
    CompareStrValue(n.datatype, o.datatype, SType, SName, "Datatype");
    CompareStrValue(n.alignment, o.alignment, SType, SName, "Alignment");
    CompareStrValue(n.ColumnHeading, o.ColumnHeading, SType, SName, "ColumnHeading");
    CompareStrValue(n.colour, o.colour, SType, SName, "Colour");
    // The font is compared both as a whole in font and by its parts, such as the name, colour,
    // size and style flags, so one change of font can give more than one difference.
    CompareStrValue(n.fontname, o.fontname, SType, SName, "FontName");
    CompareStrValue(n.fontcolor, o.fontcolor, SType, SName, "FontColor");
    CompareStrValue(n.click, o.click, SType, SName, "Click");
    CompareStrValue(n.dblclick, o.dblclick, SType, SName, "DblClick");
    CompareStrValue(n.font, o.font, SType, SName, "Font");
    // displayexprn is a number and DisplayExpr, further down, is a text. They are two members
    // whose labels differ by one letter, so keep each label with its own member.
    CompareIntValue(n.displayexprn, o.displayexprn, SType, SName, "DisplayExprn");
    CompareIntValue(n.width, o.width, SType, SName, "Width");
    // A moved column still finds its partner by name, so the move shows here as a changed number.
    // If a new first column shifts the numbers of three others from 1, 2, 3 to 2, 3, 4, those
    // three each give a ColumnNo difference beside the created column.
    CompareIntValue(n.columnno, o.columnno, SType, SName, "ColumnNo");
    CompareIntValue(n.exprid, o.exprid, SType, SName, "ExprId");
    CompareIntValue(n.decimals, o.decimals, SType, SName, "Decimals");
    CompareIntValue(n.VIndex, o.VIndex, SType, SName, "VIndex");
    CompareIntValue(n.fontsize, o.fontsize, SType, SName, "fontsize");
    CompareIntValue(n.groupno, o.groupno, SType, SName, "GroupNo");
    CompareBoolValue(n.RunningTotal, o.RunningTotal, SType, SName, "RunningTotal");
    CompareBoolValue(n.ComputePost, o.ComputePost, SType, SName, "ComputePost");
    CompareBoolValue(n.ZeroOff, o.ZeroOff, SType, SName, "ZeroOff");
    CompareBoolValue(n.SetFactor, o.SetFactor, SType, SName, "SetFactor");
    CompareBoolValue(n.norepeat, o.norepeat, SType, SName, "NoRepeat");
    CompareBoolValue(n.hidden, o.hidden, SType, SName, "Hidden");
    CompareBoolValue(n.displaytotal, o.displaytotal, SType, SName, "DisplayTotal");
    CompareBoolValue(n.applycomma, o.applycomma, SType, SName, "ApplyComma");
    CompareBoolValue(n.fontbold, o.fontbold, SType, SName, "FontBold");
    CompareBoolValue(n.fontstrike, o.fontstrike, SType, SName, "FontStrike");
    CompareBoolValue(n.fontunderline, o.fontunderline, SType, SName, "FontUnderline");
    CompareBoolValue(n.fontitalic, o.fontitalic, SType, SName, "FontItalic");
    CompareBoolValue(n.colseperator, o.colseperator, SType, SName, "ColSeperator");
    CompareStrValue(n.QuerySQLName, o.QuerySQLName, SType, SName, "QuerySQLName");
    // The text of the expression is compared apart from exprid above, so a new text under an
    // unchanged id is still found.
    CompareStrValue(n.Expr, o.Expr, SType, SName, "Expr");
    CompareStrValue(n.DisplayExpr, o.DisplayExpr, SType, SName, "DisplayExpr");
    CompareStrValue(n.tablename, o.tablename, SType, SName, "TableName");
    CompareStrValue(n.searchname, o.searchname, SType, SName, "SearchName");
    CompareStrValue(n.groupheading, o.groupheading, SType, SName, "GroupHeading");
    CompareStrValue(n.actname, o.actname, SType, SName, "ActName");
    // The cell font goes through the node comparison and is recorded under the one label CellFont.
    CompareNodeValue(n.cellFont, o.cellFont, SType, SName, "CellFont");
}

// The statement is compared as one value, so several edits within it are recorded under the single
// label SqlText. QueryName is the key of the match and needs no line.
void TImportDiff::CompareSQL(TSQL& n, TSQL& o, const std::string& SType, const std::string& SName) {
    CompareStrValue(n.SqlText, o.SqlText, SType, SName, "SqlText");
    CompareStrValue(n.RelationField, o.RelationField, SType, SName, "RelationField");
    CompareStrValue(n.SQLType, o.SQLType, SType, SName, "SQLType");
    CompareStrValue(n.PrimaryField, o.PrimaryField, SType, SName, "PrimaryField");
    CompareStrValue(n.SecondaryField, o.SecondaryField, SType, SName, "SecondaryField");
}

// SName is the parameter's Name, the key of the match. The QueryName compared first is an ordinary
// property here, although the same member name serves as the key for queries.
void TImportDiff::CompareParam(viewdef::TParam& n, viewdef::TParam& o, const std::string& SType,
                               const std::string& SName) {
    CompareStrValue(n.QueryName, o.QueryName, SType, SName, "QueryName");
    CompareStrValue(n.Caption, o.Caption, SType, SName, "Caption");
    CompareStrValue(n.Datatype, o.Datatype, SType, SName, "Datatype");
    CompareStrValue(n.SourceField, o.SourceField, SType, SName, "SourceField");
    CompareStrValue(n.ParamValue, o.ParamValue, SType, SName, "ParamValue");
    CompareBoolValue(n.MultiSelect, o.MultiSelect, SType, SName, "MultiSelect");
    // Expression and ValidateExpression are separate properties, so a change to the check alone
    // does not show as a change to the value's expression.
    CompareStrValue(n.Expression, o.Expression, SType, SName, "Expression");
    CompareStrValue(n.ValidateExpression, o.ValidateExpression, SType, SName, "ValidateExpression");
    CompareBoolValue(n.Hidden, o.Hidden, SType, SName, "Hidden");
    CompareStrValue(n.ParamSqlName, o.ParamSqlName, SType, SName, "ParamSqlName");
    CompareIntValue(n.Decimals, o.Decimals, SType, SName, "Decimals");
    CompareBoolValue(n.SaveValue, o.SaveValue, SType, SName, "SaveValue");
    CompareBoolValue(n.DynamicParam, o.DynamicParam, SType, SName, "DynamicParam");
    CompareStrValue(n.ModeOfEntry, o.ModeOfEntry, SType, SName, "ModeOfEntry");
    // The dependencies are compared as a node under one label, so the record names Deps and not
    // the single dependency.
    CompareNodeValue(n.Deps, o.Deps, SType, SName, "Deps");
}

// SName is the BlockedColumn that matched the pair; CaptionColumn below is another column
// reference and can change without breaking the match.
void TImportDiff::CompareSubTotal(TSubTotal& n, TSubTotal& o, const std::string& SType,
                                  const std::string& SName) {
    CompareStrValue(n.CaptionColumn, o.CaptionColumn, SType, SName, "CaptionColumn");
    CompareStrValue(n.HeaderCaption, o.HeaderCaption, SType, SName, "HeaderCaption");
    CompareStrValue(n.FooterCaption, o.FooterCaption, SType, SName, "FooterCaption");
    CompareBoolValue(n.LineSpace, o.LineSpace, SType, SName, "LineSpace");
    CompareStrValue(n.OPCaption, o.OPCaption, SType, SName, "OPCaption");
    CompareStrValue(n.ClCaption, o.ClCaption, SType, SName, "ClCaption");
    CompareBoolValue(n.LineSeperator, o.LineSeperator, SType, SName, "LineSeperator");
    CompareStrValue(n.TotalOrder, o.TotalOrder, SType, SName, "TotalOrder");
    CompareBoolValue(n.PageSkip, o.PageSkip, SType, SName, "PageSkip");
    // Compared as a node, unlike the texts and flags around it, so whatever changes within it is
    // recorded under Advanced.
    CompareNodeValue(n.Advanced, o.Advanced, SType, SName, "Advanced");
    CompareBoolValue(n.TotalOnTop, o.TotalOnTop, SType, SName, "TotalOnTop");
}

// The caption is the key and cannot differ between the two buttons by the walk's own matching, so
// only the remaining properties are compared. OptionType and OptionValue are both flags here.
void TImportDiff::CompareButton(TButton& n, TButton& o, const std::string& SType, const std::string& SName) {
    CompareBoolValue(n.Hidden, o.Hidden, SType, SName, "Hidden");
    CompareStrValue(n.Details, o.Details, SType, SName, "Details");
    CompareBoolValue(n.OptionType, o.OptionType, SType, SName, "OptionType");
    CompareBoolValue(n.OptionValue, o.OptionValue, SType, SName, "OptionValue");
}
