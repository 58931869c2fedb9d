// The import engine: difference records, the value comparers and the comparison of an incoming form
// definition with the installed one, which fires the change events for every difference.
#include "definitions/import/uImportDiff.h"

#include <exception>

#include "data/uDBManager.h"
#include "data/uXDS.h"
#include "definitions/import/ImportDiffWalks.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uDbCall.h"
#include "transactions/uMDMap.h"
#include "transactions/uProvideLink.h"

using namespace platform;

namespace {

// Gives the text kept in the detail records; the comparison itself is made on the bool values.
std::string BoolText(bool b) {
    return b ? "True" : "False";
}

// A list as the whole text of a string list: every line followed by CR LF.
std::string LinesText(const std::vector<std::string>& lines) {
    // The lines "a" and "b" give "a\r\nb\r\n", and an empty list gives an empty text. The form
    // matches what CompareListValue gets from a string list, so both kinds of list are recorded
    // alike.
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Records and value comparers

void TImportDiff::CreateStructDiff() {
    // Takes Transid and Stype as they stand, so the header of the incoming definition must be read
    // first. A record that was started but never joined the list is freed here.
    pendingDiff_ = std::make_unique<TStructDiff>();
    pendingDiff_->Transid = Transid;
    pendingDiff_->SType = Stype;
    // StructDiff stays valid when EndPrepare moves the record into StructDiffList: only the owner
    // changes, not the address. The comparison steps that follow the preparation still write
    // through it.
    StructDiff = pendingDiff_.get();
}

// Needs a record started by CreateStructDiff, since StructDiff is used without a check. The
// details are held by unique_ptr, so CreatedDetail keeps pointing at its item when the vector
// grows.
void TImportDiff::AddCreated(const std::string& SType, const std::string& SName) {
    StructDiff->CreatedDetailList.push_back(std::make_unique<TCreatedDetail>(TCreatedDetail{SType, SName}));
    CreatedDetail = StructDiff->CreatedDetailList.back().get();
}

void TImportDiff::AddDeleted(const std::string& SType, const std::string& SName) {
    StructDiff->DeletedDetailList.push_back(std::make_unique<TDeletedDetail>(TDeletedDetail{SType, SName}));
    DeletedDetail = StructDiff->DeletedDetailList.back().get();
}

// Writes exactly one detail for each call and hands `differ` back, so a caller can record a
// property and decide on its change event in one condition.
bool TImportDiff::Record(bool differ, const std::string& nText, const std::string& oText,
                         const std::string& SType, const std::string& SName, const std::string& SProperty) {
    if (differ) {
        // The record takes the installed text before the incoming one, the reverse of the
        // parameter order. Width 10 installed and 12 incoming gives OldValue "10" and NewValue
        // "12".
        StructDiff->ModifiedDetailList.push_back(
            std::make_unique<TModifiedDetail>(TModifiedDetail{SType, SName, SProperty, oText, nText}));
        ModifiedDetail = StructDiff->ModifiedDetailList.back().get();
    } else {
        // Only the installed text is kept. It can still differ from the incoming one in outer
        // blanks, because the text comparers trim before they decide.
        StructDiff->UnModifiedDetailList.push_back(
            std::make_unique<TUnModifiedDetail>(TUnModifiedDetail{SType, SName, SProperty, oText}));
        UnModifiedDetail = StructDiff->UnModifiedDetailList.back().get();
    }
    return differ;
}

bool TImportDiff::CompareStrValue(const std::string& n, const std::string& o, const std::string& SType,
                                  const std::string& SName, const std::string& SProperty) {
    // Outer blanks do not count but letter case does: "Name " equals "Name", while "name" is a
    // change. The record gets the untrimmed texts.
    return Record(Trim(n) != Trim(o), n, o, SType, SName, SProperty);
}

bool TImportDiff::CompareIntValue(int n, int o, const std::string& SType, const std::string& SName,
                                  const std::string& SProperty) {
    return Record(n != o, IntToStr(n), IntToStr(o), SType, SName, SProperty);
}

bool TImportDiff::CompareBoolValue(bool n, bool o, const std::string& SType, const std::string& SName,
                                   const std::string& SProperty) {
    return Record(n != o, BoolText(n), BoolText(o), SType, SName, SProperty);
}

bool TImportDiff::CompareListValue(const TStringList* n, const TStringList* o, const std::string& SType,
                                   const std::string& SName, const std::string& SProperty) {
    // A list that does not exist counts as an empty one, so going from no list to an empty list is
    // no change. newtext and oldtext are members, overwritten by the next list, node or line
    // comparison.
    newtext = n ? n->Text() : std::string();
    oldtext = o ? o->Text() : std::string();
    return Record(Trim(newtext) != Trim(oldtext), newtext, oldtext, SType, SName, SProperty);
}

bool TImportDiff::CompareCharValue(char n, char o, const std::string& SType, const std::string& SName,
                                   const std::string& SProperty) {
    // An unset character (code 0) is shown as empty text.
    auto text = [](char value) { return value ? std::string(1, value) : std::string(); };
    return Record(n != o, text(n), text(o), SType, SName, SProperty);
}

bool TImportDiff::CompareNodeValue(const TXMLNode& n, const TXMLNode& o, const std::string& SType,
                                   const std::string& SName, const std::string& SProperty) {
    // The nodes are compared as XML text, so a different attribute order or inner spacing counts
    // as a change even when the content means the same. An absent node reads as empty text.
    newtext = n ? n.Xml() : std::string();
    oldtext = o ? o.Xml() : std::string();
    return Record(Trim(newtext) != Trim(oldtext), newtext, oldtext, SType, SName, SProperty);
}

// ---------------------------------------------------------------------------------------------------
// Loading both sides

void TImportDiff::ReadHeader(const TXMLDocument& xml, const char* nameCode, const char* captionCode,
                             const char* kind) {
    // A document without a root raises before Transid, Caption and Stype are touched, so they
    // still hold the values of the definition read before.
    Enode = xml.DocumentElement();
    if (!Enode) throw EXMLDocError("No document element");
    NNode = Enode.FirstChild();
    // The header is the first child of the root. If that child or the name element is absent,
    // Transid becomes empty instead of keeping the previous definition's name; for forms,
    // RequireFormName turns that into an error.
    Transid = NNode && NNode.FindNode(nameCode) ? NNode.FindNode(nameCode).Text() : std::string();
    Caption = NNode && NNode.FindNode(captionCode) ? NNode.FindNode(captionCode).Text() : std::string();
    Stype = kind;
}

void TImportDiff::ReadTStructHeader(const TXMLDocument& xml) {
    ReadHeader(xml, formcode::kStructTransId, formcode::kStructCaption, "TStruct");
}

void TImportDiff::RequireFormName(const std::string& fileName) const {
    // A name made of blanks only counts as no name. The test relies on ReadTStructHeader having
    // just set Transid for this file.
    if (Trim(Transid).empty()) throw Exception("Form definition " + fileName + " names no form");
}

bool TImportDiff::IsInstalled(const std::string& table) {
    TGeneralFunctions& g = *Qopro->dbm->gf;
    Ixds = Qopro->dbm->GetXDS(nullptr);
    Ixds->setbuffered(true);
    // Both sides are lower-cased, so a form stored as "SalesOrd" is found for an incoming
    // "SALESORD". The name is quoted as a literal, while the table name goes in as it is and must
    // come from the code, not from a definition.
    Ixds->CDS->SetCommandText("select name from " + table + " where " + g.SQLLower +
                              "(name)= " + QuotedStr(Lower()));
    // The query stays open in Ixds after the answer is given; for a form, EndPrepare closes and
    // frees it.
    Ixds->open();
    return !Ixds->CDS->IsEmpty();
}

void TImportDiff::DeleteCacheFile(const std::string& name) {
    // The name comes from the definition: only a plain file name is looked for.
    if (name.find_first_of("/\\:") != std::string::npos || StartsStr("..", name)) return;
    TGeneralFunctions& g = *Qopro->dbm->gf;
    const std::string f =
        IncludeTrailingPathDelimiter(g.StartPath) + "Structures\\" + g.AppName + "\\" + name;
    if (FileExists(f)) DeleteFile(f);
}

// Replaces the controller held in `call`, which frees the earlier one along with the model it
// owned; pointers taken from that one must not be used afterwards.
std::string TImportDiff::Bind(std::unique_ptr<TDbCall>& call, const TXMLDocument* xml) {
    call = std::make_unique<TDbCall>();
    // The provider, the database manager and the definition must be in place before Settransid,
    // which does the loading. A null `xml` is passed for the installed form, the incoming document
    // for the new one.
    call->qoprovider = Qopro;
    call->Dbm = Qopro->dbm;
    call->sxml = xml;
    try {
        call->Settransid(Transid);
    } catch (const std::exception& e) {
        // The failure is returned as text and the controller is left in `call`. PrepareTStructDiff
        // relies on this to reach a model that was built only in part.
        return e.what();
    }
    return {};
}

// Kept apart from Bind because the caller treats the failures differently: an incoming form that
// does not bind may still have its tables made, while one whose maps fail is only reported as a
// load error.
std::string TImportDiff::BuildMaps(TDbCall& call) {
    try {
        call.CreateMapObjects();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Every return of PrepareTStructDiff goes through here, so the record joins the list even for a
// form that failed to load and its ErrorMsg reaches the reader of the list.
int TImportDiff::EndPrepare(int result, bool freeCalls) {
    if (pendingDiff_) StructDiffList.push_back(std::move(pendingDiff_));
    if (Ixds) Ixds->close();
    Ixds.reset();
    // The controllers are kept only for result 0, because the comparison steps that follow read
    // both models through OldStruct, NewStruct and the map pointers.
    if (freeCalls) ClearStructs();
    return result;
}

// Needs ReadTStructHeader and CreateStructDiff to have run for the same document: the first
// supplies the name that is looked up and bound, the second the record that takes the change
// lines.
int TImportDiff::PrepareTStructDiff(const TXMLDocument& xml) {
    const bool installed = IsInstalled("tstructs");
    // The change events append their lines to this list. A later pass can replay them through
    // RunLogSQLScript, so the order in which events fire here is also the order of the replay.
    TStringList* script = &StructDiff->LogSQLScript;
    // The installed form's detail relation rows are rebuilt only once both sides have loaded: a form that
    // does not load keeps them.
    auto loaded = [&] {
        if (OnDeleteDetailRelations) OnDeleteDetailRelations(Transid, script);
    };
    // The incoming definition could not be bound: its tables are made from the model as far as it was
    // built. Without a model nothing can be made, and the message is the form's load error.
    auto unbound = [&](const std::string& message) {
        // Bind leaves the controller in place when it fails, so its Struct can be tested: null
        // means that loading stopped before there was a model.
        NewStruct = NewDBCall->Struct.get();
        if (!NewStruct) {
            StructDiff->ErrorMsg = message;
            return EndPrepare(1, true);
        }
        loaded();
        if (OnCreateTStruct) OnCreateTStruct(*NewStruct, script);
        // This path serves an installed form too: when its incoming definition does not bind but
        // left a model, it is recorded as created and result 1 keeps the property comparison from
        // running.
        AddCreated("TStruct", Transid);
        return EndPrepare(1, true);
    };
    if (installed) {
        std::string message;
        try {
            // Done before the installed form is bound. If the deletion raises, the message stops
            // the chain: both Bind and BuildMaps are skipped and the form ends as one that could
            // not be loaded.
            DeleteCacheFile(Transid + ".tstructs");
        } catch (const std::exception& e) {
            message = e.what();
        }
        // Each step runs only while the message is still empty, so the first failure is the one
        // that reaches ErrorMsg.
        if (message.empty()) message = Bind(OldDBCall, nullptr);
        if (message.empty()) message = BuildMaps(*OldDBCall);
        if (!message.empty()) {
            StructDiff->ErrorMsg = message;
            return EndPrepare(1, true);
        }
        OldStruct = OldDBCall->Struct.get();
        // Borrowed from OldDBCall, like OldStruct, and valid only while that controller lives.
        // They are taken after BuildMaps has succeeded.
        omdmapdefs = &OldDBCall->MDMap->GetDefList();
        ogenmapsdrecs = &OldDBCall->ProvideLink->StoreDataList;
        message = Bind(NewDBCall, &xml);
        if (!message.empty()) return unbound(message);
        message = BuildMaps(*NewDBCall);
        if (!message.empty()) {
            StructDiff->ErrorMsg = message;
            return EndPrepare(1, true);
        }
        NewStruct = NewDBCall->Struct.get();
        nmdmapdefs = &NewDBCall->MDMap->GetDefList();
        ngenmapsdrecs = &NewDBCall->ProvideLink->StoreDataList;
        // Fires only after the last step that can fail to load, and before the header comparison,
        // so its change lines come ahead of those the comparison adds.
        loaded();
        // The header is compared while the record is still pending; StructDiff already points to
        // it, so the details land in the right place. The remaining parts are compared by the
        // caller once it sees result 0.
        CompareTStructHeader(*NewStruct, *OldStruct, "TStruct", NewStruct->Transid);
        return EndPrepare(0, false);
    }
    // A new form has no installed side, so nothing is compared: the handler makes its tables from
    // the whole model and a single created detail stands for the form.
    std::string message = Bind(NewDBCall, &xml);
    if (!message.empty()) return unbound(message);
    message = BuildMaps(*NewDBCall);
    if (!message.empty()) {
        StructDiff->ErrorMsg = message;
        return EndPrepare(1, true);
    }
    NewStruct = NewDBCall->Struct.get();
    loaded();
    // The handler gets the model by reference and EndPrepare frees its controller right after, so
    // a handler must not keep that reference.
    if (OnCreateTStruct) OnCreateTStruct(*NewStruct, script);
    AddCreated("TStruct", Transid);
    return EndPrepare(1, true);
}

// ---------------------------------------------------------------------------------------------------
// The form's parts

void TImportDiff::CompareTStructHeader(TStructDef& n, TStructDef& o, const std::string& SType,
                                       const std::string& SName) {
    // In the conditions below the comparison stands before the test of the handler. Turned round,
    // an unset event would skip the comparison and the property would be missing from the record.
    TStringList* script = &StructDiff->LogSQLScript;
    CompareStrValue(n.Caption, o.Caption, SType, SName, "Caption");
    CompareStrValue(n.savecontrol, o.savecontrol, SType, SName, "Savecontrol");
    CompareStrValue(n.delcontrol, o.delcontrol, SType, SName, "Deletecontrol");
    if (CompareStrValue(n.SchemaName, o.SchemaName, SType, SName, "SchemaName") && OnSchemaNameChange)
        OnSchemaNameChange(n, o, script);
    CompareStrValue(n.DocDateField, o.DocDateField, SType, SName, "DocDateField");
    CompareStrValue(n.treeparents, o.treeparents, SType, SName, "TreeParents");
    CompareStrValue(n.treetables, o.treetables, SType, SName, "TreeTables");
    // The incoming flag tells the handler which way to go. With tracking on in the installed form
    // and off in the incoming one, it is called with false, under the incoming schema and form
    // name.
    if (CompareBoolValue(n.track, o.track, SType, SName, "Track") && OnCreateorDeleteHistoryTable)
        OnCreateorDeleteHistoryTable(n.track, n.SchemaName, n.Transid, script);
    if (CompareBoolValue(n.attach, o.attach, SType, SName, "Attach") && OnCreateorDeleteAttachTable)
        OnCreateorDeleteAttachTable(n.attach, n.SchemaName, n.Transid, script);
    if (CompareBoolValue(n.WorkFlow, o.WorkFlow, SType, SName, "WorkFlow") && OnCreateorDeleteWorkflowTable)
        OnCreateorDeleteWorkflowTable(n.WorkFlow, n.SchemaName, n.Transid, script);
    CompareBoolValue(n.TrackAllFields, o.TrackAllFields, SType, SName, "TrackAllFields");
}

// DCs are paired by position, not by table. With installed tables A, B and incoming A, X, B, the
// second pair is X against B, which is a table change, and the third DC, B, is new. The names
// passed to the events (nschemaname, nprimarytable, ntransid) must be set before this runs.
void TImportDiff::CompareDCs(TStructDef& n, TStructDef& o) {
    importdiff::CompareByPosition<TFrm>(
        n.frames, o.frames, "dc",
        [&](TFrm& incoming, TFrm& installed, const std::string& name) {
            CompareDC(incoming, installed, "DC", name);
        },
        [&](TFrm& incoming, const std::string& name) {
            if (OnCreateDC)
                OnCreateDC(&incoming, nschemaname, nprimarytable, ntransid, &StructDiff->LogSQLScript);
            AddCreated("DC", name);
        },
        [&](const std::string& name) { AddDeleted("DC", name); });
}

void TImportDiff::CompareDC(TFrm& n, TFrm& o, const std::string& SType, const std::string& SName) {
    TStringList* script = &StructDiff->LogSQLScript;
    CompareIntValue(n.FrameNo, o.FrameNo, SType, SName, "FrameNo");
    CompareIntValue(n.Parent, o.Parent, SType, SName, "Parent");
    CompareIntValue(n.PageNo, o.PageNo, SType, SName, "PageNo");
    CompareIntValue(n.PopParent, o.PopParent, SType, SName, "PopParent");
    CompareIntValue(n.PopIndex, o.PopIndex, SType, SName, "PopIndex");
    // A changed table name is handled as a new DC table followed by the removal of the old one.
    // The creation uses the incoming names and the deletion the installed ones, because the two
    // tables may lie in different schemas.
    if (CompareStrValue(n.TableName, o.TableName, SType, SName, "TableName")) {
        if (OnCreateDC) OnCreateDC(&n, nschemaname, nprimarytable, ntransid, script);
        if (OnDeleteDC) OnDeleteDC(&o, oschemaname, oprimarytable, otransid, script);
    }
    CompareStrValue(n.caption, o.caption, SType, SName, "Caption");
    // Comes after the table name step, so when both properties change, the table event has already
    // run under the new name.
    if (CompareBoolValue(n.AsGrid, o.AsGrid, SType, SName, "AsGrid") && OnAsGridChange)
        OnAsGridChange(&n, nschemaname, nprimarytable, ntransid, script);
    CompareBoolValue(n.Popup, o.Popup, SType, SName, "Popup");
    CompareBoolValue(n.AllowChange, o.AllowChange, SType, SName, "AllowChange");
    CompareBoolValue(n.ReadOnly, o.ReadOnly, SType, SName, "ReadOnly");
    CompareBoolValue(n.AllowEmpty, o.AllowEmpty, SType, SName, "AllowEmpty");
    CompareStrValue(n.ActRowDeps, o.ActRowDeps, SType, SName, "ActRowDeps");
}

// Fields are paired by name, so a moved field is still compared with itself. A renamed one has no
// partner: "qty" becoming "quantity" gives one created and one deleted field. The walk also
// receives nfldslist and ofldslist for the names of the two sides.
void TImportDiff::CompareFields(TStructDef& n, TStructDef& o) {
    const std::string SType = "InputField";
    importdiff::CompareByName<TFld>(
        n.flds, o.flds, nfldslist, ofldslist, [](const TFld& field) { return field.FieldName; },
        [&](TFld& incoming, TFld& installed, const std::string& name) {
            CompareField(incoming, installed, SType, name);
        },
        [&](TFld& incoming, const std::string& name) {
            AddCreated(SType, name);
            if (OnCreateField) OnCreateField(&incoming, nschemaname, ntransid, &StructDiff->LogSQLScript);
        },
        [&](TFld& installed, const std::string& name) {
            // The deletion works on the installed field with the installed schema and form name,
            // since the incoming form no longer knows the column.
            AddDeleted(SType, name);
            if (OnDeleteField) OnDeleteField(&installed, oschemaname, otransid, &StructDiff->LogSQLScript);
        });
}

void TImportDiff::CompareField(TFld& n, TFld& o, const std::string& SType, const std::string& SName) {
    TStringList* script = &StructDiff->LogSQLScript;
    // A field that moved to another table is first removed from the old one, using the installed
    // field and names. For a stored field whose SaveValue is unchanged, the OnCreateField call
    // further down then covers the new table.
    if (CompareStrValue(n.Tablename, o.Tablename, SType, SName, "Tablename") && OnDeleteField)
        OnDeleteField(&o, oschemaname, otransid, script);
    // The column's shape: comparing stops at the first of type, width and the two decimal counts that
    // differs.
    const bool shape = CompareStrValue(n.DataType, o.DataType, SType, SName, "DataType") ||
                       CompareIntValue(n.Width, o.Width, SType, SName, "Width") ||
                       CompareIntValue(n.Dec, o.Dec, SType, SName, "Dec") ||
                       CompareIntValue(n.DBDec, o.DBDec, SType, SName, "DBDec");
    // With width 10 to 12 and decimals 2 to 3, only Width is recorded, yet the event passes the
    // whole incoming field, decimals included. A field that is a source key in the incoming form
    // does not raise this event.
    if (shape && !n.SourceKey && OnFieldBasicPropertiesChange) {
        const std::string message = OnFieldBasicPropertiesChange(&n, nschemaname, ntransid, script);
        // A text returned by the handler is a message for the user, not an exception: the
        // comparison of the field goes on. The old width is passed separately because the message
        // is built from the incoming field.
        if (!message.empty()) {
            AddWidthMessage(n, IntToStr(o.Width), message);
            Display_Error_Message = true;
        }
    }
    // A changed flag goes to its own event. When it is unchanged, OnCreateField fires for every
    // stored field, even one without any difference, so its handler is also called for fields that
    // both forms already have.
    if (CompareBoolValue(n.SaveValue, o.SaveValue, SType, SName, "SaveValue")) {
        if (OnSaveValueChange) OnSaveValueChange(&n, nschemaname, ntransid, script);
    } else if (n.SaveValue && OnCreateField) {
        OnCreateField(&n, nschemaname, ntransid, script);
    }
    CompareStrValue(n.Caption, o.Caption, SType, SName, "Caption");
    CompareIntValue(n.FrameNo, o.FrameNo, SType, SName, "FrameNo");
    CompareBoolValue(n.Empty, o.Empty, SType, SName, "Empty");
    CompareBoolValue(n.NoDuplicate, o.NoDuplicate, SType, SName, "NoDuplicate");
    CompareBoolValue(n.AsGrid, o.AsGrid, SType, SName, "AsGrid");
    CompareStrValue(n.cvalexp, o.cvalexp, SType, SName, "CValExp");
    CompareIntValue(n.orderno, o.orderno, SType, SName, "OrderNo");
    CompareBoolValue(n.hidden, o.hidden, SType, SName, "Hidden");
    CompareBoolValue(n.readonly, o.readonly, SType, SName, "ReadOnly");
    CompareBoolValue(n.SetCarry, o.SetCarry, SType, SName, "SetCarry");
    CompareBoolValue(n.ApplyComma, o.ApplyComma, SType, SName, "ApplyComma");
    CompareBoolValue(n.OnlyPositive, o.OnlyPositive, SType, SName, "OnlyPositive");
    CompareStrValue(n.DispName, o.DispName, SType, SName, "DispName");
    CompareBoolValue(n.DisplayTotal, o.DisplayTotal, SType, SName, "DisplayTotal");
    CompareBoolValue(n.ClientValidation, o.ClientValidation, SType, SName, "ClientValidation");
    CompareStrValue(n.Mask, o.Mask, SType, SName, "Mask");
    CompareStrValue(n.Pattern, o.Pattern, SType, SName, "Pattern");
    CompareStrValue(n.Hint, o.Hint, SType, SName, "Hint");
    CompareCharValue(n.pwchar, o.pwchar, SType, SName, "PWChar");
    // The handler gets both fields and both sets of names, unlike the other events of a field,
    // which see one side only.
    if (CompareStrValue(n.ModeofEntry, o.ModeofEntry, SType, SName, "ModeofEntry") && OnModeOfEntryChange)
        OnModeOfEntryChange(&n, &o, nschemaname, oschemaname, ntransid, otransid, script);
    // Runs after the shape step, which has already left out fields that are source keys in the
    // incoming form.
    if (CompareBoolValue(n.SourceKey, o.SourceKey, SType, SName, "SourceKey") && OnSourceKeyChange)
        OnSourceKeyChange(&n, nschemaname, ntransid, script);
    CompareStrValue(n.cexp, o.cexp, SType, SName, "CExp");
    CompareStrValue(n.sgwidth, o.sgwidth, SType, SName, "SGWidth");
    CompareIntValue(n.sgheight, o.sgheight, SType, SName, "SgHeight");
    CompareStrValue(n.CField, o.CField, SType, SName, "CField");
    CompareStrValue(n.SourceField, o.SourceField, SType, SName, "SourceField");
    CompareStrValue(n.SourceTransid, o.SourceTransid, SType, SName, "SourceTransid");
    CompareStrValue(n.Sourcetable, o.Sourcetable, SType, SName, "SourceTable");
    CompareIntValue(n.searchcol, o.searchcol, SType, SName, "SearchCol");
    CompareBoolValue(n.FromList, o.FromList, SType, SName, "FromList");
    CompareStrValue(n.LinkField, o.LinkField, SType, SName, "LinkField");
    // The lists are optional; get() passes null for an absent one, which CompareListValue reads as
    // empty text.
    CompareListValue(n.SQL.get(), o.SQL.get(), SType, SName, "SQL");
    CompareListValue(n.SearchSQL.get(), o.SearchSQL.get(), SType, SName, "SearchSQL");
    CompareStrValue(n.DetTransid, o.DetTransid, SType, SName, "DetTransid");
    CompareStrValue(n.DetCondition, o.DetCondition, SType, SName, "DetCondition");
    CompareStrValue(n.DepFrames, o.DepFrames, SType, SName, "DepFrames");
    CompareIntValue(n.PopIndex, o.PopIndex, SType, SName, "PopIndex");
    CompareBoolValue(n.Suggestive, o.Suggestive, SType, SName, "Suggestive");
    CompareBoolValue(n.Autoselect, o.Autoselect, SType, SName, "AutoSelect");
    CompareBoolValue(n.multiline, o.multiline, SType, SName, "MultiLine");
    CompareBoolValue(n.AllowChange, o.AllowChange, SType, SName, "AllowChange");
    CompareBoolValue(n.HasParams, o.HasParams, SType, SName, "HasParams");
    CompareBoolValue(n.Refresh, o.Refresh, SType, SName, "Refresh");
    CompareBoolValue(n.DispField, o.DispField, SType, SName, "DispField");
    CompareListValue(n.listvals.get(), o.listvals.get(), SType, SName, "ListVals");
    CompareListValue(n.detmap.get(), o.detmap.get(), SType, SName, "DetMap");
}

void TImportDiff::AddWidthMessage(TFld& n, const std::string& oldWidth, const std::string& message) {
    // Without an import log no text is collected, though the caller still sets
    // Display_Error_Message.
    if (!WriteLog) return;
    const std::string nl = "\r\n";
    // Appends to errmsg, so the messages of several fields add up in one text. Caption and Transid
    // come from the header read last, that of the incoming form.
    errmsg += nl + message + nl + "Structure Name :" + Caption + " [" + Transid + "]";
    errmsg += nl + "Table Name :" + n.Tablename;
    errmsg += nl + "Column Name :" + n.FieldName;
    errmsg += nl + "New Width :" + IntToStr(n.Width);
    errmsg += nl + "Old Width :" + oldWidth;
    errmsg += nl;
}

// Paired by position like the DCs, but only recorded: fill grids raise no change event, so their
// differences add no change lines.
void TImportDiff::CompareFillGrids(TStructDef& n, TStructDef& o) {
    importdiff::CompareByPosition<TFg>(
        n.fgs, o.fgs, "fillgrid",
        [&](TFg& incoming, TFg& installed, const std::string& name) {
            CompareFillGrid(incoming, installed, "FillGrid", name);
        },
        [&](TFg&, const std::string& name) { AddCreated("FillGrid", name); },
        [&](const std::string& name) { AddDeleted("FillGrid", name); });
}

void TImportDiff::CompareFillGrid(TFg& n, TFg& o, const std::string& SType, const std::string& SName) {
    CompareStrValue(n.name, o.name, SType, SName, "Name");
    CompareStrValue(n.SQLText, o.SQLText, SType, SName, "SQLText");
    CompareStrValue(n.colwidths, o.colwidths, SType, SName, "ColWidths");
    CompareStrValue(n.Groupfield, o.Groupfield, SType, SName, "Groupfield");
    CompareStrValue(n.SelectOn, o.SelectOn, SType, SName, "SelectOn");
    CompareStrValue(n.FooterStr, o.FooterStr, SType, SName, "FooterStr");
    CompareStrValue(n.VExp, o.VExp, SType, SName, "VExp");
    CompareListValue(n.Map.get(), o.Map.get(), SType, SName, "Map");
    CompareListValue(n.Caps.get(), o.Caps.get(), SType, SName, "Caps");
    CompareBoolValue(n.FromIView, o.FromIView, SType, SName, "FromIView");
    CompareBoolValue(n.MultiSelect, o.MultiSelect, SType, SName, "MultiSelect");
    CompareBoolValue(n.AutoShow, o.AutoShow, SType, SName, "AutoShow");
    CompareBoolValue(n.ValidateRow, o.ValidateRow, SType, SName, "ValidateRow");
    CompareBoolValue(n.HasParams, o.HasParams, SType, SName, "HasParams");
    CompareBoolValue(n.DynamicParams, o.DynamicParams, SType, SName, "DynamicParams");
    CompareBoolValue(n.ExecuteOnSave, o.ExecuteOnSave, SType, SName, "ExecuteOnSave");
    CompareIntValue(n.TargetFrame, o.TargetFrame, SType, SName, "TargetFrame");
    CompareIntValue(n.SourceFrame, o.SourceFrame, SType, SName, "SourceFrame");
    CompareIntValue(n.AddRows, o.AddRows, SType, SName, "AddRows");
}

void TImportDiff::CompareMDMaps(const std::vector<std::unique_ptr<TDef>>* n,
                                const std::vector<std::unique_ptr<TDef>>* o) {
    // Stands in for a side that has no map list. It must be a named object: the conditional then
    // yields a reference to one of the two vectors, and a vector of unique_ptr could not be
    // copied.
    const std::vector<std::unique_ptr<TDef>> none;
    importdiff::CompareByPosition<TDef>(
        n ? *n : none, o ? *o : none, "mdmap",
        [&](TDef& incoming, TDef& installed, const std::string& name) {
            CompareMDMap(incoming, installed, "MDMap", name);
        },
        [&](TDef&, const std::string& name) { AddCreated("MDMap", name); },
        [&](const std::string& name) { AddDeleted("MDMap", name); });
}

void TImportDiff::CompareMDMap(const TDef& n, const TDef& o, const std::string& SType,
                               const std::string& SName) {
    auto lines = [&](const std::vector<std::string>& incoming, const std::vector<std::string>& installed,
                     const char* property) {
        // The order of the lines counts, so the same entries in another order are a change. Trim
        // takes off the closing line break, so empty lines at the end make no difference.
        newtext = LinesText(incoming);
        oldtext = LinesText(installed);
        Record(Trim(newtext) != Trim(oldtext), newtext, oldtext, SType, SName, property);
    };
    CompareStrValue(n.Transid, o.Transid, SType, SName, "Transid");
    CompareStrValue(n.Table, o.Table, SType, SName, "Table");
    CompareStrValue(n.ControlField, o.ControlField, SType, SName, "ControlField");
    CompareStrValue(n.TargetTypes, o.TargetTypes, SType, SName, "TargetTypes");
    CompareStrValue(n.TreeTable, o.TreeTable, SType, SName, "TreeTable");
    CompareStrValue(n.TreeLink, o.TreeLink, SType, SName, "TreeLink");
    CompareStrValue(n.CompanyName, o.CompanyName, SType, SName, "CompanyName");
    lines(n.target, o.target, "Target");
    lines(n.source, o.source, "Source");
    lines(n.decs, o.decs, "Decs");
    CompareIntValue(n.SourceFrame, o.SourceFrame, SType, SName, "SourceFrame");
    CompareBoolValue(n.Append, o.Append, SType, SName, "Append");
    CompareBoolValue(n.Tree, o.Tree, SType, SName, "Tree");
    CompareBoolValue(n.InitOnDel, o.InitOnDel, SType, SName, "InitOnDel");
    CompareBoolValue(n.PostOnApprove, o.PostOnApprove, SType, SName, "PostOnApprove");
    CompareBoolValue(n.PostOnReject, o.PostOnReject, SType, SName, "PostOnReject");
}

void TImportDiff::CompareGenMaps(const std::vector<std::unique_ptr<TStoreDataRec>>* n,
                                 const std::vector<std::unique_ptr<TStoreDataRec>>* o) {
    // As with the MD maps, a missing list is walked as an empty one: if only the incoming side has
    // gen maps, each of them is recorded as created.
    const std::vector<std::unique_ptr<TStoreDataRec>> none;
    importdiff::CompareByPosition<TStoreDataRec>(
        n ? *n : none, o ? *o : none, "genmap",
        [&](TStoreDataRec& incoming, TStoreDataRec& installed, const std::string& name) {
            CompareGenMap(incoming, installed, "GenMap", name);
        },
        [&](TStoreDataRec&, const std::string& name) { AddCreated("GenMap", name); },
        [&](const std::string& name) { AddDeleted("GenMap", name); });
}

void TImportDiff::CompareGenMap(const TStoreDataRec& n, const TStoreDataRec& o, const std::string& SType,
                                const std::string& SName) {
    CompareIntValue(n.SourceFrame, o.SourceFrame, SType, SName, "SourceFrame");
    CompareStrValue(n.MapName, o.MapName, SType, SName, "MapName");
    CompareStrValue(n.SourceTransId, o.SourceTransId, SType, SName, "SourceTransId");
    CompareStrValue(n.TargetTransId, o.TargetTransId, SType, SName, "TargetTransId");
    CompareStrValue(n.ControlFieldName, o.ControlFieldName, SType, SName, "ControlFieldName");
    CompareStrValue(n.CompanyFieldName, o.CompanyFieldName, SType, SName, "CompanyFieldName");
    // MaxRowList and Expr are members of the record, not optional objects, so their addresses are
    // never null here.
    CompareListValue(&n.MaxRowList, &o.MaxRowList, SType, SName, "MaxRowList");
    CompareStrValue(n.SubTypeField, o.SubTypeField, SType, SName, "SubTypeField");
    CompareBoolValue(n.Posted, o.Posted, SType, SName, "Posted");
    CompareBoolValue(n.PostOnApprove, o.PostOnApprove, SType, SName, "PostOnApprove");
    CompareBoolValue(n.PostOnReject, o.PostOnReject, SType, SName, "PostOnReject");
    CompareCharValue(n.UpdatePosted, o.UpdatePosted, SType, SName, "UpdatePosted");
    // The node is compared in addition to the single properties, so a change in its XML shows up
    // here even when none of the properties listed in this method differs.
    CompareNodeValue(n.node, o.node, SType, SName, "Node");
    CompareListValue(&n.Expr, &o.Expr, SType, SName, "Expr");
    CompareStrValue(n.SourceMapName, o.SourceMapName, SType, SName, "SourceMapName");
}
