// The iview result as a JSON document for mobile clients, in JsonData: "headrow" with the columns, their
// captions per language, hyperlinks and the result counts; "row" with one object per data row and the
// grand-total row last; "GrandTotal" with the same rows. Subtotal headers and footers of this mode go to
// the XML result (Data) and only take their row numbers here. Also the row-list and cell helpers that the
// web JSON result shares.
#include "iviews/uSorvoQuery.h"

#include <algorithm>

#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/ClientDataSet.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

const char* JsonTrueFalse(bool b) {
    return b ? "true" : "false";
}

}  // namespace

// ---- shared by the mobile and the web result

void TSorvoQuery::StartJsonColumns() {
    xmlrow = 1;
    xmlrc = 1;
    FirstVisibleColNo = 0;
    OldValues.Clear();
    AlignmentList.Clear();
    HiColData.Clear();
    RunningTotals.Clear();
    headrows.Clear();
    subheadRows_.clear();  // the XML subtotal rows of the mobile result
    JsonObj1 = nullptr;
    jsonRowsByNo_.clear();
    if (!JsonData) InitJsonVars();
}

void TSorvoQuery::AttachJsonRows() {
    if (!JsonData || !detachedRows_) return;
    JsonArray = &JsonData->AddNode("row", std::move(detachedRows_));
}

TJSONTree& TSorvoQuery::NewJsonRow() {
    if (!JsonArray) InitJsonVars();
    TJSONTree& row = JsonArray->AppendObject();
    row.Reserve(Cols.size() + 4);
    row.Add("rowno", IntToStr(xmlrow));
    jsonRowsByNo_[xmlrow] = &row;
    return row;
}

bool TSorvoQuery::TemplateOnlyColumn(const TColData& col) const {
    return QoTxtList && QoFldList && QoFldList->Count() > 0 && QoFldList->IndexOf(col.columnname) < 0 &&
           QoTxtList->IndexOf(col.columnname) >= 0;
}

void TSorvoQuery::BeforeDisplayCol(const TColData& col) {
    static const std::string hook = "beforedisplaycol";
    const std::string& name = col.columnname;
    const bool capitals =
        std::any_of(name.begin(), name.end(), [](char letter) { return letter >= 'A' && letter <= 'Z'; });
    if (capitals)
        DoEvalExprSet(hook, LowerCase(name));
    else
        DoEvalExprSet(hook, name);
}

std::string TSorvoQuery::DataCellText(size_t i, bool blankIsZero, bool tracing) {
    TColData& col = *Cols[i];
    BeforeDisplayCol(col);
    ColData = &col;
    const int index = static_cast<int>(i);
    const std::string& current = iviews::EntryAt(NewValues, index);
    std::string v;
    if (IsTypeLetter(col.datatype, 'n')) {
        if (blankIsZero && iviews::IsBlankText(current)) iviews::SetEntry(NewValues, index, "0");
        const std::string& number = iviews::EntryAt(NewValues, index);
        // A value already in its fixed form is the text FormattedNumber would format, unless it is to be
        // divided (or longer than the 20 characters read).
        const bool fixed = !col.SetFactor && number.size() <= 20 && IsFixedText(number, col.decimals);
        double x = fixed ? 0 : CellNumber(Copy(number, 1, 20), "CopyNewValuesToXML");
        const bool zero = fixed ? !iviews::HasNonZeroDigit(number) : x == 0;
        if (!(col.ZeroOff && zero)) {
            if (col.SetFactor) x /= Factor == 0 ? 1 : Factor;
            v = fixed ? FormattedFixedText(number, col) : FormattedNumber(x, col);
            if (col.displayexprn >= 0) {
                if (tracing) Trace(col.columnname + "- evaluating dDisplay expression");
                parser->SetVarValue(col.VIndex, col.datatype[0], v);
                v = EvaluateDisplayExpression(col.displayexprn);
            }
        }
        if (col.columnname == "app_desc" && !col.hidden && !v.empty()) v = gf().GetWFString(StrToInt(v));
    } else if (col.norepeat && iviews::EntryAt(OldValues, index) == current && !SubTotalPrinted) {
        v.clear();
    } else {
        v = current;
    }
    if (tracing) {
        Trace("Column Name : " + col.columnname);
        Trace("Column Value : " + v);
    }
    return v;
}

void TSorvoQuery::getActionPropsJSON(const std::string& actname, TJSONTree& entry) {
    Trace("Action Name : " + actname);
    const TXMLNode root = xml.DocumentElement();
    const TXMLNode actions = root ? root.FindNode("actions") : TXMLNode();
    const TXMLNode action = actions && IsValidXmlName(actname) ? actions.FindNode(actname) : TXMLNode();
    if (!action) return;
    entry.Add("desc", action.Attribute("desc"));
    entry.Add("apply", action.Attribute("apply"));
}

// The entry of a column appended during the walk (pivot columns).
void TSorvoQuery::AddColumnEntryJSON(TJSONTree& head, const TColData& col, bool web) {
    TJSONTree& e = head.AddObject(col.columnname);
    e.Add(web ? "#text" : col.columnname, col.ColumnHeading);
    e.Add(web ? "@hide" : "hide", JsonTrueFalse(col.hidden));
    e.Add(web ? "@width" : "width", IntToStr(col.width));
    e.Add(web ? "@dec" : "dec", IntToStr(col.decimals));
    e.Add(web ? "@type" : "type", col.datatype);
}

bool TSorvoQuery::StartJsonDataRow(bool tracing) {
    if (tracing) Trace("Creating Row");
    if (pivot >= 0 && !pivotchanged) return false;
    JsonObj1 = &NewJsonRow();
    if (tracing) Trace("Row No" + IntToStr(xmlrow) + " Created");
    ++xmlrow;
    ++xmlrc;
    if (tracing) Trace("Displaying columns");
    return true;
}

void TSorvoQuery::SetJsonCell(const std::string& name, std::string v, bool& fresh) {
    if (!JsonObj1) {
        JsonObj1 = &NewJsonRow();
        fresh = true;
    }
    // A fresh row holds no column yet: no search.
    const std::string* stored = fresh ? nullptr : JsonObj1->FindText(name);
    if (!stored)
        JsonObj1->Add(name, std::move(v));
    else if (!v.empty() && *stored != v)
        JsonObj1->MoveToEnd(name, std::move(v));
}

// ---- the mobile writer set

void TSorvoQuery::CreateColumnsJSON() {
    Trace("Creating Columns");
    StartJsonColumns();
    TJSONTree& head = JsonData->AddObject("headrow");
    head.AddObject("pivotghead");
    head.AddObject("rowno").Add("hide", JsonTrueFalse(hideFirstCol));
    TJSONTree& rowType = head.AddObject("qorowtype");
    TJSONTree& font = head.AddObject("qop__font");
    font.Add("qop__font", "qop__fontdetails");
    for (TJSONTree* e : {&rowType, &font}) {
        e->Add("hide", "true");
        e->Add("width", "80");
        e->Add("dec", "0");
        e->Add("type", "c");
    }
    const TGeneralFunctions& g = gf();
    const bool english = LowerCase(g.Applanguage) == "english";
    const std::vector<TXMLNode> links = hnode ? hnode.ChildElements() : std::vector<TXMLNode>();
    int ordinal = 1;
    for (const auto& c : Cols) {
        const TColData& col = *c;
        if (TemplateOnlyColumn(col)) continue;
        Trace("Creating " + col.columnname);
        if (col.RunningTotal) RunningTotals.Add(IntToStr(ordinal));
        TJSONTree& e = head.AddObject(col.columnname);
        if (english) {
            e.Add(col.columnname, ContainsStr(col.ColumnHeading, "{")
                                      ? RePlaceCaption("columncaption", col.ColumnHeading)
                                      : col.ColumnHeading);
        } else {
            e.Add(col.columnname, col.langcaption);
            e.Add("caption_french",
                  fontCDS && fontCDS->CDS ? g.setColHeadings(col.columnname, *fontCDS->CDS) : std::string());
        }
        e.Add("hide", JsonTrueFalse(col.hidden));
        e.Add("width", IntToStr(col.width));
        e.Add("dec", IntToStr(col.decimals));
        e.Add("align", col.alignment);
        e.Add("ordno", IntToStr(ordinal));
        e.Add("runningtotal", col.RunningTotal ? "True" : "False");
        e.Add("type", col.columnname == "app_desc" ? std::string("c") : col.datatype);
        if (!col.actname.empty()) {
            e.Add("hlaction", col.actname);
            getActionPropsJSON(col.actname, e);
        }
        for (auto& [name, value] : HyperlinkProps(links, col.columnname, false))
            e.Add(name, std::move(value));
        ++ordinal;
    }
    parser->RegisterVar("ActiveCol", 'n', "");
    FilterExprn = -1;
    const std::string filter = Trim(Code(XMaster, viewcode::kViewFilterExpression));
    if (!filter.empty()) FilterExprn = parser->Prepare(filter);
}

void TSorvoQuery::AddColJSON() {
    TJSONTree* head = JsonData ? JsonData->FindNode("headrow") : nullptr;
    if (!head || Cols.empty()) return;
    AddColumnEntryJSON(*head, *Cols.back(), false);
}

void TSorvoQuery::CopyNewValuesToJSON() {
    const bool tracing = TracesSomewhere(gf().DoDebug.get());
    bool fresh = StartJsonDataRow(tracing);
    std::string text = QoTextList;
    for (size_t i = 0; i < Cols.size(); ++i) {
        const TColData& col = *Cols[i];
        std::string v = DataCellText(i, true, tracing);
        if (!text.empty()) {
            // The blank after a placeholder is part of it; inserted text is not searched again.
            std::string name(1, ':');
            name += LowerCase(col.columnname);
            text = StringReplace(text, name + ' ', v, rfReplaceAll);
            text = StringReplace(text, name, v, rfReplaceAll);
        }
        const bool last = i + 1 == Cols.size();
        if (TemplateOnlyColumn(col)) {
            if (last && JsonObj1 && !Trim(text).empty()) JsonObj1->Add("qotxtlist", text);
            continue;
        }
        SetJsonCell(col.columnname, std::move(v), fresh);
        if (last && !Trim(text).empty()) JsonObj1->Add("qotxtlist", text);
    }
    if (LowerCase(Code(XMaster, viewcode::kViewLineSpace)) == "true") AddRows(1);
}

void TSorvoQuery::DisplayGrandTotalJSON() {
    const size_t before = JsonArray ? JsonArray->Count() : 0;
    DisplayGrandTotalJSONForWeb();
    // Clients read the rows again under "GrandTotal": a copy of the finished list.
    if (JsonData && JsonArray && JsonArray->Count() > before) {
        JsonData->Remove("GrandTotal");
        JsonData->AddNode("GrandTotal", JsonArray->Clone());
    }
}

void TSorvoQuery::SetHeadRowJSON() {
    TJSONTree* head = JsonData ? JsonData->FindNode("headrow") : nullptr;
    if (!head) return;
    const TGeneralFunctions& g = gf();
    if (g.IViewSQLPagination) {
        head->Add("reccount", IntToStr(g.pagination_pagesize != 0 ? g.pagination_pagesize : xmlrow - 1));
        if (pagesize != -1) head->Add("pagesize", IntToStr(g.pagination_pagesize));
    } else {
        head->Add("reccount", IntToStr(xmlrow - 1));
    }
    if (g.pagination_totalrows > 0 || g.pagination_pageno == 1) {
        head->Add("totalrows", IntToStr(g.pagination_totalrows));
        head->Add("datarows", IntToStr(g.pagination_totalrows));
    }
    for (const auto& col : Cols) {
        Trace("Rehiding column " + col->columnname);
        if (TJSONTree* e = head->FindNode(col->columnname)) e->MoveToEnd("hide", JsonTrueFalse(col->hidden));
    }
    TJSONTree* pg = head->FindNode("pivotghead");
    if (!pg) return;
    if (pivot < 0 && rfixedrow < 2) {
        head->Remove("pivotghead");
        return;
    }
    bool any = false;
    for (const TGroupHead& e : GroupHeadWalk(THeadWalk::SkipHidden, any)) {
        TJSONTree& h = pg->AddObject("head");
        h.Add("sn", IntToStr(e.sn));
        h.Add("snno", IntToStr(e.snno));
        h.Add("ghead", !e.group     ? std::string()
                       : pivot >= 0 ? RePlaceCaption("groupcaption", e.col->groupheading)
                                    : e.col->groupheading);
        h.Add("en", IntToStr(e.en));
        h.Add("enno", IntToStr(e.enno));
    }
    if (!any) head->Remove("pivotghead");
}

// In mobile mode the subtotal rows are those of the XML result.
void TSorvoQuery::DisplayHeaderJSON(int totcnt) {
    DisplayHeaderXML(totcnt);
}

void TSorvoQuery::PrintFirstHeadingJSON() {
    PrintFirstHeadingXML();
}

void TSorvoQuery::DisplayFooterJSON(int totcnt) {
    DisplayFooterXML(totcnt);
}

void TSorvoQuery::DispAdvLineJSON(TXMLNode n) {
    DispAdvLineXML(n);
}
