// The print dispatcher's text route: the document object and its data provider (kept by the dispatcher)
// are filled from the record and the print SQLs, then a TDosObject composes the template of the form's
// Docs file and, in print mode outside a service, prints it.
#include "printing/uDosObject.h"

#include <memory>

#include "data/uDBManager.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "printing/UDocObject.h"
#include "printing/UDosPrintDoc.h"
#include "printing/UTprovideprintdata.h"
#include "printing/uDosRoute.h"
#include "printing/uPrintDocs.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

// Takes one text print through two stages. First the dispatcher's document and provider get this
// call's settings and PrintTransaction runs on the form's definition; then a composer that lives
// for this call alone gets the template's lines, the same store data and the definition's
// datasource node. The document and provider outlive the call, so their settings are assigned anew
// each time, and nothing may rely on values left by an earlier print.
class TTextPrintRoute : public ITextPrintRoute {
public:
    void PrintTextDocument(TPrintDocsEngine& docs, const TXMLDocument& def, bool PrintMode,
                           const std::string& FormName, const std::string& FileName) override {
        // Qop, its dbm and its gf must be set before a text print: they are used here without a
        // test, while the debug object may be absent.
        TGeneralFunctions& g = *docs.Qop->dbm->gf;
        auto trace = [&](const std::string& message) {
            if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(message);
        };
        auto log = [&](const std::string& message) {
            if (g.DoDebug) g.DoDebug->Log(message);
        };
        // The pair is made on the first text print and reused afterwards. The provider keeps a
        // plain pointer to the document, so replacing one without the other would leave that
        // pointer dangling.
        if (!docs.PrintDoc) {
            docs.PrintDoc = std::make_unique<Tprintdocument>();
            docs.PrintDoc->qopro = docs.Qop;
            docs.provideprintdata = std::make_unique<TProvidePrintdata>(docs.Qop);
            docs.provideprintdata->FPrintdocument = docs.PrintDoc.get();
        }
        Tprintdocument& doc = *docs.PrintDoc;
        TProvidePrintdata& provider = *docs.provideprintdata;
        provider.StoreData = docs.storedata;
        provider.Parser = docs.parser;
        doc.PrintType = "D";
        const TXMLNode root = def.DocumentElement();
        // Any folder in the "filename" attribute is dropped: a value of "old/bill.txt" is looked
        // up as "bill.txt" in the template folder.
        const std::string templ =
            NativePath(printdocs::TemplateFolder(g.StartPath) + ExtractFileName(root.Attribute("filename")));
        doc.DosPrint = true;
        // The output engine of the format: the dot-matrix print-format printer on the session.
        auto pr = std::make_unique<TDosPrintDoc>(docs.Qop->dbm);
        // The printer object is configured before the move below, after which pr is empty.
        pr->SetPreview(!PrintMode);
        pr->DosPrintFile = FileName;
        doc.PR = std::move(pr);
        trace("Print file loaded");
        doc.AutoSize = docs.AutoSize;
        doc.AutoGrow = docs.AutoGrow;
        doc.ShowPrintDialog = docs.ShowPrintDialog;
        doc.TopMargin = docs.TopMargin;
        doc.BottomMargin = docs.BottomMargin;
        doc.RightMargin = docs.RightMargin;
        doc.LeftMargin = docs.LeftMargin;
        doc.PrinterName = docs.PrinterName;
        doc.PGColumn = docs.PGColumn;
        doc.PaperSize = docs.PaperSize;
        doc.PaperSource = docs.PaperSource;
        doc.PaperOrientation = docs.PaperOrientation;
        doc.CustomPaperWidth = docs.CustomPaperWidth;
        doc.CustomPaperHeight = docs.CustomPaperHeight;
        doc.NoOfCopy = docs.NoOfCopy;
        // Clearing comes before PrintTransaction because the reused document may still hold the
        // previous form's fields.
        doc.ClearFieldList();
        doc.FormName = FormName;
        // The provider gets its own document parsed from the text, so the caller's const
        // definition is not shared with it.
        provider.XML = TXMLDocument::FromXML(def.Xml());
        provider.PrintTransaction();

        TDosObject dos;
        TDosObject::AddNewLines(ReadFileBytes(templ), dos.FormatLines);
        // One empty entry at the end is dropped, as a closing line break can leave one; further
        // blank lines before it stay part of the form.
        if (!dos.FormatLines.empty() && dos.FormatLines.back().empty()) dos.FormatLines.pop_back();
        dos.AutoGrow = docs.AutoGrow;
        dos.AutoSize = docs.AutoSize;
        dos.LinesPerPage = docs.LinesPerPage;
        dos.StoreData = docs.storedata;
        dos.validate = docs.validate;
        dos.DSourceNode = root.FindNode("datasource");
        dos.dbm = docs.Qop->dbm;
        dos.formname = FormName;
        dos.IsService = g.IsService;
        dos.PrintMode = g.IsService;
        dos.StartPath = g.StartPath;
        dos.FileName = FileName;
        dos.PrintFileNumber = docs.TextPrintFileNumber;
        dos.Trace = trace;
        dos.Log = log;
        // Message boxes: the console outside a service (a log line without a terminal), else the log.
        dos.Notify = [&](const std::string& text) {
            if (!g.IsService && Console().OutputIsTerminal())
                WriteLine(text);
            else
                log(g.Qop_logstr + "\\uDosObject\\ - " + text);
        };
        // The settings above must be complete by now. A preview or a service stops after this
        // composing step.
        dos.PrepareDoc();
        if (PrintMode && !g.IsService) dos.Print();
    }
};

}  // namespace

void InstallTextPrintRoute() {
    // The route object holds no data of its own, so one instance serves every print.
    SetTextPrintRoute(std::make_shared<TTextPrintRoute>());
}
