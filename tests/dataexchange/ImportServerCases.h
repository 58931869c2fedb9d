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
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Workbook.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/support/FormTables.h"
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
            EXPECT_EQ(
                testsupport::MakeFormTables(*provider, platform::ReadFileBytes(testsupport::FormFixture(form))).log,
                std::vector<std::string>{});
        g.IsService = true;  // no questions, no cache files
        db.admin().ExecuteDirect("insert into customer (customerid, custname) values (55, 'Acme'), (56, 'Bolt')");
    }
    TGeneralFunctions& g() { return *session.dbm->gf; }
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
        for (const char* e : {"docno=col_1", "docdate=col_2", "customer=col_3", "amount=col_4", "item=col_5",
                              "qty=col_6"})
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
                  "A1,05/03/2024,Acme,10,nut,3", "B2,06/03/2024,Acme,20,cap,x", "C3,07/03/2024,Bolt,30,pin,4"});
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
    EXPECT_EQ(d.Rows("select d.item, d.qty from simpdet d join simp h on h.simpid = d.simpid order by h.docno, "
                     "d.simpdetrow"),
              (std::vector<std::string>{"bolt|2", "nut|3", "pin|4"}));
    // B2's quantity fails the save; the validator's last error position is reported as it stands.
    EXPECT_EQ(d.Report(), Lines({"Summary", "---------------", "No of Records from File : 4",
                                 "No of Records imported : 1", "No of Records Updated : 1",
                                 "No of Records not imported : 1", "Details", "-----------", "[Message start]",
                                 "Error at Transactions no : 4", "Row No : 1", "Field : item", "Value : 20",
                                 "Reason : Invalid data", "Error Message : 'x' is not a valid floating point value",
                                 "Error Data :C3,07/03/2024,Bolt,30,pin,4", " "}))
        << d.TraceText();
    EXPECT_EQ(d.Rows("select recordcount, success, filename, structname from importdatadetails where id = '" +
                     imp->nowstrID + "'"),
              (std::vector<std::string>{"4|1|sales.csv|simp"}));
    EXPECT_EQ(d.Rows("select recordno, errormsg from importdataexceptions where id = '" + imp->nowstrID + "'"),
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
                             "No of Records Validated : 2", "No of Error Records (not Validated) : 1", "Details",
                             "-----------", "Error at record no : 3", "Row No : 1", "Field : customer",
                             "Value : Nobody", "Reason : Invalid data",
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
inline void DataExchangeModeFillsTheSourceLines(const testsupport::ServerSettings& s, const std::string& kind) {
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
    EXPECT_EQ(imp->pktslist.Text(), Lines({"no,date,cust,amount,item,qty,Status", "A1,05/03/2024,Acme,10,bolt,2,success",
                                           "B2,06/03/2024,Nobody,20,cap,1,Invalid selection \"Nobody\" in Customer",
                                           "C3,07/03/2024,Bolt,30,pin,4,success"}));
    EXPECT_EQ(imp->reportstr,
              "{fail}No of Records from File : 3, No of Records imported : 2, No of Records updated : 0, No of "
              "Records not imported : 1");
    EXPECT_EQ(d.Rows("select docno from simp order by docno"), (std::vector<std::string>{"A1", "C3"}));
}

}  // namespace importservertest
