// The digital signature flow of the form data object: a printed document of the bound form goes to its
// configured signers. The document is copied into the first signer's folder under the signature folder
// (never over a file that is there), one tracking row is written per signer in signing order, and the
// first signer is told by mail and SMS as configured. A document sent before is reported, or withdrawn,
// or replaced, as the action engine's DSignStatus asks. The action engine's PDF task raises this flow
// after writing a PDF whose task asks for a signature.
#include "services/uKMVDataObj.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/uKMVCommonObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

const char* const kFinalSigner = "Final";

// A whole number read from a configuration row; anything else is refused before a statement is built.
std::string NumberText(const std::string& s) {
    const std::string t = Trim(s);
    if (t.empty()) return "0";
    return IntToStr(StrToInt(t));
}

}  // namespace

std::string TKMVDataObj::GetDSignValue(const std::string& name) const {
    if (!act || !act->StoreData) return name;
    if (G().IsService && act->CoreParser) return act->CoreParser->GetVarValue(name);
    return act->StoreData->GetFieldValue(name, 1);
}

std::string TKMVDataObj::getusermailid(const std::string& username) {
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, "select email from qousers where username = :u");
    q->AssignParam(0, username, "c");
    q->open();
    const std::string mail =
        q->isempty() ? std::string() : (q->first(), Trim(q->fieldbyname("email").AsString()));
    q->close();
    return mail;
}

std::string TKMVDataObj::SignatureFolderOf(const std::string& TransId, const std::string& user) const {
    // Form and signer names become folder names: bare names only.
    if (!IsBareName(TransId) || !IsBareName(user))
        throw Exception("Signature folder cannot be made for " + TransId + " and " + user);
    // Under the key folder, which the hosts of a deployment share (the program folder unless set): a later
    // call, on whichever host, finds a document sent before, to report, withdraw or replace it.
    const std::string root = KMVCommonObj ? KMVCommonObj->KeyRoot() : ExtractFileDir(ProgramFileName());
    const std::string folder =
        KMVCommonObj ? KMVCommonObj->Settings.SignatureFolder : std::string("DigiSign");
    return ConfinedPath(ConfinedPath(root, folder), TransId + "/" + user);
}

std::string TKMVDataObj::CheckFileExistence(const std::string& TransId, const std::string& DocName) {
    Trace("Checking the file existence...");
    const std::string doc = LowerCase(DocName);
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, "Select Username, ordno, status from QoDSignTrans where STransId = :TransId  and " +
                         G().SQLLower + "(documentname) = :docname order by status ");
    q->AssignParam(0, TransId, "c");
    q->AssignParam(1, doc, "c");
    q->open();
    if (q->isempty()) {
        q->close();
        return std::string();
    }
    std::string signer;
    for (q->first(); !q->eof(); q->next()) {
        if (q->fieldbyname("status").AsInteger() == 1) {
            signer = q->fieldbyname("username").AsString();
            break;
        }
    }
    q->close();
    const std::string result = "{\"docname\":" + JSONQuote(doc) + ",\"docuser\":" + JSONQuote(signer) + "}";
    Trace("CheckFileExistence result: " + result);
    return result;
}

void TKMVDataObj::RemoveDSignDocument(const std::string& TransId, const std::string& DocName) {
    Trace("Checking the details for delete...");
    const std::string doc = LowerCase(DocName);
    TGeneralFunctions& g = G();
    try {
        std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
        q->setbuffered(true);
        SetStatement(*q, "select username from QoDSignTrans where STransId = :transid  and " + g.SQLLower +
                             "(documentname) = :docname and status = 1");
        q->AssignParam(0, TransId, "c");
        q->AssignParam(1, doc, "c");
        q->open();
        const std::string user =
            q->isempty() ? std::string(kFinalSigner) : (q->first(), q->fieldbyname("username").AsString());
        q->close();
        // The rows match the name in any letter case; the file keeps the case it was written with.
        if (!IsBareName(DocName)) throw Exception("Document name " + DocName + " is not a file name");
        const std::string path = ConfinedPath(SignatureFolderOf(TransId, user), DocName);
        Trace("File path: " + path);
        if (FileExists(path)) {
            DeleteFile(path);
            Trace("File has been deleted.");
        }
        if (act)
            act->DSignMsg = DSignStatus == "withdraw" ? "Document has been withdrawn successfully."
                                                      : "Document has been overwritten successfully.";
    } catch (const std::exception& e) {
        Trace(std::string("Exception on file deletion : ") + e.what());
    }
    QoProvider->ExecSQL("delete from QoDSignTrans where STransId = " + QuotedStr(TransId) + " and " +
                            g.SQLLower + "(documentname) = " + QuotedStr(doc),
                        "", "", false);
    Trace("Deleted the Transaction data");
}

std::string TKMVDataObj::UpdateDigiSign(const std::string& TransId, const std::string& PrintDocName,
                                        const std::string& FileName) {
    TGeneralFunctions& g = G();
    const std::string printDoc = LowerCase(PrintDocName);
    Trace("Processing the Digital signature...");
    const bool typed = DbCall && DbCall->Struct && DbCall->Struct->GetField("qodsigntype");
    const std::string docType = typed ? LowerCase(GetDSignValue("qodsigntype")) : std::string();
    DSignStatus = act ? act->DSignStatus : std::string();
    const std::string typeCondition = typed ? " and " + g.SQLLower + "(doctype) = :DocType " : std::string();

    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    const auto bind = [&] {
        q->AssignParam(0, TransId, "c");
        q->AssignParam(1, printDoc, "c");
        if (typed) q->AssignParam(2, docType, "c");
    };
    SetStatement(*q, "Select DocNameField, UserName from QoDSignConfig where STransId = :TransId  and " +
                         g.SQLLower + "(PrintDocName) = :PrintDocName and OrdNo = 1 " + typeCondition);
    bind();
    q->open();
    if (q->isempty()) {
        q->close();
        return std::string();
    }
    q->first();
    const std::string nameField = q->fieldbyname("docnamefield").AsString();
    const std::string firstSigner = q->fieldbyname("username").AsString();
    q->close();

    std::string result;
    try {
        const std::string folder = SignatureFolderOf(TransId, firstSigner);
        std::string docName = GetDSignValue(nameField);
        for (char& c : docName)
            if (c == '/' || c == '\\') c = '_';
        docName += ExtractFileExt(FileName);
        if (!IsBareName(docName)) throw Exception("Document name " + docName + " is not a file name");
        const std::string target = ConfinedPath(folder, docName);
        Trace("DSignStatus value: " + DSignStatus);
        std::string sentBefore;
        if (DSignStatus.empty()) sentBefore = CheckFileExistence(TransId, docName);
        if (DSignStatus == "withdraw" || DSignStatus == "overwrite") RemoveDSignDocument(TransId, docName);
        if (sentBefore.empty() && DSignStatus != "withdraw") {
            if (!DirectoryExists(folder)) ForceDirectories(folder);
            // The document is there before anything records it: an existing file is never replaced.
            if (!CopyFile(FileName, target, false))
                throw Exception("Document could not be copied for signature: " +
                                std::string(errno == EEXIST ? "the file " + target + " exists already"
                                                            : std::strerror(errno)));
            Trace("Document name : " + docName);
            SetStatement(*q, "Select * from QoDSignConfig where STransId = :TransId and " + g.SQLLower +
                                 "(PrintDocName) = :PrintDocName " +
                                 (typed ? " and " + g.SQLLower + "(DocType) = :DocType " : std::string()) +
                                 " order by OrdNo ");
            bind();
            q->open();
            bool mailStep = false, smsStep = false;
            std::string mailTo, mobile, mailId;
            std::unique_ptr<TXDS> row(dbm->GetXDS(nullptr));
            for (q->first(); !q->eof(); q->next()) {
                const std::string ordNo = NumberText(q->fieldbyname("ordno").AsString());
                const bool first = ordNo == "1";
                if (first) {
                    mailStep = SameText(Trim(q->fieldbyname("sendmail").AsString()), "y");
                    smsStep = SameText(Trim(q->fieldbyname("sendsms").AsString()), "y");
                    if (mailStep) mailTo = q->fieldbyname("mailid").AsString();
                    if (smsStep) mobile = q->fieldbyname("mobileno").AsString();
                    mailId = NumberText(q->fieldbyname("qopmailid").AsString());
                }
                row->close();
                row->ClearEdit();
                row->Submit("stransid", q->fieldbyname("stransid").AsString(), "c");
                row->Submit("docdate", DateTimeToStr(dbm->GetServerDateTime()), "d");
                row->Submit("documentname", docName, "c");
                row->Submit("username", q->fieldbyname("username").AsString(), "c");
                row->Submit("ordno", ordNo, "n");
                row->Submit("status", first ? "1" : "0", "n");
                row->Submit("doctype", docType, "c");
                row->Submit("qopmailid", NumberText(q->fieldbyname("qopmailid").AsString()), "n");
                row->Submit("mailid", q->fieldbyname("mailid").AsString(), "c");
                row->Submit("mobileno", q->fieldbyname("mobileno").AsString(), "c");
                row->Submit("sendmail", q->fieldbyname("sendmail").AsString(), "c");
                row->Submit("sendsms", q->fieldbyname("sendsms").AsString(), "c");
                row->Submit("mailstatus", "0", "n");
                row->Submit("smsstatus", "0", "n");
                row->AddOrEdit("QoDSignTrans", "1=2");
                row->Post();
                row->close();
            }
            q->close();
            if (mailStep || smsStep) {
                Trace("Checking the Mail configuration table");
                SetStatement(*q, "Select * from QoDSignMail where QopMailId = " + mailId);
                q->open();
                if (!q->isempty()) {
                    q->first();
                    if (mailStep && act) {
                        Trace("Processing the Mail...");
                        TXMLDocument node = TXMLDocument::FromXML("<root></root>");
                        TXMLNode mail = node.DocumentElement().AddChild("sendmail");
                        mail.AddChild("mailfrom").SetText(getusermailid(g.username));
                        mail.AddChild("mailto").SetText(mailTo);
                        mail.AddChild("cc");
                        mail.AddChild("subject").SetText(q->fieldbyname("subject").AsString());
                        mail.AddChild("body").SetText(q->fieldbyname("mailcontent").AsString());
                        mail.AddChild("attach");
                        mail.AddChild("msoutlook");
                        mail.AddChild("edattach");
                        const std::string answer = act->SendMail(mail);
                        Trace("Mail response : " + answer);
                        // A mail the engine could not send reports it in errmsg, not in its answer.
                        if (answer.empty() && act->errmsg.empty()) {
                            QoProvider->ExecSQL(
                                "update QoDSignTrans set MailStatus = 1 where OrdNo = 1 and QopMailId = " +
                                    mailId + " and stransid = " + QuotedStr(TransId) +
                                    " and documentname = " + QuotedStr(docName),
                                "", "", false);
                            Trace("Mail status has been updated");
                        }
                    }
                    if (smsStep) {
                        Trace("Processing the SMS...");
                        const std::string text = q->fieldbyname("smscontent").AsString();
                        const std::string kind = LowerCase(dbm->Connection ? dbm->Connection->DbType : "");
                        if (kind == "oracle")
                            QoProvider->ExecSQL(
                                "insert into QoSMS (recordid, mobileno,msg,status) (SELECT "
                                "QoSMS_Seq.NEXTVAL," +
                                    QuotedStr(mobile) + ", " + QuotedStr(text) + ", 0 from dual)",
                                "", "", false);
                        else
                            QoProvider->ExecSQL("insert into QoSMS (mobileno,msg,status) values (" +
                                                    QuotedStr(mobile) + ", " + QuotedStr(text) + ", 0)",
                                                "", "", false);
                        Trace("SMS data inserted into table.");
                    }
                }
                q->close();
            }
            result.clear();
            if (DSignStatus.empty() && act) act->DSignMsg = "Document has been sent for digital signature.";
        }
        if (act && !sentBefore.empty()) {
            act->DSignResult = act->DSignResult.empty() ? sentBefore : act->DSignResult + "," + sentBefore;
            Trace("DSign process result: " + act->DSignResult);
        }
        Trace("Done the Digital signature process.");
    } catch (const std::exception& e) {
        result = e.what();
    }
    q->close();
    return result;
}
