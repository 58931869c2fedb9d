// Opening a form for a web client: blank or by its key values (DoFormLoad), a stored record by its id
// (LoadData), the must-load fields of a record the client already shows (LoadDataFromHTML), and the
// load-time actions and scripts of the form with the expression refresh of a loaded record.
#include "services/uKMVTStructObj.h"

#include <algorithm>

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "services/MaskSecrets.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

// ---------------------------------------------------------------------------------------------------
// Load-time actions

void TKMVTStructObj::RunLoadActions(const std::string& apply, const std::string& event, bool formLoad) {
    TDoCoreAction* engine = KMVDataObj->act.get();
    if (!engine || !dbCall) return;
    const TXMLNode root = dbCall->Struct->XML().DocumentElement();
    if (!root) return;
    TSorvoEVAL& parser = *dbCall->Parser;
    TDbCall* call = dbCall;
    for (const char* group : {"actions", "scripts"}) {
        const TXMLNode list = root.FindNode(group);
        if (!list) continue;
        for (const TXMLNode& node : list.ChildElements()) {
            if (node.Attribute("apply") != apply) continue;
            engine->actEvent = event;
            Restore<TSorvoEVAL*> formParser(engine->CoreParser, &parser);
            parser.OnInitGrid = [call](int frame) { call->InitGrid(frame); };
            parser.OnDoFillGrid = [call](const std::string& name) { call->DoFillgrid(name); };
            parser.OnCopyTrans = [call](double id) { call->CopyTrans(id); };
            parser.OnNewTrans = [call] { call->NewTrans(); };
            parser.OnRefreshField = [call](const std::string& name, int row) {
                return call->Validate->RefreshField(name, row);
            };
            parser.OnCopyTransAndSave = [this](const std::string& sourceForm, double sourceRecord,
                                               const std::string& fieldDetails) {
                CopyTransAndSave(sourceForm, sourceRecord, fieldDetails);
            };
            engine->root = node;
            Trace("Action node in structure : " + node.Xml());
            if (formLoad) KMVDataObj->FormLoadingAct = true;
            engine->Execute();
        }
    }
}

void TKMVTStructObj::RunFormLoadActions() {
    RunLoadActions("On Form Load", "onformload", true);
}

void TKMVTStructObj::RunDataLoadActions() {
    RunLoadActions("On Data Load", "ondataload", false);
}

void TKMVTStructObj::RefreshExpressionsOnLoad(const std::string&) {
    TStructDef& def = *dbCall->Struct;
    TStoreData& sd = *dbCall->StoreData;
    TValidate& v = *dbCall->Validate;
    TSorvoEVAL& p = *dbCall->Parser;
    const bool recompute = LowerCase(p.GetVarValue("Qop_RefreshExpsOnLoad")) != "false";
    const auto typeOf = [](const TFld& field) { return field.DataType.empty() ? 'c' : field.DataType[0]; };
    for (int n = 1; n <= static_cast<int>(def.frames.size()); ++n) {
        if (sd.NoSaveFldDcs && sd.NoSaveFldDcs->IndexOf(IntToStr(n)) < 0) continue;
        const TFrm& fm = *def.frames[static_cast<size_t>(n - 1)];
        const int rows = sd.RowCount(n);
        for (int r = 1; r <= rows; ++r) {
            if (fm.Popup)
                v.GetParentActiveRow(r, fm.PopIndex);
            else
                p.RegisterVar("activeprow", 'n', IntToStr(r));
            v.RegRow(n, r);
            for (int i = fm.StartIndex; i < fm.StartIndex + fm.FieldCount; ++i) {
                TFld& f = *def.flds[static_cast<size_t>(i)];
                std::string value;
                const bool old = LowerCase(f.FieldName.substr(0, 3)) == "old";
                if (old) {
                    value = sd.GetFieldValue(f.FieldName.substr(3), r);
                    Trace(f.FieldName + " row = " + IntToStr(r) + " Value = " + value);
                    sd.SetFieldValue(f.FieldName, f.DataType, f.Tablename, value, value, r, 0, 0, f.FrameNo,
                                     0, f.SourceKey);
                    p.RegisterVar(f.FieldName, typeOf(f), value);
                }
                if (!f.SaveValue) {
                    v.Prepare_Selected_Field(&f, r, value);
                } else if (LowerCase(f.ModeofEntry) == "calculate" && !f.cexp.empty() && recompute) {
                    // The stored value of the field named without its first three characters decides:
                    // recomputed when empty, or for a number when it reads as a whole number other than 0.
                    const std::string stored =
                        sd.GetFieldValue(f.FieldName.substr(std::min<size_t>(3, f.FieldName.size())), r);
                    bool again = Trim(stored).empty();
                    if (!again && typeOf(f) == 'n') {
                        double d = 0;
                        again = TryStrToFloat(Trim(stored), d) && d != 0 &&
                                d == static_cast<double>(static_cast<long long>(d));
                    }
                    if (again && f.Exprn >= 0 && p.EvalPrepared(f.Exprn)) {
                        std::string result = p.Value();
                        if (typeOf(f) == 'n') result = v.FormatNumber(&f, result);
                        sd.SubmitValue(f.FieldName, r, result, "", 0, 0, 0);
                        p.RegisterVar(f.FieldName, typeOf(f), result);
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------------
// The operations

double TKMVTStructObj::GetLoadRecordId() {
    const TXMLNode root = XMLDoc.DocumentElement();
    std::string names, types, shown;
    std::vector<std::string> values;
    for (const TXMLNode& x : root.ChildElements()) {
        if (!x.IsTextElement() && x.HasChildNodes()) continue;
        // Only fields of the form name columns of the statement; other elements are passed over.
        const pFld f = dbCall->Struct->GetField(x.NodeName());
        if (!f) continue;
        if (!names.empty()) {
            names += ",";
            shown += "~";
        }
        names += x.NodeName();
        values.push_back(x.Text());
        shown += x.Text();
        types += f->DataType.empty() ? 'c' : f->DataType[0];
    }
    Trace("Getting recordid to load data in doformload with parameters : " + names + " with values " + shown);
    const double id = names.empty() ? 0 : dbCall->GetRecordId(names, values, types);
    Trace("Recordid to load : " + RecordIdText(id));
    return id;
}

std::string TKMVTStructObj::DoFormLoad(const std::string& xml, const std::string& sxml) {
    if (const std::string wsflds = QuickDescriptor(sxml); !wsflds.empty())
        return QuickDoFormLoad(xml, sxml, wsflds);
    return RunFrame(Operation(TKMVTStructOp::DoFormLoad), xml, [&]() -> std::string {
        const TDateTime started = Now();
        KMVDataObj->ChangeDCCap = true;
        const TXMLNode root = XMLDoc.DocumentElement();
        ShowDCs(root.Attribute("dcname"));
        Trace("Received XML " + MaskSecrets(xml));
        Trace("Received SXML " + sxml);
        const std::string transid = root.Attribute("transid");
        KMVDataObj->CreateAndSetDbCall(transid, sxml, sxml.empty() ? nullptr : &StructXml);
        dbCall = KMVDataObj->DbCall.get();
        tcstr = KMVDataObj->CheckForAccess(transid);
        KMVDataObj->SubmitClientValuesToSD();
        KMVDataObj->CreateActionObj(transid, "tstructs");
        const bool blank = root.Attribute("act") == "open" || !root.HasChildNodes();
        Trace("Time taken to connect and submit - " + IntToStr(MilliSecondsBetween(Now(), started)));
        const TDateTime rendered = Now();
        std::string answer;
        if (blank) {
            dbCall->Parser->RegisterVar("ActiveRow", 'n', "1");
            RunFormLoadActions();
            FormLoadJSON();
            answer = KMVDataObj->GetJSON();
        } else if (tcstr != "n") {
            const double id = GetLoadRecordId();
            if (id > 0) {
                Trace("Record ID : " + RecordIdText(id));
                WireSaveHooks(*dbCall);
                dbCall->LoadData(id);
                KMVDataObj->RegisterActiveRowValues(1, 1);
                tcstr = KMVDataObj->CheckForAccess(transid);
                KMVDataObj->act->RecId = RecordIdText(id);
                if (tcstr != "n") {
                    RunFormLoadActions();
                    RunDataLoadActions();
                }
            }
            // A record the user may not see renders nothing.
            if (tcstr != "n") {
                LoadDataJSON();
                answer = KMVDataObj->GetJSON();
            }
        }
        Trace("Time taken by FormLoad - " + IntToStr(MilliSecondsBetween(Now(), rendered)));
        return answer;
    });
}

// The steps LoadData and LoadDataFromHTML share after the session check: the controller bound, the
// access letter, the action engine and the client's values; answers the record id.
double TKMVTStructObj::BindForLoad(const std::string& sxml) {
    const TXMLNode root = XMLDoc.DocumentElement();
    const std::string datavalText = root.Attribute("dataval");
    const bool dataval = datavalText.empty() ? true : StrToBool(datavalText);
    ShowDCs(root.Attribute("dcname"));
    const std::string transid = root.Attribute("transid");
    KMVDataObj->CreateAndSetDbCall(transid, sxml, nullptr);
    dbCall = KMVDataObj->DbCall.get();
    dbCall->dataval = dataval;
    tcstr = KMVDataObj->CheckForAccess(transid);
    KMVDataObj->CreateActionObj(transid, "tstructs");
    KMVDataObj->SubmitClientValuesToSD();
    const std::string recordid = root.Attribute("recordid");
    KMVCommonObj->structrecord = recordid;
    Trace("Record id : " + recordid);
    return dbm->gf->strtofloatz(recordid);
}

std::string TKMVTStructObj::LoadFailedAnswer(const std::string& message) {
    Trace("Error : " + message);
    if (dbm && dbm->Connection) {
        TGeneralFunctions& g = *dbm->gf;
        g.execActName = "LoadData";
        try {
            if (dbCall)
                dbm->update_errorlog(dbCall->transid(),
                                     dbCall->ErrorStr.empty() ? message : dbCall->ErrorStr);
        } catch (const std::exception& e) {
            Trace(std::string("Error : ") + e.what());
        }
        g.execActName.clear();
    }
    return ErrorResult(message, false);
}

std::string TKMVTStructObj::LoadData(const std::string& s, const std::string& sxml) {
    if (const std::string wsflds = QuickDescriptor(sxml); !wsflds.empty()) {
        if (DescriptorParts(wsflds)[0].empty()) throw Exception("Quick Load Data Structure XML not valid...");
        return QuickLoadData(s, sxml,
                             StructXml.DocumentElement().ChildElements().front().Attribute("nonsaveflds"));
    }
    return RunFrame(
        Operation(TKMVTStructOp::LoadData), s,
        [&]() -> std::string {
            KMVDataObj->ChangeDCCap = true;
            Trace("Received XML : " + MaskSecrets(s));
            const double id = BindForLoad(sxml);
            std::string answer = "done";
            if (id > 0) {
                TStoreData& sd = *dbCall->StoreData;
                if (SameText(XMLDoc.DocumentElement().Attribute("ispegedit"), "true")) sd.IsPegEdit = true;
                WireSaveHooks(*dbCall);
                dbCall->LoadData(id);
                // The stored values decide the letter too (the stricter one counts).
                KMVDataObj->RegisterActiveRowValues(1, 1);
                tcstr = KMVDataObj->CheckForAccess(XMLDoc.DocumentElement().Attribute("transid"));
                // The record's actions (a print of it, say) act on the loaded record.
                KMVDataObj->act->RecId = RecordIdText(id);
                if (tcstr != "n") {
                    if (dbCall->RecordLocked) {
                        // A record another user holds answers the lock command and no data.
                        answer = KMVDataObj->GetJSON();
                    } else {
                        RunDataLoadActions();
                        LoadDataJSON();
                        answer = KMVDataObj->GetJSON();
                    }
                }
            }
            return answer;
        },
        [this](const std::string& message) { return LoadFailedAnswer(message); });
}

std::string TKMVTStructObj::LoadDataFromHTML(const std::string& s, const std::string& sxml) {
    return RunFrame(
        Operation(TKMVTStructOp::LoadDataFromHTML), s,
        [&]() -> std::string {
            Trace("Received XML : " + MaskSecrets(s));
            const double id = BindForLoad(sxml);
            std::string answer = "done";
            if (id > 0 && tcstr != "n") {
                RunDataLoadActions();
                const std::string fields = KMVDataObj->GetMustLoadFields();
                KMVDataObj->GetMustLoadFieldValues(fields, XMLDoc.DocumentElement().Attribute("recordid"));
                KMVDataObj->EndDataJSON();
                answer = KMVDataObj->GetJSON();
            }
            return answer;
        },
        [this](const std::string& message) { return LoadFailedAnswer(message); });
}
