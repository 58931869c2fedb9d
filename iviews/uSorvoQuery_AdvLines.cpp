// Advanced lines of a subtotal entry: the formula lines run when a group opens or closes, and the extra
// output lines written under the group's header or after its subtotal, in the XML and the grid forms.
#include "iviews/uSorvoQuery.h"

#include "foundation/uGeneralFunctions.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

void TSorvoQuery::EvalAdvLines(const std::string& kind) {
    const TXMLNode adv = XTotal ? XTotal.FindNode("adv") : TXMLNode();
    const TXMLNode expr = adv ? adv.FindNode("expr") : TXMLNode();
    if (!expr) return;
    if (!AdvList) AdvList = std::make_unique<TStringList>();
    AdvList->SetText(expr.InnerText());
    // Lines before any tag belong to both sections; the other section's lines are dropped.
    const bool header = kind == "h";
    const std::string opening = header ? "<header>" : "<footer>";
    const std::string closing1 = header ? "<footer>" : "</footer>";
    const std::string closing2 = header ? "</header>" : "<header>";
    bool keep = true;
    for (int i = 0; i < AdvList->Count();) {
        const std::string& line = (*AdvList)[i];
        bool remove = !keep;
        if (line == opening) {
            keep = true;
            remove = true;
        } else if (line == closing1 || line == closing2) {
            keep = false;
            remove = true;
        }
        if (remove)
            AdvList->Delete(i);
        else
            ++i;
    }
    parser->EvalExps(AdvList.get());
    AdvList->Clear();
}

void TSorvoQuery::DispAdvHeader() {
    DispAdvLineOf("header", "DispAdvHeader", "[b][TP][ST]");
}

void TSorvoQuery::DispAdvFooter() {
    DispAdvLineOf("footer", "DispAdvFooter", "[b][T][ST]");
}

// The current subtotal entry's advanced line `child` ("header" or "footer") through the line hook, with
// its trace and, in the grid, its marks.
void TSorvoQuery::DispAdvLineOf(const char* child, const char* trace, const char* marks) {
    const TXMLNode adv = XTotal ? XTotal.FindNode("adv") : TXMLNode();
    const TXMLNode line = adv ? adv.FindNode(child) : TXMLNode();
    if (!line) return;
    if (CallDispAdvLine) CallDispAdvLine(line);
    Trace(trace);
    if (TStringGrid* grid = fStringGrid) {
        const int markerCol = grid->ColCount() - 1;
        grid->SetCell(markerCol, ActiveRow, grid->Cell(markerCol, ActiveRow) + marks + colchar);
    }
}

std::string TSorvoQuery::AdvCellValue(const std::string& text, TColData& col, const char* routine) {
    std::string v = text;
    if (!v.empty() && v[0] == ':') v = parser->GetVarValue(v.substr(1));
    if (col.datatype != "n") return v;
    const double x = CellNumber(v, routine);
    if (col.ZeroOff && x == 0) return {};
    v = FormattedNumber(x, col);
    if (col.displayexprn >= 0) {
        parser->SetVarValue(col.VIndex, col.datatype[0], v);
        v = EvaluateDisplayExpression(col.displayexprn);
    }
    return v;
}

std::vector<std::string> TSorvoQuery::AdvLineValues(const TXMLNode& line, const char* routine) {
    // The cell of each column: the first child of the line that names it.
    const std::vector<TXMLNode> cells = line.ChildElements();
    std::vector<int> colOfCell;
    colOfCell.reserve(cells.size());
    for (const TXMLNode& cell : cells) colOfCell.push_back(GetColNo(cell.NodeName()));
    std::vector<std::string> values(Cols.size());
    for (size_t i = 0; i < Cols.size(); ++i) {
        for (size_t k = 0; k < cells.size(); ++k) {
            if (colOfCell[k] != static_cast<int>(i) + 1) continue;
            values[i] = AdvCellValue(cells[k].Text(), *Cols[i], routine);
            break;
        }
    }
    return values;
}

void TSorvoQuery::DispAdvLineXML(TXMLNode n) {
    TXMLNode root = Data.DocumentElement();
    for (const TXMLNode& line : n.ChildElements()) {
        rownode = root.AddChild("row");
        rownode.AddChild("rowno").SetText(IntToStr(xmlrow++));
        rownode.AddChild("qorowtype").SetText("stot");
        const std::vector<std::string> values = AdvLineValues(line, "DispAdvLineXML");
        for (size_t i = 0; i < Cols.size(); ++i) {
            colnode = rownode.AddChild(Cols[i]->columnname);
            colnode.SetText(values[i]);
        }
    }
}

void TSorvoQuery::DispAdvLine(TXMLNode n) {
    TStringGrid* grid = fStringGrid;
    for (const TXMLNode& line : n.ChildElements()) {
        AddRows(1);
        if (!grid) continue;
        for (const TXMLNode& cell : line.ChildElements()) {
            const int c = GetColNo(cell.NodeName());
            if (c < 1 || c > static_cast<int>(Cols.size())) continue;
            grid->SetCell(c, ActiveRow,
                          AdvCellValue(cell.Text(), *Cols[static_cast<size_t>(c - 1)], "DispAdvLine"));
        }
    }
}
