// Operations of the validator whose bodies are not built yet: each raises until its own source file
// takes it over.
#include "platform/Exception.h"
#include "transactions/uValidate.h"

namespace {
[[noreturn]] void NotBuilt(const char* name) {
    throw platform::Exception(std::string("TValidate.") + name + ": not built yet");
}
}  // namespace

// ---- whole-transaction validation
bool TValidate::FillAndValidate(bool) {
    NotBuilt("FillAndValidate");
}
int TValidate::GetRowValidity(int, int) {
    NotBuilt("GetRowValidity");
}
void TValidate::SyncSubFormParentRows() {
    NotBuilt("SyncSubFormParentRows");
}
bool TValidate::IsPopRowBound(int, int) {
    NotBuilt("IsPopRowBound");
}
void TValidate::RefreshNonSaveFields() {
    NotBuilt("RefreshNonSaveFields");
}

// ---- popup grids
bool TValidate::FillPopup(int, int) {
    NotBuilt("FillPopup");
}
bool TValidate::FillPopupAll(int, int) {
    NotBuilt("FillPopupAll");
}
bool TValidate::PopupAutoFill(pPopgrid, int) {
    NotBuilt("PopupAutoFill");
}
void TValidate::CopyAutoFillResult(TXDS&, pPopgrid) {
    NotBuilt("CopyAutoFillResult");
}
void TValidate::RefreshPopupRows(int) {
    NotBuilt("RefreshPopupRows");
}

// ---- field preparation and drop-downs
PFieldRec TValidate::PrepareField(pFld, int) {
    NotBuilt("PrepareField");
}
PFieldRec TValidate::LoadDropDown(pFld, PFieldRec) {
    NotBuilt("LoadDropDown");
}
PFieldRec TValidate::EvalExpression(pFld, PFieldRec) {
    NotBuilt("EvalExpression");
}
void TValidate::RefreshDropDownDependents(pFld, int) {
    NotBuilt("RefreshDropDownDependents");
}

// ---- field refresh
std::string TValidate::RefreshField(const std::string&, int) {
    NotBuilt("RefreshField");
}
std::string TValidate::RefreshField(pFld, int, bool) {
    NotBuilt("RefreshField");
}
std::string TValidate::RefreshAutoGen(TXDS&, const std::string&, const std::string&) {
    NotBuilt("RefreshAutoGen");
}

// ---- field preparation for web clients
std::string TValidate::Prepare_Selected_Field(pFld, const std::string&, int) {
    NotBuilt("Prepare_Selected_Field");
}
std::string TValidate::Prepare_Selected_Field(pFld, int, const std::string&) {
    NotBuilt("Prepare_Selected_Field");
}

// ---- popup parent rows
void TValidate::GetParentValue(int, int, const std::string&, platform::TStringList&) {
    NotBuilt("GetParentValue");
}
void TValidate::GetPopRowParentValue(int, int, const std::string&) {
    NotBuilt("GetPopRowParentValue");
}
std::string TValidate::GetActualRows(int, platform::TStringList&) {
    NotBuilt("GetActualRows");
}
bool TValidate::IsParentFieldsBound(int, int) {
    NotBuilt("IsParentFieldsBound");
}
void TValidate::GetParentActiveRow(int, int) {
    NotBuilt("GetParentActiveRow");
}
int TValidate::GetParentActiveRowNo(int, int) {
    NotBuilt("GetParentActiveRowNo");
}
void TValidate::DeleteDetailRows(int, int) {
    NotBuilt("DeleteDetailRows");
}
void TValidate::DeletePopRows(int) {
    NotBuilt("DeletePopRows");
}
void TValidate::SubmitParentValues(int) {
    NotBuilt("SubmitParentValues");
}
void TValidate::UpdatePopParentChanges(pFld, const std::string&, const std::string&, int) {
    NotBuilt("UpdatePopParentChanges");
}
int TValidate::GetActualRowNo(int, int) {
    NotBuilt("GetActualRowNo");
}
