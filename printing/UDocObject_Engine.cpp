// The page engine of the print field store over its rich-text buffers: the command block and the page,
// page footer and report footer blocks are moved out of the template, the field list is wrapped, grouped
// and cleared of repeated values, then every pass copies the template, expands its table blocks (fixed
// slots, or one row per record with AutoGrow) and substitutes the "{field}" tokens, printing brought-down,
// carried-forward and grand totals at the table ends, until every row of every table is printed. Each line
// is turned into the text print markup (fonts, styles, columns, directives) and sent to PR.
#include "printing/UDocObject.h"

#include <algorithm>
#include <typeinfo>

#include "data/uDBManager.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "printing/UDosPrintDoc.h"
#include "printing/UPrintReport.h"
#include "printing/uTextPrintJob.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Compared as lower-case prefixes, so a field whose name begins with one of these words is taken
// for a directive. "tableend" and "tr-end" are not listed because FieldToken handles them itself.
const char* const kDirectives[] = {"tablestart", "newpage",  "pageno",       "phstart",    "phend",
                                   "pfstart",    "pfend",    "rfstart",      "rfend",      "thstart",
                                   "thend",      "boxstart", "boxend",       "hlinestart", "hlineend",
                                   "vlinestart", "vlineend", "linesperpage", "nopageskip", "zerotear"};

// Expects a lower-case name. A prefix is enough, so that a token may carry parameters after the
// directive's name.
bool IsDirective(const std::string& lname) {
    for (const char* d : kDirectives)
        if (lname.rfind(d, 0) == 0) return true;
    return false;
}

// Ignores case. Callers may leave out the closing brace to find a token with parameters.
bool Contains(const TRichLine& line, const std::string& what) {
    return UpperCase(line.Text).find(UpperCase(what)) != std::string::npos;
}

// The token of a "{" at open: the position of its "}" (npos when none) and its name.
size_t TokenEnd(const std::string& text, size_t open) {
    const size_t close = text.find('}', open + 1);
    return close;
}

// A trailing "-" is cut off the name and clears fit: "{Amount-}" gives "Amount", and its value is
// then written at its own length instead of the token's width.
std::string TokenName(const std::string& text, size_t open, size_t close, bool& fit) {
    std::string name = Trim(text.substr(open + 1, close - open - 1));
    fit = true;
    if (!name.empty() && name.back() == '-') {
        fit = false;
        name = Trim(name.substr(0, name.size() - 1));
    }
    return name;
}

bool IsNumericType(const std::string& type) {
    return !type.empty() && (type[0] == 'n' || type[0] == 'N');
}

// Takes a value as AddToList formatted it, with separators and padding. Blank counts as 0, and
// other text that is no number raises EConvertError.
double ValueNumber(const TGeneralFunctions* g, const std::string& value) {
    const std::string plain = Trim(g ? g->RemoveCommas(value) : value);
    if (plain.empty()) return 0;
    double d = 0;
    if (!TryStrToFloat(plain, d)) throw EConvertError("'" + plain + "' is not a valid floating point value");
    return d;
}

}  // namespace

// Text is declared before Styles and so is initialised first; the style count is taken from the
// member, not from the parameter already moved from.
TRichLine::TRichLine(std::string text, const TRichStyle& style)
    : Text(std::move(text)), Styles(Text.size(), style) {}

// Changes Text and Styles together, which keeps one style for each byte. A position or count past
// the end is cut back to the end, so Append can pass Text.size().
void TRichLine::Replace(size_t pos, size_t count, const std::string& text, const TRichStyle& style) {
    pos = std::min(pos, Text.size());
    count = std::min(count, Text.size() - pos);
    Text.replace(pos, count, text);
    Styles.erase(Styles.begin() + static_cast<long>(pos), Styles.begin() + static_cast<long>(pos + count));
    Styles.insert(Styles.begin() + static_cast<long>(pos), text.size(), style);
}

void TRichLine::Append(const std::string& text, const TRichStyle& style) {
    Replace(Text.size(), 0, text, style);
}

const TGeneralFunctions* Tprintdocument::Settings() const {
    // Null also when the provider has no database manager, so callers must test the result.
    return qopro && qopro->dbm ? qopro->dbm->gf : nullptr;
}

void Tprintdocument::Message(const std::string& text) {
    if (Notify)
        Notify(text);
    else
        Trace(text);
}

void Tprintdocument::Trace(const std::string& text) {
    const TGeneralFunctions* g = Settings();
    if (g && g->DoDebug && g->DoDebug->Msg) g->DoDebug->Msg(text);
}

// A later GROUP or PRINTINSTRUCTION row replaces the earlier one, while NOREPEAT columns
// accumulate. Nothing is cleared here, so a second call adds to the first.
void Tprintdocument::SetDocColDef(const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [collate, column] : rows) {
        if (SameText(collate, "GROUP")) GroupFieldName = column;
        if (SameText(column, "PRINTINSTRUCTION")) PrintInstruction = collate;
        if (SameText(collate, "NOREPEAT")) SlRepeatFields.push_back(LowerCase(column));
    }
}

// ---- step 1 and 4: blocks cut from the template

void Tprintdocument::CutCommandBlock() {
    // Emptied first, so that a template without a command block does not keep the commands of an
    // earlier run.
    commands.clear();
    auto start = std::find_if(TmpRichEdit.begin(), TmpRichEdit.end(),
                              [](const TRichLine& line) { return Contains(line, "{commandstart}"); });
    if (start == TmpRichEdit.end()) return;
    auto end = std::find_if(start, TmpRichEdit.end(),
                            [](const TRichLine& line) { return Contains(line, "{commandend}"); });
    // Without its end mark the block stays in the template and is printed as ordinary lines.
    if (end == TmpRichEdit.end()) {
        Message("{commandend} not found.");
        return;
    }
    // Both marker lines belong to the block and are copied before the erase makes the iterators
    // invalid.
    for (auto it = start; it != end + 1; ++it) commands.push_back(it->Text);
    TmpRichEdit.erase(start, end + 1);
    // Only this engine takes commands. They are handed over before "<reportstart>" is processed;
    // PrepareDoc sends the matching "<reportend>" after the last line.
    if (auto* dos = dynamic_cast<TDosPrintDoc*>(PR.get())) {
        dos->Commands = commands;
        dos->ProcessCommand("<reportstart>");
    }
}

// Moves the blocks into RichEdit, where the first Replaceinline of PrepareDoc sends them once.
// Left in the template they would be repeated with each pass. Their order is fixed as lines per
// page, PH, PF, RF, wherever they stand in the template.
void Tprintdocument::MoveBlocks() {
    auto lpp = std::find_if(TmpRichEdit.begin(), TmpRichEdit.end(),
                            [](const TRichLine& line) { return Contains(line, "{linesperpage"); });
    if (lpp != TmpRichEdit.end()) {
        RichEdit.push_back(*lpp);
        TmpRichEdit.erase(lpp);
    }
    for (const char* name : {"PH", "PF", "RF"}) {
        // The start mark is searched without its closing brace, so that it may carry parameters.
        const std::string open = "{" + std::string(name) + "Start", close = "{" + std::string(name) + "End}";
        auto start = std::find_if(TmpRichEdit.begin(), TmpRichEdit.end(),
                                  [&](const TRichLine& line) { return Contains(line, open); });
        if (start == TmpRichEdit.end()) continue;
        auto end = std::find_if(start, TmpRichEdit.end(),
                                [&](const TRichLine& line) { return Contains(line, close); });
        // An unclosed block stays in the template, and the remaining blocks are still moved.
        if (end == TmpRichEdit.end()) {
            Message(close + " not found.");
            continue;
        }
        RichEdit.insert(RichEdit.end(), start, end + 1);
        TmpRichEdit.erase(start, end + 1);
    }
}

// ---- step 3: the field list

int Tprintdocument::RowsOf(const std::string& name) const {
    // Gives the highest row of the frame that holds the column, not of the column alone, so that
    // the columns of one table end together. A column with rows 1 and 2 in a frame reaching row 5
    // gives 5; a name that is no grid field gives 0.
    int frame = -1;
    for (const auto& r : Fieldlist)
        if (!r->singular && r->rowno > 0 && SameText(r->Fieldname, name)) frame = r->FrameNo;
    if (frame < 0) return 0;
    int rows = 0;
    for (const auto& r : Fieldlist)
        if (!r->singular && r->FrameNo == frame) rows = std::max(rows, r->rowno);
    return rows;
}

// The same steps as in AddToList, so that totals line up with the values above them.
std::string Tprintdocument::FormatSum(double sum, int width, int decimals) const {
    const TGeneralFunctions* g = Settings();
    if (!g) throw EConvertError("The field list has no session settings.");
    return g->LeftPad(g->InsertCommas(FormatFloat(g->MakeFormatString(width, decimals), sum)), width, ' ');
}

void Tprintdocument::WrapRows(const std::map<std::string, int>& widths) {
    // Runs by index because records are appended inside the loop. The appended ones are visited in
    // their turn, so a long remainder is split again until it fits. With width 10, "Blue cotton
    // shirt" becomes "Blue", "cotton" and "shirt".
    for (size_t i = 0; i < Fieldlist.size(); ++i) {
        Tfieldrec* r = Fieldlist[i].get();
        if (r->singular || r->Fieldtype.empty() || (r->Fieldtype[0] != 'c' && r->Fieldtype[0] != 'C'))
            continue;
        // The widths come from the template's tokens; a field that the template does not use is
        // left unsplit.
        const auto w = widths.find(LowerCase(r->Fieldname));
        if (w == widths.end() || w->second <= 0 || static_cast<int>(r->value.size()) <= w->second) continue;
        const size_t width = static_cast<size_t>(w->second);
        // A blank may stand just after the width (the head then fills it); a comma stays with the head.
        const size_t blank = r->value.find_last_of(' ', width);
        const size_t comma = r->value.find_last_of(',', width - 1);
        size_t headEnd = width, restFrom = width;
        // The later of blank and comma wins, and without either the text is cut at the width. A
        // blank at position 0 is passed over, as it would give an empty head. With width 6,
        // "red,green" splits into "red," and "green".
        if (blank != std::string::npos && blank > 0 && (comma == std::string::npos || blank > comma)) {
            headEnd = blank;
            restFrom = blank + 1;
        } else if (comma != std::string::npos) {
            headEnd = restFrom = comma + 1;
        }
        const std::string rest = TrimLeft(r->value.substr(restFrom));
        r->value = r->value.substr(0, headEnd);
        if (rest.empty()) continue;
        // Later rows of the whole frame move down by one, not just this column's, so that the
        // fields of each following record stay on the same row.
        for (const auto& o : Fieldlist)
            if (!o->singular && o->FrameNo == r->FrameNo && o->rowno > r->rowno) ++o->rowno;
        // r is still valid after earlier appends: the list holds pointers, and growing it does not
        // move the records.
        auto added = std::make_unique<Tfieldrec>(*r);
        added->rowno = r->rowno + 1;
        added->value = rest;
        Fieldlist.push_back(std::move(added));
    }
}

// Merges the rows with the same grouping value into the first of them, adding up the columns of
// sumlist and Avglist. Rows A 10, B 5, A 7 become A 17 and B 5. Other columns keep the values of
// the first row.
void Tprintdocument::GroupRows() {
    if (GroupFieldName.empty()) return;
    const TGeneralFunctions* g = Settings();
    std::vector<Tfieldrec*> keys;
    for (const auto& r : Fieldlist)
        if (!r->singular && r->rowno > 0 && SameText(r->Fieldname, GroupFieldName)) keys.push_back(r.get());
    if (keys.empty()) return;
    // Sorted because the list need not be in row order: WrapRows appends its new rows at the end.
    // The lowest row of each value must come first to become the one merged into.
    std::sort(keys.begin(), keys.end(),
              [](auto* first, auto* second) { return first->rowno < second->rowno; });
    const int frame = keys.front()->FrameNo;
    std::map<std::string, int> firstRow;  // lower-cased grouping value → row it is merged into
    std::vector<int> dropped;
    for (Tfieldrec* k : keys) {
        // emplace does not overwrite, so for a repeated value at still gives the first row.
        const auto [at, isNew] = firstRow.emplace(LowerCase(k->value), k->rowno);
        if (isNew) continue;
        std::vector<std::string> added = sumlist;
        added.insert(added.end(), Avglist.begin(), Avglist.end());
        for (const std::string& col : added) {
            const int from = IndexOfField(col, k->rowno), into = IndexOfField(col, at->second);
            if (from < 0 || into < 0) continue;
            Tfieldrec* t = Fieldlist[static_cast<size_t>(into)].get();
            const double sum =
                ValueNumber(g, t->value) + ValueNumber(g, Fieldlist[static_cast<size_t>(from)]->value);
            t->value = FormatSum(sum, t->Width, t->Decimals);
        }
        // Only noted here. Renumbering has to wait until all sums are made, since IndexOfField
        // looks records up by their original row.
        dropped.push_back(k->rowno);
    }
    for (const auto& r : Fieldlist) {
        if (r->singular || r->FrameNo != frame || r->rowno <= 0) continue;
        if (std::find(dropped.begin(), dropped.end(), r->rowno) != dropped.end()) {
            // A negative row marks the record for removal; PrepareFieldList erases it afterwards.
            r->rowno = -r->rowno;
            continue;
        }
        // Closes the gaps: with rows 2 and 3 dropped, row 5 becomes row 3.
        const int above = static_cast<int>(std::count_if(
            dropped.begin(), dropped.end(), [&](int droppedRow) { return droppedRow < r->rowno; }));
        // The number held in an "s." column is lowered by the same count, so it stays in step with
        // the new rows.
        if (StartsText("s.", r->Fieldname) && above > 0 && !Trim(r->value).empty())
            r->value = IntToStr(static_cast<int>(ValueNumber(g, r->value)) - above);
        r->rowno -= above;
    }
}

void Tprintdocument::BlankRepeats() {
    for (const std::string& col : SlRepeatFields) {
        std::vector<Tfieldrec*> rows;
        for (const auto& r : Fieldlist)
            if (!r->singular && SameText(r->Fieldname, col)) rows.push_back(r.get());
        // Repeats are judged between neighbouring rows, so the records must be in row order first.
        std::sort(rows.begin(), rows.end(),
                  [](auto* first, auto* second) { return first->rowno < second->rowno; });
        std::string previous;
        for (size_t i = 0; i < rows.size(); ++i) {
            // The original value is kept for the comparison. Against the blanked one, the third of
            // three equal values would be printed again.
            const std::string value = rows[i]->value;
            if (i > 0 && value == previous) rows[i]->value.clear();
            previous = value;
        }
    }
}

void Tprintdocument::PrepareFieldList(const std::map<std::string, int>& widths) {
    // The order matters: grouping needs the final row numbers, the dropped rows must be gone
    // before neighbours are compared, and repeats are blanked last because grouping reads the full
    // values.
    WrapRows(widths);
    GroupRows();
    std::erase_if(Fieldlist, [](const auto& field) { return field->rowno < 0; });
    BlankRepeats();
    // Forgets the reading position and sum of each field, so that printing starts at row 1 with
    // sums of 0.
    rows_.clear();
    bCollated = true;
}

// ---- table expansion

void Tprintdocument::ExpandTables() {
    // The line after "{TABLESTART" is the model row. The lines up to "{TABLEEND" are replaced by
    // copies of it, the "{tableend}" token, one more copy for the totals, and a closing mark.
    const bool dos = DosPrint || SameText(PrintType, "D");
    for (size_t i = 0; i < RichEdit.size(); ++i) {
        if (!Contains(RichEdit[i], "{TABLESTART") || i + 1 >= RichEdit.size()) continue;
        // Counts the tables in template order. FieldToken counts them again in TableNo, and both
        // numbers have to mean the same table.
        ++passTable_;
        TRichLine row = RichEdit[i + 1];
        // In a text print the "{TR-End}" token also drives FieldToken: it ends the totals state
        // after one row.
        if (dos) {
            const TRichStyle st = row.Styles.empty() ? TRichStyle{} : row.Styles.front();
            row.Replace(0, 0, "</TRStart>", st);
            row.Append("{TR-End}", row.Styles.empty() ? st : row.Styles.back());
        }
        std::string first;
        for (size_t open = row.Text.find('{'); open != std::string::npos;
             open = row.Text.find('{', open + 1)) {
            const size_t close = TokenEnd(row.Text, open);
            if (close == std::string::npos) break;
            bool fit = true;
            const std::string name = TokenName(row.Text, open, close, fit);
            const std::string lname = LowerCase(name);
            if (lname == "tr-end" || IsDirective(lname)) continue;
            // The first field of the row stands for the table when AutoGrow counts the rows.
            if (first.empty()) first = name;
            FieldState& st = rows_[lname];
            // From here on the field counts as a table field, and each reading of it moves on to
            // the next row.
            st.table = passTable_;
        }
        size_t end = i + 1;
        while (end < RichEdit.size() && !Contains(RichEdit[end], "{TABLEEND")) ++end;
        if (end >= RichEdit.size()) continue;  // an open table block stays as it is
        // Without AutoGrow each line between the marks is one slot, and what does not fit waits
        // for the next pass.
        size_t slots = end - i - 1;
        if (AutoGrow) {
            const FieldState& st = rows_[LowerCase(first)];
            // The rows still to print: with 12 rows and next at 1 this gives 12, and with next at
            // 13 it gives 0.
            slots = static_cast<size_t>(std::max(0, RowsOf(first) - st.next + 1));
        }
        TRichText block(slots, row);
        block.push_back(TRichLine(
            "{tableend}", RichEdit[end].Styles.empty() ? TRichStyle{} : RichEdit[end].Styles.front()));
        // This copy comes after "{tableend}", which has set the totals state by then, so its
        // fields are filled by TotalValue.
        block.push_back(row);
        block.push_back(TRichLine("</TableEnd>"));
        RichEdit.erase(RichEdit.begin() + static_cast<long>(i + 1),
                       RichEdit.begin() + static_cast<long>(end + 1));
        RichEdit.insert(RichEdit.begin() + static_cast<long>(i + 1), block.begin(), block.end());
        // Continues behind the inserted lines, which need no second expansion.
        i += block.size();
    }
}

// ---- substitution

bool Tprintdocument::GetFieldvalue(const std::string& name, std::string& out) {
    // Reading a table field uses up its row: with next at 3 it gives row 3 and leaves next at 4. A
    // single field gives row 1 each time.
    out.clear();
    const std::string lname = LowerCase(name);
    if (IsDirective(lname)) return false;
    FieldState& st = rows_[lname];
    // Leaves before next is advanced, so a table that is not selected loses no rows.
    if (SingleTablePrint && st.table > 0 && st.table != PrintingTableNo) return false;
    const int row = st.table > 0 ? st.next : 1;
    // next stops one past the last row. That value means "all printed" to the checks in FieldToken
    // and AllRowsPrinted, and reading there finds no record.
    if (st.table > 0 && st.next <= RowsOf(name)) ++st.next;
    const int at = IndexOfField(name, row);
    if (at < 0) return false;
    const Tfieldrec& r = *Fieldlist[static_cast<size_t>(at)];
    Fname = name;
    DataType = r.Fieldtype.substr(0, 1);
    out = (DataType == "c" || DataType == "C") && SameText(r.value, "null") ? "" : r.value;
    if (st.table > 0) {
        st.width = r.Width;
        st.decimals = r.Decimals;
        st.type = r.Fieldtype;
        // A capital T as second letter of the type marks a column to be totalled, and its table as
        // one with totals. The sum runs on over all passes, so a total carried forward covers the
        // earlier pages as well.
        if (r.Fieldtype.size() > 1 && r.Fieldtype[1] == 'T') {
            if (TableNo > 0 && static_cast<size_t>(TableNo) <= PrintTotal.size())
                PrintTotal[static_cast<size_t>(TableNo - 1)] = 'T';
            if (IsNumericType(r.Fieldtype)) st.sum += ValueNumber(Settings(), r.value);
        }
        if (r.Fieldtype.size() > 2 && r.Fieldtype[2] == 't') TotalCaptionColumn = name;
    }
    return true;
}

std::string Tprintdocument::TotalValue(const std::string& name, int width, bool& numeric) {
    numeric = false;
    // Used up by the first field of the row, whether or not the table has totals.
    const bool first = firstTotalField_;
    firstTotalField_ = false;
    if (TableNo <= 0 || static_cast<size_t>(TableNo) > PrintTotal.size() ||
        PrintTotal[static_cast<size_t>(TableNo - 1)] != 'T')
        return "";
    // The caption takes the place of that column's sum. Without a caption column it goes into the
    // first field of the row.
    if (TotalCaptionColumn.empty() ? first : SameText(name, TotalCaptionColumn)) {
        if (PrintStatus == "PrintGTotal") return "TOTAL";
        return PrintStatus == "PrintCFTotal" ? "TOTAL C/F" : "TOTAL B/D";
    }
    // Columns without totals, and sums of exactly 0, are left blank.
    const auto it = rows_.find(LowerCase(name));
    if (it == rows_.end() || it->second.type.size() < 2 || it->second.type[1] != 'T' ||
        !IsNumericType(it->second.type) || it->second.sum == 0)
        return "";
    numeric = true;
    return FormatSum(it->second.sum, it->second.width > 0 ? it->second.width : width, it->second.decimals);
}

void Tprintdocument::Replacevalue(TRichLine& line, size_t open, size_t close, const std::string& value,
                                  bool bold, bool numeric, bool fit) {
    // The braces count: "{Name}" is 6 wide, so "Widgets" is cut to "Widget" and "Box" is filled up
    // with three blanks.
    const size_t width = close - open + 1;
    std::string text = value;
    const std::string trimmed = Trim(value);
    if (fit) {
        if (trimmed.size() > width) {
            // A caption too long for its token gets its short form rather than being cut: "TOTAL
            // C/F" needs 9 bytes, and in a narrower token becomes "C/F".
            if (PrintStatus == "PrintCFTotal" && trimmed == "TOTAL C/F")
                text = "C/F";
            else if (PrintStatus == "PrintBDTotal" && trimmed == "TOTAL B/D")
                text = "B/D";
            else if (PrintStatus == "PrintGTotal" && trimmed == "TOTAL")
                text = "TOT";
            else
                text = trimmed.substr(0, width);
        } else if (text.size() > width) {
            // Only the padding is too wide here, as with a number padded to a Width greater than
            // the token's.
            text = trimmed;
        }
        // Numbers stand at the right edge of the token, text at the left.
        if (numeric)
            text = std::string(width - std::min(width, Trim(text).size()), ' ') + Trim(text);
        else
            text.resize(std::max(width, text.size()), ' ');
    } else {
        text = trimmed;
    }
    // Copied, because Replace removes the styles of the token.
    TRichStyle style = line.Styles[open];
    if (bold) style.Bold = true;
    line.Replace(open, width, text, style);
}

// Handles one token and keeps PrintStatus, which decides how fields are filled. "tablestart"
// selects records or a brought-down total, "tableend" selects the carried-forward or grand total,
// and "tr-end" leaves the totals state. Tokens must therefore be handled strictly in document
// order.
void Tprintdocument::FieldToken(TRichLine& line, size_t open, size_t close) {
    bool fit = true;
    const std::string name = TokenName(line.Text, open, close, fit);
    const std::string lname = LowerCase(name);
    const bool dos = DosPrint || SameText(PrintType, "D");
    const bool totals =
        PrintStatus == "PrintBDTotal" || PrintStatus == "PrintCFTotal" || PrintStatus == "PrintGTotal";
    // Turns "{newpage}" into "</newpage>", which Markup later recognises. The closing brace goes
    // first, since the opening one grows by a byte and would shift it.
    auto directive = [&] {
        line.Replace(close, 1, ">", line.Styles[close]);
        line.Replace(open, 1, "</", line.Styles[open]);
    };
    if (lname.rfind("tablestart", 0) == 0) {
        if (!totals) ++TableNo;
        // The commas on both sides keep table 1 from being found in the entry "11,".
        const std::string mark = IntToStr(TableNo) + ",";
        bool started = false;
        for (const auto& [n, st] : rows_)
            if (st.table == TableNo && st.next > 1) started = true;
        const bool finished = ("," + PrintedTables).find("," + mark) != std::string::npos;
        // A total is brought down only on a later pass, for a table that has begun and whose grand
        // total is not yet printed. It takes the first row slot; the records go on after that
        // row's "tr-end".
        PrintStatus = !FirstPage && started && !finished ? "PrintBDTotal" : "PrintTable";
        // Reading the records sets it again. A brought-down row comes before them, so its caption
        // goes into the first field.
        TotalCaptionColumn.clear();
        while (PrintTotal.size() < static_cast<size_t>(TableNo)) PrintTotal += 'F';
        inTable_ = true;
        firstTotalField_ = true;
        directive();
        return;
    }
    if (lname == "tableend") {
        const std::string mark = IntToStr(TableNo) + ",";
        // For a table already finished the status stays as it is, so no second grand total
        // follows.
        if (("," + PrintedTables).find("," + mark) == std::string::npos) {
            // The table is complete when each of its fields has moved past the last row. Otherwise
            // the sum so far is carried forward and a further pass continues the table.
            bool all = true;
            for (const auto& [n, st] : rows_)
                if (st.table == TableNo && st.next <= RowsOf(n)) all = false;
            if (all) {
                PrintStatus = "PrintGTotal";
                PrintedTables += mark;
            } else {
                PrintStatus = "PrintCFTotal";
            }
        }
        firstTotalField_ = true;
        // The token has no text of its own, so blanks of its width take its place.
        Replacevalue(line, open, close, "", false, false, fit);
        return;
    }
    if (lname == "tr-end") {
        // Totals fill one row only; after a brought-down total the same table goes on with its
        // records.
        if (PrintStatus == "PrintGTotal")
            PrintStatus = "PrintedGTotal";
        else if (PrintStatus == "PrintCFTotal")
            PrintStatus = "PrintedCFTotal";
        else if (PrintStatus == "PrintBDTotal")
            PrintStatus = "PrintTable";
        line.Replace(open, close - open + 1, dos ? "</TREnd>" : "", line.Styles[open]);
        return;
    }
    if (IsDirective(lname)) {
        directive();
        return;
    }
    std::string value;
    bool numeric = false, bold = false;
    if (totals) {
        // The fields of a totals row are not read through GetFieldvalue, so no record is used up
        // by it.
        value = TotalValue(name, static_cast<int>(close - open + 1), numeric);
        bold = true;
    } else if (!(PrintStatus == "PrintedCFTotal" && SameText(PrintInstruction, "onlytext"))) {
        // Skipped after a carried-forward total when PrintInstruction is "onlytext": the fields
        // below the unfinished table then stay blank, and their rows are not used up.
        GetFieldvalue(name, value);
        // DataType keeps the type of an earlier field when nothing was found; the test for an
        // empty value keeps that from counting.
        numeric = IsNumericType(DataType) && !value.empty();
    }
    const auto it = rows_.find(lname);
    // next has already moved on, hence the row just read is next - 1.
    Trace(name + "[" + IntToStr(it == rows_.end() || it->second.table == 0 ? 1 : it->second.next - 1) +
          "] = " + value);
    Replacevalue(line, open, close, value, bold, numeric, fit);
}

void Tprintdocument::Replaceinline() {
    // The place in the front line where the search for tokens goes on; 0 for each new line.
    size_t gpos = 0;
    while (!RichEdit.empty()) {
        TRichLine& line = RichEdit.front();
        const size_t open = line.Text.find('{', gpos);
        const size_t close = open == std::string::npos ? open : TokenEnd(line.Text, open);
        // No complete token is left, so the line is finished: it is sent or dropped, and the next
        // one moves to the front.
        if (close == std::string::npos) {
            const std::string up = UpperCase(line.Text);
            bool drop = false;
            if (up.rfind("</TABLEEND>", 0) == 0) {
                inTable_ = false;
                // 11 is the length of "</TABLEEND>". The line is printed only if other text
                // follows the mark.
                drop = Trim(line.Text.substr(11)).empty();
            } else if (inTable_ && AutoSize && up.find("</TABLESTART") == std::string::npos) {
                // With AutoSize a table line that holds nothing but row marks and blanks is
                // dropped, which removes unused slots.
                std::string rest = up;
                for (const char* m : {"</TRSTART>", "</TREND>"})
                    for (size_t p = rest.find(m); p != std::string::npos; p = rest.find(m))
                        rest.erase(p, std::string(m).size());
                drop = Trim(rest).empty();
            }
            if (!drop) Send(line);
            // line refers to this element and must not be used after the erase.
            RichEdit.erase(RichEdit.begin());
            gpos = 0;
            continue;
        }
        // Measured from the end of the line, because the replacement may change the length. In
        // "A{Qty}B" before is 2; after a value of 5 bytes the line has 7, and the search goes on
        // at 6, the "B".
        const size_t before = line.Text.size() - close;
        FieldToken(line, open, close);
        gpos = line.Text.size() - before + 1;  // after the replaced token: values are not read again
    }
}

bool Tprintdocument::AllRowsPrinted() const {
    // Single fields have table 0 and do not count, so a template without tables is done after one
    // pass.
    for (const auto& [name, st] : rows_)
        if (st.table > 0 && st.next <= RowsOf(name)) return false;
    return true;
}

// ---- output

std::string Tprintdocument::Markup(const TRichLine& line) {
    // Writes a style mark only where the style differs from the last one written. rfnt_ lasts from
    // line to line, so a bold text running over two lines is opened once. Outside a text print the
    // text goes out unchanged.
    if (!(DosPrint || SameText(PrintType, "D"))) return line.Text;
    if (line.Text.empty()) return "{/NewLine}";
    std::string out;
    for (size_t i = 0; i < line.Text.size(); ++i) {
        const TRichStyle& st = line.Styles[i];
        if (!st.SameFont(rfnt_)) {
            out += "{/FontEnd}{/FontStart FontName = " + st.FontName +
                   "; FontSize = " + IntToStr(st.FontSize) + "; FontColour = " + st.FontColour + "}";
            rfnt_.FontName = st.FontName;
            rfnt_.FontSize = st.FontSize;
            rfnt_.FontColour = st.FontColour;
        }
        if (st.Bold != rfnt_.Bold) out += st.Bold ? "{/BoldStart}" : "{/BoldEnd}";
        if (st.Italic != rfnt_.Italic) out += st.Italic ? "{/ItalicStart}" : "{/ItalicEnd}";
        if (st.UnderLine != rfnt_.UnderLine) out += st.UnderLine ? "{/UnderLineStart}" : "{/UnderLineEnd}";
        rfnt_.Bold = st.Bold;
        rfnt_.Italic = st.Italic;
        rfnt_.UnderLine = st.UnderLine;
        const char c = line.Text[i];
        if (c == '|') {
            out += "{/TCol} ";
        } else if (c == '\t') {
            out += "  ";
        } else if (c == '<' && i + 1 < line.Text.size() && line.Text[i + 1] == '/' &&
                   line.Text.find('>', i) != std::string::npos) {
            // A directive made by FieldToken becomes one mark, "</newpage>" giving "{/NEWPAGE}",
            // and i jumps to its ">" so that its letters are not output again.
            const size_t gt = line.Text.find('>', i);
            out += "{/" + UpperCase(line.Text.substr(i + 2, gt - i - 2)) + "}";
            i = gt;
        } else {
            out += c;
        }
    }
    return out;
}

void Tprintdocument::SendText(const std::string& text) {
    // Each output line is kept twice, here for the text file and below as the finished document,
    // and is also printed when there is an engine.
    lstTemp.push_back(text);
    MainRichEdit.push_back(TRichLine(text));
    if (PR) PR->PrintString(text);
}

void Tprintdocument::Send(const TRichLine& line) {
    SendText(Markup(line));
}

void Tprintdocument::PrepareDoc() {
    lstTemp.clear();
    MainRichEdit.clear();
    RichEdit.clear();
    // Comes before the widths are collected, so that tokens in the command block do not count as
    // fields.
    CutCommandBlock();
    rfnt_ = TRichStyle{};
    FirstPage = true;
    TableNo = 0;
    PrintingTableNo = 1;
    PrintStatus = "Normal";
    PrintTotal.clear();
    PrintedTables.clear();
    std::map<std::string, int> widths;
    for (const TRichLine& l : TmpRichEdit)
        for (size_t open = l.Text.find('{'); open != std::string::npos; open = l.Text.find('{', open + 1)) {
            const size_t close = TokenEnd(l.Text, open);
            if (close == std::string::npos) break;
            bool fit = true;
            // The width includes the braces, and the first occurrence of a name decides it. Blocks
            // are still in the template here, so fields in headers and footers are counted too.
            widths.emplace(LowerCase(TokenName(l.Text, open, close, fit)),
                           static_cast<int>(close - open + 1));
        }
    PrepareFieldList(widths);
    MoveBlocks();
    Trace("Replacing print fields");
    passTable_ = 0;
    // Sends the moved blocks, ahead of the first page body.
    Replaceinline();
    auto rowsPrinted = [this] {
        // Adds up the next rows of all fields; the sum grows with each row read. A field met for
        // the first time adds 1 as well, so a standstill may show only one pass later.
        int printed = 0;
        for (const auto& [n, st] : rows_) printed += st.next;
        return printed;
    };
    for (;;) {
        const int progress = rowsPrinted();
        // Table numbers start anew with each pass, while rows_, the sums and PrintedTables carry
        // over and tell where each table goes on. With 5 slots, 12 rows and row end tokens the
        // passes print rows 1-5, 6-9 and 10-12, as the later two spend a slot on the brought-down
        // row.
        TableNo = 0;
        passTable_ = 0;
        RichEdit = TmpRichEdit;
        ExpandTables();
        Replaceinline();
        if (AllRowsPrinted()) break;
        if (rowsPrinted() == progress) break;  // a pass that prints no row would repeat for ever
        FirstPage = false;
    }
    for (const TRichLine& l : RichEdit) Send(l);
    RichEdit.clear();
    if (PR) {
        const TPrintReport& doc = *PR;
        // typeid compares the exact class: a plain TPrintReport gets the first mark, a class
        // derived from it the second.
        SendText(typeid(doc) == typeid(TPrintReport) ? "{/ENDOFFILE}" : "</ENDOFFILE>");
        if (auto* dos = dynamic_cast<TDosPrintDoc*>(PR.get())) dos->ProcessCommand("<reportend>");
    }
    // Without real printing a DOS print goes to a text file, holding the same lines with the end
    // mark included.
    if (!Print && DosPrint) {
        std::string text;
        for (const std::string& l : lstTemp) text += l + "\r\n";
        WriteFileBytes(textprint::OutputFile(StartPath, IsService, FormName), text);
    }
}

// Changes TmpRichEdit itself, so the place text appears only in a document prepared afterwards.
void Tprintdocument::SaveBarCodeFile() {
    for (TRichLine& l : TmpRichEdit) {
        const size_t at = UpperCase(l.Text).find("{BARCODE}");
        if (at == std::string::npos) continue;
        l.Replace(at, 9, "B a r C o d e", l.Styles[at]);
        HasBarCode = true;
        break;
    }
    if (BarCodeFormat.empty()) return;
    const TGeneralFunctions* g = Settings();
    // The nth occurrence of a token stands for row n, counted over the whole format and not per
    // line.
    std::map<std::string, int> used;  // occurrences of each token so far
    auto fill = [&](const std::string& text) {
        std::string out;
        size_t from = 0;
        for (size_t open = text.find('{'); open != std::string::npos; open = text.find('{', from)) {
            const size_t close = text.find('}', open);
            if (close == std::string::npos) break;
            out += text.substr(from, open - from);
            const std::string name = Trim(text.substr(open + 1, close - open - 1));
            const int row = ++used[LowerCase(name)];
            int at = IndexOfField(name, row);
            // A field without that row falls back to row 1, so a single value can be repeated on
            // each line. A name unknown in both rows leaves nothing in the output.
            if (at < 0) at = IndexOfField(name, 1);
            if (at >= 0) {
                const Tfieldrec& r = *Fieldlist[static_cast<size_t>(at)];
                // Numbers go out without the thousands separators and padding that AddToList gave
                // them.
                out += IsNumericType(r.Fieldtype) && g ? Trim(g->RemoveCommas(r.value)) : r.value;
            }
            from = close + 1;
        }
        return out + text.substr(from);
    };
    std::string data;
    for (size_t i = 0; i < BarCodeFormat.size(); ++i) {
        const std::string up = UpperCase(BarCodeFormat[i]);
        if (up.find("{TABLESTART}") == std::string::npos) {
            data += fill(BarCodeFormat[i]) + "\r\n";
            continue;
        }
        size_t end = i + 1;
        // Without an end mark the block reaches to the end of the format.
        while (end < BarCodeFormat.size() &&
               UpperCase(BarCodeFormat[end]).find("{TABLEEND}") == std::string::npos)
            ++end;
        std::string first;
        for (size_t k = i + 1; k < end && first.empty(); ++k)
            if (const size_t o = BarCodeFormat[k].find('{'), c = BarCodeFormat[k].find('}', o);
                o != std::string::npos && c != std::string::npos)
                first = Trim(BarCodeFormat[k].substr(o + 1, c - o - 1));
        // The first token of the block decides how often it is repeated: the rows of its frame for
        // a grid field, once for a single field, not at all for an unknown one.
        const int rows = first.empty() ? 0 : std::max(RowsOf(first), IndexOfField(first, 1) >= 0 ? 1 : 0);
        // Each repetition takes the next row by itself, since fill counts the tokens.
        for (int r = 0; r < rows; ++r)
            for (size_t k = i + 1; k < end; ++k) data += fill(BarCodeFormat[k]) + "\r\n";
        i = end;
    }
    BarCodeFileCreated = false;
    if (BarCodeDataSaveFile.empty()) return;
    // A failed write does not stop the caller; it shows only in BarCodeFileCreated.
    try {
        WriteFileBytes(BarCodeDataSaveFile + Fname, data);
        BarCodeFileCreated = true;
    } catch (const std::exception&) {
        BarCodeFileCreated = false;
    }
}
