// A report template exported as DOCX and converted back to PDF by LibreOffice: its texts stand where the
// PDF export of the same pages puts them (left and right edges, centred texts, lines), the page footer at
// the foot of every page.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/DocumentConverter.h"
#include "platform/Files.h"
#include "platform/TempFolder.h"
#include "printing/report/ReportExport.h"
#include "printing/report/ReportRenderer.h"
#include "tests/printing/PdfPrintTestSupport.h"

namespace {

std::string Memo(const std::string& name, const std::string& text, const std::string& place,
                 const std::string& extra = "") {
    return "<TfrxMemoView Name=\"" + name + "\" " + place + " Text=\"" + text +
           "\" Font.Name=\"Arial\" Font.Size=\"10\" " + extra + "/>";
}

// A4 with margins of 10 mm: a page header, 60 rows of a name on the left and a boxed amount aligned right,
// a page footer with the page number centred; two pages.
std::string Template() {
    return "<TfrxReport><TfrxDataPage Name=\"Data\"><TfrxDBXQuery Name=\"Q\" SQL.Text=\"rows\"/>"
           "</TfrxDataPage><TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" "
           "LeftMargin=\"10\" TopMargin=\"10\" RightMargin=\"10\" BottomMargin=\"10\">"
           "<TfrxPageHeader Name=\"PH\" Top=\"0\" Height=\"40\">" +
           Memo("title", "Statement", "Left=\"0\" Top=\"0\" Width=\"300\" Height=\"24\"",
                "Font.Style=\"1\"") +
           Memo("amounthead", "Amount", "Left=\"460\" Top=\"16\" Width=\"120\" Height=\"20\"",
                "HAlign=\"haRight\"") +
           "</TfrxPageHeader><TfrxMasterData Name=\"MasterData1\" Top=\"60\" Height=\"20\" DataSet=\"Q\">" +
           Memo("name", "[Q.&quot;name&quot;]", "Left=\"0\" Top=\"0\" Width=\"300\" Height=\"20\"") +
           Memo("amount", "[Q.&quot;amount&quot;]", "Left=\"460\" Top=\"0\" Width=\"120\" Height=\"20\"",
                "HAlign=\"haRight\" Frame.Typ=\"15\"") +
           "</TfrxMasterData><TfrxPageFooter Name=\"PF\" Top=\"100\" Height=\"30\">" +
           Memo("pageno", "Page [Page#] of [TotalPages#]", "Left=\"0\" Top=\"6\" Width=\"718\" Height=\"20\"",
                "HAlign=\"haCenter\"") +
           "</TfrxPageFooter></TfrxReportPage></TfrxReport>";
}

// The words of a page keyed by their text, in reading order.
std::multimap<std::string, pdftest::PdfWord> ByText(const pdftest::PdfLayout& pdf, int page) {
    std::multimap<std::string, pdftest::PdfWord> out;
    for (const pdftest::PdfWord& w : pdf.OnPage(page)) out.emplace(w.text, w);
    return out;
}

}  // namespace

TEST(ReportExport, DocxPutsTextsWhereThePdfDoesAndPageFootersAtTheFoot) {
    platform::TTempFolder dir;
    report::TReportTemplate t;
    ASSERT_TRUE(t.LoadFromString(Template()));
    std::unique_ptr<platform::TCanvas> measure = platform::NewPdfCanvas(dir / "measure.pdf");
    report::TReportRenderer r(t, *measure);
    r.OpenQuery = [](const report::TReportObject&, const std::vector<std::pair<std::string, std::string>>&) {
        report::TReportRows rows;
        rows.Columns = {"name", "amount"};
        rows.Types.assign(2, platform::TFieldType::ftString);
        for (int k = 1; k <= 60; ++k)
            rows.Rows.push_back({"Customer " + std::to_string(k), std::to_string(k * 137) + ".50"});
        return rows;
    };
    report::TPreparedReport prepared;
    r.Prepare(prepared);
    ASSERT_EQ(prepared.Pages.size(), 2u);
    report::ExportPdf(prepared, dir / "report.pdf");
    report::ExportDocx(prepared, dir / "report.docx");
    platform::ConvertDocument({}, dir / "report.docx", "pdf", dir / "docx.pdf");

    const pdftest::PdfLayout pdf = pdftest::PdfWords(dir / "report.pdf");
    const pdftest::PdfLayout docx = pdftest::PdfWords(dir / "docx.pdf");
    ASSERT_EQ(docx.pageHeights.size(), pdf.pageHeights.size());
    constexpr double kTolerance = 2;  // points: the two programs' line metrics differ a little
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const auto theirs = ByText(docx, page);
        int compared = 0;
        for (const pdftest::PdfWord& w : pdf.OnPage(page)) {
            // The same word; of equal texts (a page number's digits), the one nearest.
            const pdftest::PdfWord* match = nullptr;
            auto distance = [&](const pdftest::PdfWord& v) {
                return std::fabs(v.yMin - w.yMin) + std::fabs(v.xMin - w.xMin);
            };
            const auto [from, to] = theirs.equal_range(w.text);
            for (auto it = from; it != to; ++it)
                if (!match || distance(it->second) < distance(*match)) match = &it->second;
            ASSERT_NE(match, nullptr) << w.text << " is missing from the DOCX";
            EXPECT_NEAR(match->yMin, w.yMin, kTolerance) << w.text;
            EXPECT_NEAR(match->xMin, w.xMin, kTolerance) << w.text;  // left edges, so columns and alignment
            EXPECT_NEAR(match->xMax, w.xMax, kTolerance) << w.text;
            ++compared;
        }
        EXPECT_GT(compared, page == 1 ? 100 : 20);
        // The page footer stands at the page's foot; on the last page well below its few rows.
        const auto footer = theirs.find("Page");
        ASSERT_NE(footer, theirs.end());
        EXPECT_GT(footer->second.yMin, docx.pageHeights[static_cast<size_t>(page) - 1] - 60);
        double lowestRow = 0;
        for (const auto& [text, w] : theirs)
            if (text == "Customer") lowestRow = std::max(lowestRow, w.yMax);
        if (page == 2) {
            EXPECT_GT(footer->second.yMin, lowestRow + 200) << "not right after the rows";
        }
    }
    // The amounts' right edges coincide on the converted page as they do on the PDF's.
    std::vector<double> rights;
    for (const pdftest::PdfWord& w : docx.OnPage(1))
        if (w.text.find(".50") != std::string::npos) rights.push_back(w.xMax);
    ASSERT_GT(rights.size(), 20u);
    for (double x : rights) EXPECT_NEAR(x, rights.front(), 0.5);
}
