#pragma once
// The in-memory record of one transaction as the transaction-bound formula functions see it. The record
// store itself lives in transactions/, above the formula engine, and derives from TStoreDataView; the
// evaluator reads and writes values only through the members and operations declared here.
#include <memory>
#include <string>
#include <vector>

#include "models/uStructDef.h"

// One value of one field in one row. Members in the record store's declaration order.
struct TFieldRec {
    std::string TableName;  // upper-cased; empty for a value that belongs to no table
    std::string FieldName;  // as the caller gave it; looked up without regard to case
    std::string DataType;   // one lower-case type letter: "c", "n", "d", "t"
    int RowNo = 0;          // from 1; header fields are row 1; -1 for a row deleted since loading
    std::string Value;
    double IdValue = 0;  // record id behind a source-key (lookup) value; 0 otherwise
    std::string OldValue;
    double OldIdValue = 0;
    int FrameNo = 0;
    double RecordId = 0;     // record id of the table row that holds the value; 0 while not stored
    char PrimaryTable = 0;   // save-order class: 'a' primary table, 'b' other table, 'x' sub-frame table
    int Orders = 0;          // order number of the field
    int OldRow = 0;          // row number before the record was marked deleted
    bool SourceKey = false;  // the IdValue is what gets stored
    int ParentRowNo = 0;     // parent row of a sub-frame row; -1 once deleted with its parent
    int OldParentRow = 0;
    bool ZeroValue = true;  // false when an empty numeric value was stored as "0"
    bool AutoValue = false;
    bool ClientNotify = false;  // the web client is to be told about this value
    pFld fld = nullptr;         // the field definition, not owned; nullptr for values without one
    std::string webvalue;
};
using PFieldRec = TFieldRec*;

// What the formula functions use of the record store.
class TStoreDataView {
public:
    virtual ~TStoreDataView() = default;

    // Every value of the transaction, owned here, in the store's order.
    std::vector<std::unique_ptr<TFieldRec>> FieldList;
    // The definition of the loaded form; not owned.
    TStructDef* structdef = nullptr;
    // The public id of the source record.
    double PublicSourceId = 0;
    // IdValue of the record found by the last successful GetFieldValue.
    double LastIdValue = 0;

    // Position in FieldList of the first record of FieldName (case ignored) at RowNo; -1 when none.
    virtual int GetFieldIndex(const std::string& FieldName, int RowNo) = 0;
    // The current value at that row; empty when there is no record. A found record sets LastIdValue.
    virtual std::string GetFieldValue(const std::string& FieldName, int RowNo) = 0;
    // OldValue of the record at that row; empty when there is none.
    virtual std::string GetOldValue(const std::string& FieldName, int RowNo) = 0;
    // The highest live row number held for the frame; 0 when none.
    virtual int GetRowCount(int FrameNo) = 0;
    // The record id kept for the frame and row in the store's record-id list; 0 when none.
    virtual double GetParentDocId(int FrameNo, int RowNo) = 0;
    // Stores the value in the record of the field and row, creating the record when it is missing; a
    // field that is not a grid field is always stored at row 1.
    virtual void SubmitValue(const std::string& FieldName, int RowNo, const std::string& Value,
                             const std::string& OldValue, double IdValue, double OldIdValue,
                             double Recordid) = 0;
};
