#pragma once
// What a form's events reach through the service host on a real server, with the numbered invoice form:
// a save whose "After save transaction" script posts the invoice's lines into the import form
// (tests/fixtures/forms/simp.xml) with the formula function sqlpost, a record load that runs the form's
// "After DBLoad" action through an action engine of its own, and workflow mails whose attachment is a
// Word or a text print form of the record, printed through the print dispatcher's Word and text routes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/Strings.h"
#include "tests/printing/WordTestSupport.h"
#include "tests/servicehost/HostFormSaveServerCases.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/FormTables.h"
#include "tests/support/ServerCase.h"

namespace hostformeventstest {

using hostformsavetest::ApprovalMailOfASave;
using hostformsavetest::Attachment;
using hostformsavetest::Data;
using hostformsavetest::Header;
using hostformsavetest::InvoiceHost;
using hostformsavetest::WorkflowHost;

// The invoice form with the script "post" bound to "After save transaction": the saved invoice's lines
// become one record of the import form under the map name "inv" (breakonerror: a failed post fails the
// save).
inline std::string PostingForm() {
    std::string form = hostformsavetest::InvoiceForm();
    const std::string post =
        "<post apply=\"After save transaction\" breakonerror=\"yes\"><s op=\"5\" task=\"scripts\"><x><y>"
        "<l>r := sqlpost({select h.docno, 'Acme' as customer, d.item, d.qty from sinv h join sinvdet d on "
        "d.sinvid = h.sinvid where h.docno = :docno order by d.sinvdetrow},{simp},{docno},{docno},{inv})"
        "</l></y></x></s></post>";
    form.insert(form.find("</scripts>"), post);
    return form;
}

// The tables of the import form beside the invoice's, made as an import of a new form makes them.
inline void MakeImportForm(InvoiceHost& h, const testsupport::ServerSettings& s) {
    {
        dbmtest::Session session(h.bed.db, h.kind, s.password);
        storeservertest::TestApp(session, "admin");
        TQoProvider provider(session.dbm.get());
        EXPECT_EQ(testsupport::MakeFormTables(provider,
                                              platform::ReadFileBytes(testsupport::FormFixture("simp.xml")))
                      .log,
                  std::vector<std::string>{});
    }
    testsupport::MoveDefinitionStamp(h.bed.db.admin());
}

// The posted records of the import form: number, customer id, source record and map name, then the lines.
inline std::vector<std::string> Posted(InvoiceHost& h) {
    return h.Column(
        "select concat(h.docno, ' ', h.customer, ' ', h.sourceid, ' ', h.mapname, ' ', d.item, ' ', d.qty) "
        "from simp h join simpdet d on d.simpid = h.simpid order by h.docno, d.simpdetrow");
}

inline void SaveScriptPostsIntoAnotherForm(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", PostingForm());
    MakeImportForm(h, s);
    const std::string saved = h.Call(
        "SaveData", "", Data(Header("10"), {{"pen", "2", "1.50", "3.00"}, {"ink", "3", "2.00", "6.00"}}));
    const std::string rid = h.One("select sinvid from sinv");
    ASSERT_FALSE(rid.empty()) << saved;
    EXPECT_EQ(saved, "{\"message\":[{\"msg\":\"Sales Saved (Number-INV/00001),recordid=" + rid +
                         "\"}]}*$*{\"result\":[{\"save\": \"success\"}]}");
    EXPECT_EQ(Posted(h), (std::vector<std::string>{"INV/00001 55 " + rid + " inv pen 2",
                                                   "INV/00001 55 " + rid + " inv ink 3"}));

    // An edit posts into the same record again; the line it drops is dropped there too.
    const std::vector<std::string> rows = h.Column("select sinvdetid from sinvdet order by sinvdetrow");
    ASSERT_EQ(rows.size(), 2u);
    const std::string edit =
        h.Call("SaveData", "",
               Data(Header("10", "INV/00001"), {{"pen", "5", "1.50", "7.50", rows[0]}}, rid) +
                   "<delrows><dc2><qop_recid2>" + rows[1] +
                   "</qop_recid2><item>ink</item><qty>3</qty><price>2.00</price></dc2></delrows>");
    EXPECT_EQ(edit.rfind("{\"message\":[{\"msg\":\"Sales Saved", 0), 0u) << edit;
    EXPECT_EQ(Posted(h), std::vector<std::string>{"INV/00001 55 " + rid + " inv pen 5"});
    EXPECT_EQ(h.One("select count(*) from simp"), "1");
}

// The invoice form with the action "mark" bound to "After DBLoad": its script sets the record's note.
inline std::string AfterLoadForm() {
    std::string form = hostformsavetest::InvoiceForm();
    // The form's "On Data Load" script writes the note after the controller's load, over the action's
    // note: left out here.
    const size_t from = form.find("<s2 apply=\"On Data Load\"");
    form.erase(from, form.find("</s2>", from) + 5 - from);
    form.insert(form.rfind("</root>"),
                "<actions><mark apply=\"After DBLoad\" localnum=\"1\"><s op=\"5\" task=\"scripts\"><x><y>"
                "<l>r := setvalue({note}, 1, {seen after load})</l></y></x></s></mark></actions>");
    return form;
}

inline void LoadRunsTheAfterLoadAction(const testsupport::ServerSettings& s, const std::string& kind) {
    InvoiceHost h(s, kind, "", AfterLoadForm());
    const std::string saved = h.Call("SaveData", "", Data(Header("10"), {{"pen", "1", "1.00", "1.00"}}));
    const std::string rid = h.One("select sinvid from sinv");
    ASSERT_FALSE(rid.empty()) << saved;
    const std::string loaded = h.Call("LoadData", "transid=\"sinv\" recordid=\"" + rid + "\"");
    EXPECT_NE(loaded.find("{\"n\":\"qop_recid1\",\"v\":\"" + rid + "\""), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("{\"n\":\"note\",\"v\":\"seen after load\""), std::string::npos) << loaded;
}

// What prints of ann's session left in the key folder beside the session's own folder: the entries of
// "Zantro" whose names begin with the session id, the session folder itself left out.
inline std::vector<std::string> BesideTheSessionFolder(const InvoiceHost& h) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(h.bed.Folder() + "/Zantro")) {
        const std::string name = entry.path().filename().string();
        if (name != h.id && name.rfind(h.id, 0) == 0) out.push_back(name);
    }
    return out;
}

// The Word print form "wordinv" of the invoice form (kind "M"), its template stored with it: the record's
// number, its amount and a table of its lines.
inline void WordPrintForm(InvoiceHost& h, const std::string& scratch) {
    const std::string templ = scratch + "/wordinv.docx";
    wordtest::WriteDocx(templ, wordtest::Para("Invoice ~docno") + wordtest::Para("Amount ~amount") +
                                   wordtest::Table({{{"Item", "Qty"}}, {{"~item", "~qty"}}}));
    h.bed.db.admin().Execute(
        "insert into prints (name, caption, sname, printdoctype, blobno, template) values ('wordinv', "
        "'wordinv', 'tsinv', 'M', 1, :t)",
        {db::Param::Blob("t", platform::ReadFileBytes(templ))});
    h.bed.db.admin().Execute(
        "insert into printprops (name, caption, props, blobno) values ('wordinv', 'wordinv', :p, 1)",
        {db::Param::Text("p",
                         "<root name=\"wordinv\" doctype=\"M\" "
                         "filename=\"wordinv.docx\"><props>gridtables=1,autogrow=true,"
                         "</props><datasource/></root>")});
    testsupport::MoveDefinitionStamp(h.bed.db.admin());
}

// The approval mail of a save carries the record printed with the Word print form its attachment names.
inline void WorkflowMailAttachesAWordPrint(const testsupport::ServerSettings& s, const std::string& kind) {
    TempFolder dir;
    testsupport::SmtpSink sink(dir / "sink", {});
    WorkflowHost h(s, kind, sink.Port(), "w__wordinv");
    WordPrintForm(h, dir.path().string());
    const std::string mail =
        ApprovalMailOfASave(h, sink, {{"pen", "2", "1.50", "3.00"}, {"ink", "3", "2.00", "6.00"}});
    ASSERT_FALSE(mail.empty());

    // The Word print, read back as the package's main part: the markers replaced by the record's values,
    // a table row per line.
    const std::string docx = dir / "printed.docx";
    const std::string word = Attachment(mail, "wordinv");
    ASSERT_FALSE(word.empty()) << mail.substr(0, 3000);
    platform::WriteFileBytes(docx, word);
    const std::string xml = wordtest::MainPart(docx);
    EXPECT_TRUE(platform::ContainsStr(xml, "Invoice INV/00001")) << xml;
    EXPECT_TRUE(platform::ContainsStr(xml, "Amount 10")) << xml;
    EXPECT_EQ(wordtest::Count(xml, "~"), 0) << xml;
    EXPECT_EQ(wordtest::TableRows(docx, 1), (std::vector<std::string>{"Item|Qty", "pen|2", "ink|3"}));
    EXPECT_EQ(BesideTheSessionFolder(h), std::vector<std::string>{});
}

// The text print form "dosinv" of the invoice form (kind "D"), its template stored with it: the record's
// number and amount in the page head, a line per grid row.
inline void TextPrintForm(InvoiceHost& h) {
    h.bed.db.admin().Execute(
        "insert into prints (name, caption, sname, printdoctype, blobno, template) values ('dosinv', "
        "'dosinv', 'tsinv', 'D', 1, :t)",
        {db::Param::Blob("t",
                         "<ph>\r\nInvoice {docno      }\r\nAmount {amount    }\r\n</ph>\r\n"
                         "<table name=items source=dc2>\r\n<td>\r\n{item      } {qty  }\r\n\r\n\r\n</td>\r\n"
                         "</table>\r\n")});
    h.bed.db.admin().Execute(
        "insert into printprops (name, caption, props, blobno) values ('dosinv', 'dosinv', :p, 1)",
        {db::Param::Text("p",
                         "<root name=\"dosinv\" doctype=\"D\" filename=\"dosinv.txt\"><props>autosize=true,"
                         "linesperpage=66,</props><datasource/></root>")});
    testsupport::MoveDefinitionStamp(h.bed.db.admin());
}

// The approval mail of a save carries the record printed with the text print form its attachment names;
// the print reads its template from the Docs folder of the session's own folder.
inline void WorkflowMailAttachesATextPrint(const testsupport::ServerSettings& s, const std::string& kind) {
    TempFolder dir;
    testsupport::SmtpSink sink(dir / "sink", {});
    WorkflowHost h(s, kind, sink.Port(), "w__dosinv");
    TextPrintForm(h);
    const std::string mail =
        ApprovalMailOfASave(h, sink, {{"pen", "2", "1.50", "3.00"}, {"ink", "3", "2.00", "6.00"}});
    ASSERT_FALSE(mail.empty());

    // The text print, read back whole: the printer's page length (66 lines), the record's number and
    // amount, a line per grid row, the page's number and its form feed.
    EXPECT_EQ(Attachment(mail, "dosinv"),
              "\x1B"
              "CB\r\nInvoice INV/00001    \r\nAmount        10.00\r\npen                2\r\n"
              "ink                3\r\n\r\nPage No 1/1\r\n\f\r\n\r\n")
        << mail.substr(0, 3000);
    EXPECT_TRUE(std::filesystem::exists(h.bed.Folder() + "/Zantro/" + h.id + "/Docs/dosinv.txt"));
    EXPECT_EQ(BesideTheSessionFolder(h), std::vector<std::string>{});
}

}  // namespace hostformeventstest

// The cases above as tests of `Suite` on one server ("pg" or "mariadb", database kind `kind`): each
// server's test file holds this one line, so a case added to the list runs on both.
#define QO_HOST_FORM_EVENTS_SERVER_CASES(Suite, server, kind)                                \
    QO_SERVER_CASES(Suite, server, kind, hostformeventstest, SaveScriptPostsIntoAnotherForm, \
                    LoadRunsTheAfterLoadAction, WorkflowMailAttachesAWordPrint,              \
                    WorkflowMailAttachesATextPrint)
