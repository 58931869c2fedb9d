// Images, resave, value lists, dependencies, unique numbers, documents, report templates and the thin
// wrappers of host callbacks.
#include "formula/USorvoEVAL.h"

#include <zip.h>

#include <algorithm>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/StatementParams.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/DateTime.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

void TSorvoEVAL::SaveImage(const std::string& transid, const std::string& fieldname, double recordid,
                           const std::string& filename) {
    Trace("   Executing SaveImage Procedure");
    std::unique_ptr<TXDS> q;
    try {
        const std::string table = Trim(transid) + Trim(fieldname);
        if (!IsValidIdent(table)) throw Exception("Invalid image table " + table);
        const std::string where = "recordid=" + FloatToStr(recordid);
        q = dbm().GetXDS(nullptr);
        q->setbuffered(true);
        SetStatementText(*q, "select ftype from " + table + " where " + where);
        q->open();
        if (!q->isempty()) {
            const std::string ftype = q->fieldbyname("ftype").AsString();
            const std::string folder = ExtractFileDir(filename);
            if (!folder.empty() && ForceDirectories(folder)) {
                const std::string target =
                    IncludeTrailingPathDelimiter(folder) + ExtractFileName(filename) + "." + ftype;
                dbm().ReadBlob("img", table, where, target);
                Trace("     Image has been saved to " + target);
            } else {
                Trace("     Error in SaveImage. Filepath '" + folder + "' does not exist.");
            }
        }
    } catch (const Exception& x) {
        LogFailure("SaveImage", x.what());
        Trace(std::string("     Error in SaveImage. ") + x.what());
    }
    if (q) q->close();
}

std::string TSorvoEVAL::GetSourceImage(const std::string& Transid, const std::string& ImgFldName,
                                       double Recid) {
    NoteVarUsed(ImgFldName);
    const std::string id = Trim(FloatToStr(Recid));
    if (!Trim(GetVarValue("QopImagePath")).empty()) return Transid + "\\" + ImgFldName + "," + id;
    return Transid + ImgFldName + "," + id;
}

void TSorvoEVAL::SQLReSave(const std::string& SQLText) {
    if (!qop || !qop->dbm || !qop->dbm->Connection || !OnLoadAndSave) return;
    Trace("   Executing SQlReSave Procedure");
    const WorkScope scope{work};
    OpenWork(SQLText);
    if (work->isempty() || !work->findfield("transid") || !work->findfield("recordid")) return;
    for (work->first(); !work->eof(); work->next()) {
        const std::string t = work->fieldbyname("transid").AsString();
        const std::string r = work->fieldbyname("recordid").AsString();
        const std::string err = OnLoadAndSave(t, r);
        if (!err.empty()) {
            Trace("    Error is resaving. Transid=" + t + " recordid=" + r);
            Trace("    " + err);
        }
    }
}

void TSorvoEVAL::OpenWork(const std::string& sql) {
    work = dbm().GetXDS(std::move(work));
    work->setbuffered(true);
    SetStatementText(*work, sql);
    ReplaceParams(*work);
    work->open();
}

TSorvoEVAL::WorkScope::~WorkScope() {
    if (!w) return;
    w->close();
    w.reset();
}

void TSorvoEVAL::FetchData(const std::string& FldName) {
    if (!fStoreData || !fStoreData->structdef) return;
    pFld f = fStoreData->structdef->GetField(FldName);
    if (!f || LowerCase(f->ModeofEntry) != "select" || f->FromList || !f->QSelect) return;
    f->QSelect->close();
    f->QSelect->setbuffered(true);
    f->QSelect->open();
}

std::string TSorvoEVAL::GetAllValues(const std::string& FName, const std::string& Quoted,
                                     const std::string& UniqueVal) {
    const std::string name = LowerCase(Trim(FName));
    const std::string quoted = LowerCase(Trim(Quoted)), unique = LowerCase(Trim(UniqueVal));
    NoteVarUsed(name);
    if (!fStoreData) return "";
    const bool q = quoted == "true" || quoted == "t";
    const bool u = unique == "true" || unique == "t";
    std::string result;
    std::vector<std::string> seen;
    for (const auto& r : fStoreData->FieldList) {
        if (r->RowNo < 0 || r->Value.empty() || LowerCase(Trim(r->FieldName)) != name) continue;
        const std::string item = q ? QuotedStr(r->Value) : r->Value;
        if (u) {
            if (std::find(seen.begin(), seen.end(), item) != seen.end()) continue;
            seen.push_back(item);
        }
        result += "," + item;
    }
    if (!result.empty()) {
        result = Trim(result);
        if (!result.empty() && result[0] == ',') result.erase(0, 1);
        if (q) gf().UsedQuotedStr = true;
    }
    return result;
}

std::string TSorvoEVAL::GetDependency(const std::string& PFieldName) {
    NoteVarUsed(PFieldName);
    if (!fStoreData || !fStoreData->structdef) return "";
    pFld f = fStoreData->structdef->GetField(PFieldName);
    if (!f) {
        Trace("   Invalid Fieldname.");
        return "";
    }
    Evaluate(f->cexp);
    const std::string used = Varsused().CommaText();
    std::string result;
    std::vector<std::string> seen;
    const std::string self = LowerCase(PFieldName);
    for (int n = 1;; ++n) {
        const std::string item = Trim(GetCommaItem(used, n));
        if (item.empty()) break;
        if (std::find(seen.begin(), seen.end(), item) != seen.end()) continue;
        seen.push_back(item);
        if (gf().IsSysVar(item) || LowerCase(item) == self) continue;
        result += (result.empty() ? "" : ",") + item;
    }
    return result;
}

std::string TSorvoEVAL::RandomNo() {
    const TDateTime now = Now();
    int y, m, d, h, mi, s, ms;
    DecodeDate(now, y, m, d);
    DecodeTime(now, h, mi, s, ms);
    TGeneralFunctions& g = gf();
    auto pad = [](long long number, int width) {
        std::string t = std::to_string(number);
        return t.size() < static_cast<size_t>(width) ? std::string(width - t.size(), '0') + t : t;
    };
    const std::string prefix = pad(g.SiteNo, g.LenMaxSiteNo) + std::to_string(y) + pad(m, 2) + pad(d, 2) +
                               pad(h, 2) + pad(mi, 2) + pad(s, 2);
    nownum = prefix == lastRandomNo ? nownum + 1 : 1;
    lastRandomNo = prefix;
    return prefix + pad(nownum, 4) + pad(g.SesCount, 4);
}

namespace {

// The parts of an empty word-processing package.
constexpr const char* kContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "</Types>";
constexpr const char* kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
constexpr const char* kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:body><w:p/></w:body></w:document>";

void WriteEmptyDocx(const std::string& path) {
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
    if (!z) throw Exception("Cannot create " + path);
    const std::pair<const char*, const char*> parts[] = {
        {"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRels}, {"word/document.xml", kDocument}};
    for (const auto& [name, text] : parts) {
        zip_source_t* src = zip_source_buffer(z, text, std::char_traits<char>::length(text), 0);
        if (!src || zip_file_add(z, name, src, ZIP_FL_OVERWRITE) < 0) {
            if (src) zip_source_free(src);
            zip_discard(z);
            throw Exception("Cannot create " + path);
        }
    }
    if (zip_close(z) != 0) {
        zip_discard(z);
        throw Exception("Cannot create " + path);
    }
}

}  // namespace

void TSorvoEVAL::CreateWordDoc(const std::string& FileName) {
    const std::string path = NativePath(FileName);
    if (!FileExists(path)) WriteEmptyDocx(path);
    ShellOpen(path, [this](const std::string& line) { Trace(line); });
}

namespace {

TDesignFastReportHandler& DesignFastReportHandler() {
    static TDesignFastReportHandler handler;
    return handler;
}

}  // namespace

void SetDesignFastReportHandler(TDesignFastReportHandler handler) {
    DesignFastReportHandler() = std::move(handler);
}

std::string TSorvoEVAL::DesignFastReport(const std::string& FormName, const std::string& SourceTemplate,
                                         const std::string& TargetTemplate) {
    Trace("Executing DesignFastReport.");
    auto resolve = [this](const std::string& argument) {
        return !argument.empty() && argument[0] == ':' ? GetVarValue(argument.substr(1)) : argument;
    };
    const std::string form = resolve(FormName), source = resolve(SourceTemplate),
                      target = resolve(TargetTemplate);
    try {
        const auto& handler = OnDesignFastReport ? OnDesignFastReport : DesignFastReportHandler();
        if (!handler) throw Exception("The report engine is not available.");
        handler(*this, form, source, target);
        Trace("DesignFastReport ends.");
        return target + " template created.";
    } catch (const Exception& x) {
        Trace(std::string("Error in DesignFastReport ") + x.what());
        return x.what();
    }
}

// ---------------------------------------------------------------------------------- callback wrappers

std::string TSorvoEVAL::WithTransaction(const std::string& Transid, double Recordid) {
    Trace("   Executing WithTransaction.");
    return OnLoadTrans ? OnLoadTrans(Transid, Recordid) : "";
}

std::string TSorvoEVAL::EndWith() {
    Trace("   Executing EndWith.");
    return OnEndTrans ? OnEndTrans() : "";
}

double TSorvoEVAL::GetSubTotal(const std::string& DetFldName, int ParentRowNo) {
    Trace("   Executing GetSubTotal function");
    NoteVarUsed(DetFldName);
    return OnGetSubTotal ? OnGetSubTotal(DetFldName, ParentRowNo) : 0;
}

std::string TSorvoEVAL::GetSubDelimitedStr(const std::string& DetFldName, const std::string& Delimiter,
                                           const std::string& Quoted, int ParentRowNo) {
    Trace("   Executing GetSubDelimitedStr function");
    NoteVarUsed(DetFldName);
    return OnGetSubDelimitedStr ? OnGetSubDelimitedStr(DetFldName, Delimiter, Quoted, ParentRowNo) : "";
}

namespace {

std::string RaiseOnText(const std::string& answer) {
    if (!answer.empty()) throw Exception(answer);
    return answer;
}

}  // namespace

std::string TSorvoEVAL::CreateIview(const std::string& ivName, const std::string& ivCap,
                                    const std::string& sqltext, const std::string& paramtext) {
    return OnCreateIview ? RaiseOnText(OnCreateIview(ivName, ivCap, sqltext, paramtext)) : "";
}

std::string TSorvoEVAL::SaveIview(const std::string& ivname, const std::string& defaultPage) {
    return OnSaveIview ? RaiseOnText(OnSaveIview(ivname, defaultPage)) : "";
}

std::string TSorvoEVAL::DeleteIview(const std::string& ivName) {
    return OnDeleteIview ? RaiseOnText(OnDeleteIview(ivName)) : "";
}
