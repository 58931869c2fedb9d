// Amendment snapshots: store, restore and discard.
#include "transactions/uQoAmend.h"

#include <map>

#include "data/uDBManager.h"
#include "formula/UParse.h"
#include "platform/Concat.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

std::string AmendEscape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
            case '\x1f': out += "\x1f" "0"; break;
            case '~': out += "\x1f" "1"; break;
            case '$': out += "\x1f" "2"; break;
            case '\r':
                if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
                out += "\x1f" "3";
                break;
            case '\n': out += "\x1f" "3"; break;
            default: out += c;
        }
    }
    return out;
}

std::string AmendUnescape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\x1f' || i + 1 >= s.size()) {
            out += s[i];
            continue;
        }
        switch (s[++i]) {
            case '0': out += '\x1f'; break;
            case '1': out += '~'; break;
            case '2': out += '$'; break;
            case '3': out += "\r\n"; break;
            default: out += '\x1f'; out += s[i];
        }
    }
    return out;
}

TQoAmend::TQoAmend(TStructDef* pStructDef) : structdef(pStructDef) {}
TQoAmend::~TQoAmend() = default;

void TQoAmend::Trace(const std::string& s) const {
    TStoreData* sd = StoreData ? StoreData : StoreDataObject;
    if (!sd) return;
    TGeneralFunctions& g = sd->G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

std::vector<std::vector<std::string>> TQoAmend::Entries(const TStringList& list) const {
    std::vector<std::vector<std::string>> out;
    std::string buffer;
    for (const std::string& line : list) {
        buffer += Trim(line);
        if (!EndsStr("$$", buffer)) continue;
        const std::string entry = buffer.substr(0, buffer.size() - 2);
        buffer.clear();
        std::vector<std::string> fields;
        for (const std::string& f : SplitString(entry, "~")) fields.push_back(AmendUnescape(f));
        out.push_back(std::move(fields));
    }
    return out;
}

void TQoAmend::SaveAmend() {
    if (StoreDataObject) StoreData = StoreDataObject;
    if (ParserObject) Parser = ParserObject;
    Trace("QoAmend/SaveAmend starts...");
    if (!StoreData) return;
    StoreFieldList();
    StoreParserList();
    Trace("Storing RecordId lists");
    slRecordIdList.Assign(StoreData->RecordIdList);
    PushDataIntoQoAmend();
    Trace("QoAmend/SaveAmend ends.");
}

void TQoAmend::StoreFieldList() {
    Trace("Storing Fieldlist");
    slFieldList.Clear();
    TStoreData& sd = *StoreData;
    // Record id -> the client's row number of each deleted row.
    std::map<std::string, std::string> deletedRows;
    std::string delrno, deldcno;
    if (delRowsNode) {
        delrno = delRowsNode.Attribute("deletedrno");
        deldcno = delRowsNode.Attribute("deleteddcno");
        std::vector<std::string> ids;
        for (const TXMLNode& dc : delRowsNode.ChildElements())
            for (const TXMLNode& e : dc.ChildElements())
                if (StartsText("qop_recid", e.NodeName())) ids.push_back(Trim(e.Text()));
        for (int i = 1;; ++i) {
            const std::string row = sd.G().GetNthString(delrno, i, ',');
            if (row.empty() || static_cast<size_t>(i) > ids.size()) break;
            deletedRows.emplace(RecordIdText(StrToFloatDef(ids[static_cast<size_t>(i - 1)], 0)), row);
        }
    }
    sd.SortRowOrder();
    // The row numbers shown to the approver: live rows of each frame counted from 1 in position order.
    std::map<std::pair<int, int>, int> shown;
    std::map<int, int> counter;
    for (const auto& r : sd.FieldList) {
        if (r->RowNo == -1) continue;
        const auto key = std::make_pair(r->FrameNo, r->RowNo);
        if (shown.count(key)) continue;
        int& c = counter.emplace(r->FrameNo, 1).first->second;
        shown.emplace(key, c++);
    }
    for (const auto& rp : sd.FieldList) {
        const TFieldRec& r = *rp;
        std::string row;
        std::string mode;
        if (r.RowNo == -1) {
            const auto it = deletedRows.find(RecordIdText(r.RecordId));
            if (it != deletedRows.end()) row = it->second;
            mode = 'd';
        } else {
            const auto it = shown.find({r.FrameNo, r.RowNo});
            if (it != shown.end()) row = std::to_string(it->second);
            mode = r.RecordId != 0 ? 'e' : 'n';
        }
        const bool hidden = r.fld && r.fld->hidden;
        std::string frameCaption;
        if (r.FrameNo >= 1 && r.FrameNo <= static_cast<int>(sd.structdef->frames.size()))
            frameCaption = sd.structdef->frames[static_cast<size_t>(r.FrameNo - 1)]->caption;
        const std::vector<std::string> f = {r.FieldName,
                                            std::to_string(r.RowNo),
                                            row,
                                            RecordIdText(r.RecordId),
                                            r.OldValue,
                                            r.Value,
                                            r.AutoValue ? "t" : "f",
                                            r.Value != r.OldValue && !hidden ? "t" : "f",
                                            r.fld ? r.fld->Caption : r.FieldName,
                                            "dc" + std::to_string(r.FrameNo),
                                            frameCaption,
                                            mode,
                                            delrno,
                                            deldcno,
                                            RecordIdText(r.OldIdValue),
                                            RecordIdText(r.IdValue)};
        std::string entry;
        for (size_t i = 0; i < f.size(); ++i) entry += Concat(i ? "~" : "", AmendEscape(f[i]));
        slFieldList.Add(entry + "$$");
    }
}

void TQoAmend::StoreParserList() {
    Trace("Storing Parser variables list");
    slParserList.Clear();
    if (!Parser) {
        Trace("StoreParserList/Parser or Varlist not assigned.");
        return;
    }
    for (int i = 0; i < Parser->VarCount(); ++i) {
        const std::string name = Parser->VarName(i);
        const std::string value = Parser->GetVarValue(name);
        slParserList.Add(AmendEscape(name) + "," + AmendEscape(Parser->LastVarType()) + "," + AmendEscape(value) +
                         "$$");
    }
}

void TQoAmend::PushDataIntoQoAmend() {
    Trace("PushDataIntoQoAmend starts.");
    TStoreData& sd = *StoreData;
    TDBManager& dbm = sd.DBM();
    try {
        std::unique_ptr<TXDS> d(dbm.GetXDS(nullptr));
        const std::string amendNo = RecordIdText(dbm.Gen_id(sd.connection));
        d->ClearEdit();
        d->Submit("transid", sd.TransType(), "c");
        d->Submit("usersession", sd.G().SessionId, "c");
        d->Submit("PrimaryRecordid", RecordIdText(sd.LastSavedRecordId), "n");
        d->Submit("AmendNo", amendNo, "c");
        d->Submit("AmendedBy", sd.G().username, "c");
        d->Submit("AmendedOn", DateTimeToStr(dbm.GetServerDateTime()), "d");
        d->AddOrEdit("QoAmend", " 1=2 ");
        const std::string where = " AmendNo = " + QuotedStr(amendNo);
        WriteStringList("fieldlist", "QoAmend", where, &slFieldList);
        WriteStringList("parselist", "QoAmend", where, &slParserList);
        WriteStringList("recidlist", "QoAmend", where, &slRecordIdList);
    } catch (const std::exception& e) {
        Trace(std::string("Error in PushDataIntoQoAmend ") + e.what());
        throw;
    }
    Trace("PushDataIntoQoAmend ends.");
}

void TQoAmend::WriteStringList(const std::string& column, const std::string& table, const std::string& condition,
                               const TStringList* list) {
    if (!list) {
        Trace("QoAmend\\WriteStringList\\ sList is not assigned.");
        return;
    }
    const std::string text = list->Text();
    if (text.empty()) return;
    std::unique_ptr<TXDS> d(StoreData->DBM().GetXDS(nullptr));
    const std::string sql = "UPDATE " + table + " SET " + column + " = :MemoParam WHERE " + condition;
    Trace(sql);
    d->SetSqlText(sql);
    d->parambyname("MemoParam").SetAsString(text);
    d->execsql();
}

bool TQoAmend::LoadDataFromQoAmend() {
    Trace("LoadDataFromQoAmend starts.");
    TStoreData& sd = *StoreData;
    bool found = false;
    try {
        const std::string sql = "select fieldlist,parselist,recidlist,amendedby from QoAmend  Where PrimaryRecordid= " +
                                QuotedStr(RecordIdText(sd.LastSavedRecordId)) +
                                " and transid = " + QuotedStr(sd.TransType()) + " order by amendedon desc";
        Trace("LoadDataFromQoAmend SQL Query : " + sql);
        std::unique_ptr<TXDS> d(sd.DBM().GetXDS(nullptr));
        d->SetSqlText(sql);
        d->open();
        if (!d->eof()) {
            const auto load = [this](TStringList& list, const std::string& text) {
                Trace("LoadFieldValueToStringList starts.");
                list.SetText(text);
                Trace("LoadFieldValueToStringList ends.");
            };
            load(slFieldList, d->fieldbyname("fieldlist").AsString());
            load(slParserList, d->fieldbyname("parselist").AsString());
            load(sd.RecordIdList, d->fieldbyname("recidlist").AsString());
            amendedBy_ = d->fieldbyname("amendedby").AsString();
            found = true;
        }
        d->close();
    } catch (const std::exception& e) {
        Trace(std::string("Error in LoadDataFromQoAmend ") + e.what());
    }
    Trace("LoadDataFromQoAmend ends.");
    return found;
}

void TQoAmend::AcceptAmend() {
    Trace("QoAmend/AcceptAmend starts...");
    if (!StoreData) return;
    slFieldList.Clear();
    slParserList.Clear();
    amendedBy_.clear();
    // A record whose snapshot cannot be read is not saved in its loaded state as if it had been accepted.
    if (!LoadDataFromQoAmend()) throw Exception("QoAmend/AcceptAmend no amendment of the record could be read.");
    ReStoreFieldList();
    ReStoreParserList();
    PrepareNewMaxRowsList();
    if (!CallValidateAndSave) throw Exception("QoAmend/AcceptAmend CallValidateAndSave not Assigned.");
    CallValidateAndSave(false);
    Trace("QoAmend/AcceptAmend ends.");
}

void TQoAmend::ReStoreFieldList() {
    Trace("QoAmend/ReStoreFieldList starts...");
    TStoreData& sd = *StoreData;
    sd.UserName = amendedBy_.empty() ? sd.G().username : amendedBy_;
    const auto entries = Entries(slFieldList);
    const auto field = [](const std::vector<std::string>& items, size_t position) {
        return position <= items.size() ? items[position - 1] : std::string();
    };
    // The snapshot holds every record of the amended state, its removed rows too. A store that has loaded
    // the record drops the loaded records first: otherwise the removed rows, restored in row 1 and deleted
    // from there, would overwrite and delete the loaded row 1, and the rows after it would move up under
    // the record ids of other rows.
    if (!entries.empty() && !sd.FieldList.empty()) {
        sd.FieldList.clear();
        sd.AfterSort();
    }
    const auto last = [&sd]() { return sd.FieldList.empty() ? nullptr : sd.FieldList.back().get(); };
    std::string remembered;
    PFieldRec L = nullptr;
    for (const auto& e : entries) {
        if (StrToIntDef(field(e, 2), 0) >= 0) continue;
        const std::string recid = field(e, 4);
        L = last();
        if (!remembered.empty() && remembered != "0" && remembered != recid && L) sd.DeleteRow(L->FrameNo, 1);
        remembered = recid;
        Trace(field(e, 1) + " " + field(e, 2) + " " + field(e, 6) + " " + field(e, 5) + " " + recid);
        sd.SubmitValue(field(e, 1), 1, "", field(e, 5), 0, 0, StrToFloatDef(recid, 0));
        L = last();
        if (L) L->AutoValue = field(e, 7) == "t";
    }
    if (!remembered.empty() && L) sd.DeleteRow(L->FrameNo, 1);
    for (const auto& e : entries) {
        if (StrToIntDef(field(e, 2), 0) == -1) continue;
        Trace(field(e, 1) + " " + field(e, 2) + " " + field(e, 6) + " " + field(e, 5) + " " + field(e, 4));
        sd.SubmitValue(field(e, 1), StrToIntDef(field(e, 2), 0), field(e, 6), field(e, 5),
                       StrToFloatDef(field(e, 16), 0), StrToFloatDef(field(e, 15), 0), StrToFloatDef(field(e, 4), 0));
        if (PFieldRec r = last()) r->AutoValue = field(e, 7) == "t";
    }
}

void TQoAmend::ReStoreParserList() {
    if (!Parser) return;
    Parser->RegisterVar("UserName", "c", StoreData->UserName);
    for (const std::string& line : slParserList) {
        std::string entry = Trim(line);
        if (!EndsStr("$$", entry)) continue;
        entry.resize(entry.size() - 2);
        const size_t c1 = entry.find(',');
        if (c1 == std::string::npos) continue;
        const size_t c2 = entry.find(',', c1 + 1);
        const std::string name = AmendUnescape(entry.substr(0, c1));
        const std::string type = AmendUnescape(entry.substr(c1 + 1, c2 == std::string::npos ? 1 : c2 - c1 - 1));
        const std::string value = c2 == std::string::npos ? std::string() : AmendUnescape(entry.substr(c2 + 1));
        if (name != "username") Parser->RegisterVar(name, type.substr(0, 1), value);
    }
}

void TQoAmend::PrepareNewMaxRowsList() {
    Trace("PrepareNewMaxRowsList starts...");
    if (!DBCall) {
        Trace("PrepareNewMaxRowsList/ DBCall not assigned.");
        return;
    }
    DBCall->Clear();
    for (size_t f = 1; f <= StoreData->structdef->frames.size(); ++f)
        DBCall->Add(std::to_string(StoreData->GetRowCount(static_cast<int>(f))));
    Trace("PrepareNewMaxRowsList ends.");
}

void TQoAmend::DiscardAmend() {
    Trace("QoAmend/DiscardAmend starts...");
    if (!StoreData) {
        Trace("QoAmend/DiscardAmend StoreData not assigned.");
        return;
    }
    DiscardAmendData();
    Trace("QoAmend/DiscardAmend ends.");
}

void TQoAmend::DiscardAmendData() {
    Trace("DiscardAmendData starts.");
    TStoreData& sd = *StoreData;
    try {
        sd.Provider().ExecSQL("Delete from QoAmend  Where PrimaryRecordid= " +
                                  QuotedStr(RecordIdText(sd.LastSavedRecordId)) +
                                  " and transid = " + QuotedStr(sd.TransType()),
                              "", "", false);
    } catch (const std::exception& e) {
        Trace(std::string("Error in DiscardAmendData ") + e.what());
        throw;
    }
    Trace("DiscardAmendData ends.");
}
