#pragma once
// A print format stored in pdfprops, rendered for a saved record on a real server, written once and run on
// each kind; the PDF is read back with the poppler tools.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "tests/printing/PdfPrintTestSupport.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"

namespace pdfservertest {

struct Invoice {
    Invoice(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind), kind(kind), pw(s.password) {
        storeservertest::MakeTables(db, kind, s.password, storetest::Form());
        storeservertest::Client c(db, kind, s.password, storetest::Form());
        c.FillNew(0);
        c.sd->SubmitValue("docno", 1, "INV'7", "", 0, 0, 0);
        c.sd->SubmitValue("amount", 1, "125000", "", 0, 0, 0);
        const char* rows[][3] = {{"bolts", "100", "1000"}, {"nuts", "50", "500"}};
        for (int r = 1; r <= 2; ++r) {
            c.sd->SubmitValue("item", r, rows[r - 1][0], "", 0, 0, 0);
            c.sd->SubmitValue("qty", r, rows[r - 1][1], "", 0, 0, 0);
            c.sd->SubmitValue("price", r, rows[r - 1][2], "", 0, 0, 0);
            c.sd->SubmitValue("sinvdetrow", r, "", "", 0, 0, 0);
        }
        c.Save();
        id = c.sd->PrimaryTableId;
        // A floating-point column: its values show with two decimals.
        db.admin().ExecuteDirect("alter table sinv add billed double precision");
        db.admin().ExecuteDirect("update sinv set billed = amount");
        platform::ForceDirectories(out / "PDF");
        platform::WriteFileBytes(logo, pdftest::SolidJpeg(40, 30, 255, 0, 0));
        db.admin().Execute(
            "insert into pdfprops (name, caption, props, blobno, transid) values ('invoice', 'Invoice', :p, "
            "1, 'sinv')",
            {db::Param::Text("p", platform::ReadFileBytes(pdftest::Fixture("invoice_pdf.xml")))});
        // Read once here: the admin connection is not shared between the render threads.
        props = storeservertest::One(db.admin(), "select props from pdfprops where name = 'invoice'");
    }
    std::string props;  // the stored format

    // Renders the stored format for the saved record in a session of its own; answers the PDF's path.
    std::string Render(const std::string& file, const std::function<void(platform::TXMLNode)>& edit = {},
                       bool millions = false) {
        storeservertest::Client c(db, kind, pw, storetest::Form());
        c.gf().Millions = millions;
        const std::string folder = out / "PDF\\";  // the session's folder goes with the session
        TPDFPrint p(c.session.dbm.get());
        p.PDFXML = platform::TXMLDocument::FromXML(props);
        platform::TXMLNode root = p.PDFXML.DocumentElement();
        root.FindNode("page")
            .FindNode("controls")
            .FirstChild()
            .FindNode("logo")
            .SetAttribute("constant", logo);
        if (edit) edit(root);
        p.storedata = c.sd.get();
        p.SetStoreData = [&c](double recid) { c.sd->LoadTrans(recid); };
        p.pglist->Add(platform::WholeNumberText(id) + ".0");  // "12.0" names record 12
        p.PDFFileName = folder + file;
        p.CreatePDF();
        return platform::NativePath(p.PDFFileName);
    }

    // Renders a format in a session of its own. Without ids the record `id` is loaded first; with ids the
    // renderer loads each record through SetStoreData. `edit` may change the session's settings and the
    // store's values (they last until a record is loaded).
    std::string RenderFormat(const std::string& format, const std::string& file,
                             const std::vector<std::string>& ids = {},
                             const std::function<void(TStoreData&, TGeneralFunctions&)>& edit = {}) {
        storeservertest::Client c(db, kind, pw, storetest::Form());
        TPDFPrint p(c.session.dbm.get());
        p.PDFXML = platform::TXMLDocument::FromXML(format);
        p.storedata = c.sd.get();
        p.SetStoreData = [&c](double recid) { c.sd->LoadTrans(recid); };
        if (ids.empty()) c.sd->LoadTrans(id);
        if (edit) edit(*c.sd, c.gf());
        for (const std::string& i : ids) p.pglist->Add(i);
        p.PDFFileName = out / ("PDF\\" + file);
        p.CreatePDF();
        return platform::NativePath(p.PDFFileName);
    }

    dbmtest::TestDb db;
    TempFolder out;
    std::string logo = out / "logo.jpg";
    std::string kind, pw;
    double id = 0;
};

inline void PrintsTheSavedRecord(const testsupport::ServerSettings& s, const std::string& kind) {
    Invoice t(s, kind);
    const std::string pdf = t.Render("invoice.pdf");
    const std::string info = pdftest::PdfInfo(pdf);
    EXPECT_EQ(pdftest::InfoField(info, "Pages"), "1");
    EXPECT_TRUE(platform::StartsStr("596 x 842 pts", pdftest::InfoField(info, "Page size"))) << info;
    const std::string text = pdftest::PdfText(pdf);
    EXPECT_EQ(platform::SplitString(text, "1,25,000").size(), 4u) << text;
    for (const char* shown : {"Sales invoice", "Page 1 of 1", "INV'7", "1,25,000.00", "Acme", "First line",
                              "Second line", "1,25,000", "Thank you", "Printed for INV'7", "End of invoice"})
        EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    const std::string images = pdftest::Capture("pdfimages -list " + pdftest::Quoted(pdf));
    const auto lines = platform::SplitString(platform::Trim(images), "\n");
    ASSERT_EQ(lines.size(), 3u) << images;  // two heading lines, one image
    const auto columns = platform::SplitString(platform::Trim(lines[2]), " ");
    std::vector<std::string> words;
    for (const std::string& w : columns)
        if (!w.empty()) words.push_back(w);
    EXPECT_EQ(words.at(2), "image");
    EXPECT_EQ(words.at(3), "40");
    EXPECT_EQ(words.at(4), "30");
    EXPECT_EQ(words.at(8), "jpeg");

    // At 72 dots per inch a pixel is a point: the content band starts at 32 + 40 + 1 + 20 + 1 = 94. The box
    // (left 300, top 100, 100 x 50, 2 points wide) has its corners at (332, 194) and (432, 244); the image
    // (left 50, top 150, raised by 5) covers (82, 239) to (122, 269).
    const std::string prefix = platform::ExtractFilePath(pdf) + "page";
    pdftest::Capture("pdftoppm -r 72 -png " + pdftest::Quoted(pdf) + " " + pdftest::Quoted(prefix));
    const std::string png = prefix + "-1.png";
    ASSERT_TRUE(platform::FileExists(png));
    EXPECT_EQ(platform::TPicture::LoadFromFile(png)->Width, 596);
    auto dark = [&](int x, int y) {
        const pdftest::Rgb c = pdftest::PngPixel(png, x, y);
        return c.r < 100 && c.g < 100 && c.b < 100;
    };
    EXPECT_TRUE(dark(332, 194));
    EXPECT_TRUE(dark(431, 243));
    EXPECT_FALSE(dark(380, 220));  // inside the box
    const pdftest::Rgb inImage = pdftest::PngPixel(png, 102, 254);
    EXPECT_GT(inImage.r, 200);
    EXPECT_LT(inImage.g, 60);
    const pdftest::Rgb aboveImage = pdftest::PngPixel(png, 102, 236);
    EXPECT_GT(aboveImage.g, 200);

    // Grouping by millions: the stored amount (two decimals, from the data source), the record's amount
    // and the column total.
    const std::string text2 = pdftest::PdfText(t.Render("millions.pdf", {}, true));
    EXPECT_NE(text2.find("125,000.00"), std::string::npos) << text2;
    EXPECT_EQ(platform::SplitString(text2, "125,000").size(), 4u) << text2;
    EXPECT_EQ(text2.find("1,25,000"), std::string::npos) << text2;

    // Page types and orientation.
    const struct {
        const char *type, *orient, *size;
    } sizes[] = {{"legal", "landscape", "1008 x 612 pts"},
                 {"letter", "landscape", "699 x 593 pts"},
                 {"", "", "596 x 842 pts"}};
    for (const auto& z : sizes) {
        const std::string out = t.Render("size.pdf", [&](platform::TXMLNode root) {
            root.SetAttribute("ptype", z.type);
            root.SetAttribute("porient", z.orient);
        });
        EXPECT_TRUE(platform::StartsStr(z.size, pdftest::InfoField(pdftest::PdfInfo(out), "Page size")))
            << z.type;
    }
}

inline void TwoThreadsRenderSideBySide(const testsupport::ServerSettings& s, const std::string& kind) {
    Invoice t(s, kind);
    const std::string single = pdftest::PdfText(t.Render("single.pdf"));
    std::string a, b, errors;
    std::mutex m;
    auto run = [&](const std::string& name, std::string& out) {
        try {
            for (int i = 0; i < 3; ++i) out = pdftest::PdfText(t.Render(name));
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> lock(m);
            errors += e.what();
        }
    };
    std::thread one(run, "one.pdf", std::ref(a)), two(run, "two.pdf", std::ref(b));
    one.join();
    two.join();
    EXPECT_EQ(errors, "");
    EXPECT_EQ(a, single);
    EXPECT_EQ(b, single);
}

// The PDF's pages as pdftotext lays them out.
inline std::vector<std::string> PdfPages(const std::string& pdf) {
    std::vector<std::string> pages = platform::SplitString(pdftest::PdfText(pdf), "\f");
    if (!pages.empty() && platform::Trim(pages.back()).empty()) pages.pop_back();
    return pages;
}

inline bool Shows(const std::string& text, const std::string& what) {
    return text.find(what) != std::string::npos;
}

inline void SixtyRowGridFlowsOntoASecondPage(const testsupport::ServerSettings& s, const std::string& kind) {
    Invoice t(s, kind);
    const std::string pdf =
        t.RenderFormat(platform::ReadFileBytes(pdftest::Fixture("grid_pdf.xml")), "lines.pdf");
    EXPECT_EQ(pdftest::InfoField(pdftest::PdfInfo(pdf), "Pages"), "2");
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 2u);
    // Content band 700, grid at 100 with rows of 15 and 1 title row: 37 rows (the title and data lines 1
    // to 36) fit, since 100 + 16 x 37 <= 700 < 100 + 16 x 38; the continuation shows the title and 37 to 59.
    for (const std::string& page : pages) {
        EXPECT_TRUE(Shows(page, "No")) << page;
        EXPECT_TRUE(Shows(page, "Description")) << page;
    }
    for (int k = 1; k <= 59; ++k) {
        const std::string line = "line " + std::to_string(k) + "\n";
        EXPECT_EQ(Shows(pages[0], line), k <= 36) << k;
        EXPECT_EQ(Shows(pages[1], line), k > 36) << k;
    }
    // The total below the grid moved onto page 2 (the sum of 1 to 59), below the last row; the report
    // header on page 1 and the report footer on page 2 only.
    EXPECT_FALSE(Shows(pages[0], "1770"));
    EXPECT_TRUE(Shows(pages[1], "1770"));
    EXPECT_LT(pages[1].find("line 59"), pages[1].find("1770"));
    EXPECT_TRUE(Shows(pages[0], "Line report"));
    EXPECT_FALSE(Shows(pages[1], "Line report"));
    EXPECT_FALSE(Shows(pages[0], "End of report"));
    EXPECT_TRUE(Shows(pages[1], "End of report"));
    EXPECT_TRUE(Shows(pages[0], "Page 1") && Shows(pages[1], "Page 2"));
    EXPECT_TRUE(Shows(pages[1], "Printed for INV'7"));

    // Page 2 at 72 dots per inch: the content band starts at 32 + 40 + 1 + 20 + 1 = 94 and the
    // continuation one point lower, 24 rows of 15 down to 455. Its rules continue: the first column's left
    // line at x 32, the second column's at 32 + 61, the rows' lines every 15 points.
    const std::string prefix = platform::ExtractFilePath(pdf) + "lines";
    pdftest::Capture("pdftoppm -r 72 -f 2 -l 2 -png " + pdftest::Quoted(pdf) + " " + pdftest::Quoted(prefix));
    std::string png = prefix + "-2.png";
    ASSERT_TRUE(platform::FileExists(png));
    auto ink = [&](int x, int y) {
        const pdftest::Rgb c = pdftest::PngPixel(png, x, y);
        return c.r < 200 && c.g < 200 && c.b < 200;
    };
    for (int y : {120, 250, 400, 450}) {
        EXPECT_TRUE(ink(32, y) || ink(33, y)) << y;
        EXPECT_TRUE(ink(93, y) || ink(94, y)) << y;
    }
    for (int row : {3, 12, 23}) {
        const int y = 95 + 15 * row;
        EXPECT_TRUE(ink(200, y) || ink(200, y + 1)) << row;  // the row's line across the wide column
    }
    EXPECT_FALSE(ink(93, 468));  // below the grid, above the total
}

// An image table of the test form (transaction sinv followed by the field name) holding one picture.
inline void StorePicture(Invoice& t, const std::string& field, double recordid, const std::string& ftype,
                         const std::string& bytes) {
    const std::string table = "sinv" + field;
    const std::string blob = t.kind == "postgre" ? "bytea" : "longblob";
    t.db.admin().ExecuteDirect("create table if not exists " + table +
                               " (recordid numeric(16,0), ftype varchar(10), img " + blob +
                               ", blobno numeric(3,0))");
    t.db.admin().Execute("insert into " + table + " (recordid, ftype, img, blobno) values (" +
                             platform::WholeNumberText(recordid) + ", '" + ftype + "', :b, 1)",
                         {db::Param::Blob("b", bytes)});
}

inline std::string Image(const std::string& name, const std::string& attrs) {
    return "<" + name + " name=\"" + name +
           "\" type=\"image\" left=\"10\" top=\"10\" width=\"40\" height=\"30\" " + attrs + "/>";
}

// A format of one group of image controls, each in a row of its own.
inline std::string PictureFormat(const std::vector<std::string>& images) {
    std::string controls;
    int top = 10;
    for (const std::string& i : images) {
        controls += platform::StringReplace(i, "top=\"10\"", "top=\"" + std::to_string(top) + "\"", {});
        top += 40;
    }
    return "<pdfprint name=\"Pics\"><reportheader height=\"0\"/><page><pageheader height=\"0\"/>"
           "<controls height=\"700\"><g1>" +
           controls +
           "</g1></controls><pagefooter height=\"0\"/></page><reportfooter height=\"0\"/></pdfprint>";
}

inline void PicturesComeFromTablesFilesAndMetafiles(const testsupport::ServerSettings& s,
                                                    const std::string& kind) {
    Invoice t(s, kind);
    StorePicture(t, "photo", t.id, "jpg", pdftest::SolidJpeg(40, 30, 255, 0, 0));
    StorePicture(t, "sig", t.id, "bmp", pdftest::SolidBmp(20, 10, 0, 255, 0));
    StorePicture(t, "wmf", t.id, "wmf", platform::ReadFileBytes(pdftest::Fixture("blue.wmf")));
    StorePicture(t, "emf", t.id, "emf", platform::ReadFileBytes(pdftest::Fixture("blue.emf")));
    StorePicture(t, "gone", t.id + 1, "jpg", pdftest::SolidJpeg(4, 4, 0, 0, 0));  // another record's
    const std::string png = pdftest::SolidPng(16, 12, 0xFF0000FFu, t.out / "work.png");
    t.db.admin().Execute(
        "insert into pdfimage (pdfname, name, img, blobno) values ('pics', 'LOGO2.bmp', :b, 1)",
        {db::Param::Blob("b", png)});
    const std::string images = t.out / "img", start = t.out / "start";
    platform::ForceDirectories(images);
    platform::WriteFileBytes(
        images + "/icon.ico",
        pdftest::PngIcon(pdftest::SolidPng(24, 24, 0xFFFFFF00u, t.out / "i.png"), 24, 24));
    platform::WriteFileBytes(images + "/shown.png", pdftest::SolidPng(8, 8, 0xFF00FF00u, t.out / "s.png"));
    platform::WriteFileBytes(t.out / "secret.png", pdftest::SolidPng(9, 9, 0xFF000000u, t.out / "x.png"));
    std::vector<std::string> trace;
    const std::string pdf = t.RenderFormat(
        PictureFormat(
            {Image("photo", "field=\"photo\""), Image("sig", "field=\"sig\""), Image("wmf", "field=\"wmf\""),
             Image("emf", "field=\"emf\""), Image("logo2", "constant=\"logo2\""),
             Image("icon", "imgsource=\"" + images + "/icon.ico\""), Image("shown", "imgsource=\":item\""),
             Image("outside", "imgsource=\":customer\""), Image("dotdot", "imgsource=\":docno\""),
             Image("gone", "field=\"gone\""), Image("nofield", "field=\"nosuch\"")}),
        "pics.pdf", {}, [&](TStoreData& sd, TGeneralFunctions& g) {
            g.StartPath = start + "\\";
            sd.QopImagePath = images;
            sd.SubmitValue("item", 1, images + "/shown.png", "", 0, 0, 0);
            sd.SubmitValue("customer", 1, t.out / "secret.png", "", 0, 0, 0);
            sd.SubmitValue("docno", 1, images + "/../secret.png", "", 0, 0, 0);
            g.DoDebug->Msg = [&trace](const std::string& line) { trace.push_back(line); };
        });
    // The JPEG embedded as it is, the bitmap, the two metafiles converted (the part of the page the
    // metafile covers), the stored PNG, the icon and the picture file below the image folder; nothing for
    // the file outside the folders, the ".." name, another record's picture and a field without a table.
    const std::vector<std::string> listed = pdftest::PdfImages(pdf);
    std::vector<std::string> kinds;
    for (const std::string& l : listed)
        if (l.find(" smask ") == std::string::npos) kinds.push_back(l);
    ASSERT_EQ(kinds.size(), 7u) << platform::JoinStrings(listed, "\n");
    EXPECT_EQ(kinds[0], "1 image 40x30 jpeg");
    EXPECT_EQ(kinds[1], "1 image 20x10 image");
    for (int i : {2, 3}) {
        const auto w = platform::SplitString(kinds[i], " ");
        const auto size = platform::SplitString(w[2], "x");
        EXPECT_LT(platform::StrToInt(size[0]), 200) << kinds[i];  // not a whole page
        EXPECT_GT(platform::StrToInt(size[0]), 20) << kinds[i];
    }
    EXPECT_EQ(kinds[4], "1 image 16x12 image");
    EXPECT_EQ(kinds[5], "1 image 24x24 image");
    EXPECT_EQ(kinds[6], "1 image 8x8 image");
    int refused = 0;
    for (const std::string& l : trace) refused += platform::StartsStr("The picture file ", l);
    EXPECT_EQ(refused, 2);
    // The converted metafile draws blue: page 1 at 72 dots per inch, the wmf image at (42, 32 + 80 - 5).
    const std::string prefix = platform::ExtractFilePath(pdf) + "pics";
    pdftest::Capture("pdftoppm -r 72 -png " + pdftest::Quoted(pdf) + " " + pdftest::Quoted(prefix));
    const pdftest::Rgb blue = pdftest::PngPixel(prefix + "-1.png", 62, 122);
    EXPECT_LT(blue.r, 60);
    EXPECT_GT(blue.b, 200);
    // The render's work folder went with it.
    EXPECT_EQ(platform::ListDirectories(start + "/temp"), std::vector<std::string>{});
}

// A second saved record of the test form; answers its id.
inline double SaveAnother(Invoice& t, const std::string& docno) {
    storeservertest::Client c(t.db, t.kind, t.pw, storetest::Form());
    c.FillNew(1);
    c.sd->SubmitValue("docno", 1, docno, "", 0, 0, 0);
    c.Save();
    return c.sd->PrimaryTableId;
}

inline void ARecordListPrintsEachRecordInOrder(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    Invoice t(s, kind);
    const double second = SaveAnother(t, "INV8");
    const std::string one = platform::WholeNumberText(t.id), two = platform::WholeNumberText(second);
    const std::string pdf = t.RenderFormat(t.props, "list.pdf", {one, one + ".0", two});
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 3u);
    // "12" and "12.0" name the same record; each form shows its record's values and data sources.
    for (size_t i = 0; i < 3; ++i) {
        const std::string docno = i < 2 ? "INV'7" : "INV8";
        EXPECT_TRUE(Shows(pages[i], "Printed for " + docno)) << i << pages[i];
        EXPECT_EQ(Shows(pages[i], "1,25,000\n"), i < 2) << i;  // the record's amount
        EXPECT_EQ(Shows(pages[i], "13.75"), i == 2) << i;      // the total of its own items
        EXPECT_EQ(Shows(pages[i], "Sales invoice"), i == 0) << i;
        EXPECT_EQ(Shows(pages[i], "End of invoice"), i == 2) << i;
    }
    // An entry that does not load ends the render with its message, and no file is written.
    const struct {
        const char *id, *error;
    } bad[] = {{"x1", "'x1' is not a valid floating point value"},
               {"987654", "Data stored in sinv is improper. Cannot load transaction"}};
    for (const auto& b : bad) {
        std::string error;
        try {
            t.RenderFormat(t.props, "bad.pdf", {one, b.id});
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, b.error) << b.id;
        EXPECT_FALSE(platform::FileExists(t.out / "PDF/bad.pdf"));
    }
}

inline void RendersAtOnceKeepTheirOwnPictures(const testsupport::ServerSettings& s, const std::string& kind) {
    Invoice t(s, kind);
    const double second = SaveAnother(t, "INV8");
    StorePicture(t, "photo", t.id, "jpg", pdftest::SolidJpeg(40, 30, 255, 0, 0));
    StorePicture(t, "photo", second, "jpg", pdftest::SolidJpeg(40, 30, 0, 0, 255));
    const std::string format = PictureFormat({Image("photo", "field=\"photo\"")});
    const std::string start = t.out / "start";
    std::string errors;
    std::mutex m;
    std::vector<std::string> colours(2);
    auto run = [&](int which) {
        try {
            for (int i = 0; i < 3; ++i) {
                const std::string name = "photo" + std::to_string(which);
                const std::string pdf =
                    t.RenderFormat(format, name + ".pdf", {platform::WholeNumberText(which ? second : t.id)},
                                   [&](TStoreData&, TGeneralFunctions& g) { g.StartPath = start + "\\"; });
                const std::string prefix = platform::ExtractFilePath(pdf) + name;
                pdftest::Capture("pdftoppm -r 72 -png " + pdftest::Quoted(pdf) + " " +
                                 pdftest::Quoted(prefix));
                const pdftest::Rgb c = pdftest::PngPixel(prefix + "-1.png", 62, 52);
                std::lock_guard<std::mutex> lock(m);
                colours[which] += c.r > 200 && c.b < 60 ? "red " : c.b > 200 && c.r < 60 ? "blue " : "other ";
            }
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> lock(m);
            errors += e.what();
        }
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    EXPECT_EQ(errors, "");
    EXPECT_EQ(colours[0], "red red red ");
    EXPECT_EQ(colours[1], "blue blue blue ");
}

}  // namespace pdfservertest

#define QO_PDF_PRINT_SERVER_CASES(Suite, server, kind)                                                    \
    QO_SERVER_CASES(Suite, server, kind, pdfservertest, PrintsTheSavedRecord, TwoThreadsRenderSideBySide, \
                    PicturesComeFromTablesFilesAndMetafiles, ARecordListPrintsEachRecordInOrder,          \
                    RendersAtOnceKeepTheirOwnPictures, SixtyRowGridFlowsOntoASecondPage)
