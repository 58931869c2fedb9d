#pragma once
// The facade of the form service: each operation makes one service object, runs the operation of the same
// name on it with the arguments unchanged, frees it and answers its text. Nothing is kept between calls.
#include <functional>
#include <string>

#include "services/uKMVTStruct.h"

class TCallTeardown;
class TConnectionPool;
class TKMVTStructObj;
class TInvokableRegistry;

class TKMVTStruct final : public KMVTStruct {
public:
    // The program folder every call's session object resolves its files under (empty: the running
    // program's folder), and the connection pool its database session connects through (none: a
    // connection of its own).
    // With `teardown`, each call's service object and its database session go there once the answer is
    // made, instead of before the answer (not owned).
    explicit TKMVTStruct(std::string programFolder = std::string(), TConnectionPool* pool = nullptr,
                         TCallTeardown* teardown = nullptr)
        : programFolder_(std::move(programFolder)), pool_(pool), teardown_(teardown) {}
    std::string DoFormLoad(const std::string& xml, const std::string& sxml) override;
    std::string GetDepentendFieldValues(const std::string& xml, const std::string& sxml) override;
    std::string LoadData(const std::string& s, const std::string& sxml) override;
    std::string LoadDataFromHTML(const std::string& s, const std::string& sxml) override;
    std::string SaveData(const std::string& xml, const std::string& sxml) override;
    std::string DeleteData(const std::string& S) override;
    std::string GetFillGridValues(const std::string& xml, const std::string& sxml) override;
    std::string DoFillGridValues(const std::string& xml, const std::string& sxml) override;
    std::string GetFieldChoices(const std::string& s, const std::string& sxml) override;
    std::string AddGridRowValues(const std::string& xml, const std::string& sxml) override;
    std::string DeleteGridRowValues(const std::string& xml, const std::string& sxml) override;
    std::string LoadDCCombos(const std::string& xml, const std::string& sxml) override;
    std::string SetAtachments(const std::string& S, const std::string& sxml) override;
    std::string ViewAtachments(const std::string& S, const std::string& sxml) override;
    std::string RemoveAtachments(const std::string& S, const std::string& sxml) override;
    std::string GetHistoryData(const std::string& S, const std::string& sxml) override;
    std::string GetSearchResult(const std::string& s, const std::string& sxml) override;
    std::string AutoGetSearchResult(const std::string& s, const std::string& sxml) override;
    std::string AutoGetSearchResultNew(const std::string& s, const std::string& sxml) override;
    std::string WorkFlowAction(const std::string& xml) override;
    std::string ViewComments(const std::string& xml) override;
    std::string GetSearchVal(const std::string& s, const std::string& sxml) override;
    std::string GetRecordId(const std::string& xml) override;
    std::string DeleteRows(const std::string& S) override;
    std::string RefreshGridDependents(const std::string& xml, const std::string& sxml) override;
    std::string GetSubGridDropDown(const std::string& xml, const std::string& sxml) override;
    std::string RefreshDC(const std::string& xml, const std::string& sxml) override;
    std::string ExportData(const std::string& S) override;
    std::string ImportData(const std::string& S) override;
    std::string GetWFButtons(const std::string& xml) override;
    std::string StartWFAction(const std::string& xml) override;
    std::string UnlockTstructsRecord(const std::string& xml) override;
    std::string GetMultiSelectValues(const std::string& s, const std::string& sxml) override;
    std::string GetQoMemLoadVars(const std::string& xml) override;
    std::string FastDoFormLoad(const std::string& xml, const std::string& sxml) override;
    std::string FastLoadData(const std::string& xml, const std::string& sxml) override;
    std::string FastGetDepentendFieldValues(const std::string& xml, const std::string& sxml) override;
    std::string FastLoadDCCombos(const std::string& xml, const std::string& sxml) override;
    std::string FastDoFillGridValues(const std::string& xml, const std::string& sxml) override;
    std::string FastGetSearchResult(const std::string& xml, const std::string& sxml) override;
    std::string FastFieldChoices(const std::string& xml, const std::string& sxml) override;

private:
    std::string Run(const std::function<std::string(TKMVTStructObj&)>& op) const;
    std::string programFolder_;
    TConnectionPool* pool_;
    TCallTeardown* teardown_;
};

// Registers the facade as the class of KMVTStruct: each call makes a fresh facade for `programFolder` and
// `pool`, with the call's teardown.
void RegisterKMVTStructClass(TInvokableRegistry& registry, const std::string& programFolder,
                             TConnectionPool* pool = nullptr);
