// The save of the values entered on a task's form: the record the process belongs to is found and
// loaded, the save payload becomes the transaction request XML of the form data object, and the values
// are submitted, validated and saved through the form's transaction controller.
#include "services/uQoPEGActions.h"

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uQoPEG_Internal.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"
#include "transactions/uWorkFlowRuntime.h"

using namespace platform;
using qopegactions::DecodeSpecialChars;

namespace {

// The text a payload member gives an attribute or element: its decoded text; objects and arrays none.
std::string MemberText(const TJSONValue& v) {
    if (v.is_object() || v.is_array()) return {};
    return DecodeSpecialChars(JSONValueText(v));
}

// One child element per member of `v`, in order: a member holding an object or an array of objects gets
// its members as children in turn, so that a deleted-row list ({"dc2":[{"qop_recid2":"7","item":"x"}]})
// reaches the record store as the form's own save sends it.
void AddMemberElements(TXMLNode& parent, const TJSONValue& v) {
    // An array adds no element of its own: the members of its object items land side by side under
    // the same parent, and items that are not objects are dropped. The list
    // {"dc2":[{"qop_recid2":"7","item":"x"}]} becomes a dc2 element holding qop_recid2 with text 7
    // and item with text x; a second row would append its members after these.
    if (v.is_array()) {
        for (const TJSONValue& item : v)
            if (item.is_object()) AddMemberElements(parent, item);
        return;
    }
    // From here on v has to be an object, since the loop asks for member keys. The callers keep to
    // this by testing for an object or array before the call.
    for (auto it = v.begin(); it != v.end(); ++it) {
        TXMLNode child = parent.AddChild(it.key());
        if (it.value().is_object() || it.value().is_array())
            AddMemberElements(child, it.value());
        else
            child.SetText(MemberText(it.value()));
    }
}

}  // namespace

// Wraps the save values in one "savedata" member, the shape JSONToTransactionXML expects: it takes
// the first member of the payload for the attributes of the root element. SaveData comes by value,
// so the pairs added here do not show in the caller's object.
TJSONValue TQoPEGActions::GetSaveFormPayLoad(TJSONValue SaveData, const std::string& Transid,
                                             const std::string& RecData) {
    // Text, a null or an array cannot take named pairs, so anything but an object is replaced by
    // an empty object first.
    if (!SaveData.is_object()) SaveData = TJSONValue::object();
    AddPair(SaveData, "transid", Transid);
    // The record data is parsed rather than added as text, because JSONToTransactionXML reads
    // "recdata" only when it is an array; as a string it would yield no rows.
    AddPair(SaveData, "recdata", ParseJSON(RecData));
    TJSONValue out = TJSONValue::object();
    out["savedata"] = std::move(SaveData);
    return out;
}

// Tells whether at least one "form.field" member names a field of the form definition, and
// rewrites UserData on the way: each dotted member is replaced by one under the bare, lower-cased
// field name. {"Ord.Qty":5} becomes {"qty":"5"}, with the value turned into text. Members without
// a dot stay as they are and do not count towards the result.
bool TQoPEGActions::HasTstructData(TJSONValue& UserData, const std::string& Transid) {
    Trace("HasTstructData starts...");
    bool result = false;
    if (!UserData.is_object()) return result;
    // The action's form definition (Transid's), else the bound controller's.
    (void)Transid;
    TStructDef* def = Sdef ? Sdef.get() : (dbCall ? dbCall->Struct.get() : nullptr);
    // Changes are collected here and applied after the loop, because removing or adding members
    // during the walk would upset the iterator over UserData.
    std::vector<std::string> removed;
    std::vector<std::pair<std::string, std::string>> stripped;
    for (auto it = UserData.begin(); it != UserData.end(); ++it) {
        const std::string name = LowerCase(it.key());
        Trace("Field : " + name);
        // The split is at the first dot, so "a.b.c" gives the field name "b.c".
        const size_t dot = name.find('.');
        if (dot == std::string::npos) continue;
        const std::string field = name.substr(dot + 1);
        const std::string value =
            it.value().is_object() || it.value().is_array() ? std::string() : JSONValueText(it.value());
        Trace("Value : " + value);
        removed.push_back(it.key());
        stripped.emplace_back(field, value);
        // Without a form definition the result stays false, yet the names are still stripped. Once
        // one field has matched, the later ones are no longer looked up.
        if (!result && def && def->GetField(field)) result = true;
    }
    for (const std::string& r : removed) RemovePair(UserData, r);
    for (const auto& [field, value] : stripped) AddPair(UserData, field, value);
    Trace("HasTstructData ends.");
    return result;
}

// Builds the request in up to three parts: the first payload member gives the root's attributes,
// the other members become child elements, and during a form save the "data" and "changedrows"
// elements are added from the same first member. The result is parsed anew from the written text,
// so it shares no nodes with the document built here.
TXMLDocument TQoPEGActions::JSONToTransactionXML(const TJSONValue& Payload) {
    TXMLDocument doc = TXMLDocument::FromXML("<transaction></transaction>");
    TXMLNode root = doc.DocumentElement();
    // The early return also protects the code below, which reads the first member and steps past
    // it; neither is allowed on an empty object.
    if (!Payload.is_object() || Payload.empty()) return TXMLDocument::FromXML(doc.Xml());
    const TJSONValue& saveData = Payload.begin().value();
    // All members of the first object become attributes, including "recdata" and "changedrows".
    // MemberText gives no text for objects and arrays, so those two appear as empty attributes
    // here and their content is written further down.
    if (saveData.is_object())
        for (auto it = saveData.begin(); it != saveData.end(); ++it)
            root.SetAttribute(it.key(), MemberText(it.value()));
    // A top-level member that is not an object still gets its element, but an empty one.
    for (auto top = std::next(Payload.begin()); top != Payload.end(); ++top) {
        TXMLNode e = root.AddChild(top.key());
        if (top.value().is_object()) AddMemberElements(e, top.value());
    }
    // The rows are written only under the service name that SaveForm sets for the length of its
    // run. Called under another name, this method leaves out both "data" and "changedrows".
    if (servicename == "Saving data" && saveData.is_object()) {
        TXMLNode data = root.AddChild("data");
        const TJSONValue* transid = FindPair(saveData, "transid");
        const TJSONValue* recordid = FindPair(saveData, "recordid");
        data.SetAttribute("transid", transid ? JSONValueText(*transid) : std::string());
        data.SetAttribute("recordid", recordid ? JSONValueText(*recordid) : std::string());
        if (const TJSONValue* recdata = FindPair(saveData, "recdata"); recdata && recdata->is_array())
            for (const TJSONValue& container : *recdata) {
                if (!container.is_object() || container.empty()) continue;
                // Just the first member of a container is read: its key names the row elements and
                // its value holds the rows.
                // [{"qop_recid1":[{"rowno":"001","text":"0","columns":{"qty":{"text":"5"}}}]}]
                // gives qop_recid1 with rowno 001 and text 0, followed by qty with rowno 001 and
                // text 5.
                const std::string dcName = container.begin().key();
                const TJSONValue& rows = container.begin().value();
                if (!rows.is_array()) continue;
                for (const TJSONValue& row : rows) {
                    if (!row.is_object()) continue;
                    const TJSONValue* rowno = FindPair(row, "rowno");
                    const TJSONValue* text = FindPair(row, "text");
                    const std::string rowText = rowno ? JSONValueText(*rowno) : std::string();
                    // Row and column elements are siblings under "data", not nested; the shared
                    // rowno attribute is what ties a column to its row.
                    TXMLNode rec = data.AddChild(dcName);
                    rec.SetAttribute("rowno", rowText);
                    rec.SetText(text ? JSONValueText(*text) : std::string());
                    const TJSONValue* columns = FindPair(row, "columns");
                    // A row without columns keeps the row element already added above.
                    if (!columns || !columns->is_object()) continue;
                    for (auto c = columns->begin(); c != columns->end(); ++c) {
                        TXMLNode f = data.AddChild(c.key());
                        f.SetAttribute("rowno", rowText);
                        if (!c.value().is_object()) {
                            f.SetText(MemberText(c.value()));
                            continue;
                        }
                        // For a column given as an object, the "text" member becomes the element's
                        // text and the others become attributes: {"text":"5","old":"4"} yields the
                        // text 5 and an attribute old with 4.
                        for (auto m = c.value().begin(); m != c.value().end(); ++m) {
                            if (m.key() == "text")
                                f.SetText(MemberText(m.value()));
                            else
                                f.SetAttribute(m.key(), JSONValueText(m.value()));
                        }
                    }
                }
            }
        // The element is added even when no changed rows were sent, so a form save has it in any
        // case.
        TXMLNode changed = root.AddChild("changedrows");
        if (const TJSONValue* rows = FindPair(saveData, "changedrows"); rows && rows->is_object())
            for (auto it = rows->begin(); it != rows->end(); ++it)
                changed.AddChild(it.key()).SetText(JSONValueText(it.value()));
    }
    return TXMLDocument::FromXML(doc.Xml());
}

// Binds dbCall to the controller of the form, works out which record the task belongs to and loads
// it. Returns the record id as text, "0" when none was found, in which case nothing is loaded.
std::string TQoPEGActions::LoadTaskRecord(const std::string& Transid, const std::string& RequestName) {
    TKMVDataObj& data = *KMVDataObj;
    // A controller already bound to this form, letter case aside, is kept; a new one is created
    // only for another form or when there is none.
    if (!data.DbCall || !SameText(data.DbCall->transid(), Transid)) {
        data.CreateAndSetDbCall(Transid, "", nullptr);
        data.DbCall->CreateMapObjects();
    }
    // This is a plain pointer to an object that KMVDataObj owns. It is taken again after the
    // possible replacement above, because the earlier pointer may refer to the controller just
    // replaced.
    dbCall = data.DbCall.get();

    std::string recordId = "0";
    Trace("SaveForm :  Transid " + Transid);
    Trace("SaveForm :  Finding recordid... ");
    // A send knows its task, so the task id leads to the record. The other actions name the
    // process and key in the request, and an amendment uses the record id already held in
    // sQoRecordId.
    if (bQoSend) {
        recordId = GetRecIDUsingTaskId(RequestValue(JsonObject, RequestName, "taskid"));
    } else {
        const std::string keyField = RequestValue(JsonObject, RequestName, "keyfield");
        const std::string keyValue = RequestValue(JsonObject, RequestName, "keyvalue");
        const std::string process = RequestValue(JsonObject, RequestName, "processname");
        // Kept beyond the save: the task row writers use it as the KeyValue of a following "make"
        // task.
        sGlobKeyValue = keyValue;
        if (!keyField.empty()) RegisterVar(keyField, keyValue);
        recordId = bIsAmendmentProcess ? sQoRecordId : GetRecID(process, Transid, keyValue);
    }
    // A blank id is turned into "0" so that the test below skips the load instead of converting
    // empty text to a number.
    if (Trim(recordId).empty()) recordId = "0";
    Trace("SaveForm : recordid " + recordId);

    if (recordId != "0") {
        Trace("SaveForm :  Loading Data  " + recordId);
        dbCall->LoadData(StrToFloat(recordId));
    }
    return recordId;
}

// Loads the record, checks access, builds the request XML and then either refuses, saves or
// reports that nothing was saved. A denied access comes back as error text in the result, whereas
// a refused validation or save leaves ValidateAndSaveForm as an exception, so callers have to deal
// with both.
std::string TQoPEGActions::SaveForm(TJSONValue Payload, const std::string& Transid,
                                    const std::string& RequestName) {
    // The running action's name is put back when the save ends, also after a failure.
    const Restore<std::string> scope(servicename, "Saving data");
    if (tcstr.empty()) tcstr = "d";
    TKMVDataObj& data = *KMVDataObj;
    // Has to run before the rest: it sets dbCall, which the steps below use without a test, and
    // its record id goes into the payload.
    const std::string recordId = LoadTaskRecord(Transid, RequestName);
    if (bHasTstructData) Payload = PrepareSaveFormPayLoad(std::move(Payload), Transid, recordId);
    // The access letter of the session's user on the loaded record: the default role's empty letter
    // saves; a user whom no role grants the form may not save.
    try {
        // The check follows the load because it concerns the loaded record. An exception is turned
        // into the letter "n", which ends in the refusal below rather than in a failed action.
        tcstr = data.CheckForAccess(Transid);
        if (tcstr.empty()) tcstr = "d";
    } catch (const std::exception& e) {
        Trace(std::string("SaveForm : ") + e.what());
        tcstr = "n";
    }

    // Relies on servicename being "Saving data" at this point; otherwise the document would have
    // no "data" element and no rows to submit.
    XMLDoc = JSONToTransactionXML(Payload);
    data.XMLDoc = XMLDoc;
    data.CreateActionObj(Transid, "tstructs");
    dbCall->act = data.act.get();
    // The hook holds a reference to the data object, so it may be called only while that object
    // lives. The data object also owns the controller whose parser stores the hook.
    if (dbCall->Parser)
        dbCall->Parser->OnLoadAndSave = [&data](const std::string& form, const std::string& recordId) {
            return data.LoadAndSave(form, recordId);
        };
    ConnectFormulaHooks();

    std::string result;
    // Only the letters "e" and "d" allow a save, and an empty letter has become "d" above. Without
    // form data the letter is not looked at, since nothing would be saved.
    if (bHasTstructData && tcstr != "e" && tcstr != "d") {
        result = "{\"error\":{\"msg\":\"Access denied for saving this transaction\",\"save\":\"failure\"}}";
    } else if (bHasTstructData && !bIsAmendmentProcess) {
        Trace("Submitting data to dbcall");
        // The loaded rows of unsent grids must be settled before the submission, because the trim
        // that follows it works from the new row counts.
        KeepUnsentGrids();
        data.RemoveDeletedWebRowsFromStoreDate();
        data.SubmitClientValuesToSDForPEG();
        result = ValidateAndSaveForm(false);
    } else {
        // Reached when the request held no field of the form, and also by an amendment process
        // even if it did. The record is loaded and the request built by now, but this branch saves
        // nothing.
        Trace("Submitting data to dbcall");
        result =
            "{\"result\":{\"msg\":\"Form data not found, so the given values registered into parser and "
            "SD.\"}}";
    }
    Trace("Result : " + result);
    return result;
}

// Runs validation, save and commit in that order, then the second save a workflow approval may
// need. Throws with the controller's ErrorStr when validation or the first save is refused;
// otherwise returns the data object's JSON. splitresult only changes how the saved message is
// worded.
std::string TQoPEGActions::ValidateAndSaveForm(bool splitresult) {
    TKMVDataObj& data = *KMVDataObj;
    TDbCall& call = *dbCall;
    TStoreData& sd = *call.StoreData;
    const ScopeExit flags([&sd] {  // the record store's two save flags are cleared when the save ends
        sd.bDoNotInitAmendment = false;
        sd.bDoNotInitPEG = false;
    });
    data.CreateChangedRowsList();
    Trace("DB Call Validate and save");
    if (call.Validate) call.Validate->OnWebSave = true;
    TGeneralFunctions& g = G();
    bool began = false;
    // The guard is created before the transaction starts and reads began when it runs. If a caller
    // such as QoSend already opened the transaction, began stays false and both commit and
    // rollback are left to that caller.
    ScopeExit rollBack([&] {  // a transaction begun here and not committed
        if (began) dbm->RollBack(g.connectionname);
    });
    call.ValidateData();  // a refusal leaves its text in ErrorStr
    if (call.ErrorStr.empty()) {
        if (!dbm->InTransaction()) {
            dbm->StartTransaction(g.connectionname);
            began = true;
        }
        sd.bDoNotInitAmendment = true;
        // The flag is false in one case only, the final approval of an amendment process. An
        // amendment that is not yet finally approved, or a final approval outside an amendment,
        // sets it to true.
        sd.bDoNotInitPEG = !(bIsAmendmentProcess && bIsFinalApproval);
        call.ClearFields = false;
        call.SaveData();
        // A form can ask for cancellation through the variable qop_cancel. The test comes after
        // the save and before the commit, so the cancellation falls into the same transaction.
        if (call.Parser && call.Parser->GetVarValue("qop_cancel") == "T" && data.act &&
            data.act->CancelDataInAction)
            data.act->CancelDataInAction();
    }
    // Covers a refusal by ValidateData as well as an error left by SaveData. Throwing before the
    // commit lets the guard above roll back a transaction begun here.
    if (!call.ErrorStr.empty()) {
        Trace("DB Call error msg : " + call.ErrorStr);
        throw Exception(call.ErrorStr);
    }
    if (began) {
        dbm->Commit(g.connectionname);
        // Cleared only after Commit has returned, so a commit that throws still leads to the
        // rollback.
        began = false;
        Trace("Transaction commited");
    }
    if (call.CallWorkFlowApproval && call.WorkFlow && call.WorkFlow->ToBeSaved) {
        // The approval step of the form's workflow saves the record once more.
        sd.SetRecid(call.LastSavedId);
        if (call.MDMap) {
            // For approve and reject the workflow name is kept and SetInitOld switched off. Any
            // other name is cleared and SetInitOld switched on, but only while the workflow is
            // active; if it is not, both stay as they are.
            const std::string wf = LowerCase(call.MDMap->WorkFlow);
            if (wf == "approve" || wf == "reject")
                call.MDMap->SetInitOld = false;
            else if (call.WorkFlow->Active) {
                call.MDMap->WorkFlow.clear();
                call.MDMap->SetInitOld = true;
            }
        }
        call.SaveData();
    }

    // The saved-message entry: the caption, the auto-number member and the record id as members of the
    // message object the engine's message text opens.
    const std::string quotedCaption = JSONQuote(call.Struct ? call.Struct->Caption : std::string());
    // Strips the outer quotes but keeps the escapes inside, so a caption containing a quote cannot
    // end the message string early. An empty caption quotes to two characters, and the length of
    // zero then gives empty text.
    const std::string caption = quotedCaption.substr(1, quotedCaption.size() - 2);
    const std::string id = pegimpl::IdText(call.LastSavedId);
    if (data.act) {
        if (!splitresult) {
            // With the caption Order, no auto number and record id 12, the text added to msgnode
            // is: Order Saved","recordid":"12, where the quote after Saved closes the message
            // string.
            std::string msg = caption + " Saved";
            msg += call.AutoGenString.empty() ? std::string("\"")
                                              : qopegactions::FormatJSONFragment(call.AutoGenString, "1");
            msg += ",\"recordid\":\"" + id;
            data.act->msgnode += msg + ",";
        } else {
            // The split form is plain text: caption Order, auto number A1 and id 12 give "Order
            // Saved (A1),recordid=12".
            std::string msg = caption + " Saved";
            if (!call.AutoGenString.empty()) msg += " (" + call.AutoGenString + ")";
            data.act->createmsgnode(msg + ",recordid=" + id);
        }
        data.act->cmdnode = call.cmdnode;
    }
    return data.GetJSON();
}

// Finds out from the request XML which grids were sent and, for the others, sets the new row count
// back to the loaded one. Needs XMLDoc and dbCall to be set, so SaveForm calls it after building
// the request.
void TQoPEGActions::KeepUnsentGrids() {
    TDbCall& call = *dbCall;
    if (!call.Struct) return;
    // The grids of which the request sends no row keep their loaded rows: a task's values are usually the
    // header's, and the trim after the submission would otherwise delete every row of the other grids.
    std::vector<bool> sent(static_cast<size_t>(call.NewMaxRows.Count()), false);
    const TXMLNode root = XMLDoc.DocumentElement();
    const TXMLNode values = root.IsNull() ? TXMLNode() : root.FindNode("data");
    if (values.IsNull()) return;
    for (const TXMLNode& x : values.ChildNodes()) {
        const std::string name = x.NodeName();
        int frame = 0;
        // Row elements carry the frame number after the nine letters of "qop_recid": "qop_recid2"
        // gives frame 2. Anything that is not a number gives 0 and is ignored below. Other
        // elements are matched as form fields, so a single column is enough to mark its grid as
        // sent.
        if (StartsText("qop_recid", name))
            frame = StrToIntDef(name.substr(9), 0);
        else if (const auto f = call.Struct->GetField(name))
            frame = f->FrameNo;
        // Frames count from 1 and the flags from 0, so frame 2 sets flag 1. The range test keeps
        // an unexpected frame number from writing outside the vector.
        if (frame >= 1 && frame <= static_cast<int>(sent.size())) sent[static_cast<size_t>(frame - 1)] = true;
    }
    // Stops at the shorter of the two lists, since both are read at the same index. An entry of
    // "*" is left as it is.
    for (int i = 0; i < call.NewMaxRows.Count() && i < call.maxrows.Count(); ++i)
        if (!sent[static_cast<size_t>(i)] && call.NewMaxRows[i] != "*")
            call.NewMaxRows.SetStrings(i, call.maxrows[i]);
}
