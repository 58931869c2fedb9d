// The data sources of a print format and the flow of its control groups over pages.
//
// Grids (their titles, wrapped cells, padding and cuts across pages) come with the grids of the page
// flow; until then a format's data sources feed no grid and a grid control ends the render.
#include <climits>
#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "printing/uPDFPrint.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// The attributes a control keeps when the sort moves it, by type.
const char* const kSortCommon[] = {"name", "type", "top", "left", "width", "height"};
const char* const kSortText[] = {"fontname", "fontcolor", "fontsize", "bold",      "italic",     "constant",
                                 "field",    "al",        "border",   "linecolor", "applycomma", "sourcesql"};
const char* const kSortGrid[] = {"fontname",  "fontcolor", "fontsize",   "rows",       "cols",
                                 "colwidths", "coltypes",  "colnames",   "datasource", "rowheight",
                                 "startrow",  "heading",   "titlecolor", "linecolor",  "showemptyg",
                                 "showtitle", "trcount",   "headline"};
const char* const kSortImage[] = {"field", "constant", "imgsource"};

// The element rebuilt with the attributes a moved control keeps.
TXMLNode MovedControl(const TXMLNode& c) {
    TXMLNode n = c.OwnerDocument().CreateElement(c.NodeName());
    auto copy = [&](const char* a) {
        if (c.HasAttribute(a)) n.SetAttribute(a, c.Attribute(a));
    };
    for (const char* a : kSortCommon) copy(a);
    const std::string type = c.Attribute("type");
    if (SameText(type, "textbox") || SameText(type, "memo")) {
        for (const char* a : kSortText) copy(a);
    } else if (SameText(type, "grid")) {
        for (const char* a : kSortGrid) copy(a);
        n.SetAttribute("showvg", c.HasAttribute("showvg") ? c.Attribute("showvg") : c.Attribute("showg"));
        n.SetAttribute("showhg", c.HasAttribute("showhg") ? c.Attribute("showhg") : c.Attribute("showg"));
        n.SetAttribute("footline", c.HasAttribute("footline") ? c.Attribute("footline") : "True");
    } else if (SameText(type, "box")) {
        copy("linecolor");
    } else if (SameText(type, "image")) {
        for (const char* a : kSortImage) copy(a);
    }
    return n;
}

// A floating-point cell with at least two decimals.
std::string FloatCellText(const std::string& v) {
    if (v.empty()) return "0.00";
    const size_t dot = v.find('.');
    if (dot == std::string::npos) return v + ".00";
    if (v.size() - dot - 1 == 1) return v + "0";
    return v;
}

bool IsFloatColumn(TFieldType t) {
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency;
}

}  // namespace

TXMLNode TPDFPrint::SortControlsByTop(TXMLNode group) {
    const int count = group.ChildCount();
    for (int pass = 0; pass < count; ++pass) {
        std::vector<TXMLNode> c = group.ChildElements();
        for (size_t i = 0; i + 1 < c.size(); ++i) {
            if (StrToInt(c[i].Attribute("top")) <= StrToInt(c[i + 1].Attribute("top"))) continue;
            const int at = group.IndexOf(c[i]);
            TXMLNode second = MovedControl(c[i + 1]), first = MovedControl(c[i]);
            group.RemoveChild(c[i]);
            group.RemoveChild(c[i + 1]);
            group.InsertChild(at, first);
            group.InsertChild(at, second);
            c[i] = second;
            c[i + 1] = first;
        }
    }
    return group;
}

void TPDFPrint::LayoutPageControls() {
    const TXMLNode page = enode.FindNode("page");
    const TXMLNode controls = page ? page.FindNode("controls") : TXMLNode();
    if (!controls) return;
    const std::vector<TXMLNode> groups = controls.ChildElements();
    tot_page = static_cast<int>(groups.size());
    const int bandHeight = PRLayoutPanel3->Height;
    double previousId = 0;
    for (TXMLNode group : groups) {
        if (pglist->Count() > 0) {
            const double id = RecordIdOf(group, "recordid");
            if (id != previousId) {
                LoadRecord(id);
                previousId = id;
            }
        }
        SortControlsByTop(group);
        TXMLNode out = group.CloneNode(true);
        long long y = 0, previousTop = 0;  // wide: the tops are any integers of the format
        diff_top = 0;
        std::vector<TXMLNode> cs = group.ChildElements();
        std::vector<TXMLNode> os = out.ChildElements();
        for (size_t i = 0; i < cs.size(); ++i) {
            TXMLNode& c = cs[i];
            if (SameText(c.Attribute("type"), "grid")) throw Exception("grid controls are not available");
            const int t = StrToInt(c.Attribute("top"));
            const long long diff = t - previousTop;
            diff_top = pdfpack::ClampToInt(diff);
            previousTop = t;
            if (y + diff + StrToInt(c.Attribute("height")) > bandHeight) {
                y = 0;
                ++tot_page;
            } else {
                y += diff;
            }
            c.SetAttribute("top", IntToStr(y));
            os[i].SetAttribute("top", IntToStr(y));
        }
        node4 = out;
        BindControlValues();
        PlaceGroupControls();
    }
}

void TPDFPrint::PlaceGroupControls() {
    if (!node4) return;
    auto open = [this](int number) {
        active_page = AOwner->FindPage("Page_" + IntToStr(number));
        if (!active_page) throw Exception("The page Page_" + IntToStr(number) + " does not exist");
        active_pnl = active_page->FindBand(active_page->Name() + "_pnl_2");
        if (!active_pnl) throw Exception("The page " + active_page->Name() + " has no content band");
    };
    NewPage();
    open(pgcount);
    Trace("     Printing Page " + IntToStr(pgcount));
    std::string lastPage = "0";
    long long previousTop = LLONG_MIN;
    const std::vector<TXMLNode> cs = node4.ChildElements();
    for (size_t i = 0; i < cs.size(); ++i) {
        TXMLNode c = cs[i];
        const int top = StrToInt(c.Attribute("top"));
        const std::string parallel = c.Attribute("paralelto");
        if (!parallel.empty()) {
            size_t j = 0;
            while (j < i && !SameText(cs[j].Attribute("name"), parallel)) ++j;
            if (j == i) continue;  // no such control before it: not drawn
            lastPage = cs[j].Attribute("pageno");
            open(StrToInt(lastPage));
            previousTop = top;
            CreateControl(*active_pnl, c);
            continue;
        }
        const bool grid = SameText(c.Attribute("type"), "grid");
        if ((!grid && top < previousTop) || (grid && top <= previousTop)) {
            if (lastPage != "0" && StrToInt(lastPage) + 1 <= pgcount) {
                lastPage = IntToStr(pgcount);
            } else {
                NewPage();
            }
            open(pgcount);
        }
        previousTop = top;
        c.SetAttribute("pageno", IntToStr(pgcount));
        CreateControl(*active_pnl, c);
    }
}

void TPDFPrint::ExecuteDataSource() {
    Trace("     Preparing Data Source from SQL");
    FromSQLResultSet->Clear();
    const TXMLNode source = enode.FindNode("datasource");
    if (!source) return;
    TStructDef* def = storedata ? storedata->structdef : nullptr;
    auto bind = [&](TXDS& ds) {
        TStringList& names = ds.GetParamNames();
        for (int i = 0; i < names.Count(); ++i) {
            const pFld fld = def ? def->GetField(names[i]) : nullptr;
            if (fld)
                ds.AssignParam(i, RecordValue(names[i]), fld->DataType.substr(0, 1));
            else
                ds.AssignParam(i, "", "c");
        }
    };
    const TXMLNode sqls = source.FindNode("sqls");
    if (sqls) {
        SQLNodes = sqls;
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        double previousId = 0;
        for (TXMLNode el : sqls.ChildElements()) {
            int extra = 0;
            const std::string name = el.Attribute("name");
            try {
                if (pglist->Count() > 0) {
                    const double id = RecordIdOf(el, "recid");
                    if (id != previousId) {
                        LoadRecord(id);
                        previousId = id;
                    }
                }
                // No grid shows the source: no title rows, no fixed rows, no wrapped cells.
                title_rows = 0;
                fixedrows = 0;
                ds->SetSqlText(ReplaceSQLFieldTags(el.InnerText()));
                bind(*ds);
                ds->open();
                sqlresultsetrows = 0;
                if (!ds->isempty()) {
                    sqlresultsetrows = static_cast<int>(ds->Query()->RowCount());
                    el.SetAttribute("rows", IntToStr(sqlresultsetrows));
                    const std::vector<std::string> columns = ds->Fields();
                    for (ds->first(); !ds->eof(); ds->next()) {
                        std::string line = name + ",T,$$";
                        for (const std::string& col : columns) {
                            const TXField& f = ds->fieldbyname(col);
                            line += col + "__" +
                                    (IsFloatColumn(f.DataType) ? FloatCellText(f.AsString()) : f.AsString()) +
                                    "$$";
                        }
                        FromSQLResultSet->Add(line + "$$");
                    }
                }
                const int rows = StrToIntDef(el.Attribute("rows"), 0) + extra;
                el.SetAttribute("rows", IntToStr(rows));
                el.SetAttribute("trcount", IntToStr(title_rows));
                el.SetAttribute("srows", IntToStr(rows + title_rows));
                ds->close();
            } catch (const std::exception& e) {
                Log("ExecuteDataSource", e.what());
                if (ds->Active()) ds->close();
                el.SetAttribute("trcount", IntToStr(title_rows));
            }
        }
    }
    const TXMLNode namevalue = source.FindNode("namevalue");
    if (namevalue) {
        std::unique_ptr<TXDS> ds(dbm->GetXDS(nullptr));
        for (TXMLNode el : namevalue.ChildElements()) {
            try {
                ds->SetSqlText(el.InnerText());
                bind(*ds);
                ds->open();
                const std::vector<std::string> columns = ds->Fields();
                if (columns.size() == 2 && !ds->isempty())
                    for (ds->first(); !ds->eof(); ds->next())
                        FromSQLResultSet->Add(el.Attribute("name") + "," +
                                              ds->fieldbyname(columns[0]).AsString() + "__" +
                                              ds->fieldbyname(columns[1]).AsString() + "$$$$");
                ds->close();
            } catch (const std::exception& e) {
                Log("ExecuteDataSource", e.what());
                if (ds->Active()) ds->close();
            }
        }
    }
}
