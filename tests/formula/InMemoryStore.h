/*
 * Serves the evaluator's record lookups and writes from a list in memory, so tests need no real
 * transaction. A test fills it with Add and SetParentDocId and hands it to the evaluator; reads go
 * through GetFieldIndex, and SubmitValue updates the record found or appends one through Add.
 */
#pragma once
// A record store kept in a plain list for the tests of the transaction-bound functions: rows are added
// directly, lookups follow the record store's rules (first record by name and row, case ignored).
#include <map>
#include <string>
#include <utility>

#include "formula/uStoreView.h"
#include "platform/Strings.h"

namespace storetest {

class InMemoryStore : public TStoreDataView {
public:
    // Appends one record; frame 1 is the header, other frames are grids.
    TFieldRec& Add(const std::string& name, int row, const std::string& value, const std::string& type = "c",
                   int frame = 1) {
        // The old value starts equal to the value, so a new record reads as unchanged. The list
        // holds pointers, so the returned reference stays valid while more records are added.
        auto r = std::make_unique<TFieldRec>();
        r->FieldName = name;
        r->RowNo = row;
        r->Value = value;
        r->OldValue = value;
        r->DataType = type;
        r->FrameNo = frame;
        FieldList.push_back(std::move(r));
        return *FieldList.back();
    }
    // A second call for the same frame and row replaces the id.
    void SetParentDocId(int frame, int row, double id) { docIds[{frame, row}] = id; }

    // The frame plays no part in the match: two frames with the same field name and row resolve to
    // the record added first. A miss gives -1.
    int GetFieldIndex(const std::string& FieldName, int RowNo) override {
        for (size_t i = 0; i < FieldList.size(); ++i)
            if (FieldList[i]->RowNo == RowNo && platform::SameText(FieldList[i]->FieldName, FieldName))
                return static_cast<int>(i);
        return -1;
    }
    // A hit also leaves the record's id in LastIdValue; a miss returns an empty text and leaves
    // the earlier id standing.
    std::string GetFieldValue(const std::string& FieldName, int RowNo) override {
        int i = GetFieldIndex(FieldName, RowNo);
        if (i < 0) return "";
        LastIdValue = FieldList[i]->IdValue;
        return FieldList[i]->Value;
    }
    std::string GetOldValue(const std::string& FieldName, int RowNo) override {
        int i = GetFieldIndex(FieldName, RowNo);
        return i < 0 ? "" : FieldList[i]->OldValue;
    }
    // Gives the highest row number, not a count: records on rows 1 and 4 alone give 4, an empty
    // frame 0.
    int GetRowCount(int FrameNo) override {
        int n = 0;
        for (const auto& r : FieldList)
            if (r->FrameNo == FrameNo && r->RowNo > n) n = r->RowNo;
        return n;
    }
    double GetParentDocId(int FrameNo, int RowNo) override {
        auto it = docIds.find({FrameNo, RowNo});
        return it == docIds.end() ? 0 : it->second;
    }
    void SubmitValue(const std::string& FieldName, int RowNo, const std::string& Value,
                     const std::string& OldValue, double IdValue, double OldIdValue,
                     double Recordid) override {
        int frame = 1;
        std::string type = "c";
        // A qty known in frame 2 as type n and submitted for a new row 3 is thus added to frame 2
        // as type n.
        for (const auto& r : FieldList)  // without a definition, a known field keeps its frame and type
            if (platform::SameText(r->FieldName, FieldName)) {
                frame = r->FrameNo;
                type = r->DataType;
                break;
            }
        if (structdef != nullptr) {
            if (pFld f = structdef->GetField(FieldName)) {
                frame = f->FrameNo;
                type = f->DataType;
                // Frame numbers start at 1 and the vector at 0, so the range is checked before
                // indexing. A frame that is no grid has one row, whatever row was asked for.
                if (frame >= 1 && frame <= static_cast<int>(structdef->frames.size()) &&
                    !structdef->frames[frame - 1]->AsGrid)
                    RowNo = 1;
            }
        }
        // Looked up after the row may have been set to 1; searching earlier would add a second
        // header record.
        int i = GetFieldIndex(FieldName, RowNo);
        TFieldRec& r = i < 0 ? Add(FieldName, RowNo, "", type, frame) : *FieldList[i];
        r.Value = Value;
        r.OldValue = OldValue;
        r.IdValue = IdValue;
        r.OldIdValue = OldIdValue;
        r.RecordId = Recordid;
    }

private:
    std::map<std::pair<int, int>, double> docIds;
};

}  // namespace storetest
