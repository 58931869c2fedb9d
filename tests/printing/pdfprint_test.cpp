// The PDF print-format renderer without a server: page sizes, band geometry, controls, look-ups, tags,
// header and footer bands, the drawing layer and its pictures.
#include <gtest/gtest.h>

#include <thread>

#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Strings.h"
#include "tests/printing/PdfStoreRender.h"

using namespace platform;

namespace {

// Adds two helpers to the shared fixture. One turns a thrown error into text that can be compared,
// the other sets up just enough page state to call CreateControl without rendering a whole format.
struct Renderer : pdftest::StoreRender {
    // An empty result means that nothing derived from std::exception was thrown, so callers
    // compare with the exact message or with the empty string. Exceptions of other types pass
    // through.
    std::string Fails(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    // A content band of a first page to draw on.
    pdfpack::TPRLayoutPanel& Band() {
        // The page and band are built on the first call and reused afterwards, so p.PDFXML must
        // hold a document before that call. The band name matters to callers, because boxes and
        // images put it into their own names.
        if (!p.active_pnl) {
            p.enode = p.PDFXML.DocumentElement();
            p.pgcount = 1;
            auto& page = p.AOwner->AddPage("Page_1", 596, 842);
            p.active_pnl = &page.AddBand("Page_1_pnl_2");
        }
        return *p.active_pnl;
    }
};

// A format with the given band heights, attributes and sections.
std::string Format(const std::string& rootAttrs, const std::string& groups, const std::string& rh = "",
                   const std::string& ph = "", const std::string& pf = "", const std::string& rf = "",
                   const std::string& heights = "40,20,700,20,20") {
    // The heights come in the order report header, page header, content, page footer, report
    // footer. The list is indexed without a check, so a caller must give five entries, even if one
    // is deliberately not a number.
    const auto h = SplitString(heights, ",");
    return "<pdf " + rootAttrs + "><reportheader height=\"" + h[0] + "\">" + rh + "</reportheader><page>" +
           "<pageheader height=\"" + h[1] + "\">" + ph + "</pageheader><controls height=\"" + h[2] + "\">" +
           groups + "</controls><pagefooter height=\"" + h[3] + "\">" + pf + "</pagefooter></page>" +
           "<reportfooter height=\"" + h[4] + "\">" + rf + "</reportfooter></pdf>";
}

std::string Text(const std::string& name, int top, const std::string& constant,
                 const std::string& extra = "") {
    // The name serves both as the element tag and as the name attribute, so it has to be legal XML
    // as well as a legal component name. The left of 10 shows up as 42 in listings, after the 32
    // point margin.
    return "<" + name + " name=\"" + name + "\" type=\"textbox\" left=\"10\" top=\"" + std::to_string(top) +
           "\" width=\"200\" height=\"12\" bold=\"false\" italic=\"false\" constant=\"" + constant + "\" " +
           extra + "/>";
}

std::vector<std::string> Lines(const std::string& listing, const std::string& head) {
    return pdftest::ListingLines(listing, head);
}

}  // namespace

// The type and the orientation match in any case, and an unknown type such as b5 falls back to A4.
// Landscape swaps the sides of the named sizes, while custom keeps 612 x 1008 in the order given.
TEST(PdfPrint, PageSizesFollowTypeAndOrientation) {
    const struct {
        const char *type, *orient;
        int w, h;
    } cases[] = {{"", "", 596, 842},
                 {"A4", "landscape", 842, 596},
                 {"a3", "", 842, 1191},
                 {"A3", "LANDSCAPE", 1191, 842},
                 {"letter", "", 593, 699},
                 {"Letter", "landscape", 699, 593},
                 {"LEGAL", "LANDSCAPE", 1008, 612},
                 {"legal", "portrait", 612, 1008},
                 {"b5", "", 596, 842},
                 {"custom", "landscape", 612, 1008}};
    for (const auto& c : cases)
        EXPECT_EQ(TPDFPrint::PageSize(c.type, c.orient, 612, 1008), std::make_pair(c.w, c.h))
            << c.type << " " << c.orient;

    // The same rule through a full render: the format asks for landscape, yet the custom page
    // stays 300 wide and 400 high.
    Renderer r;
    r.Render(Format("ptype=\"custom\" customwidth=\"300\" customheight=\"400\" porient=\"landscape\"",
                    "<g>" + Text("a", 0, "x") + "</g>"));
    EXPECT_EQ(Lines(r.listing, "page"), std::vector<std::string>{"page 300x400"});
}

// Both footer orders are rendered with different footer heights, 40 for the page and 20 for the
// report, so that a swapped order shows in the position of the last band.
TEST(PdfPrint, BandsStackInsideTheMarginsAndItemsSitOnThem) {
    // Report header 50, page header 30, content 600, report footer 20, page footer 40.
    for (const bool rfFirst : {false, true}) {
        Renderer r;
        const std::string listing =
            r.Render(Format(rfFirst ? "pshowrffirst=\"True\"" : "", "<g>" + Text("c", 5, "content") + "</g>",
                            Text("rh", 0, "RH"), Text("ph", 0, "PH"), Text("pf", 0, "PF"),
                            Text("rf", 0, "RF"), "50,30,600,40,20"));
        // Each band starts one point below the end of the one before: 0 + 50 + 1 = 51, 51 + 30 + 1
        // = 82, 82 + 600 + 1 = 683. The last starts at 683 + 40 + 1 = 724 below the page footer,
        // or at 683 + 20 + 1 = 704 below the report footer.
        std::vector<int> tops;
        for (const auto& b : r.p.AOwner->FindPage("Page_1")->Bands()) tops.push_back(b->Top);
        if (!rfFirst) {
            EXPECT_EQ(tops, (std::vector<int>{0, 51, 82, 683, 724}));
        } else {
            EXPECT_EQ(tops, (std::vector<int>{0, 51, 82, 683, 704}));
        }
        // Items at 32 + band top + item top; a one-page document keeps both report bands.
        EXPECT_EQ(Lines(listing, "text"),
                  (std::vector<std::string>{
                      "text 42,32 200x12 left wrap RH ", "text 42,83 200x12 left wrap PH ",
                      "text 42,119 200x12 left wrap content ",
                      rfFirst ? "text 42,715 200x12 left wrap RF " : "text 42,715 200x12 left wrap PF ",
                      rfFirst ? "text 42,736 200x12 left wrap PF " : "text 42,756 200x12 left wrap RF "}))
            << listing;
    }
}

// The steps build on each other, since every name added, freed or written changes what the host
// accepts next. Their order must be kept.
TEST(PdfPrint, NamesAreTakenIgnoringCaseUntilFreedAndStayTakenOnceWritten) {
    pdfpack::TPRHost host;
    pdfpack::TPRPage& page = host.AddPage("Page_1", 596, 842);
    // Returns the refusal message, or "taken" when the host accepted the name. An accepted label
    // stays on the band, so a successful call also changes the state that later checks see.
    auto refused = [&](pdfpack::TPRLayoutPanel& band, const std::string& name) {
        try {
            band.Add<pdfpack::TPRLabel>(host, name);
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("taken");
    };
    // A pointer, not a reference, because the band is freed twice below and has to be pointed at
    // its successor in between.
    pdfpack::TPRLayoutPanel* band = &page.AddBand("b1");
    band->Add<pdfpack::TPRLabel>(host, "Cell_0");
    band->Add<pdfpack::TPRLabel>(host, "");  // unnamed items take no name
    band->Add<pdfpack::TPRLabel>(host, "");
    EXPECT_EQ(refused(*band, "cell_0"), "A component named cell_0 already exists");
    EXPECT_EQ(refused(*band, "b1"), "A component named b1 already exists");  // the host owns the band
    EXPECT_EQ(refused(*band, "0cell"), "'0cell' is not a valid component name");
    // The refused item gave nothing back: the first one holds its name until its band is freed.
    EXPECT_TRUE(host.HasName("CELL_0"));
    // Freeing a band releases its own name and the names of the items still on it, which is why b1
    // and CELL_0 can both be used again below.
    page.FreeBand(*band);
    EXPECT_FALSE(host.HasName("Cell_0"));
    EXPECT_FALSE(host.HasName("b1"));
    band = &page.AddBand("b1");
    EXPECT_EQ(refused(*band, "CELL_0"), "taken");
    // Written items keep their names taken after they are gone; the band's own name is free again when it is.
    page.DropPrintedItems();
    EXPECT_TRUE(host.HasName("cell_0"));
    EXPECT_EQ(refused(*band, "Cell_0"), "A component named Cell_0 already exists");
    // Cell_1 joins the band after the printed items were dropped, so it is still a live item when
    // the band is freed. Its name comes free then, while that of the written cell_0 does not.
    EXPECT_EQ(refused(*band, "Cell_1"), "taken");
    page.FreeBand(*band);
    EXPECT_FALSE(host.HasName("b1"));
    EXPECT_TRUE(host.HasName("cell_0"));
    EXPECT_FALSE(host.HasName("cell_1"));
}

// All controls go onto one band, so names used early in the test are still taken when the table of
// failures runs at the end.
TEST(PdfPrint, ControlsTakeDefaultsAndRefuseBadAttributes) {
    Renderer r;
    r.p.PDFXML = TXMLDocument::FromXML("<pdf/>");
    pdfpack::TPRLayoutPanel& band = r.Band();
    TXMLNode root = r.p.PDFXML.DocumentElement();
    // Appends the parsed element to the renderer's document and returns the node there. Attributes
    // that CreateControl writes can then be read back through the returned node.
    auto control = [&](const std::string& xml) {
        TXMLNode n = root.AppendChild(TXMLDocument::FromXML(xml).DocumentElement());
        return n;
    };
    // Defaults written into the element; size 10 when absent, 12 when 0 or less.
    TXMLNode t = control(
        "<t name=\"t1\" type=\"TEXTBOX\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" "
        "bold=\"1\" italic=\"False\" constant=\"0\"/>");
    r.p.CreateControl(band, t);
    EXPECT_EQ(t.Attribute("fontname"), "fnArial");
    EXPECT_EQ(t.Attribute("fontsize"), "10");
    EXPECT_EQ(t.Attribute("fontcolor"), "clBlack");
    EXPECT_EQ(t.Attribute("linecolor"), "clBlack");
    EXPECT_EQ(t.Attribute("titlecolor"), "clBlack");
    // Casting to a reference throws std::bad_cast on a mismatch, so the cast itself checks which
    // kind of item was created.
    const auto& text = dynamic_cast<const pdfpack::TPRText&>(*band.Items().back());
    EXPECT_EQ(text.Font.Size, 10);
    EXPECT_EQ(text.Font.Style, fsBold);
    EXPECT_EQ(text.Text, "0");  // a text item keeps a zero
    // A size of 0 is present but not positive and becomes 12, unlike the absent size above, which
    // becomes 10. The type memo is rewritten to textbox in the element.
    TXMLNode m = control(
        "<m name=\"m1\" type=\"memo\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" bold=\"0\" "
        "italic=\"true\" fontsize=\"0\" fontname=\"Courier\" al=\"center\" constant=\".00\"/>");
    r.p.CreateControl(band, m);
    EXPECT_EQ(m.Attribute("type"), "textbox");
    const auto& label = dynamic_cast<const pdfpack::TPRLabel&>(*band.Items().back());
    EXPECT_EQ(label.Font.Size, 12);
    EXPECT_EQ(label.Font.Name, "Arial");  // an unknown face keeps the item's font
    EXPECT_EQ(label.Caption, "");         // zero suppression of labels
    EXPECT_EQ(label.Alignment, TTextAlign::Center);
    // "Memo" with a capital draws nothing.
    const size_t before = band.Items().size();
    r.p.CreateControl(
        band, control("<x name=\"m2\" type=\"Memo\" left=\"1\" top=\"1\" width=\"1\" height=\"1\"/>"));
    EXPECT_EQ(band.Items().size(), before);
    // A bordered label: the frame is one wider, the label moves down one point.
    r.p.CreateControl(band, control("<b name=\"b1\" type=\"textbox\" left=\"100\" top=\"50\" width=\"80\" "
                                    "height=\"12\" bold=\"0\" italic=\"0\" al=\"right\" border=\"TRUE\" "
                                    "linecolor=\"$FF0000\"/>"));
    // The frame is added after its label, so the label is the last item but one. The frame keeps
    // the designed top of 50 and the label sits at 51.
    const auto& framed = *band.Items()[band.Items().size() - 2];
    const auto& frame = dynamic_cast<const pdfpack::TPRRect&>(*band.Items().back());
    EXPECT_EQ(std::make_pair(frame.Left, frame.Top), std::make_pair(100, 50));
    EXPECT_EQ(frame.Width, 81);
    // Colour numbers are read as blue, green, red from the highest byte down, so $FF0000 is blue
    // and not red.
    EXPECT_EQ(frame.LineColor, clBlue);
    EXPECT_EQ(std::make_pair(framed.Left, framed.Top), std::make_pair(100, 51));
    // Boxes: width thick - 1, names with page and band, images raised by five points.
    r.p.CreateControl(band,
                      control("<x name=\"bx\" type=\"box\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" "
                              "thick=\"3\" linestyle=\"1\"/>"));
    const auto& box = dynamic_cast<const pdfpack::TPRRect&>(*band.Items().back());
    // A box is named by its own name, then 1, then the band name. Two boxes of the same name on
    // one band therefore collide, as the table below checks.
    EXPECT_EQ(box.Name(), "bx1Page_1_pnl_2");
    EXPECT_EQ(box.LineWidth, 2);
    EXPECT_EQ(box.LineStyle, TPenStyle::Dash);
    r.p.CreateControl(
        band, control("<x name=\"im\" type=\"image\" left=\"1\" top=\"20\" width=\"3\" height=\"4\"/>"));
    EXPECT_EQ(band.Items().back()->Name(), "imPage_1_pnl_2");
    EXPECT_EQ(band.Items().back()->Top, 15);

    // The rows for t1 and bx fail because those items were created above. The box without a name
    // becomes 1Page_1_pnl_2, which is refused because it starts with a digit.
    const struct {
        const char* xml;
        const char* error;
    } failures[] = {
        {"<x name=\"e1\" type=\"textbox\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" bold=\"0\" "
         "italic=\"0\" "
         "fontcolor=\"clNoSuch\"/>",
         "'clNoSuch' is not a valid integer value"},
        {"<x name=\"e2\" type=\"textbox\" left=\"1\" top=\"2.5\" width=\"3\" height=\"4\" bold=\"0\" "
         "italic=\"0\"/>",
         "'2.5' is not a valid integer value"},
        {"<x name=\"e3\" type=\"textbox\" left=\"\" top=\"2\" width=\"3\" height=\"4\" bold=\"0\" "
         "italic=\"0\"/>",
         "'' is not a valid integer value"},
        {"<x name=\"e4\" type=\"textbox\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" italic=\"0\"/>",
         "'' is not a valid boolean value"},
        {"<x name=\"e5\" type=\"textbox\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" bold=\"yes\" "
         "italic=\"0\"/>",
         "'yes' is not a valid boolean value"},
        {"<x name=\"t1\" type=\"textbox\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" bold=\"0\" "
         "italic=\"0\"/>",
         "A component named t1 already exists"},
        {"<x name=\"9a\" type=\"textbox\" left=\"1\" top=\"2\" width=\"3\" height=\"4\" bold=\"0\" "
         "italic=\"0\"/>",
         "'9a' is not a valid component name"},
        {"<x name=\"bx\" type=\"box\" left=\"1\" top=\"2\" width=\"3\" height=\"4\"/>",
         "A component named bx1Page_1_pnl_2 already exists"},
        {"<x name=\"\" type=\"box\" left=\"1\" top=\"2\" width=\"3\" height=\"4\"/>",
         "'1Page_1_pnl_2' is not a valid component name"},
        {"<x name=\"g\" type=\"grid\" left=\"1\" top=\"2\" rows=\"2\" cols=\"1\" colnames=\"a,\" "
         "colwidths=\"50\" rowheight=\"10\"/>",
         "'' is not a valid integer value"},
        {"<x name=\"g2\" type=\"grid\" left=\"1\" top=\"2\" rows=\"2\" cols=\"2\" colnames=\"a,\" "
         "colwidths=\"50,\" rowheight=\"10\"/>",
         "The grid g2 names fewer columns than 2"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(r.Fails([&] { r.p.CreateControl(band, control(f.xml)); }), f.error) << f.xml;
}

// Names that match no known font, such as Wingdings, fall back to the sans face.
TEST(PdfPrint, FontNamesMapToTheBundledFaces) {
    const struct {
        const char *name, *family;
    } cases[] = {{"Arial", "Liberation Sans"},        {"fnArial", "Liberation Sans"},
                 {"Times Roman", "Liberation Serif"}, {"fnTimesRoman", "Liberation Serif"},
                 {"Courier New", "Liberation Mono"},  {"fnFixedWidth", "Liberation Mono"},
                 {"arial", "Liberation Sans"},        {"Wingdings", "Liberation Sans"}};
    for (const auto& c : cases) EXPECT_EQ(CanvasFontFamily(c.name), c.family) << c.name;
    // Metric-compatible faces: the fixed-width font gives every character the same width.
    auto canvas = NewPngCanvas((std::string(testing::TempDir()) + "/fonts-"), 72);
    // Text can be measured as soon as a font is set, with no page begun. At 10 points, four
    // characters of 0.6 em are 4 x 0.6 x 10 = 24 points wide.
    canvas->SetFont({"fnFixedWidth", 10});
    EXPECT_NEAR(canvas->TextWidthPt("iiii"), canvas->TextWidthPt("MMMM"), 0.01);
    EXPECT_NEAR(canvas->TextWidthPt("MMMM"), 24.0, 0.1);  // 0.6 em a character
    canvas->SetFont({"Arial", 10});
    EXPECT_LT(canvas->TextWidthPt("iiii"), canvas->TextWidthPt("MMMM"));
}

// Column names match in any case but source names do not: QTY finds the total of orders, while the
// source Orders finds nothing.
TEST(PdfPrint, LookupsOverResultLines) {
    Renderer r;
    // A reference to the renderer's own list, so lines added later in the test are seen by the
    // next look-up.
    TStringList& lines = *r.p.FromSQLResultSet;
    // A line holds the source, a flag and then name__value pairs between $$ marks. Empty values
    // add nothing to a total: qty in orders is 5 + 7 = 12 and price is 2.5 + 1 = 3.5.
    lines.Add("orders,T,$$qty__5$$price__2.5$$$$");
    lines.Add("orders,F,$$qty__$$price__$$$$");
    lines.Add("orders,T,$$qty__7$$price__1$$$$");
    lines.Add("totals,net__100$$$$");
    lines.Add(",T,$$qty__4$$$$");
    // The column name of 600 characters pushes late far to the right, so a look-up that cut lines
    // at a shorter fixed length would miss it.
    const std::string longLine = "wide,T,$$" + std::string(600, 'x') + "__1$$late__9$$$$";
    lines.Add(longLine);
    const struct {
        const char *column, *source, *total;
    } totals[] = {{"qty", "orders", "12"},    {"QTY", "orders", "12"}, {"qty", "Orders", ""},
                  {"price", "orders", "3.5"}, {"qty", "", "4"},        {"late", "wide", "9"}};
    for (const auto& t : totals) EXPECT_EQ(r.p.GetColumnTotal(t.column, t.source), t.total) << t.column;
    // Without a source the first line that has the column answers, here 2.5 from the first orders
    // line and not the total.
    EXPECT_EQ(r.p.GetSQLValue("price"), "2.5");
    EXPECT_EQ(r.p.GetSQLValue("net"), "100");
    EXPECT_EQ(r.p.GetSQLValue("nosuch"), "");
    EXPECT_EQ(r.p.GetSQLValueOfSource("late", "wide"), "9");  // lines are read whole
    // An empty source gives no value here, although GetColumnTotal above accepts it and totals the
    // line whose source is empty.
    EXPECT_EQ(r.p.GetSQLValueOfSource("qty", ""), "");
    // Added under a source of its own, so the text abc breaks the total of bad but not the {#qty}
    // tag below, which totals the line with the empty source and gives 4.
    lines.Add("bad,T,$$qty__abc$$$$");
    EXPECT_EQ(r.Fails([&] { r.p.GetColumnTotal("qty", "bad"); }),
              "'abc' is not a valid floating point value");

    const struct {
        const char *in, *out;
    } tags[] = {{"plain", "plain "},
                {"Total {#qty}", "Total 4 "},
                {"{net} and {net}", "100 and 100 "},
                {"open { only", "open { only "},
                {"{ docno }/{pageno}/{PAGES}", "D1/3/5 "}};
    r.st.Put("docno", 1, "D1");
    // No render has run, so the counters behind {pageno} and {pages} are set by hand. Tag names
    // are trimmed and match in any case, an unclosed brace stays as text, and each result ends in
    // one added space.
    r.p.pgcount = 3;
    r.p.tot_page = 5;
    for (const auto& t : tags) {
        std::string s = t.in;
        r.p.ReplaceFieldTags(s);
        EXPECT_EQ(s, t.out) << t.in;
    }
    const struct {
        const char* text;
        bool digits;
    } digits[] = {{" 0042 ", true}, {"12.5", false}, {"", true}, {"1,000", false}};
    // Surrounding blanks are ignored and empty text counts as digits, so a caller that needs a
    // number has to check for empty text itself.
    for (const auto& d : digits) EXPECT_EQ(TPDFPrint::IsDigitsOnly(d.text), d.digits) << d.text;
}

// A pair of quotes around a tag is absorbed, so the quoted and the bare tag give the same literal,
// with inner quotes doubled. A lone opening quote is kept as text, and an unknown field becomes an
// empty literal.
TEST(PdfPrint, SqlTagsBecomeOneQuotedLiteral) {
    Renderer r;
    r.st.Put("docno", 1, "O'Brien");
    r.st.Put("amount", 1, "12.5");
    const struct {
        const char *sql, *out;
    } cases[] = {
        {"select 1 where a = '{docno}'", "select 1 where a = 'O''Brien'"},
        {"select 1 where a = {docno}", "select 1 where a = 'O''Brien'"},
        {"select 1 where a = '{ docno }' and b = {amount}", "select 1 where a = 'O''Brien' and b = '12.5'"},
        {"select 1 where a = '{nosuch}'", "select 1 where a = ''"},
        {"where a = '{docno}", "where a = ''O''Brien'"},
        {"no tags {", "no tags {"}};
    for (const auto& c : cases) EXPECT_EQ(r.p.ReplaceSQLFieldTags(c.sql), c.out) << c.sql;
    // The same field took 12.5 just above. The check is that an error is raised, whatever its
    // message says.
    r.st.Put("amount", 1, "1 or 1=1");
    EXPECT_NE(r.Fails([&] { r.p.ReplaceSQLFieldTags("select 1 where b = {amount}"); }), "");
}

// One group covers the binding cases in a single pass, and the expected list follows the order of
// its child elements.
TEST(PdfPrint, BindingShowsFieldsTotalsAndPageCounters) {
    Renderer r;
    r.st.Put("amount", 1, "1234567");
    r.st.Put("docno", 1, "a<br><br>b<br>c");
    r.p.FromSQLResultSet->Add("items,T,$$qty__5$$code__O''K$$$$");
    r.p.FromSQLResultSet->Add("items,T,$$qty__2$$$$");
    r.p.FromSQLResultSet->Add("p_2items,T,$$qty__8$$$$");
    // The applycomma flag takes effect as "true" but not as "True", so a2 shows plain digits. The
    // source p_02items finds the stored p_2items, and p_2Fields reads the record field instead of
    // a result line.
    r.p.PDFXML = TXMLDocument::FromXML(
        "<g>" + Text("a1", 0, "", "field=\"amount\" applycomma=\"true\"") +
        Text("a2", 20, "", "field=\"amount\" applycomma=\"True\"") +
        "<m name=\"m\" type=\"memo\" field=\"docno\"/>" +
        Text("t", 90, "", "field=\"#qty\" sourcesql=\"items\"") + Text("c", 110, "", "field=\"code\"") +
        Text("p", 130, "", "field=\"qty\" sourcesql=\"p_02items\"") +
        Text("f", 130, "", "field=\"amount\" sourcesql=\"p_2Fields\"") +
        Text("n", 150, "designed", "field=\"nosuch\"") + Text("pg", 170, "", "field=\"pageno\"") +
        Text("d", 190, "1000", "applycomma=\"true\"") +
        "<b name=\"b\" type=\"box\" constant=\"{pageno}\"/></g>");
    // BindControlValues works on the children of node4, so it has to be set before the call.
    r.p.node4 = r.p.PDFXML.DocumentElement();
    r.p.pgcount = 0;  // content binds before its group's first page exists
    // Set explicitly because the grouping of digits depends on it: 1234567 becomes 12,34,567 when
    // false and 1,234,567 when true.
    r.s.gf().Millions = false;
    r.p.BindControlValues();
    std::vector<std::string> shown;
    for (const TXMLNode& c : r.p.node4.ChildElements()) shown.push_back(c.Attribute("constant"));
    // A double break becomes a carriage return and line feed, a single one a carriage return. The
    // total of qty is 5 + 2 = 7, quotes vanish from code, a missing field keeps the designed text,
    // and the box constant is left untouched.
    EXPECT_EQ(shown, (std::vector<std::string>{"12,34,567 ", "1234567 ", "a\r\nb\rc ", "7 ", "OK ", "8 ",
                                               "1234567 ", "designed ", "0 ", "1,000 ", "{pageno}"}));
    r.s.gf().Millions = true;
    EXPECT_EQ(r.s.gf().InsertCommas("1234567"), "1,234,567");
}

TEST(PdfPrint, ReportBandsOnlyOnFirstAndLastPage) {
    for (const bool rfFirst : {false, true}) {
        Renderer r;
        std::string groups;
        // Each group starts a page of its own, although all three short texts would fit on one.
        // That gives a first, a middle and a last page to compare.
        for (int g = 1; g <= 3; ++g)
            groups += "<g" + std::to_string(g) + ">" + Text("c", 0, "group " + std::to_string(g)) + "</g" +
                      std::to_string(g) + ">";
        const std::string listing = r.Render(
            Format(rfFirst ? "pshowrffirst=\"true\"" : "pshowrffirst=\"false\"", groups,
                   Text("rh", 0, "Report head"), Text("ph", 0, "Page {pageno} of {pages}"),
                   Text("pf", 0, "", "field=\"pageno\""),
                   Text("rf", 0, "Report foot") + "<g name=\"g\" type=\"grid\" left=\"0\" top=\"0\"/>",
                   "40,20,700,20,20"));
        std::vector<std::string> pages;
        // Every page line opens a new entry and text lines append to the latest one, so a page
        // line must come first. The offset of 5 skips the length of "wrap ".
        for (const std::string& l : SplitString(listing, "\n")) {
            if (StartsStr("page", l)) pages.emplace_back();
            if (StartsStr("text", l)) pages.back() += l.substr(l.find("wrap ") + 5) + "|";
        }
        ASSERT_EQ(pages.size(), 3u) << listing;
        // The report header on page 1 only, the report footer on page 3 only; the page footer binds the
        // page number of its own page.
        EXPECT_EQ(pages[0], "Report head |Page 1 of 3 |group 1 |1 |");
        EXPECT_EQ(pages[1], "Page 2 of 3 |group 2 |2 |");
        EXPECT_EQ(pages[2], rfFirst ? "Page 3 of 3 |group 3 |Report foot |3 |"
                                    : "Page 3 of 3 |group 3 |3 |Report foot |");
        // The stored text stays in cc.
        TXMLNode ph = r.p.PDFXML.DocumentElement().FindNode("page").FindNode("pageheader").FirstChild();
        // Keeping the tagged text apart lets it be filled in anew for each page. The constant
        // holds the result for the page bound last, here page 3.
        EXPECT_EQ(ph.Attribute("cc"), "Page {pageno} of {pages}");
        EXPECT_EQ(ph.Attribute("constant"), "Page 3 of 3 ");
        // With report footer first it sits directly under the content band.
        const auto* last = r.p.AOwner->FindPage("Page_3");
        // The content is band 2, so the footers are 3 and 4 in whichever order the format asks
        // for. The single item is the label: the grid in the report footer draws nothing.
        EXPECT_EQ(last->FindBand("Page_3_pnl_" + std::string(rfFirst ? "3" : "4"))->Items().size(), 1u);
        // A middle page has just the page header, the content and the page footer.
        EXPECT_EQ(r.p.AOwner->FindPage("Page_2")->Bands().size(), 3u);
    }
}

// The element at top 690 is written first but drawn second, so items are placed by their top and
// not by their order in the file. At 690 it would run past the content height of 700.
TEST(PdfPrint, ContentThatDoesNotFitMovesToANewPage) {
    Renderer r;
    const std::string listing = r.Render(
        Format("", "<g>" + Text("b", 690, "second", "height=\"20\"") + Text("a", 10, "first") + "</g>"));
    EXPECT_EQ(Lines(listing, "page").size(), 2u);
    // The content top is 40 + 1 + 20 + 1 = 62. It stays there on page 2, so the second text lands
    // at 32 + 62 = 94.
    EXPECT_EQ(r.p.tot_page, 2);
    // Content band at 32 + 62: the first at its top 10, the second at the top of page 2.
    EXPECT_EQ(Lines(listing, "text"), (std::vector<std::string>{"text 42,104 200x12 left wrap first ",
                                                                "text 42,94 200x12 left wrap second "}));
}

// The faults sit in different places, from the root element to a single control, so the errors
// arise at different stages of the render.
TEST(PdfPrint, AFailedRenderLeavesNoFile) {
    const struct {
        const char* what;
        std::string xml;
        std::string error;
    } cases[] = {
        {"band height", Format("", "<g>" + Text("a", 0, "x") + "</g>", "", "", "", "", "40,abc,700,20,20"),
         "'abc' is not a valid integer value"},
        {"missing band", "<pdf><reportheader height=\"1\"/><reportfooter height=\"1\"/><page/></pdf>",
         "The print format has no controls element"},
        {"pshowrffirst", Format("pshowrffirst=\"\"", ""), "'' is not a valid boolean value"},
        {"root height", Format("height=\"x\"", ""), "'x' is not a valid integer value"},
        {"control", Format("", "<g>" + Text("a", 0, "x", "fontsize=\"big\"") + "</g>"),
         "'big' is not a valid integer value"},
    };
    for (const auto& c : cases) {
        Renderer r;
        r.p.PDFXML = TXMLDocument::FromXML(c.xml);
        r.p.PDFFileName = r.s.dir / "out.pdf";
        EXPECT_EQ(r.Fails([&] { r.p.CreatePDF(); }), c.error) << c.what;
        // The pattern ends in a star so that a work file with something after .pdf is found as
        // well as the target.
        EXPECT_EQ(ListFiles(r.s.dir.path().string(), "*.pdf*"), std::vector<std::string>{}) << c.what;
    }
    // A canvas that fails while the document is written: neither the target nor the work file stays.
    struct FailingPdf : TRecordingCanvas {
        // Wraps a real PDF canvas but passes on just the page starts. The drawing calls go to the
        // recording base class, and Finish throws in place of completing the document.
        explicit FailingPdf(std::string path) : pdf(NewPdfCanvas(path)) {}
        void NewPage(double w, double h) override { pdf->NewPage(w, h); }
        void Finish() override { throw EInOutError("disk full"); }
        std::unique_ptr<TCanvas> pdf;
    };
    Renderer r;
    r.p.PDFXML = TXMLDocument::FromXML(Format("", "<g>" + Text("a", 0, "x") + "</g>"));
    r.p.PDFFileName = r.s.dir / "out.pdf";
    // The factory receives the path that CreatePDF chose, so the failing canvas works on the same
    // file that the render has to clean up.
    r.p.NewCanvas = [](const std::string& path) { return std::make_unique<FailingPdf>(path); };
    EXPECT_EQ(r.Fails([&] { r.p.CreatePDF(); }), "disk full");
    EXPECT_EQ(ListFiles(r.s.dir.path().string(), "*.pdf*"), std::vector<std::string>{});
}

TEST(PdfPrint, PdfAndPngCanvasesDrawTextAndPictures) {
    // The process id keeps test processes that run at the same time out of each other's files.
    const std::string dir = std::string(testing::TempDir()) + "/pdfcanvas-" + std::to_string(::getpid());
    ForceDirectories(dir);
    const std::string jpeg = dir + "/red.jpg";
    WriteFileBytes(jpeg, pdftest::SolidJpeg(40, 30, 255, 0, 0));
    auto picture = TPicture::LoadFromFile(jpeg);
    EXPECT_EQ(picture->Kind, TPictureKind::Jpeg);
    EXPECT_EQ(std::make_pair(picture->Width, picture->Height), std::make_pair(40, 30));
    // The same drawing goes to both canvases. The PDF is then checked with text and image tools,
    // the PNG pages by single pixels.
    for (const bool pdf : {true, false}) {
        auto canvas = pdf ? NewPdfCanvas(dir + "/c.pdf") : NewPngCanvas(dir + "/c-", 72);
        canvas->NewPage(200, 100);
        canvas->SetFont({"Arial", 12, fsBold, clBlack});
        canvas->TextRect(10, 10, 100, 40, "Hello Ωmega wraps here", TTextAlign::Left, true);
        canvas->Picture(120, 10, 40, 30, picture);
        canvas->Rectangle(10, 60, 50, 20, clBlue, 2, TPenStyle::Dash);
        canvas->NewPage(100, 50);
        canvas->Label(0, 0, 100, 12, "Second\r\npage", TTextAlign::Right);
        canvas->Finish();
    }
    EXPECT_EQ(pdftest::InfoField(pdftest::PdfInfo(dir + "/c.pdf"), "Pages"), "2");
    const std::string text = pdftest::PdfText(dir + "/c.pdf");
    EXPECT_NE(text.find("Ωmega"), std::string::npos) << text;
    // The line break inside a label comes out as one space.
    EXPECT_NE(text.find("Second page"), std::string::npos) << text;
    // The listed kind and the size of 40 x 30 show that the JPEG went into the document as JPEG
    // data in its own dimensions.
    const std::string images = pdftest::Capture("pdfimages -list " + pdftest::Quoted(dir + "/c.pdf"));
    EXPECT_NE(images.find("jpeg"), std::string::npos) << images;
    EXPECT_NE(images.find("   40    30 "), std::string::npos) << images;
    // At 72 dots per inch a pixel is a point, and (140, 25) is the middle of the picture at 120,10
    // sized 40 x 30. The limits are loose because JPEG does not keep colours exactly.
    const pdftest::Rgb red = pdftest::PngPixel(dir + "/c-1.png", 140, 25);
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.g, 60);
    // The corner where the dashed outline starts is probed, since a point further along could fall
    // into a gap.
    const pdftest::Rgb blue = pdftest::PngPixel(dir + "/c-1.png", 10, 60);
    EXPECT_GT(blue.b, 150);
    EXPECT_LT(blue.r, 100);
    EXPECT_EQ(TPicture::LoadFromFile(dir + "/c-2.png")->Width, 100);
}

// The files are built byte by byte, so that every header field and each expected pixel can be
// checked against the lines here.
TEST(PdfPrint, BitmapsAndIconsDecode) {
    // A 2 x 2 24-bit bitmap, bottom-up: blue, green / red, white.
    auto le = [](uint32_t v, int n) {
        std::string s;
        // Lowest byte first. Bytes past the fourth are written as zero, because shifting a 32-bit
        // value by 32 or more is undefined and le(0, 8) asks for eight.
        for (int i = 0; i < n; ++i) s += static_cast<char>(i < 4 ? (v >> (8 * i)) & 0xFF : 0);
        return s;
    };
    // Builds the 40-byte bitmap header, then the palette and the pixels. The number of colours
    // follows from the palette at four bytes an entry, so an empty palette gives 0.
    auto dib = [&](int w, int h, int bpp, const std::string& palette, const std::string& bits) {
        return le(40, 4) + le(w, 4) + le(h, 4) + le(1, 2) + le(bpp, 2) + le(0, 4) + le(bits.size(), 4) +
               le(0, 8) + le(palette.size() / 4, 4) + le(0, 4) + palette + bits;
    };
    // Rows are padded to a multiple of four bytes: 2 pixels x 3 bytes = 6, plus 2. The lengths are
    // given explicitly because the literals contain zero bytes that would otherwise end them.
    const std::string rows24 = std::string("\xFF\0\0\0\xFF\0", 6) + std::string(2, '\0') +     // blue, green
                               std::string("\0\0\xFF\xFF\xFF\xFF", 6) + std::string(2, '\0');  // red, white
    const std::string info = dib(2, 2, 24, "", rows24);
    // The pixels start at 54, after the 14-byte file header and the 40-byte bitmap header.
    const std::string bmp = "BM" + le(14 + info.size(), 4) + le(0, 4) + le(54, 4) + info;
    auto p = TPicture::LoadFromBytes(bmp);
    // The lower row is stored first, so red and white, stored last, lead the decoded pixels. The
    // top byte of each pixel is its opacity.
    EXPECT_EQ(p->Pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFFFFFFFFu, 0xFF0000FFu, 0xFF00FF00u}));
    // A 4-bit palette bitmap, top-down.
    const std::string pal = le(0x000000, 4) + le(0x00FF00, 4);
    // A negative height marks rows stored from the top down. Two pixels share a byte with the high
    // half first, so 0x10 means entry 1, green, then entry 0, black.
    const std::string info4 = dib(2, -1, 4, pal, std::string("\x10\0\0\0", 4));
    auto p4 =
        TPicture::LoadFromBytes("BM" + le(14 + info4.size(), 4) + le(0, 4) + le(14 + 40 + 8, 4) + info4);
    EXPECT_EQ(p4->Pixels, (std::vector<uint32_t>{0xFF00FF00u, 0xFF000000u}));
    // An icon with a 24-bit frame (height doubled, AND mask hides the second pixel of each row).
    const std::string mask = std::string("\x40\0\0\0", 4) + std::string("\x40\0\0\0", 4);
    // The height of 4 counts two colour rows and two mask rows. The set bit in 0x40 is the second
    // from the left and hides the second pixel.
    const std::string frame = dib(2, 4, 24, "", rows24 + mask);
    // The frame starts at 22, after a 6-byte header and one 16-byte directory entry.
    const std::string ico = le(0, 2) + le(1, 2) + le(1, 2) + std::string("\x02\x02\0\0", 4) + le(1, 2) +
                            le(24, 2) + le(frame.size(), 4) + le(22, 4) + frame;
    auto pi = TPicture::LoadFromBytes(ico);
    EXPECT_EQ(pi->Kind, TPictureKind::Ico);
    // Hidden pixels become 0 altogether, losing their colour along with their opacity.
    EXPECT_EQ(pi->Pixels, (std::vector<uint32_t>{0xFFFF0000u, 0u, 0xFF0000FFu, 0u}));
    // The bitmap cut at 60 bytes has whole headers but 6 of its 16 pixel bytes. The others are a
    // bare signature, a JPEG start followed by junk, and plain text.
    for (const std::string& bad :
         {std::string("BM"), bmp.substr(0, 60), std::string("\xFF\xD8\xFF\xE0 junk"), std::string("hello")})
        EXPECT_THROW(TPicture::LoadFromBytes(bad), EInvalidGraphic);
}
