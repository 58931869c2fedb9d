#pragma once
// Linked-transaction postings: the genmaps of a form. Each genmap names a target form and maps the fields
// of a saved source transaction onto a transaction of that form, one target per source transaction (a map
// based on the header DC) or one per source row (a map based on a grid DC). A target form's own genmaps
// are loaded as chained maps and post from the target just written, to any depth.
//
// TProvideLink belongs to one transaction controller and its thread. It owns one target definition,
// record store, validator (with its parser) and script list per loaded map; the source definition and
// the source store belong to the controller. Postings run inside the caller's database transaction and
// raise on every failure; nothing is committed or rolled back here.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "models/uStructDef.h"
#include "platform/StringList.h"
#include "platform/Xml.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

class TQoProvider;
class TSorvoEVAL;
class TGeneralFunctions;

// One event binding of a form's "actions" or "scripts" element.
struct TEventRec {
    std::string Event, Element, Action;
};

// One loaded genmap with its target.
struct TStoreDataRec {
    TStoreDataRec();
    ~TStoreDataRec();
    TStoreDataRec(const TStoreDataRec&) = delete;
    TStoreDataRec& operator=(const TStoreDataRec&) = delete;

    std::unique_ptr<TStoreData> StoreData;  // the target transaction store
    int SourceFrame = 0;                    // frame of the source DC minus 1; 0 is a header-based map
    std::string MapName;                    // a1
    std::string SourceTransId;              // the form whose definition holds the genmap
    std::string TargetTransId;              // the target form's name as its definition gives it
    std::string ControlFieldName;           // a5
    std::string CompanyFieldName;           // a7
    platform::TStringList MaxRowList;       // per target frame: the highest target row mapped, "0" at start
    std::string SubTypeField;               // always empty; handed to the target validator
    bool Posted = false;                    // the target was stored in the current posting run
    bool PostOnApprove = false;             // a17
    bool PostOnReject = false;              // a18
    char UpdatePosted = 0;                  // kept for the definition comparison; nothing sets it
    std::unique_ptr<TValidate> Validate;    // validator and formula parser of the target
    std::unique_ptr<TStructDef> Struct;     // the target form's definition
    platform::TXMLNode node;                // the a8 element (the field map)
    platform::TStringList Expr;             // the posting script list
    std::string SourceMapName;              // chained map: the MapName of the map it is chained to
    int SourcePopIndex = -1;                // pop-grid index of the source DC, -1 when none
    int PopParentFrameNo = -1;              // frame number of that pop grid's parent DC, -1 when none
    int SourceIndex = -1;                   // chained map: the position of the map it is chained to
    int MapIndex = 0;                       // the record's own position in the map list
};
using pStoreDataRec = TStoreDataRec*;

using TOnSqlPost = std::function<std::string(const std::string& SQLText, const std::string& Target,
                                             const std::string& GroupField, const std::string& PrimaryField,
                                             const std::string& SQLName)>;
using TBeforeEventProc = std::function<void(TValidate* RecValidate)>;
using TAfterEventProc = std::function<void()>;
using TProcessDataExch =
    std::function<void(TStructDef* pStruct, TStoreData* pStoreData, TSorvoEVAL* pParser)>;
using TProcessFormNotifications =
    std::function<void(const std::string& pDataMode, TStructDef* pStruct, TStoreData* pStoreData,
                       TSorvoEVAL* pParser, double pLastSavedId)>;

// The event bindings of a form definition: actions first, then scripts, each in document order. actNode is
// the "actions" element, or the "scripts" element when there is no "actions" one; scriptNode the "scripts".
void ReadEventList(const platform::TXMLDocument& def, std::vector<TEventRec>& list,
                   platform::TXMLNode& actNode, platform::TXMLNode& scriptNode);
// The element a binding runs: the child `action` of actNode, else of scriptNode; null when neither has it.
platform::TXMLNode EventActionElement(const platform::TXMLNode& actNode, const platform::TXMLNode& scriptNode,
                                      const std::string& action);

class TProvideLink {
public:
    // Loads every active genmap of pstruct (not owned) and the maps chained to their targets.
    explicit TProvideLink(TStructDef* pstruct);
    ~TProvideLink();
    TProvideLink(const TProvideLink&) = delete;
    TProvideLink& operator=(const TProvideLink&) = delete;

    // ---- fields
    TStructDef* Struct = nullptr;  // the source form's definition ("struct"), not owned
    std::string fTransId;
    std::vector<std::unique_ptr<TStoreDataRec>> StoreDataList;  // every loaded map, in load order
    pStoreDataRec StoreDataRec = nullptr;                       // the map being worked on
    TStoreData* StoreData = nullptr;                            // its target store
    TStoreData* ParentStoreData = nullptr;                      // the saved source transaction, not owned
    std::string FieldValue, OldFieldValue;
    double IdValue = 0, OldIdValue = 0;
    std::string ParentTransid, ParentFldName;
    std::string MapName;
    double ParentDocId = 0;
    double ParentPrimaryId = 0;
    int ParentRowNo = 1;
    platform::TStringList FieldValueList, GroupFieldValues, IdValueList;
    platform::TStringList FieldsAdded, RowsAdded;
    platform::TStringList InvalidRows;
    pFld fld = nullptr;
    platform::TXMLNode map;
    bool rowexists = false;
    std::string SourceMapName;
    int SourceIndex = -1;
    platform::TStringList mlist, dmlist;
    std::vector<TEventRec> EventList;
    platform::TXMLNode ActNode, ScriptNode;
    bool Modify = false;
    bool CancelTrans = false;
    std::string CancelRemarks;
    std::string ShowSubForm;
    std::string WorkFlow;
    TOnSqlPost SqlPost;
    TBeforeEventProc BeforeEventProc;
    TAfterEventProc AfterEventProc;
    TProcessDataExch ProcessDataExch;
    TProcessFormNotifications ProcessFormNotifications;
    platform::TStringList GenMapsForRepost;

    // ---- posting runs
    bool SaveLinkTrans(double ParentTableId);
    bool DeleteLinkTrans(double ParentTableId);
    void EndSave();
    bool SaveLinkTransForRepost(double ParentTableId);
    bool DeleteLinkTransForRepost(double ParentTableId);

    // ---- the field mapping of one target
    void MapFields();
    std::string GetSourceFieldValue(const std::string& name, int row);

    // ---- parser handlers installed on the target parsers
    void OnInitGrid(int FrameNo);
    void OnFill(const std::string& xml);

    // A test hook: runs just before each connection test of a posting.
    std::function<void()> BeforeConnectionTest;

private:
    TQoProvider* qop_ = nullptr;

    TGeneralFunctions& G() const;
    void Trace(const std::string& s) const;

    // ---- loading
    void LoadGenMap(const platform::TXMLNode& root);
    void AddGenMap(const std::string& formName, const platform::TXMLNode& node);
    bool StandsOnChain(const std::string& formName, const std::string& mapName) const;
    static void InitGrid(TStoreDataRec& rec, int FrameNo);

    // ---- mapping
    void GetMapValue(const std::string& fieldName, int row);
    int GetSourceFrameNo();
    bool IsRowEnabled(int row);
    void TrimTargetRows(int frame, int keep, int count);
    int FindPopParentRow(TStoreData& store, int subRow, int popIndex);
    void MapFixedRow();
    void MapRowWise();
    void MapGrouped();
    void AddDeferredNumbers();
    TStoreData* SourceStore() const;
    TStructDef* SourceDef() const;
    void PutValue(int row, const std::string& value, double id);
    int AddedIndex(const std::string& name);

    // ---- posting
    void MakeCurrent(int index);
    bool PostTarget(int row);
    bool SaveTrans(int row);
    bool DeleteTrans();
    bool PostChainedMaps(int row);
    bool DeleteChainedMaps(int row);
    void WalkChain(platform::TStringList& reached, bool deleting, const std::function<bool(int)>& work);
    bool DeleteRemovedRowLinks();
    double GetRowRecordId(TStoreData& store, int frame, int row) const;
    double GetParentRowRecordId(TStoreData& store, int frame, int row) const;
    void LoadTargetEventList();
    void ExecuteEvent(const std::string& name);
    void EvalMapScript(const std::string& name);
    void CheckConnection(const std::string& place, int n);
    void CountTransCheck(const std::string& where);
    bool SaveRun(bool repost);
    bool DeleteRun(bool repost);
    bool Selected(const TStoreDataRec& rec, bool repost) const;
    void PostOrDeleteChain(int row);
    // A target schema named by a source value must be an identifier: it becomes part of table names.
    std::string CheckedSchema(const std::string& name) const;
};
