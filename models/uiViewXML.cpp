#include "models/uiViewXML.h"

#include <string>

#include "models/PropertyTemplate.h"
#include "models/ViewCodes.h"

namespace {

// clang-format off
// iview: 67 codes
const TPropertyRow k_iview[] = {
    {viewcode::kViewName, "Name", "accept", "iview", "iView1", "f"},
    {viewcode::kViewCaption, "Caption", "accept", "", "iView1", "f"},
    {viewcode::kViewLoadTStruct, "LoadTStruct", "select", "", "", "f"},
    {viewcode::kViewTrailingSpace, "TrailingSpace", "accept", "", "0", "f"},
    {viewcode::kViewPrintPageTotal, "PrintPageTotal", "select", "!True,False", "True", "f"},
    {viewcode::kViewExpressionSet, "ExpressionSet", "accept", "", "", "f"},
    {viewcode::kViewGroupField, "GroupField", "select", "", "", "f"},
    {viewcode::kViewLinesPerPage, "LinesPerPage", "accept", "", "0", "f"},
    {viewcode::kViewFont, "Font", "others", "fonddialog", "", "f"},
    {viewcode::kViewRowSeparator, "RowSeparator", "select", "!True,False", "False", "f"},
    {viewcode::kViewGrandTotal, "GrandTotal", "select", "!True,False", "False", "f"},
    {viewcode::kViewCaptionColumn, "CaptionColumn", "select", "", "", "f"},
    {viewcode::kViewFolder, "Folder", "select", "folders", "", "f"},
    {viewcode::kViewPrinterSettings, "PrinterSettings", "others", "printdialog", "", "f"},
    {viewcode::kViewOptionType, "OptionType", "select", "!,Query,TreeQuery,RefQuery,Report,FormReport", "", "f"},
    {viewcode::kViewTotalSeparator, "TotalSeparator", "select", "", "", "f"},
    {viewcode::kViewDosGraphicMode, "DosGraphicMode", "select", "!Enabled,Disabled", "Enabled", "f"},
    {viewcode::kViewLineSpace, "LineSpace", "select", "!True,False", "False", "f"},
    {viewcode::kViewCondensed, "Condensed", "select", "!True,False", "False", "f"},
    {viewcode::kViewPageSize, "pagesize", "accept", "", "", "t"},
    {viewcode::kViewExtractData, "ExtractData", "select", "", "", "f"},
    {viewcode::kViewBeforeFill, "BeforeFill", "select", "", "", "f"},
    {viewcode::kViewClick, "Click", "select", "", "", "f"},
    {viewcode::kViewDblClick, "DblClick", "select", "", "", "f"},
    {viewcode::kViewDisplayParam, "DisplayParam", "select", "!True,False", "False", "f"},
    {viewcode::kViewHideFirstCol, "HideFirstCol", "select", "!True,False", "False", "f"},
    {viewcode::kViewHideColumnLines, "HideColumnLines", "select", "!True,False", "False", "f"},
    {"b9", "reportheading1", "accept", "", "", "f"},
    {"b10", "reportheading2", "accept", "", "", "f"},
    {"b11", "reportheading3", "accept", "", "", "f"},
    {"b12", "pagefooter1", "accept", "", "", "f"},
    {"b13", "pagefooter2", "accept", "", "", "f"},
    {"b14", "pagefooter3", "accept", "", "", "f"},
    {"b15", "reportfooter1", "accept", "", "", "f"},
    {"b16", "reportfooter2", "accept", "", "", "f"},
    {"b17", "reportfooter3", "accept", "", "", "f"},
    {"b35", "detailsinfooter", "select", "!True,False", "False", "f"},
    {"b36", "headeralign", "select", "Center,Right,Left", "Center", "f"},
    {"b37", "footeralign", "select", "Center,Right,Left", "Center", "f"},
    {viewcode::kViewFilterExpression, "FilterExpression", "accept", "", "", "t"},
    {viewcode::kViewFactor, "Factor", "accept", "", "1", "t"},
    {viewcode::kViewPrintLogo, "PrintLogo", "select", "!True,False", "False", "t"},
    {viewcode::kViewHeadingLineSpace, "HeadingLineSpace", "select", "!True,False", "False", "t"},
    {viewcode::kViewRecordIdColumn, "RecordIdColumn", "accept", "", "", "t"},
    {viewcode::kViewNextQueryName, "NextQueryName", "accept", "", "", "t"},
    {viewcode::kViewTransId, "TransId", "accept", "", "", "t"},
    {viewcode::kViewPrinterName, "PrinterName", "accept", "", "", "t"},
    {viewcode::kViewReportStyle, "ReportStyle", "select", "!True,False", "False", "t"},
    {viewcode::kViewPrintIndexPage, "PrintIndexPage", "select", "!True,False", "False", "t"},
    {viewcode::kViewHidden, "Hidden", "select", "!True,False", "False", "t"},
    {viewcode::kViewAbsoluteCheck, "AbsoluteCheck", "select", "!True,False", "False", "t"},
    {viewcode::kViewHeadingColor, "HeadingColor", "accept", "", "clskyblue", "t"},
    {viewcode::kViewHeading1Font, "Heading1Font", "accept", "", "[Tahoma,9,clBlack,,True,False,False,False]", "t"},
    {viewcode::kViewHeading2Font, "Heading2Font", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {viewcode::kViewHeading3Font, "Heading3Font", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {viewcode::kViewHeadRowColor, "HeadRowColor", "accept", "", "$00F3AFA0", "t"},
    {viewcode::kViewHeadRowFont, "HeadRowFont", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {viewcode::kViewOddRowColor, "OddRowColor", "accept", "", "$00EEF1F2", "t"},
    {viewcode::kViewEvenRowColor, "EvenRowColor", "accept", "", "$00E2E8E9", "t"},
    {viewcode::kViewRowHeight, "RowHeight", "accept", "", "18", "t"},
    {viewcode::kViewFixedRows, "Fixedrows", "accept", "", "1", "f"},
    {"b18", "", "", "", "", "f"},
    {"b21", "", "", "", "", "f"},
    {"b23", "", "", "", "", "f"},
    {"b22", "", "", "", "", "f"},
    {"b38", "ViewType", "select", "!Classic,Interactive", "Classic", "f"},
    {"b39", "CachingType", "select", "!None,InMemory,Session", "None", "f"},
};
// sql: 4 codes
const TPropertyRow k_sql[] = {
    {viewcode::kSqlQueryName, "QueryName", "accept", "", "sqlid", "f"},
    {viewcode::kSqlText, "SqlText", "others", "sqltext", "", "f"},
    {viewcode::kSqlRelationField, "RelationField", "accept", "", "", "f"},
    {viewcode::kSqlType, "SqlType", "Select", "!ReportSQL,ParamSQL,UtilSQL,FunctionSQL,TreeSQL", "ReportSQL", "f"},
};
// querycol: 27 codes
const TPropertyRow k_querycol[] = {
    {viewcode::kColumnName, "ColumnName", "accept", "sqlcolumn", "", "f"},
    {viewcode::kColumnHeading, "ColumnHeading", "accept", "", "", "f"},
    {viewcode::kColumnQueryName, "QueryName", "accept", "", "", "f"},
    {viewcode::kColumnDataType, "DataType", "select", "!Numeric,Character,Date/Time", "Numeric", "f"},
    {viewcode::kColumnDecimals, "Decimals", "accept", "", "0", "f"},
    {viewcode::kColumnExpression, "Expression", "others", "exprdialog", "", "f"},
    {viewcode::kColumnRunningTotal, "RunningTotal", "select", "!True,False", "False", "f"},
    {viewcode::kColumnDisplayTotal, "DisplayTotal", "select", "!True,False", "True", "f"},
    {viewcode::kColumnHidden, "Hidden", "select", "!True,False", "False", "f"},
    {viewcode::kColumnNoRepeat, "NoRepeat", "select", "!True,False", "False", "f"},
    {viewcode::kColumnApplyComma, "ApplyComma", "select", "!True,False", "False", "f"},
    {viewcode::kColumnSetFactor, "SetFactor", "select", "!True,False", "False", "f"},
    {viewcode::kColumnColor, "Color", "others", "colordialog", "Clwindow", "f"},
    {viewcode::kColumnFont, "Font", "others", "fonddialog", "[Arial,8,clBlack,,False,False,False,False]", "f"},
    {viewcode::kColumnAlignment, "Alignment", "select", "!Right,Left,Centre", "Left", "f"},
    {viewcode::kColumnColSeparator, "ColSeparator", "select", "!True,False", "True", "f"},
    {viewcode::kColumnZeroOff, "ZeroOff", "select", "!True,False", "False", "f"},
    {viewcode::kColumnWidth, "ColumnWidth", "accept", "", "80", "f"},
    {viewcode::kColumnDisplayExpression, "DisplayExpression", "others", "displayexprdialog", "", "f"},
    {viewcode::kColumnComputePost, "ComputePost", "select", "!True,False", "False", "f"},
    {viewcode::kColumnBeforeFill, "BeforeFill", "select", "", "", "f"},
    {viewcode::kColumnClick, "Click", "select", "", "", "f"},
    {viewcode::kColumnDblClick, "DblClick", "select", "", "", "f"},
    {viewcode::kColumnTableName, "TableName", "accept", "", "", "f"},
    {viewcode::kColumnSearchName, "SearchName", "accept", "", "", "f"},
    {viewcode::kColumnGroupNo, "GroupNo", "accept", "", "0", "f"},
    {viewcode::kColumnGroupHeading, "GroupHeading", "accept", "", "", "f"},
};
// params: 15 codes
const TPropertyRow k_params[] = {
    {viewcode::kParamQueryName, "QueryName", "accept", "", "", "f"},
    {viewcode::kParamName, "Name", "accept", "param", "", "f"},
    {viewcode::kParamCaption, "ParamCaption", "accept", "", "", "f"},
    {viewcode::kParamDataType, "DataType", "select", "!Numeric,Character,Date/Time", "", "f"},
    {viewcode::kParamMultiSelect, "MultiSelect", "select", "!False", "False", "f"},
    {viewcode::kParamExpression, "Expression", "others", "exprdialog", "", "f"},
    {viewcode::kParamValidateExpression, "ValidateExpression", "others", "validateexprdialog", "", "f"},
    {viewcode::kParamHidden, "Hidden", "select", "!True,False", "False", "f"},
    {viewcode::kParamSqlName, "ParamSqlName", "accept", "", "", "f"},
    {viewcode::kParamDecimals, "Decimals", "accept", "", "0", "f"},
    {viewcode::kParamSaveValue, "SaveValue", "select", "!True,False", "True", "f"},
    {viewcode::kParamDynamicParam, "DynamicParam", "select", "!True,False", "False", "f"},
    {viewcode::kParamValue, "pvalue", "accept", "", "", "f"},
    {viewcode::kParamModeOfEntry, "ModeOfEntry", "others", "mof", "accept", "t"},
    {viewcode::kParamDependencies, "Dependencies", "accept", "", "", "t"},
};
// subtotals: 9 codes
const TPropertyRow k_subtotals[] = {
    {viewcode::kTotalBlockedColumn, "BlockedColumn", "select", "blockedcolumn", "", "f"},
    {viewcode::kTotalCaptionColumn, "LineSeperator", "select", "!True,False", "False", "t"},
    {viewcode::kTotalHeaderCaption, "HeaderCaption", "accept", "", "", "f"},
    {viewcode::kTotalFooterCaption, "FooterCaption", "accept", "", "", "f"},
    {viewcode::kTotalLineSpace, "LineSpace", "select", "!True,False", "False", "f"},
    {viewcode::kTotalPageSkip, "PageSkip", "select", "!True,False", "False", "f"},
    {viewcode::kTotalOpCaption, "OpCaption", "accept", "", "", "t"},
    {viewcode::kTotalClCaption, "ClCaption", "accept", "", "", "t"},
    {viewcode::kTotalOrder, "TotalOrder", "accept", "", "1", "t"},
};
// buttons: 5 codes
const TPropertyRow k_buttons[] = {
    {viewcode::kButtonCaption, "Caption", "accept", "", "button1", "f"},
    {viewcode::kButtonHidden, "Hidden", "select", "!True,False", "False", "f"},
    {viewcode::kButtonDetails, "Details", "others", "detaildialog", "", "f"},
    {viewcode::kButtonOptionType, "OptionType", "select", "!True,False", "False", "f"},
    {viewcode::kButtonOptionValue, "OptionValue", "select", "!True,False", "False", "f"},
};
// clang-format on

}  // namespace

platform::TXMLDocument TiViewXML::ConstructXML() {
    xml = platform::TXMLDocument::FromXML("<root></root>");
    platform::TXMLNode root = xml.DocumentElement();
    AddKind(root, "iview", k_iview);
    AddKind(root, "sql", k_sql);
    AddKind(root, "querycol", k_querycol);
    // A column that belongs to no query: the query column's codes without a1, with four cells of its own.
    platform::TXMLNode column = root.AddChild("column");
    for (TPropertyRow r : k_querycol) {
        const std::string code = r.code;
        if (code == viewcode::kColumnQueryName) continue;
        if (code == viewcode::kColumnName) r.desc = "column";
        if (code == viewcode::kColumnDataType) r.def = "Character";
        if (code == viewcode::kColumnExpression) r.def = "0";
        if (code == viewcode::kColumnApplyComma) r.def = "True";
        AddProperty(column, r);
    }
    AddKind(root, "params", k_params);
    AddKind(root, "subtotals", k_subtotals);
    AddKind(root, "buttons", k_buttons);
    pnode = root.LastChild();
    return xml;
}
