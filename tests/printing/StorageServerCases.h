#pragma once
// Report templates, output kinds, image-server flags and produced documents on a real server, written once
// and run on each kind, in a schema made from the platform catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uCompress.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Strings.h"
#include "printing/uQofastRun.h"
#include "provider/uQoProvider.h"
#include "tests/data/DbManagerTestSupport.h"
#include "tests/printing/EngineTestSupport.h"
#include "tests/support/ServerCase.h"
#include "tests/transactions/StoreServerCases.h"

namespace storageservertest {

struct ReportDb {
    ReportDb(const testsupport::ServerSettings& s, const std::string& kind)
        : db(s, kind), session(db, kind, s.password) {
        TGeneralFunctions& g = storeservertest::TestApp(session, "admin", &trace);
        start = g.StartPath;
        platform::ForceDirectories(start);
        g.DoDebug->Qop_logfname = start + "error.log";
        provider = std::make_unique<TQoProvider>(session.dbm.get());
        engine = std::make_unique<TQofastRunEngine>(*provider);
    }
    TQofastRunEngine& e() { return *engine; }
    void Exec(const std::string& sql) { db.admin().ExecuteDirect(sql); }
    // The first column of each row, as bytes.
    std::vector<std::string> Values(const std::string& sql) {
        auto r = db.admin().QueryBinary(sql);
        std::vector<std::string> out;
        for (int64_t i = 0; i < r->RowCount(); ++i)
            out.emplace_back(r->IsNull(i, 0) ? "<null>" : std::string(r->Value(i, 0)));
        return out;
    }
    // Stores `file` as the template `caption`, as the import does.
    void Import(const std::string& caption, const std::string& bytes) {
        if (Values("select caption from zantroreports where caption = '" + caption + "'").empty())
            Exec("insert into zantroreports (caption) values ('" + caption + "')");
        platform::WriteFileBytes(start + "in.fr3", bytes);
        e().WriteFastReport("caption = " + platform::QuotedStr(caption), start + "in.fr3",
                            start + caption + ".WTDB");
    }
    std::string Read(const std::string& name) {
        platform::TStringStream stm;
        e().ReadFastReport(name, stm);
        EXPECT_EQ(stm.Position(), 0);
        return stm.RawBytes();
    }
    std::string Fails(const std::function<void()>& f) { return enginetest::Fails(f); }
    bool Traced(const std::string& text) const {
        return std::any_of(trace.begin(), trace.end(),
                           [&](const std::string& t) { return platform::ContainsStr(t, text); });
    }

    std::vector<std::string> trace;
    dbmtest::TestDb db;
    dbmtest::Session session;
    std::string start;
    std::unique_ptr<TQoProvider> provider;
    std::unique_ptr<TQofastRunEngine> engine;
};

// A template whose memo holds `n` bytes of text that hardly compresses.
inline std::string BigTemplate(size_t n) {
    std::string text;
    uint32_t x = 12345;
    while (text.size() < n) {
        x = x * 1103515245u + 12345u;
        text += "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[(x >> 16) % 62];
    }
    return "<TfrxReport><TfrxReportPage Name=\"P\"><TfrxMemoView Name=\"m\" Text=\"" + text +
           "\"/></TfrxReportPage></TfrxReport>";
}

inline void TemplatesAreStoredCompressedAndReadBack(const testsupport::ServerSettings& s,
                                                    const std::string& kind) {
    ReportDb t(s, kind);
    const std::string first = platform::ReadFileBytes(enginetest::Fixture("invoice.fr3"));
    t.Import("Invoice", first);
    EXPECT_FALSE(platform::FileExists(t.start + "Invoice.WTDB"));
    EXPECT_EQ(t.Values("select blobno from zantroreports where caption = 'Invoice'"),
              std::vector<std::string>{"1"});
    const std::string stored = t.Values("select design from zantroreports where caption = 'Invoice'").at(0);
    const uint32_t n = static_cast<uint32_t>(first.size());
    EXPECT_EQ(stored.substr(0, 4),
              std::string({char(n & 0xFF), char((n >> 8) & 0xFF), char((n >> 16) & 0xFF), char(n >> 24)}));
    EXPECT_EQ(static_cast<unsigned char>(stored[4]), 0x78u);  // a zlib stream
    EXPECT_EQ(TCompress::DecompressBytes(stored), first);

    // By name in any letter case; the report object holds the template.
    EXPECT_EQ(t.Read("invoice"), first);
    EXPECT_EQ(t.Read("INVOICE"), first);
    EXPECT_EQ(t.e().frxReport->SaveToString(), first);

    // Imported again with another, shorter file: one row with the newer value, and the same stream holds
    // exactly the second template.
    const std::string second = "<TfrxReport Name=\"second\"/>";
    t.Import("Invoice", second);
    EXPECT_EQ(t.Values("select blobno from zantroreports where caption = 'Invoice'"),
              std::vector<std::string>{"1"});
    platform::TStringStream stm;
    t.e().ReadFastReport("Invoice", stm);
    t.Import("Invoice", first);
    t.e().ReadFastReport("Invoice", stm);
    t.Import("Invoice", second);
    t.e().ReadFastReport("Invoice", stm);
    EXPECT_EQ(stm.RawBytes(), second);

    // Stored earlier in three pieces of 30000 bytes: joined in blobno order; written again: one piece.
    const std::string big = BigTemplate(100000);
    const std::string compressed = TCompress::CompressBytes(big);
    ASSERT_GT(compressed.size(), 60000u);
    ASSERT_LT(compressed.size(), 90000u);
    t.Exec("insert into zantroreports (caption, blobno) values ('Big', 1)");
    t.session.dbm->WritePieces("design", "zantroreports", "caption = 'Big'", compressed, true, false);
    EXPECT_EQ(t.Values("select blobno from zantroreports where caption = 'Big' order by blobno"),
              (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(t.Read("big"), big);
    t.Import("Big", big);
    EXPECT_EQ(t.Values("select blobno from zantroreports where caption = 'Big'"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(t.Read("big"), big);

    // A plain stored template loads, with one trace line about the failed decompression.
    t.Exec("insert into zantroreports (caption, blobno) values ('Plain', 1)");
    t.db.admin().Execute("update zantroreports set design = :p where caption = 'Plain'",
                         {db::Param::Blob("p", second)});
    t.trace.clear();
    EXPECT_EQ(t.Read("plain"), second);
    EXPECT_EQ(std::count_if(t.trace.begin(), t.trace.end(),
                            [](const std::string& l) {
                                return platform::StartsStr("Error while Loading the report from DB.\n", l);
                            }),
              1);

    // Neither a compressed template nor one in plain text: refused, nothing loaded.
    t.Exec("insert into zantroreports (caption, blobno) values ('Bad', 1)");
    t.db.admin().Execute("update zantroreports set design = :p where caption = 'Bad'",
                         {db::Param::Blob("p", std::string("\x10\0\0\0not zlib", 12))});
    t.trace.clear();
    const std::string bad = t.Fails([&] { t.Read("bad"); });
    EXPECT_TRUE(platform::StartsStr(
        "Unable to read fast report template from the database. Error loading report: ", bad))
        << bad;
    EXPECT_TRUE(t.Traced("Error while Loading the report from DB.\n"));
    EXPECT_TRUE(t.Traced("Error in ReadFastReport : Unable to read fast report template from the database."));
    EXPECT_TRUE(t.e().frxReport->IsEmpty());

    EXPECT_EQ(t.Fails([&] { t.Read("nosuch"); }), "Unable to read fast report template from the database.");
}

inline void TemplatesAreWrittenToFiles(const testsupport::ServerSettings& s, const std::string& kind) {
    ReportDb t(s, kind);
    const std::string first = platform::ReadFileBytes(enginetest::Fixture("invoice.fr3"));
    t.Import("Invoice", first);
    t.e().ReadFastReport("caption = 'Invoice'", t.start + "work.bin", t.start + "out.fr3");
    EXPECT_EQ(platform::ReadFileBytes(t.start + "out.fr3"), first);
    EXPECT_TRUE(t.Traced("Reading Blob without split\n"));
}

inline void OutputKindsComeFromQofastlink(const testsupport::ServerSettings& s, const std::string& kind) {
    ReportDb t(s, kind);
    t.Exec("alter table qofastlink drop column output");
    t.Exec("alter table qofastlink drop column efont");
    t.Exec("insert into qofastlink (transid, caption) values ('SINV', 'Invoice')");
    t.e().Structname = " sinv ";
    t.e().Reportname = "INVOICE";
    // Inside the caller's transaction the failed read does not spoil it (PostgreSQL; MariaDB ends a
    // transaction at the first column it adds).
    const bool inTransaction = kind == "postgre";
    if (inTransaction) t.session.dbm->StartTransaction("app1");
    t.e().GetOutputFormat();
    if (inTransaction) {
        EXPECT_EQ(t.Fails([&] {
            t.provider->ExecuteSQL("insert into qofastlink (transid, caption) values ('x', 'y')");
        }),
                  "");
        t.session.dbm->Commit("app1");
        EXPECT_EQ(t.Values("select count(*) from qofastlink where transid = 'x'"),
                  std::vector<std::string>{"1"});
    }
    EXPECT_TRUE(t.Traced("Error in GetOutputFormat :"));
    EXPECT_TRUE(t.Traced("Output field created in Qofastlink"));
    EXPECT_TRUE(t.Traced("EFONT field created in Qofastlink"));
    EXPECT_EQ(t.e().OutputFormat(), "");
    EXPECT_TRUE(t.provider->FieldFound("output", "qofastlink") &&
                t.provider->FieldFound("efont", "qofastlink"));

    t.Exec("update qofastlink set output = 'docx', efont = 'T'");
    t.trace.clear();
    t.e().GetOutputFormat();
    EXPECT_EQ(t.e().OutputFormat(), "docx");
    EXPECT_EQ(t.e().EmbeddedFont(), "T");
    EXPECT_EQ(t.e().ErrorText(), "");
    EXPECT_FALSE(t.Traced("created in Qofastlink"));

    // No row for the form: pdf (empty); no form: nothing read.
    t.e().Structname = "sord";
    t.e().GetOutputFormat();
    EXPECT_EQ(t.e().OutputFormat(), "");
    EXPECT_EQ(t.e().EmbeddedFont(), "");
}

inline void ServerImagesNeedAReadableFolder(const testsupport::ServerSettings& s, const std::string& kind) {
    ReportDb t(s, kind);
    TSorvoEVAL parser(t.provider.get());
    t.e().parser = &parser;
    t.e().Structname = "sinv";
    t.e().Reportname = "Invoice";
    TGeneralFunctions& g = *t.session.dbm->gf;
    g.sMapUserName = "imguser";
    g.sMapPassword = "S3cret-pw-91";
    const std::string images = t.start + "images";
    parser.RegisterVar("QopImageServer", 'c', images);
    parser.RegisterVar("QopImagePath", 'c', "forms");
    int prepared = 0;
    auto prepare = [&](bool) { ++prepared; };

    // A qofastlink without the column gets it, and that preparation maps nothing.
    t.Exec("alter table qofastlink drop column hasserverimage");
    t.e().PrepareFrxReport(false, prepare);
    EXPECT_EQ(prepared, 1);
    EXPECT_TRUE(t.Traced("HasServerImage field created in Qofastlink"));
    EXPECT_TRUE(t.provider->FieldFound("hasserverimage", "qofastlink"));
    EXPECT_FALSE(t.Traced("MapNetWorkDrive executing."));

    // Flag empty or "false": no check; "t" or "TRUE" (stored in small letters for the form): the folder must
    // be readable, else nothing is prepared.
    t.Exec("insert into qofastlink (transid, caption, hasserverimage) values ('sinv', 'invoice', 'false')");
    EXPECT_FALSE(t.e().HasServerImage());
    t.e().PrepareFrxReport(false, prepare);
    EXPECT_EQ(prepared, 2);
    t.Exec("update qofastlink set hasserverimage = 'TRUE'");
    EXPECT_TRUE(t.e().HasServerImage());
    EXPECT_EQ(t.Fails([&] { t.e().PrepareFrxReport(false, prepare); }),
              "You do not have the access for the path which is used in the report.");
    EXPECT_EQ(prepared, 2);
    TReportComponent& pdf = *t.e().frxExportPDF;
    EXPECT_EQ(t.Fails([&] { t.e().ExportFrxReport(pdf, [&](TReportComponent&) { ++prepared; }); }),
              "You do not have the access for the path which is used in the report.");
    platform::ForceDirectories(images + "/forms");
    t.e().PrepareFrxReport(true, prepare);
    t.e().ExportFrxReport(pdf, [&](TReportComponent& f) { prepared += f.Name == "PDF" ? 1 : 100; });
    EXPECT_EQ(prepared, 4);
    EXPECT_TRUE(t.Traced("MapNetWorkDrive execution ends."));

    // Without map credentials nothing is checked.
    g.sMapPassword.clear();
    platform::RemoveDir(images + "/forms");
    t.e().PrepareFrxReport(false, prepare);
    EXPECT_EQ(prepared, 5);

    // A template generated from a configuration row, found by form and template name in any letter case.
    EXPECT_FALSE(t.e().IsTemplateCreatedThroughFastPrintForm());
    t.Exec("insert into qo_configure_fast_prints (form_name, template_name) values ('SINV', 'InVoice')");
    EXPECT_TRUE(t.e().IsTemplateCreatedThroughFastPrintForm());
    t.e().Reportname = "x' or '1'='1";
    EXPECT_FALSE(t.e().IsTemplateCreatedThroughFastPrintForm());
    t.e().Reportname = "Invoice";
    EXPECT_FALSE(t.Traced("Error in IsTemplateCreatedThroughFastPrintForm "));
    // Without the table: traced, and no template is taken for a generated one.
    t.Exec("drop table qo_configure_fast_prints");
    EXPECT_FALSE(t.e().IsTemplateCreatedThroughFastPrintForm());
    EXPECT_TRUE(t.Traced("Error in IsTemplateCreatedThroughFastPrintForm "));
    t.Exec("create table qo_configure_fast_prints (form_name varchar(30), template_name varchar(50))");
    t.Exec("insert into qo_configure_fast_prints values ('SINV', 'InVoice')");

    // The credentials appear in no trace line and no log line.
    t.provider->Deletefields("nosuchtable", "x");  // a failure that writes the log
    for (const std::string& line : t.trace) EXPECT_FALSE(platform::ContainsStr(line, "S3cret-pw-91")) << line;
    const std::string log =
        platform::FileExists(t.start + "error.log") ? platform::ReadFileBytes(t.start + "error.log") : "";
    EXPECT_FALSE(platform::ContainsStr(log, "S3cret-pw-91"));
}

inline void ProducedDocumentsAreKept(const testsupport::ServerSettings& s, const std::string& kind) {
    ReportDb t(s, kind);
    t.Exec("drop table qofastdocs");
    const std::string pdf = testsupport::AllBytes(200 * 1024);
    platform::WriteFileBytes(t.start + "x.pdf", pdf);
    t.e().SaveFastReportInToDB("sinv", "12", t.start, "x.pdf");
    EXPECT_TRUE(t.provider->TableFound("qofastdocs"));
    EXPECT_EQ(t.Values("select frreport from qofastdocs where transid = 'sinv' and recordid = '12'"),
              std::vector<std::string>{pdf});
    EXPECT_EQ(t.Values("select createdby from qofastdocs"), std::vector<std::string>{"admin"});
    EXPECT_EQ(t.Values("select blobno from qofastdocs"), std::vector<std::string>{"1"});
    EXPECT_EQ(t.Values("select count(*) from qofastdocs where createdon is not null"),
              std::vector<std::string>{"1"});

    // The same document again replaces the stored file.
    const std::string other = testsupport::AllBytes(1000);
    platform::WriteFileBytes(t.start + "x.pdf", other);
    t.e().SaveFastReportInToDB("sinv", "12", t.start, "x.pdf");
    EXPECT_EQ(t.Values("select frreport from qofastdocs"), std::vector<std::string>{other});

    EXPECT_EQ(t.Fails([&] { t.e().SaveFastReportInToDB("sinv", "12", t.start, "y.pdf"); }),
              "Fastreport (y.pdf) file does not exist.");
}

}  // namespace storageservertest

#define QO_REPORT_STORAGE_SERVER_CASES(Suite, server, kind)                                          \
    QO_SERVER_CASES(Suite, server, kind, storageservertest, TemplatesAreStoredCompressedAndReadBack, \
                    TemplatesAreWrittenToFiles, OutputKindsComeFromQofastlink,                       \
                    ServerImagesNeedAReadableFolder, ProducedDocumentsAreKept)
