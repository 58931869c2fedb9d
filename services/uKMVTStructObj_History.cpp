// The history operation of the form service: the change history of one saved record of a form, read from
// the form's history table (a row per changed field, when the form tracks changes in detail) or from the
// record's change list kept as one long text, turned into one tagged text and rendered as an XML document
// of changes. The history source and the schema are the stored definition's; the user must have access to
// the stored record.
#include "services/uKMVTStructObj.h"

#include <memory>
#include <string>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/MaskSecrets.h"
#include "services/ServiceFailure.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoPEG.h"
#include "transactions/uStoreData.h"

using namespace platform;

namespace {

bool IsHistoryTag(const std::string& line) {
    return line == "<d>" || line == "<f>" || line == "<o>" || line == "<n>" || line == "<a>" ||
           line == "<nt>" || line == "<c>";
}

// Item n (from 1) of a comma list; empty past its end.
std::string Item(const std::string& text, int n) {
    int at = 1;
    size_t from = 0;
    while (at < n) {
        const size_t comma = text.find(',', from);
        if (comma == std::string::npos) return std::string();
        from = comma + 1;
        ++at;
    }
    const size_t end = text.find(',', from);
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// The text after the first `count` commas; empty when there are fewer.
std::string AfterItems(const std::string& text, int count) {
    size_t from = 0;
    for (int i = 0; i < count; ++i) {
        const size_t comma = text.find(',', from);
        if (comma == std::string::npos) return std::string();
        from = comma + 1;
    }
    return text.substr(from);
}

std::string QuotedLiteral(const std::string& s) {
    return "'" + StringReplace(s, "'", "''", rfReplaceAll) + "'";
}

// Whether the history table of `form` is in the session's schema (or database).
bool HistoryTableThere(TDBManager& dbm, const std::string& form) {
    const std::string kind = LowerCase(dbm.Connection ? dbm.Connection->DbType : std::string());
    std::unique_ptr<TXDS> q(dbm.GetXDS(nullptr));
    q->SetSqlText(qopegsql::TableExistsSQL(kind));
    q->AssignParam(0, LowerCase(form) + "history", "c");
    q->open();
    const bool there = !q->isempty();
    q->close();
    return there;
}

}  // namespace

TStringList TKMVTStructObj::HistoryMemoLines(const std::string& memo) {
    TStringList list;
    list.SetText(memo);
    list.Add("<end>");
    return list;
}

TXMLDocument TKMVTStructObj::HistoryTextToXML(const TStringList& list) {
    TXMLDocument doc = TXMLDocument::FromXML("<root></root>");
    TXMLNode root = doc.DocumentElement();
    std::string tag;
    int counter = 0;
    bool firstValueLine = true;
    TXMLNode change, item, value;
    const auto need = [](const TXMLNode& owner, const std::string& line) {
        if (!owner) throw Exception("History line " + line + " stands before the change it belongs to");
    };
    for (int i = 0; i + 1 < list.Count(); ++i) {
        const std::string& line = list[i];
        if (IsHistoryTag(line)) {
            tag = line;
            firstValueLine = true;
            continue;
        }
        if (tag == "<d>") {
            change = root.AddChild("change" + IntToStr(++counter));
            const size_t comma = line.find(',');
            change.SetAttribute("modifieddate", line.substr(0, comma));
            change.SetAttribute("username",
                                comma == std::string::npos ? std::string() : line.substr(comma + 1));
            change.SetAttribute("newtrans", list[i + 1] == "<nt>" ? "yes" : "no");
            item = TXMLNode();
        } else if (tag == "<c>") {
            change = root.AddChild("change" + IntToStr(++counter));
            change.SetAttribute("modifieddate", Item(line, 1));
            change.SetAttribute("username", Item(line, 2));
            change.SetAttribute("newtrans", "no");
            change.SetAttribute("canceltrans", "yes");
            change.SetText(AfterItems(line, 2));
            item = TXMLNode();
        } else if (tag == "<a>") {
            need(change, line);
            item = change.AddChild("attach");
            item.SetAttribute("status", Item(line, 1));
            item.SetText(Item(line, 2));
        } else if (tag == "<f>") {
            need(change, line);
            item = change.AddChild("field");
            item.SetAttribute("caption", Item(line, 1));
            item.SetAttribute("rowno", Item(line, 2));
            item.SetAttribute("delflag", Item(line, 3));
            item.SetAttribute("parent_caption", Item(line, 4));
        } else if (tag == "<o>" || tag == "<n>") {
            need(item, line);
            if (firstValueLine) value = item.AddChild(tag == "<o>" ? "oldvalue" : "newvalue");
            value.AddChild("l1").SetText(line);
            firstValueLine = false;
        }
    }
    return doc;
}

std::string TKMVTStructObj::HistoryAnswer(const TStringList& list) {
    const std::string answer = HistoryTextToXML(list).DocumentElement().Xml();
    // What the client gets must read back as XML.
    LoadXMLDoc(answer);
    return answer;
}

void TKMVTStructObj::HistoryRowsToText(TStringList& list, const std::string& table,
                                       const std::string& recordId) {
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    q->setbuffered(true);
    SetStatement(*q, "select * from " + table + "history where recordid=" + QuotedLiteral(recordId) +
                         " order by modifieddate desc");
    q->open();
    std::string previous;
    const auto text = [&q](const char* column) { return q->fieldbyname(column).AsString(); };
    const auto lower = [&text](const char* column) { return LowerCase(text(column)); };
    for (q->first(); !q->eof(); q->next()) {
        if (Trim(lower("newtrans")) == "t") {
            list.Add("<d>");
            list.Add(lower("modifieddate") + "," + lower("username"));
            list.Add("<nt>");
        } else if (Trim(lower("canceltrans")) == "t") {
            list.Add("<c>");
            list.Add(lower("modifieddate") + "," + lower("username") + "," + Trim(text("cancelremarks")));
        } else if (!Trim(text("fieldname")).empty()) {
            const std::string date = lower("modifieddate");
            if (date != previous) {
                list.Add("<d>");
                list.Add(date + "," + lower("username"));
            }
            list.Add("<f>");
            list.Add(lower("fieldname") + "," + lower("rowno") + "," + lower("delflag"));
            list.Add("<o>");
            list.Add(lower("oldvalue"));
            list.Add("<n>");
            list.Add(lower("newvalue"));
            previous = date;
        }
    }
    q->close();
    list.Add("<end>");
}

std::string TKMVTStructObj::StoredRecordLetter(TKMVDataObj& check, const std::string& form,
                                               const std::string& recordText) {
    const std::string id = Trim(recordText);
    BindCheck(check, form, id.empty() ? 0.0 : StrToFloat(id));
    return check.CheckForAccess(form);
}

std::string TKMVTStructObj::GetHistoryData(const std::string& S, const std::string&) {
    return RunFrame(Operation(TKMVTStructOp::GetHistoryData), S, [&]() -> std::string {
        Trace("Received XML : " + MaskSecrets(S));
        const TXMLNode root = XMLDoc.DocumentElement();
        const std::string form = root.Attribute("transid");
        const std::string recordText = root.Attribute("recordid");
        if (!qosql::IsIdentifier(form)) throw Exception("Form name " + form + " is not a plain name");
        // The history of a record is shown to a user who may see the record (its stored values decide).
        TKMVDataObj check;
        if (StoredRecordLetter(check, form, recordText) == "n")
            throw Exception("User does not have access to this structure...");
        // Where the history is kept is the stored definition's business, not the client's.
        const TStructDef& def = *check.DbCall->Struct;
        const std::string schema = Trim(def.SchemaName);
        if (!schema.empty() && !qosql::IsIdentifier(schema))
            throw Exception("Schema name " + schema + " is not a plain name");
        const std::string table = schema.empty() ? form : schema + "." + form;
        const double recordId = StrToFloat(Trim(recordText));
        TStringList list;
        try {
            if (def.track_chng) {
                HistoryRowsToText(list, table, recordText);
            } else {
                // The record store keeps the change list in its history table under the lower-case name.
                TStringStream memo;
                dbm->ReadMemo("ChangedValue", table + "history", "recordid= :recid", RecordIdText(recordId),
                              "n", memo);
                list = HistoryMemoLines(memo.DataString());
            }
        } catch (const std::exception& e) {
            // The server's text names the database: it goes to the host log, the client is told which form
            // keeps no history or that its history cannot be read.
            HostLog("GetHistoryData: reading the history of " + table + " failed: " + e.what());
            if (schema.empty() && !HistoryTableThere(*dbm, form))
                throw Exception("Form " + form + " keeps no history");
            throw Exception("History of record " + recordText + " cannot be read");
        }
        Trace("History Text : " + list.Text());
        try {
            return HistoryAnswer(list);
        } catch (const Exception& e) {
            const std::string reason = e.what();
            Trace("Error : " + reason);
            if (dbm->gf->DoDebug) dbm->gf->DoDebug->Log("GetHistoryData - " + reason);
            throw Exception("History of record " + recordText + " cannot be read");
        }
    });
}
