// Saving a transaction: the primary table first, then the other tables, then the sub-frame tables; every
// row updated in place or inserted with a new record id and stamped with the system columns its table has.
#include "transactions/uStoreData.h"

#include <algorithm>
#include <utility>

#include "data/uDBManager.h"
#include "foundation/TraceSinks.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

bool IsNumberColumn(TFieldType t) {
    switch (t) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftLargeint:
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
        case TFieldType::ftFMTBcd:
            return true;
        default:
            return false;
    }
}

// The statement that reads the columns of `table` (named `probed` with its company's prefix) and no row.
std::string ProbeStatement(const std::string& probed, const std::string& table) {
    return "select * from " + probed + " where " + table + "id=0";
}

// Reads to send ahead (TXDS::SendAhead), each run by open.
std::vector<TXDS::TAhead> Reads(const std::vector<TXDS*>& sets) {
    std::vector<TXDS::TAhead> ahead;
    for (TXDS* set : sets) ahead.push_back({set, false});
    return ahead;
}

// Whether the session's trace keeps its lines anywhere, so that the per-field lines are only made then.
bool Tracing(const TGeneralFunctions& g) {
    return TracesSomewhere(g.DoDebug.get());
}

}  // namespace

std::string TStoreData::ProbeSql(const std::string& table, bool keepStoreProbes) {
    if (keepStoreProbes && probeCache_.count(LowerCase(table))) return {};
    // Another binding of the same call may have probed the table already (TQoProvider::TKeepStructures).
    const std::string probed = CompanyName() + table;
    if (Provider().KeptProbe(probed)) return {};
    return ProbeStatement(probed, table);
}

const TStoreData::TableColumns& TStoreData::ProbeColumns(const std::string& table) {
    const std::string key = LowerCase(table);
    if (auto it = probeCache_.find(key); it != probeCache_.end()) return it->second;
    TQoProvider& provider = Provider();
    const std::string probed = CompanyName() + table;
    if (const TQoProvider::TProbedColumns* kept = provider.KeptProbe(probed))
        return probeCache_.emplace(key, TableColumns{*kept}).first->second;
    if (!xtemp) xtemp = MakeDataset();
    xtemp->close();
    xtemp->SetSqlText(ProbeStatement(probed, table));
    // A table's columns change only with its form's schema, which moves the definition stamp.
    xtemp->setdefinitionread(true);
    {
        ScopeExit unmark([this] { xtemp->setdefinitionread(false); });
        xtemp->open();
    }
    TableColumns cols;
    const TXQuery* q = xtemp->Query();
    for (int i = 0; q && i < q->FieldCount(); ++i) {
        const db::Column& c = q->FieldColumn(i);
        cols.columns.emplace(LowerCase(c.name), IsNumberColumn(c.type));
    }
    xtemp->close();
    provider.KeepProbe(probed, cols.columns);
    return probeCache_.emplace(key, std::move(cols)).first->second;
}

std::string TStoreData::StampDate(const std::string& value) const {
    if (timezone_diff == 0 || value.empty()) return value;
    return DateTimeToStr(StrToDateTime(value) + timezone_diff);
}

void TStoreData::StoreTrans() {
    if (LastSavedRecordId > 0) {
        if (bCallFromAcceptAmend && ProcessAttached()) {
            bDoNotInitPEG = false;
            bDoNotInitAmendment = true;
        } else if (ProcessAttached() && !structdef->IsAmendmentEnabled && HasPegActiveTasks()) {
            bDoNotInitPEG = false;
            bDoNotInitAmendment = true;
        } else {
            bDoNotInitPEG = true;
            if (DoPEGApprovalOnSave) bDoNotInitAmendment = true;
        }
    }
    bCallFromStoreTrans = true;
    bDoNotInitPEG = IsProcessHold();
    bCallFromStoreTrans = false;
    if (!bDoNotInitAmendment && LastSavedRecordId > 0 && structdef->IsAmendmentEnabled) {
        Trace("StoreTrans/ calling SaveAmend.");
        const TReadsWithSave withSave = std::exchange(ReadsWithSave, {});
        TXDS::SendAhead(Reads(withSave.sets));
        if (withSave.take) withSave.take();
        SaveAmend();
        QoDataAmended = true;
        Trace("StoreTrans/ SaveAmend completed.");
        return;
    }
    Trace(">>Writing to tables " + fTransType);
    newHistoryRowHeld_ = false;
    LoadAutoGenFields();

    if (DataValidate) {
        if (Approval > ApprovalNo && LowerCase(ApprovalStatus) != "e")
            throw EDatabaseError("Transaction has been approved by higher authority. Cannot change");
        if (!ControlField.empty()) {
            Trace("Evaluating save control " + ControlField);
            const PFieldRec c = GetFieldRec(ControlField, 1);
            if (!c) throw EDatabaseError("Invalid control field");
            if (LowerCase(c->Value) != "t") throw EDatabaseError(c->Value);
        }
        if (const PFieldRec p = GetFieldRec("qop_parentcontrol", 1)) ParentControl = StrToIntDef(Trim(p->Value), 0);
        if (PrimaryTableId > 0 && ParentControl > 0 && !NewTrans && !ChildTrans)
            throw EDatabaseError("Transaction has been exported. Cannot change");
    }

    tosites.clear();
    first = true;
    SortSaveOrder();
    TableName.clear();
    MasterTableName.clear();
    RecordIdList.Clear();
    // Each save probes the tables it writes afresh; the first one after binding keeps the primary table's
    // probe of the binding, whose columns already decided the stamp fields it writes.
    if (!keepBindingProbe_) probeCache_.clear();
    keepBindingProbe_ = false;
    saveServerTime_ = 0;
    RemoveDeletedRows();
    JoinRowRecordIds();
    DeleteImages();
    CreatedOn.clear();
    CreatedBy.clear();
    SUserName.clear();
    SSiteNo.clear();
    SModifiedOn.clear();

    // The columns of every table the save writes are read before the first row: none of those reads then
    // falls between the drawing of an auto number and the commit, while the number's sequence row is
    // locked against every other save of the form. The caller's reads and the probes not known yet go to
    // the server together, with the record-id step below where that carries reads.
    const TReadsWithSave withSave = std::exchange(ReadsWithSave, {});
    std::vector<const std::string*> tables;
    std::vector<std::string> probeTexts;
    std::vector<std::unique_ptr<TXDS>> probes;
    for (const auto& rp : FieldList) {
        if (rp->TableName.empty() || rp->RowNo < 0 || (!tables.empty() && *tables.back() == rp->TableName))
            continue;
        tables.push_back(&rp->TableName);
        std::string sql = ProbeSql(rp->TableName, true);
        if (sql.empty() || std::find(probeTexts.begin(), probeTexts.end(), sql) != probeTexts.end()) continue;
        probes.push_back(MakeDataset());
        probes.back()->setdefinitionread(true);  // as ProbeColumns reads it
        probes.back()->SetSqlText(sql);
        probeTexts.push_back(std::move(sql));
    }
    std::vector<TXDS::TAhead> ahead = Reads(withSave.sets);
    for (const std::unique_ptr<TXDS>& p : probes) ahead.push_back({p.get(), false});
    const int newRows = NewRowsToNumber();
    const bool withIdStep = DBM().SendsWithIdStep(connection, newRows);
    const auto takeAhead = [&] {
        if (withSave.take) withSave.take();
        for (const std::string* table : tables) ProbeColumns(*table);
    };
    // Without reads carried by the step, the user's prefix of the first number goes with these reads, its
    // answer kept for that number: the step, a statement of its own, would drop it.
    ScopeExit forgetPrefix([this] {
        keptUserPrefix_ = {};
        previewed_ = {};
    });
    if (!withIdStep) {
        const std::unique_ptr<TXDS> userPrefix = FirstUserPrefixRead();
        if (userPrefix) ahead.push_back({userPrefix.get(), false});
        TXDS::SendAhead(ahead);
        ahead.clear();
        takeAhead();
        if (userPrefix) TakeFirstUserPrefix(*userPrefix);
    }

    // The new rows' record ids come from the counter in one step (each row otherwise takes its own, a
    // round trip per row); the same ids in the same order, the values not handed out given back. The reads
    // of the first number drawn after it go to the server with the step.
    const std::vector<std::unique_ptr<TXDS>> numberReads = ReadsOfFirstNumber();
    for (const std::unique_ptr<TXDS>& r : numberReads) ahead.push_back({r.get(), false});
    const bool idsHeld = DBM().ReserveIds(connection, newRows, ahead);
    ScopeExit releaseIds([&dbm = DBM(), heldOn = connection, idsHeld] {
        if (!idsHeld) return;
        try {
            dbm.ReleaseIds(heldOn);
        } catch (const std::exception&) {
            // the transaction is lost with the save's failure; its rollback restores the row
        }
    });
    if (withIdStep) takeAhead();

    // The rows of a grid table are held back and go to the server together (TXDS::DeferInserts), written
    // before anything else runs on the session: before a row whose preparation may, at the next table and
    // at the end; when a step fails, what came before it is written first, as it was before the step ran.
    ScopeExit dropHeldRows([this, &table = *ModTable] {
        table.DeferInserts = table.DeferRewrite = false;
        table.DropDeferred();
        heldIdsAfter_.clear();
    });
    int currentRow = 0;
    std::string lastField;
    const auto prepare = [&](size_t index) {
        if (ModTable->DeferredLeft() && !PreparedQuietly(*FieldList[index])) WriteHeldRows();
        PrepareTableRow(static_cast<int>(index));
        if (ModTable->DeferInserts && ModTable->Inserting) heldIdsAfter_.push_back(connection->ReservedNext);
    };
    try {
        for (size_t i = 0; i < FieldList.size(); ++i) {
            TFieldRec& r = *FieldList[i];
            if (r.TableName.empty() || r.RowNo < 0) continue;
            if (!SameText(r.TableName, TableName)) {
                if (!TableName.empty()) PostPendingRow(lastField, currentRow);
                const bool hold = RowsHeldBack(i);
                const bool header = SameText(r.TableName, fPrimaryTableName);
                // A new header's insert goes to the server with the rows of the grid table after it.
                if (!hold || header || !SameText(TableName, fPrimaryTableName)) WriteHeldRows();
                ModTable->DeferInserts = hold;
                ModTable->DeferRewrite = hold && header;
                TableName = r.TableName;
                Trace("Saving to table " + TableName);
                currentRow = r.RowNo;
                prepare(i);
                first = false;
            } else if (r.RowNo != currentRow) {
                PostPendingRow(lastField, currentRow);
                currentRow = r.RowNo;
                ShowProgress("Storing row no. " + std::to_string(currentRow));
                prepare(i);
            }
            lastField = r.FieldName;
            SubmitFieldValue(static_cast<int>(i));
            if (GetParentDocId(r.FrameNo, r.RowNo) == 0) SetParentDocId(r.TableName, r.FrameNo);
        }
        if (ModTable->Editing || ModTable->Inserting) PostPendingRow(lastField, currentRow);
        // The new record's history row, where nothing runs before it, goes to the server with the rows.
        const bool historyHeld = HoldNewHistoryRow();
        WriteHeldRows();
        newHistoryRowHeld_ = historyHeld;
    } catch (const std::exception&) {
        WriteHeldRows();  // a row refused before the failure is the failure raised, as it came first
        throw;
    }
    ModTable->DeferInserts = ModTable->DeferRewrite = false;

    for (const auto& frm : structdef->frames) {
        if (GetParentDocId(frm->FrameNo, 1) != 0) continue;
        double id = GetRecordId(frm->FrameNo, 1);
        if (id == 0) id = GetTableRecordId(frm->TableName);
        AddRecordIdLine(frm->FrameNo, 1, RecordIdText(id), frm->TableName);
    }
    if (MDMap && !Cancelled) {
        MDMap->GetFieldData = [this](const std::string& field, int row, pFieldData data) {
            GetFieldData(field, row, data);
        };
        MDMap->GetRowCount = [this](int frame) { return GetRowCount(frame); };
        MDMap->NewTrans = NewTrans;
        MDMap->Submit(fTransType, false);
    }
    if (HasSendToSite) SendToSites(TSend::NewTran);
    if (IsInsertToOutbound && !IsFromYbq) InsertinOutboundTable(fTransType, PrimaryTableId);
    ParentControl = 0;
    if (ProcessAttached()) CheckQoProcessDef();
    if (DoPEGApprovalOnSave) CallPEGApproveUsingTaskId(sPEGTaskID);
}

void TStoreData::JoinRowRecordIds() {
    // The save order keeps the fields of one table row together.
    for (size_t from = 0; from < FieldList.size();) {
        const TFieldRec& head = *FieldList[from];
        size_t to = from + 1;
        while (to < FieldList.size() && FieldList[to]->RowNo == head.RowNo &&
               SameText(FieldList[to]->TableName, head.TableName))
            ++to;
        double id = 0;
        bool one = true;
        for (size_t i = from; i < to; ++i) {
            const double own = FieldList[i]->RecordId;
            if (own == 0) continue;
            if (id != 0 && own != id) one = false;
            id = own;
        }
        if (id != 0 && one && !head.TableName.empty() && head.RowNo >= 0)
            for (size_t i = from; i < to; ++i)
                if (FieldList[i]->RecordId == 0) FieldList[i]->RecordId = id;
        from = to;
    }
}

int TStoreData::NewRowsToNumber() {
    // The rows PrepareTableRow starts, walked as StoreTrans walks them: a new row without a record id of
    // its own takes one from the counter.
    int count = 0;
    std::string table;
    int row = 0;
    bool started = false;
    for (const auto& rp : FieldList) {
        const TFieldRec& r = *rp;
        if (r.TableName.empty() || r.RowNo < 0) continue;
        if (started && SameText(r.TableName, table) && r.RowNo == row) continue;
        started = true;
        table = r.TableName;
        row = r.RowNo;
        if (r.RecordId == 0 && StrToFloatDef(Trim(GetFieldValue(table + "id", row)), 0) == 0) ++count;
    }
    return count;
}

bool TStoreData::RowsHeldBack(size_t from) const {
    const std::string& table = FieldList[from]->TableName;
    if (!MapName.empty() && G().PostAutoGen) return false;
    // A header's number found taken is replaced before the header is written again (DeferRewrite); a
    // grid row is written again as it was kept.
    const bool header = SameText(table, fPrimaryTableName);
    for (size_t i = from; i < FieldList.size() && SameText(FieldList[i]->TableName, table); ++i) {
        const std::string& name = FieldList[i]->FieldName;
        if ((!header && AutogenFields.IndexOf(name) >= 0) || EndsText("_image", name)) return false;
    }
    return true;
}

bool TStoreData::PreparedQuietly(const TFieldRec& r) const {
    return ModTable->DeferInserts && SameText(r.TableName, TableName) && r.RecordId == 0 &&
           saveServerTime_ != 0 && connection->ReservedNext < connection->ReservedEnd;
}

bool TStoreData::FailureEndsSave() const {
    return FailureEndsTransaction && ModTable->DeferredLeft() == 0;
}

void TStoreData::WriteHeldRows() {
    TXDS& m = *ModTable;
    const size_t kept = m.DeferredLeft();
    if (kept == 0) {
        heldIdsAfter_.clear();
        return;
    }
    ScopeExit forgetIds([this] { heldIdsAfter_.clear(); });
    ScopeExit dropOnFailure([&] {  // the numbers from the refused row on are drawn again
        const size_t refused = kept - m.DeferredLeft();
        if (heldIdsAfter_.size() == kept && heldIdsAfter_[refused] <= connection->ReservedNext)
            connection->ReservedNext = connection->LastNo = heldIdsAfter_[refused];
        m.DropDeferred();
    });
    m.WriteDeferred();
    dropOnFailure.Release();
}

void TStoreData::PostPendingRow(const std::string& lastField, int currentRow) {
    if (SameText(TableName, fPrimaryTableName)) {
        const pFld f = lastField.empty() ? nullptr : structdef->GetField(lastField);
        if (f && f->AsGrid) {
            Trace(TableName + "row" + " = " + std::to_string(currentRow));
            ModTable->Submit(TableName + "row", std::to_string(currentRow), "n");
        }
    }
    if (!ModTable->Editing && !ModTable->Inserting) return;
    Trace("Posting record");
    // The handler checks the numbers of the row's own table, also when a kept header is written again.
    ModTable->BeforePost = [this, table = TableName](TXDS&) { CheckAutoGenUnique(table); };
    ModTable->Post();
}

void TStoreData::SubmitFieldValue(int Index) {
    TFieldRec& r = *FieldList[static_cast<size_t>(Index)];
    TXDS& m = *ModTable;
    const bool tracing = Tracing(G());
    const bool autogen = AutogenFields.IndexOf(r.FieldName) >= 0;
    if (autogen && (r.RecordId > 0 || NoAutoGenStr.find(";" + r.FieldName + ";") != std::string::npos)) {
        m.Submit(r.FieldName, r.Value, "c");
        if (tracing) Trace(r.FieldName + " = " + r.Value);
    } else if (autogen) {
        r.Value = GetLastNo(r.FieldName, false);
        m.Submit(r.FieldName, r.Value, "c");
        if (tracing) Trace(r.FieldName + " = " + r.Value);
    } else if (r.Value == "primaryrecordid" || r.Value == "sourcerecordid") {
        const double id = r.Value == "primaryrecordid" ? SourcePrimaryId : SourceId;
        m.Submit(r.FieldName, RecordIdText(id), "n");
        if (r.SourceKey)
            r.IdValue = id;
        else
            r.Value = RecordIdText(id);
    } else if (r.Value == "parentrecordid") {
        m.Submit(r.FieldName, RecordIdText(MapParentRecordId), "n");
    } else if (r.SourceKey) {
        m.Submit(r.FieldName, RecordIdText(r.IdValue), "n");
        if (tracing) Trace(r.FieldName + " = " + RecordIdText(r.IdValue));
    } else if (r.FieldName.size() == r.TableName.size() + 3 && StartsText(r.TableName, r.FieldName) &&
               EndsText("row", r.FieldName)) {  // the table's row column
        m.Submit(r.FieldName, std::to_string(r.RowNo), "n");
        if (tracing) Trace(r.FieldName + " = " + std::to_string(r.RowNo));
    } else {
        const bool cipher = r.fld && r.fld->EncryptValue;
        // A value reaches the table enciphered exactly once, whether the store holds it clear or not.
        const std::string enciphered =
            cipher ? G().EncryptFldValue(G().DecryptFldValue(r.Value, r.DataType), r.DataType)
                   : std::string();
        const std::string& v = cipher ? enciphered : r.Value;
        m.Submit(r.FieldName, v, r.DataType);
        if (tracing) Trace(r.FieldName + " = " + (cipher ? std::string("***") : v));
        if (EndsText("_image", r.FieldName) &&
            LowerCase(r.FieldName) == "dc" + std::to_string(r.FrameNo) + "_image")
            SaveFieldImages(Index);
    }
}

void TStoreData::PrepareTableRow(int Index) {
    TFieldRec& R = *FieldList[static_cast<size_t>(Index)];
    const std::string table = R.TableName;
    const TableColumns& cols = ProbeColumns(table);
    const bool primary = SameText(table, fPrimaryTableName);
    // The row's trace lines are made only for a trace that keeps them.
    const bool tracing = Tracing(G());
    const std::string place = tracing ? "Frame " + std::to_string(R.FrameNo) + ", Row " +
                                            std::to_string(R.RowNo) + " Parent Row " +
                                            std::to_string(R.ParentRowNo)
                                      : std::string();
    TXDS& m = *ModTable;
    if (R.RecordId != 0) {
        if (tracing) Trace("Modifying Record " + RecordIdText(R.RecordId) + "To store data from " + place);
        m.Edit(CompanyName() + table, table + "id=" + RecordIdText(R.RecordId));
        if (first && cols.Has("approval")) m.Submit("approval", std::to_string(ApprovalNo), "n");
        NewRecId = R.RecordId;
        if (primary) NewTrans = false;
    } else {
        const std::string idText = GetFieldValue(table + "id", R.RowNo);
        NewRecId = StrToFloatDef(Trim(idText), 0);
        if (tracing) Trace("Adding new record to store data from " + place);
        AppendTableRow();
        if (primary) NewTrans = true;
    }
    if (primary) {
        PrimaryTableId = RecId = LastSavedRecordId = NewRecId;
        if (!structdef->treetables.empty()) UpdateTreeTables("add");
    }
    if (!MapName.empty() && G().PostAutoGen) UpdateAutoGenRecordId(R.RowNo);
    AddRecordIdLine(R.FrameNo, R.RowNo, RecordIdText(NewRecId), R.TableName);
    if (first && ApprovalDefined) {
        if (LowerCase(ApprovalStatus) == "e") ApprovalStatus = "W";
        m.Submit("ApprovalStatus", ApprovalStatus, "c");
        m.Submit("maxapproved", std::to_string(MaxApproved), "n");
    }

    // The stored creation stamps of an existing row of an existing transaction.
    std::string storedBy, storedOn;
    if (!NewTrans && R.RecordId != 0 && (cols.Has("createdby") || cols.Has("createdon"))) {
        xtemp->close();
        xtemp->SetSqlText("select * from " + CompanyName() + table + " where " + table + "id=" +
                          RecordIdText(R.RecordId));
        xtemp->open();
        if (!xtemp->eof()) {
            if (TXField* f = xtemp->findfield("CreatedBy")) storedBy = f->AsString();
            if (TXField* f = xtemp->findfield("CreatedOn")) storedOn = f->AsString();
        }
        xtemp->close();
    }
    const auto serverTime = [this]() {
        if (saveServerTime_ == 0) saveServerTime_ = DBM().GetServerDateTime();
        return DateTimeToStr(saveServerTime_ + timezone_diff);
    };
    if (cols.Has("createdby")) {
        if (NewTrans) {
            std::string v = GetFieldValue("createdby", R.RowNo);
            if (v.empty()) v = UserName;
            m.Submit("createdby", v, "c");
            CreatedBy = v;
        } else {
            CreatedBy = storedBy;
        }
    }
    if (cols.Has("createdon")) {
        if (NewTrans) {
            const std::string v = GetFieldValue("CreatedOn", R.RowNo);
            if (!v.empty()) {
                m.Submit("CreatedOn", StampDate(v), "d");
                CreatedOn = v;
            } else {
                CreatedOn = serverTime();
                m.Submit("createdon", CreatedOn, "d");
            }
        } else {
            CreatedOn = storedOn;
        }
    }
    {
        const int k = GetFieldIndex("UserName", R.RowNo);
        const std::string v = k >= 0 ? FieldList[static_cast<size_t>(k)]->Value : UserName;
        if (cols.Has("username")) {
            m.Submit("username", v, "c");
            SUserName = v;
        }
    }
    {
        const int k = GetFieldIndex("ModifiedOn", R.RowNo);
        std::string v = k >= 0 ? StampDate(FieldList[static_cast<size_t>(k)]->Value) : serverTime();
        if (cols.Has("modifiedon")) {
            if (!ModifiedOn.empty()) {
                const TDateTime d = StrToDate(ModifiedOn, G().ShortDateFormat) + timezone_diff;
                v = DateTimeToStr(d);
            }
            m.Submit("modifiedon", v, "d");
            SModifiedOn = v;
        }
    }
    if (DetailStruct && SameText(table, DetailTableName)) {
        if (cols.Has("masterrecord")) m.Submit("masterrecord", RecordIdText(MasterRecord), "n");
        if (cols.Has("secondaryrecord")) m.Submit("secondaryrecord", RecordIdText(SecondaryRecord), "n");
    }
    if (cols.Has("app_desc") && !HasWorkFlow) {
        m.Submit("app_desc", "1", "c");
        m.Submit("app_level", "1", "c");
    }
    if (R.ParentRowNo != 0) SubmitParentRecordId(Index);
    if (SubFrames.IndexOf(std::to_string(R.FrameNo)) >= 0) {
        const std::string p = GetFieldValue("parentrecordid", R.RowNo);
        if (!p.empty()) m.Submit("parentrecordid", p, "n");
    }
    if (cols.Has("parentrow")) m.Submit("parentrow", std::to_string(R.ParentRowNo), "n");
    {
        const int k = GetFieldIndex("Siteno", R.RowNo);
        const std::string v = k >= 0 ? FieldList[static_cast<size_t>(k)]->Value : std::to_string(fsiteno);
        if (cols.Has("siteno")) {
            m.Submit("siteno", v, "n");
            Trace("SiteNo " + v);
            SSiteNo = v;
        }
    }
}

void TStoreData::AppendTableRow() {
    TXDS& m = *ModTable;
    const TableColumns& cols = ProbeColumns(TableName);
    m.Append(CompanyName() + TableName);
    for (const auto& [name, number] : cols.columns)
        if (number) m.Submit(name, "0", "n");
    if (NewRecId == 0) NewRecId = DBM().Gen_id(connection);
    m.Submit(TableName + "id", RecordIdText(NewRecId), "n");
    if (Tracing(G())) Trace("RecordId = " + RecordIdText(NewRecId));
    if (first && cols.Has("approval")) m.Submit("Approval", std::to_string(ApprovalNo), "n");
    if (!SameText(TableName, fPrimaryTableName)) m.Submit(fPrimaryTableName + "id", RecordIdText(PrimaryTableId), "n");
    if (cols.Has("mapname")) {
        m.Submit("mapname", MapName, "c");
        m.Submit("sourceid", RecordIdText(SourceId), "n");
        Trace("MapName " + MapName);
        Trace("SourceId " + RecordIdText(SourceId));
    }
    if (cols.Has("cancel")) m.Submit("cancel", "F", "c");
}

void TStoreData::SubmitParentRecordId(int Index) {
    const TFieldRec& R = *FieldList[static_cast<size_t>(Index)];
    const int k = SubFrames.IndexOf(std::to_string(R.FrameNo));
    if (k < 0) return;
    const int parentFrame = k < SubFramesParent.Count() ? StrToIntDef(SubFramesParent[k], 0) : 0;
    const double id = GetParentDocId(parentFrame, R.ParentRowNo);
    Trace("Parent RecordId for Frame No " + std::to_string(R.FrameNo) + ", Row " + std::to_string(R.RowNo) +
          " Parent Row " + std::to_string(R.ParentRowNo) + " is " + RecordIdText(id));
    if (id == 0) throw EDatabaseError("ParentRecordId improper");
    ModTable->Submit("parentrecordid", RecordIdText(id), "n");
}

void TStoreData::RemoveDeletedRows() {
    RecId = 0;
    TableName.clear();
    double last = 0;
    for (const auto& rp : FieldList) {
        const TFieldRec& r = *rp;
        if (r.RowNo != -1 || r.RecordId == 0 || r.RecordId == last || r.TableName.empty()) continue;
        TableName = r.TableName;
        Trace("Deleting from " + TableName + ", Record " + RecordIdText(r.RecordId) + ", Frame No " +
              std::to_string(r.FrameNo) + ", Row No " + std::to_string(r.OldRow));
        ModTable->DeleteRecord(CompanyName() + TableName, TableName + "id=" + RecordIdText(r.RecordId));
        last = r.RecordId;
    }
    RecId = 0;
    TableName.clear();
}

void TStoreData::EndSave() {
    NoAutoGenStr.clear();
    StatusidFieldList.Clear();
    StatusflagFieldList.Clear();
    StatusidValuelist.Clear();
    ModifiedOn.clear();
    if (NewTrans) PrimaryTableId = LastSavedRecordId = RecId = 0;
    if (FieldList.empty()) return;
    std::erase_if(FieldList, [](const std::unique_ptr<TFieldRec>& record) { return record->RowNo == -1; });
    for (const auto& r : FieldList) {
        r->OldValue = r->Value;
        r->OldIdValue = r->IdValue;
        r->RecordId = GetParentDocId(r->FrameNo, r->RowNo);
    }
    AfterSort();
}

void TStoreData::UpdateNonGridRecordId() {
    for (const auto& r : FieldList)
        if (r->fld && !r->fld->AsGrid && r->RecordId == 0) r->RecordId = GetParentDocId(r->FrameNo, r->RowNo);
}

void TStoreData::StoreChildTrans(const std::string& pMapName, double pSourceId, double pSrcPrimaryId) {
    MapName = pMapName;
    SourceId = PublicSourceId = pSourceId;
    SourcePrimaryId = pSrcPrimaryId;
    StoreTrans();
    MapName.clear();
    SourceId = SourcePrimaryId = MapParentRecordId = PublicSourceId = 0;
}
