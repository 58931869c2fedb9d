// The operation table of the form service, and the quick-data twins of seven operations.
#include "services/uKMVTStructObj.h"

#include "platform/Exception.h"

const std::vector<TOperationSpec>& TKMVTStructObj::Operations() {
    // Each entry names what differs from TOperationSpec's defaults (uKMVTStructObj.h); the required items
    // are checked in their order, a child element's by name with .element set.
    static const std::vector<TOperationSpec> table = {
        {.name = "DoFormLoad",
         .label = "Form Load",
         .keepsTrailer = true,
         .required = {{"sessionid", "Sessionid not specified in DoFormLoad"},
                      {"qopapp", "qopapp tag not specified in call to webservice DoFormLoad"},
                      {"recordid", "recordid tag not specified in call to webservice DoFormLoad"},
                      {"transid", "transid tag not specified in call to webservice DoFormLoad"}}},
        {.name = "GetDepentendFieldValues",
         .label = "Get Dependents",
         .keepsTrailer = true,
         .required = {{"sessionid", "Sessionid not specified in GetDepentendFieldValues"},
                      {"qopapp", "qopapp tag not specified in call to webservice GetDepentendFieldValues"},
                      {"recordid",
                       "recordid tag not specified in call to webservice GetDepentendFieldValues"},
                      {"transid", "transid tag not specified in call to webservice GetDepentendFieldValues"},
                      {"field", "field tag not specified in call to webservice GetDepentendFieldValues"}}},
        {.name = "LoadData",
         .label = "Load Data",
         .keepsTrailer = true,
         .startsDone = true,
         .required = {{"sessionid", "Sessionid not specified in LoadData"},
                      {"qopapp", "qopapp tag not specified in to loaddata webservice"},
                      {"transid", "transid tag not specified in parameter"},
                      {"recordid", "recordid attribute not specified"}}},
        {.name = "LoadDataFromHTML",
         .label = "Load Data From HTML",
         .startsDone = true,
         .required = {{"sessionid", "Sessionid not specified in LoadDataFromHTML"},
                      {"qopapp", "qopapp tag not specified in to LoadDataFromHTML webservice"},
                      {"transid", "transid tag not specified in parameter"},
                      {"recordid", "recordid attribute not specified"}}},
        {.name = "SaveData",
         .label = "Saving data",
         .keepsTrailer = true,
         .openConnect = true,
         .required = {{"qopapp", "qopapp tag not specified in call to webservice savedata"},
                      {.name = "data",
                       .message = "data tag not specified in call to webservice savedata",
                       .element = true}}},
        {.name = "DeleteData",
         .label = "Deleting data",
         .keepsTrailer = true,
         .openConnect = true,
         .startsDone = true,
         .required = {{"sessionid", "Sessionid not specified in DeleteData"},
                      {"qopapp", "qopapp tag not specified in call to DeleteData Webservice"},
                      {"transid", "transid tag not specified in call to DeleteData webservice"},
                      {"recordid", "recordid tag not specified in call to DeleteData webservice"}}},
        {.name = "GetFillGridValues",
         .label = "Get Fillgrid Values",
         .xmlAnswer = true,
         .required = {{"sessionid", "Sessionid not specified in GetFillGridValues"},
                      {"qopapp", "qopapp tag not specified in call to webservice GetFillGridValues"},
                      {"transid", "transid tag not specified in call to webservice GetFillGridValues"},
                      {"frameno", "Target DC tag not specified in call to webservice GetFillGridValues"}}},
        {.name = "DoFillGridValues",
         .label = "Do FillGrid",
         .keepsTrailer = true,
         .required = {{"sessionid", "Sessionid not specified in DoFillGridValues"},
                      {"qopapp", "qopapp tag not specified in call to webservice DoFillGridValues"},
                      {"transid", "transid tag not specified in call to webservice DoFillGridValues"},
                      {"frameno", "Target DC tag not specified in call to webservice DoFillGridValues"}}},
        {.name = "GetFieldChoices",
         .label = "Get Field Choices",
         .xmlAnswer = true,
         .required = {{"sessionid", "Sessionid not specified in GetFieldChoices"},
                      {"qopapp", "qopapp tag not specified in call to GetFieldChoices WebService"},
                      {"transid", "transid tag not specified in call to GetFieldChoices WebService"},
                      {"field", "field tag not specified in call to GetFieldChoices WebService"},
                      {"sqlfield", "field tag not specified in call to GetFieldChoices WebService"},
                      {"value", "value tag not specified in call to GetFieldChoices WebService"}}},
        {.name = "AddGridRowValues",
         .label = "Add Grid Row Values",
         .readsScriptPath = false,
         .required = {{"sessionid", "Sessionid not specified in AddGridRowValues"},
                      {"qopapp", "qopapp tag not specified in call to webservice AddGridRowValues"},
                      {"recordid", "recordid tag not specified in call to webservice AddGridRowValues"},
                      {"transid", "transid tag not specified in call to webservice AddGridRowValues"}}},
        {.name = "DeleteGridRowValues",
         .label = "Delete GridRow Values",
         .required = {{"sessionid", "Sessionid not specified in DeleteGridRowValues"},
                      {"qopapp", "qopapp tag not specified in call to webservice DeleteGridRowValues"},
                      {"recordid", "recordid tag not specified in call to webservice DeleteGridRowValues"},
                      {"transid", "transid tag not specified in call to webservice DeleteGridRowValues"}}},
        {.name = "LoadDCCombos",
         .label = "Load DC Combo",
         .keepsTrailer = true,
         .required = {{"sessionid", "Sessionid not specified in LoadDCCombos"},
                      {"qopapp", "qopapp tag not specified in call to webservice LoadDCCombos"},
                      {"transid", "transid tag not specified in call to webservice LoadDCCombos"},
                      {"dcname", "dcname tag not specified in call to webservice LoadDCCombos"}}},
        {.name = "SetAtachments",
         .label = "Set attachments",
         .required = {{"sessionid", "Sessionid not specified in SetAtachments"},
                      {"qopapp", "qopapp tag not specified in call to SetAttachments Webservice"},
                      {"transid", "transid tag not specified in call to SetAttachments webservice"},
                      {"recordid", "recordid tag not specified in call to SetAttachments webservice"},
                      {"filename", "filename tag not specified in call to SetAttachments webservice"}}},
        {.name = "ViewAtachments",
         .label = "View attachments",
         .required = {{"sessionid", "Sessionid not specified in ViewAtachments"},
                      {"qopapp", "qopapp tag not specified in call to ViewAttachments Webservice"},
                      {"transid", "transid tag not specified in call to ViewAttachments webservice"},
                      {"recordid", "recordid tag not specified in call to ViewAttachments webservice"},
                      {"filename", "filename tag not specified in call to ViewAttachments webservice"}}},
        {.name = "RemoveAtachments",
         .label = "Remove Attachments",
         .required = {{"sessionid", "Sessionid not specified in RemoveAtachments"},
                      {"qopapp", "qopapp tag not specified in call to RemoveAtachments Webservice"},
                      {"transid", "transid tag not specified in call to RemoveAtachments webservice"},
                      {"recordid", "recordid tag not specified in call to RemoveAtachments webservice"},
                      {"filename", "filename tag not specified in call to RemoveAtachments webservice"}}},
        {.name = "GetHistoryData",
         .label = "Get History data",
         .xmlAnswer = true,
         .required = {{"sessionid", "Sessionid not specified in GetHistoryData"},
                      {"qopapp", "qopapp tag not specified in to GetHistoryData webservice"},
                      {"transid", "transid tag not specified in parameter"},
                      {"recordid", "recordid attribute not specified"}}},
        {.name = "GetSearchResult",
         .label = "GetSearchResult",
         .required = {{"sessionid", "Sessionid not specified in GetSearchResult"},
                      {"qopapp", "qopapp tag not specified in call to GetSearchResult WebService"},
                      {"transid", "transid tag not specified in call to GetSearchResult WebService"},
                      {"field", "field tag not specified in call to GetSearchResult WebService"},
                      {"sqlfield", "field tag not specified in call to GetSearchResult WebService"},
                      {"value", "value tag not specified in call to GetSearchResult WebService"}},
         .searchRules = true},
        {.name = "AutoGetSearchResult",
         .label = "AutoGetSearchResult",
         .required = {{"sessionid", "Sessionid not specified in AutoGetSearchResult"},
                      {"qopapp", "qopapp tag not specified in call to AutoGetSearchResult WebService"},
                      {"transid", "transid tag not specified in call to AutoGetSearchResult WebService"},
                      {"field", "field tag not specified in call to AutoGetSearchResult WebService"},
                      {"sqlfield", "field tag not specified in call to AutoGetSearchResult WebService"},
                      {"value", "value tag not specified in call to AutoGetSearchResult WebService"}},
         .searchRules = true},
        {.name = "AutoGetSearchResultNew",
         .label = "AutoGetSearchResult",
         .required = {{"sessionid", "Sessionid not specified in AutoGetSearchResult"},
                      {"qopapp", "qopapp tag not specified in call to AutoGetSearchResult WebService"},
                      {"transid", "transid tag not specified in call to AutoGetSearchResult WebService"},
                      {"field", "field tag not specified in call to AutoGetSearchResult WebService"},
                      {"sqlfield", "field tag not specified in call to AutoGetSearchResult WebService"},
                      {"value", "value tag not specified in call to AutoGetSearchResult WebService"}},
         .searchRules = true},
        {.name = "WorkFlowAction",
         .label = "Workflow Action",
         .xmlAnswer = true,
         .carriesKey = false,
         .openConnect = true,
         .required = {{"sessionid", "Sessionid not specified in CallWorkFlowAction"},
                      {"qopapp", "qopapp tag not specified in parameter"},
                      {"transid", "transid tag not specified in parameter"},
                      {"recordid", "recordid attribute not specified"},
                      {"actname", "WorkFlow Action attribute not specified"},
                      {"lno", "LevelNo. attribute not specified"},
                      {"elno", "EnblLevelNo. attribute not specified"}}},
        {.name = "ViewComments",
         .label = "View Comments",
         .xmlAnswer = true,
         .required = {{"sessionid", "Sessionid not specified in LoadNotification"},
                      {"qopapp", "qopapp tag not specified in parameter"},
                      {"transid", "transid tag not specified in parameter"},
                      {"recordid", "recordid attribute not specified"}}},
        {.name = "GetSearchVal",
         .label = "Get Search Value",
         .xmlAnswer = true,
         .startsDone = true,
         .required = {{"sessionid", "Sessionid not specified in GetSearchVal"},
                      {"qopapp", "qopapp tag not specified in call to GetSearchVal WebService"},
                      {"transid", "transid tag not specified in call to GetSearchVal WebService"}}},
        {.name = "GetRecordId",
         .label = "Get transaction record id",
         .xmlAnswer = true,
         .required = {{"sessionid", "Sessionid not specified in GetRecordId"},
                      {"qopapp", "qopapp tag not specified in call to webservice GetRecordid"},
                      {"transid", "transid tag not specified in call to webservice GetRecordid"},
                      {.name = "values",
                       .message = "Value node not specified in call to webservice GetRecordid",
                       .element = true,
                       .needsChildren = true}}},
        {.name = "DeleteRows",
         .label = "Delete rows",
         .openConnect = true,
         .required = {{"sessionid", "Sessionid not specified in DeleteRows"},
                      {"qopapp", "qopapp tag not specified in call to DeleteRows"},
                      {"sname", "Structure Name tag not specified in call to DeleteRows"},
                      {.name = "varlist",
                       .message = "Varlist node not specified in call to DeleteRows",
                       .element = true}}},
        {.name = "RefreshGridDependents",
         .label = "Refresh Grid Dependents",
         .required = {{"sessionid", "Sessionid not specified in RefreshGridDependents"},
                      {"qopapp", "qopapp tag not specified in call to webservice RefreshGridDependents"},
                      {"transid", "transid tag not specified in call to webservice RefreshGridDependents"},
                      {"dcname", "dcname tag not specified in call to webservice RefreshGridDependents"}}},
        {.name = "GetSubGridDropDown",
         .label = "Load DC Combo",
         .required = {{"sessionid", "Sessionid not specified in GetSubGridDropDown"},
                      {"qopapp", "qopapp tag not specified in call to webservice GetSubGridDropDown"},
                      {"transid", "transid tag not specified in call to webservice GetSubGridDropDown"},
                      {"dcname", "dcname tag not specified in call to webservice GetSubGridDropDown"}}},
        {.name = "RefreshDC",
         .label = "Load DC",
         .required = {{"sessionid", "Sessionid not specified in RefreshDC"},
                      {"qopapp", "qopapp tag not specified in call to webservice RefreshDC"},
                      {"transid", "transid tag not specified in call to webservice RefreshDC"},
                      {"dcname", "dcname tag not specified in call to webservice RefreshDC"}}},
        {.name = "ExportData",
         .label = "ExportData",
         .required = {{"sessionid", "Sessionid not specified in ExportData"},
                      {"qopapp", "qopapp tag not specified in call to ExportData Webservice"},
                      {"transid", "transid tag not specified in call to ExportData webservice"},
                      {"type", "type tag not specified in call to ExportData webservice"}}},
        {.name = "ImportData",
         .label = "ImportData",
         .required = {{"sessionid", "Sessionid not specified in ImportData"},
                      {"qopapp", "qopapp tag not specified in call to ImportData Webservice"},
                      {"transid", "transid tag not specified in call to ImportData webservice"},
                      {"type", "type tag not specified in call to ImportData webservice"}}},
        {.name = "GetWFButtons",
         .label = "Get Workflow Buttons",
         .openConnect = true,
         .required = {{"sessionid", "Sessionid not specified in CallWorkFlowAction"},
                      {"qopapp", "qopapp tag not specified in parameter"},
                      {"transid", "transid tag not specified in parameter"},
                      {"recordid", "recordid attribute not specified"}}},
        {.name = "StartWFAction",
         .label = "Workflow Action",
         .carriesKey = false,
         .openConnect = true,
         .required = {{"sessionid", "Sessionid not specified in CallWorkFlowAction"},
                      {"qopapp", "qopapp tag not specified in parameter"},
                      {"transid", "transid tag not specified in parameter"},
                      {"recordid", "recordid attribute not specified"}}},
        {.name = "UnlockTstructsRecord",
         .label = "Unlock Tstructs Records",
         .carriesKey = false,
         .openConnect = true,
         .required = {{"sessionid", "Sessionid not specified in UnlockTstructsRecord"},
                      {"qopapp", "qopapp tag not specified in parameter"},
                      {"transid", "transid tag not specified in parameter"},
                      {"recordid", "recordid attribute not specified"}}},
        {.name = "GetMultiSelectValues",
         .label = "GetMultiSelectValues",
         .required = {{"sessionid", "Sessionid not specified in GetMultiSelectValues"},
                      {"qopapp", "qopapp tag not specified in call to GetMultiSelectValues WebService"},
                      {"transid", "transid tag not specified in call to GetMultiSelectValues WebService"},
                      {"field", "field tag not specified in call to GetMultiSelectValues WebService"},
                      {"sqlfield", "field tag not specified in call to GetMultiSelectValues WebService"},
                      {"value", "value tag not specified in call to GetMultiSelectValues WebService"}},
         .searchRules = true},
        {.name = "GetQoMemLoadVars",
         .label = "GetQoMemLoadVars",
         .required = {{"sessionid", "Sessionid not specified in GetQoMemLoadVars"},
                      {"qopapp", "qopapp tag not specified in call to webservice GetQoMemLoadVars"},
                      {"transid", "transid not specified in call to webservice GetQoMemLoadVars"}}},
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
