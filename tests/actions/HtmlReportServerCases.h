#pragma once
// The scheduled report job on a real server, written once and run on each kind, over the customer form of
// the importer's cases (cust with Acme 55 and Bolt 56): report templates rendered as HTML by a test print
// dispatcher that writes the files, or failing without one.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actions/PrintDocs.h"
#include "actions/uDoCoreAction.h"
#include "formula/USorvoEVAL.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "tests/dataexchange/ImportServerCases.h"
#include "tests/support/ServerCase.h"

namespace htmlreporttest {

using importservertest::ImportDb;

// One FastReportPrint call as the dispatcher saw it.
struct Render {
    std::string transid, formName, fileName, custname;
    double recordid = 0;
    bool html = false, withStore = false;
};

// Writes "<html>" + the record's custname + "</html>" into the requested file name + ".html" (in the start
// folder's Printdocs folder when the name has no folder) and answers the file's name; the template
// "broken" fails.
class TestPrintDocs : public TPrintDocs {
public:
    TestPrintDocs(std::vector<Render>& calls, std::string start) : calls_(calls), start_(std::move(start)) {}
    bool BulkPrint() override { return false; }
    std::string FastReportPrint(double Recordid, const std::string& FormName,
                                const std::string& FileName) override {
        calls_.push_back({Transid, FormName, FileName, parser ? parser->GetVarValue("custname") : "",
                          Recordid, SaveFastRepAsHtml, storedata != nullptr});
        if (FormName == "broken") throw platform::Exception("Template broken not found");
        std::string folder = platform::ExtractFilePath(FileName);
        if (folder.empty()) folder = start_ + "\\Printdocs\\";
        platform::ForceDirectories(folder);
        const std::string name = platform::ExtractFileName(FileName) + ".html";
        platform::WriteFileBytes(folder + name, "<html>" + calls_.back().custname + "</html>");
        return name;
    }
    std::string PDFPrint(double, const std::string&, const std::string&) override { return {}; }
    void PrintDocForm(bool, const std::string&, const std::string&, const std::string&) override {}
    void PrintDocument(double, const std::string&, const std::string&, bool) override {}

private:
    std::vector<Render>& calls_;
    std::string start_;
};

struct Reports {
    Reports(const testsupport::ServerSettings& s, const std::string& kind) : d(s, kind) {
        d.g().DoDebug->writelog = true;
        Exec(
            "create table rjobs (jobid numeric(10), iviewname varchar(30), transid varchar(30), recordid "
            "numeric(16), printform varchar(30), filepath varchar(250), printfilename varchar(100), "
            "tablename "
            "varchar(30), status numeric(2), errormessage varchar(2000), senton " +
            std::string(kind == "postgre" ? "timestamp" : "datetime") + ")");
        engine = std::make_unique<TDoCoreAction>(d.provider.get());
        engine->Qop_ReportJob_Table = "rjobs";
        own = engine->CoreParser;
    }
    ~Reports() {
        engine.reset();
        SetPrintDocsFactory(nullptr);
    }
    void Exec(const std::string& sql) { d.db.admin().ExecuteDirect(sql); }
    void Dispatcher() {
        SetPrintDocsFactory(
            [this](TQoProvider&) { return std::make_unique<TestPrintDocs>(calls, d.Start()); });
    }
    void Job(int jobid, const std::string& iview, const std::string& transid, int recordid,
             const std::string& form, const std::string& path, const std::string& file,
             const std::string& table, int status = 0) {
        d.db.admin().Execute(
            "insert into rjobs (jobid, iviewname, transid, recordid, printform, filepath, printfilename, "
            "tablename, status) values (:j, :i, :t, :r, :f, :p, :n, :b, :s)",
            {db::Param::Text("j", std::to_string(jobid)), db::Param::Text("i", iview),
             db::Param::Text("t", transid), db::Param::Text("r", std::to_string(recordid)),
             db::Param::Text("f", form), db::Param::Text("p", path), db::Param::Text("n", file),
             db::Param::Text("b", table), db::Param::Text("s", std::to_string(status))});
    }
    // status|errormessage|whether senton is set, by jobid.
    std::vector<std::string> Statuses() {
        return d.Rows(
            "select jobid, status, errormessage, case when senton is null then 'unsent' else 'sent' end from "
            "rjobs "
            "order by jobid");
    }
    // The engine after a run: job dataset released, cache freed, parser back.
    void ExpectReleased() {
        EXPECT_EQ(engine->cxds, nullptr);
        EXPECT_TRUE(engine->DbObjs.empty());
        EXPECT_EQ(engine->CoreParser, own);
    }

    ImportDb d;
    std::unique_ptr<TDoCoreAction> engine;
    TSorvoEVAL* own = nullptr;
    std::vector<Render> calls;
};

inline void LoadHtmlReportRendersAndStoresTheHtml(const testsupport::ServerSettings& s,
                                                  const std::string& kind) {
    Reports r(s, kind);
    r.Dispatcher();
    // An empty queue: nothing rendered, everything released.
    r.engine->LoadHtmlReport();
    EXPECT_TRUE(r.calls.empty());
    r.ExpectReleased();

    const std::string out = r.d.session.dir / "out";  // no closing separator
    r.Exec("create table badhtml (x numeric(2))");
    r.Job(1, "", "cust", 55, "inv", out, "", "htmlout");  // a missing HTML table is made
    r.Job(2, "", " cust ", 56, "inv", "", "bolt", "");    // nothing stored: the file stays
    r.Job(3, "", "cust", 55, "broken", out, "x", "htmlout");
    r.Job(4, "", "cust", 55, "inv", out, "y", "bad name;");
    r.Job(5, "list1", "cust", 55, "inv", "", "", "");
    r.Job(6, "", "", 0, "", "", "", "");  // neither: done without output
    r.Job(7, "", "cust", 56, "inv", out, "z", "badhtml");
    r.Job(8, "", "cust", 55, "inv", out, "", "htmlout", 1);  // done already
    r.engine->LoadHtmlReport();

    const std::vector<std::string> statuses = r.Statuses();
    ASSERT_EQ(statuses.size(), 8u);
    EXPECT_EQ(statuses[0], "1|1||sent");
    EXPECT_EQ(statuses[1], "2|1||sent");
    EXPECT_EQ(statuses[2], "3|2|Template broken not found|sent");
    EXPECT_EQ(statuses[3], "4|2|Invalid name 'bad name;'|sent");
    EXPECT_EQ(statuses[4], "5|2|No iview loader is assigned for iview reports.|sent");
    EXPECT_EQ(statuses[5], "6|1||sent");
    EXPECT_EQ(statuses[6].substr(0, 4), "7|2|");  // the insert's failure
    EXPECT_GT(statuses[6].size(), std::string("7|2||sent").size()) << statuses[6];
    EXPECT_EQ(statuses[7], "8|1|<null>|unsent");

    // The dispatcher rendered the loaded record of each form row as HTML.
    ASSERT_EQ(r.calls.size(), 4u);
    const Render& first = r.calls[0];
    EXPECT_EQ(first.transid, "cust");
    EXPECT_EQ(first.formName, "inv");
    EXPECT_EQ(first.fileName, out + "\\inv");
    EXPECT_EQ(first.recordid, 55);
    EXPECT_EQ(first.custname, "Acme");
    EXPECT_TRUE(first.html);
    EXPECT_TRUE(first.withStore);
    EXPECT_EQ(r.calls[1].fileName, "bolt");
    EXPECT_EQ(r.calls[1].custname, "Bolt");
    EXPECT_EQ(r.calls[2].formName, "broken");
    EXPECT_EQ(r.calls[3].fileName, out + "\\z");

    // Stored: the job row and its HTML; the stored files are gone, the unstored one stays.
    EXPECT_EQ(r.d.Rows("select jobid, iviewname, htmlcode, blobno from htmlout"),
              (std::vector<std::string>{"1|cust|<html>Acme</html>|1"}));
    EXPECT_FALSE(platform::FileExists(out + "\\inv.html"));
    EXPECT_FALSE(platform::FileExists(out + "\\z.html"));
    EXPECT_EQ(platform::ReadFileBytes(r.d.Start() + "\\Printdocs\\bolt.html"), "<html>Bolt</html>");
    r.ExpectReleased();
}

inline void LoadHtmlReportWithoutDispatcherFailsTheFormRows(const testsupport::ServerSettings& s,
                                                            const std::string& kind) {
    Reports r(s, kind);
    SetPrintDocsFactory(nullptr);
    r.Job(1, "", "cust", 55, "inv", "", "", "htmlout");
    r.Job(2, "", "", 0, "", "", "", "");
    r.Job(3, "", "cust", 56, "inv", "", "", "");
    r.engine->LoadHtmlReport();
    EXPECT_EQ(r.Statuses(),
              (std::vector<std::string>{"1|2|The print dispatcher is not available.|sent", "2|1||sent",
                                        "3|2|The print dispatcher is not available.|sent"}));
    r.ExpectReleased();
    // A job table name that is not a table name is refused before any statement.
    r.engine->Qop_ReportJob_Table = "rjobs where 1=1";
    EXPECT_THROW(r.engine->LoadHtmlReport(), std::exception);
    r.ExpectReleased();
}

}  // namespace htmlreporttest

#define QO_HTMLREPORT_SERVER_CASES(Suite, server, kind)                                         \
    QO_SERVER_CASES(Suite, server, kind, htmlreporttest, LoadHtmlReportRendersAndStoresTheHtml, \
                    LoadHtmlReportWithoutDispatcherFailsTheFormRows)
