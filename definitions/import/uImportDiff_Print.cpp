// Print formats (DOS text, MS Word, rich text) with their templates, PDF formats and report templates.
#include "definitions/import/uImportDiff.h"

#include <memory>

#include "data/uDBManager.h"
#include "definitions/import/uImportDiff_Internal.h"
#include "definitions/uFastReportStore.h"
#include "foundation/uCompress.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

std::string TImportDiff::GetTransidFromFileName(const std::string& FileName) {
    const std::string name = ExtractFileName(FileName);
    const size_t dollar = name.find('$');
    return dollar == std::string::npos ? std::string() : Trim(name.substr(0, dollar));
}

std::string TImportDiff::GetNameFromFileName(const std::string& FileName) {
    const std::string name = ExtractFileName(FileName);
    const size_t dollar = name.find('$');
    if (dollar == std::string::npos) return {};
    const size_t from = dollar + 1;
    return name.size() >= from + 4 ? name.substr(from, name.size() - 4 - from) : std::string();
}

std::string TImportDiff::GetOutputFromName(const std::string& Name) {
    const size_t at = Name.find("$$");
    return at == std::string::npos ? std::string() : Name.substr(at + 2);
}

void TImportDiff::ImportPrintFormat(const std::string& FileName, const std::string& Transid) {
    const std::string ext = LowerCase(ExtractFileExt(FileName));
    std::string companion;
    if (ext == ".prt")
        companion = Copy(FileName, 1, static_cast<int>(FileName.size()) - 4) + ".trt";
    else if (ext == ".pdo")
        companion = Copy(FileName, 1, static_cast<int>(FileName.size()) - 4) + ".tdo";
    else if (ext == ".pwd")
        companion = Copy(FileName, 1, static_cast<int>(FileName.size()) - 4) + ".twd";
    const std::string sname = "t" + Trim(Transid);
    FileContent.Clear();
    FileContent.SetText(ReadDefinitionFile(FileName));
    FXML = TXMLDocument::FromXML(FileContent.Text());
    TXMLNode root = FXML.DocumentElement();
    const std::string caption = root.Attribute("caption");
    const std::string doctype = root.Attribute("doctype");

    if (doctype == "D" || doctype == "M") {
        try {
            Qopro->bImportPrintDoc = true;
            const importdiff::PlainContent templ(companion);
            root.SetAttribute("filename", templ.Path());
            WriteImportLog("");
            if (doctype == "D") {
                Status("Importing Dos Print Format - " + caption);
                WriteImportLog("Importing Dos Print Format from : " + FileName);
            } else {
                Status("Importing MS Word Print Format - " + caption);
                WriteImportLog("Importing MS Word Print Format from : " + FileName);
            }
            Qopro->SetPrintTemplate(caption, sname, doctype, FXML);
            ServiceCleanUp(FileName, false);
            ServiceCleanUp(companion, false);
        } catch (const std::exception& e) {
            // Without a log writer of its own the import log is the error log already.
            const std::string line = "Print format " + FileName + " not imported: " + e.what();
            WriteImportLog(line);
            TGeneralFunctions& gf = *Qopro->dbm->gf;
            if (WriteLog && gf.DoDebug) gf.DoDebug->Log(line);
        }
        Qopro->bImportPrintDoc = false;
        return;
    }

    root.SetAttribute("filename", companion);
    Status("Importing RTF Print Format - " + caption);
    WriteImportLog("");
    WriteImportLog("Importing RTF Print Format from : " + FileName);
    Qopro->SetPrintTemplate(caption, sname, doctype, FXML);
    ServiceCleanUp(FileName, false);
    ServiceCleanUp(companion, false);
}

void TImportDiff::ImportPDFFormat(const std::string& FileName, const std::string& Transid) {
    const std::string name = GetNameFromFileName(FileName);
    FileContent.Clear();
    FileContent.SetText(ReadDefinitionFile(FileName));
    FXML = TXMLDocument::FromXML(FileContent.Text());
    Status("Importing PDF Print Format - " + name);
    WriteImportLog("");
    WriteImportLog("Importing PDF Print Format from : " + FileName);
    AdjustRowStamps(FXML);
    Qopro->SetStructure("pdfprops", name, name, FXML, true);
    Qopro->ExecSQL("update pdfprops set transid=" + QuotedStr(Transid) + " where name=" + QuotedStr(name), "",
                   "", false);
    ServiceCleanUp(FileName, false);
}

void TImportDiff::ImportFastReport(const std::string& FileName, const std::string& Transid) {
    const std::string namePart = GetNameFromFileName(FileName);
    const std::string output = GetOutputFromName(namePart);
    const size_t dollar = namePart.find('$');
    const std::string caption = dollar == std::string::npos ? namePart : namePart.substr(0, dollar);
    WriteImportLog("");
    WriteImportLog("Importing Fast Report Format from : " + FileName);
    const std::string lower = Qopro->dbm->gf->SQLLower;

    ResetRowWriter();
    Cxds->Submit("caption", caption, "c");
    Cxds->AddOrEdit("zantroreports", lower + "(caption)=" + QuotedStr(LowerCase(caption)));
    ResetRowWriter();

    WriteFastReportTemplate("caption = " + QuotedStr(caption), caption, FileName);

    Cxds->Submit("caption", caption, "c");
    Cxds->Submit("transid", Transid, "c");
    Cxds->Submit("output", output, "c");
    Cxds->AddOrEdit("qofastlink", lower + "(caption)=" + QuotedStr(LowerCase(caption)) + " and " + lower +
                                      "(transid)=" + QuotedStr(LowerCase(Transid)));
    ResetRowWriter();
    ServiceCleanUp(FileName, false);
}

void TImportDiff::WriteFastReportTemplate(const std::string& Where, const std::string& Caption,
                                          const std::string& FileName) {
    const std::string folder = IncludeTrailingPathDelimiter(Qopro->dbm->gf->StartPath) + "temp\\Frxtemp\\";
    if (!DirectoryExists(folder) && !ForceDirectories(folder))
        throw EInOutError("Unable to create directory " + folder);
    // The caption comes from a file name: it names the work file and nothing else.
    if (!IsBareName(Caption + ".WTDB")) throw Exception("Invalid file name '" + Caption + ".WTDB'");
    const std::string target = folder + Caption + ".WTDB";
    const importdiff::PlainContent source(FileName);
    WriteFastReport(*Qopro, Where, source.Path(), target);
}
