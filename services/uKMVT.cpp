// The facade of the form service and its registration.
#include "services/uKMVT.h"

#include <memory>

#include "services/CallTeardown.h"
#include "services/InvokableRegistry.h"
#include "services/uKMVTStructObj.h"

std::string TKMVTStruct::Run(const std::function<std::string(TKMVTStructObj&)>& op) const {
    auto obj = std::make_unique<TKMVTStructObj>();
    obj->ProgramFolder = programFolder_;
    obj->Pool = pool_;
    obj->Teardown = teardown_;
    std::string answer = op(*obj);
    if (teardown_) teardown_->Destroy(std::move(obj));
    return answer;
}

std::string TKMVTStruct::DoFormLoad(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.DoFormLoad(xml, sxml); });
}
std::string TKMVTStruct::GetDepentendFieldValues(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.GetDepentendFieldValues(xml, sxml); });
}
std::string TKMVTStruct::LoadData(const std::string& s, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.LoadData(s, sxml); });
}
std::string TKMVTStruct::LoadDataFromHTML(const std::string& s, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.LoadDataFromHTML(s, sxml); });
}
std::string TKMVTStruct::SaveData(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.SaveData(xml, sxml); });
}
std::string TKMVTStruct::DeleteData(const std::string& S) {
    return Run([&](TKMVTStructObj& o) { return o.DeleteData(S); });
}
std::string TKMVTStruct::GetFillGridValues(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.GetFillGridValues(xml, sxml); });
}
std::string TKMVTStruct::DoFillGridValues(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.DoFillGridValues(xml, sxml); });
}
std::string TKMVTStruct::GetFieldChoices(const std::string& s, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.GetFieldChoices(s, sxml); });
}
std::string TKMVTStruct::AddGridRowValues(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.AddGridRowValues(xml, sxml); });
}
std::string TKMVTStruct::DeleteGridRowValues(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.DeleteGridRowValues(xml, sxml); });
}
std::string TKMVTStruct::LoadDCCombos(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.LoadDCCombos(xml, sxml); });
}
std::string TKMVTStruct::SetAtachments(const std::string& S, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.SetAtachments(S, sxml); });
}
std::string TKMVTStruct::ViewAtachments(const std::string& S, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.ViewAtachments(S, sxml); });
}
std::string TKMVTStruct::RemoveAtachments(const std::string& S, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.RemoveAtachments(S, sxml); });
}
std::string TKMVTStruct::GetHistoryData(const std::string& S, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.GetHistoryData(S, sxml); });
}
std::string TKMVTStruct::GetSearchResult(const std::string& s, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.GetSearchResult(s, sxml); });
}
std::string TKMVTStruct::AutoGetSearchResult(const std::string& s, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.AutoGetSearchResult(s, sxml); });
}
std::string TKMVTStruct::AutoGetSearchResultNew(const std::string& s, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.AutoGetSearchResultNew(s, sxml); });
}
std::string TKMVTStruct::WorkFlowAction(const std::string& xml) {
    return Run([&](TKMVTStructObj& o) { return o.WorkFlowAction(xml); });
}
std::string TKMVTStruct::ViewComments(const std::string& xml) {
    return Run([&](TKMVTStructObj& o) { return o.ViewComments(xml); });
}
std::string TKMVTStruct::GetSearchVal(const std::string& s, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.GetSearchVal(s, sxml); });
}
std::string TKMVTStruct::GetRecordId(const std::string& xml) {
    return Run([&](TKMVTStructObj& o) { return o.GetRecordId(xml); });
}
std::string TKMVTStruct::DeleteRows(const std::string& S) {
    return Run([&](TKMVTStructObj& o) { return o.DeleteRows(S); });
}
std::string TKMVTStruct::RefreshGridDependents(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.RefreshGridDependents(xml, sxml); });
}
std::string TKMVTStruct::GetSubGridDropDown(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.GetSubGridDropDown(xml, sxml); });
}
std::string TKMVTStruct::RefreshDC(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.RefreshDC(xml, sxml); });
}
std::string TKMVTStruct::ExportData(const std::string& S) {
    return Run([&](TKMVTStructObj& o) { return o.ExportData(S); });
}
std::string TKMVTStruct::ImportData(const std::string& S) {
    return Run([&](TKMVTStructObj& o) { return o.ImportData(S); });
}
std::string TKMVTStruct::GetWFButtons(const std::string& xml) {
    return Run([&](TKMVTStructObj& o) { return o.GetWFButtons(xml); });
}
std::string TKMVTStruct::StartWFAction(const std::string& xml) {
    return Run([&](TKMVTStructObj& o) { return o.StartWFAction(xml); });
}
std::string TKMVTStruct::UnlockTstructsRecord(const std::string& xml) {
    return Run([&](TKMVTStructObj& o) { return o.UnlockTstructsRecord(xml); });
}
std::string TKMVTStruct::GetMultiSelectValues(const std::string& s, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.GetMultiSelectValues(s, sxml); });
}
std::string TKMVTStruct::GetQoMemLoadVars(const std::string& xml) {
    return Run([&](TKMVTStructObj& o) { return o.GetQoMemLoadVars(xml); });
}
std::string TKMVTStruct::FastDoFormLoad(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.FastDoFormLoad(xml, sxml); });
}
std::string TKMVTStruct::FastLoadData(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.FastLoadData(xml, sxml); });
}
std::string TKMVTStruct::FastGetDepentendFieldValues(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.FastGetDepentendFieldValues(xml, sxml); });
}
std::string TKMVTStruct::FastLoadDCCombos(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.FastLoadDCCombos(xml, sxml); });
}
std::string TKMVTStruct::FastDoFillGridValues(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.FastDoFillGridValues(xml, sxml); });
}
std::string TKMVTStruct::FastGetSearchResult(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.FastGetSearchResult(xml, sxml); });
}
std::string TKMVTStruct::FastFieldChoices(const std::string& xml, const std::string& sxml) {
    return Run([&](TKMVTStructObj& o) { return o.FastFieldChoices(xml, sxml); });
}

void RegisterKMVTStructClass(TInvokableRegistry& registry, const std::string& programFolder,
                             TConnectionPool* pool) {
    registry.RegisterInvokableClass(
        "KMVTStruct",
        TInvoker([programFolder, pool](const std::string& operation, const std::vector<std::string>& args,
                                       TCallTeardown& teardown) {
            for (const TKMVTStructOperation& op : KMVTStructOperations()) {
                if (operation != op.name) continue;
                TKMVTStruct facade(programFolder, pool, &teardown);
                return op.call(facade, args);
            }
            throw EInvokableNotFound("Operation " + operation + " is not part of KMVTStruct");
        }));
}
