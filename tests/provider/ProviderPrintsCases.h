#pragma once
// Print forms, PDF forms and report-designer forms on a real server; the per-server test files call these.
#include "tests/provider/ProviderUsersCases.h"

namespace provtest {

inline void PrintFormsAndTemplates(const testsupport::ServerSettings& s, const std::string& kind) {
    TestDb db(s, kind);
    Exec(db,
         "insert into pdfprops (name, caption, transid, blobno) values ('inv', 'Invoice', 'Sales', 1), "
         "('inv', 'Bill', 'sales', 1), ('rec', 'Receipt', 'SALES', 1), ('oth', 'Other', 'buy', 1)");
    Exec(
        db,
        "insert into qofastlink (transid, caption, output) values ('sales', 'Letter', 'MSWord'), "
        "('sales', 'Plain', null), ('sales', 'Sheet', 'xls'), ('sales', 'Page', 'PDF'), ('buy', 'X', 'pdf')");
    Exec(db, "insert into zantroreports (caption, blobno) values ('Summary', 1)");
    Prov p(db, kind, s);
    TQoProvider& q = *p.provider;
    TGeneralFunctions& g = p.gf();

    // One element per name, the first caption in caption order; report-designer forms in service sessions.
    EXPECT_EQ(Norm(q.GetPDFs("SALES").Xml()),
              Norm("<root><transid>sales</transid><inv source=\"pdf\">Bill</inv>"
                   "<rec source=\"pdf\">Receipt</rec></root>"));
    EXPECT_TRUE(q.CheckForPDF("Sales"));
    EXPECT_FALSE(q.CheckForPDF("stock"));
    g.IsService = true;
    EXPECT_EQ(Norm(q.GetPDFs("sales").Xml()),
              Norm("<root><transid>sales</transid><inv source=\"pdf\">Bill</inv>"
                   "<rec source=\"pdf\">Receipt</rec><Page.pdf source=\"fastreport\">Page.pdf</Page.pdf>"
                   "<Plain.pdf source=\"fastreport\">Plain.pdf</Plain.pdf></root>"));
    g.IsService = false;

    // A Word template from the documents folder, stored in pieces and read back byte for byte.
    const std::string docs = g.StartPath + "/Docs";
    platform::ForceDirectories(docs);
    const std::string word = Bytes(70000, 5);
    platform::WriteFileBytes(docs + "/inv.doc", word);
    platform::TXMLDocument props = platform::TXMLDocument::FromXML("<root filename=\"c:\\tpl\\inv.doc\"/>");
    q.SetPrintTemplate("Invoice", "tsales", "w", props);
    EXPECT_EQ(p.One("select count(*) n from prints where name = 'Invoice'"), "3");
    EXPECT_EQ(p.One("select printdoctype from prints where name = 'Invoice' and blobno = 1"), "W");
    platform::DeleteFile(docs + "/inv.doc");
    EXPECT_EQ(q.GetStructure("printprops", "invoice", "", "").DocumentElement().Attribute("filename"),
              "c:\\tpl\\inv.doc");
    EXPECT_EQ(platform::ReadFileBytes(docs + "/inv.doc"), word);
    EXPECT_EQ(Norm(q.GetPrintForms("TSALES").Xml()), Norm("<root><Invoice>Invoice</Invoice></root>"));
    EXPECT_EQ(Norm(q.GetPrintDocs("Sales").Xml()),
              Norm("<root><transid>sales</transid><Invoice source=\"doc\">Invoice</Invoice></root>"));
    g.IsService = true;
    EXPECT_EQ(Norm(q.GetPrintDocs("Sales").Xml()),
              Norm("<root><transid>sales</transid><Invoice source=\"doc\">Invoice</Invoice>"
                   "<Letter.doc source=\"fastreport\">Letter.doc</Letter.doc>"
                   "<Sheet.xls source=\"fastreport\">Sheet.xls</Sheet.xls></root>"));
    g.IsService = false;

    // A missing template fails and keeps the stored one; a name outside the folder is refused.
    platform::TXMLDocument missing = platform::TXMLDocument::FromXML("<root filename=\"gone.doc\"/>");
    EXPECT_THROW(q.SetPrintTemplate("Invoice", "tsales", "w", missing), platform::Exception);
    EXPECT_EQ(p.One("select count(*) n from prints where name = 'Invoice'"), "3");
    EXPECT_FALSE(p.session.dbm->InTransaction());
    platform::TXMLDocument outside = platform::TXMLDocument::FromXML("<root filename=\"x\\..\"/>");
    EXPECT_THROW(q.SetPrintTemplate("Other", "tsales", "w", outside), platform::Exception);
    EXPECT_EQ(p.One("select count(*) n from prints where name = 'Other'"), "0");

    // An import takes the companion path and stores the name between "$" and the extension.
    const std::string imp = p.work / "imp";
    platform::ForceDirectories(imp);
    platform::WriteFileBytes(imp + "/7$Receipt.doc", "rtf");
    q.bImportPrintDoc = true;
    platform::TXMLDocument imported =
        platform::TXMLDocument::FromXML("<root filename=\"" + imp + "/7$Receipt.doc\"/>");
    q.SetPrintTemplate("Receipt", "tsales", "r", imported);
    EXPECT_EQ(imported.DocumentElement().Attribute("filename"), "Receipt");
    EXPECT_EQ(p.One("select count(*) n from prints where name = 'Receipt'"), "1");
    EXPECT_EQ(p.One("select count(*) n from printprops where name = 'Receipt'"), "1");
    platform::TXMLDocument plain =
        platform::TXMLDocument::FromXML("<root filename=\"" + imp + "/Plain.doc\"/>");
    q.SetPrintTemplate("Plain", "tsales", "r", plain);
    EXPECT_EQ(p.One("select count(*) n from printprops where name = 'Plain'"), "0");
    q.bImportPrintDoc = false;
    // A remote login leaves the template to the remote store.
    g.RemoteLogin = true;
    platform::WriteFileBytes(docs + "/r.doc", "x");
    platform::TXMLDocument remote = platform::TXMLDocument::FromXML("<root filename=\"r.doc\"/>");
    q.SetPrintTemplate("Remote", "tsales", "w", remote);
    EXPECT_EQ(p.One("select count(*) n from prints where name = 'Remote'"), "0");
    g.RemoteLogin = false;

    // Which kind a named form is.
    EXPECT_EQ(q.FindPrintSourceFormat("sales", "Summary.fr3,Receipt", false), "qofast");
    EXPECT_EQ(q.FindPrintSourceFormat("sales", "Nothing.fr3", false), "");
    EXPECT_EQ(q.FindPrintSourceFormat("SALES", "invoice", true), "pdf");
    EXPECT_EQ(q.FindPrintSourceFormat("sales", "Summary", true), "");

    // The output extension of a report-designer form.
    const std::pair<const char*, const char*> exts[] = {
        {"Sheet.fr3", ".xls"}, {"LETTER", ".doc"}, {"Plain.fr3", ".pdf"}, {"Unlinked.fr3", ".pdf"}};
    for (const auto& [form, ext] : exts) EXPECT_EQ(q.GetFastReportFileExt("Sales", form), ext) << form;
    Exec(db, "drop table qofastlink");
    p.trace.clear();
    EXPECT_EQ(q.GetFastReportFileExt("sales", "Sheet.fr3"), "");
    EXPECT_EQ(p.Count("Qofastlink is not avilable."), 1);
}

}  // namespace provtest
