// The action engine's editing events answered on the form's transaction: field values set with their
// dependants refreshed, a fill definition run, the engine's record deleted or cancelled in one database
// transaction (the access letter read on the loaded record), a new record of another form posted from
// report-view values, and a delimited file of the call's session folder read into the rows of a grid.
#include "services/uKMVDataObj.h"

#include <map>
#include <memory>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uFillStruct.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

// ---------------------------------------------------------------------------------------------------
// Set value

void TKMVDataObj::SetValueInAction(TXMLNode n) {
    Trace("Set Value Function In Action");
    const std::string framed = "," + FormLoadFldList + ",";
    TStringList deps;
    int row = 0, lastDC = 0;
    const actiontasks::TSetValueTriples read = actiontasks::ReadSetValueTriples(n);
    int remaining = n ? static_cast<int>(n.ChildElements().size()) : 0;
    for (const actiontasks::TSetValueEntry& e : read.triples) {
        Trace("Row No :" + IntToStr(remaining));
        remaining -= 3;
        ApplySetValue(e, row, lastDC, framed, true, deps);
    }
    if (read.incompleteAt >= 0)
        throw EXMLDocError("List index out of bounds (" + IntToStr(read.incompleteAt) + ")");
    RefreshDependants(deps, framed, lastDC, true);
}

void TKMVDataObj::ApplySetValue(const actiontasks::TSetValueEntry& e, int& row, int& lastDC,
                                const std::string& framed, bool extendList, TStringList& deps) {
    TDbCall& call = *DbCall;
    std::string value = e.value;
    if (!value.empty() && value[0] == ':') value = act->GetParamValue(value.substr(1));
    if (!e.row.empty() && e.row[0] == ':')
        row = StrToInt(act->GetParamValue(e.row));
    else if (!e.row.empty())
        row = StrToInt(e.row);
    Trace("Field Name :" + e.name);
    Trace("Field value :" + value);
    call.StoreData->SubmitValue(e.name, row, value, "", 0, 0, 0);
    if (extendList && framed.find("," + e.name + ",") == std::string::npos)
        FormLoadFldList += (FormLoadFldList.empty() ? "" : ",") + e.name;
    TFld* fd = call.Struct->GetField(e.name);
    if (!fd) return;
    lastDC = fd->FrameNo;
    if (lastDC < 2 || row < 2)
        call.Parser->RegisterVar(e.name, FieldTypeLetter(*fd), value);
    else
        RegisterActiveRowValues(lastDC, row);
    // While the form loads, the load itself refreshes what depends on the values.
    if (!(extendList && FormLoadingAct)) GetDepentendFldList(e.name, deps);
}

void TKMVDataObj::RefreshDependants(const TStringList& deps, const std::string& framed, int lastDC,
                                    bool extendList) {
    Trace("Refreshing values in depend field");
    TDbCall& call = *DbCall;
    TStoreData& sd = *call.StoreData;
    TValidate& v = *call.Validate;
    std::string computed;  // the value last computed in this pass
    for (int i = 0; i < deps.Count(); ++i) {
        const std::string& name = deps[i];
        TFld* fd = call.Struct->GetField(name);
        if (!fd) continue;
        if (extendList && framed.find("," + name + ",") == std::string::npos) FormLoadFldList += "," + name;
        if (fd->txtSelection) {
            if (fd->Exprn >= 0) {
                try {
                    if (call.Parser->EvalPrepared(fd->Exprn)) computed = call.Parser->Value();
                } catch (const std::exception&) {
                    // The value computed last stands.
                }
                sd.SubmitValue(name, 1, computed, "", 0, 0, 0);
                call.Parser->RegisterVar(name, FieldTypeLetter(*fd), computed);
            }
        } else if (!fd->AsGrid) {
            v.RefreshField(fd, 1, false);
        } else if (const int rows = sd.GetRowCount(fd->FrameNo); rows > 0) {
            if (fd->FrameNo == lastDC) {
                v.RefreshField(fd, 1, false);
                continue;
            }
            for (int r = 1; r <= rows; ++r) {
                v.RegRow(fd->FrameNo, r);
                const std::string old = v.Parser->GetVarValue(name);
                v.RefreshField(fd, r, false);
                if (sd.GetFieldValue(name, r) != old) UpdateChangedWebRowsList(fd->FrameNo, r);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// Fill

void TKMVDataObj::DoFillInAction(TXMLNode n) {
    Trace("Do Fillvalues InAction");
    DataFilledDcs.clear();
    const std::vector<TXMLNode> children = n ? n.ChildElements() : std::vector<TXMLNode>{};
    if (children.empty() || !DbCall) return;
    std::string text;
    for (const TXMLNode& line : children.front().ChildElements()) text += line.Text() + "\r\n";
    const TXMLDocument doc = LoadXMLFromWide(text);
    TFillStruct fill;
    Trace("Fill Object created");
    TDbCall& call = *DbCall;
    fill.qop = QoProvider;
    if (call.Validate->Parser != call.Parser.get()) call.Validate->UseParser(call.Parser.get());
    fill.validate = call.Validate;
    fill.StoreData = call.StoreData.get();
    fill.NewTrans = call.StoreData->LastSavedRecordId == 0;
    fill.ActionNode = doc.DocumentElement();
    Trace("Calling fill function in Fill Object");
    fill.Fill();
    DataFilledDcs = fill.DCNames();
}

// ---------------------------------------------------------------------------------------------------
// Delete and cancel

void TKMVDataObj::EnsureRemovalController() {
    if (DbCall) return;
    Trace("Creating dbcall");
    if (act->stype == "tstructs") {
        DbCall = NewController(act->sName);
    } else {
        DbCall = std::make_unique<TDbCall>();
        DbCall->qoprovider = QoProvider;
        DbCall->Dbm = dbm;
        DbCall->act = act.get();
    }
    PointEngineAtController();
}

std::string TKMVDataObj::DeleteDataInAction() {
    Trace("Executing Delete from action");
    if (act->transid.empty()) throw Exception("Structure Name not defined for this action");
    EnsureRemovalController();
    return RemoveRecord(act->RecId, false, std::string(), false);
}

std::string TKMVDataObj::CancelDataInAction() {
    Trace("Executing CANCEL from action");
    if (act->transid.empty()) throw Exception("Structure Name not defined for this action");
    EnsureRemovalController();
    std::string id = act->RecId;
    if (Trim(id).empty() && DbCall->Parser) id = DbCall->Parser->GetVarValue("recordid");
    const TXMLNode root = XMLDoc.DocumentElement();
    const TXMLNode remarks = root ? root.FindNode("cancelremarks") : TXMLNode();
    return RemoveRecord(id, true, remarks ? remarks.Text() : std::string(), true);
}

std::string TKMVDataObj::RemoveRecord(const std::string& idText, bool cancel, const std::string& remarks,
                                      bool flagFailure) {
    TDbCall& call = *DbCall;
    const double id = G().strtofloatz(idText);
    Trace(" Recordid=" + FloatToStr(id));
    if (id <= 0) return std::string();
    // The letter is read on the stored record, so that controls on its values apply.
    call.LoadData(id);
    RegisterActiveRowValues(1, 1);
    const std::string letter = CheckForAccess(call.transid());
    if (!letter.empty() && letter != "d") throw Exception("Access denied for deleting this transaction");
    if (call.StoreData->Cancelled) {
        const char* text =
            cancel ? "Transaction already cancelled" : "Can not delete the cancelled transaction";
        act->createmsgnode(text);
        Trace(text);
        return std::string();
    }
    const std::string conn = ConnectionName();
    ScopeExit onFailure([&] {
        if (dbm->InTransaction()) dbm->RollBack(conn);
        if (flagFailure) act->ValidationErrorInAction = true;
    });
    dbm->StartTransaction(conn);
    if (cancel) {
        call.CancelTransaction(id, remarks);
    } else {
        call.DeleteData(id);
        if (!call.ErrorStr.empty()) {
            dbm->RollBack(conn);
            onFailure.Release();
            return call.ErrorStr;
        }
    }
    dbm->Commit(conn);
    onFailure.Release();
    act->createmsgnode(cancel ? "Transaction has been canceled" : "Transaction has been deleted");
    return "done";
}

// ---------------------------------------------------------------------------------------------------
// Post from an iview

std::string TKMVDataObj::PostIviewFromAction(TXMLNode n) {
    const actiontasks::TPostTask task = actiontasks::ReadPostTask(n);
    RetireController();
    // The engine's record store and validator were the retired controller's: later tasks of the list
    // that need them (set value, fill) find none.
    PointEngineAtController();
    std::unique_ptr<TDbCall> call = NewController(task.form);
    TEVAL& engine = *act->CoreParser;
    for (const actiontasks::TKeyValue& kv : task.values) {
        const std::string variable = !kv.value.empty() && kv.value[0] == ':' ? kv.value.substr(1) : kv.value;
        const std::string value = engine.GetVarValue(variable);
        std::string type = engine.LastVarType();
        if (type.empty()) type = 'c';
        call->SubmitValue(kv.name, value, "", 0, 0, 0);
        call->Parser->RegisterVar(kv.name, type[0], value);
    }
    Trace("Starting database transaction for validating & saving");
    const std::string conn = G().connectionname;
    std::string failure;
    try {
        if (!dbm->InTransaction()) dbm->StartTransaction(conn);
        call->ValidateAndSave();
        if (!call->ErrorStr.empty()) {
            failure = call->ErrorStr;
            if (dbm->InTransaction()) dbm->RollBack(conn);
            dbm->update_errorlog(call->transid(), failure);
            Trace("Error : " + failure);
            act->createmsgnode(failure);
        } else {
            if (dbm->InTransaction()) dbm->Commit(conn);
            Trace("Transaction commited");
            if (!msgnode_created) act->createmsgnode("Transaction commited");
            msgnode_created = true;
        }
    } catch (const std::exception& e) {
        failure = e.what();
        act->createmsgnode(failure);
        if (dbm->InTransaction()) dbm->RollBack(conn);
        dbm->update_errorlog(call->transid(), failure);
    }
    // The post's controller goes with the call; the data object is left without one.
    if (failure.empty()) return "done";
    // A failed row stops an action list that breaks on errors.
    act->ValidationErrorInAction = true;
    return "@error*" + failure;
}

// ---------------------------------------------------------------------------------------------------
// Grid import

void TKMVDataObj::CopyCSVToDCInAction(const std::string& Filename, const std::string& transname,
                                      const std::string& hline, const std::string& seperator,
                                      TStringList& Csflist) {
    (void)transname;  // the target DC is the one of the first mapped field
    Trace("Importing");
    IsImpFromCSVToDC = true;
    int target = 0, row = 1;
    bool headerSkipped = false;
    try {
        // Only a file of the call's own session folder is read.
        const std::string name = ExtractFileName(Filename);
        if (!IsBareName(name) ||
            NativePath(ExtractFilePath(Filename) + "\\" + name) != NativePath(G().StartPath + "\\" + name))
            throw Exception("Refused file name " + Filename);
        TStringList lines;
        lines.LoadFromFile(NativePath(Filename));
        TDbCall& call = *DbCall;
        TStructDef& def = *call.Struct;
        TStoreData& sd = *call.StoreData;
        for (int l = 0; l < lines.Count(); ++l) {
            const std::string& line = lines[l];
            if (Trim(line).empty()) continue;
            Trace(line);
            if (hline == "hline" && !headerSkipped) {
                headerSkipped = true;
                continue;
            }
            std::map<std::string, std::string> values;  // lower-case field name -> value
            for (int m = 0; m < Csflist.Count(); ++m) {
                const actiontasks::TGridMapEntry e = actiontasks::ReadGridMapEntry(Csflist[m]);
                const TFld* fd = def.GetField(e.field);
                if (target == 0 && fd) {
                    call.fnames.Clear();
                    target = fd->FrameNo;
                    const int rows = sd.GetRowCount(target);
                    Trace("Frame No : " + IntToStr(target));
                    Trace("Row No : " + IntToStr(rows));
                    for (int k = 0; k < rows; ++k) sd.DeleteRow(target, 1);
                }
                std::string value;
                if (!e.source.empty() && e.source[0] == '+') {
                    if (call.Parser->Evaluate(e.source.substr(1))) value = call.Parser->Value();
                } else {
                    value = actiontasks::GetCSVColumn(line, seperator, actiontasks::GridMapColumn(e.source));
                }
                values[LowerCase(e.field)] = value;
            }
            if (target == 0)
                throw Exception("No field of the import map is a field of form " + call.transid());
            const TFrm& fm = *def.frames.at(static_cast<size_t>(target - 1));
            for (int k = 0; k < fm.FieldCount; ++k) {
                TFld* fd = def.flds.at(static_cast<size_t>(fm.StartIndex + k)).get();
                const auto it = values.find(LowerCase(fd->FieldName));
                if (it != values.end()) {
                    sd.SubmitValue(fd->FieldName, row, it->second, "", 0, 0, 0);
                    call.Parser->RegisterVar(fd->FieldName, FieldTypeLetter(*fd), it->second);
                    if (fd->SourceKey) call.Validate->RefreshField(fd, row, false);
                } else {
                    call.Validate->RefreshField(fd, row, false);
                }
                if (const int popup = call.PopAtThisField(fd); popup != -1) call.DoPopup(popup, row);
            }
            ++row;
            Trace("Row No : " + IntToStr(row) + " refreshing over");
        }
    } catch (const std::exception& e) {
        Trace(std::string("Error in Grid Import: ") + e.what());
    }
}
