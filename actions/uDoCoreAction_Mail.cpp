// The mail and message tasks: "email" through the mail sender with the print dispatcher's document hooks,
// "send" into the message tables of the recipients' user groups, "show message" with its variable
// references replaced, and parser variables as SQL literals.
#include "actions/uDoCoreAction.h"

#include <memory>

#include "actions/ActionNodes.h"
#include "actions/PrintDocs.h"
#include "data/uDBManager.h"
#include "dataexchange/SqlValues.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "iviews/UConvSGridToHtml.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"
#include "transactions/uXSMTP.h"

using namespace platform;
using actionnodes::ChildValue;

namespace {

// The print dispatcher of one mail, made when the mail sender first asks for a document.
class MailDocuments {
public:
    MailDocuments(TQoProvider& qop, TStoreData* storedata, TSorvoEVAL* parser, std::string transid,
                  bool callFromIview)
        : qop_(qop),
          storedata_(storedata),
          parser_(parser),
          transid_(std::move(transid)),
          callFromIview_(callFromIview) {}

    TPrintDocs& Dispatcher() {
        if (!docs_) {
            docs_ = NewPrintDocs(qop_);
            docs_->storedata = storedata_;
            docs_->parser = parser_;
            docs_->Transid = transid_;
            docs_->CallFromIview = callFromIview_;
        }
        return *docs_;
    }
    void WirePrintForms(TXSMTP& m) {
        m.OnPrintDocForm = [this](bool mode, const std::string& type, const std::string& form,
                                  const std::string& file) {
            Dispatcher().PrintDocForm(mode, type, form, file);
        };
    }
    void WirePdfs(TXSMTP& m) {
        m.OnPrintPDFhux = [this](double id, const std::string& form, const std::string& file) {
            return Dispatcher().PDFPrint(id, form, file);
        };
    }

private:
    TQoProvider& qop_;
    TStoreData* storedata_;
    TSorvoEVAL* parser_;
    std::string transid_;
    bool callFromIview_;
    std::unique_ptr<TPrintDocs> docs_;
};

// The items of a comma list, each as written; the rest after the first "," is the next list.
std::vector<std::string> CommaItems(std::string list) {
    std::vector<std::string> items;
    while (!Trim(list).empty()) {
        const size_t comma = list.find(',');
        items.push_back(list.substr(0, comma));
        list = comma == std::string::npos ? std::string() : list.substr(comma + 1);
    }
    return items;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// email

std::string TDoCoreAction::SendMail(const TXMLNode& n) {
    TGeneralFunctions& g = *qop->dbm->gf;
    std::string result;
    Trace("Sending mail");
    Trace("Params : ");
    Trace(n ? n.Xml() : std::string());
    std::unique_ptr<TXSMTP> smtp;
    std::unique_ptr<MailDocuments> docs;
    try {
        errmsg.clear();
        qop->SetMailVars(n);
        if (g.MailFrom.empty() && stype == "iviews") {
            smtp = std::make_unique<TXSMTP>();
            if (AssignIviewProps) CoreParser = AssignIviewProps(*smtp);
            if (CoreParser) g.MailFrom = CoreParser->GetVarValue("email");
        }
        if (g.MailHost.empty() || g.MailPort.empty() || g.MailFrom.empty())
            throw Exception("Authentication details for sending mail are not found");
        if (!smtp) smtp = std::make_unique<TXSMTP>();
        TXSMTP& m = *smtp;
        const auto common = [&] {
            m.Qopro = qop;
            m.RecId = RecId;
            m.Parser = CoreParser;
            m.CurRowno = 0;
        };
        if (stype == "tstructs") {
            docs = std::make_unique<MailDocuments>(*qop, StoreData, CoreParser, sName, false);
            m.StructName = sName;
            m.StructType = "tstruct";
            common();
            docs->WirePrintForms(m);
            docs->WirePdfs(m);
        } else if (stype == "iviews" || stype == "listviews") {
            if (stype == "iviews" && AssignIviewProps && !m.Parser) CoreParser = AssignIviewProps(m);
            docs = std::make_unique<MailDocuments>(*qop, StoreData, CoreParser,
                                                   stype == "iviews" ? std::string() : transid, !StoreData);
            m.StructName = sName;
            m.StructType = "iview";
            m.AssTStruct = AssTStruct;
            common();
            // A mail sent from a run iview can carry the report grid as an HTML file.
            if (IviewQuery) WireIviewHtmlMail(m, *IviewQuery);
            docs->WirePdfs(m);
        } else if (stype.empty()) {
            common();
        } else {
            // A sender without the session cannot send at all.
            throw Exception("Mails cannot be sent from a structure of type '" + stype + "'");
        }
        result = m.SendMail(n);
        Trace("Mail sent");
        Trace("");
        mstatus = 1;
    } catch (const std::exception& e) {
        errmsg = e.what();
    }
    if (!errmsg.empty()) {
        mstatus = 2;
        Trace("Error while sending mail :" + errmsg);
        Trace("");
        createmsgnode(errmsg);
    }
    docs.reset();
    smtp.reset();
    if (!errmsg.empty() && g.ServiceName == "Login") throw Exception(errmsg);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// send

std::string TDoCoreAction::SendMessage(const TXMLNode& n) {
    TGeneralFunctions& g = *qop->dbm->gf;
    Error_msg.clear();
    Trace("Executing Send Service");
    const std::string withdata = ChildValue(n, "withdata");
    Trace("With Data " + withdata);
    std::string sname, recordid;
    if (withdata == "True") {
        if (stype == "tstructs") {
            sname = "t" + transid;
            recordid = StoreData ? FloatToStr(StoreData->LastSavedRecordId) : RecId;
            Trace("Record ID " + recordid);
        } else if (stype == "iviews") {
            sname = "t" + transid;
            recordid = RecId;
        }
    }
    Trace("Record ID " + recordid);
    const std::string date = g.ConvertToDBDateTime(DbKind(), qop->dbm->GetServerDateTime());
    Trace("System Date " + date);
    const std::string groups = ChildValue(n, "groups");
    Trace("Group " + groups);
    const std::string users = ChildValue(n, "users");
    Trace("Users " + users);

    std::string text;
    if (const TXMLNode msg = n ? n.FindNode("msg") : TXMLNode()) {
        const std::vector<TXMLNode> parts = msg.ChildElements();
        if (parts.empty()) text = msg.Text();
        for (const TXMLNode& c : parts)
            for (const TXMLNode& piece : c.ChildNodes()) {
                const std::string v = piece.NodeValue();
                text += " " + (v.find(':') == std::string::npos ? v : GetParamValue(v));
            }
    }
    Trace("Message : " + text);

    std::unique_ptr<TXDS> d(qop->dbm->GetXDS(nullptr));
    d->setbuffered(true);
    // The message time goes in through the kind's date expression: a plain quoted day-first text is read
    // month first where the server orders dates so.
    const std::string msgtime = StringReplace(g.DbDateString, ":value", date, rfReplaceAll);
    const auto deliver = [&](const std::string& table, const std::string recipient) {
        // The number is taken with the row, so every row of one send has its own.
        std::unique_ptr<TXDS> q(qop->dbm->GetXDS(nullptr));
        q->setbuffered(true);
        SetStatement(*q, "select coalesce(max(msgno),0)+1 as nextno from " + table);
        q->open();
        const std::string msgno = q->fieldbyname("nextno").AsString();
        q->close();
        qop->ExecSQL("insert into " + table + "(msgtime,msg,msgfrom,msgto,sname,recordid,msgno) values (" +
                         msgtime + "," + QuotedStr(text) + "," + QuotedStr(g.username) + "," +
                         QuotedStr(recipient) + "," + QuotedStr(sname) + "," + QuotedStr(recordid) + "," +
                         msgno + ")",
                     "", "", false);
    };
    // Opens the qousers rows of one item and answers the message table of the first row's group.
    const auto recipients = [&](const char* sql, const std::string& item) {
        d->close();
        SetStatement(*d, sql);
        d->AssignParam(0, item, "c");
        d->open();
        const std::string table =
            "msgs" + (d->isempty() ? std::string() : d->fieldbyname("groupno").AsString());
        if (!IsValidIdent(table) || !qop->TableFound(table))
            throw Exception("Message table not found.... cannot send message...");
        return table;
    };
    try {
        for (const std::string& group : CommaItems(groups)) {
            const std::string table =
                recipients("select username,groupno from qousers where usergroup = :gname", group);
            for (d->first(); !d->eof(); d->next()) deliver(table, d->fieldbyname("username").AsString());
            d->close();
        }
        for (std::string user : CommaItems(users)) {
            if (!user.empty() && user[0] == ':') user = GetParamValue(user.substr(1));
            const std::string table =
                recipients("select username,groupno  from qousers where username = :uname", user);
            deliver(table, d->fieldbyname("username").AsString());
            d->close();
        }
    } catch (const std::exception& e) {
        Error_msg = e.what();
    }
    d.reset();
    if (!Error_msg.empty()) {
        Log("\\uDoCoreAction\\SendMessage - " + Error_msg);
        std::string result = Error_msg;
        Error_msg.clear();
        return result;
    }
    return "Done";
}

// ---------------------------------------------------------------------------------------------------
// show message

std::string TDoCoreAction::showUserMessage(const TXMLNode& n) {
    Error_msg.clear();
    std::string text, mtype;
    try {
        mtype = ChildValue(n, "mtype");
        const TXMLNode lines = n.Child(0);
        for (int i = 0; i < lines.ChildCount(); ++i) {
            std::string line = ChildValue(lines, Concat("l", IntToStr(i)));
            if (line.find(':') == std::string::npos) {
                text = line;
                continue;
            }
            // Each reference is replaced once; the scan goes on after the value, so a value holding a
            // reference (its own among them) stays as it is.
            for (size_t at = line.find(':'); at != std::string::npos; at = line.find(':', at)) {
                const size_t blank = line.find(' ', at);
                const size_t length = blank == std::string::npos ? line.size() - at : blank - at;
                const std::string value = CoreParser->GetVarValue(line.substr(at + 1, length - 1));
                line.replace(at, length, value);
                at += value.size();
            }
            text += line + " ";
        }
    } catch (const std::exception& e) {
        Error_msg = e.what();
        Log("\\uDoCoreAction\\showUserMessage - " + Error_msg);
        std::string result = Error_msg;
        Error_msg.clear();
        return result;
    }
    if (!mtype.empty()) text = mtype + "`" + text;
    return text;
}

// ---------------------------------------------------------------------------------------------------
// Parser variables as SQL literals

std::string TDoCoreAction::GetPValue(const std::string& pName) {
    const std::string value = CoreParser->GetVarValue(pName);
    const std::string type = CoreParser->LastVarType();
    if (type.empty()) return "''";
    if (type == "d") {
        const TDateTime dt = StrToDateTime(value);
        return StringReplace(qop->dbm->gf->DbDateString, ":value",
                             qop->dbm->gf->ConvertToDBDateTime(DbKind(), dt), rfReplaceAll);
    }
    // A number goes in bare only when it reads as one; everything else is a quoted literal.
    if (type == "n" && dataexchange::IsSqlNumber(value)) return value;
    return QuotedStr(value);
}
