#include "models/uiViewXML.h"

#include <string>

#include "models/PropertyTemplate.h"

namespace {

// clang-format off
// iview: 67 codes
const TPropertyRow k_iview[] = {
    {"a0", "Name", "accept", "iview", "iView1", "f"},
    {"a2", "Caption", "accept", "", "iView1", "f"},
    {"a3", "LoadTStruct", "select", "", "", "f"},
    {"a4", "TrailingSpace", "accept", "", "0", "f"},
    {"a5", "PrintPageTotal", "select", "!True,False", "True", "f"},
    {"a6", "ExpressionSet", "accept", "", "", "f"},
    {"a7", "GroupField", "select", "", "", "f"},
    {"a8", "LinesPerPage", "accept", "", "0", "f"},
    {"a9", "Font", "others", "fonddialog", "", "f"},
    {"a10", "RowSeparator", "select", "!True,False", "False", "f"},
    {"a11", "GrandTotal", "select", "!True,False", "False", "f"},
    {"a12", "CaptionColumn", "select", "", "", "f"},
    {"a13", "Folder", "select", "folders", "", "f"},
    {"a14", "PrinterSettings", "others", "printdialog", "", "f"},
    {"a15", "OptionType", "select", "!,Query,TreeQuery,RefQuery,Report,FormReport", "", "f"},
    {"a16", "TotalSeparator", "select", "", "", "f"},
    {"a17", "DosGraphicMode", "select", "!Enabled,Disabled", "Enabled", "f"},
    {"a18", "LineSpace", "select", "!True,False", "False", "f"},
    {"a19", "Condensed", "select", "!True,False", "False", "f"},
    {"a51", "pagesize", "accept", "", "", "t"},
    {"a52", "ExtractData", "select", "", "", "f"},
    {"a53", "BeforeFill", "select", "", "", "f"},
    {"a54", "Click", "select", "", "", "f"},
    {"a55", "DblClick", "select", "", "", "f"},
    {"a57", "DisplayParam", "select", "!True,False", "False", "f"},
    {"a63", "HideFirstCol", "select", "!True,False", "False", "f"},
    {"a64", "HideColumnLines", "select", "!True,False", "False", "f"},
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
    {"a31", "FilterExpression", "accept", "", "", "t"},
    {"a32", "Factor", "accept", "", "1", "t"},
    {"a33", "PrintLogo", "select", "!True,False", "False", "t"},
    {"a34", "HeadingLineSpace", "select", "!True,False", "False", "t"},
    {"a35", "RecordIdColumn", "accept", "", "", "t"},
    {"a36", "NextQueryName", "accept", "", "", "t"},
    {"a37", "TransId", "accept", "", "", "t"},
    {"a38", "PrinterName", "accept", "", "", "t"},
    {"a39", "ReportStyle", "select", "!True,False", "False", "t"},
    {"a40", "PrintIndexPage", "select", "!True,False", "False", "t"},
    {"a21", "Hidden", "select", "!True,False", "False", "t"},
    {"a41", "AbsoluteCheck", "select", "!True,False", "False", "t"},
    {"a42", "HeadingColor", "accept", "", "clskyblue", "t"},
    {"a43", "Heading1Font", "accept", "", "[Tahoma,9,clBlack,,True,False,False,False]", "t"},
    {"a44", "Heading2Font", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {"a45", "Heading3Font", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {"a46", "HeadRowColor", "accept", "", "$00F3AFA0", "t"},
    {"a47", "HeadRowFont", "accept", "", "[Tahoma,8,clBlack,,True,False,False,False]", "t"},
    {"a48", "OddRowColor", "accept", "", "$00EEF1F2", "t"},
    {"a49", "EvenRowColor", "accept", "", "$00E2E8E9", "t"},
    {"a50", "RowHeight", "accept", "", "18", "t"},
    {"a60", "Fixedrows", "accept", "", "1", "f"},
    {"b18", "", "", "", "", "f"},
    {"b21", "", "", "", "", "f"},
    {"b23", "", "", "", "", "f"},
    {"b22", "", "", "", "", "f"},
    {"b38", "ViewType", "select", "!Classic,Interactive", "Classic", "f"},
    {"b39", "CachingType", "select", "!None,InMemory,Session", "None", "f"},
};
// sql: 4 codes
const TPropertyRow k_sql[] = {
    {"a1", "QueryName", "accept", "", "sqlid", "f"},
    {"a2", "SqlText", "others", "sqltext", "", "f"},
    {"a3", "RelationField", "accept", "", "", "f"},
    {"a4", "SqlType", "Select", "!ReportSQL,ParamSQL,UtilSQL,FunctionSQL,TreeSQL", "ReportSQL", "f"},
};
// querycol: 27 codes
const TPropertyRow k_querycol[] = {
    {"a2", "ColumnName", "accept", "sqlcolumn", "", "f"},
    {"a3", "ColumnHeading", "accept", "", "", "f"},
    {"a1", "QueryName", "accept", "", "", "f"},
    {"a4", "DataType", "select", "!Numeric,Character,Date/Time", "Numeric", "f"},
    {"a5", "Decimals", "accept", "", "0", "f"},
    {"a6", "Expression", "others", "exprdialog", "", "f"},
    {"a7", "RunningTotal", "select", "!True,False", "False", "f"},
    {"a8", "DisplayTotal", "select", "!True,False", "True", "f"},
    {"a21", "Hidden", "select", "!True,False", "False", "f"},
    {"a13", "NoRepeat", "select", "!True,False", "False", "f"},
    {"a10", "ApplyComma", "select", "!True,False", "False", "f"},
    {"a11", "SetFactor", "select", "!True,False", "False", "f"},
    {"a12", "Color", "others", "colordialog", "Clwindow", "f"},
    {"a9", "Font", "others", "fonddialog", "[Arial,8,clBlack,,False,False,False,False]", "f"},
    {"a14", "Alignment", "select", "!Right,Left,Centre", "Left", "f"},
    {"a15", "ColSeparator", "select", "!True,False", "True", "f"},
    {"a16", "ZeroOff", "select", "!True,False", "False", "f"},
    {"a17", "ColumnWidth", "accept", "", "80", "f"},
    {"a18", "DisplayExpression", "others", "displayexprdialog", "", "f"},
    {"a19", "ComputePost", "select", "!True,False", "False", "f"},
    {"a53", "BeforeFill", "select", "", "", "f"},
    {"a54", "Click", "select", "", "", "f"},
    {"a55", "DblClick", "select", "", "", "f"},
    {"a58", "TableName", "accept", "", "", "f"},
    {"a59", "SearchName", "accept", "", "", "f"},
    {"a61", "GroupNo", "accept", "", "0", "f"},
    {"a62", "GroupHeading", "accept", "", "", "f"},
};
// params: 15 codes
const TPropertyRow k_params[] = {
    {"a1", "QueryName", "accept", "", "", "f"},
    {"a0", "Name", "accept", "param", "", "f"},
    {"a2", "ParamCaption", "accept", "", "", "f"},
    {"a4", "DataType", "select", "!Numeric,Character,Date/Time", "", "f"},
    {"a9", "MultiSelect", "select", "!False", "False", "f"},
    {"a6", "Expression", "others", "exprdialog", "", "f"},
    {"a10", "ValidateExpression", "others", "validateexprdialog", "", "f"},
    {"a21", "Hidden", "select", "!True,False", "False", "f"},
    {"a11", "ParamSqlName", "accept", "", "", "f"},
    {"a5", "Decimals", "accept", "", "0", "f"},
    {"a12", "SaveValue", "select", "!True,False", "True", "f"},
    {"a14", "DynamicParam", "select", "!True,False", "False", "f"},
    {"a56", "pvalue", "accept", "", "", "f"},
    {"a13", "ModeOfEntry", "others", "mof", "accept", "t"},
    {"a15", "Dependencies", "accept", "", "", "t"},
};
// subtotals: 9 codes
const TPropertyRow k_subtotals[] = {
    {"a1", "BlockedColumn", "select", "blockedcolumn", "", "f"},
    {"a12", "LineSeperator", "select", "!True,False", "False", "t"},
    {"a4", "HeaderCaption", "accept", "", "", "f"},
    {"a5", "FooterCaption", "accept", "", "", "f"},
    {"a18", "LineSpace", "select", "!True,False", "False", "f"},
    {"a7", "PageSkip", "select", "!True,False", "False", "f"},
    {"a10", "OpCaption", "accept", "", "", "t"},
    {"a11", "ClCaption", "accept", "", "", "t"},
    {"a13", "TotalOrder", "accept", "", "1", "t"},
};
// buttons: 5 codes
const TPropertyRow k_buttons[] = {
    {"a0", "Caption", "accept", "", "button1", "f"},
    {"a21", "Hidden", "select", "!True,False", "False", "f"},
    {"a3", "Details", "others", "detaildialog", "", "f"},
    {"a15", "OptionType", "select", "!True,False", "False", "f"},
    {"a5", "OptionValue", "select", "!True,False", "False", "f"},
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
        if (code == "a1") continue;
        if (code == "a2") r.desc = "column";
        if (code == "a4") r.def = "Character";
        if (code == "a6") r.def = "0";
        if (code == "a10") r.def = "True";
        AddProperty(column, r);
    }
    AddKind(root, "params", k_params);
    AddKind(root, "subtotals", k_subtotals);
    AddKind(root, "buttons", k_buttons);
    pnode = root.LastChild();
    return xml;
}
