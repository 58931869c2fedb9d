#pragma once
// The road's print step: a saved invoice (form sinv) of a deployment printed as a person gets it. The step
// stores a PDF print format and a report template of sinv (tests/fixtures/road/roadslip.pdd and
// roadinvoice.fr3) through the definition import, under the file names a release gives them, so a
// deployment needs to carry neither. On a session of the deployment's own connection (its program folder's
// connection file) the print dispatcher then makes both PDFs of the record: the PDF print format, and the
// report template through the report run. No operation of the service host hands a deployment's client
// a print: a save prints only a workflow mail's attachment, and the auto prints of a save need the
// qoautoprints table, which releases make and a deployment from an empty schema lacks. So the step
// works through the engine objects, as the program prints outside the host.
//
// Each PDF is read back with the poppler tools: its text (pdftotext) shows the record's values as SQL
// reads them from the deployment; its first page, rendered by pdftoppm into the test's output folder,
// carries ink inside the box where pdftotext -bbox places each value, and none on the empty lower part
// of the page. Last, the report is printed directly to a CUPS scheduler the step starts as its print peer
// (tests/support/CupsServer.h): exactly one job arrives, and its document shows the record.
//
// The members of D the step uses:
//   d.admin()   db::IDbConnection&  a connection working in the deployment's schema (PostgreSQL) or
//                                   database (MariaDB); the step reads the record and the stored
//                                   definitions with it
//   d.folder    std::string         the program folder: its qoapps.xml holds the project's connection
//   d.project   std::string         the project, the name of that connection
//   d.output    std::string         the test's output folder (made when missing, kept after the run): the
//                                   PDFs, the page images and the print session's files go there
// The record (recordid, as the save answered it) must have a docno no other invoice has (the PDF print
// format finds the grid rows by it), a customer of the customer table and at least one grid row. The step
// answers the paths of what it made; a failed check is a test failure of the calling test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/drivers/DbDriver.h"
#include "data/uDBManager.h"
#include "definitions/import/uImportDiff.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Pictures.h"
#include "platform/Strings.h"
#include "printing/uPrintDocs.h"
#include "provider/uQoProvider.h"
#include "tests/printing/PdfPrintTestSupport.h"
#include "tests/support/CupsServer.h"
#include "tests/support/ScopedSetting.h"

namespace roadprint {

using pdftest::Capture;
using pdftest::Quoted;

// What the step made, all in d.output.
struct TRoadPrints {
    std::string formatPdf, reportPdf;    // the two PDFs of the record
    std::string formatPage, reportPage;  // their first pages as PNG images
};

// The record's values as the deployment's tables hold them.
struct TRecordValues {
    std::string docno, customer, amount;
    std::vector<std::string> items, prices;
};

// A word of a page as pdftotext -bbox places it, in points from the page's top left corner.
struct TWordBox {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

inline std::string Fixture(const std::string& name) {
    return std::string(QO_SOURCE_DIR) + "/tests/fixtures/road/" + name;
}

inline std::string One(db::IDbConnection& c, const std::string& sql) {
    auto r = c.Query(sql, {});
    return r && r->RowCount() > 0 && !r->IsNull(0, 0) ? std::string(r->Value(0, 0)) : std::string();
}

// A stored amount as both prints show it: two decimals (the servers answer "12.5" or "12.50").
inline std::string Money(const std::string& stored) {
    double v = 0;
    return platform::TryStrToFloat(platform::Trim(stored), v) ? platform::FormatFloat("0.00", v) : stored;
}

inline TRecordValues ReadRecord(db::IDbConnection& c, double recordid) {
    const std::string id = platform::WholeNumberText(recordid);
    auto text = [](const db::IDbResult& r, int64_t row, int col) {
        return r.IsNull(row, col) ? std::string() : std::string(r.Value(row, col));
    };
    TRecordValues v;
    auto head = c.Query(
        "select h.docno, c.custname, h.amount from sinv h left join customer c on c.customerid = h.customer "
        "where h.sinvid = " +
            id,
        {});
    if (head && head->RowCount() == 1)
        v = {text(*head, 0, 0), text(*head, 0, 1), Money(text(*head, 0, 2)), {}, {}};
    auto lines = c.Query("select item, price from sinvdet where sinvid = " + id + " order by sinvdetrow", {});
    for (int64_t i = 0; lines && i < lines->RowCount(); ++i) {
        v.items.push_back(text(*lines, i, 0));
        v.prices.push_back(Money(text(*lines, i, 1)));
    }
    return v;
}

inline std::string XmlUnescaped(std::string s) {
    for (const auto& [from, to] : {std::pair<const char*, const char*>{"&lt;", "<"},
                                   {"&gt;", ">"},
                                   {"&quot;", "\""},
                                   {"&#39;", "'"},
                                   {"&apos;", "'"},
                                   {"&amp;", "&"}})
        s = platform::StringReplace(s, from, to, platform::rfReplaceAll);
    return s;
}

// The words of page 1 with their boxes.
inline std::vector<TWordBox> FirstPageWords(const std::string& pdf) {
    const std::string html = Capture("pdftotext -bbox -f 1 -l 1 " + Quoted(pdf) + " -");
    std::vector<TWordBox> words;
    auto number = [&](size_t from, const char* name) {
        const std::string key = std::string(name) + "=\"";
        const size_t at = html.find(key, from);
        return at == std::string::npos ? 0.0 : std::stod(html.substr(at + key.size()));
    };
    for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
        const size_t open = html.find('>', at), close = html.find("</word>", at);
        if (open == std::string::npos || close == std::string::npos) break;
        words.push_back({XmlUnescaped(html.substr(open + 1, close - open - 1)), number(at, "xMin"),
                         number(at, "yMin"), number(at, "xMax"), number(at, "yMax")});
    }
    return words;
}

// The box of the first run of words that spells `value` (its words in order); none when it is not there.
inline std::optional<TWordBox> Where(const std::vector<TWordBox>& words, const std::string& value) {
    std::vector<std::string> parts;
    for (const std::string& p : platform::SplitString(platform::Trim(value), " "))
        if (!p.empty()) parts.push_back(p);
    if (parts.empty()) return std::nullopt;
    for (size_t i = 0; i + parts.size() <= words.size(); ++i) {
        size_t k = 0;
        while (k < parts.size() && words[i + k].text == parts[k]) ++k;
        if (k < parts.size()) continue;
        TWordBox b = words[i];
        for (k = 1; k < parts.size(); ++k) {
            const TWordBox& w = words[i + k];
            b.x0 = std::min(b.x0, w.x0), b.y0 = std::min(b.y0, w.y0);
            b.x1 = std::max(b.x1, w.x1), b.y1 = std::max(b.y1, w.y1);
        }
        b.text = value;
        return b;
    }
    return std::nullopt;
}

constexpr int kDpi = 100;

// The pixels of the rectangle (in points) darker than mid grey.
inline int Ink(const platform::TPicture& page, double x0, double y0, double x1, double y1) {
    const double scale = kDpi / 72.0;
    const int left = std::max(0, static_cast<int>(x0 * scale)),
              top = std::max(0, static_cast<int>(y0 * scale));
    const int right = std::min(page.Width, static_cast<int>(x1 * scale + 1)),
              bottom = std::min(page.Height, static_cast<int>(y1 * scale + 1));
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const std::uint32_t p = page.Pixels[static_cast<size_t>(y) * page.Width + x];
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128) ++ink;
        }
    return ink;
}

// Checks a PDF of the record: every value in its text; page 1 rendered to `png` with ink in each value's
// box and none below the last word.
inline void ExpectValuesOnThePage(const std::string& pdf, const std::vector<std::string>& values,
                                  const std::string& png, const std::string& what) {
    const std::string text = pdftest::PdfText(pdf);
    for (const std::string& v : values)
        EXPECT_TRUE(platform::ContainsStr(text, v)) << what << " text lacks \"" << v << "\":\n" << text;
    const std::string stem = png.substr(0, png.size() - 4);
    std::filesystem::remove(png);
    Capture("pdftoppm -r " + std::to_string(kDpi) + " -png -f 1 -l 1 -singlefile " + Quoted(pdf) + " " +
            Quoted(stem));
    ASSERT_TRUE(std::filesystem::exists(png)) << what << ": pdftoppm made no image of " << pdf;
    const auto page = platform::TPicture::LoadFromFile(png);
    const std::vector<TWordBox> words = FirstPageWords(pdf);
    ASSERT_FALSE(words.empty()) << what << ": no words on page 1";
    double lowest = 0;
    for (const TWordBox& w : words) lowest = std::max(lowest, w.y1);
    for (const std::string& v : values) {
        const std::optional<TWordBox> b = Where(words, v);
        if (!b) {
            ADD_FAILURE() << what << ": \"" << v << "\" is not placed on page 1";
            continue;
        }
        const double area = (b->x1 - b->x0) * (b->y1 - b->y0) * (kDpi / 72.0) * (kDpi / 72.0);
        const int ink = Ink(*page, b->x0, b->y0, b->x1, b->y1);
        EXPECT_GT(ink, area * 0.05) << what << ": too little ink where \"" << v << "\" stands (" << b->x0
                                    << "," << b->y0 << " to " << b->x1 << "," << b->y1 << " pt): " << png;
    }
    // The page below the last word (a finished grid's closing rule may follow it closely) stays blank.
    const double pageHeight = page->Height * 72.0 / kDpi, pageWidth = page->Width * 72.0 / kDpi;
    EXPECT_EQ(Ink(*page, 0, lowest + 30, pageWidth, pageHeight), 0)
        << what << ": ink below the text: " << png;
}

template <class D>
TRoadPrints PrintsOfARecord(D& d, double recordid) {
    namespace fs = std::filesystem;
    TRoadPrints made;
    const TRecordValues record = ReadRecord(d.admin(), recordid);
    EXPECT_FALSE(record.docno.empty()) << "record " << recordid << " has no docno";
    EXPECT_FALSE(record.customer.empty()) << "record " << recordid << " has no customer";
    EXPECT_FALSE(record.items.empty()) << "record " << recordid << " has no grid rows";
    if (record.docno.empty() || record.customer.empty() || record.items.empty()) return made;
    // The PDF print format finds the grid rows by the number.
    EXPECT_EQ(One(d.admin(), "select count(*) from sinv where docno = " + platform::QuotedStr(record.docno)),
              "1")
        << "docno " << record.docno << " is not the record's alone";

    // A session on the deployment's own connection, its start folder in the output folder.
    const std::string out = (fs::path(d.output) / "").string();
    const std::string start = out + "session/";
    fs::remove_all(start);  // no definition cached by an earlier run
    fs::create_directories(start + "import");
    std::vector<std::string> trace;  // first: the session traces while it is destroyed
    TDBManager dbm(d.folder);
    TGeneralFunctions& g = *dbm.gf;
    g.exepath = d.folder;
    if (!dbm.ConnectToDatabase(d.project)) {
        ADD_FAILURE() << "no connection " << d.project << " in " << d.folder;
        return made;
    }
    g.StartPath = start;
    g.AppName = g.connectionname = d.project;
    g.username = "admin";
    g.IsService = false;
    g.DoDebug->Qop_logfname = start + "error.log";
    g.DoDebug->Msg = [&trace](const std::string& t) {
        trace.push_back(t);
        if (std::getenv("QO_ROAD_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
    };
    auto traced = [&trace] {
        std::string s;
        for (size_t i = trace.size() > 40 ? trace.size() - 40 : 0; i < trace.size(); ++i)
            s += trace[i] + "\n";
        return s;
    };
    TQoProvider provider(&dbm);

    // The definitions, under the names a release gives them: <form>$<name>.pdd, <form>$<caption>$$<kind>.fr3.
    {
        TImportDiff import(&provider, true);
        import.FImpDir = start + "import/";
        import.WriteLog = [&trace](const std::string& line) { trace.push_back(line);
    };
    for (const auto& [fixture, name] :
         {std::pair<const char*, const char*>{"roadslip.pdd", "sinv$roadslip.pdd"},
          {"roadinvoice.fr3", "sinv$RoadInvoice$$pdf.fr3"}}) {
        const std::string file = import.FImpDir + name;
        platform::WriteFileBytes(file, platform::ReadFileBytes(Fixture(fixture)));
        import.StructureDiff(file);
    }
}
db::IDbConnection& admin = d.admin();
EXPECT_EQ(One(admin, "select transid from pdfprops where name = 'roadslip'"), "sinv");
EXPECT_EQ(One(admin,
              "select count(*) from zantroreports where caption = 'RoadInvoice' and design is not null"),
          "1");
EXPECT_EQ(One(admin, "select output from qofastlink where caption = 'RoadInvoice' and transid = 'sinv'"),
          "pdf");

// The dispatcher loads the record itself, as for a record chosen in a list.
TSorvoEVAL parser(&provider);
auto dispatcher = [&] {
    auto docs = std::make_unique<TPrintDocsEngine>(provider);
    docs->Transid = "sinv";
    docs->CallFromIview = true;
    docs->parser = &parser;
    return docs;
};
const std::vector<std::string> values = [&] {
    std::vector<std::string> v = {record.docno, record.customer, record.amount};
    v.insert(v.end(), record.items.begin(), record.items.end());
    return v;
}();
try {
    auto docs = dispatcher();
    EXPECT_EQ(docs->PDFPrint(recordid, "roadslip", "roadslip"), "");
    made.formatPdf = out + "roadslip.pdf";
    fs::copy_file(platform::NativePath(start + "PDF\\roadslip.pdf"), made.formatPdf,
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(docs->FastReportPrint(recordid, "RoadInvoice", "roadinvoice.pdf"), "roadinvoice.pdf");
    made.reportPdf = out + "roadinvoice.pdf";
    fs::copy_file(platform::NativePath(start + "Printdocs\\roadinvoice.pdf"), made.reportPdf,
                  fs::copy_options::overwrite_existing);
} catch (const std::exception& e) {
    ADD_FAILURE() << "printing record " << recordid << ": " << e.what() << "\n" << traced();
    return made;
}
made.formatPage = out + "roadslip-page1.png";
made.reportPage = out + "roadinvoice-page1.png";
ExpectValuesOnThePage(made.formatPdf, values, made.formatPage, "PDF print format");
std::vector<std::string> reportValues = values;
reportValues.insert(reportValues.end(), record.prices.begin(), record.prices.end());
ExpectValuesOnThePage(made.reportPdf, reportValues, made.reportPage, "report template");

// A direct print of the report to the print peer: one job, holding the record.
testsupport::CupsServer cups;
try {
    cups.Start();
} catch (const std::exception& e) {
    ADD_FAILURE() << "the print peer did not start: " << e.what();
    return made;
}
{
    testsupport::ScopedSetting server("QO_CUPS_SERVER", cups.Server()), queue("QO_REPORT_PRINTER", "qo-pdf");
    try {
        auto docs = dispatcher();
        docs->DoFastPrint = true;
        docs->FastReportPrint(recordid, "RoadInvoice", "printed.pdf");
    } catch (const std::exception& e) {
        ADD_FAILURE() << "direct print: " << e.what() << "\n" << cups.Log();
    }
}
const std::vector<testsupport::CupsServer::Job> jobs = cups.WaitForJobs(1);
// Every job the scheduler took, finished or not: the one print is one job.
const std::string listed = Capture("lpstat -h " + cups.Server() + " -W all -o 2>&1");
EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 1) << listed;
EXPECT_EQ(cups.Jobs().size(), 1u) << cups.Log();
if (!jobs.empty()) {
    EXPECT_EQ(jobs[0].queue, "qo-pdf");
    const std::string job = out + "printed-job.pdf";
    platform::WriteFileBytes(job, jobs[0].bytes);
    EXPECT_TRUE(platform::ContainsStr(Capture("pdftotext " + Quoted(job) + " -"), record.docno));
}
return made;
}  // namespace roadprint

}  // namespace roadprint
