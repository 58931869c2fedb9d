#pragma once
// Cases of the import engine's release imports that run alike on every real server: pages and their
// order, print formats and report templates, table rows, runs with version rows and the comparison
// workbook, the form builder's direct imports and form road, and runs over compared forms and iviews.
// The per-server test files call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "definitions/import/uImportDiff.h"
#include "definitions/import/uImportStructDef.h"
#include "definitions/import/uTolviCloudObj.h"
#include "foundation/uCompress.h"
#include "platform/Base64.h"
#include "tests/definitions/FormImportServerCases.h"
#include "tests/definitions/StructInTableServerCases.h"
#include "tests/support/ServerCase.h"

namespace idtest {

using namespace sttest;
namespace fs = std::filesystem;

inline std::vector<std::string> Lines(std::initializer_list<const char*> l) {
    return std::vector<std::string>(l.begin(), l.end());
}

// An engine in service mode on the connection, importing from the connection's work folder.
struct Engine {
    explicit Engine(Conn& c, bool service = true) : diff(c.provider.get(), service) {
        diff.FImpDir = Folder(c);
        diff.SelectedTStruct = &forms;
        diff.SelectedPage = &pages;
        diff.WriteLog = [this](const std::string& s) { log.push_back(s); };
    }
    static std::string Folder(Conn& c) { return c.work / "imp" + "/"; }
    platform::TStringList forms, pages;
    std::vector<std::string> log;
    TImportDiff diff;
};

inline std::string Put(Conn& c, const std::string& name, const std::string& bytes) {
    fs::create_directories(c.work / "imp");
    const std::string path = Engine::Folder(c) + name;
    WriteBytes(path, bytes);
    return path;
}

inline bool Traced(const Conn& c, const std::string& text) {
    for (const std::string& t : c.trace)
        if (t.find(text) != std::string::npos) return true;
    return false;
}

inline std::string Page(const std::string& name, const std::string& parent, const std::string& ordno,
                        const std::string& ptype, const std::string& children = "") {
    return "<root name=\"" + name + "\" caption=\"" + name + " caption\" parent=\"" + parent + "\" ordno=\"" +
           ordno + "\" levelno=\"\" img=\"i.png\" visible=\"T\" ptype=\"" + ptype + "\" pgtype=\"\">" +
           children + "</root>";
}

inline void PutPageRow(Schema& s, const std::string& name, const std::string& parent, int ordno, int level,
                       const std::string& visible = "T") {
    s.Exec("insert into qopages (name, caption, blobno, parent, ordno, levelno, visible) values ('" + name +
           "', '" + name + "', 1, '" + parent + "', " + std::to_string(ordno) + ", " + std::to_string(level) +
           ", '" + visible + "')");
}

inline void PagesAreStoredReadAndOrdered(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "");
    Conn c(schema, kind, s);
    PutPageRow(schema, "top", "", 1, 0);
    PutPageRow(schema, "PageIvx", "top", 2, 1);
    PutPageRow(schema, "other", "", 3, 0);
    Engine e(c);
    // The decompressed copy beside the page file; the page file itself holds compressed bytes.
    const std::string items =
        "<a cat=\"tstruct\" transid=\"sales\"/><b cat=\"iview\" name=\"stock\"/>"
        "<c cat=\"tree\" transid=\"acct\"/><d cat=\"label\" name=\"x\"/><e cat=\"iview\"/>";
    const std::string sub = Put(c, "sub.pge", TCompress::CompressBytes(Page("sub", "top", "5", "p", items)));
    Put(c, "c__sub.xml", Page("sub", "top", "5", "p", items));
    // A plain page file whose named parent does not exist; and a page whose "c__" original lies beside it.
    const std::string sales = Put(c, "sales.pge", Page("sales", "nosuch", "", "h", items));
    Put(c, "c__menu2.pge", TCompress::CompressBytes(Page("menu2", "", "1", "h")));
    const std::string menu2 = Put(c, "menu2.pge", TCompress::CompressBytes(Page("menu2", "", "1", "h")));
    for (const std::string& f : {sub, sales, menu2}) {
        e.diff.StructureDiff(f);
        EXPECT_TRUE(e.diff.selected_struct) << f;
    }
    // Imported once per engine; the service clean-up removed the files and the "c__" copies.
    e.diff.StructureDiff(Put(c, "c__sub.xml", Page("sub", "top", "9", "p")));
    EXPECT_EQ(e.diff.pinfo->Text(), "5,sub,top\r\n0,sales,\r\n1,menu2,\r\n");
    EXPECT_FALSE(fs::exists(sub));
    EXPECT_FALSE(fs::exists(Engine::Folder(c) + "c__menu2.pge"));
    EXPECT_EQ(c.Rows("select name, sname, stype from qopagedetail order by sname"),
              Lines({"sub|acct|r", "sub|sales|t", "sub|stock|i"}));
    EXPECT_EQ(c.Rows("select img, visible, type from qopages where name = 'sub'"), Lines({"i.png|T|p"}));

    e.diff.SetPageOrder();
    EXPECT_EQ(e.diff.pinfo, nullptr);
    // menu2 (ordno 1) and sales (0) go to the end first; sub goes under top after its subtree, the pages
    // after it moving down by one.
    EXPECT_EQ(
        c.Rows("select name, parent, ordno, levelno from qopages order by ordno"),
        Lines({"top||1|0", "PageIvx|top|2|1", "sub|top|3|1", "other||4|0", "sales||5|0", "menu2||6|0"}));

    // A fresh engine stores the pages again without doubling the detail rows; a placed page keeps its
    // place. Outside service mode an unselected page is left alone.
    Engine again(c);
    Put(c, "c__sub.xml", Page("sub", "top", "5", "p", items));
    again.diff.StructureDiff(Engine::Folder(c) + "sub.pge");
    again.diff.SetPageOrder();
    EXPECT_EQ(c.Count("qopagedetail"), 3);
    EXPECT_EQ(c.One("select ordno from qopages where name = 'sub'"), "3");
    Engine client(c, false);
    client.diff.CompareOnly = false;
    client.diff.StructureDiff(Put(c, "late.pge", Page("late", "", "1", "h")));
    EXPECT_FALSE(client.diff.selected_struct);
    EXPECT_EQ(client.diff.pinfo, nullptr);
    EXPECT_EQ(c.Count("qopages", "name = 'late'"), 0);

    // Parent links that form a cycle end the descent.
    PutPageRow(schema, "cx", "cy", 20, 0);
    PutPageRow(schema, "cy", "cx", 21, 1);
    Engine cyc(c);
    cyc.diff.StructureDiff(Put(c, "cz.pge", Page("cz", "cx", "1", "h")));
    cyc.diff.SetPageOrder();
    EXPECT_EQ(c.One("select parent, levelno from qopages where name = 'cz'"), "cx|1");

    // A list view for all users, named after itself.
    e.diff.Transid = "sales";
    e.diff.ImportListView(Put(c, "sales.lvw", "<root name=\"slv\" caption=\"Sales list\"><c/></root>"));
    EXPECT_EQ(c.Rows("select name, caption, username, transid from lviews"),
              Lines({"slv|Sales list|all|slv"}));

    // A page whose definition is not an integer order stops before anything is stored.
    EXPECT_THROW(e.diff.StructureDiff(Put(c, "bad.pge", Page("bad", "", "x", "h"))), platform::Exception);
    EXPECT_EQ(c.Count("qopages", "name = 'bad'"), 0);
}

inline void PrintFormatsAndReportTemplates(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "");
    Conn c(schema, kind, s);
    Engine e(c);
    const std::string templ = std::string("\0\1\2\xff template", 14);
    // The plain-named copy of a compressed format holds compressed bytes; its original is read.
    const std::string format = "<root caption=\"Invoice\" doctype=\"D\"><l/></root>";
    const std::string dos = Put(c, "sales$Invoice.PRT", TCompress::CompressBytes(format));
    Put(c, "c__sales$Invoice.PRT", TCompress::CompressBytes(format));
    Put(c, "sales$Invoice.trt", templ);
    e.diff.StructureDiff(dos);
    EXPECT_FALSE(e.diff.selected_struct);  // service mode
    EXPECT_EQ(c.Rows("select name, sname, printdoctype, blobno from prints"), Lines({"Invoice|tsales|D|1"}));
    EXPECT_EQ(c.Count("printprops", "name = 'Invoice'"), 1);
    EXPECT_EQ(c.Stored("printprops", "Invoice").DocumentElement().Attribute("filename"), "Invoice");
    {
        auto r = schema.db.admin().QueryDirect("select template from prints");
        ASSERT_EQ(r->RowCount(), 1);
        EXPECT_EQ(std::string(r->Value(0, 0)), templ);
    }
    for (const char* gone : {"sales$Invoice.PRT", "sales$Invoice.trt", "c__sales$Invoice.PRT"})
        EXPECT_FALSE(fs::exists(Engine::Folder(c) + gone)) << gone;
    EXPECT_FALSE(c.provider->bImportPrintDoc);

    // A Word format without its template is logged, not raised; a rich-text one takes Docs' template.
    e.diff.StructureDiff(Put(c, "sales$Letter.pdo", "<root caption=\"Letter\" doctype=\"M\"/>"));
    EXPECT_FALSE(e.log.empty());
    EXPECT_NE(e.log.back().find("not imported"), std::string::npos);
    fs::create_directories(c.work / "app/Docs");
    WriteBytes(c.work / "app/Docs/sales$Rich.twd", "rich bytes");
    e.diff.StructureDiff(Put(c, "sales$Rich.pwd", "<root caption=\"Rich\" doctype=\"d\"/>"));
    EXPECT_EQ(c.One("select sname, printdoctype from prints where name = 'Rich'"), "tsales|D");

    // PDF formats: stored twice, one row with its form.
    for (int i = 0; i < 2; ++i) {
        e.diff.StructureDiff(
            Put(c, "sales$Pdf1.pdd", "<root caption=\"Pdf1\"><f n=\"" + std::to_string(i) + "\"/></root>"));
        EXPECT_EQ(c.Rows("select name, caption, transid from pdfprops"), Lines({"Pdf1|Pdf1|sales"}));
    }

    // Report templates: the caption's row in any letter case is updated; the link row names the output.
    schema.Exec("insert into zantroreports (caption, blobno) values ('STATEMENT', 1)");
    const std::string report = "<TfrxReport><Page/></TfrxReport>";
    for (int i = 0; i < 2; ++i) {
        e.diff.StructureDiff(Put(c, "sales$Statement$$pdf.fr3", report));
        EXPECT_TRUE(e.diff.selected_struct);
    }
    EXPECT_EQ(e.forms.IndexOf("sales"), 0);
    EXPECT_EQ(c.Rows("select caption, transid, output from qofastlink"), Lines({"Statement|sales|pdf"}));
    auto r = schema.db.admin().QueryDirect("select caption, design, blobno from zantroreports");
    ASSERT_EQ(r->RowCount(), 1);
    EXPECT_EQ(std::string(r->Value(0, 0)), "Statement");
    EXPECT_EQ(TCompress::DecompressBytes(std::string(r->Value(0, 1))), report);
    EXPECT_FALSE(fs::exists(c.work / "app/temp/Frxtemp/Statement.WTDB"));
    // A caption that is not a bare file name never names the work file.
    EXPECT_THROW(e.diff.StructureDiff(Put(c, "sales$..\\..\\x.fr3", report)), platform::Exception);
}

// The XML data packet of rows with the given fields ("name:fieldtype") and row attribute texts.
inline std::string Packet(const std::vector<std::string>& fields, const std::vector<std::string>& rows) {
    std::string x =
        "<?xml version=\"1.0\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\"><METADATA><FIELDS>";
    for (const std::string& f : fields) {
        const size_t colon = f.find(':');
        const std::string type = f.substr(colon + 1);
        x += "<FIELD attrname=\"" + f.substr(0, colon) + "\" fieldtype=\"" +
             (type == "memo" ? std::string("bin.hex\" SUBTYPE=\"Text") : type) + "\"" +
             (type == "string" ? " WIDTH=\"250\"" : "") + "/>";
    }
    x += "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const std::string& r : rows) x += "<ROW " + r + "/>";
    return x + "</ROWDATA></DATAPACKET>";
}

inline std::string Widths(const std::vector<std::string>& cols) {
    std::vector<std::string> rows;
    for (const std::string& c : cols) {
        const size_t eq = c.find('=');
        rows.push_back("name=\"" + c.substr(0, eq) + "\" cwidth=\"" + c.substr(eq + 1) + "\" nwidth=\"" +
                       c.substr(eq + 1) + "\"");
    }
    return Packet({"name:string", "cwidth:string", "nwidth:string"}, rows);
}

inline void TableRowsAreStored(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "");
    Conn c(schema, kind, s);
    Engine e(c);
    schema.Exec("insert into qousers (username, usergroup, email) values ('clerk', 'old', 'old@x.invalid')");
    Put(c, "qousers.fld", Widths({"username=50", "usergroup=50", "email=100", "groupno=5"}));
    e.diff.StructureDiff(
        Put(c, "qousers.tab",
            Packet({"username:string", "usergroup:string", "email:string", "groupno:i4"},
                   {"username=\"CLERK\" usergroup=\"sales\" email=\"c@x.invalid\" groupno=\"2\"",
                    "username=\"boss\" usergroup=\"admin\" email=\"b@x.invalid\"",
                    "username=\"Boss\" usergroup=\"admin\" email=\"b2@x.invalid\""})));
    EXPECT_TRUE(e.diff.selected_struct);
    // A stored user, and one the file brings twice, are updated whatever their letter case.
    EXPECT_EQ(c.Rows("select username, usergroup, email, groupno from qousers order by email"),
              Lines({"Boss|admin|b2@x.invalid|0", "CLERK|sales|c@x.invalid|2"}));
    EXPECT_TRUE(Traced(c, "No.records failed to import :0"));

    // Application properties in three pieces: the stored pieces go once, each piece's long text lands in
    // its own row.
    schema.Exec("insert into qoprops (name, props, blobno) values ('app', 'stale', 1)");
    Put(c, "qoprops.fld", Widths({"name=30", "caption=50", "blobno=3"}));
    e.diff.StructureDiff(
        Put(c, "qoprops.tab",
            Packet({"name:string", "caption:string", "props:memo", "blobno:i4"},
                   {"name=\"app\" props=\"" + platform::EncodeBase64("<root>") + "\" blobno=\"1\"",
                    "name=\"app\" props=\"" + platform::EncodeBase64("<a/>") + "\" blobno=\"2\"",
                    "name=\"app\" props=\"" + platform::EncodeBase64("</root>") + "\" blobno=\"3\""})));
    EXPECT_EQ(c.Rows("select blobno, props from qoprops where name = 'app' order by blobno"),
              Lines({"1|<root>", "2|<a/>", "3|</root>"}));

    // A table that does not exist is made from the file's columns with a ".fld" width (the image column
    // and the column without a width left out); without a key condition no row is stored.
    Put(c, "relnotes.fld", Widths({"code=10", "qty=6"}));
    e.diff.StructureDiff(
        Put(c, "relnotes.tab",
            Packet({"code:string", "qty:i4", "pic:bin.hex", "extra:string"}, {"code=\"a\" qty=\"1\""})));
    EXPECT_EQ(c.Count("relnotes"), 0);
    EXPECT_FALSE(c.Rows("select code, qty from relnotes").size());
    // Now it exists: the columns it lacks make the import fail before any row.
    EXPECT_THROW(e.diff.StructureDiff(Engine::Folder(c) + "relnotes.tab"), platform::Exception);

    // The pages of a file replace every stored page, in one unit; a failing row is counted.
    PutPageRow(schema, "gone", "", 1, 0);
    Put(c, "qopages.fld", Widths({"name=15", "caption=50", "blobno=3"}));
    e.diff.StructureDiff(Put(c, "qopages.tab",
                             Packet({"name:string", "caption:string", "blobno:i4"},
                                    {"name=\"p1\" caption=\"One\"", "name=\"p2\" caption=\"Two\"",
                                     "name=\"" + std::string(40, 'w') + "\" caption=\"Long\""})));
    EXPECT_EQ(c.Rows("select name, caption, blobno from qopages order by name"),
              Lines({"p1|One|1", "p2|Two|1"}));
    EXPECT_TRUE(Traced(c, "No.records failed to import :1"));

    // The layout rows of a form: the first record only, without its design_id, found again by transid.
    Put(c, "QO_LAYOUTDESIGN_Sales.fld", Widths({"transid=20", "design_id=10", "layout=200"}));
    const std::string layout = Put(c, "QO_LAYOUTDESIGN_Sales.tab",
                                   Packet({"transid:string", "design_id:string", "layout:string"},
                                          {"transid=\"sales\" design_id=\"7\" layout=\"one\"",
                                           "transid=\"sales\" design_id=\"8\" layout=\"two\""}));
    e.diff.StructureDiff(layout);
    EXPECT_EQ(c.Rows("select transid, design_id, layout from qo_layoutdesign"), Lines({"sales||one"}));
    e.diff.StructureDiff(layout);
    EXPECT_EQ(c.Count("qo_layoutdesign"), 1);

    // Workflow attachments: a table without rows that have a wkid, and without the key, is made again from
    // the file's columns with the key; its rows replace the stored ones of the same key.
    Put(c, "qoattachworkflow.fld", Widths({"wkid=50", "transid=5", "note=20"}));
    const std::string attach =
        Put(c, "qoattachworkflow.tab",
            Packet({"wkid:string", "transid:string", "note:string"},
                   {"wkid=\"w1\" transid=\"sales\" note=\"a\"", "wkid=\"w2\" transid=\"sales\" note=\"b\""}));
    for (int i = 0; i < 2; ++i) {
        e.diff.StructureDiff(attach);
        EXPECT_EQ(c.Rows("select wkid, transid, note from qoattachworkflow order by wkid"),
                  Lines({"w1|sales|a", "w2|sales|b"}));
    }
    if (kind == "postgre") {
        EXPECT_EQ(
            c.One(
                "select constraint_name from information_schema.table_constraints where table_name = "
                "'qoattachworkflow' and constraint_type = 'PRIMARY KEY' and table_schema = current_schema()"),
            "pk__qoattach_wkidtransid");
    }

    // Refused: a binary packet, and names that are not identifiers.
    Put(c, "qousergroups.fld", Widths({"groupname=50"}));
    EXPECT_THROW(
        e.diff.StructureDiff(Put(c, "qousergroups.tab", std::string("\x96\x19\xe0\xbd\x01\0\0\0", 8))),
        platform::Exception);
    Put(c, "evil.fld", Widths({"a=5"}));
    EXPECT_THROW(e.diff.StructureDiff(Put(c, "evil.tab", Packet({"a;drop:string"}, {""}))),
                 platform::Exception);
    // An empty ".fld" file: nothing stored, the trace says so.
    Put(c, "qoworkflow.fld", Widths({}));
    e.diff.StructureDiff(Put(c, "qoworkflow.tab", Packet({"name:string"}, {"name=\"w\""})));
    EXPECT_TRUE(Traced(c, "No records found in " + Engine::Folder(c) + "qoworkflow.tab"));
}

// A difference record with the details of every status; values of 200 and 201 characters.
inline std::unique_ptr<TStructDiff> Differences(const std::string& transid, const std::string& error = "") {
    auto d = std::make_unique<TStructDiff>();
    d->Transid = transid;
    d->SType = "TStruct";
    d->ErrorMsg = error;
    d->CreatedDetailList.push_back(std::make_unique<TCreatedDetail>(TCreatedDetail{"InputField", "city"}));
    d->DeletedDetailList.push_back(std::make_unique<TDeletedDetail>(TDeletedDetail{"DC", "dc3"}));
    d->UnModifiedDetailList.push_back(std::make_unique<TUnModifiedDetail>(
        TUnModifiedDetail{"InputField", "name", "Caption", std::string(200, 's')}));
    d->UnModifiedDetailList.push_back(std::make_unique<TUnModifiedDetail>(
        TUnModifiedDetail{"InputField", "name", "Hint", std::string(201, 'h')}));
    d->ModifiedDetailList.push_back(
        std::make_unique<TModifiedDetail>(TModifiedDetail{"InputField", "qty", "Width", "10", "12"}));
    d->ModifiedDetailList.push_back(std::make_unique<TModifiedDetail>(
        TModifiedDetail{"InputField", "qty", "Expression", "short", std::string(201, 'n')}));
    return d;
}

// The workbook's rows as "cell|cell|...#fill" lines, read with Debian's python3-openpyxl.
inline std::vector<std::string> WorkbookRows(const std::string& path) {
    const std::string script =
        "import sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
        "print(len(openpyxl.load_workbook(sys.argv[1]).worksheets))\n"
        "print(*[int(ws.column_dimensions[c].width) for c in 'ABCDEFG'])\n"
        "for row in ws.iter_rows(min_row=1, max_col=7):\n"
        "    cells = ['' if c.value is None else str(c.value) for c in row]\n"
        "    fills = [str(c.fill.fgColor.rgb)[-6:] if c.fill and c.fill.fill_type == 'solid' else '-' for c "
        "in row]\n"
        "    f = row[0].font\n"
        "    print('|'.join(cells) + '#' + ','.join(fills) + '#' + str(f.name) + str(int(f.sz)) + ('b' if "
        "f.b else ''))\n";
    const std::string scriptPath = path + ".py";
    WriteBytes(scriptPath, script);
    std::vector<std::string> out;
    FILE* p = ::popen(("/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::string text;
    while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    ::pclose(p);
    for (std::string& l : platform::SplitString(text, "\n"))
        if (!l.empty()) out.push_back(l);
    return out;
}

inline void RunsWriteResultsVersionsAndWorkbook(const testsupport::ServerSettings& s,
                                                const std::string& kind) {
    Schema schema(s, kind, "");
    Conn c(schema, kind, s);
    Engine e(c);
    TTolviCloudObj results;
    platform::TStringList files;
    e.diff.TolviCloudObj = &results;
    e.diff.FFilestoImport = &files;
    e.diff.Verno = "V11.3";
    e.diff.domain = "sales.example";
    e.diff.Publishedby = "ops";
    e.diff.publishedfrom = "build1";
    e.diff.comments = std::string(5000, 'c');
    Put(c, "p1.pge", Page("p1", "", "1", "h"));
    Put(c, "bad.pge", Page("bad", "", "x", "h"));
    Put(c, "qousers.fld", Widths({"username=50"}));
    Put(c, "qousers.tab", Packet({"username:string"}, {"username=\"u1\""}));
    Put(c, "readme.txt", "not a definition");
    for (const char* f : {"p1.pge", "bad.pge", "readme.txt", "qousers.tab"}) files.Add(f);
    e.diff.StructDiffList.push_back(Differences("sales"));
    e.diff.StructDiffList.push_back(Differences("broken", "Invalid field"));
    e.diff.DoImportDiff();

    EXPECT_EQ(results.SuccessList.CommaText(), "\"1. p1.pge\",\"4. qousers.tab\"");
    EXPECT_EQ(results.FailedList.CommaText(), "\"2. bad.pge\"");
    EXPECT_NE(std::find(e.log.begin(), e.log.end(), "p1.pge : Imported"), e.log.end());
    EXPECT_TRUE(Traced(c, "Error: "));
    EXPECT_EQ(c.One("select ordno, levelno from qopages where name = 'p1'"), "1|0");
    EXPECT_EQ(e.diff.ImportedPages.Count(), 0);  // a run in service mode forgets its names

    EXPECT_EQ(c.Rows("select verno, domainname, publishedby, publishedfrom from qop_versions"),
              Lines({"V11.3|sales.example|ops|build1"}));
    EXPECT_EQ(c.One("select comments from qop_versions"), std::string(5000, 'c'));
    EXPECT_EQ(c.Rows("select verno, stype, name, caption from qop_versionchanges"),
              Lines({"V11.3|page|p1|p1 caption"}));
    const std::string s200(200, 's'), h201(201, 'h'), n201(201, 'n');
    EXPECT_EQ(c.Rows("select transid, name, stype, status, property, oldvalue, newvalue, oldvalueclob, "
                     "newvalueclob from qop_versionchangedetails order by transid, status, property"),
              Lines({"broken|broken|TStruct|Failed due to exception - Invalid field|||||",
                     "sales|dc3|DC|Deleted|||||",
                     ("sales|qty|InputField|Modified|Expression|||short|" + n201).c_str(),
                     "sales|qty|InputField|Modified|Width|10|12||", "sales|city|InputField|New|||||",
                     ("sales|name|InputField|Same|Caption|" + s200 + "|||").c_str(),
                     ("sales|name|InputField|Same|Hint|||" + h201 + "|").c_str()}));
    // The same version again: its rows are found again, not doubled.
    files.Clear();
    e.diff.Verno = "v11.3";
    e.diff.DoImportDiff();
    EXPECT_EQ(c.Count("qop_versions"), 1);
    EXPECT_EQ(c.Count("qop_versionchangedetails"), 7);
    EXPECT_EQ(c.Count("qop_versionchanges"), 1);

    // The workbook: headings, a red failure row instead of details, coloured statuses (cells left empty
    // take their column's white); a file of that name is replaced.
    const std::string book = c.work / "diff.xlsx";
    WriteBytes(book, "old");
    std::vector<std::string> status;
    e.diff.WriteStatus = [&status](const std::string& t) { status.push_back(t); };
    e.diff.WriteDiffinExcelFile(book);
    const std::vector<std::string> rows = WorkbookRows(book);
    const std::string w = "FFFFFF";
    ASSERT_EQ(rows.size(), 10u) << platform::JoinStrings(rows, "\n");
    EXPECT_EQ(rows[0], "1");
    EXPECT_EQ(rows[1], "15 20 15 15 20 40 40");
    EXPECT_EQ(rows[2], "Transid|Name|Type|Status|Property|Old Value|New Value#" + w + "," + w + "," + w +
                           "," + w + "," + w + "," + w + "," + w + "#Calibri9b");
    EXPECT_EQ(rows[3], "sales|city|InputField|New|||#008000,008000,008000,008000,-,-,-#Calibri8");
    EXPECT_EQ(rows[4], "sales|dc3|DC|Deleted|||#FF0000,FF0000,FF0000,FF0000,-,-,-#Calibri8");
    EXPECT_EQ(rows[5], "sales|name|InputField|Same|Caption|" + s200 + "|#" + w + "," + w + "," + w + "," + w +
                           "," + w + "," + w + ",-#Calibri8");
    EXPECT_EQ(rows[7].substr(0, rows[7].find('#')), "sales|qty|InputField|Modified|Width|10|12");
    EXPECT_NE(rows[7].find("FFFF00,FFFF00,FFFF00,FFFF00,FFFF00,FFFF00,FFFF00"), std::string::npos) << rows[7];
    EXPECT_EQ(rows[8].substr(0, rows[8].find('#')), "sales|qty|InputField|Modified|Expression|short|" + n201);
    EXPECT_EQ(rows[9],
              "broken|broken|TStruct|Failed due to exception - Invalid "
              "field|||#FF0000,FF0000,FF0000,FF0000,-,-,-#Calibri8");
    // Outside service mode only selected forms are written; a failure is reported as such.
    Engine client(c, false);
    client.diff.StructDiffList.push_back(Differences("sales"));
    client.diff.StructDiffList.push_back(Differences("other"));
    client.forms.Add("other");
    client.diff.WriteStatus = [&status](const std::string& t) { status.push_back(t); };
    client.diff.WriteDiffinExcelFile(book);
    EXPECT_EQ(WorkbookRows(book).size(), 3u + 6u);
    EXPECT_EQ(WorkbookRows(book)[3].substr(0, 6), "other|");
    status.clear();
    client.diff.WriteDiffinExcelFile("");
    EXPECT_EQ(status, Lines({"Comparison Report failed: File Name empty"}));
}

inline void FormBuilderImportsDirectly(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "");
    Conn c(schema, kind, s);
    Engine e(c);
    // The events of the builder's schema change executor, two of them noted on their way.
    TImportStructDef executor(c.provider.get(), true);
    executor.WriteLog = e.diff.WriteLog;
    e.diff.TakeEvents(executor);
    std::vector<std::string> events;
    e.diff.OnCreateSeqInfo = [&events, &executor](const std::string& t, const std::string& prefix,
                                                  platform::TXMLDocument& x) {
        events.push_back("seq:" + t + ":" + prefix);
        executor.OnCreateSeqInfo(t, prefix, x);
    };
    e.diff.OnDeleteDetailRelations = [&events, &executor](const std::string& t, platform::TStringList* l) {
        events.push_back("relations:" + t);
        return executor.OnDeleteDetailRelations(t, l);
    };
    // The form's tables lie in a schema of their own (a database on MariaDB).
    testsupport::BaselineSchema own(s, kind, testsupport::BaselineTables::None(), "qosales");
    platform::TXMLDocument doc = platform::TXMLDocument::FromXML(
        setest::Edited(SalesXml(), "<a24> sales </a24>", "<a24>" + own.name() + "</a24>"));
    e.diff.ImportStructXMLandCreateTransactionTables("sales", doc);
    ASSERT_EQ(e.diff.ErrorMessage, "") << platform::JoinStrings(e.log, "\n");
    // A new form's sequences take no schema prefix.
    EXPECT_EQ(events, Lines({"relations:sales", "seq:sales:"}));
    EXPECT_EQ(c.Count("tstructs", "name = 'sales'"), 1);
    const int fields = c.Count("qopflds", "tstruct = 'sales'");
    const int dcs = c.Count("qopdc", "tstruct = 'sales'");
    const int pops = c.Count("qoppopdc", "tstruct = 'sales'");
    EXPECT_GT(fields, 0);
    EXPECT_GT(dcs, 0);
    // A second import rewrites the rows without doubling any; the installed form's sequences take its
    // schema as prefix.
    events.clear();
    e.diff.ImportStructXMLandCreateTransactionTables("sales", doc);
    EXPECT_EQ(e.diff.ErrorMessage, "") << platform::JoinStrings(e.log, "\n");
    EXPECT_EQ(events, Lines({"relations:sales", ("seq:sales:" + own.name() + ".").c_str()}));
    EXPECT_EQ(c.Count("qopflds", "tstruct = 'sales'"), fields);
    EXPECT_EQ(c.Count("qopdc", "tstruct = 'sales'"), dcs);
    EXPECT_EQ(c.Count("qoppopdc", "tstruct = 'sales'"), pops);
    // In a service session the builder's rewrite of an installed form raises OnCreateTStruct; the form
    // road's service name does not.
    int raised = 0;
    e.diff.OnCreateTStruct = [&raised, &executor](TStructDef& f, platform::TStringList* l) {
        ++raised;
        return executor.OnCreateTStruct(f, l);
    };
    c.gf().IsService = true;
    e.diff.servicename = "CreateStruct";
    e.diff.ImportStructXMLandCreateTransactionTables("sales", doc);
    EXPECT_EQ(raised, 0);
    e.diff.servicename = "WriteTStructDef";
    e.diff.ImportStructXMLandCreateTransactionTables("sales", doc);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(e.diff.ErrorMessage, "");
    c.gf().IsService = false;
    // An incoming definition that does not load: its message is left, nothing is stored or rewritten.
    const std::string stored = c.provider->GetStructure("tstructs", "sales", "", "").Xml();
    platform::TXMLDocument broken = platform::TXMLDocument::FromXML(
        setest::Edited(doc.Xml(), "<a5>inv</a5><a6>False</a6>", "<a5>inv</a5><a6></a6>"));
    events.clear();
    e.diff.ImportStructXMLandCreateTransactionTables("sales", broken);
    EXPECT_NE(e.diff.ErrorMessage.find("a6 (AsGrid) must not be empty"), std::string::npos)
        << e.diff.ErrorMessage;
    EXPECT_EQ(e.diff.StructDiffList.back()->ErrorMsg, e.diff.ErrorMessage);
    EXPECT_TRUE(events.empty());  // neither the relations nor the sequences are touched
    EXPECT_EQ(c.provider->GetStructure("tstructs", "sales", "", "").Xml(), stored);
    EXPECT_EQ(c.Count("qopflds", "tstruct = 'sales'"), fields);
    // A rewrite that fails keeps the old rows and leaves its message for the builder.
    schema.Exec("drop table qopgenmapdtl");
    e.diff.ImportStructXMLandCreateTransactionTables("sales", doc);
    EXPECT_NE(e.diff.ErrorMessage, "");
    EXPECT_EQ(c.Count("qopflds", "tstruct = 'sales'"), fields);
    EXPECT_EQ(c.Count("qopdc", "tstruct = 'sales'"), dcs);
    EXPECT_NE(std::find_if(e.log.begin(), e.log.end(),
                           [](const std::string& l) {
                               return l.rfind("Error in ImportStructXMLandCreateTransactionTables ", 0) == 0;
                           }),
              e.log.end());

    // The builder's menu page: the handed-in document when no "c__" copy lies in the import folder.
    platform::TXMLDocument page = platform::TXMLDocument::FromXML(
        Page("PageTssales", "", "1", "p", "<a cat=\"tstruct\" transid=\"sales\"/>"));
    e.diff.ImportAutoPage("sales", page);
    EXPECT_EQ(e.diff.ErrorMessage, "");
    EXPECT_EQ(e.pages.CommaText(), "PageTssales");
    EXPECT_EQ(c.One("select name, ordno, levelno from qopages where name = 'PageTssales'"),
              "PageTssales|1|0");
    EXPECT_EQ(e.log.back(), "sales.pgeImported");
}

// The form road through the builder's way in: a form with its list view and layout rows beside it is
// stored once however often it comes; a form that does not load still brings its layout rows.
inline void FormRoadBringsItsCompanions(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    fitest::Engine e(c, true);
    platform::TStringList forms;
    e.diff.SelectedTStruct = &forms;
    e.diff.FImpDir = Engine::Folder(c);
    const std::vector<std::string> layoutFields{"transid:string", "design_id:string", "layout:string"};
    Put(c, "cust.lvw", "<root name=\"clv\" caption=\"Customers\"><c/></root>");
    Put(c, "QO_LAYOUTDESIGN_cust.fld", Widths({"transid=20", "design_id=10", "layout=200"}));
    Put(c, "QO_LAYOUTDESIGN_cust.tab", Packet(layoutFields, {"transid=\"cust\" layout=\"grid\""}));
    platform::TXMLDocument cust = platform::TXMLDocument::FromXML(setest::FormXml("cust.xml"));
    e.diff.ImportStructure("cust", cust, "trn");
    e.diff.ImportStructure("cust", cust, "trn");
    EXPECT_EQ(e.diff.ErrorMessage, "");
    EXPECT_EQ(std::count(e.log.begin(), e.log.end(), "cust.trnImported"), 2);
    EXPECT_EQ(std::count(e.log.begin(), e.log.end(),
                         "Importing Transaction from : " + Engine::Folder(c) + "cust.trn"),
              1);
    EXPECT_EQ(forms.CommaText(), "cust,cust");
    EXPECT_EQ(c.Count("tstructs", "name = 'cust'"), 1);
    EXPECT_TRUE(setest::HasTable(c, schema.db.name(), "customer"));
    EXPECT_EQ(c.Rows("select name, caption from lviews"), Lines({"clv|Customers"}));
    EXPECT_EQ(c.Rows("select transid, layout from qo_layoutdesign"), Lines({"cust|grid"}));
    EXPECT_FALSE(fs::exists(Engine::Folder(c) + "cust.lvw"));  // the service clean-up

    const std::string broken =
        setest::Edited(setest::FormXml("sinv.xml"), "<a5>sinv</a5><a6>False</a6>", "<a5>sinv</a5><a6></a6>");
    Put(c, "QO_LAYOUTDESIGN_SAVED_sinv.fld", Widths({"transid=20", "design_id=10", "layout=200"}));
    Put(c, "QO_LAYOUTDESIGN_SAVED_sinv.tab", Packet(layoutFields, {"transid=\"sinv\" layout=\"saved\""}));
    platform::TXMLDocument sinv = platform::TXMLDocument::FromXML(broken);
    e.diff.ImportStructure("sinv", sinv, "trn");
    EXPECT_NE(e.diff.ErrorMessage.find("a6 (AsGrid) must not be empty"), std::string::npos)
        << e.diff.ErrorMessage;
    EXPECT_EQ(c.Count("tstructs", "name = 'sinv'"), 0);
    EXPECT_EQ(c.Rows("select transid, layout from qo_layoutdesign_saved"), Lines({"sinv|saved"}));
}

// The engine's run over the files listed in `files` of the connection's import folder, its results
// gathered in `results`, recorded as version `verno`.
struct FileRun {
    FileRun(Conn& c, fitest::Engine& e, const std::string& verno) {
        e.diff.FImpDir = Engine::Folder(c);
        e.diff.TolviCloudObj = &results;
        e.diff.FFilestoImport = &files;
        e.diff.Verno = verno;
    }
    TTolviCloudObj results;
    platform::TStringList files;
};

// A run over form and iview files, one form compressed and one that does not load: the results, the
// version rows and the workbook come from the real comparisons; a later run records a wider column.
inline void RunsCompareFormsAndIviews(const testsupport::ServerSettings& s, const std::string& kind) {
    fitest::IviewEvaluators evaluators;
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    fitest::Engine e(c, true);
    FileRun run(c, e, "V2");
    TTolviCloudObj& results = run.results;
    platform::TStringList& files = run.files;
    Put(c, "cust.trn", setest::FormXml("cust.xml"));
    // The plain copy the installer hands over still holds the compressed bytes of its original.
    const std::string packed = TCompress::CompressBytes(fitest::OrderXml());
    Put(c, "c__sord.trn", packed);
    Put(c, "sord.trn", packed);
    Put(c, "sinv.trn",
        setest::Edited(setest::FormXml("sinv.xml"), "<a5>sinv</a5><a6>False</a6>", "<a5>sinv</a5><a6></a6>"));
    Put(c, "iv1.ivw", fitest::IviewXml());
    for (const char* f : {"cust.trn", "sinv.trn", "sord.trn", "iv1.ivw"}) files.Add(f);
    e.diff.DoImportDiff();

    EXPECT_EQ(results.SuccessList.CommaText(), "\"1. cust.trn\",\"3. sord.trn\",\"4. iv1.ivw\"")
        << platform::JoinStrings(e.log, "\n");
    EXPECT_EQ(results.FailedList.CommaText(), "\"2. sinv.trn\"");
    std::string loadError;
    for (const auto& d : e.diff.StructDiffList)
        if (d->Transid == "sinv") loadError = d->ErrorMsg;
    ASSERT_NE(loadError, "");
    EXPECT_TRUE(fitest::Has(e.log, "sinv.trnImport Failed, Reason : " + loadError));
    EXPECT_FALSE(fitest::Has(e.log, "sinv.trn : Imported"));
    EXPECT_TRUE(fitest::Has(e.log, "sord.trn : Imported"));
    EXPECT_EQ(c.Rows("select name from tstructs order by name"), Lines({"cust", "sord"}));
    EXPECT_TRUE(setest::HasTable(c, schema.db.name(), "sorder"));
    EXPECT_EQ(c.Count("iviewmain", "iname = 'iv1'"), 1);
    EXPECT_EQ(c.Rows("select verno, stype, name from qop_versionchanges order by stype, name"),
              Lines({"V2|iview|iv1", "V2|tstruct|cust", "V2|tstruct|sord"}));
    EXPECT_EQ(c.Rows("select transid, name, stype, status from qop_versionchangedetails order by transid"),
              Lines({"cust|cust|TStruct|New", "iv1|iv1|IView|New",
                     ("sinv|sinv|TStruct|Failed due to exception - " + loadError).c_str(),
                     "sord|sord|TStruct|New"}));

    // The customers' name wider: the column follows and the change is a version detail of its own.
    Put(c, "cust.trn", setest::Edited(setest::FormXml("cust.xml"), "<a4>40</a4>", "<a4>60</a4>"));
    files.Clear();
    files.Add("cust.trn");
    e.diff.Verno = "V3";
    e.diff.DoImportDiff();
    EXPECT_EQ(results.SuccessList.Count(), 4);
    EXPECT_EQ(setest::ColumnOf(c, schema.db.name(), "customer", "custname"),
              kind == "postgre" ? "character varying(60)" : "varchar(60)");
    EXPECT_EQ(c.Rows("select name, stype, property, oldvalue, newvalue from qop_versionchangedetails where "
                     "verno = 'V3' and status = 'Modified'"),
              Lines({"custname|InputField|Width|40|60"}));
    EXPECT_GT(c.Count("qop_versionchangedetails", "verno = 'V3' and status = 'Same'"), 0);
    EXPECT_EQ(c.Count("qop_versionchanges", "verno = 'V3'"), 1);

    // The workbook of the engine's records: the failure in red, the wider column in yellow.
    const std::string book = c.work / "diff.xlsx";
    e.diff.WriteDiffinExcelFile(book);
    const std::vector<std::string> rows = WorkbookRows(book);
    auto row = [&rows](const std::string& cells) {
        for (const std::string& r : rows)
            if (r.rfind(cells + "#", 0) == 0) return r.substr(cells.size() + 1);
        return std::string("<none>");
    };
    EXPECT_EQ(row("sinv|sinv|TStruct|Failed due to exception - " + loadError + "|||").substr(0, 27),
              "FF0000,FF0000,FF0000,FF0000");
    EXPECT_EQ(row("cust|custname|InputField|Modified|Width|40|60").substr(0, 48),
              "FFFF00,FFFF00,FFFF00,FFFF00,FFFF00,FFFF00,FFFF00");
    EXPECT_EQ(row("iv1|iv1|IView|New|||").substr(0, 27), "008000,008000,008000,008000");
}

// Definitions that fail: a form whose header names no form (plain, and as the installer hands over a
// "c__" file) is refused naming its file with nothing stored; a form that does not load and a later good
// one of the same name keep version-detail rows of their own; the builder's way in logs a failure as one.
inline void FailedFormsAreFailures(const testsupport::ServerSettings& s, const std::string& kind) {
    Schema schema(s, kind, "<root><props/></root>");
    Conn c(schema, kind, s);
    fitest::Engine e(c, true);
    FileRun run(c, e, "V4");
    TTolviCloudObj& results = run.results;
    platform::TStringList& files = run.files;
    const std::string broken =
        setest::Edited(setest::FormXml("sinv.xml"), "<a5>sinv</a5><a6>False</a6>", "<a5>sinv</a5><a6></a6>");
    Put(c, "sinv.trn", broken);
    Put(c, "sinv2.trn", setest::FormXml("sinv.xml"));
    Put(c, "noname.trn", "<o/>");
    Put(c, "c__anon.trn", TCompress::CompressBytes("<o/>"));
    Put(c, "anon.trn", TCompress::CompressBytes("<o/>"));
    for (const char* f : {"sinv.trn", "noname.trn", "anon.trn", "sinv2.trn"}) files.Add(f);
    e.diff.DoImportDiff();

    EXPECT_EQ(results.SuccessList.CommaText(), "\"4. sinv2.trn\"") << platform::JoinStrings(e.log, "\n");
    EXPECT_EQ(results.FailedList.CommaText(), "\"1. sinv.trn\",\"2. noname.trn\",\"3. anon.trn\"");
    EXPECT_TRUE(
        fitest::Has(e.log, "noname.trnImport Failed, Reason : Form definition noname.trn names no form"));
    EXPECT_TRUE(fitest::Has(e.log, "anon.trnImport Failed, Reason : Form definition anon.trn names no form"));
    EXPECT_EQ(c.Rows("select name from tstructs"), Lines({"sinv"}));
    EXPECT_EQ(c.Count("qopflds", "tstruct is null or tstruct = ''"), 0);
    std::string loadError;
    for (const auto& d : e.diff.StructDiffList)
        if (d->Transid == "sinv" && !d->ErrorMsg.empty()) loadError = d->ErrorMsg;
    ASSERT_NE(loadError, "");
    EXPECT_EQ(c.Rows("select transid, name, stype, status from qop_versionchangedetails order by status"),
              Lines({("sinv|sinv|TStruct|Failed due to exception - " + loadError).c_str(),
                     "sinv|sinv|TStruct|New"}));

    // The builder's way in: the failure and its cause, never "Imported".
    e.log.clear();
    platform::TXMLDocument nameless = platform::TXMLDocument::FromXML("<o/>");
    e.diff.ImportStructure("anon", nameless, "trn");
    EXPECT_EQ(e.diff.ErrorMessage, "Form definition anon.trn names no form");
    EXPECT_EQ(e.log, Lines({"anon.trnImport Failed. Error: Form definition anon.trn names no form"}));
    platform::TXMLDocument sinv = platform::TXMLDocument::FromXML(broken);
    schema.Exec("delete from tstructs");
    e.diff.ImportStructure("sinv", sinv, "trn");
    EXPECT_EQ(e.diff.ErrorMessage, loadError);
    EXPECT_TRUE(fitest::Has(e.log, "sinv.trnImport Failed. Error: " + loadError))
        << platform::JoinStrings(e.log, "\n");
    EXPECT_FALSE(fitest::Has(e.log, "sinv.trnImported"));
    EXPECT_EQ(c.Count("tstructs"), 0);
}

}  // namespace idtest

#define QO_IMPORTDIFF_SERVER_CASES(Suite, key, kind)                                                        \
    QO_SERVER_CASES(Suite, key, kind, idtest, PagesAreStoredReadAndOrdered, PrintFormatsAndReportTemplates, \
                    TableRowsAreStored, RunsWriteResultsVersionsAndWorkbook, FormBuilderImportsDirectly,    \
                    FormRoadBringsItsCompanions, RunsCompareFormsAndIviews, FailedFormsAreFailures)
