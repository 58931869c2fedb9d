#pragma once
// The invokable interface of the form service: 41 operations that take texts and answer one text. The
// facade (uKMVT) implements it; the registry reaches it through the operation table below.
#include <functional>
#include <string>
#include <vector>

class TInvokableRegistry;

class KMVTStruct {
public:
    virtual ~KMVTStruct() = default;
    virtual std::string DoFormLoad(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string GetDepentendFieldValues(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string LoadData(const std::string& s, const std::string& sxml) = 0;
    virtual std::string LoadDataFromHTML(const std::string& s, const std::string& sxml) = 0;
    virtual std::string SaveData(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string DeleteData(const std::string& S) = 0;
    virtual std::string GetFillGridValues(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string DoFillGridValues(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string GetFieldChoices(const std::string& s, const std::string& sxml) = 0;
    virtual std::string AddGridRowValues(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string DeleteGridRowValues(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string LoadDCCombos(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string SetAtachments(const std::string& S, const std::string& sxml) = 0;
    virtual std::string ViewAtachments(const std::string& S, const std::string& sxml) = 0;
    virtual std::string RemoveAtachments(const std::string& S, const std::string& sxml) = 0;
    virtual std::string GetHistoryData(const std::string& S, const std::string& sxml) = 0;
    virtual std::string GetSearchResult(const std::string& s, const std::string& sxml) = 0;
    virtual std::string AutoGetSearchResult(const std::string& s, const std::string& sxml) = 0;
    virtual std::string AutoGetSearchResultNew(const std::string& s, const std::string& sxml) = 0;
    virtual std::string WorkFlowAction(const std::string& xml) = 0;
    virtual std::string ViewComments(const std::string& xml) = 0;
    virtual std::string GetSearchVal(const std::string& s, const std::string& sxml) = 0;
    virtual std::string GetRecordId(const std::string& xml) = 0;
    virtual std::string DeleteRows(const std::string& S) = 0;
    virtual std::string RefreshGridDependents(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string GetSubGridDropDown(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string RefreshDC(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string ExportData(const std::string& S) = 0;
    virtual std::string ImportData(const std::string& S) = 0;
    virtual std::string GetWFButtons(const std::string& xml) = 0;
    virtual std::string StartWFAction(const std::string& xml) = 0;
    virtual std::string UnlockTstructsRecord(const std::string& xml) = 0;
    virtual std::string GetMultiSelectValues(const std::string& s, const std::string& sxml) = 0;
    virtual std::string GetQoMemLoadVars(const std::string& xml) = 0;
    virtual std::string FastDoFormLoad(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string FastLoadData(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string FastGetDepentendFieldValues(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string FastLoadDCCombos(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string FastDoFillGridValues(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string FastGetSearchResult(const std::string& xml, const std::string& sxml) = 0;
    virtual std::string FastFieldChoices(const std::string& xml, const std::string& sxml) = 0;
};

// One operation of the interface: its name, its parameter names in order, whether its result is a wide
// text, and the call of it on an implementation with the arguments in parameter order.
struct TKMVTStructOperation {
    const char* name;
    std::vector<const char*> params;
    bool wide;
    std::function<std::string(KMVTStruct&, const std::vector<std::string>&)> call;
};

// The operations in the order of the interface.
const std::vector<TKMVTStructOperation>& KMVTStructOperations();

// Registers the interface KMVTStruct (empty namespace: the host chooses it).
void RegisterKMVTStructInterface(TInvokableRegistry& registry);
