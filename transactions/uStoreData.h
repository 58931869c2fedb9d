#pragma once
// The record store: every value of one open transaction of a form (header fields in row 1, grid rows 1..n
// of every frame) as one flat list of field records, with the record ids of the stored table rows, the rows
// inserted and deleted since loading, and the operations that load the transaction from the form's tables,
// save it, number it, delete and cancel it.
//
// The store belongs to one transaction object and runs on its thread. It issues its statements inside the
// caller's database transaction and never starts, commits or rolls one back itself (SetPrefix excepted,
// which brackets its own writes when no transaction is open).
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/uXDS.h"
#include "formula/uStoreView.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Numbers.h"
#include "platform/StringList.h"
#include "platform/Xml.h"
#include "transactions/uMDMap.h"

class TDBManager;
class TQoProvider;
class TEVAL;
class TQoPEG;
class TKMVDataObj;


// One entry of the row map: the numbers a grid row is known by.
struct TRowRec {
    int32_t FrmNo = 0, SgRow = 0, PgRow = 0, SdRow = 0, PPgRow = 0;
};
using pRowRec = TRowRec*;

using TSDEvaluateExpr = std::function<std::string(const std::string& sExpression)>;
using TSDRegVarToParser =
    std::function<void(const std::string& pVarname, const std::string& pVarDType, const std::string& pVarValue)>;
using TRefreshAutoGen =
    std::function<std::string(TXDS& ModTable, const std::string& FieldName, const std::string& NewValue)>;
using TRefreshCurrencyFld = std::function<void(pFld cFld)>;

// Orders by save class, table (ordinal), row and record id; by frame, row and order number.
bool CompareSaveOrder(const TFieldRec& a, const TFieldRec& b);
bool CompareRowOrder(const TFieldRec& a, const TFieldRec& b);

// The number text of an auto number: prefix, zeros up to noofdigits, lastno.
std::string AutoNumberText(const std::string& prefix, int noofdigits, const std::string& lastno);
// The temporary number of post-save numbering: connection number padded to 4, counter padded to 3.
std::string TemporaryAutoNumber(int connectNo, int memNo);
// What a site packet reports.
enum class TSend { NewTran, DelTran, CancelTran };
// The key of a site packet: the session's time key with the priority, then the destination site.
std::string SitePacketKey(TGeneralFunctions& g, const std::string& priority, int site);
// The outbound insert of a database kind; empty for the kinds that keep no outbound rows.
std::string OutboundInsertText(const std::string& kind, const std::string& company);
// The comma list of file names in an image value, and the number of "@" marks in it.
std::string ParseImageList(const std::string& Value);
int CountImageMarks(const std::string& Value);
// A record id as plain decimal text.
std::string RecordIdText(double id);
// The value a load stores for a number column's text: FormatFloat("0.######################") of the text
// read as a number (0 when it is none).
std::string LoadedNumberText(const std::string& text);

// The store is the record-store view the transaction-bound formula functions read (FieldList, structdef,
// PublicSourceId, LastIdValue and the lookups come from the view).
class TStoreData : public TStoreDataView {
public:
    TStoreData(TStructDef* Sdef, const std::string& pTransid);
    ~TStoreData() override;
    TStoreData(const TStoreData&) = delete;
    TStoreData& operator=(const TStoreData&) = delete;

    // ---- fields, in declaration order
    std::string FirstTableName;
    bool first = false;
    std::string MasterTableName;
    std::unique_ptr<TXDS> DQLoad, DQLoadQualified, DQTrackFields, QSeq, QLockSeq, work, historytable, Qupdseq,
        xtemp, tlink, tparents, qpkt;
    double RecId = 0;
    platform::TStringList RowCountList;
    double SourcePrimaryId = 0;
    platform::TStringList Autogentransid;
    bool HasSendToSite = false;
    bool IsCreatedOnDefined = false, IsModifiedOnDefined = false, IsUserNameDefined = false,
         IsSiteNoDefined = false, IsMapNameDefined = false;
    bool IsInsertToOutbound = false;
    bool bCallFromStoreTrans = false;
    std::string TableName;
    std::unique_ptr<TXDS> ModTable;
    double NewRecId = 0;
    double PrimaryTableId = 0;
    pFld fld = nullptr;
    pRowRec RowRec = nullptr;
    platform::TStringList* tracklist = nullptr;  // owned until SetChildTrackListToParent
    std::string Attachment_files;
    bool GridDc_Attach = false, HasWorkFlow = false;
    std::string tosites, SendTransid, SyncAction;
    pConnection connection = nullptr;
    double LastSavedRecordId = 0;
    platform::TStringList RecordIdList;
    std::string MapName;
    double SourceId = 0;
    bool ChildTrans = false, EntryDocLoaded = false;
    std::function<void(const std::string& caption)> ProgressBar;  // progress display, set by the owner
    // Reads the caller makes right after a number's preview (SendPreviewAhead), as their datasets hand
    // them to the driver: sent ahead with the preview's reads, after them. Unset: none.
    std::function<std::vector<db::IDbConnection::AheadStatement>()> ReadsAfterPreview;
    std::string ControlField;
    int32_t Approval = 0, ApprovalNo = 0;
    std::string ApprovalStatus;
    int32_t MaxApproved = 0;
    bool ApprovalDefined = false;
    std::string UserName;
    platform::TStringList SubFrames, SubFramesParent;
    std::string ChildDoc = "F";
    std::string DeleteControl;
    bool IsTransidDefined = false, Cancelled = false, Deleted = false;
    std::string CancelRemarks;
    bool IsCancelDefined = false;
    int32_t FieldOrder = 0;
    std::string ModifiedOn, CreatedOn, CreatedBy, SUserName, SSiteNo, SModifiedOn;
    double MapParentRecordId = 0;
    platform::TStringList AutogenFields, Prefixes, PrefixFields, AutoGenVals;
    std::string NoAutoGenStr;
    bool NewTrans = false, UndoAmendment = false, DataValidate = true;
    // Set by a caller that began the save's transaction and, when the save fails, rolls it back before it
    // runs anything else on the session: the history rows, whose failure fails the save, then go without
    // a savepoint of their own (TXDS::FailureEndsTransaction); the statements it goes on after keep theirs.
    bool FailureEndsTransaction = false;
    TMDMap* MDMap = nullptr;  // not owned
    std::string tables;
    platform::TStringList sdImageList;
    platform::TStringList* TrackFieldsList = nullptr;  // the form model's, not owned
    bool DetailStruct = false;
    std::string DetailTableName;
    TRefreshAutoGen RefreshAutoGen;
    std::vector<std::unique_ptr<TRowRec>> RowList;
    platform::TStringList ins_del_rows, subgrid_del_recid_list;
    std::string ImgPath;
    bool IsFromYbq = false;
    std::string QopImagePath;
    bool webdata = false, ClientNotify = false;
    int32_t ParentControl = 0;
    TRefreshCurrencyFld RefreshCurrencyFld;
    bool CancelledTrans = false;
    TEVAL* Parser = nullptr;  // not owned
    bool depCall = false;
    std::unique_ptr<platform::TStringList> NoSaveFldDcs;
    TSDEvaluateExpr SDEvaluateExpr;
    TSDRegVarToParser SDRegVarToParser;
    platform::TXMLNode delrowsnode;
    bool bDoNotInitPEG = false, bDoNotInitAmendment = false, bDoNotInitPEGorAmendment = false,
         QoDataAmended = false;
    TKMVDataObj* Object_KMVDataObj = nullptr;  // not owned
    std::unique_ptr<TQoPEG> QoPEG;
    TEVAL* ParserObject = nullptr;  // not owned
    bool DoPEGApprovalOnSave = false, IsPegEdit = false;
    std::string sPEGTaskID;
    platform::TStringList AutoFastPrints;
    bool bCallFromAcceptAmend = false;

    // Used by the save and the loaders beside the fields above.
    double timezone_diff = 0;  // days added to stamped dates
    double MasterRecord = 0, SecondaryRecord = 0;
    std::string Parent_Row_Field_Caption;
    std::string ParentRowDefined;  // one character per sub-frame: "t" when its table has ParentRow
    platform::TStringList StatusidFieldList, StatusflagFieldList, StatusidValuelist;
    std::string OptionName;
    int newvaluesize = 0, oldvaluesize = 0;  // declared sizes of the history table's value columns

    // ---- properties
    const std::string& TransType() const { return fTransType; }
    virtual void SetTransType(const std::string& Value);
    const std::string& CompanyName() const { return fCompanyName; }
    void SetCompanyName(const std::string& Value);
    bool TrackChanges() const { return fTrackChanges; }
    void SetTrackChanges(bool Value) { fTrackChanges = Value; }
    const std::string& PrimaryTableName() const { return fPrimaryTableName; }
    virtual void SetPrimaryTableName(const std::string& Value);
    int32_t siteno() const { return fsiteno; }
    void Setsiteno(int32_t Value) { fsiteno = Value; }

    // ---- construction, settings and housekeeping
    void ClearFieldList();
    // To be called after FieldList was changed from outside the store (records added, removed or replaced).
    void FieldListChanged() { IndexInvalidate(); }
    void FreeQueries();
    void LoadStructSettings();
    void ShowProgress(const std::string& CStr);

    // ---- lookups (0-based positions in FieldList; -1 when absent)
    int GetFieldIndex(const std::string& FieldName, int RowNo) override;
    int GetFieldFirstIndex(const std::string& FieldName);
    int GetTableFieldIndex(const std::string& FieldName, const std::string& TableName, int RowNo);
    int GetRecIndex(const std::string& FieldName, const std::string& TableName, double RecordId);
    PFieldRec GetFieldRec(const std::string& FieldName, int RowNo);
    PFieldRec GetFieldRec(pFld f, int RowNo);

    // ---- storing values
    void SetFieldValue(const std::string& FieldName, const std::string& DataType, const std::string& TableName,
                       const std::string& Value, const std::string& OldValue, int RowNo, double IdValue,
                       double OldIdValue, int FrameNo, double Recordid, bool SourceKey);
    void SetRecFieldValue(const std::string& FieldName, const std::string& DataType,
                          const std::string& TableName, const std::string& Value, const std::string& OldValue,
                          int RowNo, double IdValue, double OldIdValue, int FrameNo, double RecordId,
                          bool SourceKey);
    void DirectSubmitValue(pFld f, const std::string& Value, const std::string& OldValue, int RowNo,
                           double IdValue, double OldIdValue, double RecordId);
    void SubmitValue(const std::string& FieldName, int RowNo, const std::string& Value,
                     const std::string& OldValue, double IdValue, double OldIdValue, double Recordid) override;
    void SubmitValue(pFld fp, const std::string& FieldName, int RowNo, const std::string& Value,
                     const std::string& OldValue, double IdValue, double OldIdValue, double Recordid);
    bool IsEmptyDate(const std::string& S) const;
    void AddInsertedRow(int FrameNo, int RowNo);
    void ApplyCurrencyDecimals(const std::string& Value, int RowNo);

    // ---- reading values
    std::string GetFieldValue(const std::string& FieldName, int RowNo) override;
    std::string GetOldValue(const std::string& FieldName, int RowNo) override;
    void GetFieldData(const std::string& FieldName, int RowNo, pFieldData FieldData);
    double GetRecordId(int FrameNo, int Rowno) const;
    bool IsTransChanged();

    // ---- sorting and save support
    void SortSaveOrder();
    void SortRowOrder();
    void AfterSort();
    void ClearDataRows();
    void UpdateAutoGenRecordId(int RowNo);

    // ---- rows, frames and sub-forms
    int RowCount(int FrameNo);
    int GetRowCount(int FrameNo) override;
    void DeleteRow(int FrameNo, int Row);
    void DeleteRow(int FrameNo, int Row, bool init);
    void AddDeletedRecId(const std::string& RecordIdText, const std::string& FrameNoText);
    void DeleteSubFormRow(int FrameNo, int ParentRow, int Row);
    void InsertRow(int FrameNo, int RowNo);
    void InsertFrameRow(int FrameNo, int Row);
    void AddGridRow(int FrameNo);
    int GetSubFormLastRow(int FrameNo, int ParentRowNo) const;
    int GetSubFormRowCount(int FrameNo, int ParentRowNo) const;
    void SetParentRowNo(const std::string& FieldName, int RowNo, int ParentRowNo);
    int GetParentRowNo(int FrameNo, double RecordId) const;
    // The row of frame `FrameNo` whose record is `RecordId` (a record id above 0); 0 when no row holds it.
    int RowOfRecordId(int FrameNo, double RecordId) const;
    double GetParentDocId(int FrameNo, int RowNo) override;
    // The record id of row RowNo of frame FrameNo as the record-id list writes it; null when none.
    const std::string* ParentDocIdText(int FrameNo, int RowNo) const;
    double GetTableRecordId(const std::string& TableName);
    platform::Currency GetBreakupCumilation(int Frameno, int ParentRowno, const std::string& Fieldname);
    void AddSubFormIdElement(const std::string& Fieldname, const std::string& DataType, const std::string& Value,
                             double IdValue, int FrameNo, int Rowno, bool SourceKey);
    bool CheckIdFieldChanged(const std::string& idField, const std::string& value, int FrameNo, int Rowno,
                             double idvalue, bool Sourcekey) const;
    void DeleteSubFormBreakup(int FrameNo, int ParentRowNo);
    void InitRecordIds();
    void SetRecid(double rid);
    void SetChildTrackListToParent(platform::TStringList* cTrackList);

    // ---- row map
    void AddRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow);
    void AddStaticRowRec(int FrmNo, int SgRow);
    void InsertRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow);
    void InsertStaticRowRec(int FrmNo, int SgRow);
    void SetRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow);
    void DeleteRowRec(int FrmNo, int SgRow);
    void DelRowRecWithSdRow(int FrmNo, int SdRow);
    void DeleteRowList(int FrmNo);
    void ClearRowList();
    int GetRowRecIndex(int FrmNo, int SgRow) const;
    int Sg2Pg(int FrmNo, int SgRow) const;
    int Pg2Sg(int FrmNo, int PgRow) const;
    int Pg2Sd(int FrmNo, int PgRow) const;
    int Sg2Sd(int FrmNo, int SgRow) const;
    int Sd2Sg(int FrmNo, int SdRow) const;
    int Sd2Pg(int FrmNo, int SdRow) const;
    int PrPg2Sd(int FrmNo, int PPgRow, int PgRow) const;
    int GetSubRowCount(int FrmNo, int PPgRow) const;

    // ---- saving
    virtual void StoreTrans();
    // Reads of the caller's that the next StoreTrans sends to the server with its first statements, ahead
    // of its column probes: with the record-id step where that carries reads (TDBManager::SendsWithIdStep),
    // else together with the probes. `take` then runs `sets`, in their order, before anything else runs on
    // the session. StoreTrans takes them (and leaves none set) before it writes (an amendment: before it
    // saves that); a save that fails its checks before leaves them for the caller to forget.
    struct TReadsWithSave {
        std::vector<TXDS*> sets;
        std::function<void()> take;
    };
    TReadsWithSave ReadsWithSave;
    // Set by a caller that knows, when it answers true, that after StoreTrans nothing runs on the session
    // before the history row of the new record (PrepareHistoryDetails) and that nothing fails before it.
    // The history row then goes to the server after the held rows, with them (TXDS::TakeDeferred), and
    // PrepareHistoryDetails does not write it again. StoreTrans asks it once, after the last held row.
    std::function<bool()> HistoryWithRows;
    virtual void AppendTableRow();
    virtual void PrepareTableRow(int Index);
    void RemoveDeletedRows();
    void SetParentDocId(const std::string& TableName, int FrameNo);
    void SubmitParentRecordId(int Index);
    void EndSave();
    void UpdateNonGridRecordId();
    void StoreChildTrans(const std::string& pMapName, double pSourceId, double pSrcPrimaryId);

    // ---- loading
    void LoadTrans(double RecordId);
    void LoadTransForWeb(double RecordId);
    void LoadChildTrans(const std::string& pMapName, double pSourceId);
    void LoadIntoDataSet(int Index);
    void LoadIntoDataSet(TFrm& frame);
    // The select of LoadIntoDataSet for the run of fields from position Index of the load order, and of the
    // web load for a frame (the table being loaded is TableName).
    std::string LoadSelectText(int Index);
    std::string WebLoadSelectText(const TFrm& frame);
    std::string GetValueFromTable(int RowNo);
    void LoadNoSaveFields();
    int GetRowParentRowNo(int FrameNo, int RowNo) const;
    int RowCountForWeb(int FrameNo) const;

    // ---- auto numbers and prefixes
    void LoadAutoGenFields();
    std::string GetLastNo(const std::string& FieldName, bool OnlyGet);
    std::string GetPrefixFieldValue(const std::string& FieldName, const std::string& PrefixValue,
                                    const std::string& Transid, bool OnlyGet, int NoOfDigits);
    void SetPrefix(const std::string& Transid, const std::string& FieldName, const std::string& Prefix);
    std::string GetUserActivePrefix(const std::string& transid, const std::string& fieldname);
    std::string GetActivePrefix(const std::string& transid, const std::string& fieldname);
    void NoAutoGen(const std::string& FieldName);
    void RemoveNoAutoGen(const std::string& FieldName);
    void CheckAutoGenUnique(const std::string& table);  // the numbers of `table`'s row
    // The sequence table: the form's Qop_SeqTable value when set, else "Sequence".
    std::string SequenceTableName();
    // The read of the form type's sequence rows, and whether LoadAutoGenFields runs it (no rows loaded
    // yet, the form has auto-generated fields, no cache files to load them from).
    std::string AutoGenFieldsSql();
    bool AutoGenFieldsReadFromServer() const;
    bool AutoGenFieldsCacheable() const;
    std::string AutoGenCacheBase() const;  // the cache files' path without their ending
    std::string UserPrefixSql(const std::string& transid, const std::string& fieldname);
    // The read of a field's sequence row (the user's prefix `userPrefix` chooses it where the field has no
    // prefix field, else the active row) and the where clause of the row's advance.
    struct TSequenceRowRead {
        std::string sql, where;
        bool activeRow = false;  // the row chosen is the active row
    };
    // Whether a number drawn under the save's lock (`lock`) advances its row in one round trip that also
    // answers the advanced row, after a read of it without a lock (see GetLastNo).
    bool AdvancesInOne(bool lock) const;
    TSequenceRowRead SequenceRowRead(const std::string& seqTable, const std::string& transid,
                                     const std::string& FieldName, const std::string& prefixField,
                                     const std::string& userPrefix, bool lock, bool advanceInOne);
    // Sends the reads of a number's preview of FieldName whose texts are known before the first of them
    // runs ahead together (TXDS::SendAhead): the sequence rows' read where it is still to run, the user's
    // prefix and the active row's read, then ReadsAfterPreview's. Each then runs in its place, taking its
    // answer.
    void SendPreviewAhead(const std::string& FieldName);
    // The reads of the save's first drawn number (GetLastNo(name, false)) whose texts are known before it
    // is drawn, where it is drawn in the first row the save writes: the user's prefix (where the field has
    // no prefix field) and the sequence row's read as it runs without a user's prefix (with the prefix the
    // number's preview read), where that read does not lock the row; none the preview's answers serve
    // (previewed_). The datasets only carry the texts (TXDS::SendAhead).
    std::vector<std::unique_ptr<TXDS>> ReadsOfFirstNumber();
    // The first field SubmitFieldValue numbers (GetLastNo(name, false)) where it is in the first row the
    // save writes, with its place among the auto-generated fields (`autogen`); null where there is none.
    const TFieldRec* FirstNumberedField(int& autogen) const;
    // The user's prefix of the save's first drawn number where its field has no prefix field, read before
    // the record-id step where that carries no reads (FirstUserPrefixRead: the read, none where there is no
    // such number; TakeFirstUserPrefix: runs it and keeps its answer or failure), for GetUserActivePrefix
    // to take in the save, once, instead of reading it then; StoreTrans forgets it at its end.
    std::unique_ptr<TXDS> FirstUserPrefixRead();
    void TakeFirstUserPrefix(TXDS& read);

    // ---- site packets, outbound table, images
    void SendToSites(TSend op);
    void WriteSitePacket(int Site);
    void InsertinOutboundTable(const std::string& TransId, double RecordId);
    void SaveList(const std::string& source);
    void SaveFieldImages(int Index);
    void DeleteImages();
    void DeleteRowImages();

    // ---- change history
    void MakeList(bool TransDeleted);
    void SaveHistoryToTable(bool TransDeleted);
    void PrepareHistoryDetails(bool TransDeleted);
    void SaveCancelHistory(bool Detailed, const std::string& Remarks);
    void AddFieldChange(int Index);
    void AddHistoryRow(int Index, int ModNo, bool TransDeleted);
    int GetMaxModNo(double RecordId);

    // ---- deleting and cancelling
    std::string CanDeleteTrans();
    virtual void DeleteTrans(double RecordId);
    virtual void CancelTrans(const std::string& Rem);
    void UpdateTreeTables(const std::string& Action);
    void AddTreeLinks(const std::string& TableName, double ChildId, double ParentId);
    void DeleteTreeLinks(const std::string& TableName, double ChildId);

    // ---- process-engine hooks
    bool IsProcessHold();
    bool HasPegActiveTasks();
    void SaveAmend();
    void CheckQoProcessDef();
    void CallPEGApproveUsingTaskId(const std::string& TaskId);
    bool IsPegTaskInitiated();
    bool CanCancelTransaction();
    void FetchAmendForLoadData();

    // ---- session access
    TGeneralFunctions& G() const;
    TDBManager& DBM() const;
    TQoProvider& Provider() const;

protected:
    void Trace(const std::string& s) const;
    void LogError(const std::string& tag, const std::string& message) const;
    TXDS* NewDataset();
    std::unique_ptr<TXDS> MakeDataset();
    const std::string& DbKind() const;
    // Appends a record-id line (frame, row, id text, table).
    void AddRecordIdLine(int FrameNo, int RowNo, const std::string& IdText, const std::string& Table);

private:
    // Positions by key in one array (open addressing); the first position given a key keeps it.
    class FirstPositions {
    public:
        void Clear(size_t expected);  // emptied, with room for `expected` keys and as many as it held
        void Add(uint64_t key, int pos);
        int Find(uint64_t key) const;  // -1 when no position has the key
    private:
        struct Slot {
            uint64_t key = 0;
            int pos = -1;  // -1: free
        };
        void Grow();
        std::vector<Slot> slots_;  // a power of two long, at most half used
        size_t used_ = 0;
    };
    // Index of first matches over (name, row) and (name, table, row), names ignoring case; rebuilt after
    // any reordering. A key is a hash: the record found is checked, and a key that two records share
    // sends the look-up of the second one to the list itself.
    struct Index {
        FirstPositions byRow, byTableRow;
        bool dirty = true;
    };
    void IndexRebuild();
    void IndexAdd(int pos);
    void IndexInvalidate() { index_.dirty = true; }
    static uint64_t RowKey(const std::string& name, int row);
    static uint64_t TableRowKey(const std::string& name, const std::string& table, int row);
    char SaveClass(const std::string& TableName, int FrameNo) const;
    int AppendRecord(const std::string& FieldName, const std::string& dt, const std::string& Table,
                     const std::string& OldValue, int RowNo, double OldIdValue, int FrameNo, double RecordId,
                     bool SourceKey, pFld f, int Orders);
    void StoreValue(TFieldRec& r, const std::string& dt, const std::string& value, bool zeroFlag);
    std::string QueueTemporaryNumber(const std::string& FieldName, const std::string& Prefix,
                                     const std::string& SeqTable, bool Active, const std::string& PrefixField);
    void DeleteRowSteps(int FrameNo, int Row, bool noteSubRows, std::vector<int>& reversedSubFrames,
                        std::vector<std::pair<int, std::string>>& notedSubRows);
    std::string StampDate(const std::string& value) const;
    void PostPendingRow(const std::string& lastField, int currentRow);
    // Whether the rows of the table whose fields start at FieldList[from] can be held back and written
    // together: a table of grid rows none of whose fields draws a number or stores an image, so that the
    // preparation of its rows reads and writes nothing on the server, and a refused row is written again
    // unchanged; or the primary table without image fields, whose new header goes with the grid rows
    // after it, a refused header written again by the writer after its numbers are checked again.
    bool RowsHeldBack(size_t from) const;
    // Whether the preparation of the row that starts with `r` reads and writes nothing on the server while
    // rows are held back: a new row of the table being written, which takes its record id from the
    // reserved block, in a save whose stamp time is known.
    bool PreparedQuietly(const TFieldRec& r) const;
    // FailureEndsTransaction while no rows are held back: a failure with rows held writes them before it
    // is raised (StoreTrans), on a transaction that must still take them.
    bool FailureEndsSave() const;
    void PostHistoryRow(TXDS& h);
    // Writes the rows held back (TXDS::DeferInserts). When one is refused for good, the record ids the
    // rows after it took from the reserved block go back to it, as if those rows had never been prepared.
    void WriteHeldRows();
    std::vector<double> heldIdsAfter_;  // for each row held back: the reserved block's next id after it
    // The new record's detailed history row, held back after the rows of the save where HistoryWithRows
    // allows it and the row is written as the held rows are (a literal row of a PostgreSQL transaction,
    // on their connection, its time the session's kept server time): true when it was.
    bool HoldNewHistoryRow();
    bool newHistoryRowHeld_ = false;  // the held history row was written with the rows
    int NewRowsToNumber();
    // Gives each field of a table row that has no record id the one another field of the row has (a field
    // the validation added to a row the client named by its id), so that the row is saved into its record.
    void JoinRowRecordIds();
    void SubmitFieldValue(int Index);
    std::string AutoNumberOpen(TXDS& q, const std::string& sql);
    bool IsOutboundExchange(const std::string& Value);
    bool ProcessAttached() const;
    std::string HistoryTable() const;
    std::string HistoryValue(const TFieldRec& r, const std::string& v) const;
    bool IsTracked(const TFieldRec& r, bool forList) const;
    bool AmendedOrNew();
    std::string HistoryDateLine();
    // Steps the two loaders share.
    struct LoadRowParent {
        bool hasParentRow;  // the result has a parentrow column
        int sub;            // position of the frame in SubFrames, -1 when it is no sub-frame
        int frame;
        int previous;  // parent row of the previous loaded record
    };
    void StartLoad(double RecordId);
    void ResetLoadState(double RecordId);
    void ReadFirstTableRow(TXDS& q);
    // Stores one loaded value (deciphered when the field is enciphered) and answers what was stored.
    std::string StoreLoadedValue(const TFld& f, int row, std::string value, double idValue, double recordId,
                                 LoadRowParent& parent, bool tracing);
    void AddMissingRecordIdLines(bool web);
    // Whether the loaded records are in row order with the index and the fields' position lists as
    // SortRowOrder would rebuild them.
    bool LoadedInRowOrder() const;
    void FinishLoad();
    std::string LoadFromWhere();
    void OpenLoadQuery(const std::string& sql, bool web);

    std::string fTransType;
    std::string fCompanyName;
    bool fTrackChanges = false;
    std::string fPrimaryTableName;
    int32_t fsiteno = 0;
    bool ownsTracklist_ = true;
    Index index_;
    // The columns of each table written by the running save (lower-cased name -> is a number column).
    struct TableColumns {
        std::unordered_map<std::string, bool> columns;
        bool Has(const std::string& lowerName) const { return columns.count(lowerName) != 0; }
    };
    const TableColumns& ProbeColumns(const std::string& table);
    // The probe statement of a table, or "" where its columns are known: kept from a binding of the call,
    // or (`keepStoreProbes`) read by this store.
    std::string ProbeSql(const std::string& table, bool keepStoreProbes);
    std::unordered_map<std::string, TableColumns> probeCache_;
    bool keepBindingProbe_ = false;  // the primary table's probe of SetPrimaryTableName serves the next save
    // The user's prefix of the save's first number, read ahead (TakeFirstUserPrefix).
    struct TKeptUserPrefix {
        bool kept = false;
        std::string transid, field, prefix;
        std::exception_ptr failure;
    };
    TKeptUserPrefix keptUserPrefix_;
    // The answers of the last preview's reads of a number (GetLastNo(name, true)), each kept by its
    // statement's text: the user's prefix and the sequence row as read without a lock. The save's draw of
    // the number (GetLastNo(name, false)) takes them, once, where it would run the same statement without a
    // lock (a draw whose read locks the row reads it again), instead of reading the same rows again a
    // moment later; the row's advance under its lock still decides. SetPrefix and the end of StoreTrans
    // forget them.
    struct TSequenceRow {
        std::string sql;  // the read's text; none: nothing kept
        bool found = false;
        std::string lastno, prefixfield, prefix, noofdigits;
    };
    struct TPreviewed {
        std::string userPrefixSql, userPrefix;  // no text: nothing kept
        TSequenceRow row;
    };
    TPreviewed previewed_;
    // The user's prefix of a number (GetUserActivePrefix), kept by a preview, taken by the save's draw.
    std::string NumberUserPrefix(const std::string& transid, const std::string& fieldname, bool preview);
    std::vector<pFld> loadOrder_;  // the definition's fields by frame, table and order, for loading
    size_t runEnd_ = 0;            // end of the run of fields of the table being loaded
    double saveServerTime_ = 0;  // server time of the running save, taken when first stamped
    // First matches of the record-id list, kept in step with its appended lines.
    struct IdIndex {
        int lines = 0;
        std::string firstLine, lastLine;
        std::unordered_map<int64_t, std::string> byFrameRow;  // frame * 2^32 + row -> id text
        std::unordered_map<std::string, std::string> byFrameId;  // frame + id text -> row
        std::unordered_map<std::string, std::string> byTable;    // lower-cased table -> id text
    };
    const IdIndex& Ids() const;
    mutable IdIndex ids_;
    // The row items of the web change list's frame lines, for AddInsertedRow; they hold while the list's
    // version is the one noted.
    struct InsertedRowLines {
        uint64_t version = 0;
        int lastFrame = 0, lastRow = -1;  // the frame and row the last call found listed or listed
        struct Line {
            int index = -1;                         // the frame's line, -1 when it has none
            std::unordered_set<std::string> items;  // the items of its value that a "," ends
            std::string tail;                       // the text after the value's last ","
        };
        std::unordered_map<int, Line> byFrame;
    };
    InsertedRowLines insertedRows_;
};
