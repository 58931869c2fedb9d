#pragma once
// Merged Word prints and the print-job queue on a real server, written once and run on each kind: queue
// rows of QoPrinting worked off by BulkPrint (statuses, files under PrintJobs, two runs at once behind a
// barrier), a remote print over selected records merged into one document, and an iview mail whose grid
// travels as a Word document to the SMTP test peer. Documents are looked at through LibreOffice's PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/Base64.h"
#include "platform/Grid.h"
#include "platform/Paths.h"
#include "platform/Pictures.h"
#include "platform/TempFolder.h"
#include "tests/printing/WordServerCases.h"
#include "tests/support/PublishPeers.h"
#include "tests/support/ServerCase.h"
#include "transactions/uXSMTP.h"

namespace bulkjobtest {

using wordtest::Para;

// A template with the logo and the record's number, one record a page.
inline std::string RecordBody() {
    return wordtest::LogoParagraph() + Para("Record ~docno") + Para("Amount ~amount");
}

struct BulkDb : wordservertest::WordDb {
    BulkDb(const testsupport::ServerSettings& s, const std::string& kind) : WordDb(s, kind) {
        InstallPrintDispatcher();
        g().IsService = true;
        g().connectionname = "app1";
        platform::TXMLDocument form = platform::TXMLDocument::FromXML(runservertest::RunForm());
        c.provider->SetStructure("tstructs", "sinv", "Sales", form, false);
        const std::string templ = Native(start + "rec.docx");
        wordtest::WriteDocxWithLogo(templ, RecordBody());
        StoreForm("recform", "recform.docx", templ, "", "");
        Import("JobRep",
               "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMasterData Name=\"M\" Height=\"30\" "
               "RowCount=\"1\"><TfrxMemoView Name=\"docno\" Width=\"300\" Height=\"20\" Text=\"none\"/>"
               "</TfrxMasterData></TfrxReportPage></TfrxReport>");
    }
    ~BulkDb() {
        SetIviewWordWriter(nullptr);
        SetPrintDocsFactory(nullptr);
    }
    // Saves a record with that number; answers its id.
    std::string SaveRecord(const std::string& docno) {
        c.FillNew(1);
        c.sd->SubmitValue("docno", 1, docno, "", 0, 0, 0);
        c.Save();
        return platform::WholeNumberText(c.sd->PrimaryTableId);
    }
    void Queue(const std::string& recordid, const std::string& filename, const std::string& form,
               const std::string& source, const std::string& status) {
        Exec(
            "insert into qoprinting (transid, recordid, filename, printfilename, source, status) values "
            "('sinv', " +
            recordid + ", '" + filename + "', '" + form + "', '" + source + "', '" + status + "')");
    }
    std::string Status(const std::string& where) {
        return storeservertest::One(db.admin(), "select status from qoprinting where " + where);
    }
    std::string Jobs() const { return platform::NativePath(start + "PrintJobs/"); }
    int Pages(const std::string& pdf) {
        return std::stoi(pdftest::InfoField(pdftest::PdfInfo(pdf), "Pages"));
    }
};

inline void QueueRowsEndCompletedOrInError(const testsupport::ServerSettings& s, const std::string& kind) {
    BulkDb t(s, kind);
    const std::string one = t.SaveRecord("BP-ONE"), two = t.SaveRecord("BP-TWO");
    t.Queue(one, "rep1.pdf", "JobRep", "f", "inqueue");
    t.Queue(one, "words", "recform", "a", "inqueue");
    t.Queue(two, "words", "recform", "a", "InProgress");  // left by a run that broke off
    t.Queue(two, "bad", "nosuchform", "a", "inqueue");
    t.Queue(two, "", "JobRep", "f", "inqueue");  // a report row without a file name takes the report's
    t.Exec("insert into qoprinting (jobname, jobid, status) values ('nojob', 'j1', 'inqueue')");
    // A named job: its iview's report SQL with a macro from the job's parameters selects both records.
    platform::TXMLDocument iview = platform::TXMLDocument::FromXML(
        "<root><sql1 cat=\"sql\"><a4>ReportSQL</a4><a2><l0>select docno, amount, 'a' as source from sinv</l0>"
        "<l1>where docno like '{pfx}%' order by docno</l1></a2></sql1></root>");
    t.c.provider->SetStructure("iviews", "jobiv", "Jobs", iview, false);
    t.Exec(
        "insert into qoprintjobs (jobname, iviewname, printfilename) values ('monthly', 'jobiv', 'recform')");
    t.Exec(
        "insert into qoprinting (jobname, jobid, paramsnamevalue, status) values ('monthly', 'm7', "
        "'pfx=BP-~other=5', 'inqueue')");
    {
        auto d = t.Dispatcher();
        d->storedata = nullptr;
        EXPECT_TRUE(d->BulkPrint());
    }
    EXPECT_EQ(t.Status("filename = 'rep1.pdf'"), "Completed");
    EXPECT_EQ(t.Status("recordid = " + one + " and filename = 'words'"), "Completed");
    EXPECT_EQ(t.Status("recordid = " + two + " and filename = 'words'"), "Completed");
    EXPECT_EQ(t.Status("filename = 'bad'"), "Error-Print Document Not Found");
    EXPECT_EQ(t.Status("jobname = 'nojob'"), "inqueue");
    EXPECT_EQ(t.Status("jobname = 'monthly'"), "Completed");
    const std::string job = wordtest::MainPart(t.Jobs() + "m7.docx");
    EXPECT_LT(job.find("Record BP-ONE"), job.find("Record BP-TWO")) << job;
    EXPECT_EQ(storeservertest::One(
                  t.db.admin(),
                  "select count(*) from qoprinting where enddatetime is null and status <> 'inqueue'"),
              "0");
    // Every row as the run left it: status, and the folder and file name a report row was given.
    std::vector<std::string> rows = storeservertest::Column(
        t.db.admin(),
        "select concat_ws('|', coalesce(transid, ''), case when recordid = " + one +
            " then 'one' when recordid = " + two +
            " then 'two' else '' end, coalesce(printfilename, ''), coalesce(filepath, ''), "
            "coalesce(filename, "
            "''), coalesce(source, ''), status, coalesce(jobname, ''), coalesce(jobid, '')) from qoprinting");
    for (std::string& r : rows) r = platform::StringReplace(r, t.start, "<start>", platform::rfReplaceAll);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "sinv|one|JobRep|<start>PrintJobs\\|rep1.pdf|f|Completed||",
                        "sinv|one|recform||words|a|Completed||",
                        "sinv|two|JobRep|<start>PrintJobs\\|JobRep.pdf|f|Completed||",
                        "sinv|two|nosuchform||bad|a|Error-Print Document Not Found||",
                        "sinv|two|recform||words|a|Completed||",
                        "||||||Completed|monthly|m7",
                        "||||||inqueue|nojob|j1",
                    }))
        << platform::JoinStrings(rows, "\n");
    // Every file the run wrote, by its path below PrintJobs.
    std::vector<std::string> files;
    for (const auto& f : std::filesystem::recursive_directory_iterator(t.Jobs()))
        if (f.is_regular_file())
            files.push_back(std::filesystem::relative(f.path(), t.Jobs()).generic_string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"m7.docx", "pdf/JobRep.pdf", "pdf/rep1.pdf", "words.docx"}))
        << platform::JoinStrings(files, "\n");
    // The report shows its record (the report run of a service puts its PDFs in a "pdf" folder below the
    // one it is given); the two Word rows of one file are one document of two pages.
    EXPECT_TRUE(platform::ContainsStr(pdftest::PdfText(t.Jobs() + "pdf/rep1.pdf"), "BP-ONE"))
        << pdftest::Capture("find " + pdftest::Quoted(t.Native(t.start)));
    const std::string pdf = t.ToPdf(t.Jobs() + "words.docx");
    EXPECT_EQ(t.Pages(pdf), 2);
    const std::string text = pdftest::PdfText(pdf);
    EXPECT_LT(text.find("Record BP-ONE"), text.find("Record BP-TWO")) << text;
}

inline void TwoRunsTakeEachRowOnce(const testsupport::ServerSettings& s, const std::string& kind) {
    BulkDb t(s, kind);
    // Each outcome written is logged, and its commit is slow (PostgreSQL runs the deferred trigger at the
    // commit, MariaDB's statement commits as it ends): a run that saw the row again before the outcome is
    // committed would print it a second time.
    t.Exec("create table qo_job_log (filename varchar(100), status varchar(100))");
    if (kind == "postgre") {
        t.Exec(
            "create function qo_job_logged() returns trigger as $$ begin if new.status = 'Completed' or "
            "new.status like 'Error-%' then insert into qo_job_log values (new.filename, new.status); "
            "perform pg_sleep(0.02); end if; return new; end $$ language plpgsql");
        t.Exec(
            "create constraint trigger qo_job_logged after update on qoprinting deferrable initially "
            "deferred for each row execute function qo_job_logged()");
    } else {
        t.Exec(
            "create trigger qo_job_logged after update on qoprinting for each row begin if new.status = "
            "'Completed' or new.status like 'Error-%' then insert into qo_job_log values (new.filename, "
            "new.status); do sleep(0.02); end if; end");
    }
    const std::string id = t.SaveRecord("BP-RUN");
    for (int i = 1; i <= 20; ++i) t.Queue(id, "run" + std::to_string(i), "recform", "a", "inqueue");
    storeservertest::Client other(t.db, kind, s.password, runservertest::RunForm());
    other.gf().IsService = true;
    std::barrier start(2);
    auto run = [&](TQoProvider& provider) {
        TPrintDocsEngine d(provider);
        d.Transid = "sinv";
        start.arrive_and_wait();
        d.BulkPrint();
    };
    std::thread second([&] { run(*other.provider); });
    run(*t.c.provider);
    second.join();
    const auto state = [&](const std::string& table) {
        return platform::JoinStrings(
            storeservertest::Column(t.db.admin(), "select concat_ws(' ', filename, status) from " + table +
                                                      " order by filename, status"),
            ", ");
    };
    const std::string outcome = "logged: " + state("qo_job_log") + "\nrows: " + state("qoprinting");
    EXPECT_EQ(storeservertest::One(t.db.admin(), "select count(*) from qo_job_log"), "20") << outcome;
    EXPECT_EQ(storeservertest::One(t.db.admin(), "select count(distinct filename) from qo_job_log"), "20")
        << outcome;
    EXPECT_EQ(
        storeservertest::One(t.db.admin(), "select count(*) from qoprinting where status = 'Completed'"),
        "20")
        << outcome;
}

inline void RemotePrintMergesSelectedRecords(const testsupport::ServerSettings& s, const std::string& kind) {
    BulkDb t(s, kind);
    std::vector<std::string> ids;
    for (const char* n : {"RP-1", "RP-2", "RP-3"}) ids.push_back(t.SaveRecord(n));
    auto remote = [&](const std::string& file) {
        auto d = t.Dispatcher();
        d->FromRemoteDoAction = true;
        for (const std::string& id : ids) d->RecidList.Add(id);
        d->PrintDocForm(false, "", "recform", file);
        EXPECT_EQ(d->LastPrintError, "");
        return d;
    };
    const std::string merged = t.Native(t.out + "merged.docx");
    {
        auto d = remote(merged);
        EXPECT_FALSE(platform::FileExists(merged + ".x"));
    }  // the documents are finished when the dispatcher goes
    const std::string xml = wordtest::MainPart(merged);
    for (const char* id : {"1", "2", "3"})
        EXPECT_TRUE(platform::ContainsStr(xml, "wp:docPr id=\"" + std::string(id) + "\""));
    EXPECT_EQ(wordtest::Count(xml, "<wp:docPr "), 3);
    const std::string pdf = t.ToPdf(merged);
    ASSERT_TRUE(platform::FileExists(pdf)) << "LibreOffice did not open the merged document";
    EXPECT_EQ(t.Pages(pdf), 3);
    const std::vector<std::string> images = pdftest::PdfImages(pdf);
    ASSERT_EQ(images.size(), 3u);
    for (int p = 0; p < 3; ++p)
        EXPECT_TRUE(platform::StartsStr(std::to_string(p + 1) + " ", images[p])) << images[p];
    const std::string text = pdftest::PdfText(pdf);
    EXPECT_LT(text.find("RP-1"), text.find("RP-2"));
    EXPECT_LT(text.find("RP-2"), text.find("RP-3"));
    // A "doprint" refusal starts no document, feeds it no record and is logged.
    t.parser->RegisterVar("doprint", 'c', "Held");
    const std::string refused = t.Native(t.out + "refused.docx");
    remote(refused);
    EXPECT_FALSE(platform::FileExists(refused));
    EXPECT_TRUE(platform::ContainsStr(platform::ReadFileBytes(t.Native(t.start + "error.log")),
                                      "\\uPrintDocs\\StartWordBulkPrint - held"));
    t.parser->RegisterVar("doprint", 'c', "t");
    // Mail mode: one file with every record.
    const std::string mail = t.Native(t.out + "mail.docx");
    {
        auto d = t.Dispatcher();
        d->formail = true;
        d->FromRemoteDoAction = true;
        for (const std::string& id : ids) d->RecidList.Add(id);
        d->PrintDocForm(false, "", "recform", mail);
    }
    const std::string mailXml = wordtest::MainPart(mail);
    for (const char* n : {"RP-1", "RP-2", "RP-3"}) EXPECT_TRUE(platform::ContainsStr(mailXml, n)) << n;
}

// The base64 body of the attachment named `name` in a raw mail, decoded.
inline std::string Attachment(const std::string& mail, const std::string& name) {
    const size_t at = mail.find("filename=\"" + name + "\"");
    if (at == std::string::npos) return "";
    const size_t body = mail.find("\r\n\r\n", at) + 4;
    const size_t end = mail.find("\r\n--", body);
    std::string b64;
    for (char ch : mail.substr(body, end - body))
        if (ch != '\r' && ch != '\n') b64 += ch;
    return platform::DecodeBase64(b64);
}

inline void IviewMailCarriesTheGridAsWordDocument(const testsupport::ServerSettings& s,
                                                  const std::string& kind) {
    BulkDb t(s, kind);
    platform::TTempFolder dir;
    testsupport::SmtpSink sink(dir / "mail", {});
    TGeneralFunctions& g = t.g();
    g.MailHost = "127.0.0.1";
    g.MailFrom = "app@example.test";
    g.MailPort = std::to_string(sink.Port());
    platform::ForceDirectories(t.Native(g.StartPath));
    // The grid as the iview engine leaves it: a heading row, values, a subtotal, an advanced footer line
    // and the grand total; column 2 hidden.
    platform::TStringGrid grid(5, 6);
    platform::TStringList cols, align;
    for (const char* c : {"item", "cost", "amount"}) cols.Add(c);
    for (const char* a : {"L", "R", "R"}) align.Add(a);
    grid.SetColWidth(1, 120);
    grid.SetColWidth(2, -1);
    grid.SetColWidth(3, 80);
    const char* rows[][4] = {{"Item", "Cost", "Amount", ""},
                             {"nails", "SECRETCOST", "10.00", ""},
                             {"Group total", "", "10.00", "[b][T][ST]"},
                             {"Footer of group", "", "", "[b][u][TP][ST][TC clRed TC]F"},
                             {"Grand total", "", "10.00", "[b][GT]"},
                             {"bolts", "", "5.00", ""}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 4; ++c) grid.SetCell(c + 1, r, rows[r][c]);
    TXSMTP m;
    m.Qopro = t.c.provider.get();
    m.Parser = t.parser.get();
    m.StructType = "iview";
    m.StructName = "stocklist";
    m.StructCaption = "Stock list";
    m.sg = &grid;
    m.ColNames = &cols;
    m.AlignList = &align;
    m.OnLoadIviewHeadings = [](std::string& h1, std::string& h2, std::string& h3, std::string&) {
        h1 = "Store North";
        h2 = "";
        h3 = "Week 12";
    };
    const platform::TXMLDocument node = platform::TXMLDocument::FromXML(
        "<param task=\"email\"><mailto>a@x.test</mailto><cc/><subject>Stock</subject><edAttach>IVIEW AS "
        "WORDDOC</edAttach><msoutlook>false</msoutlook></param>");
    EXPECT_EQ(m.SendMail(node.DocumentElement()), "");
    const std::vector<std::string> mails = sink.Mails();
    ASSERT_EQ(mails.size(), 1u);
    const std::string doc = t.Native(t.start + "stocklist.doc");
    platform::WriteFileBytes(doc, Attachment(mails[0], "stocklist.doc"));
    EXPECT_TRUE(
        platform::ContainsStr(pdftest::Capture("file " + pdftest::Quoted(doc)), "Composite Document File"));
    const std::string pdf = t.ToPdf(doc);
    const std::string text = pdftest::PdfText(pdf);
    for (const char* v : {"Stock list", "Store North", "Week 12", "Item", "Amount", "nails", "Group total",
                          "Footer of group", "Grand total", "bolts"})
        EXPECT_TRUE(platform::ContainsStr(text, v)) << v << "\n" << text;
    EXPECT_FALSE(platform::ContainsStr(text, "SECRETCOST"));
    // The total rows are coloured: maroon, red and green text where the rows stand.
    const std::string png = t.Native(t.start + "mailpage");
    pdftest::Capture("pdftoppm -r 72 -png -f 1 -l 1 -singlefile " + pdftest::Quoted(pdf) + " " +
                     pdftest::Quoted(png));
    const auto page = platform::TPicture::LoadFromFile(png + ".png");
    int maroon = 0, green = 0, red = 0;
    for (const std::uint32_t v : page->Pixels) {
        const int r = (v >> 16) & 0xFF, gr = (v >> 8) & 0xFF, b = v & 0xFF;
        maroon += r > 90 && r < 170 && gr < 60 && b < 60;
        red += r > 200 && gr < 80 && b < 80;
        green += gr > 90 && gr < 170 && r < 60 && b < 60;
    }
    EXPECT_GT(maroon, 5);
    EXPECT_GT(red, 5);
    EXPECT_GT(green, 5);
}

}  // namespace bulkjobtest

#define QO_BULKJOB_SERVER_CASES(Suite, server, kind)                                  \
    QO_SERVER_CASES(Suite, server, kind, bulkjobtest, QueueRowsEndCompletedOrInError, \
                    TwoRunsTakeEachRowOnce, RemotePrintMergesSelectedRecords,         \
                    IviewMailCarriesTheGridAsWordDocument)
