// Operations of the query object whose work arrives with the parameter, totals, headings, pivot,
// server-side XML and output-writer parts of the engine. Until then they do nothing, so that a run in grid
// mode shows its rows without parameters, breaks, totals or pivot columns; the value-list helpers and the
// caption and number formatting that the grid writers need are complete here.
#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/uSorvoQuery.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

// ---- report parameters
void TSorvoQuery::RegisterParamVars() {}
void TSorvoQuery::ProcessParams() {}
void TSorvoQuery::GetMultiSelectParamTableForDrillDownIviews() {}
void TSorvoQuery::AssignParams() {}

// ---- groups, subtotals and totals
// Without grouping each row is one line: the row's values are computed and the queries move on, as the
// row loop expects of a grouped report.
void TSorvoQuery::FillGroupData() {
    EvaluateColumnValues();
    NextDataRow();
}
void TSorvoQuery::PrintFooters(int) {}
void TSorvoQuery::PrintLastTotals() {}
void TSorvoQuery::RegisterTotalVars() {}
void TSorvoQuery::RebuildTotalsList() {}
void TSorvoQuery::CheckSubTotalBreak() {}
void TSorvoQuery::UpdateGrandTotal() {}
void TSorvoQuery::UpdateRunningTotals() {}
void TSorvoQuery::UpdateTotals() {}
void TSorvoQuery::UpdatePageSkip() {}

// One entry per column ("0" for a numeric column, else empty), appended until the list has as many
// entries as there are columns, so that a list kept from an earlier page is not doubled.
void TSorvoQuery::InitValueList(TStringList& list) {
    for (size_t i = static_cast<size_t>(list.Count()); i < Cols.size(); ++i)
        list.Add(Cols[i]->datatype == "n" ? "0" : "");
}

void TSorvoQuery::ResetValueList(TStringList& list, bool Numeric) {
    for (int i = 0; i < list.Count(); ++i) {
        const bool num =
            Numeric && i < static_cast<int>(Cols.size()) && Cols[static_cast<size_t>(i)]->datatype == "n";
        list.SetStrings(i, num ? "0" : "");
    }
}

// ---- headings, footers and grand-total lines
void TSorvoQuery::PrintSubTotals(int) {}
void TSorvoQuery::DisplayFooter(int) {}
void TSorvoQuery::DisplayHeader(int) {}
void TSorvoQuery::PrintFirstHeading() {}
void TSorvoQuery::DisplayGrandTotal() {}
void TSorvoQuery::ActivateTotal(const std::string&, const std::string&) {}

std::string TSorvoQuery::RePlaceCaption(const std::string& Heading, const std::string& Caption) {
    if (build) return Caption;
    std::string text = Caption;
    std::string name;
    // One placeholder per pass, left to right; a value that brings its own braces is not resolved again
    // without end.
    for (int pass = 0; pass < 64; ++pass) {
        const int p1 = Pos('{', text), p2 = Pos('}', text);
        if (p1 < 1 || p2 < p1) break;
        const std::string before = Copy(text, 1, p1 - 1);
        const std::string after = Copy(text, p2 + 1, 100);
        name = Copy(text, p1 + 1, p2 - p1 - 1);
        const int n = GetColNo(name);
        std::string v;
        if (Heading == "footercaption" && n > 0 && n <= OldValues.Count()) {
            v = Trim(OldValues[n - 1]);
        } else if (Heading == "headercaption" && n > 0 && n <= NewValues.Count()) {
            v = Trim(NewValues[n - 1]);
        } else if (!Trim(name).empty()) {
            try {
                parser->Evaluate(name);
                v = Trim(parser->Value());
            } catch (const std::exception& e) {
                ErrorLog("RePlaceCaption", e.what());
            }
        }
        if (LowerCase(name) == "factor") v = Factor <= 1 ? " in Actuals" : " in " + IntToStr(Factor) + "'s";
        text = before.empty() && after.empty() ? v : before + " " + v + " " + after;
    }
    if (text.empty() && Heading == "columncaption") text = GetParentVarValue(name);
    return text;
}

std::string TSorvoQuery::FormatValue(const std::string& value, int Declen, bool ApplyCommas) {
    if (value.empty()) return {};
    TGeneralFunctions& g = gf();
    const std::string v = g.RemoveCommas(value);
    double x = 0;
    if (!TryStrToFloat(v, x, DefaultFormatSettings())) {
        ErrorLog("FormatValue", "'" + v + "' is not a valid floating point value");
        return v;
    }
    const std::string& sep = g.LocDecimalSeparator;
    const int p = sep.empty() ? 0 : Pos(sep, v);
    std::string result;
    if (p < 1)
        result = Declen < 1 ? v : v + sep + StringOfChar('0', Declen);
    else
        result = Declen < 1 ? v : Copy(v + "000000000000000000000", 1, p + Declen);
    if (ApplyCommas) result = g.InsertSeparator(result);
    return result;
}

std::string TSorvoQuery::GetParentVarValue(const std::string& name) {
    if (ParentParser) {
        const std::string v = ParentParser->GetVarValue(name);
        if (!v.empty()) return v;
    }
    return name;
}

// ---- server-side XML results and pivot columns
void TSorvoQuery::ShowReportXML() {}
void TSorvoQuery::AddGridColumn() {}
void TSorvoQuery::PivotRowValues() {}

// ---- output writers and services of the output side
void TSorvoQuery::CopyNewValuesToXML() {}
void TSorvoQuery::DisplayHeaderXML(int) {}
void TSorvoQuery::PrintFirstHeadingXML() {}
void TSorvoQuery::DisplayGrandTotalXML() {}
void TSorvoQuery::AddColXML() {}
void TSorvoQuery::CreateColumnsXML() {}
void TSorvoQuery::DisplayFooterXML(int) {}
void TSorvoQuery::DispAdvLineXML(TXMLNode) {}
void TSorvoQuery::CopyNewValuesToHTML() {}
void TSorvoQuery::DisplayHeaderHTML(int) {}
void TSorvoQuery::PrintFirstHeadingHTML() {}
void TSorvoQuery::DisplayGrandTotalHTML() {}
void TSorvoQuery::AddColHTML() {}
void TSorvoQuery::CreateColumnsHTML() {}
void TSorvoQuery::DisplayFooterHTML(int) {}
void TSorvoQuery::DispAdvLineHTML(TXMLNode) {}
void TSorvoQuery::CopyNewValuesToJSON() {}
void TSorvoQuery::DisplayHeaderJSON(int) {}
void TSorvoQuery::PrintFirstHeadingJSON() {}
void TSorvoQuery::DisplayGrandTotalJSON() {}
void TSorvoQuery::AddColJSON() {}
void TSorvoQuery::CreateColumnsJSON() {}
void TSorvoQuery::DisplayFooterJSON(int) {}
void TSorvoQuery::DispAdvLineJSON(TXMLNode) {}
void TSorvoQuery::CopyNewValuesToJSONForWeb() {}
void TSorvoQuery::DisplayHeaderJSONForWeb(int) {}
void TSorvoQuery::PrintFirstHeadingJSONForWeb() {}
void TSorvoQuery::DisplayGrandTotalJSONForWeb() {}
void TSorvoQuery::AddColJSONForWeb() {}
void TSorvoQuery::CreateColumnsJSONForWeb() {}
void TSorvoQuery::DisplayFooterJSONForWeb(int) {}
void TSorvoQuery::DispAdvLineJSONForWeb(TXMLNode) {}
void TSorvoQuery::DispAdvLine(TXMLNode) {}
void TSorvoQuery::SetHeadRowJSON() {}
void TSorvoQuery::SetHeadRowXML() {}
void TSorvoQuery::SetHeadRowSmartViewXML() {}
void TSorvoQuery::SetHeadRowJSONForWeb() {}
void TSorvoQuery::EndHtml() {}
void TSorvoQuery::CreateHtmlHeading() {}
void TSorvoQuery::SaveHtmlCodeInTable() {}
void TSorvoQuery::StoreSubTotals() {}
void TSorvoQuery::LoadSubTotals() {}
void TSorvoQuery::GetLedgerDetails(const std::string&, double, const std::string&, double, const std::string&,
                                   const std::string&, double, const std::string&, std::string&) {}

std::string TSorvoQuery::NextSerialNo(bool& flag) {
    if (flag) {
        ++QopSNo;
        flag = false;
    }
    return IntToStr(QopSNo);
}
