// The data sources of a print format: SQL sources and name/value sources run once per render into result
// lines, before any page is built.
//
// An SQL source's row gives one result line, or several when cells of the grid that shows the source wrap
// (to the column's width, measured on the fonts that are drawn, with a quarter added); a grid with fixed
// rows gets padding lines up to whole grid pages. The counts go back into the source element (`rows`,
// `trcount`, `srows`) and from there into the grids bound to it, where the page flow reads them. A source
// that fails is logged and the next one runs.
#include "printing/uPDFPrint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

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

// The face a data-source column is measured and wrapped in.
std::string MeasureFace(const std::string& fontname) {
    if (SameText(fontname, "fnFixedWidth")) return "Courier New";
    if (SameText(fontname, "fnTimesRoman")) return "Times New Roman";
    return "Arial";
}

// The byte length of the UTF-8 sequence that starts at s[i] (1 for a stray byte).
size_t CodePointLength(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    for (size_t k = 1; k < n; ++k)
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// The n-th item (from 1) of a comma-separated entry.
std::string EntryItem(const std::string& entry, int n) {
    size_t pos = 0;
    for (int i = 1; i < n; ++i) {
        pos = entry.find(',', pos);
        if (pos == std::string::npos) return {};
        ++pos;
    }
    return entry.substr(pos, entry.find(',', pos) - pos);
}

}  // namespace

double TPDFPrint::MeasureText(const std::string& text, const std::string& face, double size) {
    if (!measurer_) {
        // The canvas the pages are drawn on measures; this one draws nothing and writes no file.
        measurer_ = NewCanvas ? NewCanvas(std::string()) : NewPdfCanvas(std::string());
    }
    // Only this routine sets the measurer's font (plain, black): a column's cells keep it.
    const TCanvasFont& current = measurer_->Font();
    if (current.Name != face || current.Size != size || current.Style != 0 || current.Color != clBlack) {
        TCanvasFont font;
        font.Name = face;
        font.Size = size;
        measurer_->SetFont(font);
    }
    return measurer_->TextWidthPt(text);
}

std::optional<double> pdfprint::AsciiWidthBound(const std::string& text, const TCharacterWidths& widths,
                                                double size) {
    double width = 0;
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e) return std::nullopt;
        width += widths[static_cast<size_t>(c - 0x20)] + 0.1 * size;
    }
    return width;
}

std::optional<double> TPDFPrint::WidthBound(const std::string& text, const std::string& face, double size) {
    auto known = characterWidths_.find({face, size});
    if (known == characterWidths_.end()) {
        pdfprint::TCharacterWidths widths{};
        for (char c = 0x20; c <= 0x7e; ++c)
            widths[static_cast<size_t>(c - 0x20)] = MeasureText(std::string(1, c), face, size);
        known = characterWidths_.emplace(std::make_pair(face, size), widths).first;
    }
    return pdfprint::AsciiWidthBound(text, known->second, size);
}

std::string TPDFPrint::WrapCellText(const std::string& text, const std::string& fontName, int width,
                                    int size) {
    if (text.empty()) return {};
    if (size == 0) size = 8;
    const double box = width + std::trunc(static_cast<double>(width) / size);
    const std::string face = MeasureFace(fontName);
    auto fits = [&](const std::string& text) { return MeasureText(text, face, size) <= box; };
    std::string out;
    auto emit = [&](const std::string& line) { out += line + "~"; };
    // A word wider than the box breaks between characters: the longest head that fits, one character at
    // least, found by doubling and then halving the head, so that a long word costs few measures of short
    // texts. Answers the last piece, which fits (or is one character).
    auto breakWord = [&](const std::string& word) -> std::string {
        if (fits(word)) return word;
        std::vector<size_t> ends;  // the end of each character
        for (size_t i = 0; i < word.size(); i += CodePointLength(word, i))
            ends.push_back(i + CodePointLength(word, i));
        size_t from = 0, first = 0;  // the rest: its first byte and its first character
        while (true) {
            auto fitsTo = [&](size_t wordEnd) { return fits(word.substr(from, ends[wordEnd] - from)); };
            size_t lo = first, hi = first + 1, step = 1;
            while (hi < ends.size() && fitsTo(hi)) {
                lo = hi;
                step *= 2;
                hi = first + step;
            }
            if (hi >= ends.size()) {
                hi = ends.size() - 1;
                if (hi == lo || fitsTo(hi)) return word.substr(from);
            }
            while (hi - lo > 1) {
                const size_t mid = (lo + hi) / 2;
                (fitsTo(mid) ? lo : hi) = mid;
            }
            emit(word.substr(from, ends[lo] - from));
            from = ends[lo];
            first = lo + 1;
        }
    };
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        const std::string paragraph = text.substr(pos, end - pos);
        std::string line;
        bool started = false;
        size_t at = 0;
        while (at <= paragraph.size()) {
            size_t blank = paragraph.find(' ', at);
            if (blank == std::string::npos) blank = paragraph.size();
            const std::string word = paragraph.substr(at, blank - at);
            const std::string candidate = started ? line + " " + word : word;
            if (!started || fits(candidate)) {
                line = candidate;
            } else {
                emit(line);
                line = word;
            }
            started = true;
            line = breakWord(line);
            at = blank + 1;
        }
        emit(line);
        if (end >= text.size()) break;
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return out;
}

std::vector<TPDFPrint::TRowColumn> TPDFPrint::RowColumns(const std::vector<std::string>& columns,
                                                         const TStringList& settings) {
    std::vector<TRowColumn> out;
    // A column the grid does not list keeps the type and font of the column before it.
    int fontSize = 0;
    std::string type, fontName;
    for (const std::string& col : columns) {
        int entry = -1;
        for (int k = 0; k < settings.Count() && entry < 0; ++k) {
            const std::string key = EntryItem(settings[k], 1);
            if (SameText(key, col) && !SameText(key, "fontsize")) entry = k;
        }
        int width = 0;
        if (entry >= 0) {
            width = StrToInt(EntryItem(settings[entry], 2));
            type = EntryItem(settings[entry], 3);
            for (int k = 0; k < settings.Count(); ++k) {
                const std::string& e = settings[k];
                const std::string key = EntryItem(e, 1);
                if (key == "fontsize") fontSize = StrToInt(e.substr(e.find(',') + 1));
                if (key == "fontname") fontName = e.substr(e.find(',') + 1);
            }
        }
        out.push_back(
            {col, entry >= 0, width, SameText(type, "n"), fontSize, fontName, MeasureFace(fontName)});
    }
    return out;
}

int TPDFPrint::AppendRowLines(const std::string& name, TXDS& ds, const std::vector<TRowColumn>& columns) {
    std::vector<std::vector<std::string>>& texts = rowTexts_;  // per column, its text on each line
    texts.resize(columns.size());
    size_t lines = 1;
    for (size_t c = 0; c < columns.size(); ++c) {
        const TRowColumn& col = columns[c];
        const TXField& f = ds.fieldbyname(col.name);
        std::string value = IsFloatColumn(f.DataType) ? FloatCellText(f.AsString()) : f.AsString();
        bool broken = false;
        if (col.listed && value.find("\r\n") != std::string::npos) {
            value = StringReplace(value, "\r\n", "~", rfReplaceAll);
            broken = true;
        }
        // Without a width every text is as wide as the column or wider: nothing to measure. A text whose
        // bound (with its quarter) stays inside the width fits without being measured.
        bool wide = col.width <= 0 || broken;
        if (!wide) {
            const std::string measured = col.numeric ? Trim(value) : value;
            const std::optional<double> bound = WidthBound(measured, col.face, col.fontSize);
            const double w = bound && *bound + std::round(*bound * 0.25) < col.width
                                 ? *bound
                                 : MeasureText(measured, col.face, col.fontSize);
            wide = w + std::round(w * 0.25) >= col.width;
        }
        std::vector<std::string>& t = texts[c];
        if (wide) {
            t = ClosedItems(
                col.width == 0 ? value + "~" : WrapCellText(value, col.fontName, col.width, col.fontSize),
                '~');
        } else {
            t.resize(1);
            t[0] = std::move(value);
        }
        lines = std::max(lines, t.size());
    }
    std::string line;
    for (size_t r = 0; r < lines; ++r) {
        line = name;
        line += r == 0 ? ",T,$$" : ",F,$$";
        for (size_t c = 0; c < columns.size(); ++c) {
            line += columns[c].name;
            line += "__";
            if (r < texts[c].size()) line += texts[c][r];
            line += "$$";
        }
        line += "$$";
        FromSQLResultSet->Add(line);
    }
    return static_cast<int>(lines);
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
                title_rows = 0;
                fixedrows = 0;
                PrepareGridTitles(name);
                ds->SetSqlText(ReplaceSQLFieldTags(el.InnerText()));
                bind(*ds);
                ds->open();
                sqlresultsetrows = 0;
                if (!ds->isempty()) {
                    sqlresultsetrows = static_cast<int>(ds->Query()->RowCount());
                    el.SetAttribute("rows", IntToStr(sqlresultsetrows));
                    const std::vector<TRowColumn> columns = RowColumns(ds->Fields(), *GetGridColumns(name));
                    for (ds->first(); !ds->eof(); ds->next()) extra += AppendRowLines(name, *ds, columns) - 1;
                }
                // A source without rows counts none.
                const int rows = StrToIntDef(el.Attribute("rows"), 0);
                if (fixedrows > 0) {
                    const int total = rows + extra;
                    int padding = 0;
                    if (total < fixedrows) {
                        padding = fixedrows - total;
                    } else {
                        const int page = fixedrows - title_rows;
                        if (page == 0) throw Exception("Division by zero");
                        padding = 101;
                        for (int n = 0; n <= 100; ++n)
                            if ((total + n) % page == 0) {
                                padding = n;
                                break;
                            }
                    }
                    const std::vector<std::string> columns = ds->Fields();
                    std::string line = name + ",T,$$";
                    for (const std::string& col : columns) line += col + "__$$";
                    for (int n = 0; n < padding; ++n) FromSQLResultSet->Add(line + "$$");
                    extra += padding;
                }
                el.SetAttribute("rows", IntToStr(rows + extra));
                el.SetAttribute("trcount", IntToStr(title_rows));
                el.SetAttribute("srows", IntToStr(rows + extra + title_rows));
                ds->close();
            } catch (const std::exception& e) {
                Log("ExecuteDataSource", e.what());
                if (ds->Active()) ds->close();
                el.SetAttribute("trcount", IntToStr(title_rows));
            }
        }
        ds.reset();
        CopyDataSourceCounts();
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

void TPDFPrint::CopyDataSourceCounts() {
    if (!SQLNodes) return;
    const TXMLNode page = enode.FindNode("page");
    const TXMLNode controls = page ? page.FindNode("controls") : TXMLNode();
    if (!controls) return;
    const std::vector<TXMLNode> sources = SQLNodes.ChildElements();
    for (const TXMLNode& group : controls.ChildElements())
        for (TXMLNode c : group.ChildElements()) {
            if (!SameText(c.Attribute("type"), "grid") || c.Attribute("datasource").empty()) continue;
            for (const TXMLNode& s : sources) {
                if (!SameText(s.Attribute("name"), c.Attribute("datasource"))) continue;
                const int rows = StrToIntDef(s.Attribute("rows"), 0),
                          trcount = StrToIntDef(s.Attribute("trcount"), 0);
                c.SetAttribute("rows", IntToStr(rows + trcount));
                c.SetAttribute("trcount", s.Attribute("trcount"));
                c.SetAttribute("srows", s.Attribute("srows"));
            }
        }
}
