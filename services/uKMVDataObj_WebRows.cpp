// The grid rows a web client deleted and changed before it saves: deleted rows become row deletions in
// the record store (their attachment files are removed from the server's attachment folder), changed
// rows become the validator's changed-row lists that a web save recomputes; and a field's direct
// dependants from the form definition for the set-value handlers.
#include "services/uKMVDataObj.h"

#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace {

// The request's child `name` taken out of the request, as the root of a document of its own; a null
// document when the request has none.
TXMLDocument DetachList(const TXMLDocument& request, const std::string& name) {
    TXMLDocument out;
    TXMLNode root = request.DocumentElement();
    const TXMLNode found = root ? root.FindNode(name) : TXMLNode();
    if (!found) return out;
    out = TXMLDocument::FromXML("<root></root>");
    out.SetDocumentElement(found.CloneNode(true));
    root.RemoveChild(found);
    return out;
}

// The items of a comma list from the first up to the first empty one.
std::vector<std::string> ItemsUpToEmpty(const std::string& list) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= list.size()) {
        const size_t comma = list.find(',', from);
        const std::string item =
            list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        if (item.empty()) break;
        out.push_back(item);
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

// A value ended with a path delimiter when it is not empty.
std::string FolderPart(const std::string& value) {
    const std::string v = Trim(value);
    return v.empty() ? v : IncludeTrailingPathDelimiter(v);
}

bool SameFolder(const std::string& a, const std::string& b) {
    return !Trim(a).empty() && !b.empty() &&
           ExcludeTrailingPathDelimiter(ExpandFileName(Trim(a))) ==
               ExcludeTrailingPathDelimiter(ExpandFileName(b));
}

bool PlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

}  // namespace

TXMLDocument TKMVDataObj::LoadXMLFromWide(const std::string& xml) {
    return TXMLDocument::FromXML(xml);
}

std::string TKMVDataObj::DefaultAttachmentFolder() const {
    if (!DbCall || !DbCall->Parser) return std::string();
    TSorvoEVAL& p = *DbCall->Parser;
    return FolderPart(p.GetVarValue("qopimageserver")) + FolderPart(p.GetVarValue("qopimagepath"));
}

void TKMVDataObj::RemoveDeletedWebRowsFromStoreDate() {
    const TXMLDocument list = DetachList(XMLDoc, "delrows");
    if (!list.IsEmpty() && list.DocumentElement().HasChildNodes())
        SetDeletedRowsInStoreData(list.DocumentElement());
}

void TKMVDataObj::CreateChangedRowsList() {
    const TXMLDocument list = DetachList(XMLDoc, "changedrows");
    if (!list.IsEmpty() && list.DocumentElement().HasChildNodes())
        FillChangedWebRowsList(list.DocumentElement());
}

void TKMVDataObj::SetDeletedRowsInStoreData(const TXMLNode& node) {
    Trace("Setting deleted rows in storedata");
    TStringList attachList;
    attachList.SetDelimiter('|');
    attachList.SetStrictDelimiter(true);
    const std::string folder = DefaultAttachmentFolder();
    TStoreData& sd = *DbCall->StoreData;
    TStructDef& def = *DbCall->Struct;
    for (const TXMLNode& dc : node.ChildElements()) {
        const int frameNo = G().strtointz(dc.NodeName().substr(std::min<size_t>(2, dc.NodeName().size())));
        int rows = 0;
        double recordId = 0;
        // The row of a loaded record that holds the deleted record id; 0 when the store does not hold it (a
        // form save's store is empty here), and the sent old values then make a row 1 that is deleted.
        int loadedRow = 0;
        const auto finishRow = [&] {
            sd.DeleteRow(frameNo, loadedRow > 0 ? loadedRow : 1);
            DeleteQopFileAttach(attachList, folder);
            attachList.Clear();
        };
        for (const TXMLNode& x : dc.ChildElements()) {
            const std::string name = x.NodeName();
            const std::string text = x.Text();
            if (name.compare(0, 9, "qop_recid") == 0) {
                if (rows > 0) finishRow();
                recordId = G().strtofloatz(text);
                loadedRow = sd.RowOfRecordId(frameNo, recordId);
                ++rows;
                continue;
            }
            const pFld f = def.GetField(name);
            // A value before the DC's first record id belongs to no stored row: it is not taken, so that it
            // cannot become a new row of the save.
            if (!f || rows == 0) continue;
            if (name.rfind("qopfile_", 0) == 0 || name.rfind("qopfilepath_", 0) == 0)
                attachList.Add(name + "=" + text);
            // A loaded row keeps its stored values, which its deletion reverses.
            if (loadedRow == 0) sd.SubmitValue(f, name, 1, "", text, 0, 0, recordId);
        }
        if (rows > 0) finishRow();
    }
}

void TKMVDataObj::DeleteQopFileAttach(TStringList& list, const std::string& defaultFolder) {
    Trace("DeleteQopFileAttach starts...");
    if (list.Count() == 0) return;
    try {
        Trace("Executing PrepareQopFileAttachList...");
        Trace("Processing QopFileAttachList...");
        for (int i = 0; i < list.Count(); ++i) {
            const std::string name = LowerCase(list.Names(i));
            if (name.rfind("qopfilepath_", 0) == 0) continue;
            const std::string value = list.ValueFromIndex(i);
            Trace("processing field :" + name);
            Trace("fieldvalue :" + value);
            const std::string key = G().GetNthString(name, 2, '_');
            std::string folder = defaultFolder;
            const int at = list.IndexOfName("qopfilepath_" + key);
            if (at >= 0) {
                // Files are deleted only inside the server's attachment folder: a folder the client sends
                // counts only when it names that folder.
                std::string sent = list.ValueFromIndex(at);
                if (!sent.empty() && sent.back() == '*') sent.pop_back();
                if (!SameFolder(sent, folder)) {
                    Trace("Refused attachment folder " + sent);
                    continue;
                }
            }
            if (folder.empty()) continue;
            Trace("filepath :" + folder);
            if (Trim(value).empty()) continue;
            for (const std::string& file : ItemsUpToEmpty(value)) {
                Trace("filename :" + file);
                if (!PlainFileName(file)) {
                    Trace("Refused file name " + file);
                    if (dbm) dbm->update_errorlog(DbCall->transid(), "Refused file name " + file);
                    continue;
                }
                const std::string path = folder + file;
                if (!FileExists(path)) throw Exception("File does not exist: " + path);
                Trace("Deleting file: " + path);
                DeleteFile(path);
                if (FileExists(path)) Trace("File not deleted.");
            }
        }
        Trace("Processing DeleteQopFileAttach ends.");
    } catch (const std::exception& e) {
        Trace(std::string("Error in DeleteQopFileAttach : ") + e.what());
    }
    Trace("DeleteQopFileAttach ends.");
}

void TKMVDataObj::FillChangedWebRowsList(const TXMLNode& node) {
    Trace("Creating changed web rows list");
    TValidate& v = *DbCall->Validate;
    for (const TXMLNode& dc : node.ChildElements()) {
        const std::string name = Trim(dc.NodeName());
        const std::string rows = Trim(dc.Text());
        v.chgrowdcs.Add(name);
        std::string entry;
        // Each row number is trimmed, so that "1, 4" names rows 1 and 4.
        for (const std::string& item : ItemsUpToEmpty(rows)) entry += QuotedStr(Trim(item)) + ",";
        Trace("Changed Web DC : " + name);
        Trace("Changed Web DC Rows: " + entry);
        v.chgrownos.Add(entry);
    }
}

void TKMVDataObj::UpdateChangedWebRowsList(int32_t dcno, int32_t rowno) {
    Trace("Updating changed web rows list");
    Trace("Changed Web DC : " + IntToStr(dcno));
    Trace("Changed Web DC Rows: " + IntToStr(rowno));
    TValidate& v = *DbCall->Validate;
    const std::string name = "dc" + IntToStr(dcno);
    const std::string quoted = QuotedStr(IntToStr(rowno)) + ",";
    const int at = v.chgrowdcs.IndexOf(name);
    if (at < 0) {
        v.chgrowdcs.Add(name);
        v.chgrownos.Add(quoted);
    } else {
        v.chgrownos.SetStrings(at, v.chgrownos[at] + quoted);
    }
}

void TKMVDataObj::GetDepentendFldList(const std::string& fname, TStringList& flist) {
    const TXMLNode root = DbCall->Struct->XML().DocumentElement();
    const TXMLNode field = root ? root.FindNode(fname) : TXMLNode();
    const TXMLNode deps = field ? field.FindNode(formcode::kFieldDependencies) : TXMLNode();
    if (!deps) return;
    const std::string text = deps.Text();
    if (!text.empty()) {
        for (const std::string& item : ItemsUpToEmpty(text + ",")) {
            const std::string entry = item[0] == 'd' ? fname + "$" + item : item.substr(1);
            if (flist.IndexOf(entry) < 0) flist.Add(entry);
        }
    }
    Trace("Dep full list : " + flist.Text());
}
