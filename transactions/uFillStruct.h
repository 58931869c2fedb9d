#pragma once
// The fill task: copies rows into the frames (DCs) of the transaction a record store holds, from the
// records of an SQL result or from the rows of another frame through a field map, as fill definition
// nodes describe (what to fill, from where, how target rows are matched by a key field, and what happens
// to new, changed and vanished rows).
//
// A task lives for one request: the caller creates it, sets qop, validate, StoreData, NewTrans and
// ActionNode, runs Fill and reads DCNames. Everything written goes straight into the store and the
// validator's parser; nothing is saved or rolled back here.
#include <memory>
#include <string>
#include <unordered_set>

#include "models/uStructDef.h"
#include "platform/StringList.h"
#include "platform/Xml.h"

class TQoProvider;
class TStoreData;
class TValidate;
class TXDS;

class TFillStruct {
public:
    TFillStruct();
    virtual ~TFillStruct();
    TFillStruct(const TFillStruct&) = delete;
    TFillStruct& operator=(const TFillStruct&) = delete;

    // ---- fields, in declaration order
    platform::TStringList SQL;
    platform::TStringList Map;  // target=source entries of the current node
    std::unique_ptr<TXDS> FillQry;
    std::string KeyFld;
    std::string OnNew;           // "add", "none" or "first time"
    std::string OnDelete;        // "delrow" or anything else (kept)
    std::string OnApplyChange;   // ",a,b," or ",*,"; empty when only an ignore list was given
    std::string OnIgnoreChange;  // ",a,b,"; empty when none
    std::string FillOn;
    std::string DelCond;
    int curFrmNo = -1;
    std::string FillFrom;                // "sql" or "dc"
    std::string AddedRowNo;              // ",3,4": rows the SQL fills inserted into frame curFrmNo
    platform::TStringList AssignedList;  // field name + row of every value this task assigned
    bool clientData = false;
    TQoProvider* qop = nullptr;       // not owned
    TValidate* validate = nullptr;    // not owned
    TStoreData* StoreData = nullptr;  // not owned
    platform::TXMLNode ActionNode;
    bool NewTrans = false;
    platform::TStringList DcList;  // "dc" + frame of every frame touched, in first-touched order
    bool bValidate = true;

    // The comma text of DcList.
    std::string DCNames() const { return DcList.CommaText(); }

    // Runs every fill definition under ActionNode.
    void Fill();

    // ---- the steps of a fill
    void FillFieldsFromResultSet();
    void FillFieldsFromDc(int SourceFrame);
    bool IsChangeAllowed(const std::string& FieldName) const;
    void AssignFieldValue(pFld fld, const std::string& Value, int RowNo);
    void DeleteAllRows(int FrameNo);
    void DeleteInvalidRows(int FrameNo);
    void DeleteUnmatchedRows(int FrameNo);
    void ClearInsDelRows(int FrameNo);
    int FindKeyRow(const std::string& KeyField, const std::string& KeyValue, int FrameNo);
    bool IsNewRowAllowed() const;
    bool IsRowDeletable();
    void LoadMap(const std::string& MapText);
    void MarkAssigned(const std::string& FieldName, int RowNo);
    bool ParentsAssigned(const std::string& FieldName, int RowNo);
    void RefreshTargetRow(int FrameNo, int RowNo);
    void RefreshDependentFields(const std::string& FieldName, int RowNo);

private:
    TStructDef& Def() const;
    bool IsService() const;
    void Trace(const std::string& s) const;
    void LogError(const std::string& routine, const std::string& message) const;
    void AddDc(int FrameNo);
    // Reads the per-node settings of one fill definition; false when the node is to be skipped.
    bool ReadNode(const platform::TXMLNode& node, int& sourceFrame);
    void FillFromResult();
    void FillFromDc(int SourceFrame);
};
