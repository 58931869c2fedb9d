// Internal messages between the users of an application (qomessage, qomessage_archive) and the user's
// profile with its picture (qouserprofile, qouserprofileimage), exchanged through the working folder.
#include "provider/uQoProvider.h"

#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider_Internal.h"

using namespace platform;

namespace {

const char* const kMessageColumns[] = {"msgid",      "groupid",  "upddatetime", "fromwhom", "towhom",
                                       "fromstatus", "tostatus", "readstatus",  "message"};

std::string Columns(bool groupRecipients) {
    return std::string("msgid,groupid,fromwhom,") + (groupRecipients ? "towhoms as towhom" : "towhom") +
           ",fromstatus,tostatus,readstatus,message,upddatetime";
}

// The condition that the message was sent or received by `user`.
std::string OwnMessage(const std::string& LOWER, const std::string& user) {
    const std::string u = QuotedStr(LowerCase(user));
    return "(" + LOWER + "(fromwhom) = " + u + " or " + LOWER + "(towhom) = " + u + ")";
}

}  // namespace

std::string qosql::MessageListStatement(const std::string& LOWER, const std::string& loc,
                                        const std::string& user, const std::string& fs) {
    const std::string u = QuotedStr(LowerCase(user));
    const std::string search =
        fs.empty() ? std::string()
                   : " AND " + LOWER + "(message) like " + QuotedStr(LowerCase("%" + fs + "%"));
    auto part = [&](bool group, const std::string& cond) {
        return "select " + Columns(group) + " from qomessage where " + cond + search;
    };
    const std::string from = LOWER + "(fromwhom) = " + u, to = LOWER + "(towhom) = " + u;
    std::string sql;
    if (loc == "R") {
        sql = part(false, to + " and tostatus = 0");
    } else if (loc == "S") {
        sql = part(true, from + " and fromstatus = 0 and groupid > 0 and towhoms is not null") + " union " +
              part(false, from + " and fromstatus = 0 and groupid = 0");
    } else if (loc == "D") {
        sql = part(true, from + " and fromstatus = 1 and groupid > 0 and towhoms is not null") + " union " +
              part(false, from + " and fromstatus = 1") + " union " + part(false, to + " and tostatus = 1");
    } else {
        return {};
    }
    return sql + " order by upddatetime desc";
}

std::string qosql::MessageStatement(const std::string& LOWER, const std::string& msgid,
                                    const std::string& user) {
    return "select fromwhom,case when towhoms is null or towhoms = '' then towhom else towhoms end as "
           "recipients,message from qomessage where msgid = " +
           msgid + " and " + OwnMessage(LOWER, user);
}

std::string TQoProvider::MessageSent(const std::string&, const std::string& towhom,
                                     const std::string& msgstring) {
    TGeneralFunctions& g = G();
    // The sender is the session's user, whatever the caller names.
    const std::string sender = g.username;
    std::string answer = "done";
    try {
        const std::string groupid =
            towhom.find(';') != std::string::npos ? qoprov::RecordNumber(g.Gen_id("", 1)) : std::string("0");
        const std::string sent = DateTimeToStr(dbm->GetServerDateTime());
        std::string list = Trim(towhom) + ";";
        bool first = groupid != "0";
        while (!list.empty()) {
            const size_t semi = list.find(';');
            const std::string recipient = list.substr(0, semi);
            list = Trim(list.substr(semi + 1));
            if (Trim(recipient).empty()) continue;  // nobody would ever see the row
            const std::string msgid = qoprov::RecordNumber(dbm->Gen_id(dbm->Connection));
            x->close();
            x->ClearEdit();
            x->Submit("msgid", msgid, "n");
            x->Submit("groupid", groupid, "n");
            x->Submit("fromwhom", sender, "c");
            x->Submit("towhom", recipient, "c");
            if (first) x->Submit("towhoms", Trim(towhom), "c");
            first = false;
            x->Submit("message", msgstring, "c");
            x->Submit("upddatetime", sent, "c");
            for (const char* status : {"fromstatus", "tostatus", "readstatus"}) x->Submit(status, "0", "n");
            x->AddOrEdit("qomessage", "msgid = " + msgid);
            x->Post();
            x->close();
        }
    } catch (const std::exception& e) {
        answer = e.what();
    }
    x->close();
    return answer;
}

platform::TXMLDocument TQoProvider::GetAllMessages(const std::string& loc, const std::string& fs) {
    TGeneralFunctions& g = G();
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    try {
        const std::string sql = qosql::MessageListStatement(Lower(), loc, g.username, fs);
        if (sql.empty()) throw Exception("Invalid message list '" + loc + "'");
        std::unique_ptr<TXDS> d = NewXDS(true);
        if (g.pagination_pageno == 1) {
            SetStatement(*d, dbm->ChangeSqlForPagination(sql, true));
            d->open();
            g.pagination_totalrows = d->fieldbyname("recno").AsInteger();
            d->close();
        }
        const std::string page = dbm->ChangeSqlForPagination(sql, false);
        Trace("SQL:" + page);
        SetStatement(*d, page);
        d->open();
        Trace("Open Successfully");
        TXMLNode root = doc.DocumentElement();
        for (d->first(); !d->eof(); d->next()) {
            TXMLNode row = root.AddChild("row_" + loc);
            for (const char* c : kMessageColumns)
                row.AddChild(std::string(c) == "readstatus" ? "read" : c)
                    .SetText(d->fieldbyname(c).AsString());
        }
        d->close();
        root.SetAttribute("total_rows", IntToStr(g.pagination_totalrows));
        return doc;
    } catch (const std::exception& e) {
        doc = TXMLDocument::FromXML("<root></root>");
        doc.DocumentElement().SetAttribute("error", e.what());
        return doc;
    }
}

platform::TXMLDocument TQoProvider::GetMessage(const std::string& msgid) {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    try {
        x->close();
        SetStatement(*x, qosql::MessageStatement(Lower(), qoprov::RecordNumber(msgid), G().username));
        x->open();
        if (!x->isempty()) {
            x->first();
            TXMLNode root = doc.DocumentElement();
            root.AddChild("fromwhom").SetText(x->fieldbyname("fromwhom").AsString());
            root.AddChild("towhom").SetText(x->fieldbyname("recipients").AsString());
            root.AddChild("message").SetText(x->fieldbyname("message").AsString());
        }
    } catch (const std::exception& e) {
        doc.DocumentElement().SetAttribute("error", e.what());
    }
    x->close();
    return doc;
}

std::string TQoProvider::MessageSetReadStatus(const std::string& msgid) {
    try {
        qoprov::Run(*dbm, "update qomessage set readstatus = 1 where msgid = " + qoprov::RecordNumber(msgid) +
                              " and " + OwnMessage(Lower(), G().username));
        return "done";
    } catch (const std::exception& e) {
        return std::string("<error>") + e.what() + "</error>";
    }
}

std::string TQoProvider::MessageDelete(const std::string& msgidIn) {
    std::string answer = "done";
    try {
        const std::string msgid = qoprov::RecordNumber(msgidIn);
        const std::string user = LowerCase(G().username);
        x->close();
        SetStatement(*x, "select groupid,towhom,fromwhom from qomessage where msgid = " + msgid);
        x->open();
        std::string groupid, to, from;
        if (!x->isempty()) {
            x->first();
            groupid = x->fieldbyname("groupid").AsString();
            to = x->fieldbyname("towhom").AsString();
            from = x->fieldbyname("fromwhom").AsString();
        }
        x->close();
        qoprov::InTransaction(*dbm, [&] {
            if (!from.empty() && LowerCase(from) == user) {
                // Group numbers are unique within a session only: the sender's rows of the group move.
                const std::string rows = Trim(groupid).empty() || Trim(groupid) == "0"
                                             ? "msgid = " + msgid
                                             : "groupid = " + qoprov::RecordNumber(groupid) + " and " +
                                                   Lower() + "(fromwhom) = " + QuotedStr(user);
                qoprov::Run(*dbm, "update qomessage set fromstatus = fromstatus + 1 where " + rows);
            } else if (!to.empty() && LowerCase(to) == user) {
                qoprov::Run(*dbm, "update qomessage set tostatus = tostatus + 1 where msgid = " + msgid);
            }
            const std::string all =
                "msgid,groupid,fromwhom,towhom,towhoms,message,upddatetime,fromstatus,"
                "tostatus,readstatus";
            qoprov::Run(*dbm, "insert into qomessage_archive (" + all + ") select " + all +
                                  " from qomessage where fromstatus = 2 and tostatus = 2");
            qoprov::Run(*dbm, "delete from qomessage where fromstatus = 2 and tostatus = 2");
        });
    } catch (const std::exception& e) {
        answer = std::string("<error>") + e.what() + "</error>";
    }
    x->close();
    return answer;
}

// ---------------------------------------------------------------------------------------------------
// The user's profile

std::string TQoProvider::ProfileCondition() const {
    return Lower() + "(username) = " + QuotedStr(LowerCase(G().username));
}

void TQoProvider::WriteProfileRow(const std::string& table) {
    x->close();
    x->ClearEdit();
    x->Submit("username", G().username, "c");
    x->AddOrEdit(table, ProfileCondition());
    x->Post();
    x->close();
}

std::string TQoProvider::SaveUserProfile(const std::string& profilefile) {
    try {
        const std::string source = WorkFile(profilefile, false);
        if (!FileExists(source)) return source + " does not exists";
        const TXMLDocument profile = TXMLDocument::FromXML(ReadFileBytes(source));
        const std::string imagefile = profile.DocumentElement().Attribute("imagefile");
        const std::string where = ProfileCondition();
        WriteProfileRow("qouserprofile");
        dbm->WriteMemo("userprofile", "qouserprofile", where, source);
        Trace("Profile Updated");
        if (!imagefile.empty()) {
            const std::string picture = WorkFile(imagefile, false);
            if (FileExists(picture)) {
                WriteProfileRow("qouserprofileimage");
                dbm->WriteBlob("userimage", "qouserprofileimage", where, picture);
                Trace("Image Updated for Profile");
            }
        }
        x->close();
        return "done";
    } catch (const std::exception& e) {
        Trace(std::string("Error - ") + e.what());
        x->close();
        return e.what();
    }
}

platform::TXMLDocument TQoProvider::GetUserProfile() {
    const std::string user = G().username;
    try {
        const std::string where = ProfileCondition();
        const std::string text = dbm->ReadPieces("userprofile", "qouserprofile", where, true);
        if (text.empty()) throw Exception("No profile is stored for " + user);
        const std::string file = WorkFile(user + ".xml", true);
        WriteFileBytes(file, text);
        TXMLDocument profile = TXMLDocument::FromXML(ReadFileBytes(file));
        x->close();
        SetStatement(*x, "select " + G().SqlNull + "(count(*),0) cnt from qouserprofileimage where " + where);
        x->open();
        const int count = x->fieldbyname("cnt").AsInteger();
        x->close();
        if (count > 0) {
            TXMLNode root = profile.DocumentElement();
            const std::string picture = WorkFile(user + "." + root.Attribute("imgfileext"), true);
            dbm->ReadBlob("userimage", "qouserprofileimage", where, picture);
            root.SetAttribute("imgfilename", picture);
        }
        return profile;
    } catch (const std::exception& e) {
        x->close();
        TXMLDocument error = TXMLDocument::FromXML("<error></error>");
        error.DocumentElement().SetText(e.what());
        return error;
    }
}
