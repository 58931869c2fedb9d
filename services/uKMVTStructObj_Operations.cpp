// The operation table of the form service and the operations not yet built: each one runs the frame's
// checks and session validation, then answers that it is not available.
#include "platform/Exception.h"
#include "services/uKMVTStructObj.h"

const std::vector<TOperationSpec>& TKMVTStructObj::Operations() {
    // name, label, XML answer, trailer in front, carries the key, openConnect, starts "done", reads
    // scriptpath, required items (name, message, element, element needs children)
    static const std::vector<TOperationSpec> table = {
        {"DoFormLoad",
         "Form Load",
         false,
         true,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in DoFormLoad", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice DoFormLoad", false, false},
          {"recordid", "recordid tag not specified in call to webservice DoFormLoad", false, false},
          {"transid", "transid tag not specified in call to webservice DoFormLoad", false, false}}},
        {"GetDepentendFieldValues",
         "Get Dependents",
         false,
         true,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetDepentendFieldValues", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice GetDepentendFieldValues", false, false},
          {"recordid", "recordid tag not specified in call to webservice GetDepentendFieldValues", false,
           false},
          {"transid", "transid tag not specified in call to webservice GetDepentendFieldValues", false,
           false},
          {"field", "field tag not specified in call to webservice GetDepentendFieldValues", false, false}}},
        {"LoadData",
         "Load Data",
         false,
         true,
         true,
         false,
         true,
         true,
         {{"sessionid", "Sessionid not specified in LoadData", false, false},
          {"qopapp", "qopapp tag not specified in to loaddata webservice", false, false},
          {"transid", "transid tag not specified in parameter", false, false},
          {"recordid", "recordid attribute not specified", false, false}}},
        {"LoadDataFromHTML",
         "Load Data From HTML",
         false,
         false,
         true,
         false,
         true,
         true,
         {{"sessionid", "Sessionid not specified in LoadDataFromHTML", false, false},
          {"qopapp", "qopapp tag not specified in to LoadDataFromHTML webservice", false, false},
          {"transid", "transid tag not specified in parameter", false, false},
          {"recordid", "recordid attribute not specified", false, false}}},
        {"SaveData",
         "Saving data",
         false,
         true,
         true,
         true,
         false,
         true,
         {{"qopapp", "qopapp tag not specified in call to webservice savedata", false, false},
          {"data", "data tag not specified in call to webservice savedata", true, false}}},
        {"DeleteData",
         "Deleting data",
         false,
         true,
         true,
         true,
         true,
         true,
         {{"sessionid", "Sessionid not specified in DeleteData", false, false},
          {"qopapp", "qopapp tag not specified in call to DeleteData Webservice", false, false},
          {"transid", "transid tag not specified in call to DeleteData webservice", false, false},
          {"recordid", "recordid tag not specified in call to DeleteData webservice", false, false}}},
        {"GetFillGridValues",
         "Get Fillgrid Values",
         true,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetFillGridValues", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice GetFillGridValues", false, false},
          {"transid", "transid tag not specified in call to webservice GetFillGridValues", false, false},
          {"frameno", "Target DC tag not specified in call to webservice GetFillGridValues", false, false}}},
        {"DoFillGridValues",
         "Do FillGrid",
         false,
         true,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in DoFillGridValues", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice DoFillGridValues", false, false},
          {"transid", "transid tag not specified in call to webservice DoFillGridValues", false, false},
          {"frameno", "Target DC tag not specified in call to webservice DoFillGridValues", false, false}}},
        {"GetFieldChoices",
         "Get Field Choices",
         true,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetFieldChoices", false, false},
          {"qopapp", "qopapp tag not specified in call to GetFieldChoices WebService", false, false},
          {"transid", "transid tag not specified in call to GetFieldChoices WebService", false, false},
          {"field", "field tag not specified in call to GetFieldChoices WebService", false, false},
          {"sqlfield", "field tag not specified in call to GetFieldChoices WebService", false, false},
          {"value", "value tag not specified in call to GetFieldChoices WebService", false, false}}},
        {"AddGridRowValues",
         "Add Grid Row Values",
         false,
         false,
         true,
         false,
         false,
         false,
         {{"sessionid", "Sessionid not specified in AddGridRowValues", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice AddGridRowValues", false, false},
          {"recordid", "recordid tag not specified in call to webservice AddGridRowValues", false, false},
          {"transid", "transid tag not specified in call to webservice AddGridRowValues", false, false}}},
        {"DeleteGridRowValues",
         "Delete GridRow Values",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in DeleteGridRowValues", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice DeleteGridRowValues", false, false},
          {"recordid", "recordid tag not specified in call to webservice DeleteGridRowValues", false, false},
          {"transid", "transid tag not specified in call to webservice DeleteGridRowValues", false, false}}},
        {"LoadDCCombos",
         "Load DC Combo",
         false,
         true,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in LoadDCCombos", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice LoadDCCombos", false, false},
          {"transid", "transid tag not specified in call to webservice LoadDCCombos", false, false},
          {"dcname", "dcname tag not specified in call to webservice LoadDCCombos", false, false}}},
        {"SetAtachments",
         "Set attachments",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in SetAtachments", false, false},
          {"qopapp", "qopapp tag not specified in call to SetAttachments Webservice", false, false},
          {"transid", "transid tag not specified in call to SetAttachments webservice", false, false},
          {"recordid", "recordid tag not specified in call to SetAttachments webservice", false, false},
          {"filename", "filename tag not specified in call to SetAttachments webservice", false, false}}},
        {"ViewAtachments",
         "View attachments",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in ViewAtachments", false, false},
          {"qopapp", "qopapp tag not specified in call to ViewAttachments Webservice", false, false},
          {"transid", "transid tag not specified in call to ViewAttachments webservice", false, false},
          {"recordid", "recordid tag not specified in call to ViewAttachments webservice", false, false},
          {"filename", "filename tag not specified in call to ViewAttachments webservice", false, false}}},
        {"RemoveAtachments",
         "Remove Attachments",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in RemoveAtachments", false, false},
          {"qopapp", "qopapp tag not specified in call to RemoveAtachments Webservice", false, false},
          {"transid", "transid tag not specified in call to RemoveAtachments webservice", false, false},
          {"recordid", "recordid tag not specified in call to RemoveAtachments webservice", false, false},
          {"filename", "filename tag not specified in call to RemoveAtachments webservice", false, false}}},
        {"GetHistoryData",
         "Get History data",
         true,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetHistoryData", false, false},
          {"qopapp", "qopapp tag not specified in to GetHistoryData webservice", false, false},
          {"transid", "transid tag not specified in parameter", false, false},
          {"recordid", "recordid attribute not specified", false, false}}},
        {"GetSearchResult",
         "GetSearchResult",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetSearchResult", false, false},
          {"qopapp", "qopapp tag not specified in call to GetSearchResult WebService", false, false},
          {"transid", "transid tag not specified in call to GetSearchResult WebService", false, false},
          {"field", "field tag not specified in call to GetSearchResult WebService", false, false},
          {"sqlfield", "field tag not specified in call to GetSearchResult WebService", false, false},
          {"value", "value tag not specified in call to GetSearchResult WebService", false, false}},
         true},
        {"AutoGetSearchResult",
         "AutoGetSearchResult",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in AutoGetSearchResult", false, false},
          {"qopapp", "qopapp tag not specified in call to AutoGetSearchResult WebService", false, false},
          {"transid", "transid tag not specified in call to AutoGetSearchResult WebService", false, false},
          {"field", "field tag not specified in call to AutoGetSearchResult WebService", false, false},
          {"sqlfield", "field tag not specified in call to AutoGetSearchResult WebService", false, false},
          {"value", "value tag not specified in call to AutoGetSearchResult WebService", false, false}},
         true},
        {"AutoGetSearchResultNew",
         "AutoGetSearchResult",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in AutoGetSearchResult", false, false},
          {"qopapp", "qopapp tag not specified in call to AutoGetSearchResult WebService", false, false},
          {"transid", "transid tag not specified in call to AutoGetSearchResult WebService", false, false},
          {"field", "field tag not specified in call to AutoGetSearchResult WebService", false, false},
          {"sqlfield", "field tag not specified in call to AutoGetSearchResult WebService", false, false},
          {"value", "value tag not specified in call to AutoGetSearchResult WebService", false, false}},
         true},
        {"WorkFlowAction",
         "Workflow Action",
         true,
         false,
         false,
         true,
         false,
         true,
         {{"sessionid", "Sessionid not specified in CallWorkFlowAction", false, false},
          {"qopapp", "qopapp tag not specified in parameter", false, false},
          {"transid", "transid tag not specified in parameter", false, false},
          {"recordid", "recordid attribute not specified", false, false},
          {"actname", "WorkFlow Action attribute not specified", false, false},
          {"lno", "LevelNo. attribute not specified", false, false},
          {"elno", "EnblLevelNo. attribute not specified", false, false}}},
        {"ViewComments",
         "ViewComments",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in ViewComments", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice ViewComments", false, false}}},
        {"GetSearchVal",
         "Get Search Value",
         true,
         false,
         true,
         false,
         true,
         true,
         {{"sessionid", "Sessionid not specified in GetSearchVal", false, false},
          {"qopapp", "qopapp tag not specified in call to GetSearchVal WebService", false, false},
          {"transid", "transid tag not specified in call to GetSearchVal WebService", false, false}}},
        {"GetRecordId",
         "Get transaction record id",
         true,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetRecordId", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice GetRecordid", false, false},
          {"transid", "transid tag not specified in call to webservice GetRecordid", false, false},
          {"values", "Value node not specified in call to webservice GetRecordid", true, true}}},
        {"DeleteRows",
         "Delete rows",
         false,
         false,
         true,
         true,
         false,
         true,
         {{"sessionid", "Sessionid not specified in DeleteRows", false, false},
          {"qopapp", "qopapp tag not specified in call to DeleteRows", false, false},
          {"sname", "Structure Name tag not specified in call to DeleteRows", false, false},
          {"varlist", "Varlist node not specified in call to DeleteRows", true, false}}},
        {"RefreshGridDependents",
         "Refresh Grid Dependents",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in RefreshGridDependents", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice RefreshGridDependents", false, false},
          {"transid", "transid tag not specified in call to webservice RefreshGridDependents", false, false},
          {"dcname", "dcname tag not specified in call to webservice RefreshGridDependents", false, false}}},
        {"GetSubGridDropDown",
         "Load DC Combo",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetSubGridDropDown", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice GetSubGridDropDown", false, false},
          {"transid", "transid tag not specified in call to webservice GetSubGridDropDown", false, false},
          {"dcname", "dcname tag not specified in call to webservice GetSubGridDropDown", false, false}}},
        {"RefreshDC",
         "Load DC",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in RefreshDC", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice RefreshDC", false, false},
          {"transid", "transid tag not specified in call to webservice RefreshDC", false, false},
          {"dcname", "dcname tag not specified in call to webservice RefreshDC", false, false}}},
        {"ExportData",
         "ExportData",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in ExportData", false, false},
          {"qopapp", "qopapp tag not specified in call to ExportData Webservice", false, false},
          {"transid", "transid tag not specified in call to ExportData webservice", false, false},
          {"type", "type tag not specified in call to ExportData webservice", false, false}}},
        {"ImportData",
         "ImportData",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in ImportData", false, false},
          {"qopapp", "qopapp tag not specified in call to ImportData Webservice", false, false},
          {"transid", "transid tag not specified in call to ImportData webservice", false, false},
          {"type", "type tag not specified in call to ImportData webservice", false, false}}},
        {"GetWFButtons",
         "GetWFButtons",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetWFButtons", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice GetWFButtons", false, false}}},
        {"StartWFAction",
         "StartWFAction",
         false,
         false,
         false,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in StartWFAction", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice StartWFAction", false, false}}},
        {"UnlockTstructsRecord",
         "UnlockTstructsRecord",
         false,
         false,
         false,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in UnlockTstructsRecord", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice UnlockTstructsRecord", false, false}}},
        {"GetMultiSelectValues",
         "GetMultiSelectValues",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetMultiSelectValues", false, false},
          {"qopapp", "qopapp tag not specified in call to GetMultiSelectValues WebService", false, false},
          {"transid", "transid tag not specified in call to GetMultiSelectValues WebService", false, false},
          {"field", "field tag not specified in call to GetMultiSelectValues WebService", false, false},
          {"sqlfield", "field tag not specified in call to GetMultiSelectValues WebService", false, false},
          {"value", "value tag not specified in call to GetMultiSelectValues WebService", false, false}},
         true},
        {"GetQoMemLoadVars",
         "GetQoMemLoadVars",
         false,
         false,
         true,
         false,
         false,
         true,
         {{"sessionid", "Sessionid not specified in GetQoMemLoadVars", false, false},
          {"qopapp", "qopapp tag not specified in call to webservice GetQoMemLoadVars", false, false},
          {"transid", "transid not specified in call to webservice GetQoMemLoadVars", false, false}}},
    };
    static const std::vector<TOperationSpec> all = [] {
        std::vector<TOperationSpec> v = table;
        // The quick-data twins check and answer exactly as their ordinary operations.
        const std::pair<const char*, const char*> fast[] = {
            {"FastDoFormLoad", "DoFormLoad"},
            {"FastLoadData", "LoadData"},
            {"FastGetDepentendFieldValues", "GetDepentendFieldValues"},
            {"FastLoadDCCombos", "LoadDCCombos"},
            {"FastDoFillGridValues", "DoFillGridValues"},
            {"FastGetSearchResult", "GetSearchResult"},
            {"FastFieldChoices", "GetFieldChoices"}};
        for (const auto& [name, base] : fast) {
            for (const TOperationSpec& op : table) {
                if (std::string_view(op.name) != base) continue;
                TOperationSpec twin = op;
                twin.name = name;
                v.push_back(twin);
            }
        }
        return v;
    }();
    return all;
}

const TOperationSpec* TKMVTStructObj::FindOperation(std::string_view name) {
    for (const TOperationSpec& op : Operations())
        if (name == op.name) return &op;
    return nullptr;
}

std::string TKMVTStructObj::LoadDCCombos(const std::string& xml, const std::string&) {
    return StandIn("LoadDCCombos", xml);
}
std::string TKMVTStructObj::SetAtachments(const std::string& S, const std::string&) {
    return StandIn("SetAtachments", S);
}
std::string TKMVTStructObj::ViewAtachments(const std::string& S, const std::string&) {
    return StandIn("ViewAtachments", S);
}
std::string TKMVTStructObj::RemoveAtachments(const std::string& S, const std::string&) {
    return StandIn("RemoveAtachments", S);
}
std::string TKMVTStructObj::GetHistoryData(const std::string& S, const std::string&) {
    return StandIn("GetHistoryData", S);
}
std::string TKMVTStructObj::WorkFlowAction(const std::string& xml) {
    return StandIn("WorkFlowAction", xml);
}
std::string TKMVTStructObj::ViewComments(const std::string& xml) {
    return StandIn("ViewComments", xml);
}
std::string TKMVTStructObj::ExportData(const std::string& S) {
    return StandIn("ExportData", S);
}
std::string TKMVTStructObj::ImportData(const std::string& S) {
    return StandIn("ImportData", S);
}
std::string TKMVTStructObj::GetWFButtons(const std::string& xml) {
    return StandIn("GetWFButtons", xml);
}
std::string TKMVTStructObj::StartWFAction(const std::string& xml) {
    return StandIn("StartWFAction", xml);
}
std::string TKMVTStructObj::UnlockTstructsRecord(const std::string& xml) {
    return StandIn("UnlockTstructsRecord", xml);
}
std::string TKMVTStructObj::GetQoMemLoadVars(const std::string& xml) {
    return StandIn("GetQoMemLoadVars", xml);
}

std::string TKMVTStructObj::FastDoFormLoad(const std::string& xml, const std::string& sxml) {
    FastDataFlag = true;
    return DoFormLoad(xml, sxml);
}

std::string TKMVTStructObj::FastLoadData(const std::string& xml, const std::string& sxml) {
    FastDataFlag = true;
    return LoadData(xml, sxml);
}

std::string TKMVTStructObj::FastGetDepentendFieldValues(const std::string& xml, const std::string& sxml) {
    FastDataFlag = true;
    return GetDepentendFieldValues(xml, sxml);
}

std::string TKMVTStructObj::FastLoadDCCombos(const std::string& xml, const std::string& sxml) {
    FastDataFlag = true;
    return LoadDCCombos(xml, sxml);
}

std::string TKMVTStructObj::FastDoFillGridValues(const std::string& xml, const std::string& sxml) {
    FastDataFlag = true;
    return DoFillGridValues(xml, sxml);
}

std::string TKMVTStructObj::FastGetSearchResult(const std::string& xml, const std::string& sxml) {
    FastDataFlag = true;
    return GetSearchResult(xml, sxml);
}

std::string TKMVTStructObj::FastFieldChoices(const std::string& xml, const std::string& sxml) {
    FastDataFlag = true;
    return GetFieldChoices(xml, sxml);
}
