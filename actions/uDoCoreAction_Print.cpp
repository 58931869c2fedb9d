// The document and attachment tasks: PDF files and text or Word print forms of the current record or of
// the records selected in an iview (through the print dispatcher), the queued print jobs of the form,
// attachments of the current record viewed and stored through the provider, and stored attachments
// downloaded into the Downloads folder for the formula function downloadattachment.
#include "actions/uDoCoreAction.h"

#include <memory>

#include "actions/ActionNodes.h"
#include "actions/PrintDocs.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Grid.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;
using actionnodes::ChildValue;

std::string TDoCoreAction::PrintFileName(const std::string& name) {
    const size_t cut = name.find_last_of("\\/");
    const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    return base == "." || base == ".." ? std::string() : base;
}

// ---------------------------------------------------------------------------------------------------
// Records selected in an iview

namespace {

// The first column whose heading in row 0 is one of `headings` (ignoring case); -1 without one.
int GridColumn(const TStringGrid& grid, const std::vector<std::string>& headings) {
    for (int c = 0; c < grid.ColCount(); ++c)
        for (const std::string& h : headings)
            if (SameText(grid.Cell(c, 0), h)) return c;
    return -1;
}

}  // namespace

void TDoCoreAction::GetSelectedRecIds(TStringList& list) {
    const TStringGrid& grid = *SelectedRowList;
    const int col = GridColumn(grid, {iviewtable + "id", "recordid"});
    if (col < 0) return;
    for (int r = grid.FixedRows; r < grid.RowCount(); ++r) {
        const std::string& id = grid.Cell(col, r);
        if (list.IndexOf(id) < 0) list.Add(id);
    }
}

void TDoCoreAction::GetSelectedRecIdsAndForms(TStringList& ids, TStringList& forms) {
    const TStringGrid& grid = *SelectedRowList;
    const int col = GridColumn(grid, {iviewtable + "id", "recordid"});
    if (col < 0) return;
    const int formCol = GridColumn(grid, {"f_printformname"});
    for (int r = grid.FixedRows; r < grid.RowCount(); ++r) {
        ids.Add(grid.Cell(col, r));
        if (formCol >= 0) forms.Add(grid.Cell(formCol, r));
    }
}

std::unique_ptr<TPrintDocs> TDoCoreAction::NewPrintDispatcher(bool loadWithoutStore) {
    std::unique_ptr<TPrintDocs> docs = NewPrintDocs(*qop);
    docs->Transid = transid;
    docs->storedata = StoreData;
    if (!StoreData && loadWithoutStore) docs->CallFromIview = true;
    docs->parser = CoreParser;
    return docs;
}

void TDoCoreAction::SelectPrintRecords(TPrintDocs& docs, bool withForms) {
    if (!SelectedRowList) return;
    if (withForms)
        GetSelectedRecIdsAndForms(docs.RecidList, docs.F_PrintformList);
    else
        GetSelectedRecIds(docs.RecidList);
    RecId = docs.RecidList.Count() > 0 ? docs.RecidList[0] : std::string();
    docs.FromRemoteDoAction = FromRemoteDoAction;
}

// ---------------------------------------------------------------------------------------------------
// PDF, print form and preview form

std::string TDoCoreAction::PDF(const TXMLNode& n) {
    Error_msg.clear();
    std::string result;
    std::unique_ptr<TPrintDocs> docs;
    try {
        const std::string formlist = ChildValue(n, "pdfformlist");
        std::string fname = ChildValue(n, "pdffilename");
        const std::string showpdf = ChildValue(n, "showpdf");
        if (formlist.empty()) {
            createmsgnode("No PDF Template has been selected.");
            return result;
        }
        if (fname.empty()) fname = formlist;
        if (!fname.empty() && fname[0] == ':')
            fname = CoreParser->GetVarValue(fname.substr(1));
        else
            fname = ExtractFileName(ChildValue(n, "pdffilename"));
        fname = PrintFileName(fname);
        if (Trim(fname).empty()) fname = PrintFileName(formlist);
        if (Pos(".pdf", LowerCase(fname)) == 0) fname += ".pdf";
        std::string name = fname;
        const TGeneralFunctions& g = *qop->dbm->gf;
        fname = g.StartPath + "\\PDF\\" + fname;
        Trace("File Name : " + fname);

        docs = NewPrintDispatcher(true);
        SelectPrintRecords(*docs, SelectedRowList && SelectedRowList->ColCount() != 1);
        if (!SelectedRowList) docs->RecidList.Add(RecId);
        if (RecId.empty()) throw Exception("Recordid not defind to create PDF file");
        const std::string files = docs->PDFPrint(StrToFloat(RecId), formlist, fname);
        if (!files.empty()) {
            name = files;
            fname = ExtractFileDir(fname) + "\\" + files;
        }
        docs.reset();

        const TXMLNode sign = n ? n.FindNode("dsign") : TXMLNode();
        if (sign && sign.Text() == "t" && OnUpdateDigiSign) {
            Error_msg = OnUpdateDigiSign(transid, formlist, fname);
            if (!Error_msg.empty()) throw Exception("Error in Digital signature : " + Error_msg);
        }
        Trace("Created");
        if (showpdf == "t") {
            result = fname;
            createcmdnode("openfile", "PDF\\" + name);
            cmdnode += "},";
        }
        CopyToPrintFilePath(fname, RecId, false);
    } catch (const std::exception& e) {
        Error_msg = e.what();
        Log("\\uDoCoreAction\\PDF - " + Error_msg);
        docs.reset();
        createmsgnode(Error_msg);
        Error_msg.clear();
    }
    return result;
}

std::string TDoCoreAction::PrintForm(const TXMLNode& n) {
    return PrintOrPreview(n, false);
}

std::string TDoCoreAction::PreviewForm(const TXMLNode& n) {
    return PrintOrPreview(n, true);
}

std::string TDoCoreAction::PrintOrPreview(const TXMLNode& n, bool preview) {
    std::string result;
    Error_msg.clear();
    std::unique_ptr<TPrintDocs> docs;
    try {
        std::string form = ChildValue(n, preview ? "previewformlist" : "printformlist");
        if (form.empty()) {
            createmsgnode("Print form Template should not be left empty");
            return result;
        }
        if (form[0] == ':') {
            Trace("Var Form Name : " + form);
            form = CoreParser->GetVarValue(form.substr(1));
        }
        form = PrintFileName(form);
        const std::string start = qop->dbm->gf->StartPath;
        if (!DirectoryExists(start)) ForceDirectories(start);
        std::string file = start + "\\" + form;
        Trace("Creating print/preview form");
        Trace("Form Name : " + form);
        Trace("File Name : " + file);

        const bool onForm = stype == "tstructs", onIview = stype == "iviews" || stype == "listviews";
        if (onForm || onIview) {
            docs = NewPrintDispatcher(onIview);
            SelectPrintRecords(*docs, false);
        }
        if (RecId.empty())
            throw Exception(preview ? "Recordid not defind to create PDF file"
                                    : "Recordid not defind to create printform");
        bool printmode = false;
        if (ExtractFileExt(file).empty()) {
            file += ".txt";
            printmode = true;
        }
        if (docs) {
            if (onIview && FileExists(file)) DeleteFile(file);
            docs->PrintDocument(StrToFloat(RecId), form, file, printmode);
        }
        if (preview) CopyToPrintFilePath(file, RecId, false);

        result = file;
        const std::string ext = LowerCase(ExtractFileExt(form));
        if (ext == ".doc" || ext == ".docx") form = "Docs\\" + form;
        createcmdnode("openfile", form);
        cmdnode += preview ? ",\"preview\":\"yes\"}," : ",\"print\":\"yes\"},";
    } catch (const std::exception& e) {
        Error_msg = e.what();
        Log(std::string(preview ? "\\uDoCoreAction\\PreviewForm - " : "\\uDoCoreAction\\PrintForm - ") +
            Error_msg);
        createmsgnode(Error_msg);
        Error_msg.clear();
    }
    return result;
}

void TDoCoreAction::CopyToPrintFilePath(const std::string& FileName, const std::string& RecordId,
                                        bool Multi) {
    if (!CoreParser) return;
    const std::string root = CoreParser->GetVarValue("Qop_PrintFilePath");
    if (Trim(root).empty()) return;
    const std::string folder = Trim(root + "\\" + transid);
    ForceDirectories(folder);
    auto copy = [&](const std::string& source, const std::string& name) {
        if (FileExists(source)) CopyFile(source, folder + "\\" + PrintFileName(RecordId + "_" + name));
    };
    if (!Multi) {
        copy(FileName, ExtractFileName(FileName));
        return;
    }
    const std::string dir = ExtractFileDir(FileName);
    const std::string names = ExtractFileName(FileName);
    const TGeneralFunctions& g = *qop->dbm->gf;
    for (int i = 1;; ++i) {
        const std::string name = g.GetNthString(names, i, '|');
        if (name.empty()) break;
        const bool pdf = LowerCase(ExtractFileExt(name)) == ".pdf";
        copy(dir + (pdf ? "\\PDF\\" : "\\") + name, name);
    }
}

// ---------------------------------------------------------------------------------------------------
// Attachments of the current record

std::string TDoCoreAction::ViewAttachment(const TXMLNode& n) {
    if (transid.empty()) throw Exception("Structure Name not found for view attachment task");
    if (RecId.empty()) throw Exception("Record Id not found for view attachment task");
    std::string name = ChildValue(n, "attachmentformlist");
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    name = GetParamValue(name);
    if (name.empty()) throw Exception("File Name not found for view attachment task");
    const std::string result = qop->ViewAttachments(qop->dbm->gf->SessionId, transid, RecId, name);
    // The provider answers its failure as the text: no file to open then.
    if (!qop->ErrorStr.empty()) throw Exception(result);
    createcmdnode("openfile", result);
    cmdnode += "},";
    return result;
}

std::string TDoCoreAction::DoAttach([[maybe_unused]] const TXMLNode& n) {
    const std::string file = CoreParser->GetVarValue("__file");
    if (RecId == "0") throw Exception("Recordid not found for attach");
    if (sName.empty()) throw Exception("Structure Name not found for attach");
    const std::string answer = qop->SetAttachments(sName, RecId, file);
    if (answer != "done") throw Exception(answer);
    return "File attached successfully";
}

// ---------------------------------------------------------------------------------------------------
// Queued print jobs

std::string TDoCoreAction::BulkPrinting() {
    Error_msg.clear();
    for (const char* line :
         {" ", "\\\\UDocoreAction\\Bulkprinting procedure starts", " ", "Creating Printdocs"})
        Trace(line);
    try {
        std::unique_ptr<TPrintDocs> docs = NewPrintDispatcher(true);
        docs->isScheduled = isScheduled;
        docs->BulkPrint();
        Trace("Destroying Printdocs");
    } catch (const std::exception& e) {
        Error_msg = e.what();
        if (!Trim(Error_msg).empty()) {
            const TGeneralFunctions& g = *qop->dbm->gf;
            Trace(DateTimeToStr(Now()) + "\\" + g.AppName + "\\" + g.username +
                  "\\uDoCoreAction\\BulkPrinting - " + Error_msg);
            Error_msg.clear();
        }
    }
    for (const char* line : {" ", "\\UDocoreAction\\\\Bulkprinting procedure ends", " "}) Trace(line);
    return {};
}

// ---------------------------------------------------------------------------------------------------
// Downloads for downloadattachment

void TDoCoreAction::DownLoadAttachment(const std::string& Transid, const std::string& RecordId,
                                       const std::string& AttachmentNames, const std::string& /*FilePath*/) {
    Error_msg.clear();
    Trace("Executing Bulk DownLoad Attachment.");
    auto resolve = [this](const std::string& value) {
        return !value.empty() && value[0] == ':' ? CoreParser->GetVarValue(value.substr(1)) : value;
    };
    const std::string form = resolve(Transid), record = resolve(RecordId);
    if (form.empty()) {
        Trace("Transid not defined in action.");
        return;
    }
    if (record.empty()) {
        Trace("RecordId not defined in action.");
        return;
    }
    if (AttachmentNames.empty()) {
        Trace("AttachmentNames not defined in action.");
        return;
    }
    const TGeneralFunctions& g = *qop->dbm->gf;
    if (!DirectoryExists(g.StartPath)) ForceDirectories(g.StartPath);
    const std::string folder = IncludeTrailingPathDelimiter(g.StartPath) + "Downloads\\";
    if (!DirectoryExists(folder)) ForceDirectories(folder);
    const std::string table = form + "attach";
    // The record id is a number column: lower-casing it is not needed, and PostgreSQL has no lower() of
    // a number.
    const std::string ofRecord = "Recordid=" + QuotedStr(record);
    std::string fetching;
    try {
        std::vector<std::string> names;
        if (AttachmentNames == "*") {
            qosql::CheckIdentifier(table);
            std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
            d->setbuffered(true);
            SetStatement(*d, "select filename from " + table + " where " + ofRecord);
            d->open();
            for (d->first(); !d->eof(); d->next()) names.push_back(d->fieldbyname("filename").AsString());
            d->close();
        } else {
            const std::string list = resolve(AttachmentNames);
            if (Pos(",", list) == 0) {
                names.push_back(list);
            } else {
                for (int i = 1;; ++i) {
                    const std::string item = g.GetNthString(list, i);
                    if (item.empty()) break;
                    names.push_back(Trim(item));
                }
            }
        }
        for (const std::string& f : names) {
            fetching = f;
            const std::string base = PrintFileName(f);
            if (base.empty()) throw Exception("Invalid file name '" + f + "'");
            qosql::CheckIdentifier(table);
            qop->dbm->ReadBlob("template", table,
                               ofRecord + " and " + g.SQLLower + "(filename)=" + QuotedStr(LowerCase(base)),
                               folder + base);
        }
        if (!downloadfilepath) {
            createcmdnode("filepath", folder);
            cmdnode += "},";
            downloadfilepath = true;
        }
    } catch (const std::exception& e) {
        Error_msg = e.what();
        const std::string text = "File " + fetching + " not downloaded because of : " + Error_msg;
        Log("\\uDoCoreAction\\DownLoadAttachment - " + Error_msg);
        Trace(text);
        createmsgnode(text);
        Error_msg.clear();
    }
}
