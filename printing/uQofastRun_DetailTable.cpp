// The detail table of a generated template: one header cell and one data cell per column of the detail
// query's result, left to right on the template's header and detail-data bands, each a memo view formatted
// from the column's entry in tbl_detail_band.
#include "printing/uQofastRun.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Colors.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Layout of the table, in the engine's layout units.
constexpr double kFirstColumnLeft = 10, kCellTop = 0, kCellHeight = 25, kDefaultColumnWidth = 100,
                 kHeaderRoom = 40, kMasterGap = 5;
// Letters in the form FrameLinesFromText reads. It is also the frame any framed header cell ends
// up with.
const char* const kAllFrameLines = "LRBT";

std::string NumberText(double v) {
    return FloatToStr(v);
}

// Appends a band node to the page and names it. Position and size are left to the caller, so a
// band is incomplete until at least Top and Width have been set.
report::TReportObject AddBand(report::TReportObject& page, const char* cls, const std::string& name) {
    platform::TXMLNode node = page.Node();
    platform::TXMLNode band = node.AddChild(cls);
    band.SetAttribute("Name", name);
    return report::TReportObject(band);
}

}  // namespace

// Returns the stem with the lowest free number, comparing names in lower case. If the template
// holds Memo1 and memo2, the stem "Memo" gives "Memo3". Inserting into the set is both the test
// and the reservation, so two cells of one layout cannot get the same name.
std::string TQofastRunEngine::NewObjectName(const std::string& stem) {
    // While a table is laid out the names are kept, so that each cell does not walk the whole template.
    std::set<std::string> local;
    std::set<std::string>& used = layingOut_ ? objectNames_ : local;
    // During a layout this fill happens on the first call and later calls find the set filled.
    // Outside a layout the set is local, so each call reads the template's names afresh.
    if (used.empty())
        for (const report::TReportObject& o : frxReport->AllObjects()) used.insert(LowerCase(o.Name()));
    // A new stem starts at 0 here, which std::max raises to 1.
    int& next = objectNumbers_[stem];
    for (int n = std::max(next, 1);; ++n) {
        const std::string name = stem + std::to_string(n);
        if (used.insert(LowerCase(name)).second) {
            if (layingOut_) next = n + 1;
            return name;
        }
    }
}

// Entries are matched to columns by position: the entry at index k - 1 belongs to column k of the
// result.
std::vector<std::string> DetailColumnEntries(const std::string& Layouts) {
    return SplitString(Layouts, "~");
}

// Reads items 2 to 10 of one '|' separated entry. All of them stay text; an empty item means "not
// given", and MakeFrxMemo then uses its own default.
TDetailColumnLayout ParseDetailColumnLayout(const TGeneralFunctions& g, const std::string& Layout) {
    auto Item = [&](int position) { return g.GetNthString(Layout, position, '|'); };
    TDetailColumnLayout s;
    s.Caption = Item(2);
    // Item 3 sets two flags. Exactly "yes" sets both, and PrepareDetailData then leaves the column
    // out. If the item comes back with blanks around the word, only Hidden is set, and the column
    // keeps its place with cells of width 0.
    s.Skipped = LowerCase(Item(3)) == "yes";
    s.Hidden = LowerCase(Trim(Item(3))) == "yes";
    // Item 4 also serves twice: Step is the distance to the next column, Width the size of the
    // cell itself.
    s.Step = Item(4);
    s.Width = Trim(Item(4));
    s.HAlign = Trim(Item(5));
    s.FontName = Trim(Item(6));
    s.FontSize = Trim(Item(7));
    s.FontColor = Trim(Item(8));
    s.FontStyle = Trim(Item(9));
    s.DisplayFormat = Trim(Item(10));
    return s;
}

// Looks for capital letters in any order, so "BL" gives flLeft and flBottom together and an empty
// text gives 0. Callers must convert to upper case first.
unsigned FrameLinesFromText(const std::string& Text) {
    unsigned lines = 0;
    if (Text.find('L') != std::string::npos) lines |= report::flLeft;
    if (Text.find('R') != std::string::npos) lines |= report::flRight;
    if (Text.find('T') != std::string::npos) lines |= report::flTop;
    if (Text.find('B') != std::string::npos) lines |= report::flBottom;
    return lines;
}

// Builds the bands and cells under the page that holds Detail, and does nothing without a Detail.
// Errors are traced and not passed on, so the caller sees no failure, and bands or cells added
// before the error stay in the template.
void TQofastRunEngine::PrepareDetailData(report::TReportObject Header, report::TReportObject Detail,
                                         TXDS& Row) {
    Trace("PrepareDetailData starts... ");
    if (!Detail) return;
    // From here NewObjectName keeps its names and counters between calls. Both are cleared first
    // so that the set is filled from the template as it is now.
    layingOut_ = true;
    objectNames_.clear();
    objectNumbers_.clear();
    // Runs on every way out, exceptions included. A set kept after the layout would no longer
    // follow changes to the template.
    platform::ScopeExit endLayout([this] {
        layingOut_ = false;
        objectNames_.clear();
        objectNumbers_.clear();
    });
    try {
        const std::string sql = Row.fieldbyname("detail_datasource_sql_text").AsString();
        const std::string layouts = Row.fieldbyname("tbl_detail_band").AsString();
        // "no frame" in any letter case gives an empty text, which leaves header and data cells
        // unframed. Any other value, an empty one included, draws all four lines.
        const std::string frame =
            LowerCase(Row.fieldbyname("detail_data_frame_type").AsString()) == "no frame" ? ""
                                                                                          : kAllFrameLines;
        std::unique_ptr<TXDS> d(Qopro1->dbm->GetXDS(nullptr));
        d->SetSqlText(sql);
        d->describe();  // the columns of the result; nothing is fetched
        TXQuery& q = *d->Query();

        Detail.SetProperty("KeepHeader", "True");
        TXMLNode pageNode = Detail.Node().ParentNode();
        report::TReportObject page(pageNode);
        const double top = StrToFloatDef(Detail.Property("Top"), 0);
        const std::string width = Detail.Property("Width");
        // A new header takes the place of the detail band, which moves down by kHeaderRoom: with
        // Detail at 100, the header goes to 100 and Detail to 140. A header passed in leaves
        // Detail where it is.
        if (!Header) {
            Header = AddBand(page, report::kHeaderClass, NewObjectName("Header"));
            Header.SetProperty("Top", NumberText(top));
            Header.SetProperty("Width", width);
            Header.SetProperty("Stretched", "True");
            Detail.SetProperty("Top", NumberText(top + kHeaderRoom));
        }
        // Top is read again because the step above may have moved the band. With Top 140 and
        // Height 20 the master band lands at 140 + 20 + 5 = 165.
        const double detailTop = StrToFloatDef(Detail.Property("Top"), 0);
        report::TReportObject master = AddBand(page, report::kMasterDataClass, NewObjectName("MasterData"));
        master.SetProperty("Top",
                           NumberText(detailTop + StrToFloatDef(Detail.Property("Height"), 0) + kMasterGap));
        master.SetProperty("Width", width);
        master.SetProperty("RowCount", "1");

        const std::vector<std::string> entries = DetailColumnEntries(layouts);
        // Must match the name of the detail query in the template, since the data cells refer to
        // it in their text, for example [DBXQuery2."amount"].
        const std::string query = LowerCase(DbKind()) == "ms sql" ? "ADOQuery2" : "DBXQuery2";
        double x = kFirstColumnLeft;
        // k counts from 1, while entries and query fields count from 0. Columns beyond the last
        // entry get an empty layout and so the default width, font and alignment.
        for (int k = 1; k <= q.FieldCount(); ++k) {
            const std::string layout = k <= static_cast<int>(entries.size()) ? entries[k - 1] : std::string();
            const TDetailColumnLayout s = ParseDetailColumnLayout(G(), layout);
            const double step = s.Step.empty() ? kDefaultColumnWidth : StrToFloat(s.Step);
            // A skipped column does not move x, so the next one closes the gap. With steps 80,
            // skipped, 60 the cells start at 10 and 90, and a further column would start at 150.
            if (s.Skipped) continue;
            const std::string name = q.FieldColumn(k - 1).name;
            // Numeric columns go right, others left. An alignment in the entry replaces this, and
            // header cells are centred in any case.
            const std::string align = FieldTypeLetter(q.FieldType(k - 1)) == "n" ? "RIGHT" : "LEFT";
            // Both cells share x and layout, which keeps header and data lined up. The column name
            // is the header text unless the entry has a caption. Passing &s saves parsing the
            // entry again.
            MakeFrxMemo(x, kCellTop, kDefaultColumnWidth, kCellHeight, frame, name, align, "bn", layout, &s,
                        false, Header, true);
            MakeFrxMemo(x, kCellTop, kDefaultColumnWidth, kCellHeight, frame,
                        "[" + query + ".\"" + name + "\"]", align, "bn", layout, &s, false, Detail, false);
            x += step;
        }
        Header.SetProperty("Height", NumberText(kCellHeight));
        Detail.SetProperty("Height", NumberText(kCellHeight));
        Trace("PrepareDetailData ends. ");
    } catch (const std::exception& e) {
        Trace(std::string("PrepareDetailData/ Error ") + e.what());
    }
}

void TQofastRunEngine::CreateFrxMemo(double Left, double Top, double Width, double Height, std::string Frame,
                                     const std::string& Text, std::string HAlign,
                                     const std::string& BandAlign, const std::string& Layout, bool AutoWidth,
                                     report::TReportObject& Parent, bool IsHeader) {
    MakeFrxMemo(Left, Top, Width, Height, std::move(Frame), Text, std::move(HAlign), BandAlign, Layout,
                nullptr, AutoWidth, Parent, IsHeader);
}

// Settles each value in a fixed order: arguments first, then the layout entry, then the header
// rules, then hiding, each overriding the one before. An error is traced and swallowed, so the
// caller goes on with its next cell.
void TQofastRunEngine::MakeFrxMemo(double Left, double Top, double Width, double Height, std::string Frame,
                                   const std::string& Text, std::string HAlign, const std::string& BandAlign,
                                   const std::string& Layout, const TDetailColumnLayout* Parsed,
                                   bool AutoWidth, report::TReportObject& Parent, bool IsHeader) {
    Trace("CreateFrxMemo starts...");
    try {
        double colWidth = 0;
        int fontSize = 0;
        TDetailColumnLayout s;
        // With an empty Layout, Parsed is not looked at and s keeps its empty defaults.
        if (!Layout.empty()) {
            s = Parsed ? *Parsed : ParseDetailColumnLayout(G(), Layout);
            if (!s.Width.empty()) colWidth = StrToFloat(s.Width);
            if (!s.HAlign.empty()) HAlign = s.HAlign;
            if (!s.FontSize.empty()) fontSize = StrToInt(s.FontSize);
        }
        TXMLNode parentNode = Parent.Node();
        // A new object: each property below is given once, so it is appended without a search.
        report::TReportObject memo(parentNode.AddChild(report::kMemoViewClass));
        memo.AddProperty("Name", NewObjectName("Memo"));
        memo.AddProperty("Text", IsHeader && !s.Caption.empty() ? s.Caption : Text);
        // Comes after the entry was applied, so a header is bold and centred whatever the entry
        // says.
        if (IsHeader) {
            s.FontStyle = "bold";
            HAlign = "CENTER";
            if (!Frame.empty()) Frame = kAllFrameLines;
            memo.AddProperty("ExpressionDelimiters", "");
            memo.AddProperty("StretchMode", "smActualHeight");
            memo.AddProperty("ShiftMode", "smWhenOverlapped");
        }
        // Must follow the header block, which may have set a frame. Both widths are zeroed because
        // the Width property falls back to the argument when colWidth is not positive.
        if (s.Hidden) {
            colWidth = 0;
            Width = 0;
            Frame.clear();
        }
        memo.AddProperty("Left", NumberText(Left));
        memo.AddProperty("Top", NumberText(Top));
        memo.AddProperty("Width", NumberText(colWidth > 0 ? colWidth : Width));
        memo.AddProperty("Height", NumberText(Height));
        memo.AddProperty("Frame.Typ", std::to_string(FrameLinesFromText(UpperCase(Frame))));
        static const std::pair<const char*, const char*> kBandAligns[] = {
            {"", "baNone"},     {"bn", "baNone"},    {"bl", "baLeft"},  {"br", "baRight"},
            {"bc", "baCenter"}, {"bcl", "baClient"}, {"bw", "baWidth"}, {"bb", "baBottom"}};
        const std::string bandAlign = LowerCase(BandAlign);
        // A code that is not in the table writes no Align property at all.
        for (const auto& [code, align] : kBandAligns)
            if (bandAlign == code) memo.AddProperty("Align", align);
        const std::string ha = UpperCase(HAlign);
        memo.AddProperty("HAlign", ha == "RIGHT"    ? "haRight"
                                   : ha == "CENTER" ? "haCenter"
                                   : ha == "BOTTOM" ? "haBlock"
                                                    : "haLeft");
        memo.AddProperty("Font.Size", std::to_string(fontSize != 0 ? fontSize : 10));
        memo.AddProperty(
            "Font.Color",
            std::to_string(static_cast<long>(StringToColor(s.FontColor.empty() ? "clBlack" : s.FontColor))));
        // The style is one word: a combination such as "bold italic" equals none of the four and
        // writes no Font.Style.
        const std::string style = LowerCase(s.FontStyle);
        unsigned bits = 0;
        if (style == "bold") bits = fsBold;
        if (style == "italic") bits = fsItalic;
        if (style == "underline") bits = fsUnderline;
        if (style == "strike") bits = fsStrikeOut;
        if (bits) memo.AddProperty("Font.Style", std::to_string(bits));
        memo.AddProperty("Font.Name", s.FontName.empty() ? "tahoma" : s.FontName);
        memo.AddProperty("AutoWidth", AutoWidth ? "True" : "False");
        if (!s.DisplayFormat.empty()) {
            memo.AddProperty("DisplayFormat.Kind", "fkNumeric");
            memo.AddProperty("DisplayFormat.FormatStr", s.DisplayFormat);
        }
        // Header cells got their StretchMode above. Properties are appended without a search, so
        // each must be written on one path.
        if (!IsHeader) memo.AddProperty("StretchMode", "smMaxHeight");
        Trace("CreateFrxMemo ends.");
    } catch (const std::exception& e) {
        Trace(std::string("CreateFrxMemo/Error ") + e.what());
    }
}
