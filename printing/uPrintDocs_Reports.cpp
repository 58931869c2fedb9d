// The file-producing entries of the print dispatcher: PDF print formats and report templates.
#include "printing/uPrintDocs.h"

#include "data/uDBManager.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "printing/uPDFPrint.h"
#include "printing/uQofastRun.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"

using namespace platform;

std::string TPrintDocsEngine::GetPrintSourceFormat(const std::string& FormName) {
    return Qop->FindPrintSourceFormat("", printdocs::RemoveFileExt(FormName), false);
}

std::string TPrintDocsEngine::RunFastReport(const std::string& name, const std::string& outfile) {
    Trace("FastReport Creating.");
    ScopeExit dropEngine([this] { qofast.reset(); });  // the engine of a failed run is not kept
    if (!qofast) qofast = std::make_unique<TQofastRunEngine>(*Qop);
    TQofastRunEngine& q = *qofast;
    q.SetRecid = [this](long double recid) { SetStoreData(static_cast<double>(recid)); };
    q.storedata = storedata;
    q.parser = parser;
    q.Reclist = &RecidList;
    q.F_PrintFormList = &F_PrintformList;
    q.Reportname = ExtractFileName(name);
    q.fastpath = ExtractFilePath(outfile);
    q.outfile = outfile;
    q.Structname = Transid;
    q.DoFastPrint = DoFastPrint;
    q.ShowPrintDialogForPrint = ShowPrintDialogForPrint;
    q.SavefrToDB = SavefrToDB;
    q.SaveFastRepAsHtml = SaveFastRepAsHtml;
    q.exportfp3 = exportfp3;
    q.isScheduled = isScheduled;
    q.PrintQoreport();
    Trace("FastReport Created sucessfully ");
    dropEngine.Release();
    return q.outfile;
}

std::string TPrintDocsEngine::RunReportList(const std::string& FormName, const std::string& outfile,
                                            std::string& failure) {
    TGeneralFunctions& g = G();
    std::string result;
    // Every list of two names or more gives each report a file of its own.
    MultiPrintDocs = !g.GetNthString(FormName, 2, ',').empty();
    const std::string folder = ExtractFilePath(outfile);
    for (int i = 1;; ++i) {
        const std::string item = g.GetNthString(FormName, i, ',');
        if (item.empty()) break;
        try {
            const std::string file = MultiPrintDocs ? IncludeTrailingPathDelimiter(folder) + item : outfile;
            const std::string produced = RunFastReport(printdocs::RemoveFileExt(item), file);
            result += (result.empty() ? "" : "|") + produced;
        } catch (const std::exception& e) {
            failure = e.what();
            if (failure.empty()) failure = "The report " + item + " failed.";
            Trace("Exception on Creating Qofast : " + item + " ." + "\r" + " Error : " + e.what());
            break;
        }
    }
    return result;
}

std::string TPrintDocsEngine::PDFPrint(double Recordid, const std::string& FormName,
                                       const std::string& FileName) {
    if (FormName.empty() || FileName.empty())
        throw Exception("Form/File Name not defined to create PDF file");
    if (CallFromIview) {
        if (Recordid == 0) throw Exception("Recordid not defind to create PDF file");
        CreateDbCall();
        dbCall->LoadData(Recordid);
    }
    TGeneralFunctions& g = G();
    auto value = [this](const std::string& name) { return ReferenceValue(name, true); };
    const std::string form = printdocs::ResolveFormName(FormName, value);
    const printdocs::TPdfTarget target = printdocs::PdfTarget(
        g.IsService, g.StartPath, printdocs::ResolveFileName(FileName, CallFromIview, value));
    if (!target.MakeFolder.empty() && !DirectoryExists(target.MakeFolder))
        ForceDirectories(target.MakeFolder);

    TPDFPrint pdf(Qop->dbm);
    pdf.SetStoreData = [this](double recid) { SetStoreData(recid); };
    if (form.empty()) throw Exception("Form/File Name not defined to create PDF file");
    pdf.PDFXML = Qop->GetStructure("pdfprops", form, "", "");
    const TXMLNode root = pdf.PDFXML.DocumentElement();
    if (root && !root.Attribute("name").empty()) {
        pdf.storedata = storedata;
        pdf.PDFFileName = target.File;
        if ((CallFromIview || FromRemoteDoAction) && RecidList.Count() > 0)
            for (int i = 0; i < RecidList.Count(); ++i) pdf.pglist->Add(RecidList[i]);
        pdf.CreatePDF();
        return {};
    }
    if (GetPrintSourceFormat(form) != "qofast") throw Exception("PDF Doc Not Found.");
    Trace("QOFast Report Creating.");
    std::string failure;
    const std::string result = RunReportList(form, target.File, failure);
    if (!failure.empty()) {
        Log("PDFPrint", failure);
        throw Exception(failure);
    }
    return result;
}

std::string TPrintDocsEngine::FastReportPrint(double Recordid, const std::string& FormName,
                                              const std::string& FileName) {
    try {
        if (FormName.empty() || FileName.empty())
            throw Exception("Form/File Name not defined to create PDF file");
        if (CallFromIview) {
            if (Recordid == 0) throw Exception("Recordid not defined to create print document.");
            if (Transid != oldTransid || !dbCall) {
                dbCall.reset();
                CreateDbCall();
                oldTransid = Transid;
            }
            dbCall->LoadData(Recordid);
        }
        TGeneralFunctions& g = G();
        auto value = [this](const std::string& name) { return ReferenceValue(name, true); };
        const std::string form = printdocs::ResolveFormName(FormName, value);
        const std::string file = printdocs::ResolveFileName(FileName, CallFromIview, value);
        const printdocs::TReportFolder folder =
            printdocs::FastReportFolder(g.IsService, SaveFastRepAsHtml, g.StartPath, BkStartpath, form, file);
        if (folder.Make && !DirectoryExists(folder.Folder)) ForceDirectories(folder.Folder);
        const std::string outfile = folder.Folder + ExtractFileName(file);
        if (GetPrintSourceFormat(form) != "qofast") throw Exception("Document Not Found.");
        Trace("QOFast Report Creating.");
        std::string failure;
        const std::string result = RunReportList(form, outfile, failure);
        if (!failure.empty()) throw Exception(failure);
        return result;
    } catch (const std::exception&) {
        Trace("Exception on Creating FastReport.");
        throw;
    }
}
