// The page preview: pages of Preview.txt drawn onto images at 108 pixels per inch and written as
// "Preview<page>.png", the page list and the navigation's refusals.
#include <gtest/gtest.h>

#include <deque>

#include "platform/Pictures.h"
#include "tests/printing/PrintReportTestSupport.h"

using namespace platform;
using prtest::Count;
using prtest::Engine;

namespace {

// The ruled table measured for the preview; the preview pages go to PNG files, or to recording canvases
// whose listings are kept in `pages`.
struct Previewed {
    explicit Previewed(bool recording = false) {
        if (recording)
            e.p->NewPreviewCanvas = [this](const std::string&, double) {
                pages.emplace_back();
                return std::make_unique<pdftest::KeptRecording>(pages.back());
            };
        e.p->PrintPgno = true;
        e.Measure(prtest::FixtureLines("ruled_table.txt"));
        e.p->ShowForm();
    }
    Engine e;
    std::deque<std::string> pages;
};

}  // namespace

TEST(PrintPreview, PagesRenderAsImagesAtTheZoomWithThePageListAndTheirRefusals) {
    Previewed v;
    TPrintReport& p = *v.e.p;
    EXPECT_EQ(p.CmbPgNo.Items, (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(p.CmbPgNo.Text, "1");
    EXPECT_TRUE(FileExists(v.e.dir / "Preview1.png"));
    EXPECT_EQ(p.PrevPageClick(), " This is the First Page");
    EXPECT_EQ(p.FirstPageClick(), " This is the First Page");

    EXPECT_EQ(p.NextPageClick(), "");
    const std::string png = v.e.dir / "Preview2.png";
    EXPECT_EQ(p.LastPreviewImage, png);
    const auto image = TPicture::LoadFromFile(png);
    // A4 at 108 pixels per inch is 893 x 1263; the image is a tenth wider and a fifth higher.
    EXPECT_EQ(p.PgWidth, 893);
    EXPECT_EQ(p.PgHght, 1263);
    EXPECT_EQ(image->Width, 893 + 89);
    EXPECT_EQ(image->Height, 1263 + 253);
    // The column rules of page 2 cross its rows; beside them the page is white.
    const int x = p.ColList.at(1).XPosition;
    const int y = p.LastTDYPos - 20;
    EXPECT_LT(pdftest::PngPixel(png, x, y).g, 128);
    EXPECT_EQ(pdftest::PngPixel(png, x + 6, y).g, 255);

    p.CmbPgNo.Text = "2";
    EXPECT_EQ(p.PageComboChange(), " This is the Same Page");
    p.CmbPgNo.Text = " ";
    EXPECT_EQ(p.PageComboChange(), "");
    EXPECT_EQ(p.LastPageClick(), "");
    EXPECT_EQ(p.NextPageClick(), " This is the Last Page");
    EXPECT_EQ(p.LastPageClick(), " This is the Last Page");
    EXPECT_TRUE(FileExists(v.e.dir / "Preview3.png"));
    p.CmbPgNo.Text = "4";
    EXPECT_THROW(p.PageComboChange(), Exception);
}

TEST(PrintPreview, PageGeometryFollowsThePrinterPageAndTheZoom) {
    Engine e;
    e.p->page_width = 4800;
    e.p->page_height = 6600;
    e.Measure({"one line"});
    e.p->ShowForm();
    EXPECT_EQ(e.p->PgWidth, 864);
    EXPECT_EQ(e.p->PgHght, 1188);
    EXPECT_EQ(e.p->PreviewImageWidth, 950);
    EXPECT_EQ(e.p->PreviewImageHeight, 1426);
    EXPECT_EQ(e.p->FBottomMargin, 1188);
    EXPECT_EQ(e.p->FRightMargin, 864);
    EXPECT_EQ(e.p->PixelsPerInchHorizontal, 108);
    const auto image = TPicture::LoadFromFile(e.dir / "Preview1.png");
    EXPECT_EQ(image->Width, 950);
    EXPECT_EQ(image->Height, 1426);
}

TEST(PrintPreview, LaterPagesReplayTheHeadersAndTheLastPageShowsTheReportFooter) {
    Previewed v(true);
    TPrintReport& p = *v.e.p;
    ASSERT_EQ(v.pages.size(), 1u);
    EXPECT_EQ(p.NextPageClick(), "");
    EXPECT_EQ(p.NextPageClick(), "");
    ASSERT_EQ(v.pages.size(), 3u);
    for (const std::string& page : v.pages) {
        EXPECT_EQ(Count(page, "left Quarterly "), 1);  // the page header
        EXPECT_EQ(Count(page, "left  Amount"), 1);     // the table header
    }
    EXPECT_EQ(Count(v.pages[0], "left  Row 1\n"), 1);
    EXPECT_EQ(Count(v.pages[1], "left  Row 25\n"), 1);
    EXPECT_EQ(Count(v.pages[1], "left  Row 24\n"), 0);
    EXPECT_EQ(Count(v.pages[2], "left Grand "), 1);
    EXPECT_EQ(Count(v.pages[0], "left Grand "), 0);
    // Back to page 1: drawn afresh, with the captured texts of the document's start.
    EXPECT_EQ(p.FirstPageClick(), "");
    EXPECT_EQ(v.pages.back(), v.pages.front());
}

TEST(PrintPreview, TheDocumentsLastLineShowsWithTheReportFooter) {
    Engine e;
    std::string page;
    e.p->NewPreviewCanvas = [&](const std::string&, double) {
        return std::make_unique<pdftest::KeptRecording>(page);
    };
    e.Measure({"{/RFSTART}", "Closing", "{/RFEND}", "first", "Last words"});
    e.p->ShowForm();
    EXPECT_EQ(Count(page, "left first\n"), 1);
    EXPECT_EQ(Count(page, "left Last "), 1);
    EXPECT_EQ(Count(page, "left Closing\n"), 1);
    EXPECT_LT(page.find("left Last "), page.find("left Closing\n"));
}
