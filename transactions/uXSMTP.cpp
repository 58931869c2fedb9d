#include "transactions/uXSMTP.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/Zip.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> Addresses(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string a =
            Trim(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!a.empty()) out.push_back(a);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// Whether path lies inside folder (both compared in their absolute file-system form).
bool IsBelow(const std::string& path, const std::string& folder) {
    if (folder.empty()) return false;
    std::string base = ExpandFileName(NativePath(folder));
    if (base.empty() || base.back() != '/') base += '/';
    return StartsWith(ExpandFileName(NativePath(path)), base);
}

std::string LowerFn(TGeneralFunctions& g) {
    return g.SQLLower.empty() ? std::string("lower") : g.SQLLower;
}

}  // namespace

void ApplySmtpEnvironment(TSmtpSettings& settings) {
    settings.CAFile = Env("QO_SMTP_CA_FILE");
    const std::string mode = LowerCase(Trim(Env("QO_SMTP_TLS_MODE")));
    if (mode == "implicit")
        settings.Tls = TSmtpTls::Implicit;
    else if (mode == "starttls")
        settings.Tls = TSmtpTls::StartTls;
    else if (mode == "none")
        settings.Tls = TSmtpTls::None;
    else
        settings.Tls = TSmtpTls::ByPort;
}

bool PasswordRefusedWithoutTls(const TSmtpSettings& settings) {
    const TSmtpTls tls = settings.Tls == TSmtpTls::ByPort ? SmtpTlsForPort(settings.Port) : settings.Tls;
    if (tls != TSmtpTls::None) return false;
    const std::string v = LowerCase(Trim(Env("QO_SMTP_ALLOW_PLAIN_AUTH")));
    return v != "1" && v != "true";
}

std::vector<std::string> AttachmentItems(const std::string& list) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= list.size()) {
        const size_t semi = list.find(';', start);
        const std::string item =
            Trim(list.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (item.empty()) break;
        items.push_back(item);
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    return items;
}

TXSMTP::TXSMTP() = default;

TXSMTP::~TXSMTP() {
    try {
        DeleteTempFiles();
        if (!workDir_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(NativePath(workDir_), ec);
        }
    } catch (...) {
        // nothing to report from a destructor; the files stay
    }
}

TGeneralFunctions& TXSMTP::G() const {
    return *Qopro->dbm->gf;
}

void TXSMTP::Trace(const std::string& s) const {
    if (!Qopro) return;
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TXSMTP::Log(const std::string& routine, const std::string& message) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uXSMTP\\" + routine + " - " + message);
}

std::string TXSMTP::ReadNode(const std::string& name, bool required, bool* present) const {
    const TXMLNode n = xn.FindNode(name);
    if (present) *present = !n.IsNull();
    if (n.IsNull()) {
        if (required) throw Exception("List index out of bounds (-1)");
        return "";
    }
    return n.Text();
}

std::string TXSMTP::WorkDir() {
    if (workDir_.empty()) {
        static std::atomic<int> counter{0};
        workDir_ = PathName + "Temp\\mail-" + IntToStr(::getpid()) + "-" + IntToStr(counter++) + "\\";
        ForceDirectories(workDir_);
    }
    return workDir_;
}

std::string TXSMTP::SafeName(const std::string& name) const {
    // A generated file is written below the start folder under this name.
    (void)ConfinedPath(NativePath(PathName), name);
    return name;
}

// ---- the mail node and delivery

std::string TXSMTP::SendMail(const TXMLNode& xmls) {
    FileList.Clear();
    sl.Clear();
    directAttachments_.clear();
    listFromReference_ = false;
    std::string result;
    LoadIviewHeadings();
    const std::string start = G().StartPath;
    PathName = !Trim(start).empty() && Trim(start).back() == '\\' ? start : start + "\\";
    if (Parser) QopAttPath = Parser->GetVarValue("QopAttachmentPath");
    xn = xmls;
    Compress = SameText(ReadNode("ChkCompress", false), "true");
    attachrenamelist = ReadNode("attachrenamelist", false);
    if (SameText(ReadNode("msoutlook", true), "true")) {
        Trace("Sending mail through Outlook");
        IsEmailClient = true;
        // There is no desktop mail client to drive here: the mail is not sent.
        Log("SendMailByClient", "MS Outlook not installed...");
        throw Exception("MS Outlook not installed...");
    }
    Trace("Sending mail through SMTP");
    IsEmailClient = false;
    ZantroMailClent();
    Trace(result);
    return result;
}

void TXSMTP::LoadIviewHeadings() {
    if (!OnLoadIviewHeadings) return;
    OnLoadIviewHeadings(x__headtext1, x__headtext2, x__headtext3, StructCaption);
    Heading1 = x__headtext1;
    Heading2 = x__headtext2;
    Heading3 = x__headtext3;
}

void TXSMTP::ZantroMailClent() {
    Trace("ZantroMailClent function strats");
    message_ = TMailMessage();
    const std::string error = GetMessageData();
    message_ = TMailMessage();
    if (!error.empty()) throw Exception(error);
    Trace("ZantroMailClent function ends");
}

void TXSMTP::ClearMessageParts() {
    message_.Attachments.clear();
}

std::string TXSMTP::GetMessageData() {
    Trace("GetMessageData function starts");
    if (ReadNode("mailto", true).empty()) {
        Trace("To address can't be empty");
        return "To address can't be empty";
    }
    const TXMLNode b = xn.FindNode("body");
    if (!b.IsNull()) {
        for (const TXMLNode& c : b.ChildNodes()) sl.Add(c.NodeType() == ntElement ? c.Text() : c.NodeValue());
        body = sl.Text();
    }
    message_.Body = sl.Text();
    ClearMessageParts();
    mailto = Trim(ReadNode("mailto", true));
    cc = Trim(ReadNode("cc", true));
    bcc = Trim(ReadNode("bcc", false));
    subject = Trim(ReadNode("subject", true));
    bool hasEd = false, hasAttach = false;
    const std::string ed = ReadNode("edAttach", false, &hasEd);
    const std::string at = ReadNode("attach", false, &hasAttach);
    attach = Trim(hasEd ? ed : hasAttach ? at : std::string());
    if (Parser && !attach.empty()) LoadAttachmentList(CurRowno);
    if (Send_Mail == "smtp")
        for (int i = 0; i < FileList.Count(); ++i) message_.Attachments.push_back(FileList[i]);
    const bool plain = !StartsWith(mailto, ":") && !StartsWith(cc, ":") && !StartsWith(bcc, ":") &&
                       subject.find(':') == std::string::npos && attach.find(':') == std::string::npos &&
                       body.find(':') == std::string::npos;
    const bool form = StructType == "tstruct";
    if (plain) {
        int row = 0;
        if (!form) {
            const std::vector<std::string> items = AttachmentItems(attach);
            row = !items.empty() && !IsFileInList(items.front()) && !StartsWith(items.front(), "*")
                      ? 1
                      : CurRowno;
        }
        AddAttachments(row);
        AssignPlainData();
        ConnectSMTP();
    } else {
        AddAttachments(form ? 0 : CurRowno);
        AssignData();
        if (!form) ClearMessageParts();
    }
    Trace("GetMessageData function ends");
    return "";
}

void TXSMTP::AssignPlainData() {
    Trace("Assigning data to MailMessage");
    message_.From = G().MailFrom;
    message_.To = Addresses(mailto);
    message_.Cc = Addresses(cc);
    message_.Bcc = Addresses(bcc);
    message_.Subject = subject;
    message_.Body = sl.Text();
    if (!fromworkflow) SetPlainBody(sl);
}

void TXSMTP::SetPlainBody(const TStringList& lines) {
    message_.Body = lines.Text();
    message_.BodyIsHtml = false;
}

void TXSMTP::AssignData() {
    Trace("AssignData function strats");
    message_.From = G().MailFrom;
    message_.To = Addresses(StartsWith(mailto, ":") ? Trim(ResolvePlaceholders(mailto)) : mailto);
    message_.Cc = Addresses(StartsWith(cc, ":") ? ResolvePlaceholders(cc) : cc);
    message_.Bcc = Addresses(StartsWith(bcc, ":") ? ResolvePlaceholders(bcc) : bcc);
    message_.Subject = subject.find(':') != std::string::npos ? ResolvePlaceholders(subject) : subject;
    sbody.Clear();
    for (int i = 0; i < sl.Count(); ++i)
        sbody.Add(sl[i].find(':') != std::string::npos ? ResolvePlaceholders(sl[i]) : sl[i]);
    if (!fromworkflow) {
        SetPlainBody(sbody);
    } else {
        std::string text = sbody.Text();
        if (text.find("<html>") == std::string::npos) text = StringReplace(text, "\n", "<br>", rfReplaceAll);
        message_.Body =
            (mlstlst ? mlstlst->Text() : std::string()) + text + (mlenlst ? mlenlst->Text() : std::string());
        message_.BodyIsHtml = true;
    }
    ConnectSMTP();
    Trace("AssignData function ends");
}

std::string TXSMTP::ResolvePlaceholders(const std::string& text) {
    std::string result;
    std::string rest = text;
    for (size_t p = rest.find(':'); p != std::string::npos; p = rest.find(':')) {
        size_t end = rest.find_first_of(" \n", p + 1);
        if (end == std::string::npos) end = rest.size();
        const std::string name = rest.substr(p + 1, end - p - 1);
        std::string value = Parser ? Parser->GetVarValue(name) : std::string();
        const std::string type = Parser ? Parser->LastVarType() : std::string();
        if (type.empty()) {
            result += rest.substr(0, p + 1);
            rest.erase(0, p + 1);
            continue;
        }
        if (type == "n" && FormatNumber) value = FormatNumber(name, value);
        result += rest.substr(0, p) + value;
        rest.erase(0, end);
    }
    return result + rest;
}

void TXSMTP::ConnectSMTP() {
    const std::string transparent =
        LowerCase(Parser ? Parser->GetVarValue("transparent_mailauth") : std::string());
    Trace("ConnectSMTP function strats");
    Trace("transparent_mailauth:" + transparent);
    TGeneralFunctions& g = G();
    const std::string fromId = Parser ? Trim(Parser->GetVarValue("Qop_FromMailId")) : std::string();
    message_.From = !fromId.empty() ? fromId : g.MailFrom;
    DoAttachments();
    TSmtpSettings settings;
    settings.Host = g.MailHost;
    settings.Port = g.MailPort.empty() ? "25" : IntToStr(StrToInt(g.MailPort));
    ApplySmtpEnvironment(settings);
    settings.TimeoutMs = 30000;
    Trace("Connecting to SMTP");
    Trace("Host=" + settings.Host + " port=" + settings.Port + " user=" + g.MailUserId);
    const bool authenticate = !g.MailUserId.empty() && !g.MailPassword.empty() && transparent != "true";
    std::string error;
    if (authenticate) {
        if (PasswordRefusedWithoutTls(settings)) {
            // The password would cross the network in the clear.
            Log("ConnectSMTP", "The SMTP password is not sent over a channel without TLS");
            error = "SMTP authentication failed";
        }
        settings.User = g.MailUserId;
        settings.Password = g.MailPassword;
    }
    if (error.empty()) {
        Trace("  About to send mail");
        for (const std::string& f : directAttachments_) message_.Attachments.push_back(f);
        try {
            platform::SendMail(settings, message_);
            DeleteTempFiles();
            FileList.Clear();
            Trace("  After send mail");
        } catch (const ESmtpError& e) {
            if (e.Kind() == TSmtpFailure::Authentication) {
                Log("ConnectSMTP", std::string("SMTP authentication failed: ") + e.what());
                error = "SMTP authentication failed";
            } else if (e.Kind() == TSmtpFailure::Rejected) {
                error = e.what();
            } else {
                throw;
            }
        }
    }
    if (!error.empty()) throw Exception(error);
    Trace("ConnectSMTP function ends");
}

// ---- the attachment catalogue

void TXSMTP::AddEntry(const std::string& code) {
    Attachxml.DocumentElement().AddChild("f").SetText(code);
    DelimFiles += ";" + code;
}

bool TXSMTP::IsFileInList(const std::string& item) {
    Trace("Is file in the list");
    const std::string key = LowerCase(ChangeFileExt(item, ""));
    if (Attachxml.IsEmpty()) return false;
    for (const TXMLNode& e : Attachxml.DocumentElement().ChildElements()) {
        const std::string text = e.Text();
        Trace(text);
        if (LowerCase(ChangeFileExt(text, "")) == key) return true;
    }
    return false;
}

bool TXSMTP::CheckAttachFiles() {
    Trace("Checking Attach files");
    const std::string form = StructType == "iview" ? AssTStruct : StructName;
    try {
        const TXMLDocument doc = Qopro->GetStructure("tstructs", form, "", "");
        if (doc.IsEmpty()) return false;
        const std::vector<TXMLNode> children = doc.DocumentElement().ChildElements();
        if (children.empty()) return false;
        const TXMLNode attachment = children.front().FindNode(formcode::kStructAttachment);
        return !attachment.IsNull() && SameText(Trim(attachment.Text()), "true");
    } catch (const std::exception& e) {
        Trace(std::string("Checking Attach files : ") + e.what());
        return false;
    }
}

void TXSMTP::AddPrintFormList(const std::string& sname, const std::string& pattern) {
    Trace("Getting PrintForms List");
    TGeneralFunctions& g = G();
    const std::string L = LowerFn(g);
    std::string sql = "select caption,name,printdoctype from prints where " + L +
                      "(sname) = " + QuotedStr(LowerCase(sname)) + " and blobno=1";
    if (!pattern.empty()) sql += " and " + L + "(name) like " + QuotedStr(LowerCase(pattern));
    std::unique_ptr<TXDS> q(Qopro->dbm->GetXDS(nullptr));
    q->SetSqlText(sql + " order by caption");
    q->open();
    for (; !q->eof(); q->next()) AddEntry("w__" + LowerCase(q->fieldbyname("name").AsString()));
    q->close();
}

void TXSMTP::AddPdfList(const std::string& form, const std::string& pattern) {
    Trace("Getting PDFs List");
    const std::string L = LowerFn(G());
    std::string sql =
        "select caption,name from pdfprops where " + L + "(transid) = " + QuotedStr(LowerCase(form));
    if (!pattern.empty()) sql += " and " + L + "(name) like " + QuotedStr(LowerCase(pattern));
    std::unique_ptr<TXDS> q(Qopro->dbm->GetXDS(nullptr));
    q->SetSqlText(sql + " order by caption");
    q->open();
    for (; !q->eof(); q->next()) AddEntry("p__" + LowerCase(q->fieldbyname("name").AsString()));
    q->close();
}

void TXSMTP::AddReportList(const std::string& form, const std::string& pattern,
                           const std::string& extension) {
    Trace("Getting FastReports List");
    if (!Qopro->TableFound("qofastlink")) {
        Trace("Qofastlinktable not found");
        Trace("Getting FastReports List");
        return;
    }
    const std::string L = LowerFn(G());
    std::string sql = "select caption,output from qofastlink where " + L + "(transid) = " + L + "(:transid)";
    if (!pattern.empty()) sql += " and " + L + "(caption) like " + QuotedStr(LowerCase(pattern));
    if (!extension.empty()) sql += " and " + L + "(output) = " + QuotedStr(LowerCase(extension));
    std::unique_ptr<TXDS> q(Qopro->dbm->GetXDS(nullptr));
    q->SetSqlText(sql + " order by caption");
    q->parambyname("transid").SetAsString(LowerCase(form));
    q->open();
    for (; !q->eof(); q->next()) {
        const std::string caption =
            q->fieldbyname("caption").AsString();  // each read reuses the field's buffer
        AddEntry("f__" + LowerCase(caption + "." + q->fieldbyname("output").AsString()));
    }
    q->close();
}

void TXSMTP::AddAttachmentList(int row, const std::string& pattern) {
    Trace("AddAttachmentList function strats");
    std::string form = StructName;
    if (StructType == "iview") {
        if (AssTStruct.empty()) return;
        form = AssTStruct;
        RecId = StringReplace(GetIviewRowRecordId(row), ",", "", rfReplaceAll);
    }
    Trace("Getting AttachmentList");
    if (QopAttPath.empty()) {
        const std::string table = form + "Attach";
        qosql::CheckIdentifier(table);
        const std::string L = LowerFn(G());
        std::string sql = "select filename from " + table +
                          " where blobno=1 and recordid = " + FloatToStr(StrToFloat(Trim(RecId)));
        if (!pattern.empty()) sql += " and " + L + "(filename) like " + QuotedStr(LowerCase(pattern));
        std::unique_ptr<TXDS> q(Qopro->dbm->GetXDS(nullptr));
        q->SetSqlText(sql);
        q->open();
        for (; !q->eof(); q->next()) AddEntry("a__" + LowerCase(q->fieldbyname("filename").AsString()));
        q->close();
    } else {
        AddFolderAttachments(form);
    }
    Trace("AddAttachmentList function ends");
}

void TXSMTP::AddFolderAttachments(const std::string& form) {
    const std::string folder = IncludeTrailingPathDelimiter(QopAttPath) + form + "\\";
    const std::string prefix = Trim(RecId) + "-";
    for (const std::string& name : ListFiles(NativePath(folder), prefix + "*"))
        AddEntry("a__" + name.substr(prefix.size()));
}

void TXSMTP::AddFolderFiles(const std::string& folder) {
    const std::string dir = folder + "\\";
    Trace("Attachment Folder Name : " + dir);
    for (const std::string& path : GetFiles(NativePath(dir))) {
        if (FileList.IndexOf(path) >= 0) continue;
        FileList.Add(path);
        Trace("Attaching file name : " + path);
        DelFileList.Add(path);
    }
}

void TXSMTP::AddImageItem(const std::string& item) {
    Trace("Load Attachements i__filename / r__filename starts");
    if (OnGetImagesForAttachment) {
        const std::string lower = LowerCase(item);
        const std::string path = OnGetImagesForAttachment(StartsWith(lower, "i__") ? item : "",
                                                          StartsWith(lower, "r__") ? item : "");
        if (!path.empty() && ExtractFileExt(path).empty() && !Compress) {
            AddFolderFiles(path);
        } else if (!path.empty() && FileList.IndexOf(path) < 0) {
            FileList.Add(path);
            DelFileList.Add(path);
        }
    }
    Trace("Load Attachements i__filename / r__filename ends");
}

void TXSMTP::LoadAttachmentList(int rowno) {
    Trace("LoadAttachmentList function strats");
    if (!LoadAttach) {
        DelimFiles.clear();
        Attachxml = TXMLDocument::FromXML("<root></root>");
    }
    const bool iview = StructType == "iview";
    if (!iview || !AssTStruct.empty()) {
        Trace("Attachments " + LowerCase(attach));
        ChkAttach = CheckAttachFiles();
        const std::string form = iview ? AssTStruct : StructName;
        const std::vector<std::string> items = AttachmentItems(attach);
        if (!attach.empty() && (attach == "*.*" || attach.find('*') == std::string::npos)) {
            if (!LoadAttach) {
                Trace("Preparing Attachment xml for" + form);
                AddPrintFormList("t" + form, "");
                AddPdfList(form, "");
                AddReportList(form, "", "");
                if (ChkAttach) AddAttachmentList(rowno, "");
            }
            if (!iview && AttachImg) {
                for (const std::string& item : items) {
                    const std::string lower = LowerCase(item);
                    if (StartsWith(lower, "i__") || StartsWith(lower, "r__")) {
                        AddImageItem(item);
                    } else if (item == "*.*") {
                        Trace("Load Attachements *.* starts");
                        if (OnGetImagesForAttachment) {
                            const std::string path = OnGetImagesForAttachment("i__*.*", "r__*.*");
                            if (!path.empty() && ExtractFileExt(path).empty() && !Compress)
                                AddFolderFiles(path);
                            else if (!path.empty() && FileList.IndexOf(path) < 0)
                                FileList.Add(path), DelFileList.Add(path);
                        }
                        Trace("Load Attachements *.* ends");
                    }
                }
            }
        } else if (!attach.empty()) {
            for (const std::string& raw : items) {
                const std::string item = LowerCase(raw);
                const std::string code = item.substr(0, 3);
                const std::string name = item.substr(std::min<size_t>(3, item.size()), 200);
                std::string pattern, ext;
                if (StartsWith(item, "*")) {
                    pattern = StringReplace(item, "*", "%", rfReplaceAll);
                } else {
                    pattern = Trim(name);
                    if (StartsWith(pattern, "*") && (code == "w__" || code == "p__")) {
                        pattern.clear();
                    } else if (StartsWith(pattern, "*") && code == "f__") {
                        pattern.clear();
                        ext = ExtractFileExt(item);
                        ext = ext == ".*" || ext.empty() ? "" : ext.substr(1);
                    } else {
                        if (code == "f__") {
                            ext = ExtractFileExt(pattern);
                            if (ext.empty())
                                ext = Qopro->GetFastReportFileExt(form, pattern);
                            else
                                pattern = ChangeFileExt(pattern, "");
                            ext = ext == ".*" || ext.empty() ? "" : (ext[0] == '.' ? ext.substr(1) : ext);
                        }
                        pattern = StringReplace(pattern, "*", "%", rfReplaceAll);
                    }
                }
                if (code == "w__") {
                    if (!LoadAttach) AddPrintFormList("t" + form, pattern);
                } else if (code == "p__") {
                    if (!LoadAttach) AddPdfList(form, pattern);
                } else if (code == "f__") {
                    if (!LoadAttach) AddReportList(form, pattern, ext);
                } else if (code == "a__") {
                    if (!LoadAttach && ChkAttach) AddAttachmentList(rowno, pattern);
                } else if (code == "i__" || code == "r__") {
                    Trace("Load Attachements i__ / r__ starts");
                    if (!iview) AddImageItem(raw);
                    Trace("Load Attachements i__ / r__ ends");
                } else if (!LoadAttach) {
                    AddPrintFormList("t" + form, pattern);
                    AddPdfList(form, pattern);
                    if (ChkAttach) AddAttachmentList(rowno, pattern);
                }
            }
        }
    }
    if (StartsWith(DelimFiles, ";")) DelimFiles.erase(0, 1);
    Trace("LoadAttachmentList function strats");
}

// ---- collecting the files

void TXSMTP::Collect(const std::string& file, bool generated) {
    if (FileList.IndexOf(file) < 0) FileList.Add(file);
    if (generated) DelFileList.Add(file);
}

void TXSMTP::CheckPlainFile(const std::string& path) const {
    // A path that came out of a field's value may only name files of the start folder or the
    // attachment folder.
    if (listFromReference_ && !IsBelow(path, PathName) && !IsBelow(path, QopAttPath))
        throw Exception("Cannot attach '" + path + "': it lies outside the application's folders");
    if (!FileExists(path)) throw Exception("Cannot find file " + path);
}

void TXSMTP::PrepareAttachFile(const std::string& name, const std::string& form,
                               const std::string& recordIds) {
    Trace("Preparing Attach file " + name);
    std::string target;
    if (QopAttPath.empty()) {
        target = Qopro->ViewAttachment(form + "attach", recordIds, name);
    } else {
        if (!IsBareName(name)) throw Exception("'" + name + "' is not a valid attachment name");
        const std::string source =
            IncludeTrailingPathDelimiter(QopAttPath) + form + "\\" + Trim(recordIds) + "-" + name;
        target = PathName + name;
        if (!CopyFile(source, target, true)) throw Exception("Cannot find file " + source);
    }
    Collect(target, true);
}

void TXSMTP::GenerateItem(const std::string& item, int row, bool iview) {
    const std::string code = LowerCase(item.substr(0, 3));
    const std::string name = SafeName(LowerCase(item.substr(3)));
    const std::string form = iview ? AssTStruct : StructName;
    const std::string ids = iview ? StringReplace(GetIviewRowRecordId(row), ",", "", rfReplaceAll) : RecId;
    const double recId = StrToFloatDef(Trim(RecId), 0);
    if (code == "a__") {
        PrepareAttachFile(name, form, ids);
    } else if (code == "p__") {
        Trace("Generating PDF " + name);
        const std::string target = PathName + "PDF\\" + name;
        ForceDirectories(PathName + "PDF");
        if (OnPrintPDF)
            OnPrintPDF(name, target);
        else if (OnPrintPDFhux)
            OnPrintPDFhux(recId, name, target);
        else
            return;
        Trace("Attaching PDF " + target);
        Collect(target, true);
    } else if (code == "f__") {
        std::string ext = ExtractFileExt(name);
        const std::string base = ext.empty() ? name : ChangeFileExt(name, "");
        if (ext.empty()) ext = Qopro->GetFastReportFileExt(form, base);
        if (!ext.empty() && ext[0] != '.') ext = "." + ext;
        const std::string withRecId = LowerCase(Parser ? Parser->GetVarValue("qop_fastreportwithrecid") : "");
        const std::string prefix = withRecId == "t" || withRecId == "true" ? Trim(RecId) + "-" : "";
        std::string folder, file;
        if (OnPrintPDF) {
            folder = PathName + "FastAttachments\\";
            ForceDirectories(folder);
            Trace((iview ? "Generating Fastreports " : "Generating fast report ") + base);
            OnPrintPDF(base, folder + base);
            file = folder + prefix + base + ext;
        } else if (OnPrintPDFhux) {
            folder = PathName + "PDF\\";
            ForceDirectories(folder);
            Trace((iview ? "Generating Fastreports " : "Generating fast report ") + base);
            OnPrintPDFhux(recId, base, iview ? folder + base : PathName + base);
            file = folder + prefix + base + ".pdf";
        } else {
            return;
        }
        Trace((iview ? "Attaching Fastreports " : "Attaching Fastreport ") + folder + base);
        Collect(file, true);
        DelFileList.Add(folder + base + ".fr3");
    } else {
        Trace("Generating Print Document " + name);
        const std::string file = PathName + name;
        if (iview) {
            if (!OnPrintDocForMail) return;
            TStringList list;
            list.Add(AssTStruct);
            list.Add(ids);
            list.Add(name);
            list.Add(file);
            OnPrintDocForMail(false, row, list);
        } else {
            if (!OnPrintDocForm) return;
            OnPrintDocForm(false, "R", name, file);
        }
        Trace("Attaching Print Document " + file);
        Collect(file, true);
    }
}

void TXSMTP::AddAttachments(int row) {
    Trace("Submitting attachments");
    if (attach.empty()) return;
    std::string list = attach;
    if (StartsWith(list, ":")) {
        list = Trim(ResolvePlaceholders(list));
        listFromReference_ = true;
    } else {
        list = Trim(list);
    }
    if (list.find('*') != std::string::npos) {
        for (const std::string& item : AttachmentItems(list)) {
            const std::string lower = LowerCase(item);
            bool code = false;
            for (const char* c : {"*", "a__", "w__", "p__", "f__"})
                if (lower.find(c) != std::string::npos) code = true;
            if (!code) DelimFiles += ";" + item;
        }
        list = DelimFiles;
    }
    if (StartsWith(list, ";")) list.erase(0, 1);
    const std::vector<std::string> items = AttachmentItems(list);
    if (StructType == "tstruct") {
        for (const std::string& item : items) {
            const std::string lower = LowerCase(item);
            if (IsFileInList(item)) {
                GenerateItem(item, row, false);
            } else if (StartsWith(lower, "i__") || StartsWith(lower, "r__")) {
                continue;
            } else {
                Trace("Attaching file " + item);
                try {
                    CheckPlainFile(item);
                } catch (const Exception& e) {
                    rStr = e.what();
                    throw;
                }
                FileList.Add(item);
            }
        }
    } else if (StartsWith(list, ">")) {
        const std::vector<std::string> parts = AttachmentItems(list.substr(1));
        if (parts.size() >= 3 && OnPrintDocForMail) {
            for (size_t i = 2; i < parts.size(); ++i) {
                const std::string name = SafeName(parts[i]);
                TStringList docs;
                docs.Add(parts[0]);
                docs.Add(parts[1]);
                docs.Add(name);
                docs.Add(PathName + name);
                Trace("Generating Print Document " + name);
                OnPrintDocForMail(false, row, docs);
                Trace("Attaching Print Document " + PathName + name);
                Collect(PathName + name, true);
            }
        }
    } else {
        for (const std::string& item : items) {
            if (SameText(item, "IVIEW AS HTML")) {
                AttachIviewAsHtml();
            } else if (SameText(item, "IVIEW AS WORDDOC")) {
                AttachIviewAsWord();
            } else if (IsFileInList(item)) {
                GenerateItem(item, row, true);
            } else {
                Trace("Attaching File " + item);
                CheckPlainFile(item);
                directAttachments_.push_back(Compress ? ZipFile(item, -100) : item);
            }
        }
    }
    Trace("All files attached");
}

std::string TXSMTP::GetIviewRowRecordId(int row) {
    std::string value;
    if (!AssPTable.empty() && ColNames && ColNames->IndexOf(AssPTable + "id") >= 0)
        value = GetGridValue(AssPTable + "id", row);
    else
        value = GetGridValue("recordid", row);
    if (value.empty()) {
        rStr = "Recordid column is not found";
        throw Exception(rStr);
    }
    return value;
}

std::string TXSMTP::GetGridValue(const std::string& column, int row) {
    if (!ColNames || !sg) return "";
    const int pos = ColNames->IndexOf(column);
    if (pos < 0 || pos + 1 >= sg->ColCount() || row < 0 || row >= sg->RowCount()) return "";
    return Trim(sg->Cell(pos + 1, row));
}

void TXSMTP::AttachIviewAsHtml() {
    Trace("Generating HTML file");
    if (!OnWriteIviewHtml) throw Exception("IVIEW AS HTML is not available");
    const std::string file = PathName + SafeName(StructName) + ".htm";
    OnWriteIviewHtml(file);
    Collect(file, true);
}

namespace {

// Set once at start-up, before any mail is sent.
TIviewWordWriter& IviewWordWriter() {
    static TIviewWordWriter writer;
    return writer;
}

}  // namespace

void SetIviewWordWriter(TIviewWordWriter writer) {
    IviewWordWriter() = std::move(writer);
}

void TXSMTP::AttachIviewAsWord() {
    Trace("Generating Word File");
    if (!OnWriteIviewWord && !IviewWordWriter()) throw Exception("IVIEW AS WORDDOC is not available");
    const std::string file = PathName + SafeName(StructName);
    if (OnWriteIviewWord)
        OnWriteIviewWord(file);
    else
        IviewWordWriter()(*this, file);
    Collect(file + ".doc", true);
}

int64_t TXSMTP::GetFileSize(const std::string& path) {
    return FileSize(path);
}

// ---- renaming, compressing, attaching

void TXSMTP::DoAttachments() {
    Trace("Executing DoAttachments...");
    const std::vector<std::string> names = [&] {
        std::vector<std::string> out;
        size_t start = 0;
        while (!attachrenamelist.empty() && start <= attachrenamelist.size()) {
            const size_t semi = attachrenamelist.find(';', start);
            out.push_back(Trim(attachrenamelist.substr(
                start, semi == std::string::npos ? std::string::npos : semi - start)));
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
        return out;
    }();
    try {
        for (int i = 0; i < FileList.Count(); ++i) {
            std::string entry = FileList[i];
            std::string newName = i < static_cast<int>(names.size()) ? names[static_cast<size_t>(i)] : "";
            if (StartsWith(newName, ":") && Parser) newName = Trim(Parser->GetVarValue(newName.substr(1)));
            if (!newName.empty()) {
                if (!IsBareName(newName)) throw Exception("'" + newName + "' is not a valid file name");
                if (ExtractFileExt(newName).empty()) newName += ExtractFileExt(entry);
                const int own = DelFileList.IndexOf(entry);
                std::string target;
                if (own >= 0) {
                    // A file of our own is renamed where it lies.
                    target = ExtractFilePath(entry) + newName;
                    if (!RenameFile(entry, target)) {
                        Trace("Failed to rename the file from " + ExtractFileName(entry) + " to " + target);
                        throw Exception("Cannot rename " + ExtractFileName(entry) + " to " + newName);
                    }
                    DelFileList.SetStrings(own, target);
                } else {
                    // The caller's file stays as it is: a renamed copy goes out.
                    target = WorkDir() + newName;
                    if (!CopyFile(entry, target, true)) throw Exception("Cannot find file " + entry);
                    DelFileList.Add(target);
                }
                FileList.SetStrings(i, target);
                entry = target;
            }
            const std::string ext = LowerCase(ExtractFileExt(entry));
            if (Compress ||
                (StructType == "iview" && (ext == ".htm" || ext == ".html") && GetFileSize(entry) > 525000))
                entry = ZipFile(entry, i);
            if (!entry.empty()) message_.Attachments.push_back(entry);
        }
    } catch (const std::exception& e) {
        Trace(std::string("DoAttachments : ") + e.what());
        throw;
    }
}

std::string TXSMTP::ZipFile(const std::string& path, int index) {
    Trace("ZipFile function strats");
    const std::string ext = LowerCase(ExtractFileExt(path));
    std::string archive;
    bool made = false;
    // A path without extension is a folder, unless it names a file (a print document, for one).
    if (ext.empty() && DirectoryExists(NativePath(path))) {
        std::string folder = path;
        while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
        const std::vector<std::string> files = ListFiles(NativePath(folder));
        if (!files.empty()) {
            const std::string name = ExtractFileName(folder);
            Trace(name + "  folder compressing .....");
            std::vector<std::pair<std::string, std::string>> entries;
            for (const std::string& f : files) entries.emplace_back(name + "/" + f, folder + "\\" + f);
            archive = WorkDir() + name + ".zip";
            WriteZipArchive(archive, entries);
            made = true;
            Trace(name + "  DIRECTORY was compressed SuccessFully.");
        }
    } else if (ext == ".zip" || ext == ".rar") {
        archive = path;
    } else {
        const std::string base = ChangeFileExt(ExtractFileName(path), "");
        if (!FileExists(NativePath(path))) throw Exception("Cannot find file " + path);
        archive = WorkDir() + base + ".zip";
        WriteZipArchive(archive, {{ExtractFileName(path), path}});
        made = true;
        Trace("\"" + base + "\"" + ExtractFileExt(path) + "  file was compressed SuccessFully.");
    }
    if (index == -100) {
        if (made) DelFileList.Add(archive);
    } else if (index >= 0) {
        FileList.SetStrings(index, archive);
        if (made && !archive.empty()) DelFileList.Add(archive);
    }
    Trace("ZipFile function ends");
    return archive;
}

void TXSMTP::DeleteTempFiles() {
    for (int i = 0; i < DelFileList.Count(); ++i) {
        const std::string& f = DelFileList[i];
        // Only what the sender made or a hook wrote below the start folder goes.
        if (IsBelow(f, PathName) || IsBelow(f, workDir_)) DeleteFile(f);
    }
}
