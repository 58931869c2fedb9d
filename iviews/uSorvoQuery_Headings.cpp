// The lines of a report that are not data rows: the header that opens a subtotal level, the footer that
// closes it with the level's totals (or, with totals on top, writes them onto the open header line), the
// headers before the first row and the grand-total line; and the caption, number and parent-variable
// helpers that every output writer shares.
#include "iviews/uSorvoQuery.h"

#include "foundation/uGeneralFunctions.h"
#include "iviews/FixedDecimal.h"
#include "iviews/HtmlText.h"
#include "iviews/ValueLists.h"
#include "models/ViewCodes.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

namespace {

using iviews::EntryAt;

// The evaluator letter of column i: the definition's type letter, else the column's own.
char ColumnLetter(const std::string& colTypes, const TColData& col, size_t i) {
    if (i < colTypes.size()) return colTypes[i];
    return col.datatype.empty() ? 'c' : col.datatype[0];
}

}  // namespace

// ---- subtotal breaks

// In the web JSON mode this is the break routine WriteTotalOnTopRowsJSON: its blank rows go into the row
// list and its closed levels leave headrows.
void TSorvoQuery::PrintSubTotals(int level) {
    // Works in two passes. The first closes levels from the innermost outwards while the parser
    // holds the previous row, and the second reopens levels while it holds the new row. The first
    // pass stops on an entry's order number and the second compares list positions, so both cover
    // the same levels as long as each entry's order equals its index.
    if (XTotals.empty()) return;
    TGeneralFunctions& g = gf();
    const auto setRowVars = [&](const TStringList& values) {
        for (size_t i = 0; i < Cols.size(); ++i)
            parser->SetVarValue(Cols[i]->VIndex, ColumnLetter(ColTypes, *Cols[i], i),
                                EntryAt(values, static_cast<int>(i)));
    };
    // Footer expressions and captions must see the last row of the group being closed, so the old
    // values go into the parser before any footer runs.
    setRowVars(OldValues);
    // With Subtotalscnt at 2 and a break on level 1, entry 2 is closed first, then entry 1, and
    // the order test at the end stops the loop before entry 0.
    for (int p = Subtotalscnt; p >= 0; --p) {
        if (!SelectTotalEntry(p)) continue;
        if (CallDisplayFooter) CallDisplayFooter(p);
        // Dropped only after the footer has run, because DisplayFooter writes its totals onto the
        // row at the back of this list. Removing it earlier would leave the footer no line, or an
        // older one.
        if (totalontop && static_cast<size_t>(p) < headRowsByLevel_.size() &&
            !headRowsByLevel_[static_cast<size_t>(p)].empty())
            headRowsByLevel_[static_cast<size_t>(p)].pop_back();
        if (totalontop && ShowAsJsonForWeb) DeleteLastHeadRow(p);
        // The spacing line depends on the output. The grid gets one unless it still stands on row
        // 0, while the web and service outputs also advance their own row counters so that later
        // rows keep consecutive numbers.
        if (IsTrue(Code(XTotal, viewcode::kTotalLineSpace))) {
            if (fStringGrid) {
                if (ActiveRow != 0) AddRows(1);
            } else if (ShowAsJsonForWeb) {
                WebBlankRow();
                ++xmlrow;
                ++xmlrc;
            } else if (g.IsService) {
                TXMLNode row = Data.DocumentElement().AddChild("row");
                row.AddChild("rowno").SetText(IntToStr(xmlrow));
                // With DisplayTotRows on, the service row carries just its number. Otherwise it is
                // marked as an empty row and gets one empty element per column.
                if (!g.DisplayTotRows) {
                    row.AddChild("qorowtype").SetText("emptyrow");
                    for (const auto& col : Cols) row.AddChild(col->columnname);
                }
                ++xmlrow;
                ++xmlrc;
            }
        }
        // Tested after the footer, so the level that broke is itself closed. An order text that is
        // not a number does not end the loop, which then goes on to the outer levels.
        int order = 0;
        if (TryStrToInt(Trim(Code(XTotal, viewcode::kTotalOrder)), order) && order == level) break;
    }
    // From here on captions and expressions describe the group that begins, so the new row
    // replaces the old one before any header is written.
    setRowVars(NewValues);
    for (size_t p = 0; p < XTotals.size(); ++p) {
        if (!SelectTotalEntry(static_cast<int>(p))) continue;
        if (static_cast<int>(p) >= level) {
            // The totals can be reset now because the first pass has already printed them. Levels
            // outside the break keep accumulating.
            if (p < TotalsList.size()) ResetValueList(*TotalsList[p], true);
            if (CallDisplayHeader) CallDisplayHeader(static_cast<int>(p));
        }
    }
}

void TSorvoQuery::DisplayFooter(int Index) {
    // Index counts from 0 but the expression sets count from 1, so the first level runs
    // "beforeprintst 1". It runs before displaytotal is read, so a value set there still decides
    // about this footer.
    DoEvalExprSet("beforeprintst " + IntToStr(Index + 1), "");
    EvalAdvLines("f");
    if (UpperCase(parser->GetVarValue("displaytotal")) == "F") return;
    TotalPrinted = false;
    std::string C = Code(XTotal, viewcode::kTotalFooterCaption);
    if (!Trim(C).empty() && ContainsStr(C, "{")) C = RePlaceCaption("footercaption", C);
    // An empty caption or "0" means the level has no footer at all. The return comes before the
    // totals, so with totals on top nothing is written onto the header line either.
    if (C.empty() || C == "0") return;
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    int captionCol = GetColNo(Code(XTotal, viewcode::kTotalCaptionColumn));
    if (captionCol < 1) captionCol = 1;
    static const TStringList noTotals;
    const TStringList& totals = Index >= 0 && Index < static_cast<int>(TotalsList.size())
                                    ? *TotalsList[static_cast<size_t>(Index)]
                                    : noTotals;
    // The grid row of the level's open header, used with totals on top. It stays -1 when that
    // level has no header line, and then no cell is written.
    int headRow = -1;
    if (totalontop && Index >= 0 && static_cast<size_t>(Index) < headRowsByLevel_.size() &&
        !headRowsByLevel_[static_cast<size_t>(Index)].empty())
        headRow = headRowsByLevel_[static_cast<size_t>(Index)].back();
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        if (!col.displaytotal || col.datatype != "n") continue;
        ColData = &col;
        // Grid columns count from 1 and the lists from 0, so Cols[0] is shown in grid column 1 and
        // its total is entry c - 1.
        const int c = static_cast<int>(i) + 1;
        // The line is added when the first totalled column turns up, so a level without such
        // columns leaves no empty footer line.
        if (!TotalPrinted && !totalontop) AddRows(1);
        TotalPrinted = true;
        const std::string& total = EntryAt(totals, c - 1);
        double x = 0;
        const std::string head = Trim(Copy(total, 1, 20));
        // The number read here serves the zero test and the division. If it cannot be read it
        // counts as 0, yet a column with neither setting still shows the stored text.
        if (!TryStrToFloat(head, x, DefaultFormatSettings())) {
            ErrorLog("DisplayFooter", "'" + head + "' is not a valid floating point value");
            x = 0;
        }
        std::string t;
        // Blanking zeros goes before the factor. With a factor of 1000 a total of 2500000 becomes
        // 2500, and a factor of 0 divides by 1.
        if (col.ZeroOff && x == 0)
            t.clear();
        else if (col.SetFactor)
            t = FloatToStr(x / (Factor == 0 ? 1 : Factor), DefaultFormatSettings());
        else
            t = total;
        if (col.displayexprn < 0) {
            t = FormatValue(t, col.decimals, col.applycomma);
        } else {
            // The display expression reads the column through its parser variable, so the scaled
            // or blanked total has to be stored there first.
            parser->SetVarValue(col.VIndex, 'n', t);
            t = EvaluateDisplayExpression(col.displayexprn);
        }
        if (totalontop) {
            if (headRow >= 0 && headRow < grid->RowCount()) grid->SetCell(c, headRow, t);
        } else {
            grid->SetCell(captionCol, ActiveRow, C);
            grid->SetCell(c, ActiveRow, t);
        }
    }
    // The header line already carries its markers, so just the extra footer lines and the
    // alternating line letter are handled here, whether or not a total was written.
    if (totalontop) {
        DispAdvFooter();
        colchar = colchar == "o" ? "e" : "o";
    } else if (TotalPrinted) {
        // Written again after the loop, so the caption wins when its column also shows a total.
        grid->SetCell(captionCol, ActiveRow, C);
        const int markerCol = grid->ColCount() - 1;
        // Formatting marks collect in the last grid column. They are appended because the cell may
        // already hold some.
        grid->SetCell(markerCol, ActiveRow,
                      grid->Cell(markerCol, ActiveRow) + "[b][T][ST]" + GetFontColorTag("f") + colchar);
        DispAdvFooter();
        colchar = colchar == "o" ? "e" : "o";
    }
}

void TSorvoQuery::DisplayHeader(int Index) {
    EvalAdvLines("h");
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    const std::string captionColumn = Code(XTotal, viewcode::kTotalCaptionColumn);
    int K = GetColNo(captionColumn);
    if (K < 1) K = 1;
    const int markerCol = grid->ColCount() - 1;
    const auto appendMarker = [&](const std::string& mark) {
        grid->SetCell(markerCol, ActiveRow, grid->Cell(markerCol, ActiveRow) + mark);
    };
    if (IsTrue(captionColumn)) appendMarker("[lS]");
    // This mark is set before AddRows, so it goes to the row that is active ahead of the header's
    // own line.
    if (IsTrue(Code(XTotal, viewcode::kTotalPageSkip))) appendMarker("[skip]");
    std::string H = Code(XTotal, viewcode::kTotalHeaderCaption);
    if (!Trim(H).empty()) {
        if (ContainsStr(H, "{")) H = RePlaceCaption("headercaption", H);
        // A caption made of placeholders can resolve to nothing. No line is added then and no
        // header row is recorded, but the extra header lines below still run.
        if (!H.empty()) {
            AddRows(1);
            grid->SetCell(K, ActiveRow, H);
            appendMarker("[b][u][TP][ST]" + GetFontColorTag("h") + colchar);
            colchar = colchar == "o" ? "e" : "o";
            if (totalontop) {
                // The list grows on demand to reach this level. The row recorded is the one
                // DisplayFooter later fills and PrintSubTotals removes.
                if (headRowsByLevel_.size() <= static_cast<size_t>(Index))
                    headRowsByLevel_.resize(static_cast<size_t>(Index) + 1);
                headRowsByLevel_[static_cast<size_t>(Index)].push_back(ActiveRow);
            }
        }
    }
    DispAdvHeader();
}

void TSorvoQuery::PrintFirstHeading() {
    if (XTotals.empty()) return;
    // Captions may contain expressions over the column names, so the names are registered before
    // the first caption is resolved.
    RegisterColumnNameVars();
    TStringGrid* grid = fStringGrid;
    for (size_t p = 0; p < XTotals.size(); ++p) {
        if (!SelectTotalEntry(static_cast<int>(p))) continue;
        int K = GetColNo(Code(XTotal, viewcode::kTotalCaptionColumn));
        if (K < 1) K = 1;
        std::string H = Code(XTotal, viewcode::kTotalHeaderCaption);
        if (!Trim(H).empty()) {
            if (ContainsStr(H, "{")) H = RePlaceCaption("headercaption", H);
            // A caption that resolves to nothing skips the entry's extra lines too, whereas an
            // entry with a blank caption property still runs them.
            if (H.empty()) continue;
            AddRows(1);
            // Without a grid the row is still added, the line letter still alternates and the
            // header row is still recorded.
            if (grid) {
                grid->SetCell(K, ActiveRow, H);
                const int markerCol = grid->ColCount() - 1;
                grid->SetCell(
                    markerCol, ActiveRow,
                    grid->Cell(markerCol, ActiveRow) + "[b][u][TP][ST]" + GetFontColorTag("h") + colchar);
            }
            colchar = colchar == "o" ? "e" : "o";
            if (totalontop) {
                if (headRowsByLevel_.size() <= p) headRowsByLevel_.resize(p + 1);
                headRowsByLevel_[p].push_back(ActiveRow);
            }
        }
        EvalAdvLines("h");
        DispAdvHeader();
    }
}

void TSorvoQuery::RegisterColumnNameVars() {
    for (int i = 0; i < ColNames.Count(); ++i)
        parser->RegisterVar(ColNames[i],
                            i < static_cast<int>(ColTypes.size()) ? ColTypes[static_cast<size_t>(i)] : 'c',
                            EntryAt(NewValues, i));
}

void TSorvoQuery::DisplayGrandTotal() {
    const std::string G = LowerCase(Code(XMaster, viewcode::kViewGrandTotal));
    // Anything other than an empty value or "false", in any letter case, switches the line on.
    if (G.empty() || G == "false") return;
    DoEvalExprSet("beforeprintgt", "");
    if (UpperCase(parser->GetVarValue("displaytotal")) == "F") return;
    TStringGrid* grid = fStringGrid;
    if (!grid) return;
    const int markerCol = grid->ColCount() - 1;
    // Replaces the marker cell of the active row. No row is added here, so the caller must already
    // have provided the one for this line.
    grid->SetCell(markerCol, ActiveRow, "[b][GT]" + colchar);
    colchar = colchar == "o" ? "e" : "o";
    for (size_t i = 0; i < Cols.size(); ++i) {
        TColData& col = *Cols[i];
        if (!col.displaytotal || col.datatype != "n") continue;
        const int c = static_cast<int>(i) + 1;
        const std::string t = GrandTotalText(col, i, "DisplayGrandTotal");
        grid->SetCell(c, ActiveRow, t);
    }
    const int first = FirstVisibleColNo;
    // The label takes the first visible column when that cell is free. If a total stands there,
    // the label goes into column 1 instead and replaces its text.
    if (first >= 0 && first < grid->ColCount() && grid->Cell(first, ActiveRow).empty())
        grid->SetCell(first, ActiveRow, "Grand Total");
    else
        grid->SetCell(1, ActiveRow, "Grand Total");
}

std::string TSorvoQuery::GrandTotalText(TColData& col, size_t i, const char* routine) {
    ColData = &col;
    const int64_t divisor = Factor == 0 ? 1 : Factor;
    const std::string& total = EntryAt(Grandtotals, static_cast<int>(i));
    std::string q = total, whole = total;
    // The division is done on whole ten-thousandths to keep binary fractions out of the total.
    // 1234.5678 is 12345678 units, divided by 1000 and rounded gives 12346, shown as 1.2346. An
    // unreadable total is logged and passes on as its own text.
    if (const std::optional<int64_t> x = iviews::ReadTenThousandths(total)) {
        q = iviews::TenThousandthsText(iviews::DivideRoundingHalfAway(*x, divisor));
        whole = iviews::TenThousandthsText(*x);
    } else {
        ErrorLog(routine, "'" + total + "' is not a valid floating point value");
    }
    // Set even without a display expression, so the variable holds the grand total afterwards. The
    // datatype must not be empty here.
    parser->SetVarValue(col.VIndex, col.datatype[0], col.SetFactor ? q : whole);
    std::string t = col.displayexprn < 0
                        ? FormatValue(col.SetFactor ? q : total, col.decimals, col.applycomma)
                        : EvaluateDisplayExpression(col.displayexprn);
    if (col.ZeroOff) {
        int n = 0;
        if (TryStrToInt(t, n)) {
            if (n == 0) t.clear();
        } else {
            ErrorLog(routine, "'" + t + "' is not a valid integer value");
        }
    }
    return t;
}

void TSorvoQuery::ActivateTotal(const std::string& ordno, const std::string& active) {
    // Refreshed even when no entry matches, since PrintSubTotals starts its closing pass from this
    // index.
    Subtotalscnt = static_cast<int>(XTotals.size()) - 1;
    for (TNodeRecord& rec : XTotals) {
        // The order is compared as text, so "01" does not find "1", and the first match ends the
        // search.
        if (Code(rec.TNode, viewcode::kTotalOrder) == ordno) {
            rec.TNode.SetAttribute("active", active);
            return;
        }
    }
}

// ---- the caption colour of subtotal lines

std::string TSorvoQuery::GetFontColorTag(const std::string& kind) const {
    // Kinds other than "h" read the footer caption's colour. A colour of clRed gives "[TC clRed
    // TC]"; no entry or no colour gives no tag.
    const TXMLNode caption =
        XTotal ? XTotal.FindNode(kind == "h" ? viewcode::kTotalHeaderCaption : viewcode::kTotalFooterCaption)
               : TXMLNode();
    const std::string colour = caption ? Trim(caption.Attribute("fcolor")) : std::string();
    return colour.empty() ? std::string() : "[TC " + colour + " TC]";
}

// ---- captions, numbers and parent variables

std::string TSorvoQuery::RePlaceCaption(const std::string& Heading, const std::string& Caption) {
    if (build) return Caption;
    std::string text = Caption;
    std::string name;
    // One placeholder per pass, left to right; a value that brings its own braces is not resolved again
    // without end.
    for (int pass = 0; pass < 64; ++pass) {
        const int p1 = Pos('{', text), p2 = Pos('}', text);
        // Stops when no brace pair is left or when a closing brace precedes the first opening one,
        // so "a} {b}" stays as it is.
        if (p1 < 1 || p2 < p1) break;
        const std::string before = Copy(text, 1, p1 - 1);
        const std::string after = Copy(text, p2 + 1, 100);
        name = Copy(text, p1 + 1, p2 - p1 - 1);
        const int n = GetColNo(name);
        std::string v;
        // Footers take column values from the closed row and headers from the new one. Other
        // headings, and names that are no column, are evaluated as expressions; a failing one is
        // logged and leaves an empty value.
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
        // This name overrides whatever was found above. Factors 0 and 1 both read " in Actuals",
        // and 1000 reads " in 1000's".
        if (LowerCase(name) == "factor") v = Factor <= 1 ? " in Actuals" : " in " + IntToStr(Factor) + "'s";
        if (escapeCaptionValues_) v = iviews::HtmlEscape(v);
        // A caption that is just the placeholder becomes the bare value. Otherwise a space is put
        // on both sides, so "Total{dept}" with Sales becomes "Total Sales ".
        text = before.empty() && after.empty() ? v : before + " " + v + " " + after;
    }
    // A column caption that came to nothing falls back on the parent's variable of the last
    // placeholder's name.
    if (text.empty() && Heading == "columncaption") text = GetParentVarValue(name);
    return text;
}

std::string TSorvoQuery::FormatValue(const std::string& value, int Declen, bool ApplyCommas) {
    // Keeps totals that were blanked as zero from turning into a number again.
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
    // Decimals are padded or cut, not rounded. With a point as separator and two decimals, 12
    // gives 12.00, 12.5 gives 12.50 and 12.349 gives 12.34. Below one decimal the value keeps
    // those it has.
    if (p < 1)
        result = Declen < 1 ? v : v + sep + StringOfChar('0', Declen);
    else
        result = Declen < 1 ? v : Copy(v + "000000000000000000000", 1, p + Declen);
    if (ApplyCommas) result = g.InsertSeparator(result);
    return result;
}

std::string TSorvoQuery::GetParentVarValue(const std::string& name) {
    // An empty parent value counts as missing, and the name itself is then returned.
    if (ParentParser) {
        const std::string v = ParentParser->GetVarValue(name);
        if (!v.empty()) return v;
    }
    return name;
}
