#pragma once
// Templates generated from configuration rows of qo_configure_fast_prints on a real server, written once
// and run on each kind: the stored template and its link, the generated objects against a golden XML, a
// run of the result read back with poppler, the formula function, and the column layouts of the detail table
// and the data sources as tables of cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Base64.h"
#include "tests/printing/RunServerCases.h"
#include "tests/support/ServerCase.h"

namespace designservertest {

using runservertest::RunDb;

// The source template: a data page, a title band with a left picture and an HTML view, a master band
// with an HTML view, a detail band, a summary with the detail total and a footer the row leaves alone.
inline const char* SourceTemplate() {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<TfrxReport Name=\"Report\"><TfrxDataPage Name=\"Data\"/>"
           "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" "
           "TopMargin=\"10\" RightMargin=\"10\" BottomMargin=\"10\">"
           "<TfrxReportTitle Name=\"ReportTitle1\" Top=\"0\" Height=\"40\" Width=\"718\">"
           "<TfrxPictureView Name=\"LeftPic\" Align=\"baLeft\" Left=\"0\" Top=\"0\" Width=\"30\" "
           "Height=\"30\"/>"
           "<TfrxPictureView Name=\"MidPic\" Align=\"baCenter\" Left=\"600\" Top=\"0\" Width=\"30\" "
           "Height=\"30\" "
           "DataField=\"keep\"/>"
           "<TfrxHtmlView Name=\"TitleHtml\" Left=\"0\" Top=\"0\" Width=\"718\" Height=\"40\"/>"
           "</TfrxReportTitle>"
           "<TfrxMasterData Name=\"MasterData1\" Top=\"200\" Height=\"30\" Width=\"718\">"
           "<TfrxHtmlView Name=\"BodyHtml\" Left=\"0\" Top=\"0\" Width=\"718\" "
           "Height=\"30\"/></TfrxMasterData>"
           "<TfrxDetailData Name=\"DetailData1\" Top=\"240\" Height=\"30\" Width=\"718\"/>"
           "<TfrxReportSummary Name=\"Summary1\" Top=\"400\" Height=\"30\" Width=\"718\">"
           "<TfrxMemoView Name=\"TotalMemo\" Left=\"10\" Top=\"5\" Width=\"300\" Height=\"20\" "
           "Text=\"Total [SUM(&lt;DBXQuery2.&quot;amount&quot;&gt;)]\"/></TfrxReportSummary>"
           "<TfrxPageFooter Name=\"PageFooter1\" Top=\"500\" Height=\"20\" Width=\"718\">"
           "<TfrxMemoView Name=\"FooterMemo\" Left=\"0\" Top=\"0\" Width=\"200\" Height=\"18\" "
           "Text=\"Untouched [Page#]\" Font.Color=\"255\"/></TfrxPageFooter>"
           "</TfrxReportPage></TfrxReport>";
}

inline const char* kDetailSql =
    "select lineno, item, amount, custid, item as note from qo_run_line where custid = :recordid and "
    "lineno <= 12 order by lineno";
// No (centred, 60 wide), Item (220 wide, bold), Amount (numeric format), custid hidden, note hidden with
// blanks around "yes" (zero-width cells that still take their step).
inline const char* kDetailColumns =
    "1|No||60|center|arial|9~2|Item||220|||10||bold~3|Amount||100||||||#,##0.00~4|Cust|yes~5|Note| yes |30";

struct DesignDb : RunDb {
    DesignDb(const testsupport::ServerSettings& s, const std::string& kind) : RunDb(s, kind) {
        InstallReportEngine();
        Import("GenSource", SourceTemplate());
        Row("sinv", "GenSource", "GenTarget",
            "select recordid, custname from qo_run_cust where recordid = :recordid");
    }
    void Row(const std::string& form, const std::string& source, const std::string& target,
             const std::string& sql, const std::string& detailSql = kDetailSql,
             const std::string& layouts = kDetailColumns) {
        Exec(
            "insert into qo_configure_fast_prints (qo_configure_fast_printsid, form_name, form_template, "
            "template_name, sql_text, report_outputformat, detail_datasource_sql_text, tbl_detail_band, "
            "detail_data_frame_type, report_title, report_title_height, fr_body, rt_image_left, "
            "print_app_title, "
            "print_app_subtitle, print_app_logo, paper_size, paper_width, paper_height) values (1, " +
            platform::QuotedStr(form) + ", " + platform::QuotedStr(source) + ", " +
            platform::QuotedStr(target) + ", " + platform::QuotedStr(sql) + ", '', " +
            platform::QuotedStr(detailSql) + ", " + platform::QuotedStr(layouts) +
            ", 'all frame lines', '<p>Report of {Name [custname]}</p>', 150, '<p>Customer {Name "
            "[custname]}{X "
            "[nosuch]}</p>', 'logo', 'T', 'f', 't', 'A4', '210', '297')");
    }
    std::string Value(const std::string& sql) {
        auto r = db.admin().Query(sql, {});
        return r->RowCount() ? std::string(r->Value(0, 0)) : "<none>";
    }
    // The generated template as the engine saved it.
    std::string Saved(const std::string& target) {
        return platform::ReadFileBytes(platform::NativePath(g().StartPath + "fastreports\\" +
                                                            c.provider->dbm->Connection->ProjectName + "\\" +
                                                            platform::LowerCase(target) + ".fr3"));
    }
    // A stored template whose caption may hold any character.
    void ImportQuoted(const std::string& caption, const std::string& bytes) {
        Exec("insert into zantroreports (caption) values (" + platform::QuotedStr(caption) + ")");
        platform::WriteFileBytes(start + "in.fr3", bytes);
        e().WriteFastReport("caption = " + platform::QuotedStr(caption), start + "in.fr3", start + "q.WTDB");
    }
};

// Generation, stored rows and link, the golden template, a second generation, and the run of the result.
inline void GeneratesStoresAndRuns(const testsupport::ServerSettings& s, const std::string& kind) {
    DesignDb t(s, kind);
    EXPECT_EQ(
        t.parser->Evaluate("DesignFastReport({SINV},{gensource},{GenTarget})") ? t.parser->Value() : "ERR",
        "GenTarget template created.");
    EXPECT_EQ(t.Value("select count(*) from zantroreports where caption = 'GenTarget'"), "1");
    EXPECT_EQ(t.Value("select transid from qofastlink where caption = 'GenTarget'"), "sinv");
    EXPECT_EQ(t.Value("select output from qofastlink where caption = 'GenTarget'"), "pdf");
    EXPECT_EQ(t.Value("select efont from qofastlink where caption = 'GenTarget'"), "T");
    EXPECT_TRUE(platform::FileExists(t.Native(t.g().StartPath + "temp\\frxtemp\\GenTarget.WTDB")));
    const std::string saved = t.Saved("GenTarget");
    EXPECT_EQ(saved, enginetest::Golden("design_generated.fr3", saved));
    EXPECT_EQ(t.Traced("PrepareDetailData ends. "), 1);
    EXPECT_EQ(t.Traced("Error"), 0);

    // A second generation: still one caption row, one link, the same design read back.
    EXPECT_EQ(
        t.parser->Evaluate("DesignFastReport({sinv},{GenSource},{gentarget})") ? t.parser->Value() : "ERR",
        "gentarget template created.");
    EXPECT_EQ(t.Value("select count(*) from zantroreports where caption = 'GenTarget'"), "1");
    EXPECT_EQ(t.Value("select count(*) from qofastlink where caption = 'GenTarget'"), "1");
    platform::TStringStream stm;
    t.e().ReadFastReport("GenTarget", stm);
    EXPECT_EQ(stm.RawBytes(), saved);

    // The run of the generated template for record 7: title, columns, 12 rows, the total.
    t.parser->RegisterVar("AppTitle", 'c', "Acme Trading");
    t.parser->RegisterVar(
        "AppLogo", 'c',
        "data:image/jpeg;base64," + platform::EncodeBase64(pdftest::SolidJpeg(40, 40, 20, 20, 220)));
    const std::string blob = kind == "postgre" ? "bytea" : "longblob";
    t.Exec("create table sinvlogo (recordid numeric(16,0), img " + blob + ")");
    t.db.admin().Execute("insert into sinvlogo values (7, :p)",
                         {db::Param::Blob("p", pdftest::SolidJpeg(30, 30, 20, 200, 20))});
    t.g().bImageFromDB = true;
    const std::string pdf = t.Run("GenTarget", "pdf");
    const std::string text = pdftest::PdfText(pdf);
    const size_t title = text.find("Acme Trading"), head = text.find("No"), first = text.find("item 1 "),
                 last = text.find("item 12"), total = text.find("Total 117");
    EXPECT_NE(title, std::string::npos) << text;
    EXPECT_LT(title, head) << text;
    EXPECT_LT(head, first) << text;
    EXPECT_LT(first, last) << text;
    EXPECT_LT(last, total) << text;
    EXPECT_EQ(text.find("item 13"), std::string::npos) << text;
    // Hidden columns print nothing, the zero-width one not even letter by letter: one line a row.
    EXPECT_EQ(text.find("Note"), std::string::npos) << text;
    const std::string between = text.substr(first, text.find("item 2 ") - first);
    EXPECT_EQ(std::count(between.begin(), between.end(), '\n'), 1) << text;
    EXPECT_EQ(pdftest::InfoField(pdftest::PdfInfo(pdf), "Pages"), "1");
    const std::vector<std::string> lines = platform::SplitString(text, "\n");
    for (const std::string& l : lines) {
        if (platform::ContainsStr(l, "Item")) {
            EXPECT_LT(l.find("No"), l.find("Item")) << l;
            EXPECT_LT(l.find("Item"), l.find("Amount")) << l;
        }
    }
    // Page 1 at 72 dpi: the bound picture (green) at the left, the logo (blue) centred, the title below it.
    const std::string png = t.Native(t.start + "gen");
    pdftest::Capture("pdftoppm -r 72 -png -f 1 -l 1 -singlefile " + pdftest::Quoted(pdf) + " " +
                     pdftest::Quoted(png));
    const pdftest::Rgb left = pdftest::PngPixel(png + ".png", 28 + 10, 28 + 10);
    EXPECT_TRUE(left.g > 150 && left.r < 90 && left.b < 90) << left.r << "," << left.g << "," << left.b;
    const pdftest::Rgb logo = pdftest::PngPixel(png + ".png", 298, 28 + 20);
    EXPECT_TRUE(logo.b > 150 && logo.r < 90 && logo.g < 90) << logo.r << "," << logo.g << "," << logo.b;
    const report::TPreparedItem* logoItem = nullptr;
    const report::TPreparedItem* titleItem = nullptr;
    for (const report::TPreparedItem& i : t.e().Prepared.Pages.at(0).Items) {
        if (i.Name == "TitleHtml" && i.Picture) logoItem = &i;
        if (i.Name == "TitleHtml" && i.Text == "Acme Trading") titleItem = &i;
    }
    ASSERT_TRUE(logoItem && titleItem);
    EXPECT_GE(titleItem->Y, logoItem->Y + logoItem->H - 0.01);
    const double pageMiddle = 28.35 + 718 * 0.75 / 2;
    EXPECT_NEAR(titleItem->X + titleItem->W / 2, pageMiddle, 6);
    EXPECT_NEAR(logoItem->X + logoItem->W / 2, pageMiddle, 6);
}

// The formula function's answers: no row, a quoted source name, a failing primary statement.
inline void AnswersOfTheFormulaFunction(const testsupport::ServerSettings& s, const std::string& kind) {
    DesignDb t(s, kind);
    auto eval = [&](const std::string& e) {
        return t.parser->Evaluate(e) ? t.parser->Value() : "ERR:" + t.parser->ErrorMsg;
    };
    const std::string before =
        t.Value("select count(*) from zantroreports") + "/" + t.Value("select count(*) from qofastlink");
    EXPECT_EQ(eval("DesignFastReport({sinv},{GenSource},{Other})"),
              "QofastRun/ DesignFastReport / data not exists in qo_configure_fast_prints table.");
    EXPECT_EQ(
        t.Value("select count(*) from zantroreports") + "/" + t.Value("select count(*) from qofastlink"),
        before);

    // A source name with a single quote finds its row (it enters as a quoted literal).
    t.ImportQuoted("O'Brien src", SourceTemplate());
    t.Row("sinv", "O'Brien src", "Quoted",
          "select recordid, custname from qo_run_cust where recordid = :recordid");
    t.parser->RegisterVar("src", 'c', "O'Brien src");
    EXPECT_EQ(eval("DesignFastReport({sinv},{:src},{Quoted})"), "Quoted template created.");
    EXPECT_EQ(t.Value("select count(*) from qofastlink where caption = 'Quoted'"), "1");

    // A failing primary statement: traced, and the template is still stored, its placeholders as written.
    t.Row("sinv", "GenSource", "BadSql", "select nosuchcolumn from qo_run_cust");
    EXPECT_EQ(eval("DesignFastReport({sinv},{GenSource},{BadSql})"), "BadSql template created.");
    EXPECT_EQ(t.Traced("Error in BindDataSource "), 1);
    EXPECT_EQ(t.Value("select count(*) from qofastlink where caption = 'BadSql'"), "1");
    const std::string saved = t.Saved("BadSql");
    EXPECT_FALSE(platform::ContainsStr(saved, "DBXQuery1")) << saved;
    EXPECT_TRUE(platform::ContainsStr(saved, "Customer {Name [custname]}")) << saved;
    EXPECT_TRUE(platform::ContainsStr(saved, "DBXQuery2")) << saved;

    // A missing source template ends generation before anything is stored: the function answers it.
    t.Row("sinv", "NoSuchSource", "Nothing", "select 1");
    EXPECT_EQ(eval("DesignFastReport({sinv},{NoSuchSource},{Nothing})"),
              "Error in DesignFastReport Unable to read fast report template from the database.");
    EXPECT_EQ(t.Value("select count(*) from qofastlink where caption = 'Nothing'"), "0");
}

// The detail table from column layouts: one case a layout text, the cells it gives as "left width align frame
// font size style colour format|..." (header cells first, then data cells).
struct LayoutCase {
    const char* what;
    const char* sql;
    const char* layouts;
    const char* frame;
    const char* cells;
    const char* heights = "25 25";  // of the header and the detail band
};

inline std::string Cells(const report::TReportObject& band) {
    std::string out;
    for (const report::TReportObject& m : band.Children()) {
        if (!m.Is(report::kMemoViewClass)) continue;
        out += m.Property("Left") + " " + m.Property("Width") + " " + m.Property("HAlign") + " " +
               m.Property("Frame.Typ") + " " + m.Property("Font.Name") + " " + m.Property("Font.Size") + " " +
               m.Property("Font.Style") + " " + m.Property("Font.Color") + " " +
               m.Property("DisplayFormat.FormatStr") + " " + m.Property("Text") + "|";
    }
    return out;
}

inline void DetailTableFromColumnLayouts(const testsupport::ServerSettings& s, const std::string& kind) {
    DesignDb t(s, kind);
    const char* two = "select item, amount from qo_run_line where custid = :recordid";
    const LayoutCase cases[] = {
        {"no layouts: captions, alignment by type, defaults", two, "", "",
         "10 100 haCenter 15 tahoma 10 1 0  item|110 100 haCenter 15 tahoma 10 1 0  amount|#"
         "10 100 haLeft 15 tahoma 10  0  [DBXQuery2.\"item\"]|110 100 haRight 15 tahoma 10  0  "
         "[DBXQuery2.\"amount\"]|"},
        {"width 150 moves the next column; center in lower case centres the data cell", two,
         "1|Thing||150|center~2|Sum|||||12|clRed|italic|0.00", "No Frame",
         "10 150 haCenter 0 tahoma 10 1 0  Thing|160 100 haCenter 0 tahoma 12 1 255 0.00 Sum|#"
         "10 150 haCenter 0 tahoma 10  0  [DBXQuery2.\"item\"]|160 100 haRight 0 tahoma 12 2 255 0.00 "
         "[DBXQuery2.\"amount\"]|"},
        {"hidden column takes no room; bottom is block alignment", two, "1||YES|80~2||||bottom|courier", "",
         "10 100 haCenter 15 courier 10 1 0  amount|#10 100 haBlock 15 courier 10  0  "
         "[DBXQuery2.\"amount\"]|"},
        {"yes with blanks: zero-width cells that still take their step", two, "1|| yes |80", "",
         "10 0 haCenter 0 tahoma 10 1 0  item|90 100 haCenter 15 tahoma 10 1 0  amount|#"
         "10 0 haLeft 0 tahoma 10  0  [DBXQuery2.\"item\"]|90 100 haRight 15 tahoma 10  0  "
         "[DBXQuery2.\"amount\"]|"},
        {"a width that is no number ends the table", two, "1||||~2|||wide", "",
         "10 100 haCenter 15 tahoma 10 1 0  item|#10 100 haLeft 15 tahoma 10  0  [DBXQuery2.\"item\"]|",
         " 30"},
        {"a colour that is no colour leaves the cell as far as it was set", "select item from qo_run_line",
         "1||||||| nocolour", "",
         "10 100 haCenter 15  10    item|#10 100 haLeft 15  10    [DBXQuery2.\"item\"]|"},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        t.Exec("delete from qo_configure_fast_prints");
        t.Exec(
            "insert into qo_configure_fast_prints (detail_datasource_sql_text, tbl_detail_band, "
            "detail_data_frame_type) values (" +
            platform::QuotedStr(c.sql) + ", " + platform::QuotedStr(c.layouts) + ", " +
            platform::QuotedStr(c.frame) + ")");
        std::unique_ptr<TXDS> row(t.c.provider->dbm->GetXDS(nullptr));
        row->SetSqlText("select * from qo_configure_fast_prints");
        row->open();
        ASSERT_TRUE(t.e().frxReport->LoadFromString(
            "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxDetailData Name=\"D\" Top=\"100\" Height=\"30\" "
            "Width=\"700\"/></TfrxReportPage></TfrxReport>"));
        report::TReportObject page = t.e().frxReport->Pages().at(0), detail = page.Children().at(0);
        t.e().PrepareDetailData(report::TReportObject(), detail, *row);
        const std::vector<report::TReportObject> bands = page.Children();
        ASSERT_EQ(bands.size(), 3u);
        const report::TReportObject header = bands.at(1), master = bands.at(2);
        EXPECT_EQ(header.ClassName() + " " + header.Property("Top"), "TfrxHeader 100");
        EXPECT_EQ(detail.Property("Top") + " " + detail.Property("KeepHeader"), "140 True");
        EXPECT_EQ(header.Property("Height") + " " + detail.Property("Height"), c.heights);
        EXPECT_EQ(master.ClassName() + " " + master.Property("Top") + " " + master.Property("RowCount"),
                  "TfrxMasterData 175 1");
        EXPECT_EQ(Cells(header) + "#" + Cells(detail), c.cells);
    }
    // A failing detail statement: no band and no cell.
    t.Exec("delete from qo_configure_fast_prints");
    t.Exec(
        "insert into qo_configure_fast_prints (detail_datasource_sql_text, tbl_detail_band) values "
        "('select nosuch from qo_run_line', 'x')");
    std::unique_ptr<TXDS> row(t.c.provider->dbm->GetXDS(nullptr));
    row->SetSqlText("select * from qo_configure_fast_prints");
    row->open();
    ASSERT_TRUE(t.e().frxReport->LoadFromString(
        "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxHeader Name=\"H\" Top=\"50\" "
        "Height=\"10\"/><TfrxDetailData "
        "Name=\"D\" Top=\"100\" Height=\"30\"/></TfrxReportPage></TfrxReport>"));
    const std::string before = t.e().frxReport->SaveToString();
    report::TReportObject page = t.e().frxReport->Pages().at(0);
    t.e().PrepareDetailData(page.Children().at(0), page.Children().at(1), *row);
    EXPECT_EQ(t.e().frxReport->SaveToString(), before);
    EXPECT_EQ(t.Traced("PrepareDetailData/ Error "), 2);  // the width that is no number, and this one
}

// The data sources per database kind: parameters, the first master band, the last header before the
// detail band, templates without a data page.
inline void DataSourcesOfTheTemplate(const testsupport::ServerSettings& s, const std::string& kind) {
    DesignDb t(s, kind);
    t.Exec("delete from qo_configure_fast_prints");
    t.Exec(
        "insert into qo_configure_fast_prints (detail_datasource_sql_text, tbl_detail_band) values "
        "('select item from qo_run_line where custid = :recordid and lineno > :fromline', '1|Item')");
    std::unique_ptr<TXDS> row(t.c.provider->dbm->GetXDS(nullptr));
    row->SetSqlText("select * from qo_configure_fast_prints");
    row->open();
    const std::string templ =
        "<TfrxReport><TfrxDataPage Name=\"Data\"/><TfrxReportPage Name=\"P\">"
        "<TfrxMasterData Name=\"M1\" Top=\"0\" Height=\"20\"/><TfrxMasterData Name=\"M2\" Top=\"30\" "
        "Height=\"20\"/>"
        "<TfrxHeader Name=\"H1\" Top=\"50\" Height=\"20\"/><TfrxHeader Name=\"H2\" Top=\"60\" Height=\"20\"/>"
        "<TfrxDetailData Name=\"D\" Top=\"90\" Height=\"20\"/><TfrxHeader Name=\"H3\" Top=\"120\" "
        "Height=\"20\"/></TfrxReportPage></TfrxReport>";
    ASSERT_TRUE(t.e().frxReport->LoadFromString(templ));
    t.e().BindDataSource(
        "select recordid, custname from qo_run_cust where recordid = :recordid and custname <> :n");
    t.e().BindDetailDataSource(*row);
    const std::string x = t.e().frxReport->SaveToString();
    auto has = [&](const std::string& part) {
        EXPECT_TRUE(platform::ContainsStr(x, part)) << part << "\n" << x;
    };
    has("<TfrxMasterData Name=\"M1\" Top=\"0\" Height=\"20\" Stretched=\"True\"/>");
    has("<TfrxMasterData Name=\"M2\" Top=\"30\" Height=\"20\"/>");
    has("<TfrxDBXQuery Name=\"DBXQuery1\" SQL.Text=\"select recordid, custname from qo_run_cust where "
        "recordid = "
        ":recordid and custname &lt;&gt; :n\"><Parameters><item Name=\"recordid\" DataType=\"ftLargeint\" "
        "Expression=\"\" Value=\"0\"/><item Name=\"n\" DataType=\"ftUnknown\" Expression=\"\" Value=\"\"/>"
        "</Parameters></TfrxDBXQuery>");
    // The detail query's untyped recordid stays untyped (the run binds it).
    has("<item Name=\"recordid\" DataType=\"ftUnknown\" Expression=\"\" Value=\"\"/><item Name=\"fromline\"");
    has("<Datasets><item DataSet=\"DBXQuery1\"/><item DataSet=\"DBXQuery2\"/></Datasets>");
    has("<TfrxDetailData Name=\"D\" Top=\"90\" Height=\"25\" DataSet=\"DBXQuery2\" KeepHeader=\"True\">");
    // The cells went to the last header before the detail band; the one after it is left alone.
    has("<TfrxHeader Name=\"H2\" Top=\"60\" Height=\"25\"><TfrxMemoView");
    has("<TfrxHeader Name=\"H1\" Top=\"50\" Height=\"20\"/>");
    has("<TfrxHeader Name=\"H3\" Top=\"120\" Height=\"20\"/>");
    EXPECT_EQ(t.Traced("Params count 2"), 2);
    EXPECT_EQ(t.Traced("BindDetailDataSource/Set param type "), 2);

    // Without a data page nothing is added; missing detail SQL or columns skip the detail query.
    const std::string noData =
        "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M1\"/>"
        "<TfrxDetailData Name=\"D\"/></TfrxReportPage></TfrxReport>";
    ASSERT_TRUE(t.e().frxReport->LoadFromString(noData));
    t.e().BindDataSource("select 1");
    t.e().BindDetailDataSource(*row);
    EXPECT_EQ(t.e().frxReport->SaveToString(), noData);
    t.Exec("update qo_configure_fast_prints set tbl_detail_band = ' '");
    row->close();
    row->open();
    ASSERT_TRUE(t.e().frxReport->LoadFromString(templ));
    t.e().BindDetailDataSource(*row);
    EXPECT_EQ(t.Traced("BindDetailDataSource/detail columns not defined."), 1);
    EXPECT_FALSE(platform::ContainsStr(t.e().frxReport->SaveToString(), "DBXQuery2"));
}

}  // namespace designservertest

#define QO_REPORT_DESIGN_SERVER_CASES(Suite, server, kind)                         \
    QO_SERVER_CASES(Suite, server, kind, designservertest, GeneratesStoresAndRuns, \
                    AnswersOfTheFormulaFunction, DetailTableFromColumnLayouts, DataSourcesOfTheTemplate)
