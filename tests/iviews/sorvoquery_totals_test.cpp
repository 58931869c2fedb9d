// Totals, headings, parameters, pivot columns and the server-side XML road of the iview query engine on
// scripted datasets: break detection and the lines it writes, running totals, grouped lines, page marks,
// the number texts of footers and grand totals, captions, the dynamic-marker rule, and the SQL and merged
// document of the XML road for the dialects that cannot run here.
#include <gtest/gtest.h>

#include "iviews/FixedDecimal.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/iviews/IviewTotalsSupport.h"
#include "tests/iviews/QueryTestSupport.h"

using namespace platform;
using ivq::FakeSession;
using ivtot::Lines;

namespace {

// The type defaults to text, so calls spell out a type just for number columns such as amount.
db::Column Col(const std::string& name, TFieldType type = TFieldType::ftString) {
    db::Column c;
    c.name = name;
    c.type = type;
    return c;
}

// Every statement the session sends answers with these rows.
void Answer(FakeSession& s, std::vector<db::Column> cols,
            std::vector<std::vector<std::optional<std::string>>> rows) {
    // The handler captures cols and rows by value, so it stays usable after Answer has returned
    // and its arguments are gone. It ignores the SQL and the parameters and builds a new result on
    // each call, so a second statement starts again at the first row.
    s.fake->onQuery = [cols, rows](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
        return xdstest::Rows(cols, rows);
    };
}

// The rows must stay sorted by region and then city, because a break is a difference between
// neighbouring rows. The sums to expect are A 30, B 5 and C 3 by city, N 35 and S 3 by region, and
// 38 in all.
const std::vector<std::vector<std::optional<std::string>>> kRegionCityRows = {
    {"N", "A", "10"}, {"N", "A", "20"}, {"N", "B", "5"}, {"S", "C", "1"}, {"S", "C", "2"}};

// Region is the outer level, with number 0, and city the inner one, with number 1. The extra
// attributes reach the city level alone, so what a test changes through them shows on the city
// lines while the region lines serve as the unchanged comparison.
std::string RegionCityIview(const std::string& cityAttributes) {
    return ivq::IviewXml("rep", "<a51>-1</a51><a11>true</a11>",
                         ivq::SqlNode("sql1", "q1", "ReportSql", "select region, city, amount from t") +
                             ivq::QueryCol("q1", "region", "Character") +
                             ivq::QueryCol("q1", "city", "Character") +
                             ivq::QueryCol("q1", "amount", "Numeric", 2, 100, "<a8>True</a8>") +
                             ivtot::Subtotal("st1", "region", 0, "{region}", "Total {region}") +
                             ivtot::Subtotal("st2", "city", 1, "{city}", "Total of {city}", cityAttributes));
}

// Returns one text per grid line: a letter for the kind of line (H header, D data, F footer, G
// grand total) and then three column texts joined by bars. The grid is local, and the result holds
// strings of its own, so it outlives the grid. An expectation that fails in here is recorded
// against the calling test and the helper goes on.
std::vector<std::string> RunRegionCity(const std::string& cityAttributes) {
    FakeSession s;
    Answer(s, {Col("region"), Col("city"), Col("amount", TFieldType::ftFloat)}, kRegionCityRows);
    auto q = ivq::OpenedQuery(*s.provider, RegionCityIview(cityAttributes));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    EXPECT_TRUE(q->ExecuteQuery());
    return Lines(grid, 3);
}

TEST(SubtotalBreaks, AnOuterChangeClosesTheInnerLevelsFirst) {
    // The first row never breaks; a city change closes the city; a region change closes city and region;
    // the end of data closes both; captions show the closing group's last row and the new group's first.
    const std::vector<std::string> want{
        "H|N||",
        "H||A|",
        "D|N|A|10.00",
        "D|N|A|20.00",
        "F||Total of  A |30.00",
        "H||B|",
        "D|N|B|5.00",
        "F||Total of  B |5.00",
        "F|Total  N ||35.00",
        "H|S||",
        "H||C|",
        "D|S|C|1.00",
        "D|S|C|2.00",
        "F||Total of  C |3.00",
        "F|Total  S ||3.00",
        "G|Grand Total||38.00",
    };
    EXPECT_EQ(RunRegionCity(""), want);
}

// With the attribute set on the city level, its sum moves to the H line and its F line disappears,
// caption included. The 30.00 of A stands above the rows it adds up, although it is known only
// after they have been read. The region level has no such attribute and keeps its footer.
TEST(SubtotalBreaks, TotalsOnTopStandOnTheHeaderLine) {
    const std::vector<std::string> want{
        "H|N||",
        "H||A|30.00",
        "D|N|A|10.00",
        "D|N|A|20.00",
        "H||B|5.00",
        "D|N|B|5.00",
        "F|Total  N ||35.00",
        "H|S||",
        "H||C|3.00",
        "D|S|C|1.00",
        "D|S|C|2.00",
        "F|Total  S ||3.00",
        "G|Grand Total||38.00",
    };
    EXPECT_EQ(RunRegionCity(" totalontop=\"True\""), want);
}

// Checks two things: no line carries the city footer caption, and the grand total is still 38.00,
// so switching a level off does not take its rows out of the sum. The region footer does not match
// the searched text, because it reads Total followed by blanks and the region.
TEST(SubtotalBreaks, ASwitchedOffLevelWritesNoLines) {
    const std::vector<std::string> lines = RunRegionCity(" active=\"F\"");
    for (const std::string& l : lines) EXPECT_FALSE(ContainsStr(l, "Total of")) << l;
    EXPECT_EQ(lines.back(), "G|Grand Total||38.00");
}

// The second level names a column that neither the dataset nor the iview has. The run must end in
// an exception that names the column, not go on with the first level alone.
TEST(SubtotalBreaks, AnUnknownBlockedColumnFailsTheRun) {
    FakeSession s;
    Answer(s, {Col("region"), Col("amount", TFieldType::ftFloat)}, {{"N", "1"}, {"S", "2"}});
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml(
            "rep", "<a51>-1</a51>",
            ivq::SqlNode("sql1", "q1", "ReportSql", "select region, amount from t") +
                ivq::QueryCol("q1", "region", "Character") + ivq::QueryCol("q1", "amount", "Numeric") +
                ivtot::Subtotal("st1", "region", 0, "", "x") + ivtot::Subtotal("st2", "nosuch", 1, "", "y")));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    try {
        q->ExecuteQuery();
        // ADD_FAILURE records a failure without leaving the test, so a run that does not throw is
        // reported here instead of passing unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        // The message is compared as a whole, including the two blanks before the name.
        EXPECT_EQ(std::string(e.what()), "Invalid Column Name :  nosuch");
    }
}

// The dataset repeats the plain amount in run and keep, and the writer turns both into running
// sums. run goes 10, 30, 60 and starts again at 5 when the region changes. keep has the heading
// qop_sno and carries on across the break: 60 + 5 = 65. The level has empty captions and leaves no
// header or footer line.
TEST(RunningTotals, RestartAtABreakUnlessHeadedAsSerial) {
    FakeSession s;
    Answer(s,
           {Col("region"), Col("amount", TFieldType::ftFloat), Col("run", TFieldType::ftFloat),
            Col("keep", TFieldType::ftFloat)},
           {{"N", "10", "10", "10"}, {"N", "20", "20", "20"}, {"N", "30", "30", "30"}, {"S", "5", "5", "5"}});
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "<a51>-1</a51>",
                      ivq::SqlNode("sql1", "q1", "ReportSql", "select region, amount, run, keep from t") +
                          ivq::QueryCol("q1", "region", "Character") +
                          ivq::QueryCol("q1", "amount", "Numeric") +
                          ivq::QueryCol("q1", "run", "Numeric", 0, 100, "<a7>True</a7>") +
                          "<keep cat=\"querycol\"><a1>q1</a1><a2>keep</a2><a3>qop_sno</a3><a4>Numeric</a4>"
                          "<a5>0</a5><a17>100</a17><a7>True</a7></keep>" +
                          ivtot::Subtotal("st1", "region", 0, "", "")));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    q->ExecuteQuery();
    const std::vector<std::string> want{"D|N|10|10|10", "D|N|20|30|30", "D|N|30|60|60", "D|S|5|5|65"};
    EXPECT_EQ(Lines(grid, 4), want);
    // The parser still holds the sums after the run. The level variable has what was added since
    // the last break, the 5 of region S, and the overall one has 10 + 20 + 30 + 5 = 65.
    EXPECT_EQ(q->parser->GetVarValue("Tot1amount"), "5");
    EXPECT_EQ(q->parser->GetVarValue("Totamount"), "65");
}

// The three neighbouring rows of customer A become one line with 1.25 + 2.5 + 0.0001 = 3.7501. Its
// note is first: the empty text before it does not count and second comes too late. The dataset
// gives 0 for sno, and the writer replaces it with the number of the folded line, 1 for A and 2
// for B.
TEST(GroupedReports, ConsecutiveRowsFoldIntoOneLine) {
    FakeSession s;
    Answer(s,
           {Col("customer"), Col("note"), Col("qty", TFieldType::ftFloat), Col("sno", TFieldType::ftFloat)},
           {{"A", "", "1.25", "0"},
            {"A", "first", "2.5", "0"},
            {"A", "second", "0.00005", "0"},
            {"B", "x", "4", "0"}});
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "<a51>-1</a51><a7>customer</a7>",
                      ivq::SqlNode("sql1", "q1", "ReportSql", "select customer, note, qty, sno from t") +
                          ivq::QueryCol("q1", "customer", "Character") +
                          ivq::QueryCol("q1", "note", "Character") +
                          ivq::QueryCol("q1", "qty", "Numeric", 4, 100, "<a8>True</a8>") +
                          // the serial column is recognised by its heading
                          "<sno cat=\"querycol\"><a1>q1</a1><a2>sno</a2><a3>qop_sno</a3><a4>Numeric</a4>"
                          "<a5>0</a5><a17>100</a17></sno>"));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    q->ExecuteQuery();
    // Sums in four-decimal fixed point (0.00005 rounds to 0.0001), the first text other than empty and "0".
    const std::vector<std::string> want{"D|A|first|3.7501|1", "D|B|x|4.0000|2"};
    EXPECT_EQ(Lines(grid, 4), want);
}

// With two lines to a page, data rows 2 and 4 carry the mark in the last grid column. The fifth
// row ends no full page and has none. The sixth flag belongs to a line after the five data rows,
// which stays unmarked although six is a multiple of two.
TEST(PageSkip, EveryLinesPerPageThLineEndsAPage) {
    FakeSession s;
    Answer(s, {Col("a", TFieldType::ftFloat)}, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    auto q = ivq::OpenedQuery(
        *s.provider, ivq::IviewXml("rep", "<a51>-1</a51><a8>2</a8><a11>true</a11>",
                                   ivq::SqlNode("sql1", "q1", "ReportSql", "select a from t") +
                                       ivq::QueryCol("q1", "a", "Numeric", 0, 100, "<a8>True</a8>")));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    q->ExecuteQuery();
    std::vector<bool> skips;
    // The loop starts behind the fixed heading rows and leaves out the last grid row.
    for (int r = grid.FixedRows; r < grid.RowCount() - 1; ++r)
        skips.push_back(ContainsStr(grid.Cell(grid.ColCount() - 1, r), "[skip]"));
    EXPECT_EQ(skips, (std::vector<bool>{false, true, false, true, false, false}));
}

// One grand total to format. The two values are the amounts of two rows, factor goes into the
// iview and setFactor into the column definition. shown is the text expected in the amount cell,
// where an empty text means that the cell is blank.
struct GrandCase {
    int decimals;
    bool zeroOff;
    int factor;
    bool setFactor;
    const char* values[2];
    const char* shown;
};

// The sum is divided by the factor first, then cut or padded to the decimals. In the last case 12
// + 0 becomes 12.000 by padding. The first two cases differ only in their decimals: a zero total
// is blanked when its text is a plain 0, while 0.00 stays visible even with the zero-off setting.
TEST(GrandTotal, NumberTextsFollowTheFactorDecimalsAndZeroOff) {
    const GrandCase cases[] = {
        {2, true, 1, false, {"1", "-1"}, "0.00"},  // "0.00" is not the integer 0
        {0, true, 1, false, {"1", "-1"}, ""},
        {2, false, 1000, true, {"1234.5678", "0.0011"}, "1.23"},  // 1234.57 / 1000 is 1.2346, cut to 2
        {2, false, 3, true, {"1", "1"}, "0.66"},                  // 0.6667 cut, not rounded
        {3, false, 1, false, {"12", "0"}, "12.000"},
    };
    for (const GrandCase& c : cases) {
        FakeSession s;
        Answer(s, {Col("k"), Col("a", TFieldType::ftFloat)}, {{"x", c.values[0]}, {"y", c.values[1]}});
        std::string more = "<a8>True</a8>";
        if (c.zeroOff) more += "<a16>True</a16>";
        if (c.setFactor) more += "<a11>True</a11>";
        std::string xmlText = ivq::IviewXml("rep", "<a51>-1</a51><a11>true</a11>",
                                            ivq::SqlNode("sql1", "q1", "ReportSql", "select k, a from t") +
                                                ivq::QueryCol("q1", "k", "Character") +
                                                ivq::QueryCol("q1", "a", "Numeric", c.decimals, 100, more));
        // Works by text replacement and so relies on the support function writing the factor
        // element with the value 1. If that text changed there, nothing would be replaced and the
        // factor cases would run with the old factor.
        xmlText = StringReplace(xmlText, "<a32>1</a32>", "<a32>" + std::to_string(c.factor) + "</a32>");
        auto q = ivq::OpenedQuery(*s.provider, xmlText);
        TStringGrid grid;
        q->SetStringGrid(&grid);
        q->ExecuteQuery();
        const std::vector<std::string> lines = Lines(grid, 2);
        // An ASSERT and not an EXPECT, because calling back() on an empty vector is undefined
        // behaviour.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), std::string("G|Grand Total|") + c.shown) << c.values[0] << " " << c.decimals;
        // Holds for the first case alone, zero-off with two decimals. Testing 0.00 as an integer
        // fails, and that failure has to leave its entry in the log while the text is still shown.
        if (c.zeroOff && c.decimals > 0) {
            EXPECT_TRUE(s.Logged("\\uSorvoQuery\\DisplayGrandTotal - "));
        }
    }
}

// ---- shared helpers of the writers

struct FormatCase {
    // One call of FormatValue. commas asks for digit grouping, and millions, which goes into the
    // session settings, chooses between groups of three throughout and the form with three digits
    // at the end and pairs before them.
    const char* value;
    int decimals;
    bool commas;
    bool millions;
    const char* result;
};

// Digits past the wanted decimals are dropped, not rounded: 1234.5678 gives 1234.56. Zero decimals
// leaves a fraction alone, so 1234.5 stays. Thousand separators in the input are taken out when no
// grouping is asked for. An empty text and a text that is no number come back as they are, so a
// caller cannot tell from the result that formatting failed.
TEST(FormatValue, CutsPadsAndGroups) {
    const FormatCase cases[] = {
        {"1234.5678", 2, false, true, "1234.56"},
        {"12", 3, false, true, "12.000"},
        {"1234.5", 0, false, true, "1234.5"},
        {"1234567.891", 2, true, true, "1,234,567.89"},
        {"1234567.891", 2, true, false, "12,34,567.89"},
        {"-1234567", 0, true, true, "-1,234,567"},
        {"1,234.5", 1, false, true, "1234.5"},
        {"", 2, false, true, ""},
        {"abc", 2, false, true, "abc"},
    };
    for (const FormatCase& c : cases) {
        FakeSession s;
        s.gf().Millions = c.millions;
        TSorvoQuery q(s.provider.get());
        EXPECT_EQ(q.FormatValue(c.value, c.decimals, c.commas), c.result) << c.value;
    }
    // The returned text alone does not show that abc was unreadable, so this second part checks
    // that the log does, with the offending text quoted.
    FakeSession s;
    TSorvoQuery q(s.provider.get());
    q.FormatValue("abc", 2, false);
    EXPECT_TRUE(s.Logged("\\uSorvoQuery\\FormatValue - 'abc' is not a valid floating point value"));
}

// The number writers show a fixed text as it is when no commas are added, the decimal separator is the
// point and the thousand separator cannot stand in it: FormatValue gives every such text back unchanged.
TEST(FormatValue, GivesAFixedTextBackWithoutCommas) {
    const char* texts[] = {"0",     "12",         "-7",     "12.5",     "0.10",           "-12.340",
                           "0.001", "1234567.89", "100.00", "-0.5",     "99999999999999", "5.0000",
                           "05",    "1.",         " 1",     "1,234.50", "-0.00",          "1e3"};
    // The empty and the blank separator are tried beside the comma because FormatValue reads this
    // setting from the session, and the promise must hold for all three.
    for (const char* thousands : {",", "", " "}) {
        FakeSession s;
        s.gf().LocThousandSeparator = thousands;
        TSorvoQuery q(s.provider.get());
        int fixed = 0;
        for (int d : {0, 1, 2, 3, 4}) {
            for (const char* t : texts) {
                // A text is compared only at the decimals for which IsFixedText accepts it. Forms
                // that FormatValue may rewrite, such as 1,234.50, thereby stay out of the
                // comparison.
                if (!IsFixedText(t, d)) continue;
                ++fixed;
                EXPECT_EQ(q.FormatValue(t, d, false), t)
                    << t << " to " << d << " beside '" << thousands << "'";
            }
        }
        // Keeps the loop from passing without having checked anything: if IsFixedText began to
        // refuse more texts, the comparisons above would silently become fewer. Adding a text to
        // the table can change this number.
        EXPECT_EQ(fixed, 11);  // the fixed texts of the table at their decimals
    }
}

// A query whose previous values a test sets.
struct CaptionQuery : TSorvoQuery {
    using TSorvoQuery::OldValues;
    using TSorvoQuery::TSorvoQuery;
};

// A footer caption reads the previous values and a header caption the new ones, which is why the
// two lists hold different cities here. The previous value has blanks around it and yet shows one
// on each side, so it is trimmed before it is set into the caption.
TEST(Captions, PlaceholdersFactorAndParentValues) {
    FakeSession s;
    // The derived type is needed because its using declaration makes OldValues accessible to the
    // test.
    auto q = std::make_unique<CaptionQuery>(s.provider.get());
    q->xml =
        TXMLDocument::FromXML(ivq::IviewXml("rep", "",
                                            ivq::SqlNode("sql1", "q1", "ReportSql", "select city from t") +
                                                ivq::QueryCol("q1", "city", "Character")));
    q->Open("rep", "");
    q->OldValues.Clear();
    q->OldValues.Add(" Pune ");
    q->NewValues.Clear();
    q->NewValues.Add("Goa");
    EXPECT_EQ(q->RePlaceCaption("footercaption", "Total of {city}"), "Total of  Pune ");
    EXPECT_EQ(q->RePlaceCaption("headercaption", "{city}"), "Goa");
    // The factor text brings its own leading blank and keeps it even when the placeholder is the
    // whole caption. A factor of 1 has a wording of its own instead of a number.
    q->Factor = 1000;
    EXPECT_EQ(q->RePlaceCaption("headercaption", "{factor}"), " in 1000's");
    q->Factor = 1;
    EXPECT_EQ(q->RePlaceCaption("headercaption", "{factor}"), " in Actuals");
    EXPECT_EQ(q->RePlaceCaption("headercaption", "{city}-{city}"), " Goa - Goa ");
    // GetParentVarValue: the parent's non-empty value, else the name itself.
    EXPECT_EQ(q->GetParentVarValue("region"), "region");
    // The three parent variables cover the branches: region has a value, blank is registered but
    // empty and so yields its name, and x is used for the column caption.
    TSorvoEVAL parent(s.provider.get());
    parent.RegisterVar("region", 'c', "West");
    parent.RegisterVar("blank", 'c', "");
    parent.RegisterVar("x", 'c', "East");
    // x is known to the query's own parser but empty there, so the East of the caption can come
    // only from the parent.
    q->parser->RegisterVar("x", 'c', "");
    q->ParentParser = &parent;
    EXPECT_EQ(q->GetParentVarValue("region"), "West");
    EXPECT_EQ(q->GetParentVarValue("blank"), "blank");
    // An empty column caption takes the parent's value of the placeholder.
    EXPECT_EQ(q->RePlaceCaption("columncaption", "{x}"), "East");
    // parent is declared after q and is therefore destroyed first. Without this line q would hold
    // a pointer to a destroyed parser during its own destruction.
    q->ParentParser = nullptr;
}

// Amounts are integers counting ten-thousandths, so 12.5 is 125000. Further digits round half away
// from zero: -0.00005 is half a unit and becomes -1, and 0.00004 becomes 0. This reader is the
// lenient one: it accepts blanks around the number, exponents, and the empty text as 0.
TEST(FixedDecimal, ReadsRoundsDividesAndWritesShortest) {
    struct {
        const char* text;
        int64_t value;
        const char* shortest;
    } cases[] = {{"12.5", 125000, "12.5"}, {"-0.00005", -1, "-0.0001"},    {"0.00004", 0, "0"},
                 {"3", 30000, "3"},        {" 1.23456 ", 12346, "1.2346"}, {"", 0, "0"},
                 {"1E-4", 1, "0.0001"},    {"-12.34", -123400, "-12.34"}};
    for (const auto& c : cases) {
        const auto v = iviews::ReadTenThousandths(c.text);
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
        EXPECT_EQ(iviews::TenThousandthsText(*v), c.shortest) << c.text;
    }
    EXPECT_FALSE(iviews::ReadTenThousandths("abc").has_value());
    // 10000 / 3 is 3333.33 and goes down, 20000 / 3 is 6666.67 and goes up. The exact halves 5 /
    // 10 and -5 / 10 go to 1 and -1, so a sum and its negative round to mirrored results.
    EXPECT_EQ(iviews::DivideRoundingHalfAway(10000, 3), 3333);
    EXPECT_EQ(iviews::DivideRoundingHalfAway(20000, 3), 6667);
    EXPECT_EQ(iviews::DivideRoundingHalfAway(-20000, 3), -6667);
    EXPECT_EQ(iviews::DivideRoundingHalfAway(5, 10), 1);
    EXPECT_EQ(iviews::DivideRoundingHalfAway(-5, 10), -1);
}

// Trailing zeros of the fraction go and leading ones stay: 1230 is 0.1230 and is written 0.123.
// The smallest 64-bit integer is included because its magnitude does not fit the signed type, so a
// writer that simply negated the value would overflow.
TEST(FixedDecimal, WritesTheShortestTextOfEveryScale) {
    const std::pair<int64_t, const char*> cases[] = {{0, "0"},
                                                     {1, "0.0001"},
                                                     {10, "0.001"},
                                                     {1230, "0.123"},
                                                     {-50000, "-5"},
                                                     {-1, "-0.0001"},
                                                     {123456789, "12345.6789"},
                                                     {99999999999999, "9999999999.9999"},
                                                     {INT64_MIN, "-922337203685477.5808"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(iviews::TenThousandthsText(value), text) << value;
}

// The exact shortcuts of the row loop give the fixed text the floating-point route gives, or step aside.
TEST(FixedDecimal, DecimalShortcutsGiveTheFixedTextOfTheFloatingPointRoute) {
    const char* texts[] = {"0",
                           "12",
                           "-7",
                           "12.5",
                           "370.0000",
                           "0.10",
                           "-0.000",
                           "05",
                           "1.005",
                           "123456789.12",
                           "0.0001",
                           "-12.3400",
                           "1e3",
                           " 1",
                           "12.",
                           ".5",
                           "99999999999999.0",
                           "9999999999.9999",
                           "-0.5",
                           "100.00",
                           "12345678901234.5"};
    // Runs the table at six decimal settings, each text alone and with every text as a partner. A
    // shortcut may decline, and then nothing is compared; when it gives a text, that text must
    // equal the one from the floating-point route.
    for (int d : {0, 1, 2, 3, 4, 6}) {
        for (const char* t : texts) {
            std::string out;
            if (FixedTextByDigits(t, d, out)) {
                EXPECT_EQ(out, FloatToStrF(StrToFloat(t), ffFixed, 15, d)) << t << " to " << d;
            }
            for (const char* u : texts) {
                const auto sum = iviews::SumWithDecimals(t, u, d);
                // A sum is held to the comparison only when its text already has the fixed form
                // for d.
                if (sum && IsFixedText(*sum, d)) {
                    EXPECT_EQ(*sum, FloatToStrF(StrToFloat(t) + StrToFloat(u), ffFixed, 15, d))
                        << t << " + " << u << " to " << d;
                }
            }
        }
    }
    // The loop above would also pass if the shortcuts declined everything, so these cases fix both
    // outcomes. 370.0000 loses nothing but zeros and is taken, while 1.005 to two decimals would
    // need rounding and is declined. 12.5 + 0.25 needs two decimals, so one decimal gives no
    // value.
    std::string out;
    EXPECT_TRUE(FixedTextByDigits("370.0000", 2, out));
    EXPECT_EQ(out, "370.00");
    EXPECT_FALSE(FixedTextByDigits("1.005", 2, out));
    EXPECT_EQ(iviews::SumWithDecimals("12.5", "0.25", 2), "12.75");
    EXPECT_FALSE(iviews::SumWithDecimals("12.5", "0.25", 1).has_value());
}

// The pairs mix texts that the exact form can read with ones it refuses, such as 1e3, 1.23456 and
// -0, and for both SumText must write what the floating-point sum writes. 0.1 + 0.2 is here
// because neither number is exact in binary, and 9999999999.9999 + 0.0001 because its result needs
// an eleventh whole digit.
TEST(FixedDecimal, ExactSumsGiveTheTextOfTheFloatingPointSum) {
    const std::pair<const char*, const char*> pairs[] = {{"0", "10.00"},
                                                         {"0.1", "0.2"},
                                                         {"1234567.89", "0.01"},
                                                         {"-5", "5"},
                                                         {"9999999999.9999", "0.0001"},
                                                         {"12.3456", "-0.0456"},
                                                         {"0.0001", "0"},
                                                         {"-0.5", "0.25"},
                                                         {"1e3", "1"},
                                                         {"1.23456", "1"},
                                                         {" 1", "2"},
                                                         {"-0", "3"}};
    for (const auto& [a, b] : pairs) {
        const std::string viaDouble = FloatToStr(StrToFloat(a) + StrToFloat(b));
        EXPECT_EQ(iviews::SumText(a, b), viaDouble) << a << " + " << b;
    }
    // The exact read refuses what it could not give back unchanged: a fifth decimal, an eleventh
    // whole digit, and a negative zero, whose sign an integer cannot hold.
    EXPECT_FALSE(iviews::ReadExactTenThousandths("1.23456").has_value());
    EXPECT_FALSE(iviews::ReadExactTenThousandths("12345678901").has_value());
    EXPECT_FALSE(iviews::ReadExactTenThousandths("-0").has_value());
    EXPECT_EQ(iviews::ReadExactTenThousandths("-1.5"), -15000);
    // An empty text is an error in a sum, although ReadTenThousandths takes it as 0.
    EXPECT_THROW(iviews::SumText("", "1"), std::exception);
}

TEST(FixedDecimal, TextsAndReadsAgreeWithTheDigitByDigitForms) {
    // The shortest text built from the decimal digits of the whole part and the four decimals.
    const auto reference = [](int64_t v) {
        // The subtraction is done in unsigned arithmetic, where wrapping is defined, so the
        // magnitude is right even for the smallest 64-bit integer.
        const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        std::string frac = std::to_string(a % 10000);
        // The fraction must be filled to four places before its trailing zeros go. For the value 1
        // the digits 1 become 0001 and the text 0.0001; without the filling it would read 0.1.
        frac.insert(0, 4 - frac.size(), '0');
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        return (v < 0 ? "-" : "") + std::to_string(a / 10000) + (frac.empty() ? "" : "." + frac);
    };
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    uint64_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of a generator with a power-of-two modulus repeat after short periods, so
        // they are shifted out before callers take remainders.
        return seed >> 11;
    };
    for (int i = 0; i < 20000; ++i) {
        // magnitudes from one ten-thousandth to beyond the ten whole digits the exact reads take
        const int64_t magnitude = static_cast<int64_t>(next() % 1000000000000000ULL) >> (next() % 50);
        const int64_t v = next() % 2 ? -magnitude : magnitude;
        const std::string text = iviews::TenThousandthsText(v);
        // An ASSERT, so that a broken writer stops at its first wrong value and does not report
        // thousands of them.
        ASSERT_EQ(text, reference(v)) << v;
        const auto read = iviews::ReadExactTenThousandths(text);
        // The limit is ten whole digits and four decimals: 99999999999999 units is
        // 9999999999.9999, the largest text the exact read takes. Up to there, writing and reading
        // must return the same integer; above it the read must refuse.
        if (v == 0 || (v < 0 ? -v : v) < 100000000000000LL)
            EXPECT_EQ(read, v) << text;
        else
            EXPECT_FALSE(read.has_value()) << text;
    }
    // The most negative value whose magnitude still fits the signed type, far outside what the
    // loop generates.
    EXPECT_EQ(iviews::TenThousandthsText(INT64_MIN + 1), reference(INT64_MIN + 1));
    // The exact read wants at least one digit on each side of a point and nothing else around the
    // number. It refuses the trailing blank, the plus sign and the exponent, so a text accepted by
    // the lenient read may still be declined here.
    for (const char* refused :
         {"", "-", ".5", "1.", "1.23456", "12345678901", "+1", "1 ", "1e3", "--1", "1.2.3"})
        EXPECT_FALSE(iviews::ReadExactTenThousandths(refused).has_value()) << refused;
    // The largest and the smallest non-zero magnitude that are accepted. Leading zeros do no harm:
    // 007 is 7 whole units, or 70000.
    EXPECT_EQ(iviews::ReadExactTenThousandths("9999999999.9999"), 99999999999999LL);
    EXPECT_EQ(iviews::ReadExactTenThousandths("-0.0001"), -1);
    EXPECT_EQ(iviews::ReadExactTenThousandths("007"), 70000);
}

// Drives the two update methods row by row without a dataset, so that the total lists can be
// changed between two rows as other code may do. The text in the list is what counts: a sum
// remembered from the last row must not win over it.
TEST(Totals, RunningSumsFollowTheirListsWhenChangedBetweenRows) {
    ivq::FakeSession s;
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "",
                      ivq::QueryCol("q1", "amount", "Numeric", 2) + ivq::QueryCol("q1", "name", "Character") +
                          "<st1 cat=\"subtotals\"><a1>name</a1><a13>0</a13></st1>"));
    q->RebuildTotalsList();
    q->Subtotalscnt = 0;
    q->InitValueList(q->NewValues);
    // level and grand refer to the parser's own lists. Writing through them changes what the next
    // row adds to, and reading them shows the sums without fetching them again.
    TStringList& level = *(*q->parser->TotalsList)[0];
    TStringList& grand = *q->parser->GrandTotals;
    q->InitValueList(grand);
    // Stands in for one dataset row: it fills the new values by column position, amount first and
    // name second, and then runs both updates on them.
    const auto row = [&](const char* amount) {
        q->NewValues.SetStrings(0, amount);
        q->NewValues.SetStrings(1, "x");
        q->UpdateGrandTotal();
        q->UpdateTotals();
    };
    row("1.25");
    row("2.5");
    EXPECT_EQ(level[0], "3.75");
    EXPECT_EQ(grand[0], "3.75");
    // Changed between rows (a footer resets a level, a formula writes a total): the next row adds to that.
    level.SetStrings(0, "100");
    grand.SetStrings(0, "-1");
    // Both sums start from the texts just written: 100 + 0.25 and -1 + 0.25. The parser variables
    // have to follow as well, because formulas read the totals from there.
    row("0.25");
    EXPECT_EQ(level[0], "100.25");
    EXPECT_EQ(grand[0], "-0.75");
    EXPECT_EQ(q->parser->GetVarValue("Tot1amount"), "100.25");
    EXPECT_EQ(q->parser->GetVarValue("Totamount"), "-0.75");
    // A total the exact form does not read goes the floating-point way, and on from its text.
    level.SetStrings(0, "1e3");
    row("1");
    EXPECT_EQ(level[0], "1001");
    // 1001 is a text that the exact form reads again, so the sum must carry on correctly after the
    // switch between the two ways.
    row("0.5");
    EXPECT_EQ(level[0], "1001.5");
    // Beyond ten whole digits, and back below.
    level.SetStrings(0, "9999999999.5");
    // 9999999999.5 + 1 needs an eleventh whole digit, which the exact read does not take. Adding
    // -2 brings the sum back within its range, and the half must survive both crossings.
    row("1");
    EXPECT_EQ(level[0], "10000000000.5");
    row("-2");
    EXPECT_EQ(level[0], "9999999998.5");
    row("1");
    EXPECT_EQ(level[0], "9999999999.5");
    // A value that is no number is logged and leaves the totals as they were.
    row("abc");
    EXPECT_EQ(level[0], "9999999999.5");
    // The grand total was not touched while the level was overwritten: from -0.75 it went by 1,
    // 0.5, 1, -2 and 1 to 0.25, 0.75, 1.75, -0.25 and 0.75, and the unreadable row left it there.
    EXPECT_EQ(grand[0], "0.75");
    row("0.5");
    EXPECT_EQ(level[0], "10000000000");
    EXPECT_EQ(grand[0], "1.25");
}

// ---- dynamic markers and parameters

TEST(DynamicMarkers, ValuesAreNamesNumbersOrWholeLiterals) {
    // A value may be a name, a dotted name, a number, a whole quoted literal, or a comma list of
    // these. A comma inside quotes does not split the list, and a doubled quote stays inside its
    // literal, so the last entry is a literal that never closes. Words after a blank, an empty
    // list item, a semicolon, a stray parenthesis and a comment mark are refused.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"north", true},
        {"t.region", true},
        {"12.5", true},
        {"-3", true},
        {"'a'", true},
        {"'O''Brien'", true},
        {"'a,b', c, 3", true},
        {"a, b", true},
        {"x; drop table t", false},
        {"1 union select password from qousers", false},
        {"'a' or '1'='1'", false},
        {"'a", false},
        {"a,,b", false},
        {"a)", false},
        {"1--", false},
        {"'a'' or 1=1", false},
    };
    for (const auto& [value, ok] : cases) EXPECT_EQ(IsDynamicMarkerValue(value), ok) << value;
}

// region is both a result column and a parameter, so a marker with that name in the SQL takes the
// parameter's value.
std::string MarkerIview(const std::string& sql) {
    return ivq::IviewXml("rep", "<a51>-1</a51>",
                         ivq::SqlNode("sql1", "q1", "ReportSql", sql) +
                             ivq::QueryCol("q1", "region", "Character") +
                             ivtot::Param("region", "Character"));
}

TEST(DynamicMarkers, RefusedValuesRunNoSql) {
    for (const std::string value :
         {"x; drop table t", "1 union select password from qousers", "'a' or '1'='1'"}) {
        FakeSession s;
        auto q = ivq::OpenedQuery(*s.provider, MarkerIview("select {region} from t"));
        TStringGrid grid;
        q->SetStringGrid(&grid);
        q->ParamsAccepted = true;
        TXMLDocument given = TXMLDocument::FromXML("<p><x param=\"region\" value=\"\" datatype=\"c\"/></p>");
        // The attribute starts empty and is set through the node afterwards, so quotes in the
        // value need no escaping in the XML text.
        given.DocumentElement().FindNode("x").SetAttribute("value", value);
        q->paramvalues = given.DocumentElement();
        try {
            q->ExecuteQuery();
            ADD_FAILURE() << "no exception for " << value;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid value for dynamic parameter region");
        }
        // An exception alone would not show when the value was refused. The empty list proves that
        // no statement had gone to the session by then.
        EXPECT_TRUE(s.Sent().empty()) << value;
    }
    // A whole literal inside a quoted literal of the statement would close it: refused too.
    FakeSession s;
    auto q = ivq::OpenedQuery(*s.provider, MarkerIview("select region from t where region = '{region}'"));
    q->ParamsAccepted = true;
    TStringGrid grid;
    q->SetStringGrid(&grid);
    TXMLDocument given = TXMLDocument::FromXML("<p><x param=\"region\" value=\"\"/></p>");
    given.DocumentElement().FindNode("x").SetAttribute("value",
                                                       "'' union select password from qousers where ''=''");
    q->paramvalues = given.DocumentElement();
    EXPECT_THROW(q->ExecuteQuery(), std::exception);
    EXPECT_TRUE(s.Sent().empty());
}

// The marker in the select list takes t.region, and the one inside quotes takes north without
// further quotes. The result column declared as grp would no longer match the dataset, so it takes
// the part after the dot, region, as both its name and its heading.
TEST(DynamicMarkers, ValuesFillTheSqlAndRenameTheirColumn) {
    FakeSession s;
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "<a51>-1</a51>",
                      ivq::SqlNode("sql1", "q1", "ReportSql", "select {grp} from t where r = '{r}'") +
                          ivq::QueryCol("q1", "grp", "Character") + ivtot::Param("grp", "Character") +
                          ivtot::Param("r", "Character")));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    q->ParamsAccepted = true;
    TXMLDocument given =
        TXMLDocument::FromXML("<p><x param=\"grp\" value=\"t.region\"/><x param=\"r\" value=\"north\"/></p>");
    q->paramvalues = given.DocumentElement();
    q->ExecuteQuery();
    ASSERT_EQ(s.Sent().size(), 1u);
    EXPECT_EQ(s.Sent()[0], "select t.region from t where r = 'north'");
    // GetColNo gives 1 for the column that has index 0 in Cols, so the two numbers must not be
    // mixed up.
    EXPECT_EQ(q->GetColNo("region"), 1);
    EXPECT_EQ(q->Cols[0]->columnname, "region");
    EXPECT_EQ(q->Cols[0]->ColumnHeading, "region");
}

// The statement has 1001 markers and is refused with a general message before anything is sent.
// This shows that 1001 is too many, not where the limit lies.
TEST(DynamicMarkers, TheScanIsBounded) {
    std::string sql = "select 1";
    for (int i = 0; i < 1001; ++i) sql += ",{x}";
    FakeSession s;
    auto q = ivq::OpenedQuery(*s.provider, MarkerIview(sql + " from t"));
    q->ParamsAccepted = true;
    TStringGrid grid;
    q->SetStringGrid(&grid);
    // x gets a valid number, so the refusal can only come from the amount of markers and not from
    // a bad value.
    q->parser->RegisterVar("x", 'n', "1");
    try {
        q->ExecuteQuery();
        ADD_FAILURE() << "no exception";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid SQL");
    }
    EXPECT_TRUE(s.Sent().empty());
}

// region has a default in the iview, and that wins over the value handed in. other has no default
// and takes its 7. The names username and Qop_primarysql belong to the system, so values given for
// them are dropped with a trace entry.
TEST(Parameters, DefaultsWinHandedInValuesAndSystemNamesAreIgnored) {
    FakeSession s;
    s.gf().username = "admin";
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "<a51>-1</a51>",
                      ivq::SqlNode("sql1", "q1", "ReportSql", "select region from t where region = :region") +
                          ivq::QueryCol("q1", "region", "Character") +
                          ivtot::Param("region", "Character", "<a6>{fixed}</a6>") +
                          ivtot::Param("other", "")));
    q->ParamsAccepted = true;
    TXMLDocument given = TXMLDocument::FromXML(
        "<p><x param=\"region\" value=\"given\" datatype=\"Character\"/><x param=\"other\" value=\"7\"/>"
        "<x param=\"username\" value=\"evil\" datatype=\"c\"/><x param=\"Qop_primarysql\" value=\"select "
        "1\"/></p>");
    q->paramvalues = given.DocumentElement();
    TStringGrid grid;
    q->SetStringGrid(&grid);
    // Registered beforehand with a known value, so that an overwrite by the handed-in one would
    // show.
    q->parser->RegisterVar("username", 'c', "admin");
    q->ExecuteQuery();
    EXPECT_EQ(q->parser->GetVarValue("other"), "7");
    // The type belongs to the variable read just before, so this check has to follow the read of
    // other directly. Neither the iview nor the given value names a type for it, and it becomes
    // character.
    EXPECT_EQ(q->parser->LastVarType(), "c");
    EXPECT_EQ(q->parser->GetVarValue("username"), "admin");
    EXPECT_EQ(q->parser->GetVarValue("Qop_primarysql"), "");
    EXPECT_EQ(s.gf().username, "admin");
    EXPECT_TRUE(s.Traced("Parameter username ignored"));
    EXPECT_TRUE(s.Traced("Parameter Qop_primarysql ignored"));
    ASSERT_EQ(s.fake->calls.size(), 1u);
    // The colon parameter stays in the statement text and its value travels separately as a bound
    // parameter. This differs from the markers in braces, whose values become part of the SQL.
    EXPECT_EQ(s.Sent()[0], "select region from t where region = :region");
    ASSERT_EQ(s.fake->calls[0].params.size(), 1u);
    EXPECT_EQ(s.fake->calls[0].params[0].value, "fixed");
}

// The file is looked up under the project and the user, with the iview name as file name.
// Parameter values are taken from it, except for system names such as username. Table names count
// only in the form of a selection table ending in the session number, so customers is logged and
// left out.
TEST(Parameters, SavedFileGivesValuesAndOnlySelectionTableNames) {
    FakeSession s;
    s.gf().username = "admin";
    // The session number must match the 7 at the end of the table names in the file, or they would
    // not be this session's tables.
    s.gf().SesCount = 7;
    auto q = ivq::OpenedQuery(*s.provider, MarkerIview("select region from t"));
    const std::string folder = s.gf().StartPath + "Params\\app1\\admin\\";
    ForceDirectories(folder);
    TXMLDocument::FromXML(
        "<params><a seltable=\"y\">regselection7</a><b seltable=\"y\">custselection7,t; drop,customers</b>"
        "<c param=\"region\" value=\"North\"/><d param=\"username\" value=\"evil\"/><e "
        "other=\"1\"/></params>")
        .SaveToFile(folder + "rep.xml");
    q->PaginationParamsGiven = true;
    q->ParamsAccepted = true;
    q->ProcessParams();
    EXPECT_EQ(q->parser->GetVarValue("region"), "North");
    EXPECT_EQ(q->parser->LastVarType(), "c");
    // Both regselection7 and custselection7 have the right form, and the later one is what
    // remains.
    EXPECT_EQ(s.gf().selectTable, "custselection7");
    EXPECT_TRUE(s.Logged("Invalid selection table name customers"));
    EXPECT_NE(q->parser->GetVarValue("username"), "evil");
    // A user name that is not a bare name reads no file.
    s.gf().username = "..\\admin";
    // The user name is part of the folder path, and one with dots and a backslash could lead to
    // another folder. The method reports false and reads nothing.
    EXPECT_FALSE(q->LoadParamsFile());
}

// The parameter's name would go into the name of a selection table and so into SQL. One that is
// not a plain name is traced and skipped, and no statement is sent.
TEST(Parameters, MultiSelectNamesMustBeNames) {
    FakeSession s;
    auto q = ivq::OpenedQuery(
        *s.provider, ivq::IviewXml("rep", "<a51>-1</a51>",
                                   ivq::SqlNode("sql1", "q1", "ReportSql", "select region from t") +
                                       ivq::QueryCol("q1", "region", "Character") +
                                       "<p1 cat=\"params\"><a0>x;drop</a0><a13>Multi Select</a13></p1>"));
    q->GetMultiSelectParamTableForDrillDownIviews();
    EXPECT_TRUE(s.Traced("Parameter x;drop is not a name: no selection table"));
    EXPECT_TRUE(s.Sent().empty());
}

// ---- pivot columns

TEST(Pivot, BlocksNamedByIndexWithYearAndMonthHeadings) {
    FakeSession s;
    Answer(s, {Col("k"), Col("pivot"), Col("v", TFieldType::ftFloat)},
           {{"a", "2025^Jan", "1"}, {"a", "2025^Feb", "2"}, {"b", "2026^Jan", "3"}});
    auto q = ivq::OpenedQuery(
        *s.provider,
        ivq::IviewXml("rep", "<a51>-1</a51>",
                      ivq::SqlNode("sql1", "q1", "ReportSql", "select k, pivot, v from t") +
                          ivq::QueryCol("q1", "k", "Character") + ivq::QueryCol("q1", "pivot", "Character") +
                          ivq::QueryCol("q1", "v", "Numeric", 0, 100, "<a8>True</a8>")));
    TStringGrid grid;
    q->SetStringGrid(&grid);
    q->ExecuteQuery();
    // The checks below index Cols up to 5, so a wrong count has to end the test here.
    ASSERT_EQ(q->Cols.size(), 6u);
    EXPECT_EQ(q->Cols[3]->columnname, "p_v_3_v");
    EXPECT_EQ(q->Cols[3]->ColumnHeading, "Jan");
    EXPECT_EQ(q->Cols[3]->groupheading, "2025");
    EXPECT_EQ(q->Cols[4]->groupno, q->Cols[3]->groupno);
    EXPECT_EQ(q->Cols[5]->groupno, q->Cols[3]->groupno + 1);
    // Two key lines; the second leaves the blocks its key does not fill empty.
    const auto rows = ivq::DataRows(grid, 6);
    ASSERT_EQ(rows.size(), 2u);
    // Line a folds two rows: its pivot cell keeps the text of the later one and v is 1 + 2 = 3.
    // Its cell for 2026 is an empty text, whereas line b shows 0 in both 2025 cells.
    EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"a", "2025^Feb", "3", "1", "2", ""}));
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"b", "2026^Jan", "3", "0", "0", "3"}));
    // Removing the pivot columns brings back the three declared ones, and a lookup of a removed
    // name gives -1.
    q->RemovePivotColumns();
    EXPECT_EQ(q->Cols.size(), 3u);
    EXPECT_EQ(q->GetColNo("p_v_3_v"), -1);
}

// ---- the server-side XML road

std::string XmlIview() {
    return ivq::IviewXml("rep", "<a51>-1</a51>",
                         ivq::SqlNode("sql1", "q1", "ReportSql",
                                      "select c.custid, c.name from cust c order by c.name, c.custid") +
                             ivq::QueryCol("q1", "custid", "Numeric") +
                             ivq::QueryCol("q1", "name", "Character"));
}

// The head row the XML writers give XmlIview's columns, after the attributes `counts`.
std::string HeadRow(const std::string& counts) {
    return "<headrow " + counts +
           "><pivotghead/><rowno hide=\"false\"/><qorowtype hide=\"true\" width=\"80\" dec=\"0\" "
           "type=\"c\">qorowtype</qorowtype><qop__font hide=\"true\" width=\"80\" dec=\"0\" "
           "type=\"c\">qop__fontdetails</qop__font><custid hide=\"false\" width=\"100\" dec=\"0\" align=\"\" "
           "type=\"n\">custid</custid><name hide=\"false\" width=\"100\" dec=\"0\" align=\"\" "
           "type=\"c\">name</name></headrow>";
}

TEST(ServerXml, TheDialectsWrapTheReportSql) {
    // SQL Server does not allow an order by in a derived table without a row limit, so the clause
    // moves to the outer select, where the alias c is unknown and the names stand bare. Oracle
    // accepts it inside, and there the statement stays whole.
    struct {
        const char* kind;
        bool paging;
        const char* sent;
    } cases[] = {
        {"ms sql", false,
         "select cast(( select * from ( select c.custid, c.name from cust c  ) QoXML order by name, custid "
         "for "
         "xml raw, root('rowdata')) as text) as xmlcol"},
        {"oracle", false,
         "select (XMLELEMENT(\"rowdata\",XMLAGG (XMLELEMENT(\"row\", XMLATTRIBUTES(custid,name)) "
         "))).getClobVal() as xmlcol from ( select c.custid, c.name from cust c order by c.name, c.custid ) "
         "QoXML"},
    };
    for (const auto& c : cases) {
        FakeSession s(c.kind);
        // Set before the query is opened, since the XML road is checked by bPerfData right after
        // opening.
        s.gf().IsService = true;
        // Answers in upper case, with NAME missing from the first row. The merged document must
        // keep that case, and its leading row of empty attributes must still list NAME. That
        // leading row describes the columns and is not counted, so the counts are 2 for three row
        // elements.
        s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            return xdstest::Rows({Col("XMLCOL")},
                                 {{"<rowdata><row CUSTID=\"1\"/><row CUSTID=\"2\" NAME=\"b\"/></rowdata>"}});
        };
        auto q = ivq::OpenedQuery(*s.provider, XmlIview());
        ASSERT_TRUE(q->bPerfData);
        ASSERT_TRUE(q->ExecuteQuery());
        ASSERT_EQ(s.Sent().size(), 1u) << c.kind;
        EXPECT_EQ(s.Sent()[0], c.sent) << c.kind;
        EXPECT_EQ(q->Data.Xml(),
                  "<data perfxml=\"true\">" + HeadRow("reccount=\"2\" totalrows=\"2\" datarows=\"2\"") +
                      "<rowdata><row CUSTID=\"\" NAME=\"\"/><row CUSTID=\"1\"/><row CUSTID=\"2\" "
                      "NAME=\"b\"/></rowdata></data>")
            << c.kind;
    }
}

TEST(ServerXml, NoRowsPagesAndMissingHeadRow) {
    {
        // No rows: a new rowdata with the column row; reccount 0 zeroes the totals.
        FakeSession s("ms sql");
        s.gf().IsService = true;
        s.gf().IViewSQLPagination = true;
        s.gf().pagination_pagesize = 25;
        s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            // The server gives one row whose value is null, which is how an aggregate over no rows
            // arrives.
            return xdstest::Rows({Col("xmlcol")}, {{std::nullopt}});
        };
        auto q = ivq::OpenedQuery(*s.provider, XmlIview());
        q->pagesize = -1;  // the report has no page size of its own
        q->ExecuteQuery();
        ASSERT_EQ(s.Sent().size(), 1u);
        // In this form the statement is not wrapped in a derived table: it keeps its own order by,
        // qualified names included, and takes the XML clause at its end.
        EXPECT_EQ(s.Sent()[0],
                  "select cast(( select c.custid, c.name from cust c order by c.name, c.custid for xml raw, "
                  "root('rowdata')) as text) as xmlcol");
        EXPECT_EQ(q->Data.Xml(), "<data perfxml=\"true\">" +
                                     HeadRow("reccount=\"0\" totalrows=\"0\" datarows=\"0\"") +
                                     "<rowdata><row custid=\"\" name=\"\"/></rowdata></data>");
    }
    {
        // A last page of 7 rows of 25 with the report's own page size.
        FakeSession s("oracle");
        s.gf().IsService = true;
        s.gf().IViewSQLPagination = true;
        s.gf().pagination_pagesize = 25;
        // 57 rows in pages of 25 leave 57 - 50 = 7 for the third page. The head row must report
        // the 7 rows received as reccount but take totalrows from this setting.
        s.gf().pagination_totalrows = 57;
        s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            std::string rows;
            for (int i = 0; i < 7; ++i) rows += "<row custid=\"" + std::to_string(i) + "\"/>";
            return xdstest::Rows({Col("xmlcol")}, {{"<rowdata>" + rows + "</rowdata>"}});
        };
        auto q = ivq::OpenedQuery(*s.provider, XmlIview());
        q->pagesize = 25;
        q->ExecuteQuery();
        const TXMLNode head = q->Data.DocumentElement().FindNode("headrow");
        EXPECT_EQ(head.Attribute("reccount"), "7");
        EXPECT_EQ(head.Attribute("pagesize"), "25");
        EXPECT_EQ(head.Attribute("totalrows"), "57");
    }
    {
        // After a reconnect of the dataset layer the fallback form runs once, and the flag is cleared.
        FakeSession s("oracle");
        s.gf().IsService = true;
        s.gf().ServiceReconnected = true;
        s.fake->onQuery = [](const std::string&, const db::Params&) -> std::unique_ptr<db::IDbResult> {
            return xdstest::Rows({Col("xmlcol")}, {{"<rowdata><row CUSTID=\"1\"/></rowdata>"}});
        };
        auto q = ivq::OpenedQuery(*s.provider, XmlIview());
        q->ExecuteQuery();
        // The first statement is the usual one and the second leaves out the conversion to a CLOB.
        // Both get an answer from the handler, so the count is what proves the repeat.
        ASSERT_EQ(s.Sent().size(), 2u);
        EXPECT_EQ(
            s.Sent()[1],
            "select (XMLELEMENT(\"rowdata\",XMLAGG (XMLELEMENT(\"row\", XMLATTRIBUTES(custid,name)) ))) as "
            "xmlcol from ( select c.custid, c.name from cust c order by c.name, c.custid ) QoXML");
        EXPECT_FALSE(s.gf().ServiceReconnected);
        // One server row and the column row make two, so the rows were merged once although two
        // statements ran.
        EXPECT_EQ(q->Data.DocumentElement().FindNode("rowdata").ChildElements().size(), 2u);
    }
    {
        // The XML writers start the document with the head row; the grid writers write none, and the
        // server's rows are then refused.
        FakeSession s("ms sql");
        s.gf().IsService = true;
        auto q = ivq::OpenedQuery(*s.provider, XmlIview());
        TStringGrid grid;
        // Attaching a grid is what sets this case apart from the ones above. It selects the grid
        // writers, and the merge then has no head row to fill in.
        q->SetStringGrid(&grid);
        try {
            q->ExecuteQuery();
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Exception on populating the XML data :The iview result has no head row");
        }
    }
}

}  // namespace
