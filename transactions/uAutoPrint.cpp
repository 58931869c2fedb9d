/*
 * Runs a form's print rules in turn, renders a report file for each rule whose condition holds,
 * and leaves one open or print command in the controller's command text. `ProcessAutoPrints`
 * obtains the rows and passes them to `EvaluateAndProcessPrints`, which tests each condition
 * before it calls `PrepareFastReport`. Exceptions from these inner steps travel up to
 * `ProcessAutoPrints`, which logs them and returns normally, so its caller sees no failure.
 * `structdef` and `StoreData` must be set before the run.
 */
#include "transactions/uAutoPrint.h"

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/PostSaveProcessors.h"
#include "transactions/uActionRunner.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

TQofastRunFactory& Factory() {
    static TQofastRunFactory factory;
    return factory;
}

}  // namespace

void SetQofastRunFactory(TQofastRunFactory factory) {
    Factory() = std::move(factory);
}

std::unique_ptr<TQofastRun> NewQofastRun(TQoProvider& provider) {
    if (!Factory()) throw Exception("The report engine is not available.");
    return Factory()(provider);
}

TAutoPrint::TAutoPrint(TStructDef* pStructDef) : structdef(pStructDef) {}

TAutoPrint::~TAutoPrint() = default;

void TAutoPrint::Trace(const std::string& s) const {
    TGeneralFunctions& g = *structdef->qoprovider->dbm->gf;
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TAutoPrint::Log(const std::string& routine, const std::string& message) const {
    TGeneralFunctions& g = *structdef->qoprovider->dbm->gf;
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uAutoPrint\\" + routine + " - " + message);
}

// The early read that goes with the save uses this same text, so both ways of getting the rows
// give the same order, which is also the order of the files in the command.
std::string TAutoPrint::RulesSql(const std::string& transType) {
    return "select * from QoAutoPrints  Where stransid = " + QuotedStr(transType) + " order by createdon asc";
}

void TAutoPrint::ProcessAutoPrints(std::unique_ptr<TXDS> rules, const std::string& readFailure) {
    Trace("ProcessAutoPrints starts...");
    // An outside parser, when given, takes precedence over `Parser` for both the conditions and
    // the reports.
    if (ParserObject) Parser = ParserObject;
    try {
        const std::string sql = RulesSql(StoreData->TransType());
        Trace("ProcessAutoPrints SQL Query : " + sql);
        std::unique_ptr<TXDS> q =
            PostSaveRulesOrRead(std::move(rules), readFailure, *structdef->qoprovider->dbm, sql);
        if (!q->isempty()) EvaluateAndProcessPrints(*q);
    } catch (const std::exception& e) {
        Trace(std::string("Error in ProcessAutoPrints ") + e.what());
        Log("ProcessAutoPrints", e.what());
    }
    Trace("ProcessAutoPrints ends.");
}

void TAutoPrint::EvaluateAndProcessPrints(TXDS& rules) {
    Trace("EvaluateAndProcessPrints starts...");
    try {
        std::string files;
        bool direct = false;
        // The list then holds this run's files only. A form without rules never gets here and
        // leaves the list as it was.
        StoreData->AutoFastPrints.Clear();
        for (; !rules.eof(); rules.next()) {
            const std::string expr = rules.fieldbyname("formula_expr").AsString();
            const std::string printdoc = rules.fieldbyname("printdoc").AsString();
            // A blank condition means the report is made unconditionally. With a condition but no
            // parser, `EvaluateExpr` answers false and the rule is skipped.
            if (!Trim(expr).empty() && !EvaluateExpr(expr)) {
                Trace("Processing " + printdoc + " skipped due to condition not statisfied.");
                continue;
            }
            Trace("Condition statisfied,Preparing report " + printdoc);
            const std::string stransid = rules.fieldbyname("stransid").AsString();
            // Each printed rule overwrites `direct`, but it is read only when there is a single
            // file, so it is then that file's own flag.
            direct = LowerCase(rules.fieldbyname("directprint").AsString()) == "t";
            const std::string file = PrepareFastReport(stransid, printdoc, false);
            // The command gets bare file names, as in "inv.pdf|slip.pdf", while `AutoFastPrints`
            // keeps the full path under the report name.
            files += Concat(files.empty() ? "" : "|", ExtractFileName(file));
            StoreData->AutoFastPrints.Add(printdoc + "=" + file);
        }
        // Without a controller the files are still rendered and recorded; only the command is left
        // out.
        if (!files.empty() && DBCall) {
            std::string& cmd = DBCall->cmdnode;
            // A single PDF carries its folder in the name, "PDF\inv.pdf". Several files are
            // opened, whatever their direct-print flags, and the folder goes into a separate
            // member. `cmd` refers to the controller's own text, so these members extend the
            // object that `createcmdnode` began, and the closing brace has to come last.
            if (files.find('|') == std::string::npos) {
                DBCall->createcmdnode(direct ? "printfile" : "openfile",
                                      sOutputFormat == "pdf" ? "PDF\\" + files : files);
            } else {
                DBCall->createcmdnode("openfile", files);
                cmd += ",\"multiprintdocs\":\"yes\"";
                if (sOutputFormat == "pdf") cmd += ",\"directory\":" + JSONQuote("PDF\\");
            }
            cmd += "},";
            if (DBCall->act) DBCall->act->CommandNode() = cmd;
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in EvaluateAndProcessPrints ") + e.what());
        throw;
    }
    Trace("EvaluateAndProcessPrints ends.");
}

// Only "t" in either case counts as true; a result such as "1" or "true" does not.
bool TAutoPrint::EvaluateExpr(const std::string& expression) {
    Trace("EvaluateExpr starts...");
    bool result = false;
    if (Parser) {
        Trace("Evaluating Expression :" + expression);
        Parser->Evaluate(expression);
        const std::string value = Parser->Value();
        Trace("Result of Expression :" + value);
        result = LowerCase(value) == "t";
    } else {
        Trace("Parser is not assigned.");
    }
    Trace("EvaluateExpr ends.");
    return result;
}

// Matches transaction and caption without regard to case and takes the first row found. No row, or
// an empty output, gives "pdf".
std::string TAutoPrint::GetPrintDocOutputFormat(const std::string& transid, const std::string& caption) {
    Trace("GetPrintDocOutputFormat starts...");
    std::string result;
    try {
        std::unique_ptr<TXDS> q(structdef->qoprovider->dbm->GetXDS(nullptr));
        q->SetSqlText(
            "Select OUTPUT From Qofastlink where lower(transid) =:transid and lower(caption) =:caption");
        q->parambyname("transid").SetAsString(LowerCase(Trim(transid)));
        q->parambyname("caption").SetAsString(LowerCase(Trim(caption)));
        q->open();
        if (!q->isempty()) result = q->fieldbyname("output").AsString();
        q->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in GetPrintDocOutputFormat ") + e.what());
        throw;
    }
    Trace("GetPrintDocOutputFormat ends.");
    return result.empty() ? "pdf" : result;
}

std::string TAutoPrint::PrepareFastReport(const std::string& pTransid, const std::string& pReportName,
                                          bool pDirecPrint) {
    Trace("FastReport Creating.");
    ScopeExit dropEngine([this] { qofast.reset(); });  // the engine of a failed run is not kept
    // The name becomes a file name in the report folder.
    if (!IsBareName(pReportName)) throw Exception("'" + pReportName + "' is not a valid report name");
    // Lower case is needed because the format is compared with "pdf" and also becomes the file
    // extension.
    sOutputFormat = LowerCase(GetPrintDocOutputFormat(pTransid, pReportName));
    TGeneralFunctions& g = *structdef->qoprovider->dbm->gf;
    const std::string start = IncludeTrailingPathDelimiter(g.StartPath);
    const std::string folder = sOutputFormat == "pdf" ? start + "PDF\\" : start;
    ForceDirectories(folder);
    // With start path C:\app, report inv becomes C:\app\PDF\inv.pdf as a PDF and C:\app\inv.xlsx
    // in the format xlsx.
    const std::string outfile = folder + pReportName + "." + sOutputFormat;
    // An engine that succeeded is kept for the next rule, so every input and flag is assigned
    // again below.
    if (!qofast) qofast = NewQofastRun(*structdef->qoprovider);
    qofast->storedata = StoreData;
    qofast->parser = Parser;
    qofast->Reportname = pReportName;
    qofast->fastpath = IncludeTrailingPathDelimiter(ExtractFilePath(outfile));
    qofast->outfile = outfile;
    qofast->Structname = pTransid;
    qofast->DoFastPrint = pDirecPrint;
    qofast->ShowPrintDialogForPrint = qofast->SavefrToDB = qofast->SaveFastRepAsHtml = qofast->exportfp3 =
        qofast->isScheduled = false;
    qofast->PrintQoreport();
    Trace("FastReport Created sucessfully ");
    // Reached only when nothing was thrown; it cancels the reset so the engine survives.
    dropEngine.Release();
    // The engine may have changed `outfile`, so its value is returned rather than the local one.
    return qofast->outfile;
}
