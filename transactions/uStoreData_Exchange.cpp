// Site packets queued for other sites, the outbound exchange table and the field-list dump.
#include "transactions/uStoreData.h"

#include "data/uDBManager.h"
#include "foundation/DbKinds.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

// Tells other systems that a record has changed, and keeps the image tables in step with the saved
// image fields. SendToSites works out the target sites and the action code, and WriteSitePacket
// turns each target into one queued row, so it relies on the members SendToSites has just set.
// InsertinOutboundTable keeps at most one new unsent row per save by reusing one that is still
// waiting. The image methods compare or split comma-separated file names held in field values.
// Nearly everything is keyed by LastSavedRecordId, which must already hold the id of the record
// being saved.
std::string SitePacketKey(TGeneralFunctions& g, const std::string& priority, int site) {
    // The site number is padded to a fixed width, so with LenMaxSiteNo 4 site 12 ends the key as
    // 0012.
    return g.NowStringWithPriority(priority) + g.LeftPad(std::to_string(site), g.LenMaxSiteNo, '0');
}

void TStoreData::SendToSites(TSend op) {
    if (!HasSendToSite) return;
    // The transaction's own id is the default target id; a sendtransid field replaces it, even
    // with an empty value.
    SendTransid = fTransType;
    for (const auto& r : FieldList) {
        if (r->FieldName == "sendtosite") tosites = r->Value;
        if (r->FieldName == "sendtransid") SendTransid = r->Value;
    }
    // Deleting and cancelling take precedence over NewTrans, so a new record is "a" and a changed
    // one "m" only when neither applies.
    SyncAction = op == TSend::DelTran ? "d" : op == TSend::CancelTran ? "c" : (NewTrans ? "a" : "m");
    if (tosites.empty()) return;
    TGeneralFunctions& g = G();
    // A leading star addresses sites 1 to n, where n follows the star and may hold thousands
    // separators: "*1,200" gives 1200. A star alone gives 0, so no packet is written.
    if (tosites[0] == '*') {
        const std::string rest = Trim(g.RemoveCommas(Copy(tosites, 2, 100)));
        int n = rest.empty() ? 0 : StrToInt(rest);
        // Site numbers have LenMaxSiteNo digits at most.
        int top = 1;
        // Builds the first number that is too long for a site: LenMaxSiteNo 3 gives 1000, so n is
        // capped at 999. The second loop condition keeps the product within int, and a width of
        // zero or less leaves n uncapped.
        for (int i = 0; i < g.LenMaxSiteNo && top < 100000000; ++i) top *= 10;
        if (g.LenMaxSiteNo > 0) n = std::min(n, top - 1);
        for (int site = 1; site <= n; ++site)
            if (site != fsiteno) WriteSitePacket(site);
        return;
    }
    // Without a star the value is a comma list that ends at its first empty item. The own site is
    // skipped here as well, so a record is never queued back to where it was saved.
    for (int i = 1;; ++i) {
        const std::string item = g.GetNthString(tosites, i, ',');
        if (item.empty()) break;
        const int site = StrToInt(Trim(item));
        if (site != fsiteno) WriteSitePacket(site);
    }
}

void TStoreData::WriteSitePacket(int Site) {
    TGeneralFunctions& g = G();
    // For a changed record, packets of the same record, site and transaction that are unsent or
    // marked for resending are abandoned first, so the new packet replaces them instead of
    // queueing behind stale ones.
    if (!NewTrans) {
        std::unique_ptr<TXDS> d = MakeDataset();
        d->SetSqlText("update sendpkts set status = 'abdn' where  ((status ='resend')  or (status is null)) and "
                      "recordid = :recid  and tosite = :siteno and transid = :tid");
        d->parambyname("recid").SetAsFloat(LastSavedRecordId);
        d->parambyname("siteno").SetAsInteger(Site);
        d->parambyname("tid").SetAsString(fTransType);
        d->execsql();
    }
    std::string priority = GetFieldValue("qo_pktpriority", 1);
    // Both an empty priority and "0" become "99", and that one value goes into the packet key as
    // well as the pktpriority column.
    if (priority.empty() || priority == "0") priority = "99";
    TXDS& q = *qpkt;
    q.Append("SendPkts");
    q.Submit("pktdate", SitePacketKey(g, priority, Site), "c");
    q.Submit("tosite", std::to_string(Site), "n");
    q.Submit("transid", fTransType, "c");
    q.Submit("username", UserName, "c");
    q.Submit("action", SyncAction, "c");
    // The packet carries two ids: transid names the transaction it comes from, totransid the one
    // chosen by SendToSites.
    q.Submit("totransid", SendTransid, "c");
    q.Submit("recordid", RecordIdText(LastSavedRecordId), "n");
    q.Submit("pktid", GetFieldValue("qo_pktid", 1), "s");
    q.Submit("pktpriority", priority, "n");
    q.Post();
    q.close();
}

// The caller must bind :tid, :rid and :uname. Oracle draws outboundid from a sequence named after
// the company prefix, while the other kinds leave that column out of the insert. An unknown kind
// gives an empty text, which the caller takes as nothing to write.
std::string OutboundInsertText(const std::string& kind, const std::string& company) {
    if (kind == "ms sql" || IsMySqlDialect(kind) || kind == "postgre")
        return "insert into " + company + "outbound" + " (transid, recordid, oaction, username, modifiedon, senton)" +
               " values (:tid,:rid,NULL,:uname,NULL,NULL)";
    if (kind == "oracle")
        return "insert into " + company + "outbound" +
               " (outboundid, transid, recordid, oaction, username, modifiedon, senton)" + " values (" + company +
               "outbound_seq.nextval,:tid,:rid,NULL,:uname,NULL,NULL)";
    return {};
}

// Looks for a row of this transaction and record with no sent time. If there is one, only its user
// and modification time are refreshed; otherwise a row is inserted. Repeated saves before sending
// therefore do not pile up rows.
void TStoreData::InsertinOutboundTable(const std::string& TransId, double RecordId) {
    std::unique_ptr<TXDS> d = MakeDataset();
    const bool ado = connection->Driver == "ado";
    const std::string table = CompanyName() + "outbound";
    try {
        d->SetSqlText("select outboundid from " + table +
                      " where (transid = :tid) and (recordid = :rid) and (SentOn is NULL)");
        d->parambyname("tid").SetAsString(TransId);
        // The ado driver gets the record id as a number, other drivers as text; the update below
        // makes the same distinction for outboundid.
        if (ado)
            d->parambyname("rid").SetAsFloat(RecordId);
        else
            d->parambyname("rid").SetAsString(RecordIdText(RecordId));
        d->open();
        const bool found = !d->eof();
        // The id is copied out before the close, because the same dataset is reused for the update
        // or insert.
        const std::string outboundid = found ? d->fieldbyname("outboundid").AsString() : std::string();
        d->close();
        if (found) {
            d->SetSqlText("update " + table +
                          " set username = :uname, modifiedon = :modifiedon where outboundid = :outboundid");
            d->parambyname("uname").SetAsString(UserName);
            d->parambyname("modifiedon").SetAsString(DateTimeToStr(Now()));
            if (ado)
                d->parambyname("outboundid").SetAsFloat(StrToFloatDef(outboundid, 0));
            else
                d->parambyname("outboundid").SetAsString(outboundid);
        } else {
            const std::string insert = OutboundInsertText(DbKind(), CompanyName());
            if (insert.empty()) return;  // no outbound rows on this kind
            d->SetSqlText(insert);
            d->parambyname("tid").SetAsString(TransId);
            d->parambyname("uname").SetAsString(UserName);
            if (DbKind() == "oracle")
                d->parambyname("rid").SetAsString(RecordIdText(RecordId));
            else
                d->parambyname("rid").SetAsFloat(RecordId);
        }
        // A remote login runs the statement through open instead of execsql.
        if (G().RemoteLogin)
            d->open();
        else
            d->execsql();
        d->close();
    } catch (const std::exception& e) {
        // A failure is logged and traced but not passed on, so the caller's save continues without
        // the outbound row.
        LogError("\\uStoreData\\InsertinOutboundTable - ", e.what());
        Trace(std::string("   ") + e.what());
    }
}

// Appends a dump of the field list to slist.txt in the working directory. The whole file is read
// and written back, so it grows with each call. After the source line, each record gives name,
// frame, row, record id and value, then the positions its field definition lists.
void TStoreData::SaveList(const std::string& source) {
    TStringList lines;
    if (FileExists("slist.txt")) lines.LoadFromFile("slist.txt");
    lines.Add(source);
    for (const auto& r : FieldList)
        lines.Add(r->FieldName + "," + std::to_string(r->FrameNo) + "," + std::to_string(r->RowNo) + "," +
                  RecordIdText(r->RecordId) + "," + r->Value + " " + (r->fld ? r->fld->DataRows->CommaText() : ""));
    lines.SaveToFile("slist.txt");
}

// ---- images ----------------------------------------------------------------------------------------

int CountImageMarks(const std::string& Value) {
    return static_cast<int>(std::count(Value.begin(), Value.end(), '@'));
}

std::string ParseImageList(const std::string& Value) {
    const int marks = CountImageMarks(Value);
    // A value without any mark is already the plain comma list of names.
    if (marks == 0) return Trim(Value);
    std::string w = Value;
    int close = 0;
    for (int i = 0; i < marks; ++i) {
        const int comma = Pos(',', w), open = Pos('(', w);
        StrToFloat(Trim(Copy(w, comma + 1, open - comma - 1)));
        close = Pos(')', w);
        w = Copy(w, Pos('@', w), MaxInt);
    }
    return Trim(Copy(w, close + 2, MaxInt));
}

// Stores the files named in one field's value. Index must be a valid position in FieldList.
void TStoreData::SaveFieldImages(int Index) {
    const TFieldRec& R = *FieldList[static_cast<size_t>(Index)];
    std::string setAside;
    const std::string pathField = "dc" + std::to_string(R.FrameNo) + "_imagepath";
    // When the frame has an image path field that is empty in row 1, QopImagePath is emptied for
    // the length of this call, since a filled one would block the storing below. Frame 2 uses the
    // field dc2_imagepath.
    if (structdef->HasImgPath && structdef->GetField(pathField) && GetFieldValue(pathField, 1).empty()) {
        setAside = QopImagePath;
        QopImagePath.clear();
    }
    if (!ImgPath.empty() && !Trim(R.Value).empty() && QopImagePath.empty()) {
        const std::string table = CompanyName() + fTransType + R.FieldName;
        const std::string list = ParseImageList(R.Value);
        for (int i = 1;; ++i) {
            const std::string item = G().GetNthString(list, i, ',');
            if (item.empty()) break;
            // Only bare file names in the image folder are stored.
            if (!IsBareName(item)) {
                LogError("\\uStoreData\\SaveFieldImages - ", "image file name refused: " + item);
                // A refused name does not stop the remaining names of the list.
                continue;
            }
            // The name is appended directly, so ImgPath has to end with its separator. A file that
            // is not there is passed over without a log entry.
            if (FileExists(NativePath(ImgPath + item))) Provider().SaveImage(ImgPath, item, table, LastSavedRecordId);
        }
    }
    if (!setAside.empty()) QopImagePath = setAside;
}

// Deletes the stored images whose names were in a field's old values but are no longer in its
// current ones. Names are gathered over all rows first, so an image moved from row 1 to row 2 is
// kept.
void TStoreData::DeleteImages() {
    if (!QopImagePath.empty() || structdef->HasImgPath) return;
    TGeneralFunctions& g = G();
    for (const std::string& line : structdef->ImgFldList) {
        const size_t eq = line.find('=');
        // Entries have the form name=kind; those of kind "i" and those without an equals sign are
        // left alone.
        if (eq == std::string::npos || line.substr(eq + 1) == "i") continue;
        const std::string F = line.substr(0, eq);
        const pFld f = structdef->GetField(F);
        if (!f) continue;
        std::vector<std::string> current, removed;
        const int rows = GetRowCount(f->FrameNo);
        for (int row = 1; row <= rows; ++row) {
            const PFieldRec r = GetFieldRec(F, row);
            if (!r) continue;
            for (int i = 1;; ++i) {
                const std::string item = g.GetNthString(r->OldValue, i, ',');
                if (item.empty()) break;
                removed.push_back(item);
            }
            for (int i = 1;; ++i) {
                const std::string item = g.GetNthString(r->Value, i, ',');
                if (item.empty()) break;
                current.push_back(item);
            }
        }
        // Matching ignores case: with old names a.jpg and b.jpg and current names B.jpg and c.jpg,
        // only a.jpg stays in removed and is deleted.
        for (const std::string& c : current)
            for (auto it = removed.begin(); it != removed.end(); ++it)
                if (SameText(*it, c)) {
                    // The erase invalidates the iterator, so the inner loop must end here.
                    removed.erase(it);
                    break;
                }
        for (const std::string& item : removed)
            Provider().ExecSQL("delete from " + CompanyName() + fTransType + F + " where recordid = " +
                                   RecordIdText(LastSavedRecordId) + " and filename = " + QuotedStr(item),
                               "", "", false);
    }
    DeleteRowImages();
}

// Handles rows the user has removed, which the row loop of DeleteImages does not reach because
// their RowNo is -1.
void TStoreData::DeleteRowImages() {
    TGeneralFunctions& g = G();
    for (const auto& r : FieldList) {
        // OldRow 0 is passed over, and only the frame's own image field counts, such as dc3_image
        // in frame 3. The names come from OldValue, the value before the removal.
        if (r->RowNo != -1 || r->OldRow == 0 || LowerCase(r->FieldName) != "dc" + std::to_string(r->FrameNo) + "_image")
            continue;
        for (int i = 1;; ++i) {
            const std::string item = g.GetNthString(r->OldValue, i, ',');
            if (item.empty()) break;
            Provider().ExecSQL("delete from " + CompanyName() + fTransType + LowerCase(r->FieldName) +
                                   " where recordid = " + RecordIdText(LastSavedRecordId) +
                                   " and filename = " + QuotedStr(item),
                               "", "", false);
        }
    }
}
