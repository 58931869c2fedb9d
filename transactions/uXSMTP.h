#pragma once
// The mail sender: sends one mail that an XML mail node describes (mailto, cc, bcc, subject, body lines,
// the attachment list, compression and renaming), through the platform's SMTP layer. Attachment codes
// name the form's print forms (w__), PDF formats (p__), report templates (f__), stored attachments
// (a__) and images (i__, r__), produced by the caller's print hooks; iview mails can carry the iview
// itself. Generated files are written under the start folder and removed after the send.
//
// SMTP settings beyond the session's mail settings come from the environment: QO_SMTP_TLS_MODE
// ("implicit", "starttls" or "none"; unset, the port decides: 465 implicit TLS, 587 STARTTLS, any other
// port none), QO_SMTP_CA_FILE (trusted certificates, PEM) and QO_SMTP_ALLOW_PLAIN_AUTH ("1" or "true":
// a password may go over a channel without TLS; by default such a send fails).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Grid.h"
#include "platform/Mail.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TSorvoEVAL;
class TGeneralFunctions;

using TOnPrintDocForm = std::function<void(bool PrintMode, const std::string& PrintType,
                                           const std::string& FormName, const std::string& FileName)>;
using TOnPrintDocForMail = std::function<void(bool PrintMode, int Row, platform::TStringList& doclist)>;
using TOnPrintPDF = std::function<void(const std::string& FormName, const std::string& FileName)>;
using TOnPrintPDFhux =
    std::function<std::string(double Recordid, const std::string& FormName, const std::string& FileName)>;
using TOnGetImagesForAttachment =
    std::function<std::string(const std::string& AttachedImgs, const std::string& RefferedImgs)>;
using TFormatNumber = std::function<std::string(const std::string& varname, const std::string& varvalue)>;
// The iview's headings and caption, for iview mails.
using TOnLoadIviewHeadings =
    std::function<void(std::string& head1, std::string& head2, std::string& head3, std::string& caption)>;
// Writes the iview's rows into the file (HTML, or a Word document).
using TOnWriteIviewFile = std::function<void(const std::string& FileName)>;

class TXSMTP;
// Writes an iview mail's grid as a Word document: FileName without extension, the file written is
// FileName + ".doc". The process-wide writer serves every mail whose OnWriteIviewWord is unset; it is set
// once at start-up by the print dispatcher's installation (empty: "IVIEW AS WORDDOC" is not available).
using TIviewWordWriter = std::function<void(TXSMTP& mail, const std::string& FileName)>;
void SetIviewWordWriter(TIviewWordWriter writer);

class TXSMTP {
public:
    TXSMTP();
    ~TXSMTP();
    TXSMTP(const TXSMTP&) = delete;
    TXSMTP& operator=(const TXSMTP&) = delete;

    platform::TXMLNode xn;
    std::string rStr;
    platform::TStringList FileList, DelFileList, sl, sbody;
    std::string mailto, cc, bcc, subject, body;
    std::string DelimFiles;
    bool Compress = false, ChkAttach = false;
    std::string PathName, QopAttPath;
    std::string x__headtext1, x__headtext2, x__headtext3;
    bool IsEmailClient = false;
    std::string attachrenamelist;
    platform::TStringGrid* sg = nullptr;         // not owned
    platform::TStringList* ColNames = nullptr;   // not owned
    platform::TStringList* AlignList = nullptr;  // not owned
    std::string Heading1, Heading2, Heading3, ColumnsDatatype, Send_Mail, attach;
    TQoProvider* Qopro = nullptr;  // not owned
    std::string StructName, StructType, StructCaption, RecId;
    int BorderSize = 0;
    TSorvoEVAL* Parser = nullptr;  // not owned
    TOnPrintDocForm OnPrintDocForm;
    TOnPrintDocForMail OnPrintDocForMail;
    TOnPrintPDF OnPrintPDF;
    TOnPrintPDFhux OnPrintPDFhux;
    TOnGetImagesForAttachment OnGetImagesForAttachment;
    TOnLoadIviewHeadings OnLoadIviewHeadings;
    TOnWriteIviewFile OnWriteIviewHtml, OnWriteIviewWord;
    platform::TStringList SelectedDocs;
    std::string AssTStruct, AssPTable;
    int CurRowno = 0;
    bool IsAttach = false, LoadAttach = false, AttachImg = true;
    platform::TXMLDocument Attachxml;
    int pivot = -1;
    int myid = 0;
    bool fromworkflow = false;
    platform::TStringList* mlstlst = nullptr;  // not owned
    platform::TStringList* mlenlst = nullptr;  // not owned
    TFormatNumber FormatNumber;

    // Sends the mail; empty after a successful send. Raises with the failure's text.
    std::string SendMail(const platform::TXMLNode& xmls);

    // ---- steps
    void ZantroMailClent();
    std::string GetMessageData();
    void AssignPlainData();
    void AssignData();
    std::string ResolvePlaceholders(const std::string& text);
    void SetPlainBody(const platform::TStringList& lines);
    void ConnectSMTP();
    void LoadIviewHeadings();

    // ---- attachments
    void LoadAttachmentList(int rowno);
    void AddAttachments(int row);
    void DoAttachments();
    std::string ZipFile(const std::string& path, int index);
    bool IsFileInList(const std::string& item);
    bool CheckAttachFiles();
    void AddPrintFormList(const std::string& sname, const std::string& pattern);
    void AddPdfList(const std::string& form, const std::string& pattern);
    void AddReportList(const std::string& form, const std::string& pattern, const std::string& extension);
    void AddAttachmentList(int row, const std::string& pattern);
    void AddFolderAttachments(const std::string& form);
    void AddFolderFiles(const std::string& folder);
    void PrepareAttachFile(const std::string& name, const std::string& form, const std::string& recordIds);
    std::string GetIviewRowRecordId(int row);
    std::string GetGridValue(const std::string& column, int row);
    void AttachIviewAsHtml();
    void AttachIviewAsWord();
    int64_t GetFileSize(const std::string& path);
    void DeleteTempFiles();

    // The message being built (during a send).
    platform::TMailMessage& Message() { return message_; }

private:
    platform::TMailMessage message_;
    std::vector<std::string> directAttachments_;  // iview files attached as they are
    std::string workDir_;                         // this sender's folder for copies and archives
    bool listFromReference_ = false;              // the attachment list came from a field reference

    TGeneralFunctions& G() const;
    void Trace(const std::string& s) const;
    void Log(const std::string& routine, const std::string& message) const;
    std::string ReadNode(const std::string& name, bool required, bool* present = nullptr) const;
    std::string WorkDir();
    void AddEntry(const std::string& code);
    void Collect(const std::string& file, bool generated);
    void GenerateItem(const std::string& item, int row, bool iview);
    void AddImageItem(const std::string& item);
    void ClearMessageParts();
    void CheckPlainFile(const std::string& path) const;
    std::string SafeName(const std::string& name) const;
};

// The channel settings of the environment named above (QO_SMTP_TLS_MODE, QO_SMTP_CA_FILE) in settings.
void ApplySmtpEnvironment(platform::TSmtpSettings& settings);
// True when the settings' channel stays without TLS and QO_SMTP_ALLOW_PLAIN_AUTH does not allow a
// password over it.
bool PasswordRefusedWithoutTls(const platform::TSmtpSettings& settings);

// The items of an attachment list split at ";", each trimmed, up to the first empty one.
std::vector<std::string> AttachmentItems(const std::string& list);
