#pragma once
// The importer on a real server, with the form of tests/fixtures/forms/simp.xml (a header frame with the
// primary field docno and the source-key field customer, a grid frame of items): cases written once and
// run on each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "dataexchange/uDataExport.h"
#include "dataexchange/uDataImport.h"
#include "dataexchange/uImport.h"
#include "dataexchange/uSqlPostImport.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"
#include "transactions/uDbCall.h"
#include "transactions/uSqlPostImporter.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

namespace importservertest {

using platform::TStringList;

// A session on a fresh baseline schema holding the tables of the customer form and of the import form,
// with customers 55 "Acme" and 56 "Bolt".
struct ImportDb {
    ImportDb(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind), session(db, kind, s.password), kind_(kind) {
        TGeneralFunctions& g = *session.dbm->gf;
        g.StartPath = session.dir / "app";
        platform::ForceDirectories(g.StartPath);
        g.AppName = "app1";
        g.connectionname = "app1";
        g.username = "alice";
        g.d_sessionid = "sess-1";
        g.DoDebug->Msg = [this](const std::string& t) {
            trace.push_back(t);
            if (std::getenv("QO_IMPORT_TRACE")) std::fprintf(stderr, "trace: %s\n", t.c_str());
        };
        provider = std::make_unique<TQoProvider>(session.dbm.get());
        for (const char* form : {"cust.xml", "simp.xml"})
            EXPECT_EQ(testsupport::MakeFormTables(*provider,
                                                  platform::ReadFileBytes(testsupport::FormFixture(form)))
                          .log,
                      std::vector<std::string>{});
        g.IsService = true;  // no questions, no cache files
        db.admin().ExecuteDirect(
            "insert into customer (customerid, custname) values (55, 'Acme'), (56, 'Bolt')");
    }
    TGeneralFunctions& g() { return *session.dbm->gf; }
    // The run-log tables made before a case opens a transaction: MariaDB commits an open transaction at
    // a create table.
    void LogTables() { TImport(provider.get()).StartImportLog("simp", 0, nullptr); }
    std::string Start() const { return session.dbm->gf->StartPath; }
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = session.dir / name;
        platform::WriteFileBytes(path, bytes);
        return path;
    }
    // The rows of a statement, each as its values joined by "|".
    std::vector<std::string> Rows(const std::string& sql) {
        std::unique_ptr<TXDS> d(provider->dbm->GetXDS(nullptr));
        d->SetSqlText(sql);
        d->open();
        std::vector<std::string> out;
        TXQuery* q = d->Query();
        for (d->first(); !d->eof(); d->next()) {
            std::string line;
            for (int i = 0; i < q->FieldCount(); ++i)
                line += (i ? "|" : "") + (q->FieldIsNull(i) ? std::string("<null>") : q->FieldText(i));
            out.push_back(line);
        }
        d->close();
        return out;
    }
    std::string One(const std::string& sql) {
        const auto r = Rows(sql);
        return r.empty() ? std::string("<none>") : r.front();
    }
    std::string TraceText() const {
        std::string t;
        for (const auto& s : trace) t += s + "\n";
        return t;
    }
    // The report file as text with its line ends.
    std::string Report(const std::string& name = "Results.txt") {
        return platform::ReadFileBytes(platform::NativePath(Start() + "\\" + name));
    }
    // An importer with the map of the import form's CSV files.
    std::unique_ptr<TImport> CsvImporter() {
        auto imp = std::make_unique<TImport>(provider.get());
        for (const char* e :
             {"docno=col_1", "docdate=col_2", "customer=col_3", "amount=col_4", "item=col_5", "qty=col_6"})
            imp->CSFList.Add(e);
        return imp;
    }

    std::vector<std::string> trace;
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::string kind_;
    std::unique_ptr<TQoProvider> provider;
};

inline std::string Lines(std::initializer_list<const char*> lines) {
    std::string s;
    for (const char* l : lines) s += std::string(l) + "\r\n";
    return s;
}

// The import form's CSV file: document A1 with two lines, B2 whose quantity is refused, C3 already stored.
inline std::string SalesCsv() {
    return Lines({"docno,docdate,customer,amount,item,qty", "A1,05/03/2024,Acme,10,bolt,2",
                  "A1,05/03/2024,Acme,10,nut,3", "B2,06/03/2024,Acme,20,cap,x",
                  "C3,07/03/2024,Bolt,30,pin,4"});
}

inline void CsvGroupsUpdatesAndRefusals(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    // C3 stored before the run, with one line.
    {
        auto first = d.CsvImporter();
        first->ValidateBeforeImpFlag = false;
        const std::string path = d.File("c3.csv", Lines({"C3,01/01/2024,Acme,1,old,1"}));
        first->ReadFromCSV(path, "simp", "docno", "docno", "");
        ASSERT_EQ(first->sucLine, 1) << d.Report() << d.TraceText();
    }
    const std::string c3id = d.One("select simpid from simp where docno = 'C3'");

    auto imp = d.CsvImporter();
    imp->ValidateBeforeImpFlag = false;
    imp->ImpFname = "sales.csv";
    const std::string path = d.File("sales.csv", SalesCsv());
    imp->ReadFromCSV(path, "simp", "docno", "docno", "hline");
    EXPECT_EQ(imp->sucLine, 1);
    EXPECT_EQ(imp->updLine, 1);
    EXPECT_EQ(imp->errLine, 1);
    EXPECT_EQ(d.Rows("select docno, customer, amount from simp order by docno"),
              (std::vector<std::string>{"A1|55|10", "C3|56|30"}));
    EXPECT_EQ(d.One("select simpid from simp where docno = 'C3'"), c3id);  // updated in place
    EXPECT_EQ(
        d.Rows("select d.item, d.qty from simpdet d join simp h on h.simpid = d.simpid order by h.docno, "
               "d.simpdetrow"),
        (std::vector<std::string>{"bolt|2", "nut|3", "pin|4"}));
    // B2's quantity fails the save; the validator's last error position is reported as it stands.
    EXPECT_EQ(
        d.Report(),
        Lines({"Summary", "---------------", "No of Records from File : 4", "No of Records imported : 1",
               "No of Records Updated : 1", "No of Records not imported : 1", "Details", "-----------",
               "[Message start]", "Error at Transactions no : 4", "Row No : 1", "Field : item", "Value : 20",
               "Reason : Invalid data", "Error Message : 'x' is not a valid floating point value",
               "Error Data :C3,07/03/2024,Bolt,30,pin,4", " "}))
        << d.TraceText();
    EXPECT_EQ(d.Rows("select recordcount, success, filename, structname from importdatadetails where id = '" +
                     imp->nowstrID + "'"),
              (std::vector<std::string>{"4|1|sales.csv|simp"}));
    EXPECT_EQ(
        d.Rows("select recordno, errormsg from importdataexceptions where id = '" + imp->nowstrID + "'"),
        (std::vector<std::string>{"3|'x' is not a valid floating point value"}));
}

// The validation pass before the import finds customer Nobody; the user's No leaves the form untouched
// with the validation report, Yes imports the other documents.
inline void ValidationPassAsksBeforeImporting(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    d.g().IsService = false;
    const std::string path =
        d.File("sales.csv", Lines({"A1,05/03/2024,Acme,10,bolt,2", "A1,05/03/2024,Acme,10,nut,3",
                                   "B2,06/03/2024,Nobody,20,cap,1", "C3,07/03/2024,Bolt,30,pin,4"}));
    std::vector<std::string> asked;
    for (bool answer : {false, true}) {
        auto imp = d.CsvImporter();
        imp->OnConfirm = [&](const std::string& q) {
            asked.push_back(q);
            return answer;
        };
        imp->ReadFromCSV(path, "simp", "docno", "", "");
        EXPECT_EQ(imp->ErrinRec, !answer);
        if (!answer) {
            EXPECT_EQ(d.One("select count(*) from simp"), "0");
            EXPECT_EQ(d.Report(),
                      Lines({"Summary", "---------------", "No of Records from File : 4",
                             "No of Records Validated : 2", "No of Error Records (not Validated) : 1",
                             "Details", "-----------", "Error at record no : 3", "Row No : 1",
                             "Field : customer", "Value : Nobody", "Reason : Invalid data",
                             "Error Message : Invalid selection \"Nobody\" in Customer",
                             "Error Data :C3,07/03/2024,Bolt,30,pin,4", " "}))
                << d.TraceText();
        }
    }
    EXPECT_EQ(asked, (std::vector<std::string>(
                         2, "Error in one or more records. Do you want to import other records?")));
    EXPECT_EQ(d.Rows("select docno from simp order by docno"), (std::vector<std::string>{"A1", "C3"}));

    // Without a user the question is an error.
    auto imp = d.CsvImporter();
    imp->remoteUse = true;
    try {
        imp->ReadFromCSV(path, "simp", "docno", "", "");
        ADD_FAILURE() << "imported without asking";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Error in one or more records");
    }
}

// Data-exchange mode: the outcomes go into the source lines and the summary into reportstr; no report
// file is written.
inline void DataExchangeModeFillsTheSourceLines(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    ImportDb d(s, kind);
    const std::vector<const char*> lines = {"no,date,cust,amount,item,qty", "A1,05/03/2024,Acme,10,bolt,2",
                                            "B2,06/03/2024,Nobody,20,cap,1", "C3,07/03/2024,Bolt,30,pin,4"};
    std::string text;
    auto imp = d.CsvImporter();
    for (const char* l : lines) {
        text += std::string(l) + "\r\n";
        imp->pktslist.Add(l);
    }
    const std::string path = d.File("dx.csv", text);
    imp->fromYBQ = true;
    imp->SkipLines = 1;
    imp->ReadFromCSV(path, "simp", "", "", "");
    EXPECT_FALSE(platform::FileExists(platform::NativePath(d.Start() + "\\Results.txt")));
    EXPECT_EQ(imp->pktslist.Text(),
              Lines({"no,date,cust,amount,item,qty,Status", "A1,05/03/2024,Acme,10,bolt,2,success",
                     "B2,06/03/2024,Nobody,20,cap,1,Invalid selection \"Nobody\" in Customer",
                     "C3,07/03/2024,Bolt,30,pin,4,success"}));
    EXPECT_EQ(
        imp->reportstr,
        "{fail}No of Records from File : 3, No of Records imported : 2, No of Records updated : 0, No of "
        "Records not imported : 1");
    EXPECT_EQ(d.Rows("select docno from simp order by docno"), (std::vector<std::string>{"A1", "C3"}));
}

// The source form's controller with customer 55 loaded, as a form save has it when its sqlpost runs.
struct SourceForm {
    explicit SourceForm(ImportDb& d) {
        call = std::make_unique<TDbCall>();
        call->Dbm = d.session.dbm.get();
        call->qoprovider = d.provider.get();
        call->Settransid("cust");
        call->LoadData(55);
    }
    std::unique_ptr<TDbCall> call;
};

// One SQL post as the controller's sqlpost runs it inside the source form's database transaction:
// through the factory, with the settings the controller gives.
inline void Post(ImportDb& d, SourceForm& src, const std::string& sql) {
    TDBManager& dbm = *d.session.dbm;
    TSqlPostSettings settings;
    settings.MainValidate = src.call->Validate;
    settings.PrimaryId = 55;
    settings.SQLName = "map1";
    dbm.StartTransaction("app1");
    try {
        std::unique_ptr<ISqlPostImporter> imp = NewSqlPostImporter(*d.provider, settings);
        imp->ReadFromSqlResult(sql, "simp", "docno", "docno", "");
        dbm.Commit("app1");
    } catch (...) {
        dbm.RollBack("app1");
        throw;
    }
}

inline void SqlPostFollowsItsSource(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    db::IDbConnection& a = d.db.admin();
    a.ExecuteDirect(
        "create table srcrows (owner varchar(40), docno varchar(20), customer varchar(40), item "
        "varchar(20), qty numeric(10))");
    a.ExecuteDirect(
        "insert into srcrows values ('Acme', 'K1', 'Acme', 'bolt', 1), ('Acme', 'K1', 'Acme', "
        "'nut', 2), ('Acme', 'K2', 'Bolt', 'cap', 3), ('Acme', 'K3', 'Acme', 'pin', 4), ('Other', "
        "'K9', 'Acme', 'pin', 5)");
    const std::string sql =
        "select docno, customer, item, qty from srcrows where owner = :custname order by docno";
    d.LogTables();
    SourceForm src(d);
    ASSERT_TRUE(HasSqlPostImporter());
    Post(d, src, sql);
    EXPECT_EQ(d.Rows("select docno, customer, sourceid, mapname from simp order by docno"),
              (std::vector<std::string>{"K1|55|55|map1", "K2|56|55|map1", "K3|55|55|map1"}))
        << d.TraceText();
    EXPECT_EQ(d.Rows("select count(*) from simpdet"), (std::vector<std::string>{"4"}));
    const std::string k1 = d.One("select simpid from simp where docno = 'K1'");
    EXPECT_EQ(
        d.Report("simppost.txt"),
        Lines({"Summary", "---------------", "No of Records from SQL Result : 4",
               "No of Records imported : 3", "No of Records Updated : 0", "No of Records not imported : 0",
               "Details", "-----------", "", "Executing from SQLPost.", "========================="}));
    EXPECT_EQ(d.Rows("select recordid, paramdetails, structname from importdatadetails where recordid > 0"),
              (std::vector<std::string>{"55|custname=Acme,|simp"}));

    // The source no longer returns K3: its posted record goes, K1 and K2 are updated in place.
    a.ExecuteDirect("delete from srcrows where docno = 'K3'");
    Post(d, src, sql);
    EXPECT_EQ(d.Rows("select docno, sourceid, mapname from simp order by docno"),
              (std::vector<std::string>{"K1|55|map1", "K2|55|map1"}));
    EXPECT_EQ(d.One("select simpid from simp where docno = 'K1'"), k1);
    EXPECT_EQ(d.Rows("select count(*) from simpdet"), (std::vector<std::string>{"3"}));

    // The source is cancelled: the posted records are cancelled with its remarks, nothing is posted.
    src.call->StoreData->CancelledTrans = true;
    src.call->StoreData->CancelRemarks = "order withdrawn";
    a.ExecuteDirect("insert into srcrows values ('Acme', 'K4', 'Acme', 'new', 1)");
    Post(d, src, sql);
    EXPECT_EQ(d.Rows("select docno, cancel, cancelremarks from simp order by docno"),
              (std::vector<std::string>{"K1|T|order withdrawn", "K2|T|order withdrawn"}))
        << d.TraceText();
}

// A row the caller writes in its open transaction, on the session's connection.
inline void SaveInTransaction(ImportDb& d, int customerId) {
    std::unique_ptr<TXDS> x(d.session.dbm->GetXDS(nullptr));
    x->SetSqlText("insert into customer (customerid, custname) values (" + std::to_string(customerId) +
                  ", 'Saved')");
    x->execsql();
}

// A failed save inside the caller's transaction: reported and passed over without breakonerror, raised to
// the caller with it.
inline void SqlPostBreaksOnErrorOnlyWhenAsked(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    const std::string sql =
        "select 'K1' as docno, 'Nobody' as customer, 'bolt' as item union all select 'K2', 'Acme', 'nut'";
    // The run-log tables come with the schema: the first post makes no table inside the transaction. In a
    // schema without them PostgreSQL makes them inside the transaction; on MariaDB the create would commit
    // the caller's work, and is refused instead. Either way the caller's rollback takes back what it saved
    // before the post.
    struct Run {
        bool brk, dropLogTables;
        int customerId;
    };
    for (const Run run : {Run{false, false, 77}, Run{true, false, 78}, Run{true, true, 79}}) {
        SCOPED_TRACE(run.customerId);
        if (run.dropLogTables) {
            d.db.admin().ExecuteDirect("drop table importdatadetails");
            d.db.admin().ExecuteDirect("drop table importdataexceptions");
        }
        TImport imp(d.provider.get());
        imp.AsUserDefinedTask = true;
        imp.actSqlpost = true;
        imp.breakonerror = run.brk;
        TDBManager& dbm = *d.session.dbm;
        dbm.StartTransaction("app1");
        SaveInTransaction(d, run.customerId);
        std::string raised;
        try {
            imp.ReadFromSqlResult(sql, "simp", "", "docno", "");
        } catch (const std::exception& e) {
            raised = e.what();
        }
        dbm.RollBack("app1");
        if (run.dropLogTables && kind != "postgre") {
            EXPECT_NE(raised.find("would commit the open transaction"), std::string::npos) << raised;
        } else if (run.brk) {
            EXPECT_EQ(raised, "Invalid selection \"Nobody\" in Customer");
            EXPECT_EQ(imp.sucLine, 0);
        } else {
            EXPECT_EQ(raised, "");
            EXPECT_EQ(imp.errLine, 1);
            EXPECT_EQ(imp.sucLine, 1) << d.TraceText();
            EXPECT_NE(d.Report("simppost.txt").find("key field : docno = K1"), std::string::npos)
                << d.Report("simppost.txt");
        }
        EXPECT_EQ(d.One("select count(*) from customer where customerid = " + std::to_string(run.customerId)),
                  "0");
    }
}

// A scheduled SQL-result import appends its block to the scheduler's log.
inline void ScheduledRunAppendsToTheAutoLog(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    for (int run = 1; run <= 2; ++run) {
        TImport imp(d.provider.get());
        imp.isScheduled = true;
        imp.remoteUse = true;
        imp.schActName = "nightly";
        imp.DOSQLMapFields = false;
        imp.CSFList.Add("docno=no");
        imp.CSFList.Add("customer=cust");
        imp.CSFList.Add("item=what");
        imp.ReadFromSqlResult("select 'S" + std::to_string(run) + "' as no, 'Acme' as cust, 'bolt' as what",
                              "simp", "", "", "");
        EXPECT_EQ(imp.sucLine, 1) << d.TraceText();
    }
    std::string log = platform::ReadFileBytes(platform::NativePath(d.Start() + "\\QoeLog\\autolog.txt"));
    // The time line of each block varies.
    std::vector<std::string> lines;
    for (const std::string& l : platform::SplitString(log, "\r\n")) lines.push_back(l);
    ASSERT_GE(lines.size(), 22u) << log;
    lines[2] = lines[13] = "<time>";
    const std::vector<std::string> block = {"",
                                            "",
                                            "<time>",
                                            "Executing the action nightly from scheduler",
                                            std::string(56, '='),
                                            "Summary",
                                            "---------------",
                                            "No of Records from SQL Result : 1",
                                            "No of Records imported : 1",
                                            "No of Records Updated : 0",
                                            "No of Records not imported : 0"};
    std::vector<std::string> want = block;
    want.insert(want.end(), block.begin(), block.end());
    want.push_back("");
    EXPECT_EQ(lines, want);
    EXPECT_EQ(d.Rows("select docno from simp order by docno"), (std::vector<std::string>{"S1", "S2"}));
}

// Iview rows delivered through the two callbacks, grouped by document.
inline void IviewRowsThroughTheCallbacks(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    const std::vector<std::vector<std::string>> rows = {
        {"V1", "Acme", "bolt"}, {"V1", "Acme", "nut"}, {"V2", "Bolt", "cap"}};
    TImport imp(d.provider.get());
    std::vector<int> asked;
    imp.GetColNames = [] { return std::string("docno,customer,item,"); };
    imp.GetIViewRow = [&](int row, TStringList& names, TStringList& values) {
        asked.push_back(row);
        if (row < 1 || row > static_cast<int>(rows.size())) return;
        for (const char* n : {"docno", "customer", "item"}) names.Add(n);
        for (const std::string& v : rows[static_cast<size_t>(row - 1)]) values.Add(v);
    };
    imp.ReadFromIviewRows("simp", "docno", "", "");
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(
        d.Rows("select h.docno, h.customer, d.item from simp h join simpdet d on d.simpid = h.simpid order "
               "by h.docno, d.simpdetrow"),
        (std::vector<std::string>{"V1|55|bolt", "V1|55|nut", "V2|56|cap"}))
        << d.TraceText();
    EXPECT_EQ(d.Report("simppost.txt"),
              Lines({"", "Executing PostFromIView.", "========================", "Summary", "---------------",
                     "No of Records from IView : 3", "No of Records imported : 2",
                     "No of Records Updated : 0", "No of Records not imported : 0"}));

    // A map entry whose source is no column of the rows ends the run, logged and not raised.
    TImport bad(d.provider.get());
    bad.GetIViewRow = imp.GetIViewRow;
    std::vector<std::string> shown;
    bad.OnMessage = [&](const std::string& m) { shown.push_back(m); };
    d.g().IsService = false;
    bad.remoteUse = true;
    bad.ReadFromIviewRows("simp", "", "", "docno=number,item=item");
    EXPECT_EQ(shown, (std::vector<std::string>{"'number' not found in structure"}));
    EXPECT_EQ(d.One("select count(*) from simp"), "2");
}

// The XML import: rows nested in rows, a failing row rolled back alone and marked in the error copy.
inline void XmlImportWithAMapFile(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    db::IDbConnection& a = d.db.admin();
    a.ExecuteDirect("create table xorders (orderno varchar(10), qty numeric(10), due date)");
    a.ExecuteDirect("create table xlines (orderno varchar(10), item varchar(10))");
    const std::string map =
        d.File("map.xml",
               "<orders><order>row xorders</order><order><no>column xorders.orderno</no>"
               "<qty>column xorders.qty</qty><due>column xorders.due</due>"
               "<line>row xlines</line><line><item>column xlines.item</item>"
               "<no>column xlines.orderno</no></line></order><note>any text</note></orders>");
    const std::string data =
        d.File("data.xml",
               "<orders><order><no>A1</no><qty>5</qty><due>05/03/2024</due>"
               "<line><item>bolt</item><no>A1</no></line><line><item>nut</item><no>A1</no>"
               "</line></order><order><no>A2</no><qty>many</qty></order>"
               "<order><no>A3</no><qty>7</qty><due><d>1</d></due></order></orders>");
    TImport imp(d.provider.get());
    std::vector<std::string> shown;
    imp.showmsg = [&](const std::string& m) { shown.push_back(m); };
    EXPECT_FALSE(imp.XMLImport(data, map));
    EXPECT_EQ(
        d.Rows("select orderno, qty, case when due = '2024-03-05' then 'March 5th' else 'other' end from "
               "xorders order by orderno"),
        (std::vector<std::string>{"A1|5|March 5th", "A3|7|other"}));
    EXPECT_EQ(d.Rows("select orderno, item from xlines order by item"),
              (std::vector<std::string>{"A1|bolt", "A1|nut"}));
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown[0], "Loading Data XML");
    EXPECT_EQ(shown[1], "Error while importing node ");
    EXPECT_EQ(shown[2], "<order><no>A2</no><qty>many</qty></order>");
    EXPECT_EQ(shown[4], "");
    // The error copy in the start folder carries the failing row's message; the data file is untouched.
    const std::string copy = platform::ReadFileBytes(platform::NativePath(d.Start() + "\\data.xml"));
    EXPECT_NE(copy.find("<order><no>A2</no><qty>many</qty><error>" + shown[3] + "</error></order>"),
              std::string::npos)
        << copy;
    EXPECT_EQ(platform::ReadFileBytes(data).find("<error>"), std::string::npos);

    // The map check reports every fault and touches nothing.
    struct Case {
        const char* text;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"<o><r>row  xorders</r></o>", "Table name not defined at \\o\\r"},
        {"<o><r>row xorders</r><r><c>column qty</c></r></o>", "Column name not defined at \\o\\r\\c"},
        {"<o><r>row xorders</r><r><c>column .qty</c></r></o>", "Table not defined at \\o\\r\\c"},
        {"<o><r>row xorders;drop</r></o>", "Invalid table name xorders;drop at \\o\\r"},
        {"<o><r>row xorders</r><r><c>column xorders.qty--</c></r></o>",
         "Invalid column name xorders.qty-- at \\o\\r\\c"},
    };
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_FALSE(imp.XMLImport(data, d.File("bad.xml", c.text))) << c.text;
        EXPECT_EQ(shown, std::vector<std::string>{c.message}) << c.text;
    }
    // "Row" is no row entry: nothing is imported, and the run succeeds.
    shown.clear();
    EXPECT_TRUE(imp.XMLImport(data, d.File("none.xml", "<orders><order>Row xorders</order></orders>")));
    EXPECT_EQ(d.One("select count(*) from xorders"), "2");
    EXPECT_FALSE(imp.XMLImport(data, d.File("gone.xml", "<o/>").append("x")));
}

// The CSV table load from its first line, with a date field whose unreadable line fails alone.
inline void CsvToTableFromItsStartLine(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    d.db.admin().ExecuteDirect("create table xload (code varchar(10), qty numeric(10), due date)");
    const std::vector<std::string> lines = {"code,qty,due",    "--",  "C1,5,05/03/2024",
                                            "C2,6,31/31/2024", "   ", "C3,7,"};
    std::string text;
    TImport imp(d.provider.get());
    for (const std::string& l : lines) {
        text += l + "\r\n";
        imp.pktslist.Add(l);
    }
    // The data file lies in the start folder: its error copy must not replace it.
    const std::string path = d.Start() + "\\load.csv";
    platform::WriteFileBytes(platform::NativePath(path), text);
    imp.CSVTableName = "xload";
    imp.StartLine = "3";
    imp.DateFormat = "dd/mm/yyyy";
    for (const char* e : {"code=col_1", "qty=col_2", "due=col_3"}) imp.CSFList.Add(e);
    std::vector<std::string> shown;
    imp.showmsg = [&](const std::string& m) { shown.push_back(m); };
    EXPECT_FALSE(imp.CSVToTable(path));
    EXPECT_EQ(
        d.Rows("select code, qty, case when due = '2024-03-05' then 'March 5th' when due is null then 'none' "
               "else 'other' end from xload order by code"),
        (std::vector<std::string>{"C1|5|March 5th", "C3|7|none"}));
    EXPECT_EQ(platform::ReadFileBytes(platform::NativePath(path)), text);
    const std::string copy = platform::ReadFileBytes(platform::NativePath(d.Start() + "\\load.err.csv"));
    EXPECT_NE(copy.find("C2,6,31/31/2024 Error '31/31/2024' is not a valid date and time"), std::string::npos)
        << copy;
    EXPECT_EQ(shown.front(), "Importing from " + path + " into xload");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "'31/31/2024' is not a valid date and time"),
              shown.end());

    // A table name that is no identifier stops the load before anything is read.
    TImport bad(d.provider.get());
    bad.CSVTableName = "xload; delete from xload";
    bad.CSFList.Add("code=col_1");
    bad.showmsg = [&](const std::string& m) { shown.push_back(m); };
    EXPECT_FALSE(bad.CSVToTable(path));
    EXPECT_EQ(shown.back(), "Invalid name 'xload; delete from xload'");
    EXPECT_EQ(d.One("select count(*) from xload"), "2");
}

// The form service's import of a text file whose first line gives the map: the file is the same
// afterwards, and a failed record's line number comes back in errorrows.
inline void FileImportTakesTheMapFromTheHeader(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    ImportDb d(s, kind);
    const std::string text =
        Lines({"docno;customer;amount;item;", "\"A1\";\"Acme\";\"10\";\"say \"\"hi\"\"\"",
               "\"B2\";\"Nobody\";\"20\";\"cap\"", "\"C3\";\"Bolt\";\"30\";\"pin\""});
    const std::string path = d.File("upload.csv", text);
    TImportData data;
    data.Qop = d.provider.get();
    data.transID = "simp";
    data.ImpFile = path;
    data.Delimit = ";";
    data.Qcsv = "yes";
    data.MapIn_File = "true";
    data.ReportFile = d.Start() + "\\upload.txt";
    data.ImportFile();
    EXPECT_EQ(platform::ReadFileBytes(path), text);
    EXPECT_EQ(d.Rows("select h.docno, h.customer, h.amount, d.item from simp h join simpdet d on d.simpid = "
                     "h.simpid order by h.docno"),
              (std::vector<std::string>{"A1|55|10|say \"hi\"", "C3|56|30|pin"}))
        << d.TraceText();
    EXPECT_EQ(data.errorrows, "2");
    EXPECT_NE(d.Report("upload.txt").find("No of Records from File : 3\r\n"), std::string::npos)
        << d.Report("upload.txt");
}

// A workbook: its first listed sheet, mapped by its column names.
inline void FileImportReadsTheFirstListedSheet(const testsupport::ServerSettings& s,
                                               const std::string& kind) {
    ImportDb d(s, kind);
    const std::string path = d.session.dir / "upload.xlsx";
    {
        platform::TWorkbookWriter w(path);
        const int other = w.AddSheet("Zed");
        w.WriteText(other, 0, 0, "docno");
        w.WriteText(other, 1, 0, "Z9");
        const int sheet = w.AddSheet("Orders");
        const std::vector<std::vector<std::string>> cells = {{"docno", "customer", "item"},
                                                             {"W1", "Acme", "bolt"},
                                                             {"W2", "Bolt",
                                                              "nut\xC2\xA0"
                                                              "cap"}};
        for (size_t r = 0; r < cells.size(); ++r)
            for (size_t c = 0; c < cells[r].size(); ++c)
                w.WriteText(sheet, static_cast<int>(r), static_cast<int>(c), cells[r][c]);
        w.Close();
    }
    TImportData data;
    data.Qop = d.provider.get();
    data.transID = "simp";
    data.ImpFile = path;
    data.MapIn_File = "true";
    data.ImportFile();
    EXPECT_EQ(
        d.Rows("select h.docno, h.customer, d.item from simp h join simpdet d on d.simpid = h.simpid order "
               "by h.docno"),
        (std::vector<std::string>{"W1|55|bolt", "W2|56|nut cap"}))
        << d.TraceText();
    EXPECT_EQ(d.Report(), Lines({"Summary", "---------------", "No of Transactions from File : 2",
                                 "No of Transactions imported : 2", "No of Transactions Updated : 0",
                                 "No of Transactions not imported : 0"}));
    EXPECT_EQ(d.Rows("select filename, recordcount, success from importdatadetails"),
              (std::vector<std::string>{"upload.xlsx|2|2"}));
}

// Records exported with the list statement and imported back into the emptied form give equal values.
inline void ExportedRecordsImportBack(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    {
        auto imp = d.CsvImporter();
        imp->ValidateBeforeImpFlag = false;
        imp->ReadFromCSV(d.File("sales.csv", SalesCsv()), "simp", "docno", "", "hline");
        ASSERT_EQ(imp->sucLine, 2) << d.Report();
    }
    const std::string query =
        "select h.docno, h.customer, h.amount, d.item from simp h join simpdet d on d.simpid "
        "= h.simpid order by h.docno, d.simpdetrow";
    // The list statement gives the lines of a record in no set order, so the values are compared as a set.
    auto values = [&] {
        std::vector<std::string> r = d.Rows(query);
        std::sort(r.begin(), r.end());
        return r;
    };
    const std::vector<std::string> before = values();
    TStructDef def(*d.provider, "simp", "", "");
    d.g().listvieworderby = "modifiedon";
    TExportData e;
    e.Qop = d.provider.get();
    e.sdef = &def;
    e.transid = "simp";
    e.Expfile = d.session.dir / "export.csv";
    e.Qcsv = "yes";
    e.withheader = "true";
    const std::string selection = "Number(docno),Customer(customer),Amount(amount),Item(item)";
    e.forExpHead = true;
    e.Exp_Header = e.ListDcFields(selection);
    e.forExpHead = false;
    const std::string fields = e.ListDcFields(selection);
    TStringList view;
    for (const char* c : {"Number", "Customer", "Amount", "Item"}) view.Add(c);
    TStringList cond;
    ASSERT_EQ(e.ExecuteQuery(e.CreateFrameSQl(def, view, cond), fields, "csv"), "3");
    d.db.admin().ExecuteDirect("delete from simpdet");
    d.db.admin().ExecuteDirect("delete from simp");

    TImportData data;
    data.Qop = d.provider.get();
    data.transID = "simp";
    data.ImpFile = e.Expfile;
    data.Delimit = ",";
    data.Qcsv = "yes";
    data.MapIn_File = "true";
    data.GroupField = "docno";
    data.ImportFile();
    EXPECT_EQ(values(), before) << platform::ReadFileBytes(e.Expfile) << d.Report();
    EXPECT_EQ(d.One("select count(*) from simp"), "2");
}

// A sheet grouped by a column named by the group field's caption and name, with a value refused in the
// second document: that document is discarded whole.
inline void SheetGroupsByTheCaptionColumn(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    platform::TClientDataSet sheet;
    for (const char* c : {"Number(docno)", "customer", "item", "qty"})
        sheet.AddFieldDef(c, platform::TFieldType::ftWideString, 40);
    sheet.CreateDataSet();
    for (const std::vector<const char*>& r : std::vector<std::vector<const char*>>{
             {"G1", "Acme", "bolt", "1"}, {"G1", "Acme", "nut", "2"}, {"G2", "Bolt", "cap", "3"}})
        sheet.AppendRecord({std::string(r[0]), std::string(r[1]), std::string(r[2]), std::string(r[3])});
    TImport imp(d.provider.get());
    imp.MapInFile = true;
    imp.ValidateBeforeImpFlag = false;
    for (const char* e : {"docno=col_0", "customer=col_1", "item=col_2", "nosuch=col_3"}) imp.CSFList.Add(e);
    d.g().IsService = false;
    std::vector<std::string> shown;
    imp.OnMessage = [&](const std::string& m) { shown.push_back(m); };
    imp.ReadFromExcel("book.xlsx", "simp", "docno", "", "hline", sheet);
    EXPECT_EQ(
        d.Rows("select h.docno, d.item from simp h join simpdet d on d.simpid = h.simpid order by h.docno, "
               "d.simpdetrow"),
        (std::vector<std::string>{"G1|bolt", "G1|nut", "G2|cap"}))
        << d.TraceText();
    EXPECT_EQ(shown, std::vector<std::string>(3, "nosuch not found in structure"));
    EXPECT_EQ(imp.sucLine, 2);
}

// One transaction posted from a host parser's variables, with the row-by-row report.
inline void RowPostFromHostVariables(const testsupport::ServerSettings& s, const std::string& kind) {
    ImportDb d(s, kind);
    TSorvoEVAL host(d.provider.get());
    host.RegisterVar("vno", 'c', "P1");
    host.RegisterVar("vcust", 'c', "Bolt");
    host.RegisterVar("vitem", 'c', "pin");
    TImport imp(d.provider.get());
    imp.MainParser = &host;
    for (const char* e : {"docno=vno", "customer=vcust", "item=vitem", "amount=+2*3"}) imp.CSFList.Add(e);
    imp.WriteTransType("simp");
    EXPECT_EQ(imp.PostRowDataFromIview(""), "");
    imp.UpdateReportFile();
    host.RegisterVar("vcust", 'c', "Nobody");
    EXPECT_EQ(imp.PostRowDataFromIview(""), "Invalid selection \"Nobody\" in Customer");
    EXPECT_EQ(imp.errLine, 1);
    EXPECT_EQ(d.Rows("select h.docno, h.customer, h.amount, d.item from simp h join simpdet d on d.simpid = "
                     "h.simpid"),
              (std::vector<std::string>{"P1|56|6|pin"}));
    imp.UpdateReportFile();
    EXPECT_EQ(d.Report(),
              Lines({"Executing PostRowDataFromIView.", "===============================", "Summary",
                     "---------------", "No of Records from IView : 2", "No of Records imported : 1",
                     "No of Records Updated : 0", "No of Records not imported : 1"}));
}

}  // namespace importservertest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_IMPORT_SERVER_CASES(Suite, server, kind)                                                       \
    QO_SERVER_CASES(Suite, server, kind, importservertest, CsvGroupsUpdatesAndRefusals,                   \
                    ValidationPassAsksBeforeImporting, DataExchangeModeFillsTheSourceLines,               \
                    SqlPostFollowsItsSource, SqlPostBreaksOnErrorOnlyWhenAsked,                           \
                    ScheduledRunAppendsToTheAutoLog, IviewRowsThroughTheCallbacks, XmlImportWithAMapFile, \
                    CsvToTableFromItsStartLine, FileImportTakesTheMapFromTheHeader,                       \
                    FileImportReadsTheFirstListedSheet, ExportedRecordsImportBack,                        \
                    SheetGroupsByTheCaptionColumn, RowPostFromHostVariables)
