// The record store's data model: construction, settings, lookups, storing and reading values, the two sort
// orders of the field list and the settings that follow the transaction type and the primary table.
#include "transactions/uStoreData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "data/uDBManager.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uQoPEG.h"

using namespace platform;

// Cuts the fraction off towards zero. An id such as -0.4 becomes negative zero, whose text "-0" is
// turned into "0".
std::string RecordIdText(double id) {
    std::string text = platform::WholeNumberText(std::trunc(id));
    return text == "-0" ? "0" : text;
}

// Table names are compared byte by byte, which groups the rows of a table because AppendRecord
// stores the names in upper case.
bool CompareSaveOrder(const TFieldRec& a, const TFieldRec& b) {
    if (a.PrimaryTable != b.PrimaryTable) return a.PrimaryTable < b.PrimaryTable;
    if (const int c = a.TableName.compare(b.TableName); c != 0) return c < 0;
    if (a.RowNo != b.RowNo) return a.RowNo < b.RowNo;
    return a.RecordId < b.RecordId;
}

bool CompareRowOrder(const TFieldRec& a, const TFieldRec& b) {
    if (a.FrameNo != b.FrameNo) return a.FrameNo < b.FrameNo;
    if (a.RowNo != b.RowNo) return a.RowNo < b.RowNo;
    return a.Orders < b.Orders;
}

// ---- construction and settings ---------------------------------------------------------------------

TStoreData::TStoreData(TStructDef* Sdef, const std::string& pTransid) {
    // structdef is set first because G(), DBM() and Provider() reach the session through it. The
    // company name goes before the type, since SetTransType may run a query whose table name
    // starts with it.
    structdef = Sdef;
    tracklist = new TStringList();
    connection = DBM().Connection;
    SetCompanyName(structdef->SchemaName);
    SetTransType(pTransid);
}

// ClearFieldList clears the position lists inside the form definition, so structdef must outlive
// the store.
TStoreData::~TStoreData() {
    FreeQueries();
    ClearFieldList();
    QoPEG.reset();
    ClearRowList();
    if (ownsTracklist_) delete tracklist;
}

TGeneralFunctions& TStoreData::G() const {
    return *structdef->qoprovider->dbm->gf;
}
TDBManager& TStoreData::DBM() const {
    return *structdef->qoprovider->dbm;
}
TQoProvider& TStoreData::Provider() const {
    return *structdef->qoprovider;
}
const std::string& TStoreData::DbKind() const {
    return connection->DbType;
}

void TStoreData::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TStoreData::LogError(const std::string& tag, const std::string& message) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + tag + message);
}

std::unique_ptr<TXDS> TStoreData::MakeDataset() {
    return DBM().GetXDS(nullptr);
}

// Empties the records with the per-transaction state that belongs to them. The form fields'
// DataRows go too, because they hold positions into FieldList. The transaction type, the primary
// table name and the column flags stay.
void TStoreData::ClearFieldList() {
    FieldList.clear();
    IndexInvalidate();
    Approval = 0;
    MaxApproved = 0;
    PrimaryTableId = 0;
    LastSavedRecordId = 0;
    RecId = 0;
    ApprovalStatus.clear();
    CancelRemarks.clear();
    ChildDoc = "F";
    Cancelled = false;
    CancelledTrans = false;
    Deleted = false;
    RecordIdList.Clear();
    ClearDataRows();
}

void TStoreData::FreeQueries() {
    for (std::unique_ptr<TXDS>* q : {&work, &DQLoad, &DQLoadQualified, &DQTrackFields, &QSeq, &QLockSeq, &Qupdseq,
                                     &historytable, &ModTable, &xtemp, &tlink, &tparents, &qpkt}) {
        if (*q) {
            (*q)->close();
            q->reset();
        }
    }
}

// Changing the type replaces the datasets, reloads the form settings and looks the type up among
// the outbound exchanges. FreeQueries also drops xtemp, tlink and tparents, which are not made
// again here.
void TStoreData::SetTransType(const std::string& Value) {
    if (Value == fTransType) return;
    fTransType = Value;
    FreeQueries();
    for (std::unique_ptr<TXDS>* q : {&work, &DQLoad, &DQLoadQualified, &DQTrackFields, &QSeq, &QLockSeq, &Qupdseq,
                                     &historytable, &qpkt, &ModTable})
        *q = MakeDataset();
    LoadStructSettings();
    // Comes after the datasets are made because the lookup runs on work.
    IsInsertToOutbound = IsOutboundExchange(Value);
}

void TStoreData::LoadStructSettings() {
    DeleteControl = structdef->delcontrol;
    // The commas at both ends let a search for ",name," match whole names: "Orders,Lines" becomes
    // ",orders,lines,", in which ",order," is not found.
    tables = "," + LowerCase(structdef->tables) + ",";
}

bool TStoreData::IsOutboundExchange(const std::string& Value) {
    if (!G().qopdataexchange) return false;
    work->close();
    work->SetSqlText("select transid from " + CompanyName() + "qopexchange" +
                     " where (transid = :tid) and (ybqinout = :ybqinout)");
    work->parambyname("tid").SetAsString(Value);
    work->parambyname("ybqinout").SetAsString("o");
    work->open();
    const bool found = !work->eof();
    work->close();
    return found;
}

void TStoreData::SetPrimaryTableName(const std::string& Value) {
    fPrimaryTableName = Value;
    IsCancelDefined = true;
    HasSendToSite = structdef->GetFieldIndex("sendtosite") != -1;
    // With MobileWSFlag or quickload the table is not probed, and the column flags below keep
    // whatever values they had.
    if (G().MobileWSFlag || structdef->quickload) return;
    // The save's writes of the primary table take its columns from the same probe.
    probeCache_.clear();
    const TableColumns& cols = ProbeColumns(Value);
    keepBindingProbe_ = true;
    const bool created = cols.Has("createdon"), modified = cols.Has("modifiedon"),
               user = cols.Has("username"), site = cols.Has("siteno"), transid = cols.Has("transid"),
               mapname = cols.Has("mapname");
    IsCreatedOnDefined = created;
    IsModifiedOnDefined = modified;
    IsUserNameDefined = user;
    IsSiteNoDefined = site;
    IsTransidDefined = transid;
    IsMapNameDefined = mapname;
}

void TStoreData::SetCompanyName(const std::string& Value) {
    fCompanyName = Value.empty() ? std::string() : Value + ".";
}

void TStoreData::ShowProgress(const std::string& CStr) {
    if (ProgressBar) ProgressBar(CStr);
}

// ---- lookups ---------------------------------------------------------------------------------------

namespace {

// A hash of a name with ASCII letters folded to lower case, continuing from `h`.
uint64_t HashFolded(const std::string& s, uint64_t h) {
    for (const char c : s) {
        // Without the unsigned cast a byte above 127 could be sign-extended and change the upper
        // bits of the hash. Adding 32 to A to Z gives "Amount" and "AMOUNT" one hash.
        const unsigned char u = static_cast<unsigned char>(c);
        h = (h ^ ((u >= 'A' && u <= 'Z') ? u + 32 : u)) * 0x100000001b3ULL;
    }
    return h;
}

uint64_t Mixed(uint64_t h, int row) {
    h = (h ^ static_cast<uint32_t>(row)) * 0x100000001b3ULL;
    // The shifts carry high bits down into the low ones, and the low ones alone pick the starting
    // slot in FirstPositions.
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

constexpr uint64_t kHashStart = 0xcbf29ce484222325ULL;

}  // namespace

uint64_t TStoreData::RowKey(const std::string& name, int row) {
    return Mixed(HashFolded(name, kHashStart), row);
}

uint64_t TStoreData::TableRowKey(const std::string& name, const std::string& table, int row) {
    // The step between the two names marks where the first ends. Without it "ab" with "c" and "a"
    // with "bc" would hash the same letters and share a key.
    return Mixed(HashFolded(table, HashFolded(name, kHashStart) * 31 + 1), row);
}

void TStoreData::FirstPositions::Clear(size_t expected) {
    // Room for as many keys as were held, too: a list emptied to be filled again (a reload) keeps its array.
    const size_t keys = std::max(expected, used_);
    // The size is a power of two so that Add and Find can wrap with a mask. Twenty keys need 40
    // slots, so n goes 16, 32, 64.
    size_t n = 16;
    while (n < 2 * keys) n *= 2;
    if (slots_.size() == n)
        std::fill(slots_.begin(), slots_.end(), Slot{});
    else
        slots_.assign(n, Slot{});
    used_ = 0;
}

void TStoreData::FirstPositions::Add(uint64_t key, int pos) {
    // Keeping at least half of the slots free means that a probe ends at a free slot or at its
    // key, so the loops here and in Find need no other limit.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        Slot& s = slots_[i];
        if (s.pos < 0) {
            s = {key, pos};
            ++used_;
            return;
        }
        // The earlier position wins. Since IndexRebuild and AppendRecord add in ascending order,
        // Find answers the first match in the list.
        if (s.key == key) return;
    }
}

int TStoreData::FirstPositions::Find(uint64_t key) const {
    // Before the first Clear there are no slots, and size minus one would wrap to a useless mask.
    if (slots_.empty()) return -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = key & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.pos < 0) return -1;
        if (s.key == key) return s.pos;
    }
}

void TStoreData::FirstPositions::Grow() {
    std::vector<Slot> old = std::move(slots_);
    // Asking for as many keys as there were slots doubles the array: 16 slots holding 8 keys
    // become 32 when the ninth arrives. From no slots the result is 16. Clear also zeroes used_,
    // which the re-adding counts up again.
    Clear(std::max<size_t>(used_ + 1, old.size()));
    for (const Slot& s : old)
        if (s.pos >= 0) Add(s.key, s.pos);
}

void TStoreData::IndexAdd(int pos) {
    const TFieldRec& r = *FieldList[static_cast<size_t>(pos)];
    index_.byRow.Add(RowKey(r.FieldName, r.RowNo), pos);
    index_.byTableRow.Add(TableRowKey(r.FieldName, r.TableName, r.RowNo), pos);
}

void TStoreData::IndexRebuild() {
    index_.byRow.Clear(FieldList.size());
    index_.byTableRow.Clear(FieldList.size());
    for (int i = 0; i < static_cast<int>(FieldList.size()); ++i) IndexAdd(i);
    index_.dirty = false;
}

int TStoreData::GetFieldIndex(const std::string& FieldName, int RowNo) {
    if (index_.dirty) IndexRebuild();
    const int at = index_.byRow.Find(RowKey(FieldName, RowNo));
    // Equal names and rows give equal keys, so a key that is not found means no such record, and
    // the list need not be walked.
    if (at < 0) return -1;
    const auto matches = [&](const TFieldRec& record) {
        return record.RowNo == RowNo && SameText(record.FieldName, FieldName);
    };
    if (matches(*FieldList[static_cast<size_t>(at)])) return at;
    for (size_t i = 0; i < FieldList.size(); ++i)  // another record has the key
        if (matches(*FieldList[i])) return static_cast<int>(i);
    return -1;
}

int TStoreData::GetFieldFirstIndex(const std::string& FieldName) {
    for (size_t i = 0; i < FieldList.size(); ++i)
        if (SameText(FieldList[i]->FieldName, FieldName)) return static_cast<int>(i);
    return -1;
}

int TStoreData::GetTableFieldIndex(const std::string& FieldName, const std::string& TableName, int RowNo) {
    if (index_.dirty) IndexRebuild();
    const int at = index_.byTableRow.Find(TableRowKey(FieldName, TableName, RowNo));
    if (at < 0) return -1;
    const auto matches = [&](const TFieldRec& record) {
        return record.RowNo == RowNo && SameText(record.FieldName, FieldName) &&
               SameText(record.TableName, TableName);
    };
    if (matches(*FieldList[static_cast<size_t>(at)])) return at;
    for (size_t i = 0; i < FieldList.size(); ++i)  // another record has the key
        if (matches(*FieldList[i])) return static_cast<int>(i);
    return -1;
}

int TStoreData::GetRecIndex(const std::string& FieldName, const std::string& TableName, double RecordId) {
    // Id 0 stands for a row that has no record id, so it identifies nothing. A caller of
    // SetRecFieldValue with id 0 therefore gets a new record at each call.
    if (RecordId == 0) return -1;
    for (size_t i = 0; i < FieldList.size(); ++i) {
        const TFieldRec& r = *FieldList[i];
        if (r.RecordId == RecordId && SameText(r.FieldName, FieldName) && SameText(r.TableName, TableName))
            return static_cast<int>(i);
    }
    return -1;
}

// The pointer stays owned by FieldList. Sorting moves the owning pointers, not the records, so it
// survives a sort but not the removal of its record.
PFieldRec TStoreData::GetFieldRec(const std::string& FieldName, int RowNo) {
    const int i = GetFieldIndex(FieldName, RowNo);
    return i < 0 ? nullptr : FieldList[static_cast<size_t>(i)].get();
}

PFieldRec TStoreData::GetFieldRec(pFld f, int RowNo) {
    if (!f) return nullptr;
    for (const std::string& p : *f->DataRows) {
        const int i = StrToIntDef(p, -1);
        // An entry that is no number reads as -1 and is skipped, as is a position past the end of
        // the list.
        if (i < 0 || i >= static_cast<int>(FieldList.size())) continue;
        if (FieldList[static_cast<size_t>(i)]->RowNo == RowNo) return FieldList[static_cast<size_t>(i)].get();
    }
    return nullptr;
}

// ---- storing values --------------------------------------------------------------------------------

char TStoreData::SaveClass(const std::string& Table, int FrameNo) const {
    // The letters sort in save order: primary table 'a', other tables 'b', sub-frames 'x', and
    // CompareSaveOrder compares them first. The primary table is tested first, so it wins over a
    // sub-frame number.
    if (SameText(Table, fPrimaryTableName)) return 'a';
    if (SubFrames.IndexOf(std::to_string(FrameNo)) >= 0) return 'x';
    return 'b';
}

namespace {

// Step 2 of storing: a date of the year 1900 or earlier is stored empty; a text that is no date raises. A
// date box holding only separators and blanks is an empty date, not a malformed one.
void CheckDateValue(std::string& Value, const TFormatSettings& fs) {
    std::string blanked = Value;
    std::replace(blanked.begin(), blanked.end(), fs.DateSeparator, ' ');
    if (Trim(blanked).empty()) return;
    const TDateTime dt = StrToDateTime(Value, fs);
    int y = 0, m = 0, d = 0;
    DecodeDate(dt, y, m, d);
    if (y <= 1900) Value.clear();
}

// Lists position `pos` in the field definition's index list unless it is listed. The lists are built in
// ascending order (appends and AfterSort), so the test is a look at the end or a binary search.
void AddDataRow(TFieldRec& r, int pos) {
    if (!r.fld) return;
    TStringList& rows = *r.fld->DataRows;
    const auto at = [&rows](int index) { return StrToIntDef(rows[index], -1); };
    if (rows.IsEmpty() || at(rows.Count() - 1) < pos) {
        rows.Add(std::to_string(pos));
        return;
    }
    int lo = 0, hi = rows.Count() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int v = at(mid);
        if (v == pos) return;
        if (v < pos)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // A miss in the binary search could also come from a list that is out of order, so a search by
    // text decides before the position is appended.
    if (rows.IndexOf(std::to_string(pos)) < 0) rows.Add(std::to_string(pos));
}

}  // namespace

int TStoreData::AppendRecord(const std::string& FieldName, const std::string& dt, const std::string& Table,
                             const std::string& OldValue, int RowNo, double OldIdValue, int FrameNo, double RecordId,
                             bool SourceKey, pFld f, int Orders) {
    auto r = std::make_unique<TFieldRec>();
    r->DataType = dt;
    r->FrameNo = FrameNo;
    r->RecordId = RecordId;
    r->FieldName = FieldName;
    r->TableName = UpperCase(Table);
    r->RowNo = RowNo;
    r->SourceKey = SourceKey;
    r->PrimaryTable = SaveClass(Table, FrameNo);
    // A number without an old value gets "0", the same text StoreValue gives an empty number, so
    // the two compare equal.
    r->OldValue = (LowerCase(dt) == "n" && OldValue.empty()) ? "0" : OldValue;
    r->OldIdValue = OldIdValue;
    r->ZeroValue = true;
    r->fld = f;
    r->Orders = Orders;
    FieldList.push_back(std::move(r));
    const int pos = static_cast<int>(FieldList.size()) - 1;
    if (!index_.dirty) IndexAdd(pos);
    return pos;
}

// Step 7 of storing: dates that hold only separators become empty, numbers lose their thousands separators
// and an empty number is "0" (with ZeroValue false when `zeroFlag` lets it be set).
void TStoreData::StoreValue(TFieldRec& r, const std::string& dt, const std::string& value, bool zeroFlag) {
    // dt has to arrive in lower case, as the callers pass it; "N" would be stored as plain text.
    if (dt == "d" && IsEmptyDate(value)) {
        r.Value.clear();
    } else if (dt != "n") {
        r.Value = value;
    } else if (!value.empty()) {
        r.Value = G().RemoveCommas(value);
        if (zeroFlag) r.ZeroValue = true;
    } else {
        r.Value = "0";
        // ZeroValue false tells an empty input from a typed zero, as both are stored with a zero
        // value.
        if (zeroFlag) r.ZeroValue = false;
    }
}

// Finds the record by field, table and row and overwrites it, or appends one when there is none;
// row -1 skips the search and appends. On an existing record OldValue, OldIdValue, the record id
// and the frame stay as they were, since those arguments are used just for a new one.
void TStoreData::SetFieldValue(const std::string& FieldName, const std::string& DataType,
                               const std::string& TableName, const std::string& Value, const std::string& OldValue,
                               int RowNo, double IdValue, double OldIdValue, int FrameNo, double Recordid,
                               bool SourceKey) {
    const std::string dt = LowerCase(DataType);
    std::string value = Value;
    if (dt == "d") CheckDateValue(value, G().ShortDateFormat);
    // Image values make no record. They are noted as name plus frame number, so photo in frame 2
    // gives the line "photo2=" followed by the value.
    if (dt == "i") {
        sdImageList.Add(FieldName + std::to_string(FrameNo) + "=" + value);
        return;
    }
    int pos = RowNo == -1 ? -1 : GetTableFieldIndex(FieldName, TableName, RowNo);
    if (pos < 0) {
        pFld f = structdef->GetField(FieldName);
        pos = AppendRecord(FieldName, dt, TableName, OldValue, RowNo, OldIdValue, FrameNo, Recordid, SourceKey, f,
                           f ? f->orderno : 0);
        const TFieldRec& added = *FieldList.back();
        // Tells the web change list about a new grid row. Under quickload an empty value does not
        // count as one, except for a number.
        if (added.fld && added.fld->AsGrid && (!structdef->quickload || !value.empty() || dt == "n"))
            AddInsertedRow(added.fld->FrameNo, RowNo);
    }
    TFieldRec& r = *FieldList[static_cast<size_t>(pos)];
    const std::string previous = r.Value;
    StoreValue(r, dt, value, true);
    if (r.AutoValue && r.Value != previous) r.AutoValue = false;
    if (webdata) r.webvalue = value;
    r.ClientNotify = ClientNotify;
    r.IdValue = IdValue;
    r.OldRow = 0;
    AddDataRow(r, pos);
    if (RowNo > 0 && SameText(FieldName, "qopcurrencydec") && !Trim(value).empty())
        ApplyCurrencyDecimals(value, RowNo);
}

void TStoreData::AddInsertedRow(int FrameNo, int RowNo) {
    if (RowNo == -1 || !G().IsService || depCall) return;
    // The frame's line is looked up by name and its value split into items only when the list changed
    // since the last call; otherwise the items noted then answer.
    InsertedRowLines& cache = insertedRows_;
    if (cache.version != ins_del_rows.Version()) {
        cache.byFrame.clear();
        cache.version = ins_del_rows.Version();
    } else if (cache.lastFrame == FrameNo && cache.lastRow == RowNo) {
        return;  // the row the last call listed, the list unchanged since: every value of a row asks
    }
    const std::string name = "DC" + std::to_string(FrameNo);
    auto [at, added] = cache.byFrame.try_emplace(FrameNo);
    InsertedRowLines::Line& line = at->second;
    if (added) {
        line.index = ins_del_rows.IndexOfName(name);
        if (line.index >= 0) {
            // From "i1,i2," come the items i1 and i2 with an empty tail. From "i1,i2" comes i1
            // with the tail i2, because an item counts as listed once a comma ends it.
            const std::string v = ins_del_rows.ValueFromIndex(line.index);
            size_t from = 0;
            for (size_t comma; (comma = v.find(',', from)) != std::string::npos; from = comma + 1)
                line.items.insert(v.substr(from, comma - from));
            line.tail = v.substr(from);
        }
    }
    // Listed when "," + the value holds "," + item + ",".
    const std::string item = "i" + std::to_string(RowNo);
    const auto noteListed = [&cache, FrameNo, RowNo] {
        cache.lastFrame = FrameNo;
        cache.lastRow = RowNo;
    };
    if (line.items.count(item) != 0) return noteListed();
    const bool runsOn = !line.tail.empty();
    // A frame without a line gets one here: row 3 of frame 2 gives "DC2=i3,".
    if (line.index < 0)
        line.index = ins_del_rows.Add(name + "=" + item + ",");
    else if (ins_del_rows.Sorted())
        ins_del_rows.SetValueFromIndex(line.index, ins_del_rows.ValueFromIndex(line.index) + item + ",");
    else
        ins_del_rows.AppendToString(line.index, item + ",");  // the line has its "=": it was found by name
    line.items.insert(line.tail + item);  // an unended last item runs on into the appended one
    line.tail.clear();
    if (!runsOn) noteListed();
    // A sorted list may have moved its lines: the next call looks them up afresh.
    cache.version = ins_del_rows.Sorted() ? 0 : ins_del_rows.Version();
}

bool TStoreData::IsEmptyDate(const std::string& S) const {
    std::string s = S;
    std::replace(s.begin(), s.end(), G().ShortDateFormat.DateSeparator, ' ');
    return Trim(s).empty();
}

// Appends a record from the field definition without looking for an existing one. Two calls for
// the same field and row leave two records, of which the lookups by name and row find the first.
// Unlike SetFieldValue it does not list inserted rows or apply currency decimals.
void TStoreData::DirectSubmitValue(pFld f, const std::string& Value, const std::string& OldValue, int RowNo,
                                   double IdValue, double OldIdValue, double RecordId) {
    const std::string dt = f->DataType;
    std::string value = Value;
    if (LowerCase(dt) == "d") CheckDateValue(value, G().ShortDateFormat);
    if (LowerCase(dt) == "i") {
        sdImageList.Add(f->FieldName + std::to_string(f->FrameNo) + "=" + value);
        return;
    }
    // Encrypting comes after the date check, which needs the readable text, and before storing, so
    // Value and webvalue both take the encrypted form.
    if (f->EncryptValue) value = G().EncryptFldValue(value, dt);
    const int pos = AppendRecord(f->FieldName, dt, f->Tablename, OldValue, RowNo, OldIdValue, f->FrameNo, RecordId,
                                 f->SourceKey, f, f->orderno);
    TFieldRec& r = *FieldList.back();
    StoreValue(r, LowerCase(dt), value, true);
    if (webdata) r.webvalue = value;
    r.ClientNotify = ClientNotify;
    r.IdValue = IdValue;
    r.OldRow = 0;
    AddDataRow(r, pos);
}

// Finds the record by its record id instead of its row, and moves it to RowNo. The value gets no
// date check, and ZeroValue is left alone because StoreValue is called with zeroFlag false.
void TStoreData::SetRecFieldValue(const std::string& FieldName, const std::string& DataType,
                                  const std::string& TableName, const std::string& Value,
                                  const std::string& OldValue, int RowNo, double IdValue, double OldIdValue,
                                  int FrameNo, double RecordId, bool SourceKey) {
    const std::string dt = LowerCase(DataType);
    int pos = GetRecIndex(FieldName, TableName, RecordId);
    if (pos < 0) pos = AppendRecord(FieldName, dt, TableName, OldValue, RowNo, OldIdValue, FrameNo, RecordId, SourceKey,
                                    nullptr, FieldOrder);
    TFieldRec& r = *FieldList[static_cast<size_t>(pos)];
    StoreValue(r, dt, Value, false);
    r.IdValue = IdValue;
    r.OldRow = 0;
    r.RowNo = RowNo;
    // RowNo is part of both index keys and may just have changed, so the index is marked stale.
    // GetRecIndex walks the list and does not use it, so a run of these calls costs one rebuild
    // later.
    IndexInvalidate();
}

void TStoreData::SubmitValue(const std::string& FieldName, int RowNo, const std::string& Value,
                             const std::string& OldValue, double IdValue, double OldIdValue, double Recordid) {
    SubmitValue(structdef->GetField(FieldName), FieldName, RowNo, Value, OldValue, IdValue, OldIdValue, Recordid);
}

void TStoreData::SubmitValue(pFld fp, const std::string& FieldName, int RowNo, const std::string& Value,
                             const std::string& OldValue, double IdValue, double OldIdValue, double Recordid) {
    if (fp) {
        if (!fp->AsGrid) RowNo = 1;
        SetFieldValue(FieldName, fp->DataType, fp->Tablename, Value, OldValue, RowNo, IdValue, OldIdValue,
                      fp->FrameNo, Recordid, fp->SourceKey);
        return;
    }
    // The name belongs to no form field. It is taken when it is a table's name plus two more
    // characters: with company "acme.", "ordersid" is looked up as ",acme.orders," in tables.
    // Anything else is dropped without an error.
    if (FieldName.size() < 2) return;
    const std::string t = FieldName.substr(0, FieldName.size() - 2);
    if (("," + LowerCase(tables) + ",").find("," + LowerCase(CompanyName() + t) + ",") != std::string::npos)
        SetFieldValue(FieldName, "n", "", Value, "", RowNo, 0, 0, 0, 0, false);
}

void TStoreData::ApplyCurrencyDecimals(const std::string& Value, int RowNo) {
    (void)RowNo;
    // The text holds groups split by "~", a number of decimals followed by field names:
    // "2,amount,tax~3,rate" sets 2 on amount and tax, then 3 on rate. Reading stops at the first
    // empty group.
    const std::string all = Value + "~";
    TGeneralFunctions& g = G();
    for (int n = 1;; ++n) {
        const std::string group = g.GetNthString(all, n, '~');
        if (group.empty()) break;
        const std::string first = g.GetNthString(group, 1, ',');
        int d = 0;
        // Only an optional sign and decimal digits are let through; an empty number, a lone sign
        // or a number that TryStrToInt refuses raises.
        bool integer = !first.empty();
        size_t k = (first[0] == '+' || first[0] == '-') ? 1 : 0;
        if (k >= first.size()) integer = false;
        for (; integer && k < first.size(); ++k)
            if (first[k] < '0' || first[k] > '9') integer = false;
        if (!integer || !TryStrToInt(first, d))
            throw Exception("QopCurrencyDec field is having invalid decimal value");
        for (int m = 2;; ++m) {
            const std::string name = g.GetNthString(group, m, ',');
            if (name.empty()) break;
            pFld f = structdef->GetField(name);
            if (!f) continue;
            // CurDec is the upper limit and Dec the number in force. Dec belongs to the form
            // field, not to a row, so a change holds for the field in all rows.
            if (f->CurDec < d)
                throw Exception(f->FieldName + " field should not have decimal value " +
                                " greater than defined decimal value(" + std::to_string(f->CurDec) +
                                ") in tstruct field properties.");
            if (f->Dec != d) {
                f->Dec = d;
                if (RefreshCurrencyFld) RefreshCurrencyFld(f);
            }
        }
    }
}

// ---- reading values --------------------------------------------------------------------------------

std::string TStoreData::GetFieldValue(const std::string& FieldName, int RowNo) {
    const int i = GetFieldIndex(FieldName, RowNo);
    if (i < 0) return {};
    const TFieldRec& r = *FieldList[static_cast<size_t>(i)];
    // A side effect that callers can read after the call. When no record is found, LastIdValue
    // keeps the id of an earlier lookup.
    LastIdValue = r.IdValue;
    return r.Value;
}

std::string TStoreData::GetOldValue(const std::string& FieldName, int RowNo) {
    const int i = GetFieldIndex(FieldName, RowNo);
    return i < 0 ? std::string() : FieldList[static_cast<size_t>(i)]->OldValue;
}

// Takes the first record of the row that has a table name. The answer 0 means that there is no
// such record or that the row has no id yet.
double TStoreData::GetRecordId(int FrameNo, int Rowno) const {
    for (const auto& r : FieldList)
        if (r->FrameNo == FrameNo && r->RowNo == Rowno && !r->TableName.empty()) return r->RecordId;
    return 0;
}

void TStoreData::GetFieldData(const std::string& FieldName, int RowNo, pFieldData FieldData) {
    if (!FieldData) return;
    TFieldData& d = *FieldData;
    if (FieldName == "__autoinc" || FieldName == "__autodec") {
        const std::string one = FieldName == "__autoinc" ? "1" : "-1";
        d.Value = one;
        // The gap between new and old value is 1 (or -1) in a new transaction and 0 in an existing
        // one.
        d.OldValue = NewTrans ? "0" : one;
        d.datatype = "n";
        d.table.clear();
        d.id = d.oldid = 0;
        return;
    }
    // The primary table's id is answered from PrimaryTableId, not from a field record: for table
    // orders the name is "ordersid", with "0" as old value in a new transaction.
    if (SameText(FieldName, fPrimaryTableName + "id")) {
        d.Value = RecordIdText(PrimaryTableId);
        d.OldValue = NewTrans ? "0" : d.Value;
        d.datatype = "n";
        d.id = d.oldid = 0;
        d.table = CompanyName() + fPrimaryTableName;
        return;
    }
    int i = GetFieldIndex(FieldName, RowNo);
    // Header fields are held in row 1, so a field asked for from grid row 3 and missing there is
    // tried in row 1.
    if (i < 0 && RowNo > 1) i = GetFieldIndex(FieldName, 1);
    if (i < 0) {
        d = TFieldData{};
        return;
    }
    const TFieldRec& r = *FieldList[static_cast<size_t>(i)];
    d.Value = r.Value;
    d.OldValue = r.OldValue;
    d.datatype = r.DataType;
    d.id = r.IdValue;
    d.oldid = r.OldIdValue;
    d.table = CompanyName() + r.TableName;
}

bool TStoreData::IsTransChanged() {
    // Numbers are compared by value: "1,200.00" equals "1200", and an empty text counts as 0.
    const auto number = [this](const std::string& text) {
        const std::string t = G().RemoveCommas(text);
        return t.empty() ? 0.0 : StrToFloat(t);
    };
    for (size_t i = 0; i < FieldList.size(); ++i) {
        const TFieldRec& r = *FieldList[i];
        if (r.TableName.empty()) continue;
        const std::string current = GetFieldValue(r.FieldName, r.RowNo);
        if (SameText(r.DataType, "n")) {
            if (number(current) != number(r.OldValue)) return true;
        } else if (current != r.OldValue) {
            return true;
        }
    }
    return false;
}

// ---- sorting ---------------------------------------------------------------------------------------

// Both sorts keep the earlier order of records that compare equal, so that a walk over them is repeatable.
void TStoreData::SortSaveOrder() {
    const auto before = [](const auto& left, const auto& right) { return CompareSaveOrder(*left, *right); };
    // A list already in order (a store saved before) stays as it is.
    if (!std::is_sorted(FieldList.begin(), FieldList.end(), before))
        std::stable_sort(FieldList.begin(), FieldList.end(), before);
    AfterSort();
}

void TStoreData::SortRowOrder() {
    const auto before = [](const auto& left, const auto& right) { return CompareRowOrder(*left, *right); };
    // A list already in order (a load of frames of one table each) stays as it is.
    if (!std::is_sorted(FieldList.begin(), FieldList.end(), before))
        std::stable_sort(FieldList.begin(), FieldList.end(), before);
    AfterSort();
}

// Positions noted before the sort are void. The lists are refilled in ascending order, which
// AddDataRow relies on for its binary search.
void TStoreData::AfterSort() {
    ClearDataRows();
    for (size_t i = 0; i < FieldList.size(); ++i)
        if (FieldList[i]->fld) FieldList[i]->fld->DataRows->Add(std::to_string(i));
    IndexRebuild();
}

void TStoreData::ClearDataRows() {
    for (const auto& f : structdef->flds) f->DataRows->Clear();
}

void TStoreData::UpdateAutoGenRecordId(int RowNo) {
    TGeneralFunctions& g = G();
    if (!g.AutoGenData) return;
    for (const auto& e : *g.AutoGenData) {
        // RecordidUpdated lets an entry be filled once, so a later record id does not replace the
        // first. CompanyName() carries its dot, so Schema is compared in that form.
        if (e->Transid == fTransType && e->Rowno == RowNo && !e->RecordidUpdated && SameText(e->Schema, CompanyName()) &&
            SameText(e->TableName, TableName)) {
            e->RecordId = NewRecId;
            e->RecordidUpdated = true;
        }
    }
}
