// The action engine's save, load, open and page-load events answered on the form's transaction: a save
// of the current form in one database transaction, a record found by key values and loaded (or the
// client sent to another form), a form or the forms of a page bound and their computed fields returned;
// and the iview parameters a save of an iview definition reads from the request. The controller steps the
// handlers share (new controllers, swaps, retiring a replaced one) live here too.
#include "services/uKMVDataObj.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "actions/uDoCoreAction.h"
#include "data/uConnect.h"
#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

// ---------------------------------------------------------------------------------------------------
// Controllers of the handlers

std::unique_ptr<TDbCall> TKMVDataObj::NewController(const std::string& transid,
                                                    const TXMLDocument* definition) {
    // The caller owns the controller built here. Provider, connection, definition and engine are
    // handed over before the form is set, so the controller already has its collaborators when it
    // is bound to its transid.
    auto call = std::make_unique<TDbCall>();
    call->qoprovider = QoProvider;
    call->Dbm = dbm;
    call->sxml = definition;
    if (act) call->act = act.get();
    call->Settransid(transid);
    return call;
}

// The engine holds plain pointers into the current controller, so this must run whenever DbCall is
// replaced. With no controller both pointers become null instead of pointing at an old one.
void TKMVDataObj::PointEngineAtController() {
    if (!act) return;
    act->MainValidate = DbCall ? DbCall->Validate : nullptr;
    act->StoreData = DbCall ? DbCall->StoreData.get() : nullptr;
}

// Moves the controller onto a list instead of destroying it, so plain pointers still held to its
// validator or store stay valid. DbCall is null afterwards, and the caller has to set a new one.
void TKMVDataObj::RetireController() {
    if (DbCall) retiredCalls_.push_back(std::move(DbCall));
}

void TKMVDataObj::BindCurrentTo(const std::string& form) {
    if (DbCall && DbCall->transid() == form) return;
    // A controller stays bound to its form: another form gets a controller of its own.
    std::unique_ptr<TDbCall> call = NewController(form);
    // The new controller is built before the old one is retired, so a failure while building
    // leaves the current form bound. The engine is repointed last, once DbCall holds the new
    // controller.
    RetireController();
    DbCall = std::move(call);
    PointEngineAtController();
}

// Runs work with the given controller as DbCall, then swaps back on return or exception.
// Afterwards call again holds the temporary controller, which its owner releases. The engine's own
// pointers are not moved, so they keep pointing at the form's regular controller.
std::string TKMVDataObj::WithController(std::unique_ptr<TDbCall>& call,
                                        const std::function<std::string()>& work) {
    // The access letter is captured before it is cleared below. Placed after the clear, the guard
    // would put back an empty letter.
    const ScopeExit restore([this, &call, access = TransAccess] {
        std::swap(DbCall, call);
        TransAccess = access;
    });
    std::swap(DbCall, call);
    TransAccess.clear();  // the letter of this form is its own
    return work();
}

// A field without a data type counts as character, which also avoids reading the first letter of
// an empty string.
char TKMVDataObj::FieldTypeLetter(const TFld& fd) {
    return fd.DataType.empty() ? 'c' : fd.DataType[0];
}

std::string TKMVDataObj::ConnectionName() const {
    return connection ? connection->ConnectionName : G().connectionname;
}

// ---------------------------------------------------------------------------------------------------
// Save

std::string TKMVDataObj::SaveFromAction() {
    Trace("Executing save from action");
    if (!DbCall) throw Exception("DBCalll not assigned for save action");
    Trace("DBCalll assigned for save action");
    TDbCall& call = *DbCall;
    std::string letter = CheckForAccess(call.transid());
    // An empty letter counts as "d". Only "e" and "d" may save, so "n" or any other letter is
    // refused here, before the try block, with no rollback and no error flags set on the engine.
    if (letter.empty()) letter = "d";
    if (letter != "e" && letter != "d") throw Exception("Access denied for saving this transaction");
    Trace("Starting database transaction for validating & saving");
    TStoreData& sd = *call.StoreData;
    const bool notify = sd.ClientNotify;
    const std::string conn = ConnectionName();
    try {
        call.XMLData = &XMLDoc;
        sd.ClientNotify = false;
        Trace("DB Call Validate and save");
        call.ClearFields = false;
        TValidate& v = *call.Validate;
        v.OnWebSave = true;
        // The call also fills ivParamList as a side effect, and its result tells whether the
        // request carries an iview definition. The list is therefore handed to the validator only
        // when it was just read.
        v.ForIviewDef = GetIviewParamList(XMLDoc);
        if (v.ForIviewDef) v.ivParamList = ivParamList;
        // Validation runs before the transaction is started, so a rejected form needs no rollback
        // of this save. The error handler relies on this order to tell a validation error from a
        // database error.
        call.ValidateData();
        if (call.ErrorStr.empty()) {
            QoProvider->DeleteFromTransCheck();
            dbm->StartTransaction(conn);
            call.SaveData();
        }
        // One test covers both steps, since ErrorStr is set by a failed validation as well as by a
        // failed save. Throwing passes both to the handler below, so neither reaches the commit.
        if (!call.ErrorStr.empty()) {
            act->ValidationErrorInAction = true;
            throw Exception(call.ErrorStr);
        }
        dbm->Commit(conn);
        const std::string id = FloatToStr(call.LastSavedId);
        Trace("FNAme  " + sd.PrimaryTableName() + "id");
        Trace("Value  " + id);
        Trace("Record ID " + id);
        if (act->StoreData) act->StoreData->LastSavedRecordId = call.LastSavedId;
        act->RecId = id;
        const std::string result = id + "Transaction commited";
        sd.ClientNotify = notify;
        act->createcmdnode("action", "save");
        act->cmdnode += "},";
        act->createcmdnode("recid", id);
        act->cmdnode += "},";
        const std::string caption = call.Struct->Caption;
        // For caption Invoice, generated number INV-7 and record 1205 the message is "Invoice
        // Saved (INV-7),recordid=1205". Without a generated number the bracketed part is dropped.
        std::string message =
            call.AutoGenString.empty() ? caption + " Saved" : caption + " Saved (" + call.AutoGenString + ")";
        message += ",recordid=" + id;
        act->createmsgnode(message);
        act->SavedFromAction = true;
        return result;
    } catch (const std::exception& e) {
        const std::string m = e.what();
        Trace("Action Save");
        Trace("uKMVDataObj\\SaveFromAction\\ Exception " + m);
        act->ValidationErrorInAction = true;
        act->errorinactionsave = true;
        Trace("uKMVDataObj\\SaveFromAction\\ Checking InTransaction ");
        std::string answer = m;
        // An open transaction means the failure came after validation, from the save or the
        // commit: the work is rolled back and the database message translated. Otherwise, if the
        // validator named a field, the field and row are added to the message.
        if (dbm->InTransaction()) {
            Trace("uKMVDataObj\\SaveFromAction\\ InTransaction - True ");
            Trace("uKMVDataObj\\SaveFromAction\\ RollBack ");
            dbm->RollBack(conn);
            answer = dbm->GetZantroMsg(m);
        } else if (call.Validate && !call.Validate->error_fieldname.empty()) {
            // Read inside a JSON string after "msg", the suffix makes a second key errfld.
            answer =
                m + "\" , \"errfld\" : \"" + call.Validate->error_fieldname + "," + call.Validate->error_row;
        }
        Trace(answer);
        // The failure is thrown again with the prepared answer as its text, so the caller sees the
        // translated or extended message and not the first one.
        throw Exception(answer);
    }
}

// ---------------------------------------------------------------------------------------------------
// Load

std::string TKMVDataObj::LoadDataInAction(const std::string& s, TXMLNode n) {
    // The lookup is passed as a function because it reads DbCall, which must first be the
    // controller of the form being loaded.
    return LoadRecordInto(s, nullptr, [&] { return FindRecordToLoad(s, n); });
}

// Returns the form that was current before the call, or an empty string if there was none. A
// caller can compare it with the requested form to see whether another form was asked for.
std::string TKMVDataObj::LoadRecordInto(const std::string& s, const TXMLDocument* scriptDefinition,
                                        const std::function<std::string()>& find) {
    Trace("Executing load from action");
    std::string result;
    std::unique_ptr<TDbCall> other;
    if (DbCall) {
        result = DbCall->transid();
        if (s != result) {
            // Another form: its controller serves this call only; the current one is put back after.
            other = NewController(s, scriptDefinition);
            // With this flag set the steps below check access, find the record and register its
            // id, but load no data.
            act->Moved_To_Other_Page = true;
        }
    } else {
        // With no form open yet, the requested one becomes the current form and stays so after the
        // call.
        DbCall = NewController(s);
        PointEngineAtController();
    }
    auto load = [&]() -> std::string {
        if (FormAccess(s) == "n") throw Exception("Access denied for this transaction");
        const std::string id = find();
        // The variable is registered even when no record was found, so later expressions see an
        // empty recordid and not one left from an earlier load.
        act->CoreParser->RegisterVar("recordid", 'c', id);
        if (!act->Moved_To_Other_Page && !id.empty()) {
            Trace("Loading data from " + id);
            const double recordId = StrToFloat(id);
            if (DbCall->Struct->quickload) {
                DbCall->LoadDataForWeb(recordId);
                act->RecId = id;
                LoadDataByAction = true;
            } else {
                DbCall->LoadData(recordId);
            }
            // The letter is read again on the loaded record, so that controls on its values apply.
            RegisterActiveRowValues(1, 1);
            if (FormAccess(s) == "n") {
                // The data is already in the controller when the second check refuses it, so it is
                // cleared before the exception leaves.
                DbCall->Clear();
                throw Exception("Access denied for this transaction");
            }
        }
        return std::string();
    };
    if (other) {
        WithController(other, load);
        Trace("dbcall reassigned");
    } else {
        load();
    }
    Trace("Executing load from action over");
    return result;
}

std::string TKMVDataObj::FindRecordToLoad(const std::string& s, TXMLNode n) {
    Trace("Load Data Function");
    return FindRecord(actiontasks::ReadKeyValues(n), s, true);
}

// Turns key values into a query for the record id of the current controller's primary table and
// returns the id as text, or an empty string when nothing matches. For a table named orders the
// query starts "select ordersid from orders where".
std::string TKMVDataObj::FindRecord(const std::vector<actiontasks::TKeyValue>& values, const std::string& s,
                                    bool lowerCaseColumn) {
    TStructDef& def = *DbCall->Struct;
    const std::string table = def.PrimaryTable;
    actiontasks::TLookupForm form;
    form.form = s;
    form.primaryTable = table;
    form.variableLiteral = [this](const std::string& name) { return act->GetPValue(name); };
    form.isCharacter = [&def](const std::string& column) {
        const TFld* fd = def.GetField(column);
        // A column the form does not define is treated as numeric. Types 'c' and 't' both count as
        // character.
        const char t = fd ? FieldTypeLetter(*fd) : 'n';
        return t == 'c' || t == 't';
    };
    const std::vector<actiontasks::TLookupKey> keys = actiontasks::LookupKeys(values, form);
    const std::string condition = actiontasks::LookupCondition(keys);
    Trace("Where Condition : " + (condition.empty() ? std::string() : " and " + condition));
    // Without a usable key no query is run. The bare select would have no condition and could not
    // pick out a record.
    if (condition.empty()) return std::string();
    const std::string head = "select " + table + "id from " + table + " where ";
    Trace("SQL : " + head + condition);
    TXMLDocument answer;
    try {
        answer = QoProvider->GetOneRecord(head + condition, "", "", "");
    } catch (const std::exception&) {
        // Once more, comparing the character keys as text patterns.
        const std::string retry = head + actiontasks::RetryCondition(keys);
        Trace("SQL : " + retry);
        // A failure of this second query is not caught and goes to the caller.
        answer = QoProvider->GetOneRecord(retry, "", "", "");
    }
    std::string result;
    const TXMLNode root = answer.DocumentElement();
    const std::vector<TXMLNode> rows = root ? root.ChildElements() : std::vector<TXMLNode>{};
    // If several records match, the first row decides. The id column is looked up in upper case,
    // then in lower case if the caller asked for it, then as spelled in the definition.
    if (!rows.empty()) {
        const std::string column = table + "id";
        TXMLNode cell = rows.front().FindNode(UpperCase(column));
        if (!cell && lowerCaseColumn) cell = rows.front().FindNode(LowerCase(column));
        if (!cell) cell = rows.front().FindNode(column);
        if (cell) result = cell.Text();
        Trace("Record to load : " + result);
    }
    return result;
}

std::string TKMVDataObj::FormAccess(const std::string& form) {
    // The call keeps the strictest letter of its own form; another form's letter is read alone.
    if (act && form == act->transid) return CheckForAccess(form);
    // The shared letter is emptied for this one check and put back when the function is left, so
    // another form's rights do not mix with those of the engine's form.
    Restore<std::string> readAlone(TransAccess, std::string());
    return CheckForAccess(form);
}

// ---------------------------------------------------------------------------------------------------
// Open and page load

std::string TKMVDataObj::OpenDataInAction(const std::string& s, TXMLNode rnode) {
    Trace("Executing Open TSruct from action");
    Trace("Creating dbcall");
    // Unlike a load of another form, opening replaces the current controller for good, and the
    // steps after it work on the newly opened form.
    BindCurrentTo(s);
    if (FormAccess(DbCall->transid()) == "n") throw Exception("Access denied for this transaction");
    TStringList submitted;
    for (const actiontasks::TKeyValue& kv : actiontasks::ReadKeyValues(rnode)) {
        // A leading colon marks a variable and is cut off, so ":cust" and "cust" both read the
        // variable cust.
        const std::string variable = !kv.value.empty() && kv.value[0] == ':' ? kv.value.substr(1) : kv.value;
        const std::string value = act->CoreParser->GetVarValue(variable);
        if (!DbCall->Struct->GetField(kv.name)) continue;
        Trace("Submiting values : " + kv.name + "=" + value);
        DbCall->SubmitValue(kv.name, value, "", 0, 0, 0);
        submitted.Add(kv.name);
    }
    // Computed fields are worked out only after all values are submitted, so that they can build
    // on the complete set.
    return ComputedFields(submitted, "");
}

std::string TKMVDataObj::PageDataInAction(const std::string& s, TXMLNode rnode) {
    Trace("Executing Page Data load from action");
    Trace("Creating dbcall");
    TGeneralFunctions& g = G();
    const std::vector<actiontasks::TKeyValue> values = actiontasks::ReadKeyValues(rnode);
    TStringList submitted;
    std::string result;
    for (int i = 1;; ++i) {
        const std::string t = g.GetNthString(s, i);
        // Forms are counted from 1, and the first empty entry ends the list. When the loop is over
        // the last form is the current one, and the earlier ones have been retired.
        if (t.empty()) break;
        BindCurrentTo(t);
        if (FormAccess(t) == "n") throw Exception("Access denied for this transaction");
        for (const actiontasks::TKeyValue& kv : values) {
            const std::string variable =
                !kv.value.empty() && kv.value[0] == ':' ? kv.value.substr(1) : kv.value;
            // Names are split at the first dot: "ord.qty" gives form ord and field qty. A name
            // without a dot, or with another form in front, is skipped for this form.
            const size_t dot = kv.name.find('.');
            const std::string formPart = dot == std::string::npos ? std::string() : kv.name.substr(0, dot);
            const std::string field = dot == std::string::npos ? std::string() : kv.name.substr(dot + 1);
            Trace("Sname in page : " + formPart);
            if (dot == std::string::npos || formPart != t) continue;
            const std::string value = act->CoreParser->GetVarValue(variable);
            if (!DbCall->Struct->GetField(field)) continue;
            Trace("Submiting values : " + field + "=" + value);
            DbCall->SubmitValue(field, value, "", 0, 0, 0);
            submitted.Add(field);
        }
        result += ComputedFields(submitted, t + ".");
    }
    return result;
}

// Runs the entry logic of each remaining field in definition order and returns the non-empty
// values as "total=150,tax=15,", with a comma after the last one too. Submitted fields, grid
// fields and fields with entry mode "select" are left out.
std::string TKMVDataObj::ComputedFields(const TStringList& submitted, const std::string& prefix) {
    TDbCall& call = *DbCall;
    TStoreData& sd = *call.StoreData;
    std::string result;
    for (const auto& f : call.Struct->flds) {
        TFld& fd = *f;
        if (submitted.IndexOf(fd.FieldName) >= 0 || fd.AsGrid || SameText(fd.ModeofEntry, "select")) continue;
        // A DC outside grids holds row 1 even before it has values.
        const int row = std::max(1, sd.GetRowCount(fd.FrameNo));
        try {
            call.Validate->EnterField(fd.FieldName, row);
        } catch (const std::exception&) {
            // The value is read whatever the entry logic made of it.
        }
        const std::string value = sd.GetFieldValue(fd.FieldName, row);
        if (value.empty()) continue;
        // The parser variable carries the bare field name, so fields entered later can refer to
        // it. The form prefix goes only into the answer and the engine's field list.
        call.Parser->RegisterVar(fd.FieldName, FieldTypeLetter(fd), value);
        Trace("Register Var : " + fd.FieldName + "=" + value);
        result += prefix + fd.FieldName + "=" + value + ",";
        act->flist.Add(prefix + fd.FieldName);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Iview parameters

bool TKMVDataObj::GetIviewParamList(const TXMLDocument& document) {
    const TXMLNode root = document.DocumentElement();
    const TXMLNode varlist = root ? root.FindNode("varlist") : TXMLNode();
    const TXMLNode row = varlist ? varlist.FindNode("row") : TXMLNode();
    // Without a varlist row the request holds no iview definition, and ivParamList keeps its
    // earlier value.
    if (!row) return false;
    // A ready parameter list takes precedence. Only without one are the parameters derived from
    // the SQL text and their stored types.
    if (const TXMLNode params = row.FindNode("iviewparams")) {
        ivParamList = params.Text();
        return true;
    }
    if (const TXMLNode sql = row.FindNode("SQL_editor_paramsql")) {
        const TXMLNode name = row.FindNode("iname");
        ivParamList = GetIviewParamTypes(name ? name.Text() : std::string(), sql.Text());
        return true;
    }
    return false;
}

// Builds the list from the parameters named in the SQL, in their order. If cust is stored as
// Character and fromdate as Date, the result is "cust~c,fromdate~d". The parser belongs to the
// current controller, so one must be bound.
std::string TKMVDataObj::GetIviewParamTypes(const std::string& iname, const std::string& sql) {
    const std::string names = DbCall->Parser->ExtractQueryParams(sql);
    if (names.empty()) return std::string();
    const std::string lower = G().SQLLower;
    std::unique_ptr<TXDS> q(dbm->GetXDS(nullptr));
    std::string out;
    for (const std::string& p : SplitString(names, ",")) {
        if (p.empty()) continue;
        // One query object serves all parameters, so it is closed before its text is set anew.
        q->close();
        q->SetSqlText("select datatype,scripttext from dez_iviewparams where " + lower + "(iname)=:i and " +
                      lower + "(pname)=:p");
        // Both sides of the comparison are lowered, so the case in which the iview or parameter
        // name was stored does not matter.
        q->AssignParam(0, LowerCase(iname), "c");
        q->AssignParam(1, LowerCase(p), "c");
        q->open();
        // A parameter with no stored row is left out of the list and gets no default type.
        if (!q->eof()) {
            const std::string type = q->fieldbyname("datatype").AsString();
            out += "," + p + "~" + LowerCase(type.substr(0, 1));
        }
        q->close();
    }
    // Each entry was added with a comma in front, so the first character is dropped. The empty
    // case is tested first because substr(1) on an empty string would throw.
    return out.empty() ? out : out.substr(1);
}
