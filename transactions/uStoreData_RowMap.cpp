// The record store's row map: per frame, the grid, popup, store and parent rows of each grid row.
#include "transactions/uStoreData.h"

#include "platform/Exception.h"

namespace {

void Shift(TRowRec& e, int by) {
    e.SgRow += by;
    if (e.PgRow > 0) e.PgRow += by;
    if (e.SdRow > 0) e.SdRow += by;
}

}  // namespace

void TStoreData::AddRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow) {
    Trace("  Adding RowRec. FrameNo= " + std::to_string(FrmNo));
    Trace("    SgRow= " + std::to_string(SgRow));
    Trace("    PgRow= " + std::to_string(PgRow));
    Trace("    SdRow= " + std::to_string(SdRow));
    Trace("    PPgRow= " + std::to_string(PPgRow));
    RowList.push_back(std::make_unique<TRowRec>(TRowRec{FrmNo, SgRow, PgRow, SdRow, PPgRow}));
    RowRec = RowList.back().get();
}

void TStoreData::AddStaticRowRec(int FrmNo, int SgRow) {
    Trace("  Adding Static RowRec. FrameNo= " + std::to_string(FrmNo));
    Trace("    SgRow= " + std::to_string(SgRow));
    RowList.push_back(std::make_unique<TRowRec>(TRowRec{FrmNo, SgRow, 0, 0, 0}));
    RowRec = RowList.back().get();
}

void TStoreData::InsertRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow) {
    Trace("  Inserting RowRec. FrameNo= " + std::to_string(FrmNo));
    Trace("    SgRow= " + std::to_string(SgRow));
    Trace("    PgRow= " + std::to_string(PgRow));
    Trace("    SdRow= " + std::to_string(SdRow));
    Trace("    PPgRow= " + std::to_string(PPgRow));
    for (const auto& e : RowList)
        if (e->FrmNo == FrmNo && e->SgRow >= SgRow) Shift(*e, 1);
    if (SgRow < 0 || SgRow > static_cast<int>(RowList.size()))
        throw platform::EStringListError("List index out of bounds (" + std::to_string(SgRow) + ")");
    auto it = RowList.insert(RowList.begin() + SgRow, std::make_unique<TRowRec>(TRowRec{FrmNo, SgRow, PgRow, SdRow, PPgRow}));
    RowRec = it->get();
}

void TStoreData::InsertStaticRowRec(int FrmNo, int SgRow) {
    Trace("  Inserting Static RowRec. FrameNo= " + std::to_string(FrmNo));
    Trace("    SgRow= " + std::to_string(SgRow));
    for (const auto& e : RowList)
        if (e->FrmNo == FrmNo && e->SgRow >= SgRow) e->SgRow += 1;
    if (SgRow < 0 || SgRow > static_cast<int>(RowList.size()))
        throw platform::EStringListError("List index out of bounds (" + std::to_string(SgRow) + ")");
    auto it = RowList.insert(RowList.begin() + SgRow, std::make_unique<TRowRec>(TRowRec{FrmNo, SgRow, 0, 0, 0}));
    RowRec = it->get();
}

void TStoreData::SetRowRec(int FrmNo, int SgRow, int PgRow, int SdRow, int PPgRow) {
    Trace("  Setting RowRec. FrameNo= " + std::to_string(FrmNo));
    Trace("    SgRow= " + std::to_string(SgRow));
    Trace("    PgRow= " + std::to_string(PgRow));
    Trace("    SdRow= " + std::to_string(SdRow));
    Trace("    PPgRow= " + std::to_string(PPgRow));
    const int i = GetRowRecIndex(FrmNo, SgRow);
    if (i < 0) {
        RowList.push_back(std::make_unique<TRowRec>(TRowRec{FrmNo, SgRow, 0, 0, 0}));
        RowRec = RowList.back().get();
    } else {
        RowRec = RowList[static_cast<size_t>(i)].get();
    }
    RowRec->PgRow = PgRow;
    RowRec->SdRow = SdRow;
    RowRec->PPgRow = PPgRow;
}

void TStoreData::DeleteRowRec(int FrmNo, int SgRow) {
    Trace("  Deleting RowRec. FrameNo= " + std::to_string(FrmNo));
    Trace("    SgRow= " + std::to_string(SgRow));
    const int i = GetRowRecIndex(FrmNo, SgRow);
    if (i >= 0) {
        if (RowRec == RowList[static_cast<size_t>(i)].get()) RowRec = nullptr;
        RowList.erase(RowList.begin() + i);
    }
    for (const auto& e : RowList)
        if (e->FrmNo == FrmNo && e->SgRow > SgRow) Shift(*e, -1);
}

void TStoreData::DelRowRecWithSdRow(int FrmNo, int SdRow) {
    Trace("  Deleting RowRec with sdrow. FrameNo= " + std::to_string(FrmNo));
    Trace("    SdRow= " + std::to_string(SdRow));
    for (size_t i = 0; i < RowList.size(); ++i) {
        if (RowList[i]->FrmNo != FrmNo || RowList[i]->SdRow != SdRow) continue;
        const int g = RowList[i]->SgRow;
        if (RowRec == RowList[i].get()) RowRec = nullptr;
        RowList.erase(RowList.begin() + static_cast<std::ptrdiff_t>(i));
        for (const auto& e : RowList)
            if (e->FrmNo == FrmNo && (e->SdRow > SdRow || e->SgRow > g)) Shift(*e, -1);
        return;
    }
}

void TStoreData::DeleteRowList(int FrmNo) {
    std::erase_if(RowList, [&](const std::unique_ptr<TRowRec>& entry) {
        if (entry->FrmNo != FrmNo) return false;
        if (RowRec == entry.get()) RowRec = nullptr;
        return true;
    });
}

void TStoreData::ClearRowList() {
    RowList.clear();
    RowRec = nullptr;
}

namespace {

template <class Key, class Answer>
int FirstOf(const std::vector<std::unique_ptr<TRowRec>>& list, int FrmNo, Key key, Answer answer) {
    for (const auto& e : list)
        if (e->FrmNo == FrmNo && key(*e)) return answer(*e);
    return -1;
}

}  // namespace

int TStoreData::GetRowRecIndex(int FrmNo, int SgRow) const {
    for (size_t i = 0; i < RowList.size(); ++i)
        if (RowList[i]->FrmNo == FrmNo && RowList[i]->SgRow == SgRow) return static_cast<int>(i);
    return -1;
}

int TStoreData::Sg2Pg(int FrmNo, int SgRow) const {
    return FirstOf(
        RowList, FrmNo, [&](const TRowRec& entry) { return entry.SgRow == SgRow; },
        [](const TRowRec& entry) { return entry.PgRow; });
}
int TStoreData::Pg2Sg(int FrmNo, int PgRow) const {
    return FirstOf(
        RowList, FrmNo, [&](const TRowRec& entry) { return entry.PgRow == PgRow; },
        [](const TRowRec& entry) { return entry.SgRow; });
}
int TStoreData::Pg2Sd(int FrmNo, int PgRow) const {
    return FirstOf(
        RowList, FrmNo, [&](const TRowRec& entry) { return entry.PgRow == PgRow; },
        [](const TRowRec& entry) { return entry.SdRow; });
}
int TStoreData::Sg2Sd(int FrmNo, int SgRow) const {
    return FirstOf(
        RowList, FrmNo, [&](const TRowRec& entry) { return entry.SgRow == SgRow; },
        [](const TRowRec& entry) { return entry.SdRow; });
}
int TStoreData::Sd2Sg(int FrmNo, int SdRow) const {
    return FirstOf(
        RowList, FrmNo, [&](const TRowRec& entry) { return entry.SdRow == SdRow; },
        [](const TRowRec& entry) { return entry.SgRow; });
}
int TStoreData::Sd2Pg(int FrmNo, int SdRow) const {
    return FirstOf(
        RowList, FrmNo, [&](const TRowRec& entry) { return entry.SdRow == SdRow; },
        [](const TRowRec& entry) { return entry.PgRow; });
}
int TStoreData::PrPg2Sd(int FrmNo, int PPgRow, int PgRow) const {
    return FirstOf(
        RowList, FrmNo, [&](const TRowRec& entry) { return entry.PPgRow == PPgRow && entry.PgRow == PgRow; },
        [](const TRowRec& entry) { return entry.SdRow; });
}

int TStoreData::GetSubRowCount(int FrmNo, int PPgRow) const {
    int n = 0;
    for (const auto& e : RowList)
        if (e->FrmNo == FrmNo && e->PPgRow == PPgRow) ++n;
    return n;
}
