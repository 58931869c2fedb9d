// Report-template documents: "pdf", "print form" and "preview form" when the print form is a report
// template. The print dispatcher renders the template for the current record or the records selected in
// an iview; the client is told to open or print the produced file, and the file is copied into the
// form's print folder.
#include "actions/uDoCoreAction.h"

#include <memory>
#include <random>

#include "actions/ActionNodes.h"
#include "actions/PrintDocs.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using actionnodes::ChildValue;

namespace {

// A number from 0 to 98 that keeps repeated prints of one form apart.
int PrintNumber() {
    thread_local std::mt19937 gen{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 98)(gen);
}

bool ChildIsYes(const TXMLNode& n, const char* name) {
    const TXMLNode c = n ? n.FindNode(name) : TXMLNode();
    return c && c.Text() == "t";
}

}  // namespace

std::string TDoCoreAction::RemoveFileExt(const std::string& s) {
    if (ExtractFileExt(s).empty()) return s;
    return s.substr(0, s.find('.'));
}

std::string TDoCoreAction::GetPrintSourceFormat(const std::string& list) {
    const std::string var = !list.empty() && list[0] == ':' ? list.substr(1) : list;
    std::string name = CoreParser->GetVarValue(var);
    if (name.empty()) return {};
    name = RemoveFileExt(name);
    return LowerCase(qop->FindPrintSourceFormat("", name, false)) == "qofast" ? "fastreport" : "";
}

std::string TDoCoreAction::FastReportTask(const TXMLNode& n) {
    std::string result;
    Error_msg.clear();
    exportfp3 = false;
    bool fastPrint = false;
    const TGeneralFunctions& g = *qop->dbm->gf;
    std::string formlist, filename, openFlag, printFlag;
    std::unique_ptr<TPrintDocs> docs;
    try {
        if (act == "pdf") {
            formlist = ChildValue(n, "pdfformlist");
            filename = ChildValue(n, "pdffilename");
            openFlag = ChildValue(n, "showpdf");
            printFlag = ChildValue(n, "printpdf");
            if (n && n.FindNode("savetodb")) SavefrToDB = ChildIsYes(n, "savetodb");
            if (printFlag == "t" && !g.IsService) exportfp3 = true;
        } else if (act == "print form") {
            formlist = ChildValue(n, "printformlist");
            const std::string ext = ExtractFileExt(formlist);
            filename = RemoveFileExt(formlist) + IntToStr(PrintNumber()) + ext;
            if (LowerCase(ext) == ".dos")
                fastPrint = true;
            else if (!g.IsService)
                exportfp3 = true;
            if (ChildIsYes(n, "directprint") && !g.IsService) exportfp3 = true;
            openFlag = "t";
        } else if (act == "preview form") {
            formlist = ChildValue(n, "previewformlist");
            filename = ChildValue(n, "filename");
            openFlag = "t";
            if (n && n.FindNode("savetodb")) SavefrToDB = ChildIsYes(n, "savetodb");
        }
        if (filename.empty()) {
            filename = "prv_frx_" + LowerCase(formlist);
        } else if (filename[0] == ':') {
            filename = CoreParser->GetVarValue(filename.substr(1));
            if (filename.empty()) filename = formlist;
        }
        filename = PrintFileName(filename);
        if (formlist.empty()) return "No Print Doc Template has been selected.";

        docs = NewPrintDocs(*qop);
        docs->Transid = transid;
        if (StoreData) {
            docs->storedata = StoreData;
            docs->SavefrToDB = SavefrToDB;
        } else {
            docs->CallFromIview = true;
            docs->SavefrToDB = false;
        }
        docs->parser = CoreParser;
        if (SelectedRowList) {
            if (LowerCase(Copy(formlist, 2)) == "f_printformname")
                GetSelectedRecIdsAndForms(docs->RecidList, docs->F_PrintformList);
            else
                GetSelectedRecIds(docs->RecidList);
            if (docs->RecidList.Count() > 0) RecId = docs->RecidList[0];
        } else {
            docs->RecidList.Add(RecId);
        }
        if (RecId.empty()) throw Exception("Recordid not defind to create PDF file");
        docs->DoFastPrint = fastPrint;
        docs->exportfp3 = exportfp3;
        if (MultiDoc) filename = RecId + "-" + filename;

        std::string fname = docs->FastReportPrint(StrToFloat(RecId), formlist, filename);
        if (docs->MultiPrintDocs && !exportfp3) {
            createcmdnode("openfile", fname);
            cmdnode += ",\"multiprintdocs\":\"yes\"";
            if (act == "pdf") cmdnode += ",\"directory\":\"PDF\\\\\"";
            cmdnode += "},";
            CopyToPrintFilePath(g.StartPath + "\\" + fname, RecId, true);
            fname.clear();
        }
        if (ChildIsYes(n, "dsign") && act == "pdf" && !fname.empty()) {
            std::string signedName = Trim(fname).empty() ? formlist : fname;
            if (Pos(".pdf", LowerCase(signedName)) == 0) signedName += ".pdf";
            const std::string path = g.StartPath + "\\PDF\\" + signedName;
            Trace("File Name : " + path);
            if (!OnUpdateDigiSign) throw Exception("OnUpdateDigiSign is not assigned");
            const std::string answer = OnUpdateDigiSign(transid, formlist, path);
            if (!answer.empty()) {
                Error_msg = answer;
                throw Exception("Error in Digital signature : " + answer);
            }
        }
        if (!fname.empty()) {
            if (SavefrToDB && printFlag != "t" && openFlag != "t") {
                createmsgnode("File " + fname + " saved in DB successfully.");
            } else {
                const std::string ext = LowerCase(ExtractFileExt(fname));
                const bool pdf = ext == ".pdf";
                if (pdf && printFlag != "t") openFlag = "t";
                if (openFlag == "t" || exportfp3) {
                    if (pdf) fname = "PDF\\" + fname;
                    if (!exportfp3) {
                        createcmdnode("openfile", fname);
                        cmdnode += "},";
                    }
                } else if (printFlag == "t") {
                    if (pdf) fname = "PDF\\" + fname;
                    createcmdnode("printfile", fname);
                    cmdnode += "},";
                }
                if (!exportfp3) CopyToPrintFilePath(g.StartPath + "\\" + fname, RecId, false);
                Trace("File Name : " + fname);
                result = ExtractFileName(fname);
            }
        }
        docs.reset();
    } catch (const std::exception& e) {
        Trace(std::string("Error in FastReport : ") + e.what());
        throw;
    }
    return result;
}
