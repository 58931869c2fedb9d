// Filling markers in a Word document package: the paragraph being filled is held in memory and written
// back once; what it writes, and the page estimate while it is held, equal what a document written back
// after every replacement has.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/TempFolder.h"
#include "tests/printing/WordTestSupport.h"

namespace {

using wordtest::Runs;

struct Filled {
    std::string xml;                     // the main part afterwards
    std::vector<std::string> found;      // the markers found, in order
    std::vector<int> pages, pagesAfter;  // FoundPage before each replacement, PageCount after it
};

// Fills every marker the search finds with values(marker), leaving those it answers "-" for as they are;
// settle: the main part is read after every replacement (so the document writes each one back at once)
// and its pages are counted from what it wrote.
Filled Fill(const std::string& body, const std::function<std::string(const std::string&)>& values,
            bool settle) {
    word::TDocxDocument d;
    d.LoadFromBytes([&] {
        platform::TTempFolder dir;
        wordtest::WriteDocx(dir / "t.docx", body);
        return platform::ReadFileBytes(dir / "t.docx");
    }());
    Filled out;
    d.SearchFromStart();
    std::string marker;
    while (d.FindMarker(marker)) {
        out.found.push_back(marker);
        const std::string value = values(marker);
        if (value == "-") continue;
        out.pages.push_back(d.FoundPage());
        d.ReplaceFound(value);
        if (!settle) {
            out.pagesAfter.push_back(d.PageCount());
            continue;
        }
        // The pages of the document as written so far, counted by a document that holds nothing.
        platform::TTempFolder dir;
        platform::WriteZipEntries(dir / "now.docx", wordtest::Package(d.DocumentXml()));
        word::TDocxDocument now;
        now.LoadFromBytes(platform::ReadFileBytes(dir / "now.docx"));
        out.pagesAfter.push_back(now.PageCount());
    }
    out.xml = d.DocumentXml();
    return out;
}

}  // namespace

TEST(DocxFill, AHeldParagraphWritesWhatReplacementsWrittenOneByOneWrite) {
    struct Case {
        const char* name;
        std::string body;
        std::map<std::string, std::string> values;
        std::vector<std::string> texts;  // the paragraphs' texts afterwards, "|" between
    } cases[] = {
        {"a marker over two runs, in a bold run",
         Runs({"Dear ~na", "me, your ~amount is due"}, true),
         {{"~name", "Ann"}, {"~amount", "12.50"}},
         {"Dear Ann, your 12.50 is due"}},
        {"values of several lines, later markers in the same run",
         Runs({"a ~x b ~y c"}),
         {{"~x", "1\r\n2"}, {"~y", "3\n4"}},
         {"a 1\n2 b 3\n4 c"}},
        {"a value holding a marker is not searched again; a marker left as it is",
         Runs({"~x and ~keep and ~z"}),
         {{"~x", "~z!"}, {"~keep", "-"}, {"~z", ""}},
         {"~z! and ~keep and "}},
        {"markers in table cells and after the table",
         wordtest::Table({{{"~a", "x ~b y"}}}) + Runs({"~a~b"}),
         {{"~a", "A"}, {"~b", "Bee"}},
         {"A", "x Bee y", "ABee"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto values = [&](const std::string& m) {
            const auto it = c.values.find(m);
            return it == c.values.end() ? std::string("?") : it->second;
        };
        const Filled held = Fill(c.body, values, false), settled = Fill(c.body, values, true);
        EXPECT_EQ(held.xml, settled.xml);
        EXPECT_EQ(held.found, settled.found);
        // The texts as the written package holds them: the table's cells, then the body's paragraphs.
        word::TDocxDocument d;
        platform::TTempFolder dir;
        platform::WriteZipEntries(dir / "out.docx", wordtest::Package(held.xml));
        d.LoadFromBytes(platform::ReadFileBytes(dir / "out.docx"));
        std::string all, got;
        for (const std::string& t : c.texts) all += (all.empty() ? "" : "|") + t;
        for (int t = 1; t <= d.TableCount(); ++t)
            for (int r = 1; r <= d.RowCount(t); ++r)
                for (int col = 1; col <= d.ColumnCount(t); ++col)
                    got += (got.empty() ? "" : "|") + d.CellText(t, r, col);
        const platform::TXMLDocument doc = platform::TXMLDocument::FromXML(held.xml);
        for (const platform::TXMLNode& p : doc.DocumentElement().FindNode("w:body").ChildElements()) {
            if (p.NodeName() != "w:p") continue;
            std::string text;
            for (const platform::TXMLNode& r : p.ChildElements())
                for (const platform::TXMLNode& piece : r.ChildElements())
                    text += piece.NodeName() == "w:t"    ? piece.InnerText()
                            : piece.NodeName() == "w:br" ? "\n"
                                                         : "";
            got += (got.empty() ? "" : "|") + text;
        }
        EXPECT_EQ(got, all);
    }
}

TEST(DocxFill, ThePageEstimateFollowsTheHeldParagraph) {
    // One paragraph of 120 markers whose values grow and shrink: it runs onto further pages and back while
    // it is filled; the pages asked before each replacement and counted after it are those of a document
    // written back every time.
    std::string text = "Start ";
    for (int k = 1; k <= 120; ++k) text += "~m" + std::to_string(k) + (k % 7 == 0 ? ", " : " ");
    const std::string body = wordtest::Para("Heading") + Runs({text}) + wordtest::Para("~tail");
    auto values = [](const std::string& m) {
        if (m == "~tail") return std::string("end");
        const int k = std::stoi(m.substr(2));
        std::string v;
        for (int w = 0; w < (k * 37) % 41; ++w) v += "word" + std::to_string(w) + (w % 5 == 4 ? "\n" : " ");
        return v;
    };
    const Filled held = Fill(body, values, false), settled = Fill(body, values, true);
    ASSERT_EQ(held.pages.size(), 121u);
    EXPECT_EQ(held.pages, settled.pages);
    EXPECT_EQ(held.pagesAfter, settled.pagesAfter);
    EXPECT_GT(held.pagesAfter.back(), 2) << "the paragraph runs over pages";
    EXPECT_EQ(held.xml, settled.xml);
}

// Blocks moved, pasted and cut while the layout is known (the continuations of a long auto-grow grid, a
// page-head table, a footer block removed): after each step the pages the document answers, of the whole
// and of each table, are those of the same document read afresh, which lays everything out from the top.
TEST(DocxFill, BlocksMovedAtAnyPlaceLayOutAsAFreshDocument) {
    std::vector<wordtest::Row> rows = {{{"Item", "Amount"}}};
    for (int k = 1; k <= 40; ++k) rows.push_back({{"item " + std::to_string(k), std::to_string(k)}});
    rows.push_back({{"~item", "~amount"}});
    const std::string body = wordtest::Table({{{"Page head"}}}) + wordtest::Para("Lines") +
                             wordtest::Table(rows) + wordtest::Para("~footer Thanks ~footerend") +
                             wordtest::Para("Signed");
    word::TDocxDocument d;
    {
        platform::TTempFolder dir;
        wordtest::WriteDocx(dir / "t.docx", body);
        d.NewFromTemplate(dir / "t.docx");
    }
    auto expectFresh = [&](const std::string& step) {
        SCOPED_TRACE(step);
        const int pages = d.PageCount();
        std::vector<int> tables;
        for (int t = 1; t <= d.TableCount(); ++t) tables.push_back(d.TablePages(t));
        platform::TTempFolder dir;
        platform::WriteZipEntries(dir / "now.docx", wordtest::Package(d.DocumentXml()));
        word::TDocxDocument fresh;
        fresh.LoadFromBytes(platform::ReadFileBytes(dir / "now.docx"));
        EXPECT_EQ(pages, fresh.PageCount());
        ASSERT_EQ(d.TableCount(), fresh.TableCount());
        for (int t = 1; t <= fresh.TableCount(); ++t)
            EXPECT_EQ(tables[static_cast<size_t>(t) - 1], fresh.TablePages(t)) << t;
    };
    expectFresh("as made");
    for (int round = 1; round <= 3; ++round) {
        const std::string r = " in round " + std::to_string(round);
        const int grid = d.TableCount();
        for (int k = 0; k < 30; ++k) d.AddRowBefore(grid, d.RowCount(grid));
        expectFresh("rows added" + r);
        d.CopyFromRow(grid, d.RowCount(grid));
        d.PasteAfterTable(grid);
        expectFresh("the rest pasted after the grid" + r);
        ASSERT_TRUE(d.CopyTable(1));
        d.PasteAtRange();
        expectFresh("the page-head table pasted before it" + r);
        d.DeleteRow(grid, d.RowCount(grid));
        expectFresh("the grid's last row deleted" + r);
    }
    d.PageBreakBeforeTable(3);
    expectFresh("a page break before a table in the middle");
    ASSERT_TRUE(d.CutTable(2));
    expectFresh("a table in the middle cut");
    EXPECT_TRUE(d.RemoveFooterBlock());
    expectFresh("the footer block removed");
    d.AppendPageAndPaste();
    expectFresh("a copy of the template appended");
    for (int t = d.TableCount(); t >= 1; --t)
        while (d.RowCount(t) > 0 && t == d.TableCount()) d.DeleteRow(t, 1);
    expectFresh("the last table deleted row by row");
}
