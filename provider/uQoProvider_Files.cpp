// Attachments and images of stored records, exchanged through the session's working folder, and the
// captions and fonts of a form per language.
#include "provider/uQoProvider.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

using qoprov::RecordNumber;

std::string TQoProvider::WorkFile(const std::string& name, bool create) {
    if (!IsBareName(name)) throw Exception("Invalid file name '" + name + "'");
    const std::string folder = G().StartPath;
    if (create && !DirectoryExists(NativePath(folder))) CreateDir(NativePath(folder));
    return NativePath(IncludeTrailingPathDelimiter(folder) + name);
}

std::string TQoProvider::SetAttachments(const std::string& sname, const std::string& recordid,
                                        const std::string& filename) {
    ErrorStr.clear();
    try {
        const std::string table = sname + "attach";
        qosql::CheckIdentifier(table);
        const std::string rec = RecordNumber(recordid);
        for (int n = 1;; ++n) {
            const std::string item = G().GetNthString(filename, n);
            if (item.empty()) break;
            x->close();
            const std::string source = WorkFile(Trim(item), false);
            if (!FileExists(source)) return "<error> File :" + source + " does not exists.</error>";
            const std::string key = Trim(recordid + "$" + item);
            const std::string where = "recid =" + QuotedStr(key);
            x->ClearEdit();
            x->Submit("recordid", rec, "c");
            x->Submit("recid", key, "c");
            x->Submit("filename", item, "c");
            x->AddOrEdit(table, where);
            x->Post();
            x->close();
            dbm->WriteBlob("template", table, where, source);
        }
        return "done";
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        x->close();
        return ErrorStr;
    }
}

std::string TQoProvider::ViewAttachments(const std::string&, const std::string& sname,
                                         const std::string& recordid, const std::string& filename) {
    ErrorStr.clear();
    Trace("View attachments start");
    Trace("file = " + filename + " sname = " + sname + " recordid = " + recordid);
    try {
        const std::string target = WorkFile(filename, true);
        const std::string where = "Recordid=" + QuotedStr(RecordNumber(recordid)) + " and " + Lower() +
                                  "(filename) = " + QuotedStr(LowerCase(filename));
        const bool images = sname.find("_image") != std::string::npos;
        const std::string table = images ? sname : sname + "attach";
        qosql::CheckIdentifier(table);
        dbm->ReadBlob(images ? "img" : "template", table, where, target);
        Trace("File stored at " + target);
        return filename;
    } catch (const std::exception& e) {
        ErrorStr = e.what();
        Trace("Error in view attachments : " + ErrorStr);
        return ErrorStr;
    }
}

std::string TQoProvider::ViewAttachment(const std::string& sname, const std::string& recordid,
                                        const std::string& filename) {
    const std::string target = WorkFile(filename, true);
    qosql::CheckIdentifier(sname);
    dbm->ReadBlob("template", sname,
                  "recordid=" + RecordNumber(recordid) + " and " + Lower() +
                      "(filename) = " + QuotedStr(LowerCase(filename)),
                  target);
    return target;
}

std::string TQoProvider::RemoveAttachments(const std::string& sname, const std::string& recordid,
                                           const std::string& filename) {
    std::string answer = "done";
    try {
        const std::string table = sname + "attach";
        qosql::CheckIdentifier(table);
        const std::string rec = QuotedStr(RecordNumber(recordid));
        for (int n = 1;; ++n) {
            const std::string item = G().GetNthString(filename, n);
            if (item.empty()) break;
            x->close();
            SetStatement(*x, "delete from " + table + " where recordid=" + rec + " and " + Lower() +
                                 "(filename) = " + QuotedStr(LowerCase(item)));
            x->execsql();
        }
    } catch (const std::exception& e) {
        answer = e.what();
    }
    x->close();
    return answer;
}

std::optional<platform::TXMLDocument> TQoProvider::GetAttachments(const std::string& sname,
                                                                  const std::string& wrecid) {
    const std::string table = sname + "Attach";
    if (!qosql::IsIdentifier(table) || !TableFound(table)) return std::nullopt;
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    x->close();
    SetStatement(*x, "select filename from " + LowerCase(table) +
                         " where blobno = 1 and recordid = " + RecordNumber(wrecid));
    x->open();
    int n = 0;
    for (x->first(); !x->eof(); x->next())
        doc.DocumentElement().AddChild("a" + IntToStr(n++)).SetText(x->fieldbyname("filename").AsString());
    x->close();
    return doc;
}

std::vector<std::string> TQoProvider::AttachmentNames(const std::string& transid, double recid) {
    Trace("# 1#Executing GetAttachments");
    const std::string table = transid + "attach";
    qosql::CheckIdentifier(table);
    x->close();
    SetStatement(*x,
                 "select distinct filename fn from " + table + " where recordid = " + RecordNumber(recid));
    x->open();
    std::vector<std::string> names;
    for (x->first(); !x->eof(); x->next()) names.push_back(x->fieldbyname("fn").AsString());
    x->close();
    return names;
}

void TQoProvider::GetAttachments(const std::string& transid, platform::TXMLNode enode, double recid) {
    const std::vector<std::string> names = AttachmentNames(transid, recid);
    if (names.empty()) return;
    TXMLNode list = enode.AddChild("Attachments");
    for (const std::string& n : names) list.AddChild("a").SetText(n);
}

std::string TQoProvider::GetAttachmentAsStr(const std::string& transid, double recid) {
    if (recid == 0) return {};
    return JoinStrings(AttachmentNames(transid, recid), ",");
}

namespace {

// Replaces the rows of `table` that `where` selects by the first row of an image (its bytes are written
// apart): deleted on `q`, written on `x`.
void ReplaceImageRow(TXDS& q, TXDS& x, const std::string& table, const std::string& where, double recid,
                     const std::string& column, const std::string& value) {
    qosql::CheckIdentifier(table);
    q.close();
    SetStatement(q, "delete from " + table + " where " + where);
    q.execsql();
    q.close();
    x.close();
    x.ClearEdit();
    x.Submit("recordid", RecordNumber(recid), "n");
    x.Submit("blobno", "1", "n");
    x.Submit(column, value, "c");
    x.AddOrEdit(table, where);
    x.Post();
    x.close();
}

}  // namespace

bool TQoProvider::SaveImage(const std::string& sname, const std::string& imgName, double recid) {
    try {
        const std::string source = WorkFile(imgName, false);
        Trace("Image File Name :" + source);
        const size_t dot = source.rfind('.');
        const std::string ext = dot == std::string::npos ? std::string() : source.substr(dot + 1);
        const std::string where = "recordid=" + RecordNumber(recid);
        ReplaceImageRow(*q, *x, sname, where, recid, "ftype", ext);
        dbm->WriteBlob("img", sname, where, source, true);
        if (!savedimages.empty())
            savedimages += source + ",";
        else
            DeleteFile(source);
        return true;
    } catch (const std::exception& e) {
        Trace(e.what());
        return false;
    }
}

void TQoProvider::SaveImage(const std::string& foldername, const std::string& filename,
                            const std::string& tblname, double recid) {
    const std::string where = "filename = " + QuotedStr(filename) + " and recordid = " + RecordNumber(recid);
    ReplaceImageRow(*q, *x, tblname, where, recid, "filename", filename);
    dbm->WriteBlob("img", tblname, where, NativePath(foldername + filename));
}

void TQoProvider::SaveImage(const std::string& sFolderName, const std::string& sFileName,
                            const std::string& tFolderName, const std::string& tFileName) {
    CopyFile(NativePath(sFolderName + sFileName), NativePath(tFolderName + tFileName), true);
}

std::string TQoProvider::LoadImage(const std::string& snameIn, const std::string& fname,
                                   const std::string& dtype, const std::string& fldval, double recid) {
    const std::string sname = StringReplace(snameIn, "\\", "", rfReplaceAll);
    qosql::CheckIdentifier(sname);
    const std::string where = "recordid=" + RecordNumber(recid);
    if (dtype == "i") {
        auto d = qoprov::Snapshot(*dbm, "select ftype from " + sname + " where " + where);
        if (d->isempty()) return {};
        d->first();
        const std::string ext = d->fieldbyname("ftype").AsString();
        d->close();
        const std::string name = fname + "." + ext;
        dbm->ReadBlob("img", sname, where, WorkFile(name, true));
        return name;
    }
    for (int n = 1;; ++n) {
        const std::string item = G().GetNthString(fldval, n);
        if (item.empty()) break;
        dbm->ReadBlob("img", sname, where + " and filename = " + QuotedStr(item), WorkFile(item, true));
    }
    return {};
}

std::string TQoProvider::GetObject(const std::string& sname, const std::string& fname,
                                   const std::string& where) {
    try {
        qosql::CheckIdentifier(sname);
        qosql::CheckIdentifier(fname);
        x->close();
        SetStatement(*x, "select ftype from " + sname + " where " + where);
        x->open();
        if (x->isempty()) {
            x->close();
            return {};
        }
        x->first();
        const std::string ext = x->fieldbyname("ftype").AsString();
        x->close();
        const std::string target = WorkFile(fname + "." + ext, true);
        dbm->ReadBlob(fname, sname, where, target);
        return "openfile," + target;
    } catch (const std::exception& e) {
        x->close();
        return e.what();
    }
}

void TQoProvider::GetFontCDS(const std::string& sname, TXDS& fcds) {
    fcds.close();
    SetStatement(fcds, "select compname,compcaption,comphint,fontname,fontsize from qolanguage where " +
                           Lower() + "(sname) = " + QuotedStr(LowerCase(sname)) + " and " + Lower() +
                           "(dispname) = " + QuotedStr(LowerCase(G().Applanguage)));
    fcds.open();
}
