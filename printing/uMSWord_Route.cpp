// The print dispatcher's Word route: a print form of kind "M" is filled by a TMSWord from the template
// stored with the form, the record and the form's print SQLs.
#include "printing/uMSWord.h"

#include <memory>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/TempFolder.h"
#include "printing/uMSWordRoute.h"
#include "printing/uPrintDocs.h"
#include "provider/uQoProvider.h"
#include "transactions/uXSMTP.h"

using namespace platform;

namespace {

// Holds no state of its own: each print fills a fresh TMSWord, so fields loaded for one document
// cannot turn up in the next.
class TWordPrintRoute : public IWordPrintRoute {
public:
    // Copies the dispatcher's settings into the engine, loads the print SQLs into its field list
    // and then fills the template. docs.Qop, its dbm and the dbm's gf must be set, as they are
    // used untested; the parser may be null.
    void PrintWordDocument(TPrintDocsEngine& docs, const TXMLDocument& def, bool PrintMode,
                           const std::string& FileName) override {
        TGeneralFunctions& g = *docs.Qop->dbm->gf;
        auto trace = [&](const std::string& message) {
            if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(message);
        };
        trace("Creating MS Word Object");
        TMSWord w;
        w.SD = docs.storedata;
        w.dbm = docs.Qop->dbm;
        w.parser = docs.parser;
        w.ForMail = docs.formail;
        w.TransDesc = docs.Transid;
        const TXMLNode root = def.DocumentElement();
        const std::string name = root.Attribute("name");
        trace("Printing document through MS Word - " + name);
        // Empty or "t" lets the print go on. Any other value stops it further down and becomes the
        // error text, in lower case: "No Stock" is reported as "no stock".
        const std::string doprint =
            docs.parser ? LowerCase(docs.parser->GetVarValue("doprint")) : std::string();
        const std::string templ = StoreWordTemplate(docs, def);
        // The settings first, so that DefaultDecimals serves the print SQLs' numbers too.
        w.SaveFile = FileName;
        w.AutoSize = docs.AutoSize;
        w.AutoGrow = docs.AutoGrow;
        w.DefaultDecimals = docs.DefaultDecimals;
        w.ShowPrintDialog = docs.ShowPrintDialog;
        w.GridTables = docs.GridTables;
        w.PageHeadTable = docs.PageHeadTable;
        w.PrinterName = docs.PrinterName;
        // A numeric count above 1 wins over the text setting. Otherwise the text decides, with 1
        // as the floor: "3" gives 3, while "0", "" and "abc" give 1.
        w.Copies = docs.noofcopies > 1 ? docs.noofcopies : std::max(1, StrToIntDef(Trim(docs.NoOfCopy), 1));
        trace("Executing Data Source");
        if (const TXMLNode source = root.FindNode("datasource")) {
            trace("Data  Source : " + source.Xml());
            const std::vector<TXMLNode> sqls = source.ChildElements();
            for (size_t i = 0; i < sqls.size(); ++i) w.LoadPrintSQL(std::to_string(i), sqls[i].InnerText());
        }
        if (!doprint.empty() && doprint != "t") throw Exception(doprint);
        if (docs.parser) docs.parser->RegisterVar("pageheadtable", "c", docs.PageHeadTable);
        w.FillDoc(templ, PrintMode);
        // The dispatcher reports what the engine kept: a print that failed is not reported as done.
        if (!w.PrintJobException.empty()) throw Exception(w.PrintJobException);
    }

    // Bulk printing sets up no TMSWord here; the dispatcher's own BulkPrinting takes over with the
    // form's name.
    void PrintBulkWordDocument(TPrintDocsEngine& docs, const TXMLDocument& def, bool PrintMode,
                               const std::string& FileName) override {
        docs.BulkPrinting(PrintMode, def.DocumentElement().Attribute("name"), FileName, def);
    }
};

}  // namespace

// Returns the template's path in the local folder after bringing that copy up to date with the one
// stored in the database.
std::string StoreWordTemplate(TPrintDocsEngine& docs, const TXMLDocument& def) {
    TGeneralFunctions& g = *docs.Qop->dbm->gf;
    const TXMLNode root = def.DocumentElement();
    const std::string folder = printdocs::TemplateFolder(g.StartPath);
    ForceDirectories(NativePath(folder));
    // Only the file name is kept, so "forms/inv.docx" lands in the template folder as "inv.docx".
    const std::string templ = NativePath(folder + ExtractFileName(root.Attribute("filename")));
    TTempFolder work;
    const std::string read = work / "template";
    docs.Qop->dbm->ReadBlob("template", "prints",
                            "lower(name)=" + QuotedStr(LowerCase(root.Attribute("name"))), read);
    // Without a stored template the path is still returned, and a file already in the folder
    // serves as it is.
    if (!FileExists(read)) return templ;
    const std::string bytes = ReadFileBytes(read);
    // Writing only when the bytes differ leaves an unchanged template file untouched by later
    // prints.
    if (!FileExists(templ) || ReadFileBytes(templ) != bytes) WriteFileBytes(templ, bytes);
    return templ;
}

void InstallWordPrintRoute() {
    SetWordPrintRoute(std::make_shared<TWordPrintRoute>());
}

// The writer runs once per mail with its own TMSWord. The name and alignment lists are copied when
// present, whereas the grid is shared through its pointer and must stay alive during the call.
void InstallIviewWordWriter() {
    SetIviewWordWriter([](TXSMTP& mail, const std::string& FileName) {
        TMSWord w;
        w.dbm = mail.Qopro ? mail.Qopro->dbm : nullptr;
        w.SG = mail.sg;
        if (mail.ColNames) w.ColNames.Assign(*mail.ColNames);
        if (mail.AlignList) w.AlignList.Assign(*mail.AlignList);
        w.Head1 = mail.Heading1;
        w.Head2 = mail.Heading2;
        w.Head3 = mail.Heading3;
        w.Querycaption = mail.StructCaption;
        w.TransDesc = mail.StructName;
        // This makes CopyIViewToWord add the ".doc" that the existence test below expects.
        w.ForMail = true;
        w.SaveFile = FileName;
        w.CopyIViewToWord();
        // The copy logs its failure and writes no file; the mail reports it instead of sending without it.
        if (!FileExists(FileName + ".doc"))
            throw Exception("The iview could not be written as a Word document (see the error log)");
    });
}
