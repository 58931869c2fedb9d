#pragma once
// The master-data update maps of one transaction: the record store hands them its values through two
// callbacks and asks them to apply or reverse the form's updates. The bodies belong to the transaction
// controller; here the maps are declared with what the record store sets and calls.
#include <functional>
#include <string>

// One value as the maps read it from the record store.
struct TFieldData {
    std::string Value, OldValue, datatype, table;
    double id = 0, oldid = 0;
};
using pFieldData = TFieldData*;

using TGetFieldData = std::function<void(const std::string& FieldName, int RowNo, pFieldData FieldData)>;
using TGetRowcount = std::function<int(int FrameNo)>;

class TMDMap {
public:
    virtual ~TMDMap() = default;

    TGetFieldData GetFieldData;
    TGetRowcount GetRowCount;
    bool NewTrans = false;

    // Applies the form's maps for the saved transaction; with Delete true reverses what the record did.
    virtual void Submit(const std::string& Transid, bool Delete) {
        (void)Transid;
        (void)Delete;
    }
    // Reverses the postings of one row of a frame.
    virtual void DeleteRow(const std::string& transid, int FrameNo, int RowNo) {
        (void)transid;
        (void)FrameNo;
        (void)RowNo;
    }
};
