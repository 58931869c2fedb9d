// The formula hooks of a task's form: while the task's form is saved, its formulas may save the
// transaction (with its image fields), open a second transaction beside it and end it, copy a saved record
// into a new one and save it, and send a mail, all against the object's session and provider.
#include "services/uQoPEGActions.h"

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoPEG_Internal.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

// Reads text of the form field=row,value~field=row,value into one entry per item. For example
// "qty=2,5~rate=,10" gives qty row 2 value "5" and rate row 1 value "10": a row that is blank or
// no number becomes 1. An item without "=" is passed over, and a missing value becomes empty text.
std::vector<qopegactions::TFieldOverride> qopegactions::FieldOverrides(const std::string& text) {
    std::vector<TFieldOverride> out;
    for (const std::string& item : SplitString(text, "~")) {
        // An empty item ends the list instead of being skipped, so in "a=1,x~~b=1,y" only a is
        // read.
        if (item.empty()) break;
        const size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        const std::vector<std::string> parts = SplitString(item.substr(eq + 1), ",");
        const std::string row = parts.empty() ? std::string() : Trim(parts[0]);
        out.push_back({Trim(item.substr(0, eq)), row.empty() ? 1 : StrToIntDef(row, 1),
                       parts.size() > 1 ? Trim(parts[1]) : std::string()});
    }
    return out;
}

// The caller owns the result. The form is set before the record is loaded; a RecordId of 0 loads
// nothing, which CopyTransAndSave uses to get an empty target.
std::unique_ptr<TDbCall> TQoPEGActions::NewDbCall(const std::string& Transid, double RecordId) const {
    auto call = std::make_unique<TDbCall>();
    call->Dbm = QoProvider->dbm;
    call->qoprovider = QoProvider;
    call->Settransid(Transid);
    if (RecordId != 0) call->LoadData(RecordId);
    return call;
}

// The hooks capture this object, so they must be taken off with DisconnectFormulaHooks before it
// goes away while dbCall lives on. A dbCall without a parser still gets its own SaveTrans hook.
void TQoPEGActions::ConnectFormulaHooks() {
    if (!dbCall) return;
    dbCall->SaveTrans = [this] { return SaveTrans(); };
    TSorvoEVAL* p = dbCall->Parser.get();
    if (!p) return;
    p->OnSaveTrans = [this] { return SaveTrans(); };
    p->OnLoadTrans = [this](const std::string& form, double recordId) { return LoadTrans(form, recordId); };
    p->OnEndTrans = [this] { return EndTrans(); };
    p->OnCopyTransAndSave = [this](const std::string& sourceForm, double sourceRecord,
                                   const std::string& fieldDetails) {
        CopyTransAndSave(sourceForm, sourceRecord, fieldDetails);
    };
    p->OnSendMail = [this](TXMLNode& mail) { return SendMailInAction(mail); };
}

void TQoPEGActions::DisconnectFormulaHooks() {
    // A second transaction the formulas left open is closed first, while dbCall's parser can still
    // be told to drop its store data.
    if (WithDbCall) EndTrans();
    if (!dbCall) return;
    dbCall->SaveTrans = nullptr;
    if (TSorvoEVAL* p = dbCall->Parser.get()) {
        p->OnSaveTrans = nullptr;
        p->OnLoadTrans = nullptr;
        p->OnEndTrans = nullptr;
        p->OnCopyTransAndSave = nullptr;
        p->OnSendMail = nullptr;
    }
}

// Saves whichever transaction is current: the second one while LoadTrans has it open, else the
// task's form. The returned text is empty in every case; a failure is reported by exception.
std::string TQoPEGActions::SaveTrans() {
    Trace("Executing SaveTrans.");
    if (WithDbCall) {
        // The second transaction is saved as it stands, without validation.
        InActionTransaction([&] { WithDbCall->SaveData(); });
        return {};
    }
    if (!dbCall) return {};
    TDbCall& call = *dbCall;
    // Validation leaves its complaint in ErrorStr, which is raised before SaveData is reached.
    call.ValidateData();
    if (!call.ErrorStr.empty()) throw Exception(call.ErrorStr);
    InActionTransaction([&] { call.SaveData(); });
    // The images come after the save because they are stored under the id that the save has just
    // produced.
    SaveImageFields(call);
    return {};
}

// Walks the form's fields of type "i" and stores the file that xnode names for each one under the
// saved record's id.
void TQoPEGActions::SaveImageFields(TDbCall& call) {
    if (!call.Struct || !call.StoreData) return;
    const TStructDef& def = *call.Struct;
    const double recordId =
        call.GetRecordId(call.StoreData->PrimaryTableName() + "id", pegimpl::IdText(call.LastSavedId));
    const std::string schema = Trim(def.SchemaName);
    for (const auto& f : def.flds) {
        if (f->DataType != "i") continue;
        // The image table is named from form and field: schema "app", form "inv" and field "photo"
        // give "app.invphoto"; with a blank schema it is "invphoto".
        const std::string table = (schema.empty() ? "" : schema + ".") + def.Transid + Trim(f->FieldName);
        if (xnode.IsNull()) continue;
        const TXMLNode file = xnode.FindNode(f->FieldName);
        // A field that was not sent, or was sent empty, makes no SaveImage call.
        if (file.IsNull() || file.Text().empty()) continue;
        // Only a bare file name of the image folder is stored: a path, a drive or ".." is passed over.
        const std::string name = file.Text();
        if (name.find_first_of("/\\:") != std::string::npos || name == "." || name == "..") {
            Trace("SaveTrans : the image file name " + name + " is not a bare file name; not stored.");
            continue;
        }
        if (!QoProvider->SaveImage(table, name, recordId)) throw Exception("Could not save image...");
    }
}

// Opens the second transaction that SaveTrans will then save until EndTrans closes it. It needs a
// form name, a record id other than 0, and no second transaction already open.
std::string TQoPEGActions::LoadTrans(const std::string& Transid, double Recordid) {
    Trace("Executing LoadTrans.");
    try {
        // The guard covers the checks below as well, so a call made while a second transaction is
        // open raises and also closes that open one.
        ScopeExit endOnFailure([this] { EndTrans(); });  // before the failure is traced
        if (WithDbCall) throw Exception("Exiting WithTransaction is not yet closed.");
        if (Transid.empty()) throw Exception("Transid is empty in WithTransaction call.");
        if (Recordid == 0) throw Exception("Recordid is 0 in WithTransaction call.");
        // ownWithDbCall_ holds the object; WithDbCall is the plain pointer whose being set means
        // "open". It is set only after the record has loaded without an exception.
        ownWithDbCall_ = NewDbCall(Transid, Recordid);
        WithDbCall = ownWithDbCall_.get();
        if (dbCall && dbCall->Validate && dbCall->Validate->Parser)
            dbCall->Validate->Parser->SetWithTransStoreData(WithDbCall->StoreData.get());
        endOnFailure.Release();
    } catch (const std::exception& e) {
        Trace(std::string("Error in LoadTrans :") + e.what());
        throw;
    }
    return {};
}

// Does nothing when no second transaction is open, so the failure path and DisconnectFormulaHooks
// can call it freely.
std::string TQoPEGActions::EndTrans() {
    Trace("Executing EndTrans.");
    if (WithDbCall) {
        if (dbCall && dbCall->Validate && dbCall->Validate->Parser)
            dbCall->Validate->Parser->SetWithTransStoreData(nullptr);
        // The parser's pointer to the store data has been cleared by now; resetting the owner
        // earlier would leave the parser pointing at destroyed data.
        WithDbCall = nullptr;
        ownWithDbCall_.reset();
    }
    return {};
}

// Copies a record by submitting each of its values, row by row, to an empty call of the same form,
// then submitting the overrides, and finally validating and saving the target. Errors are traced
// and raised again.
void TQoPEGActions::CopyTransAndSave(const std::string& SrcTransid, double SrcRecid,
                                     const std::string& FldDets) {
    TGeneralFunctions& g = G();
    try {
        auto source = NewDbCall(SrcTransid, SrcRecid);
        auto target = NewDbCall(SrcTransid, 0);
        TStoreData& sd = *target->StoreData;
        for (const auto& f : source->StoreData->FieldList) {
            sd.SubmitValue(f->FieldName, f->RowNo, f->Value, "", f->IdValue, 0, 0);
            if (target->Parser)
                target->Parser->RegisterVar(f->FieldName, f->DataType.empty() ? 'c' : f->DataType[0],
                                            f->Value);
        }
        for (qopegactions::TFieldOverride& o : qopegactions::FieldOverrides(FldDets)) {
            // A value starting with ":" names a variable of the task's form, not of the copy:
            // "total=1,:amount" takes amount from dbCall's parser, or empty text without one.
            if (!o.value.empty() && o.value[0] == ':')
                o.value =
                    dbCall && dbCall->Parser ? dbCall->Parser->GetVarValue(o.value.substr(1)) : std::string();
            sd.SubmitValue(o.field, o.row, o.value, "", 0, 0, 0);
        }
        if (target->Validate) target->Validate->Loading = false;
        InActionTransaction([&] {
            // ValidateAndSave reports by text. It is turned into an exception inside the callback,
            // so that InActionTransaction sees the failure too.
            const std::string error = target->ValidateAndSave();
            if (!error.empty()) {
                g.ErrorInActionExecution = error;
                throw Exception(error);
            }
        });
    } catch (const std::exception& e) {
        Trace(std::string("Error in CopyTransAndSave procedure. ") + e.what());
        throw;
    }
}

std::string TQoPEGActions::SendMailInAction(TXMLNode& Node) {
    TDoCoreAction* act = KMVDataObj ? KMVDataObj->act.get() : nullptr;
    if (!act || !act->CoreParser) throw Exception("SendMailInAction - the form has no action engine.");
    // The action engine's variables are kept aside while the task form's values serve the mail.
    TSorvoEVAL saved(QoProvider);
    saved.Assign(act->CoreParser);
    // The guard is set before the variables are overwritten, so they are put back even when
    // SendMail raises.
    ScopeExit putBack([&] { act->CoreParser->Assign(&saved); });
    if (dbCall && dbCall->Parser) act->CoreParser->Assign(dbCall->Parser.get());
    return act->SendMail(Node);
}
