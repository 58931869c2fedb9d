// Loading a transaction: one query per run of fields of one table, one field record per field per row, the
// record-id list, the parent rows of sub-frame rows and the system values of the primary row.
#include "transactions/uStoreData.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "formula/UParse.h"
#include "foundation/TraceSinks.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"

using namespace platform;

namespace {

// Reads a stored transaction back into FieldList, one record per field and row. LoadTrans queries
// each run of fields of a table, while LoadTransForWeb fetches each table once with all its
// columns; both then pass each value through StoreLoadedValue. The steps talk through members:
// TableName, FirstTableName, RecId and MasterTableName shape the SQL, DQLoad holds the current
// result, and fld names the field being read. The first table must come first, because its row
// sets the id and header values that later queries use. FinishLoad settles the ids at the end.
std::string ColumnText(TXDS& q, const std::string& name) {
    // A column the result lacks reads as empty, so callers can ask for optional columns without
    // checking.
    TXField* f = q.findfield(name);
    return f ? f->AsString() : std::string();
}

bool IsSchemaName(const std::string& s) {
    // Only letters, digits and underscores pass, because the name is placed in SQL text as it is:
    // "sales_01" is accepted, while "a.b" and an empty name are not.
    if (s.empty()) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// The text of the first column of the first row of a single-row query's answer; empty without a row.
std::string FirstColumnOfRow(const TXMLDocument& d) {
    const TXMLNode root = d.DocumentElement();
    if (!root) return {};
    // Returns within the first pass, so only the first row is looked at.
    for (const TXMLNode& row : root.ChildElements()) {
        const std::vector<TXMLNode> cells = row.ChildElements();
        return cells.empty() ? std::string() : cells.front().Text();
    }
    return {};
}

// The text of a plain decimal number (an optional "-", an integer part without leading zeros, an optional
// fraction of at most 22 places, at most 15 significant digits, not a negative zero) as the load's mask
// writes it: the text without its fraction's trailing zeros (and without the point when none is left).
// Such a text reads back as the double nearest to it, whose 15 significant digits are the text's own, and
// the mask keeps up to 22 places: it writes those digits as they are. False for any other text.
bool PlainNumberText(const std::string& s, std::string& out) {
    const auto digit = [&s](size_t index) { return index < s.size() && s[index] >= '0' && s[index] <= '9'; };
    const bool negative = !s.empty() && s[0] == '-';
    const size_t intStart = negative ? 1 : 0;
    size_t i = intStart;
    while (digit(i)) ++i;
    const size_t intEnd = i;
    // No digits, or a leading zero before other digits as in "007", leaves the text to the general
    // conversion.
    if (intEnd == intStart || (s[intStart] == '0' && intEnd - intStart > 1)) return false;
    size_t fracStart = i, fracEnd = i;
    if (i < s.size()) {
        if (s[i] != '.') return false;
        // For "-12.500" the integer part ends after "12", the fraction starts after the point and
        // is cut back to "5", which gives "-12.5". A point without digits after it is refused.
        fracStart = ++i;
        while (digit(i)) ++i;
        if (i != s.size() || i == fracStart) return false;
        fracEnd = i;
        while (fracEnd > fracStart && s[fracEnd - 1] == '0') --fracEnd;
    }
    const bool intZero = s[intStart] == '0';
    // Leading zeros of a fraction do not count when the integer part is 0: "0.0050" keeps "005" of
    // its fraction but has one significant digit.
    size_t significant = fracEnd - fracStart;
    if (!intZero)
        significant += intEnd - intStart;
    else
        for (size_t k = fracStart; k < fracEnd && s[k] == '0'; ++k) --significant;
    if (significant > 15 || fracEnd - fracStart > 22) return false;
    // Nothing but zeros is written as "0". A negative zero is refused, so the general conversion
    // decides its form.
    if (intZero && fracEnd == fracStart) {
        if (negative) return false;
        out = "0";
        return true;
    }
    out.assign(s, 0, intEnd);
    if (fracEnd > fracStart) {
        out += '.';
        out.append(s, fracStart, fracEnd - fracStart);
    }
    return true;
}

}  // namespace

// An empty number becomes "0", and text that cannot be read as a number also ends as zero. The
// short cut avoids converting to a double and back, and applies only where the point is the
// decimal separator, since the formatted result would differ otherwise.
std::string LoadedNumberText(const std::string& text) {
    if (text.empty()) return "0";
    std::string out;
    if (DefaultFormatSettings().DecimalSeparator == '.' && PlainNumberText(text, out)) return out;
    return FormatFloat("0.######################", StrToFloatDef(text, 0));
}

void TStoreData::StartLoad(double RecordId) {
    Attachment_files.clear();
    GridDc_Attach = false;
    Trace(">>Loading transaction " + fTransType + " record " + RecordIdText(RecordId));
    ClearFieldList();
    // Zero means not yet found, so OpenLoadQuery takes the first usable value any table offers.
    ParentControl = 0;
}

// Both ids start as the requested one, though RecId may be replaced once the first row is read. An
// empty FirstTableName is how the load loops recognise the first table, so it must be cleared
// before they run.
void TStoreData::ResetLoadState(double RecordId) {
    PrimaryTableId = RecId = RecordId;
    TableName.clear();
    FirstTableName.clear();
    RecordIdList.Clear();
    EntryDocLoaded = Cancelled = CancelledTrans = false;
    CancelRemarks.clear();
    Deleted = false;
}

void TStoreData::ReadFirstTableRow(TXDS& q) {
    // For a child transaction the requested id belongs to the source record. The child's own id is
    // taken from the row found, and later tables are read by it; 0 means there is no child.
    if (ChildTrans) RecId = q.eof() ? 0 : StrToFloatDef(ColumnText(q, TableName + "Id"), 0);
    if (ApprovalDefined) {
        Approval = StrToIntDef(ColumnText(q, "Approval"), 0);
        ApprovalStatus = ColumnText(q, "ApprovalStatus");
        MaxApproved = StrToIntDef(ColumnText(q, "MaxApproved"), 0);
    }
    // A positive SourceId marks the record as made from another one.
    ChildDoc = StrToFloatDef(ColumnText(q, "SourceId"), 0) > 0 ? "T" : "F";
}

// Stores one value and links its row to a parent row where the frame is a sub frame. DQLoad must
// still stand on the row being stored. The returned text is the deciphered one.
std::string TStoreData::StoreLoadedValue(const TFld& f, int row, std::string value, double idValue,
                                         double recordId, LoadRowParent& parent, bool tracing) {
    if (f.EncryptValue) value = G().DecryptFldValue(value, f.DataType);
    FieldOrder = f.orderno;
    if (tracing) {
        // Enciphered fields are traced as asterisks so that their content does not reach the
        // trace.
        Trace(f.FieldName + " = " + (f.EncryptValue ? std::string("***") : value));
        if (idValue > 0) Trace("IdValue = " + RecordIdText(idValue));
    }
    if (SameText(f.FieldName, "qop_attach") && !value.empty()) {
        GridDc_Attach = true;
        Attachment_files = "trans data loaded";
    }
    SetFieldValue(f.FieldName, f.DataType, f.Tablename, value, value, row, idValue, idValue, f.FrameNo,
                  recordId, f.SourceKey);
    TXDS& q = *DQLoad;
    // A result with a parentrow column gives the parent's row number directly. Without it, the
    // parent is found by matching ParentRecordid against the frame listed at the same position in
    // SubFramesParent.
    if (parent.hasParentRow) {
        if (PFieldRec r = GetFieldRec(f.FieldName, row))
            r->ParentRowNo = StrToIntDef(ColumnText(q, "parentrow"), 0);
    } else if (parent.sub >= 0) {
        const int parentFrame =
            parent.sub < SubFramesParent.Count() ? StrToIntDef(SubFramesParent[parent.sub], 0) : 0;
        const int parentRow = GetParentRowNo(parentFrame, StrToFloatDef(ColumnText(q, "ParentRecordid"), 0));
        // Parent rows may repeat but not go back: 1, 1, 2 is accepted, while 1, 2, 1 stops the
        // load. All fields of one row yield the same parent, so repeating the check per field does
        // no harm.
        if (parentRow < parent.previous)
            throw EDatabaseError("Improper RowOrder in Sub form, Frame No " + std::to_string(parent.frame));
        SetParentRowNo(f.FieldName, row, parentRow);
        parent.previous = parentRow;
    }
    return value;
}

void TStoreData::AddMissingRecordIdLines(bool web) {
    for (const auto& frm : structdef->frames) {
        // A frame without an entry for row 1 still gets a line, with the id of that row or else
        // that of its table.
        if (GetParentDocId(frm->FrameNo, 1) == 0) {
            double id = GetRecordId(frm->FrameNo, 1);
            if (id == 0) id = GetTableRecordId(frm->TableName);
            AddRecordIdLine(frm->FrameNo, 1, RecordIdText(id), frm->TableName);
        }
        // The web load asks RowCountForWeb, the other RowCount after checking the frame's range.
        // HasDataRows is only ever switched on here.
        if (web ? RowCountForWeb(frm->FrameNo) > 0
                : frm->FrameNo >= 1 && frm->FrameNo <= static_cast<int>(structdef->frames.size()) &&
                      RowCount(frm->FrameNo) > 0)
            frm->HasDataRows = true;
    }
}

bool TStoreData::LoadedInRowOrder() const {
    // The load appends every record through SetFieldValue, which indexes it and lists its position in its
    // field's list (positions grow, so the lists stay ascending): with the records in row order, an index
    // not dropped since and each record of a field listed once, the sort would make the same again.
    if (index_.dirty) return false;
    const auto before = [](const auto& left, const auto& right) { return CompareRowOrder(*left, *right); };
    if (!std::is_sorted(FieldList.begin(), FieldList.end(), before)) return false;
    // Each record with a field definition should be listed once, so the total of all lists must
    // equal the number of such records; a record listed twice makes the totals differ and forces a
    // sort.
    size_t owned = 0, listed = 0;
    for (const auto& r : FieldList)
        if (r->fld) ++owned;
    for (const auto& f : structdef->flds) listed += static_cast<size_t>(f->DataRows->Count());
    return owned == listed;
}

void TStoreData::FinishLoad() {
    FieldOrder = 0;
    // After a child load RecId is the child's own id, so the primary id moves from the source
    // record to the child here.
    LastSavedRecordId = PrimaryTableId = RecId;
    // Amendments are fetched only for a record that was found, and after LastSavedRecordId has
    // been set.
    if (LastSavedRecordId > 0 && structdef->IsAmendmentEnabled) {
        Trace("LoadTrans/ LoadAmendment data starts");
        FetchAmendForLoadData();
        Trace("LoadTrans/ LoadAmendment data ends.");
    }
    if (ProcessAttached()) G().bQoPegReadOnlyTrans = IsPegTaskInitiated();
}

// Fields are sorted so that those of one table lie together, and each run is read with one query.
// Fields without a table come last, because their row counts and parents follow from the stored
// rows.
void TStoreData::LoadTrans(double RecordId) {
    // Asked once, so that no trace text is built for each value when nobody listens.
    const bool tracing = TracesSomewhere(G().DoDebug.get());
    StartLoad(RecordId);
    RowCountList.Clear();
    for (size_t i = 0; i < structdef->frames.size(); ++i) RowCountList.Add("0");
    ResetLoadState(RecordId);

    // The definition's fields by frame, table and order; the definition's own list keeps its order.
    loadOrder_.clear();
    for (const auto& f : structdef->flds) loadOrder_.push_back(f.get());
    // The sort is stable, so fields that compare equal keep the order of the definition.
    std::stable_sort(loadOrder_.begin(), loadOrder_.end(), [](const TFld* left, const TFld* right) {
        return CompareFldByFrameTable(left, right) < 0;
    });

    // Raises a frame's count and never lowers it: a frame at 3 stays at 3 when another run brings
    // 2 rows. The list is lengthened first, so even a call with 0 rows makes sure the entry
    // exists.
    const auto raiseCount = [this](int frame, int rows) {
        while (RowCountList.Count() < frame) RowCountList.Add("0");
        if (frame < 1) return;
        if (StrToIntDef(RowCountList[frame - 1], 0) < rows) RowCountList.SetStrings(frame - 1, std::to_string(rows));
    };

    size_t i = 0;
    while (i < loadOrder_.size()) {
        const TFld& head = *loadOrder_[i];
        // Fields without a table and those of type "i" are not part of any query.
        if (Trim(head.Tablename).empty() || LowerCase(head.DataType) == "i") {
            ++i;
            continue;
        }
        size_t end = i + 1;
        // A run ends at another table or at an "i" field, so such a field in the middle of a table
        // splits it into two queries.
        while (end < loadOrder_.size() && loadOrder_[end]->Tablename == head.Tablename &&
               LowerCase(loadOrder_[end]->DataType) != "i")
            ++end;
        TableName = head.Tablename;
        const bool firstTable = FirstTableName.empty();
        if (firstTable) FirstTableName = TableName;
        // LoadSelectText reads runEnd_ to know which columns to select, so it must be set before
        // the query is opened.
        runEnd_ = end;
        LoadIntoDataSet(static_cast<int>(i));
        TXDS& q = *DQLoad;
        const bool hasRows = !q.eof();
        if (hasRows) EntryDocLoaded = true;
        // Must precede the rows and the later runs, as it can replace the RecId they are selected
        // by.
        if (firstTable) ReadFirstTableRow(q);
        if (!hasRows)
            for (size_t k = i; k < end; ++k) raiseCount(loadOrder_[k]->FrameNo, 0);
        const int frame = head.FrameNo;
        // Starts afresh for each run, so the check on the order of parent rows does not carry over
        // from another table.
        LoadRowParent parent{q.findfield("parentrow") != nullptr, SubFrames.IndexOf(std::to_string(frame)),
                             frame, 0};
        const std::string idColumn = TableName + "id";
        int rows = 0;
        for (int row = 1; !q.eof(); ++row, q.next()) {
            const std::string idText = ColumnText(q, idColumn);
            const double recordId = StrToFloatDef(idText, 0);
            AddRecordIdLine(frame, row, idText, TableName);
            ++rows;
            if (tracing)
                Trace("Loading from " + idText + " into frame " + std::to_string(frame) + ", row " +
                      std::to_string(row));
            for (size_t k = i; k < end; ++k) {
                // GetValueFromTable takes its field from this member, not from a parameter.
                fld = loadOrder_[k];
                const TFld& f = *fld;
                raiseCount(f.FrameNo, rows);
                double idValue = 0;
                std::string value;
                if (f.SourceKey) {
                    // The stored column holds the id of a row in another table. The value becomes
                    // the text looked up there, and the id is kept beside it: a stored 17 may show
                    // a name while idValue is 17.
                    value = GetValueFromTable(row);
                    idValue = StrToFloatDef(ColumnText(q, f.FieldName), 0);
                } else if (SameText(f.DataType, "n")) {
                    value = LoadedNumberText(ColumnText(q, f.FieldName));
                } else {
                    value = ColumnText(q, f.FieldName);
                }
                StoreLoadedValue(f, row, std::move(value), idValue, recordId, parent, tracing);
            }
        }
        fld = nullptr;
        i = end;
    }

    AddMissingRecordIdLines(false);
    Trace("Loading no-save fields");
    // Needs the row counts and parent rows that the loop above has filled in.
    LoadNoSaveFields();
    DQLoad->close();
    DQLoadQualified->close();
    // Sorting is skipped when it would change nothing.
    if (!LoadedInRowOrder()) SortRowOrder();
    FinishLoad();
}

// Unlike LoadTrans, it goes by frames and gives each value to the parser as well, when there is
// one.
void TStoreData::LoadTransForWeb(double RecordId) {
    const bool tracing = TracesSomewhere(G().DoDebug.get());
    StartLoad(RecordId);
    ResetLoadState(RecordId);
    std::vector<std::string> visited;
    for (const auto& frmp : structdef->frames) {
        TFrm& frm = *frmp;
        // One query brings all columns of a table, so a further frame on the same table would only
        // load the rows again.
        if (std::any_of(visited.begin(), visited.end(),
                        [&](const std::string& table) { return SameText(table, frm.TableName); }))
            continue;
        visited.push_back(frm.TableName);
        TableName = frm.TableName;
        const bool firstTable = FirstTableName.empty();
        if (firstTable) FirstTableName = TableName;
        LoadIntoDataSet(frm);
        TXDS& q = *DQLoad;
        if (firstTable) ReadFirstTableRow(q);
        // The result's columns that name a field stored in this table, in the result's order.
        std::vector<pFld> fields;
        // The columns are matched to fields once per table instead of once per row. Columns that
        // name no field, or a field of another table, are left out.
        for (const std::string& column : q.Fields())
            if (pFld f = structdef->GetField(column); f && SameText(f->Tablename, TableName))
                fields.push_back(f);
        const int frame = frm.FrameNo;
        LoadRowParent parent{q.findfield("parentrow") != nullptr, SubFrames.IndexOf(std::to_string(frame)),
                             frame, 0};
        const std::string idColumn = TableName + "id";
        for (int row = 1; !q.eof(); ++row, q.next()) {
            const std::string idText = ColumnText(q, idColumn);
            const double recordId = StrToFloatDef(idText, 0);
            AddRecordIdLine(frame, row, idText, TableName);
            if (tracing)
                Trace("Loading from " + idText + " into frame " + std::to_string(frame) + ", row " +
                      std::to_string(row));
            for (const pFld f : fields) {
                fld = f;
                double idValue = 0;
                std::string value;
                if (f->SourceKey) {
                    value = GetValueFromTable(row);
                    idValue = StrToFloatDef(ColumnText(q, f->FieldName), 0);
                } else if (SameText(f->DataType, "n")) {
                    const std::string text = ColumnText(q, f->FieldName);
                    // An empty number stays empty here, where LoadTrans makes it "0".
                    value = text.empty() ? std::string() : LoadedNumberText(text);
                } else {
                    value = ColumnText(q, f->FieldName);
                }
                value = StoreLoadedValue(*f, row, std::move(value), idValue, recordId, parent, tracing);
                if (Parser) Parser->RegisterVar(f->FieldName, Copy(f->DataType, 1, 1), value);
                // Notes each frame that has a calculated field with an expression, or a field with
                // a component type. Each frame number is listed once, however many fields or rows
                // lead to it.
                if ((SameText(f->ModeofEntry, "calculate") && !f->cexp.empty()) ||
                    !f->ComponentType.empty()) {
                    if (!NoSaveFldDcs) NoSaveFldDcs = std::make_unique<TStringList>();
                    if (NoSaveFldDcs->IndexOf(std::to_string(f->FrameNo)) < 0)
                        NoSaveFldDcs->Add(std::to_string(f->FrameNo));
                }
            }
        }
        fld = nullptr;
    }
    // RowCountForWeb, used by the next call, walks a frame's fields from StartIndex, so the
    // indexes are settled first.
    structdef->MakeProperStartIndex();
    AddMissingRecordIdLines(true);
    Trace("Loading no-save fields");
    DQLoad->close();
    DQLoadQualified->close();
    FinishLoad();
}

// Builds one of three conditions. MasterTableName must be set beforehand, which both select
// builders do.
std::string TStoreData::LoadFromWhere() {
    const std::string& T = TableName;
    const bool access = DbKind() == "access";
    const std::string table =
        access ? UpperCase(CompanyName()) + "\"" + T + "\"" + " as a" : UpperCase(CompanyName() + T) + " a";
    // When the first table is not the primary one, rows are reached through the primary table: it
    // is joined by its own id and filtered by the first table's id.
    if (!MasterTableName.empty() && MasterTableName != FirstTableName)
        return " from " + table + ", " + UpperCase(CompanyName()) + MasterTableName + " b" + " where b." +
               FirstTableName + "id = " + RecordIdText(RecId) + " and a." + MasterTableName + "id = b." +
               MasterTableName + "id";
    // A child is found by the record it was made from and the map that made it, since its own id
    // is not known yet.
    if (ChildTrans && T == FirstTableName)
        return " from " + table + " where a.SourceId = " + RecordIdText(PrimaryTableId) +
               " and a.mapname = " + QuotedStr(MapName);
    return " from " + table + " where a." + FirstTableName + "id = " + RecordIdText(RecId);
}

// Selects the id, the header columns and the fields from Index up to runEnd_. TableName must be
// the table of that run.
std::string TStoreData::LoadSelectText(int Index) {
    const TFld& F = *loadOrder_[static_cast<size_t>(Index)];
    const std::string T = TableName;
    std::string order;
    MasterTableName = fPrimaryTableName;
    const int k = SubFrames.IndexOf(std::to_string(F.FrameNo));
    std::string select;
    if (T == FirstTableName) {
        // Only columns known to exist are added; OpenLoadQuery and ReadFirstTableRow test the same
        // switches before reading most of them.
        select = "Select a." + T + "id, a.SourceId ";
        if (IsMapNameDefined) select += ", a.mapname ";
        if (IsCancelDefined) select += ", a.cancel, a.cancelremarks ";
        if (ApprovalDefined) select += ", a.Approval, a.ApprovalStatus, a.MaxApproved";
        if (IsCreatedOnDefined) select += ", a.CreatedOn, a.CreatedBy ";
        if (IsModifiedOnDefined) select += ", a.ModifiedOn ";
        if (IsUserNameDefined) select += ", a.UserName ";
        if (IsSiteNoDefined) select += ", a.SiteNo ";
    } else {
        select = "Select a." + T + "id";
    }
    if (k != -1) {
        // Where the table has a ParentRow column, it is selected and sorted by. Otherwise the
        // parent's record id is selected, and StoreLoadedValue turns it into a row number.
        if (static_cast<int>(ParentRowDefined.size()) > k && ParentRowDefined[static_cast<size_t>(k)] == 't') {
            select += ", a.ParentRow";
            order = " order by a.ParentRow";
        } else {
            select += ", a.ParentRecordId";
        }
    }
    const std::string fromWhere = LoadFromWhere();
    const bool above2012 = connection->MsDBverno == "Above 2012";
    // At least the field at Index is selected, even if runEnd_ still has an older, smaller value.
    const size_t end = std::max(runEnd_, static_cast<size_t>(Index) + 1);
    for (size_t i = static_cast<size_t>(Index); i < end && i < loadOrder_.size(); ++i) {
        const TFld& f = *loadOrder_[i];
        // Type "t" columns are cast to text for this server setting and keep their name through
        // the alias, so they are read back like the others.
        if (above2012 && LowerCase(f.DataType) == "t")
            select += ", cast(a." + f.FieldName + " as text) as " + f.FieldName;
        else
            select += ", a." + f.FieldName;
    }
    const TFld& last = *loadOrder_[std::min(end, loadOrder_.size()) - 1];
    const std::string rowColumn = LowerCase(T + "row");
    // A grid outside the primary table needs its row column for sorting, so it is added unless a
    // field has already brought it in. For a table named lines the column is linesrow.
    if (last.AsGrid && LowerCase(select).find(rowColumn) == std::string::npos && !SameText(T, fPrimaryTableName))
        select += ",a." + T + "row";
    // Parent row comes before own row, for example "order by a.ParentRow, linesrow", so parent
    // rows arrive in rising order.
    if (LowerCase(select).find(rowColumn) != std::string::npos)
        order = order == " order by a.ParentRow" ? order + ", " + rowColumn : " Order by " + rowColumn;
    return select + fromWhere + order;
}

std::string TStoreData::WebLoadSelectText(const TFrm& frame) {
    MasterTableName = fPrimaryTableName;
    return "Select a.* " + LoadFromWhere() +
           (frame.AsGrid ? " Order by " + LowerCase(TableName + "row") : "");
}

void TStoreData::LoadIntoDataSet(int Index) {
    OpenLoadQuery(LoadSelectText(Index), false);
}

void TStoreData::LoadIntoDataSet(TFrm& frame) {
    OpenLoadQuery(WebLoadSelectText(frame), true);
}

void TStoreData::OpenLoadQuery(const std::string& sql, bool web) {
    const bool firstTable = TableName == FirstTableName;
    try {
        DQLoad->close();
        DQLoad->SetSqlText(sql);
        DQLoad->open();
        TXDS& q = *DQLoad;
        // Only the first table carries the header columns, and they are read before anyone moves
        // DQLoad off its first row.
        if (firstTable) {
            if (IsCancelDefined) {
                Cancelled = SameText(ColumnText(q, "cancel"), "T") || SameText(ColumnText(q, "cancel"), "true");
                CancelRemarks = ColumnText(q, "cancelremarks");
                CancelledTrans = Cancelled;
            }
            // The web load leaves MapName and SourceId as they are.
            if (!web) {
                if (IsMapNameDefined) MapName = ColumnText(q, "MapName");
                SourceId = StrToFloatDef(ColumnText(q, "Sourceid"), 0);
            }
            if (IsCreatedOnDefined) {
                CreatedOn = ColumnText(q, "CreatedOn");
                CreatedBy = ColumnText(q, "CreatedBy");
            }
            if (IsUserNameDefined) SUserName = ColumnText(q, "UserName");
            if (IsSiteNoDefined) SSiteNo = ColumnText(q, "SiteNo");
            if (IsModifiedOnDefined) SModifiedOn = ColumnText(q, "ModifiedOn");
        }
        // Later tables are looked at only as long as the value is still 0.
        if (ParentControl == 0 && q.findfield("qop_parentcontrol"))
            ParentControl = StrToIntDef(Trim(ColumnText(q, "qop_parentcontrol")), 0);
    } catch (const std::exception& e) {
        LogError("\\uStoreData\\LoadIntoDataSet - ", e.what());
        // The cause goes to the log, and the caller gets an error that names the statement.
        throw EDatabaseError("Unable to load. SQL : " + sql);
    }
    // A primary table without a row means the record cannot be loaded. A child transaction may be
    // absent, so there an empty result is accepted.
    if (SameText(TableName, fPrimaryTableName) && DQLoad->eof() && !ChildTrans)
        throw EDatabaseError("Data stored in " + TableName + " is improper. Cannot load transaction");
}

// Looks up the display text for an id stored in the current DQLoad row. Requires fld to be set,
// and returns an empty text when no row is found.
std::string TStoreData::GetValueFromTable(int RowNo) {
    const TFld& F = *fld;
    const std::string column = UpperCase(F.SourceField);
    const std::string source = UpperCase(F.Sourcetable);
    const size_t dot = source.find('.');
    // The key column is named after the bare table, so HR.DEPT is read by DEPTid.
    const std::string keyTable = dot == std::string::npos ? source : source.substr(dot + 1);
    std::string table = source;
    bool validSchema = true;
    if (!F.CField.empty()) {
        // The schema may come from another field: first its value in the same row, then that in
        // row 1, which serves a header field used by grid rows. That field must therefore be
        // loaded earlier.
        int k = GetFieldIndex(F.CField, RowNo);
        if (k < 0) k = GetFieldIndex(F.CField, 1);
        if (k >= 0) {
            const std::string schema = Trim(FieldList[static_cast<size_t>(k)]->Value);
            validSchema = IsSchemaName(schema);
            table = schema + "." + source;
        }
    }
    if (DbKind() == "access") table = "\"" + table + "\"";
    const std::string idText = ColumnText(*DQLoad, F.FieldName);
    const std::string sql = "Select " + column + " from " + table + " Where " + keyTable + "id = " + idText;
    try {
        // Raised inside the try, so a bad schema name is logged and reported like any other failed
        // lookup, and the statement is not run.
        if (!validSchema) throw EDatabaseError("'" + table + "' is not a valid schema name");
        DQLoadQualified->SetSqlText(sql);
        const TXMLDocument d = Provider().GetOneRecord(sql, "", "", "");
        return FirstColumnOfRow(d);
    } catch (const std::exception& e) {
        LogError("\\uStoreData\\GetValueFromTable - ", e.what());
        throw EDatabaseError("Unable to load. SQL : " + sql);
    }
}

// Creates records for fields that have no table, one per row already counted for their frame. A
// frame without rows gets none.
void TStoreData::LoadNoSaveFields() {
    for (const auto& fp : structdef->flds) {
        const TFld& f = *fp;
        if (!Trim(f.Tablename).empty()) continue;
        FieldOrder = f.orderno;
        const int rows = f.FrameNo >= 1 && f.FrameNo <= RowCountList.Count() ? StrToIntDef(RowCountList[f.FrameNo - 1], 0) : 0;
        for (int row = 1; row <= rows; ++row) {
            std::string value;
            // A field named with the prefix "old" starts with the value of the field named by the
            // rest, so oldqty takes qty from the same row. Other fields start empty.
            if (StartsText("old", f.FieldName)) {
                value = GetFieldValue(f.FieldName.substr(3), row);
                Trace(f.FieldName + " row = " + std::to_string(row) + " Value = " + value);
            }
            SetFieldValue(f.FieldName, f.DataType, "", value, value, row, 0, 0, f.FrameNo, 0, f.SourceKey);
            if (SubFrames.IndexOf(std::to_string(f.FrameNo)) >= 0) {
                // Such a field has no stored parent, so it takes the one of a stored field in the
                // same frame and row.
                const int parent = GetRowParentRowNo(f.FrameNo, row);
                SetParentRowNo(f.FieldName, row, parent);
                Trace("Parent row = " + std::to_string(parent));
            }
        }
    }
}

int TStoreData::GetRowParentRowNo(int FrameNo, int RowNo) const {
    // The first record with a table name decides, as the fields of one row share their parent; 0
    // means none was found.
    for (const auto& r : FieldList)
        if (r->FrameNo == FrameNo && r->RowNo == RowNo && !r->TableName.empty()) return r->ParentRowNo;
    return 0;
}

// Answers 1 or 0 rather than a real count: 1 as soon as a field of the frame has a record that is
// not marked as removed. DataRows holds positions in FieldList as text, and positions that are
// unreadable or out of range are passed over.
int TStoreData::RowCountForWeb(int FrameNo) const {
    if (FrameNo < 1 || FrameNo > static_cast<int>(structdef->frames.size())) return 0;
    const TFrm& frm = *structdef->frames[static_cast<size_t>(FrameNo - 1)];
    for (int i = frm.StartIndex; i >= 0 && i < frm.StartIndex + frm.FieldCount && i < static_cast<int>(structdef->flds.size());
         ++i)
        for (const std::string& p : *structdef->flds[static_cast<size_t>(i)]->DataRows) {
            const int k = StrToIntDef(p, -1);
            if (k >= 0 && k < static_cast<int>(FieldList.size()) && FieldList[static_cast<size_t>(k)]->RowNo != -1) return 1;
        }
    return 0;
}

// Loads the transaction made from pSourceId by the given map. ChildTrans must already be set,
// since LoadTrans otherwise takes the id as the record's own.
void TStoreData::LoadChildTrans(const std::string& pMapName, double pSourceId) {
    // Set before the load, because LoadFromWhere puts the map name into the condition.
    MapName = pMapName;
    SourceId = PublicSourceId = pSourceId;
    LoadTrans(pSourceId);
    // The link to the source is dropped after the load, including the "T" that ReadFirstTableRow
    // may have put in ChildDoc; only PublicSourceId still holds the source id.
    MapName.clear();
    SourceId = 0;
    MapParentRecordId = 0;
    ChildDoc = "F";
}
