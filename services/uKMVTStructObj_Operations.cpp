// The operation table of the form service, and the quick-data twins its list names.
#include "services/uKMVTStructObj.h"

#include "platform/Exception.h"

namespace {

// The frame row of an operation: what differs from TOperationSpec's defaults (uKMVTStructObj.h), its name
// aside; the required items are checked in their order, a child element's by name with .element set. A
// switch without default, so that an operation of the list without its row does not build warning-free.
#define QO_KMVT_TWIN_FRAME1(name, p1, answer)
#define QO_KMVT_TWIN_FRAME2(name, p1, p2, answer, ...) \
    __VA_OPT__(case TKMVTStructOp::name : return FrameRow(TKMVTStructOp::__VA_ARGS__);)
TOperationSpec FrameRow(TKMVTStructOp op) {
    switch (op) {
        // The quick-data twins check and answer exactly as their ordinary operations.
        QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_TWIN_FRAME1, QO_KMVT_TWIN_FRAME2)
        case TKMVTStructOp::DoFormLoad:
            return {.label = "Form Load",
                    .keepsTrailer = true,
                    .required = {{"sessionid", "Sessionid not specified in DoFormLoad"},
                                 {"qopapp", "qopapp tag not specified in call to webservice DoFormLoad"},
                                 {"recordid", "recordid tag not specified in call to webservice DoFormLoad"},
                                 {"transid", "transid tag not specified in call to webservice DoFormLoad"}}};
        case TKMVTStructOp::GetDepentendFieldValues:
            return {
                .label = "Get Dependents",
                .keepsTrailer = true,
                .required = {
                    {"sessionid", "Sessionid not specified in GetDepentendFieldValues"},
                    {"qopapp", "qopapp tag not specified in call to webservice GetDepentendFieldValues"},
                    {"recordid", "recordid tag not specified in call to webservice GetDepentendFieldValues"},
                    {"transid", "transid tag not specified in call to webservice GetDepentendFieldValues"},
                    {"field", "field tag not specified in call to webservice GetDepentendFieldValues"}}};
        case TKMVTStructOp::LoadData:
            return {.label = "Load Data",
                    .keepsTrailer = true,
                    .startsDone = true,
                    .required = {{"sessionid", "Sessionid not specified in LoadData"},
                                 {"qopapp", "qopapp tag not specified in to loaddata webservice"},
                                 {"transid", "transid tag not specified in parameter"},
                                 {"recordid", "recordid attribute not specified"}}};
        case TKMVTStructOp::LoadDataFromHTML:
            return {.label = "Load Data From HTML",
                    .startsDone = true,
                    .required = {{"sessionid", "Sessionid not specified in LoadDataFromHTML"},
                                 {"qopapp", "qopapp tag not specified in to LoadDataFromHTML webservice"},
                                 {"transid", "transid tag not specified in parameter"},
                                 {"recordid", "recordid attribute not specified"}}};
        case TKMVTStructOp::SaveData:
            return {.label = "Saving data",
                    .keepsTrailer = true,
                    .openConnect = true,
                    .credentialsSkipKeyCheck = true,
                    .required = {{"qopapp", "qopapp tag not specified in call to webservice savedata"},
                                 {.name = "data",
                                  .message = "data tag not specified in call to webservice savedata",
                                  .element = true}}};
        case TKMVTStructOp::DeleteData:
            return {
                .label = "Deleting data",
                .keepsTrailer = true,
                .openConnect = true,
                .startsDone = true,
                .required = {{"sessionid", "Sessionid not specified in DeleteData"},
                             {"qopapp", "qopapp tag not specified in call to DeleteData Webservice"},
                             {"transid", "transid tag not specified in call to DeleteData webservice"},
                             {"recordid", "recordid tag not specified in call to DeleteData webservice"}}};
        case TKMVTStructOp::GetFillGridValues:
            return {.label = "Get Fillgrid Values",
                    .xmlAnswer = true,
                    .required = {
                        {"sessionid", "Sessionid not specified in GetFillGridValues"},
                        {"qopapp", "qopapp tag not specified in call to webservice GetFillGridValues"},
                        {"transid", "transid tag not specified in call to webservice GetFillGridValues"},
                        {"frameno", "Target DC tag not specified in call to webservice GetFillGridValues"}}};
        case TKMVTStructOp::DoFillGridValues:
            return {.label = "Do FillGrid",
                    .keepsTrailer = true,
                    .required = {
                        {"sessionid", "Sessionid not specified in DoFillGridValues"},
                        {"qopapp", "qopapp tag not specified in call to webservice DoFillGridValues"},
                        {"transid", "transid tag not specified in call to webservice DoFillGridValues"},
                        {"frameno", "Target DC tag not specified in call to webservice DoFillGridValues"}}};
        case TKMVTStructOp::GetFieldChoices:
            return {
                .label = "Get Field Choices",
                .xmlAnswer = true,
                .required = {{"sessionid", "Sessionid not specified in GetFieldChoices"},
                             {"qopapp", "qopapp tag not specified in call to GetFieldChoices WebService"},
                             {"transid", "transid tag not specified in call to GetFieldChoices WebService"},
                             {"field", "field tag not specified in call to GetFieldChoices WebService"},
                             {"sqlfield", "field tag not specified in call to GetFieldChoices WebService"},
                             {"value", "value tag not specified in call to GetFieldChoices WebService"}}};
        case TKMVTStructOp::AddGridRowValues:
            return {.label = "Add Grid Row Values",
                    .readsScriptPath = false,
                    .required = {
                        {"sessionid", "Sessionid not specified in AddGridRowValues"},
                        {"qopapp", "qopapp tag not specified in call to webservice AddGridRowValues"},
                        {"recordid", "recordid tag not specified in call to webservice AddGridRowValues"},
                        {"transid", "transid tag not specified in call to webservice AddGridRowValues"}}};
        case TKMVTStructOp::DeleteGridRowValues:
            return {.label = "Delete GridRow Values",
                    .required = {
                        {"sessionid", "Sessionid not specified in DeleteGridRowValues"},
                        {"qopapp", "qopapp tag not specified in call to webservice DeleteGridRowValues"},
                        {"recordid", "recordid tag not specified in call to webservice DeleteGridRowValues"},
                        {"transid", "transid tag not specified in call to webservice DeleteGridRowValues"}}};
        case TKMVTStructOp::LoadDCCombos:
            return {.label = "Load DC Combo",
                    .keepsTrailer = true,
                    .required = {{"sessionid", "Sessionid not specified in LoadDCCombos"},
                                 {"qopapp", "qopapp tag not specified in call to webservice LoadDCCombos"},
                                 {"transid", "transid tag not specified in call to webservice LoadDCCombos"},
                                 {"dcname", "dcname tag not specified in call to webservice LoadDCCombos"}}};
        case TKMVTStructOp::SetAtachments:
            return {.label = "Set attachments",
                    .required = {
                        {"sessionid", "Sessionid not specified in SetAtachments"},
                        {"qopapp", "qopapp tag not specified in call to SetAttachments Webservice"},
                        {"transid", "transid tag not specified in call to SetAttachments webservice"},
                        {"recordid", "recordid tag not specified in call to SetAttachments webservice"},
                        {"filename", "filename tag not specified in call to SetAttachments webservice"}}};
        case TKMVTStructOp::ViewAtachments:
            return {.label = "View attachments",
                    .required = {
                        {"sessionid", "Sessionid not specified in ViewAtachments"},
                        {"qopapp", "qopapp tag not specified in call to ViewAttachments Webservice"},
                        {"transid", "transid tag not specified in call to ViewAttachments webservice"},
                        {"recordid", "recordid tag not specified in call to ViewAttachments webservice"},
                        {"filename", "filename tag not specified in call to ViewAttachments webservice"}}};
        case TKMVTStructOp::RemoveAtachments:
            return {.label = "Remove Attachments",
                    .required = {
                        {"sessionid", "Sessionid not specified in RemoveAtachments"},
                        {"qopapp", "qopapp tag not specified in call to RemoveAtachments Webservice"},
                        {"transid", "transid tag not specified in call to RemoveAtachments webservice"},
                        {"recordid", "recordid tag not specified in call to RemoveAtachments webservice"},
                        {"filename", "filename tag not specified in call to RemoveAtachments webservice"}}};
        case TKMVTStructOp::GetHistoryData:
            return {.label = "Get History data",
                    .xmlAnswer = true,
                    .required = {{"sessionid", "Sessionid not specified in GetHistoryData"},
                                 {"qopapp", "qopapp tag not specified in to GetHistoryData webservice"},
                                 {"transid", "transid tag not specified in parameter"},
                                 {"recordid", "recordid attribute not specified"}}};
        case TKMVTStructOp::GetSearchResult:
            return {
                .label = "GetSearchResult",
                .required = {{"sessionid", "Sessionid not specified in GetSearchResult"},
                             {"qopapp", "qopapp tag not specified in call to GetSearchResult WebService"},
                             {"transid", "transid tag not specified in call to GetSearchResult WebService"},
                             {"field", "field tag not specified in call to GetSearchResult WebService"},
                             {"sqlfield", "field tag not specified in call to GetSearchResult WebService"},
                             {"value", "value tag not specified in call to GetSearchResult WebService"}},
                .searchRules = true};
        case TKMVTStructOp::AutoGetSearchResult:
            return {.label = "AutoGetSearchResult",
                    .required =
                        {{"sessionid", "Sessionid not specified in AutoGetSearchResult"},
                         {"qopapp", "qopapp tag not specified in call to AutoGetSearchResult WebService"},
                         {"transid", "transid tag not specified in call to AutoGetSearchResult WebService"},
                         {"field", "field tag not specified in call to AutoGetSearchResult WebService"},
                         {"sqlfield", "field tag not specified in call to AutoGetSearchResult WebService"},
                         {"value", "value tag not specified in call to AutoGetSearchResult WebService"}},
                    .searchRules = true};
        case TKMVTStructOp::AutoGetSearchResultNew:
            return {.label = "AutoGetSearchResult",
                    .required =
                        {{"sessionid", "Sessionid not specified in AutoGetSearchResult"},
                         {"qopapp", "qopapp tag not specified in call to AutoGetSearchResult WebService"},
                         {"transid", "transid tag not specified in call to AutoGetSearchResult WebService"},
                         {"field", "field tag not specified in call to AutoGetSearchResult WebService"},
                         {"sqlfield", "field tag not specified in call to AutoGetSearchResult WebService"},
                         {"value", "value tag not specified in call to AutoGetSearchResult WebService"}},
                    .searchRules = true};
        case TKMVTStructOp::WorkFlowAction:
            return {.label = "Workflow Action",
                    .xmlAnswer = true,
                    .carriesKey = false,
                    .openConnect = true,
                    .required = {{"sessionid", "Sessionid not specified in CallWorkFlowAction"},
                                 {"qopapp", "qopapp tag not specified in parameter"},
                                 {"transid", "transid tag not specified in parameter"},
                                 {"recordid", "recordid attribute not specified"},
                                 {"actname", "WorkFlow Action attribute not specified"},
                                 {"lno", "LevelNo. attribute not specified"},
                                 {"elno", "EnblLevelNo. attribute not specified"}}};
        case TKMVTStructOp::ViewComments:
            return {.label = "View Comments",
                    .xmlAnswer = true,
                    .required = {{"sessionid", "Sessionid not specified in LoadNotification"},
                                 {"qopapp", "qopapp tag not specified in parameter"},
                                 {"transid", "transid tag not specified in parameter"},
                                 {"recordid", "recordid attribute not specified"}}};
        case TKMVTStructOp::GetSearchVal:
            return {
                .label = "Get Search Value",
                .xmlAnswer = true,
                .startsDone = true,
                .required = {{"sessionid", "Sessionid not specified in GetSearchVal"},
                             {"qopapp", "qopapp tag not specified in call to GetSearchVal WebService"},
                             {"transid", "transid tag not specified in call to GetSearchVal WebService"}}};
        case TKMVTStructOp::GetRecordId:
            return {.label = "Get transaction record id",
                    .xmlAnswer = true,
                    .required = {{"sessionid", "Sessionid not specified in GetRecordId"},
                                 {"qopapp", "qopapp tag not specified in call to webservice GetRecordid"},
                                 {"transid", "transid tag not specified in call to webservice GetRecordid"},
                                 {.name = "values",
                                  .message = "Value node not specified in call to webservice GetRecordid",
                                  .element = true,
                                  .needsChildren = true}}};
        case TKMVTStructOp::DeleteRows:
            return {.label = "Delete rows",
                    .openConnect = true,
                    .required = {{"sessionid", "Sessionid not specified in DeleteRows"},
                                 {"qopapp", "qopapp tag not specified in call to DeleteRows"},
                                 {"sname", "Structure Name tag not specified in call to DeleteRows"},
                                 {.name = "varlist",
                                  .message = "Varlist node not specified in call to DeleteRows",
                                  .element = true}}};
        case TKMVTStructOp::RefreshGridDependents:
            return {.label = "Refresh Grid Dependents",
                    .required = {
                        {"sessionid", "Sessionid not specified in RefreshGridDependents"},
                        {"qopapp", "qopapp tag not specified in call to webservice RefreshGridDependents"},
                        {"transid", "transid tag not specified in call to webservice RefreshGridDependents"},
                        {"dcname", "dcname tag not specified in call to webservice RefreshGridDependents"}}};
        case TKMVTStructOp::GetSubGridDropDown:
            return {.label = "Load DC Combo",
                    .required = {
                        {"sessionid", "Sessionid not specified in GetSubGridDropDown"},
                        {"qopapp", "qopapp tag not specified in call to webservice GetSubGridDropDown"},
                        {"transid", "transid tag not specified in call to webservice GetSubGridDropDown"},
                        {"dcname", "dcname tag not specified in call to webservice GetSubGridDropDown"}}};
        case TKMVTStructOp::RefreshDC:
            return {.label = "Load DC",
                    .required = {{"sessionid", "Sessionid not specified in RefreshDC"},
                                 {"qopapp", "qopapp tag not specified in call to webservice RefreshDC"},
                                 {"transid", "transid tag not specified in call to webservice RefreshDC"},
                                 {"dcname", "dcname tag not specified in call to webservice RefreshDC"}}};
        case TKMVTStructOp::ExportData:
            return {.label = "ExportData",
                    .required = {{"sessionid", "Sessionid not specified in ExportData"},
                                 {"qopapp", "qopapp tag not specified in call to ExportData Webservice"},
                                 {"transid", "transid tag not specified in call to ExportData webservice"},
                                 {"type", "type tag not specified in call to ExportData webservice"}}};
        case TKMVTStructOp::ImportData:
            return {.label = "ImportData",
                    .required = {{"sessionid", "Sessionid not specified in ImportData"},
                                 {"qopapp", "qopapp tag not specified in call to ImportData Webservice"},
                                 {"transid", "transid tag not specified in call to ImportData webservice"},
                                 {"type", "type tag not specified in call to ImportData webservice"}}};
        case TKMVTStructOp::GetWFButtons:
            return {.label = "Get Workflow Buttons",
                    .openConnect = true,
                    .required = {{"sessionid", "Sessionid not specified in CallWorkFlowAction"},
                                 {"qopapp", "qopapp tag not specified in parameter"},
                                 {"transid", "transid tag not specified in parameter"},
                                 {"recordid", "recordid attribute not specified"}}};
        case TKMVTStructOp::StartWFAction:
            return {.label = "Workflow Action",
                    .carriesKey = false,
                    .openConnect = true,
                    .required = {{"sessionid", "Sessionid not specified in CallWorkFlowAction"},
                                 {"qopapp", "qopapp tag not specified in parameter"},
                                 {"transid", "transid tag not specified in parameter"},
                                 {"recordid", "recordid attribute not specified"}}};
        case TKMVTStructOp::UnlockTstructsRecord:
            return {.label = "Unlock Tstructs Records",
                    .carriesKey = false,
                    .openConnect = true,
                    .required = {{"sessionid", "Sessionid not specified in UnlockTstructsRecord"},
                                 {"qopapp", "qopapp tag not specified in parameter"},
                                 {"transid", "transid tag not specified in parameter"},
                                 {"recordid", "recordid attribute not specified"}}};
        case TKMVTStructOp::GetMultiSelectValues:
            return {.label = "GetMultiSelectValues",
                    .required =
                        {{"sessionid", "Sessionid not specified in GetMultiSelectValues"},
                         {"qopapp", "qopapp tag not specified in call to GetMultiSelectValues WebService"},
                         {"transid", "transid tag not specified in call to GetMultiSelectValues WebService"},
                         {"field", "field tag not specified in call to GetMultiSelectValues WebService"},
                         {"sqlfield", "field tag not specified in call to GetMultiSelectValues WebService"},
                         {"value", "value tag not specified in call to GetMultiSelectValues WebService"}},
                    .searchRules = true};
        case TKMVTStructOp::GetQoMemLoadVars:
            return {
                .label = "GetQoMemLoadVars",
                .required = {{"sessionid", "Sessionid not specified in GetQoMemLoadVars"},
                             {"qopapp", "qopapp tag not specified in call to webservice GetQoMemLoadVars"},
                             {"transid", "transid not specified in call to webservice GetQoMemLoadVars"}}};
    }
    throw platform::Exception("Operation without a frame row");
}
#undef QO_KMVT_TWIN_FRAME1
#undef QO_KMVT_TWIN_FRAME2

}  // namespace

const std::vector<TOperationSpec>& TKMVTStructObj::Operations() {
    static const std::vector<TOperationSpec> table = [] {
        std::vector<TOperationSpec> v;
        v.reserve(kKMVTStructOpCount);
        for (std::size_t i = 0; i < kKMVTStructOpCount; ++i) {
            const auto op = static_cast<TKMVTStructOp>(i);
            v.push_back(FrameRow(op));
            v.back().name = KMVTStructOpName(op);
        }
        return v;
    }();
    return table;
}

const TOperationSpec& TKMVTStructObj::Operation(TKMVTStructOp op) {
    return Operations()[static_cast<std::size_t>(op)];
}

const TOperationSpec* TKMVTStructObj::FindOperation(std::string_view name) {
    for (const TOperationSpec& op : Operations())
        if (name == op.name) return &op;
    return nullptr;
}

// A quick-data twin runs its operation with quick data on.
#define QO_KMVT_TWIN_METHOD1(name, p1, answer)
#define QO_KMVT_TWIN_METHOD2(name, p1, p2, answer, ...)                                         \
    __VA_OPT__(std::string TKMVTStructObj::name(const std::string& p1, const std::string& p2) { \
        FastDataFlag = true;                                                                    \
        return __VA_ARGS__(p1, p2);                                                             \
    })
QO_KMVTSTRUCT_OPERATIONS(QO_KMVT_TWIN_METHOD1, QO_KMVT_TWIN_METHOD2)
#undef QO_KMVT_TWIN_METHOD1
#undef QO_KMVT_TWIN_METHOD2
