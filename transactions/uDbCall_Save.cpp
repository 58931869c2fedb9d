// The transaction controller's save: the record, the workflow step, the master-data maps, the after-save
// expressions, the tree node, history and attachments, the post-save hooks; validation before it and the
// row bookkeeping of submitted values.
#include "transactions/uDbCall.h"

#include <algorithm>

#include "data/uDBManager.h"
#include "foundation/DbKinds.h"
#include "foundation/TraceSinks.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uQoPEG.h"

using namespace platform;

namespace {

const char* const kResave = "Error in posting data. Please resave the transaction.";

}  // namespace

int64_t TDbCall::ElapsedMs() const {
    return MilliSecondsBetween(Now(), starttime);
}

std::string TDbCall::SaveData() {
    std::string result;
    CreateMapObjects();
    WorkFlowProcessed = false;
    TGeneralFunctions& g = G();
    TStoreData& sd = *StoreData;
    TStructDef& def = *Struct;
    TSorvoEVAL& p = *Parser;
    if (starttime == 0) starttime = Now();
    const auto elapsed = [this](const std::string& what) {
        Trace("Time elapsed for " + what + " = " + IntToStr(ElapsedMs()));
    };

    if (g.timezone_diff == 0) {
        const std::string tz = p.GetVarValue("qop_timezone");
        Trace("time zone difference  = " + tz);
        sd.timezone_diff = Trim(tz).empty() ? 0 : StrToFloat(Trim(tz));
    }
    StartLinkTransCheck("SaveData");

    ExecuteEventAction("Before save transaction", "");
    g.ClearAutoGenData(false);
    g.AutoMemNo = 1;
    if (bCallFromImport) {
        sd.SDEvaluateExpr = [this](const std::string& expression) { return SDEvaluateExpr(expression); };
        sd.SDRegVarToParser = [this](const std::string& name, const std::string& type,
                                     const std::string& value) { SDRegVarToParser(name, type, value); };
        sd.Object_KMVDataObj = nullptr;
        sd.ParserObject = Parser.get();
    }

    ScopeExit forgetRules([this] {
        PostSaveRules.clear();
        StoreData->ReadsWithSave = {};
        StoreData->HistoryWithRows = nullptr;
    });
    if (ReadPostSaveRules) ReadPostSaveRules(*this);
    sd.HistoryWithRows = [this] { return NothingRunsBeforeNewHistory(); };
    sd.StoreTrans();
    const double savedId = sd.LastSavedRecordId;
    const bool isNew = sd.NewTrans;
    WorkFlow->Parser = Parser.get();
    elapsed("insert/update");
    CallWorkFlowApproval = false;

    bool redo = false, reset = false;
    if (!isNew && WorkFlow->Active) {
        redo = WorkFlow->DoWorkflowProcess(fTransid, sd.PrimaryTableName(), RecordIdText(savedId));
        if (!WorkFlow->Wwkid.empty()) {
            WorkFlow->CheckOptionsAfterApproval(fTransid, WorkFlow->Wwkid);
            if (WorkFlow->AllowReApprove && LowerCase(WorkFlow->AppStatus) == "approved")
                reset =
                    WorkFlow->ResetWorkFlowProcess(sd.PrimaryTableName(), fTransid, RecordIdText(savedId));
        }
    }
    if (!CallFromSaveDataInWFAction && (isNew || redo || reset)) {
        TWorkflowRuntime* wf = WorkFlow.get();
        p.OnSaveTrans = [wf] { return wf->SaveTrans(); };
        RegWFFields();
        WorkFlow->UpdatePrimaryTable(fTransid, def.PrimaryTable, RecordIdText(savedId));
        p.OnSaveTrans = SaveTrans;
        WorkFlowProcessed = true;
        const std::string st = LowerCase(WorkFlow->AppStatus);
        if ((st == "approved" || st == "approve") && WorkFlow->ToBeSaved) CallWorkFlowApproval = true;
    }
    const std::string status = LowerCase(WorkFlow->AppStatus);
    if (status == "approved" || status == "rejected") {
        MDMap->WorkFlow = status == "approved" ? "approve" : "reject";
        ProvideLink->WorkFlow = MDMap->WorkFlow;
        MDMap->SubmitOnApprove(sd.TransType(), false);
    }

    const bool amended = sd.QoDataAmended;
    if (!amended) {
        ProvideLink->Modify = !isNew;
        ProvideLink->SaveLinkTrans(savedId);
        elapsed("Gen Map");
        MDMap->DoUpdate();
        elapsed("MD Map");
    }
    if (g.PostAutoGen) PostAutoGenValues();
    if (!amended) DoEvalExprSet("", "aftersave");

    if (!IsMySqlDialect(g.dbase)) {
        Trace("uDBCall\\SaveData\\ checking InTransaction...");
        if (!Dbm->InTransaction()) {
            Trace("uDBCall\\SaveData\\ InTransaction - False .");
            Trace("uDBCall\\SaveData\\ Database connection lost. Please resave the transaction.");
            g.Db_Conn_Lost = true;
            throw EDatabaseError(kResave);
        }
    }

    const std::string after = p.GetVarValue("aftersavestatus");
    if (!after.empty()) {
        if (after[0] == '_')
            result = after.substr(1);
        else if (LowerCase(after) != "t")
            throw EDatabaseError(after);
    }

    if (!def.tree.empty() && isNew && TreeObj) {
        const std::string parentText = Trim(sd.GetFieldValue("treeparentid", 1));
        const double parent = parentText.empty() ? 0 : StrToFloat(parentText);
        const double treeId = Dbm->Gen_id(Dbm->Connection);
        const std::string name = sd.GetFieldValue(def.primaryfield, 1);
        if (TreeObj->duplicate(name, parent)) throw Exception("Unable to Create Node");
        TreeObj->TreeAdd(name, "i", sd.TransType(), def.PrimaryTable, def.primaryfield, parent, treeId,
                         savedId);
    }

    if (!amended) {
        SaveHistory(false, false, nullptr);
        SaveHistoryTable(false);
        elapsed("Save History");
    }

    LastSavedId = savedId;
    p.RegisterVar("recordid", 'n', RecordIdText(LastSavedId));
    AutoGenString.clear();
    const std::string display = p.GetVarValue("displayfieldname");
    if (!display.empty()) {
        result = sd.GetFieldValue(display, 1);
        const pFld f = def.GetField(display);
        AutoGenString = (f ? f->Caption : std::string()) + "-" + result;
    } else {
        for (const auto& f : def.flds)
            if (LowerCase(f->ModeofEntry) == "autogenerate")
                AutoGenString += f->Caption + "-" + sd.GetFieldValue(f->FieldName, 1) + ",";
        if (!AutoGenString.empty()) AutoGenString.pop_back();
    }

    if (!amended) {
        if (attNode) {
            if (SaveAttach) SaveAttach();
        } else {
            SaveAttachmentFiles();
        }
        if (imgNode && SaveImages) SaveImages();
        if (def.HasImage) SaveImageFields();
        elapsed("Save Attachment");
        CheckSaveTransCheck();
        ExecuteEventAction("After save transaction", "");
    }

    sd.EndSave();
    const bool keepForMail = WorkFlowProcessed && WorkFlow->chkmailcont;
    if (CallWorkFlowApproval || keepForMail) sd.SetRecid(LastSavedId);
    // A failed copy rolls the save back before any notification, print or queue message goes out.
    CopyToAppSchema();

    elapsed("After Save WF Exec");
    if (bCallFromImport) ProcessRMQMessages();
    ProcessAutoPrints();
    ProcessDataExch(nullptr, nullptr, nullptr);
    ProcessFormNotifications(isNew ? "n" : "e", nullptr, nullptr, nullptr, 0);

    if (ClearFields && !CallWorkFlowApproval && !keepForMail) sd.ClearFieldList();
    MDMap->ClearDataList();
    return result;
}

bool TDbCall::NothingRunsBeforeNewHistory() {
    // The steps of SaveData between StoreTrans and the history row of a new record, each one that could
    // run a statement or fail ruled out: the workflow (its fields, its primary-table step), the posting
    // maps on approval, the linked forms, the numbers drawn after the save, the after-save expressions and
    // their status, the tree node.
    const TStoreData& sd = *StoreData;
    if (!sd.NewTrans || sd.QoDataAmended || !Struct->track_chng) return false;
    if (!WorkFlow || WorkFlow->Active || Struct->GetField("Qop_WorkFlowFields")) return false;
    if (!MDMap || !MDMap->GetDefList().empty() || !ProvideLink || !ProvideLink->StoreDataList.empty())
        return false;
    if (G().PostAutoGen || Struct->ExprSetList.Count() != 0) return false;
    if (!Struct->tree.empty() && TreeObj) return false;
    const std::string after = Parser->GetVarValue("aftersavestatus");
    return after.empty() || after[0] == '_' || LowerCase(after) == "t";
}

std::string TDbCall::ValidateAndSave() {
    starttime = Now();
    TransDetails.clear();
    ErrorStr.clear();
    std::string result;
    TrimExtraRows();
    DataValidate("s", true);
    if (!ErrorStr.empty()) {
        result = ErrorStr;
        Trace("Validate error msg : " + result);
        MakeDetailStr();
        Trace("Validate error msg1 : " + result);
        const std::string key =
            sqlpostkeyfld.empty() ? std::string() : StoreData->GetFieldValue(sqlpostkeyfld, 1);
        Clear();
        Trace("Validate error msg2 : " + result);
        sqlpostkeyfld = "key field : " + sqlpostkeyfld + " = " + key;
        return result;
    }
    Trace("Time elapsed for validate = " + IntToStr(ElapsedMs()));
    result = SaveData();
    Trace("Time elapsed for Save = " + IntToStr(ElapsedMs()));
    return result;
}

void TDbCall::ValidateAndMap() {
    TransDetails.clear();
    ErrorStr.clear();
    DataValidate("s", true);
    if (ErrorStr.empty()) {
        MapData();
    } else {
        MakeDetailStr();
        Clear();
    }
}

void TDbCall::MapData() {
    CreateMapObjects();
    TStoreData& sd = *StoreData;
    MDMap->GetFieldData = [&sd](const std::string& field, int row, pFieldData data) {
        sd.GetFieldData(field, row, data);
    };
    MDMap->GetRowCount = [&sd](int frame) { return sd.GetRowCount(frame); };
    MDMap->NewTrans = false;
    ProvideLink->Modify = true;
    ProvideLink->SaveLinkTrans(sd.LastSavedRecordId);
    MDMap->Submit(sd.TransType(), false);
    MDMap->DoUpdate();
    if (ClearFields && !(WorkFlowProcessed && WorkFlow->chkmailcont)) Clear();
}

void TDbCall::DataValidate(const std::string& context, bool DoValidation) {
    DoEvalExprSet("", "onpostgenmap");
    Validate->Validation = DoValidation;
    Parser->RegisterVar("onsave", 'c', context);
    Validate->Loading = context == "l";
    Validate->FillAndValidate(context == "s");
    ErrorStr = Validate->ErrorStr;
    Parser->RegisterVar("onsave", 'c', "f");
}

void TDbCall::DoEvalExprSet(const std::string& CompName, const std::string& EventName) {
    TStringList& set = Struct->ExprSetList;
    if (set.Count() == 0) return;
    std::string comp = LowerCase(Trim(CompName));
    const std::string event = LowerCase(Trim(EventName));
    if (event == "onscroll") {
        const std::vector<std::string> frames = SplitString(FrameNames, ",");
        const int n = StrToIntDef(comp, 0);
        comp = n >= 1 && n <= static_cast<int>(frames.size()) ? frames[n - 1] : std::string();
    }
    const std::string key = comp.empty() ? "{" + event + "}" : "{" + event + " " + comp + "}";
    for (int i = 0; i < set.Count(); ++i) {
        if (!SameText(Trim(set[i]), key)) continue;
        Trace(">>Executing " + key);
        Parser->ExprSet = &set;
        Parser->EvalExprSet(i + 1);
        return;
    }
}

void TDbCall::MakeDetailStr() {
    TStoreData& sd = *StoreData;
    TransDetails.clear();
    if (!ErrorDisplay.empty()) {
        ErrorDisplay = LowerCase(ErrorDisplay);
        for (const std::string& item : SplitString(ErrorDisplay, ",")) {
            const std::string value = item == "transid" ? fTransid : sd.GetFieldValue(item, 1);
            TransDetails += item + "=" + QuotedStr(value) + ", ";
        }
        if (!TransDetails.empty()) TransDetails = ">>" + TransDetails.substr(0, TransDetails.size() - 2);
    } else {
        for (const auto& f : Struct->flds)
            if (f->FrameNo == 1 && !f->hidden)
                TransDetails += f->FieldName + " = " + sd.GetFieldValue(f->FieldName, 1) + "  ";
    }
    TLines.Clear();
    TLines.Add(sd.TransType() + "," + sd.UserName + "," + IntToStr(sd.siteno()) + "," +
               RecordIdText(sd.LastSavedRecordId));
    for (const auto& r : sd.FieldList) {
        TLines.Add(r->FieldName + "," + IntToStr(r->RowNo) + "," + RecordIdText(r->IdValue) + "," +
                   RecordIdText(r->RecordId));
        TLines.Add(r->Value);
    }
}

void TDbCall::SubmitValue(const std::string& FieldName, const std::string& Value, const std::string& OldValue,
                          double IdValue, double OldIdValue, double Recordid) {
    const pFld f = Struct->GetField(FieldName);
    // A grid value goes to the row after the times its name was submitted; the counts are taken afresh
    // when fnames was changed other than by the Add below.
    if (submitted_.version != fnames.Version()) {
        submitted_.byName.clear();
        for (int i = 0; i < fnames.Count(); ++i) ++submitted_.byName[fnames[i]];
    }
    const uint64_t counted = submitted_.version = fnames.Version();
    const int row = (!f || f->AsGrid) ? submitted_.byName[FieldName] + 1 : 1;
    if (Dbm && Dbm->gf && TracesSomewhere(Dbm->gf->DoDebug.get()))
        Trace(FieldName + "[" + IntToStr(row) + "]=" + Value);
    StoreData->SubmitValue(f, FieldName, row, Value, OldValue, IdValue, OldIdValue, Recordid);
    if (f) Parser->RegisterVar(FieldName, f->DataType.empty() ? 'c' : f->DataType[0], Value);
    fnames.Add(FieldName);
    if (submitted_.version == counted) {  // no call in between changed the list
        ++submitted_.byName[FieldName];
        submitted_.version = fnames.Version();
    }
    NoteSubmittedRow(f, row);
    LastRowNo = row;
}

void TDbCall::NoteSubmittedRow(const TFld* f, int row) {
    if (NewMaxRows.Count() == 0 || !f || f->FrameNo < 1 || f->FrameNo > NewMaxRows.Count()) return;
    const std::string& cur = NewMaxRows[f->FrameNo - 1];
    if (cur != "*" && StrToIntDef(cur, 0) < row) NewMaxRows.SetStrings(f->FrameNo - 1, IntToStr(row));
}

void TDbCall::TrimExtraRows() {
    if (maxrows.Count() == 0) return;
    Trace("Trimming extra rows");
    for (int i = 0; i < maxrows.Count(); ++i) {
        if (maxrows[i] == "*") continue;
        const int loaded = StrToIntDef(maxrows[i], 0);
        const int submitted = i < NewMaxRows.Count() ? StrToIntDef(NewMaxRows[i], 0) : 0;
        Trace("Frame " + IntToStr(i + 1) + " No of Rows Before =" + IntToStr(loaded) +
              " After = " + IntToStr(submitted));
        for (int k = submitted; k < loaded; ++k) StoreData->DeleteRow(i + 1, submitted + 1);
    }
    maxrows.Clear();
    NewMaxRows.Clear();
}

void TDbCall::RunHook(const std::string& start, const std::string& failure, const std::string& end,
                      const std::function<void()>& work) {
    Trace(start);
    try {
        work();
    } catch (const Exception& e) {
        Trace(failure + e.what());
        if (Dbm && G().DoDebug) G().DoDebug->Log(G().Qop_logstr + failure + e.what());
    }
    Trace(end);
}

void TDbCall::ProcessRMQMessages() {
    RunHook("DbCall/ProcessRMQMessages starts...",
            "Error in DbCall/ProcessRMQMessages : ", "DbCall/ProcessRMQMessages ends.", [this] {
                if (StoreData->QoPEG) StoreData->QoPEG->PushMessagesToRMQ();
            });
}

void TDbCall::ProcessAutoPrints() {
    RunHook("DbCall/Executing ProcessAutoPrints...", "Storedata/Error in ProcessAutoPrints ",
            "Storedata/ProcessAutoPrints ends.", [this] {
                if (AutoPrintProcessor) AutoPrintProcessor(*this);
            });
}

void TDbCall::ProcessDataExch(TStructDef* pStruct, TStoreData* pStoreData, TSorvoEVAL* pParser) {
    RunHook("DbCall/Executing ProcessDataExch...", "Storedata/Error in ProcessDataExch ",
            "Storedata/ProcessDataExch ends.", [&, this] {
                if (!DataExchProcessor) return;
                DataExchProcessor(pStruct ? *pStruct : *Struct, pStoreData ? *pStoreData : *StoreData,
                                  pParser ? *pParser : *Parser, "", 0);
            });
}

void TDbCall::ProcessFormNotifications(const std::string& pDataMode, TStructDef* pStruct,
                                       TStoreData* pStoreData, TSorvoEVAL* pParser, double pLastSavedId) {
    RunHook("DbCall/Executing ProcessFormNotifications...", "Storedata/Error in ProcessFormNotifications ",
            "Storedata/ProcessFormNotifications ends.", [&, this] {
                if (!FormNotifyProcessor) return;
                const bool own = !pStruct && !pStoreData && !pParser && pLastSavedId == 0;
                FormNotifyProcessor(own ? *Struct : *pStruct, own ? *StoreData : *pStoreData,
                                    own ? *Parser : *pParser, pDataMode, own ? LastSavedId : pLastSavedId);
            });
}
