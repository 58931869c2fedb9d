#pragma once
// The property codes of an iview definition: each property of a definition node is a
// child element named by a short code, and a code means what the node's kind gives it ("a4" is a
// subtotal's heading caption but a column's data type). The names are the roles the property template
// gives the codes of each kind (uiViewXML.cpp builds it from them).

namespace viewcode {

// ---- the header node (cat "iview")
constexpr const char* kViewName = "a0";
constexpr const char* kViewCaption = "a2";
constexpr const char* kViewLoadTStruct = "a3";  // a list view's form, loaded for mobile clients
constexpr const char* kViewExpressionSet = "a6";
constexpr const char* kViewGroupField = "a7";
constexpr const char* kViewLinesPerPage = "a8";
constexpr const char* kViewRowSeparator = "a10";
constexpr const char* kViewGrandTotal = "a11";
constexpr const char* kViewLineSpace = "a18";
constexpr const char* kViewFilterExpression = "a31";
constexpr const char* kViewFactor = "a32";
constexpr const char* kViewAbsoluteCheck = "a41";
constexpr const char* kViewHeadRowColor = "a46";
constexpr const char* kViewRowHeight = "a50";
constexpr const char* kViewPageSize = "a51";  // the template adds it twice; the second, "pagesize", stays
constexpr const char* kViewDisplayParam = "a57";
constexpr const char* kViewFixedRows = "a60";
constexpr const char* kViewHideFirstCol = "a63";
constexpr const char* kViewHideColumnLines = "a64";
constexpr const char* kViewReportHeading1 = "b9";
constexpr const char* kViewReportHeading2 = "b10";
constexpr const char* kViewReportHeading3 = "b11";
constexpr const char* kViewReportFooter1 = "b15";
constexpr const char* kViewReportFooter2 = "b16";
constexpr const char* kViewDetailsInFooter = "b35";
constexpr const char* kViewHeaderAlign = "b36";
constexpr const char* kViewFooterAlign = "b37";
constexpr const char* kViewTrailingSpace = "a4";
constexpr const char* kViewPrintPageTotal = "a5";
constexpr const char* kViewFont = "a9";
constexpr const char* kViewCaptionColumn = "a12";
constexpr const char* kViewFolder = "a13";
constexpr const char* kViewPrinterSettings = "a14";
constexpr const char* kViewOptionType = "a15";
constexpr const char* kViewTotalSeparator = "a16";
constexpr const char* kViewDosGraphicMode = "a17";
constexpr const char* kViewCondensed = "a19";
constexpr const char* kViewExtractData = "a52";
constexpr const char* kViewBeforeFill = "a53";
constexpr const char* kViewClick = "a54";
constexpr const char* kViewDblClick = "a55";
constexpr const char* kViewPrintLogo = "a33";
constexpr const char* kViewHeadingLineSpace = "a34";
constexpr const char* kViewRecordIdColumn = "a35";
constexpr const char* kViewNextQueryName = "a36";
constexpr const char* kViewTransId = "a37";
constexpr const char* kViewPrinterName = "a38";
constexpr const char* kViewReportStyle = "a39";
constexpr const char* kViewPrintIndexPage = "a40";
constexpr const char* kViewHidden = "a21";
constexpr const char* kViewHeadingColor = "a42";
constexpr const char* kViewHeading1Font = "a43";
constexpr const char* kViewHeading2Font = "a44";
constexpr const char* kViewHeading3Font = "a45";
constexpr const char* kViewHeadRowFont = "a47";
constexpr const char* kViewOddRowColor = "a48";
constexpr const char* kViewEvenRowColor = "a49";
// beyond the template
constexpr const char* kViewLeft = "a24";
constexpr const char* kViewTop = "a25";
constexpr const char* kViewRight = "a27";
constexpr const char* kViewShowGraph = "a65";
constexpr const char* kViewFitToPage = "a66";
// the page footers, the last report footer, the print settings and the kinds of view and of caching
constexpr const char* kViewPageFooter1 = "b12";
constexpr const char* kViewPageFooter2 = "b13";
constexpr const char* kViewPageFooter3 = "b14";
constexpr const char* kViewReportFooter3 = "b17";
constexpr const char* kViewPaperSize = "b18";
constexpr const char* kViewPaperSource = "b21";
constexpr const char* kViewNoOfCopies = "b22";
constexpr const char* kViewOrientation = "b23";
constexpr const char* kViewViewType = "b38";     // "Classic" or "Interactive"
constexpr const char* kViewCachingType = "b39";  // "None", "InMemory" or "Session"

// ---- a query node (cat "sql", or "expr" for an expression node)
constexpr const char* kSqlQueryName = "a1";
constexpr const char* kSqlText = "a2";
constexpr const char* kSqlTextLine = "l0";  // a child of kSqlText: the text is held as line elements
constexpr const char* kSqlRelationField = "a3";
constexpr const char* kSqlType = "a4";  // "ReportSQL", "ParamSQL", ... or "expr"
// beyond the template
constexpr const char* kSqlPrimaryField = "a5";
constexpr const char* kSqlSecondaryField = "a6";

// ---- a column node (cat "querycol" or "column")
constexpr const char* kColumnQueryName = "a1";  // "querycol" only
constexpr const char* kColumnName = "a2";
constexpr const char* kColumnHeading = "a3";
constexpr const char* kColumnDataType = "a4";
constexpr const char* kColumnDecimals = "a5";
constexpr const char* kColumnExpression = "a6";
constexpr const char* kColumnRunningTotal = "a7";
constexpr const char* kColumnDisplayTotal = "a8";
constexpr const char* kColumnFont = "a9";
constexpr const char* kColumnApplyComma = "a10";
constexpr const char* kColumnSetFactor = "a11";
constexpr const char* kColumnColor = "a12";
constexpr const char* kColumnNoRepeat = "a13";
constexpr const char* kColumnAlignment = "a14";
constexpr const char* kColumnColSeparator = "a15";
constexpr const char* kColumnZeroOff = "a16";
constexpr const char* kColumnWidth = "a17";
constexpr const char* kColumnDisplayExpression = "a18";
constexpr const char* kColumnComputePost = "a19";
constexpr const char* kColumnHidden = "a21";
constexpr const char* kColumnCellFont = "a22";  // the element itself, with its child elements
constexpr const char* kColumnClick = "a54";
constexpr const char* kColumnDblClick = "a55";
constexpr const char* kColumnTableName = "a58";
constexpr const char* kColumnSearchName = "a59";
constexpr const char* kColumnGroupNo = "a61";
constexpr const char* kColumnGroupHeading = "a62";
constexpr const char* kColumnBeforeFill = "a53";

// ---- a parameter node (cat "params")
constexpr const char* kParamName = "a0";
constexpr const char* kParamDataType = "a4";
constexpr const char* kParamExpression = "a6";
constexpr const char* kParamValidateExpression = "a10";
constexpr const char* kParamSqlName = "a11";
constexpr const char* kParamSaveValue = "a12";
constexpr const char* kParamModeOfEntry = "a13";
constexpr const char* kParamValue = "a56";  // pvalue
constexpr const char* kParamQueryName = "a1";
constexpr const char* kParamCaption = "a2";
constexpr const char* kParamMultiSelect = "a9";
constexpr const char* kParamHidden = "a21";
constexpr const char* kParamDecimals = "a5";
constexpr const char* kParamDynamicParam = "a14";
constexpr const char* kParamDependencies = "a15";
// beyond the template
constexpr const char* kParamValueText = "a8";
constexpr const char* kParamPickList = "a16";
constexpr const char* kParamWidth = "a67";
constexpr const char* kParamClearCache = "a68";

// ---- a subtotal node (cat "subtotals"); the captions carry their colour in the attribute "fcolor"
constexpr const char* kTotalBlockedColumn = "a1";
constexpr const char* kTotalHeaderCaption = "a4";
constexpr const char* kTotalFooterCaption = "a5";
constexpr const char* kTotalPageSkip = "a7";
constexpr const char* kTotalCaptionColumn = "a12";  // also the line separator: the template lists both
constexpr const char* kTotalLineSeparator = kTotalCaptionColumn;  // a caption column "True" draws a line
constexpr const char* kTotalOrder = "a13";
constexpr const char* kTotalLineSpace = "a18";
constexpr const char* kTotalOpCaption = "a10";
constexpr const char* kTotalClCaption = "a11";

// ---- a button node (kind "buttons")
constexpr const char* kButtonCaption = "a0";
constexpr const char* kButtonHidden = "a21";
constexpr const char* kButtonDetails = "a3";
constexpr const char* kButtonOptionType = "a15";
constexpr const char* kButtonOptionValue = "a5";
// beyond the template
constexpr const char* kButtonStoredCaption = "a2";

// ---- a column of the column definition node that comes with the iview rows an action runs on
constexpr const char* kRowColumnDataType = "a3";  // the column's data type letter

}  // namespace viewcode
