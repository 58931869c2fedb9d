// The quick form load and the quick load data: forms whose structure XML carries the field lists of the
// web client (wsflds) are loaded over a definition holding only those fields, the visible DCs and the
// listed fill grids. The definition is always the stored one; the client's structure XML only names
// what to load. Also the small routines the quick twins share.
#include "services/uKMVTStructObj.h"

#include "actions/uDoCoreAction.h"
#include "data/uDBManager.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/FormCodes.h"
#include "models/uStructDef.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "services/MaskSecrets.h"
#include "services/ServiceFailure.h"
#include "services/uKMVCommonObj.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace quickload {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The session lists the form under variable `listVar` (",<form>," inside it).
bool Listed(TSorvoEVAL& parser, const std::string& listVar, const std::string& transid) {
    const std::string list = parser.GetVarValue(listVar);
    return !list.empty() && Contains(list, "," + transid + ",");
}

}  // namespace quickload

// ---------------------------------------------------------------------------------------------------
// Shared routines

TOperationSpec TKMVTStructObj::QuickTwin(TKMVTStructOp base, const char* name, const char* label) {
    TOperationSpec op = Operation(base);
    op.name = name;
    op.label = label;
    return op;
}

std::string TKMVTStructObj::QuickDescriptor(const std::string& sxml) {
    if (sxml.empty()) return std::string();
    StructXml = TXMLDocument::FromXML(sxml);
    const TXMLNode root = StructXml.DocumentElement();
    const std::vector<TXMLNode> children = root ? root.ChildElements() : std::vector<TXMLNode>{};
    return children.empty() ? std::string() : children.front().Attribute("wsflds");
}

std::vector<std::string> TKMVTStructObj::DescriptorParts(const std::string& wsflds) {
    std::vector<std::string> parts(4);
    std::string rest = wsflds;
    for (size_t i = 0; i < 3; ++i) {
        const size_t tilde = rest.find('~');
        // A part counts only when a "~" ends it.
        if (tilde == std::string::npos) return parts;
        parts[i] = rest.substr(0, tilde);
        rest.erase(0, tilde + 1);
    }
    parts[3] = rest;
    return parts;
}

std::string TKMVTStructObj::GetCommaItem(const std::string& list, int n) {
    size_t at = 0;
    for (int i = 1; i < n; ++i) {
        const size_t comma = list.find(',', at);
        if (comma == std::string::npos) return std::string();
        at = comma + 1;
    }
    const size_t comma = list.find(',', at);
    return list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
}

void TKMVTStructObj::MarkNonSaveFieldDCs(const std::string& fields) {
    TStoreData& sd = *dbCall->StoreData;
    for (int i = 1;; ++i) {
        const std::string name = GetCommaItem(fields, i);
        if (name.empty()) break;
        const TFld* f = dbCall->Struct->GetField(name);
        if (!f) continue;
        if (!sd.NoSaveFldDcs) sd.NoSaveFldDcs = std::make_unique<TStringList>();
        const std::string dc = IntToStr(f->FrameNo);
        if (sd.NoSaveFldDcs->IndexOf(dc) < 0) sd.NoSaveFldDcs->Add(dc);
    }
}

std::string TKMVTStructObj::LoadLinkedFillFields(const TXMLDocument& definition, const std::string& field) {
    std::string result;
    const TXMLNode root = definition.DocumentElement();
    if (!root) return result;
    TStructDef& def = *dbCall->Struct;
    const std::vector<TXMLNode> children = root.ChildElements();
    for (size_t i = 1; i < children.size(); ++i) {
        const TXMLNode& x = children[i];
        if (x.NodeName() == "iframes" || x.Attribute("cat") != "field") continue;
        const TXMLNode a6 = x.FindNode(formcode::kFieldModeOfEntry), a7 = x.FindNode(formcode::kFieldDetails);
        // A fill field without details names no link field and is passed over.
        if (!a6 || !SameText(a6.Text(), "fill") || !a7) continue;
        const TXMLNode a27 = a7.FindNode(formcode::kDetailsLinkField);
        if (!a27 || a27.Text() != field) continue;
        def.GetFrameForWebLoad(x.Attribute("dcno"));
        def.xload_selected_field(x);
        result += "," + x.NodeName();
    }
    return result;
}

std::string TKMVTStructObj::GlobalVarsToJSON() const {
    const TStringList* vars = dbm->gf->GlobalVarsInSqlParams.get();
    if (!vars) return std::string();
    std::string out;
    for (int i = 0; i < vars->Count(); ++i) {
        const std::string name = Trim(vars->Names(i));
        const std::string value = ReplaceAll(Trim(vars->Values(vars->Names(i))), "\"", "^^dq");
        out += "{\"n\":\"" + name + "\",\"v\":\"" + value + "\"},";
    }
    if (!out.empty()) out.pop_back();
    return out;
}

void TKMVTStructObj::RefuseBarredUser(const std::string& transid) {
    KMVDataObj->RegisterActiveRowValues(1, 1);
    tcstr = KMVDataObj->CheckForAccess(transid);
    if (tcstr == "n") throw Exception("User does not have access to this structure...");
}

std::string TKMVTStructObj::FormVarsAndConfig(const std::string& transid, bool dbVars, bool config) {
    TSorvoEVAL& parser = *dbCall->Parser;
    if (dbVars && quickload::Listed(parser, "forms_transids", transid))
        KMVCommonObj->GetDBVarsForFormsAndReports(transid, "tstruct", parser);
    if (config && quickload::Listed(parser, "configparam_transids", transid))
        return KMVCommonObj->GetConfigParamForFormsAndReports(transid, parser);
    return std::string();
}

std::string TKMVTStructObj::WithMemVars(const std::string& answer, const std::string& config) const {
    if (answer.empty()) return answer;
    std::string out = answer + dbm->gf->QoMemVars;
    if (!config.empty()) out += "$*$" + config;
    return out;
}

std::string TKMVTStructObj::QuickFrame(const TOperationSpec& op, const std::string& xml,
                                       const std::function<void()>& before,
                                       const std::function<std::string()>& work,
                                       const std::function<std::string(const std::string&)>& failed) {
    servicename = op.label;
    try {
        before();
    } catch (const Exception& e) {
        GenerateSessionAppKey = false;
        const std::string message = ClientFailureText(e, op.name);
        return FinishAnswer(op, failed ? failed(message) : ErrorResult(message, op.xmlAnswer), "", "", "");
    }
    return RunFrame(op, xml, work, failed);
}

// ---------------------------------------------------------------------------------------------------
// Quick form load

std::string TKMVTStructObj::QuickDoFormLoad(const std::string& xml, const std::string& sxml,
                                            const std::string& wsflds) {
    static const TOperationSpec op =
        QuickTwin(TKMVTStructOp::DoFormLoad, "Quick DoFormLoad", "Quick Form Load");
    FastDataFlag = true;
    const std::vector<std::string> parts = DescriptorParts(wsflds);
    std::string fields = parts[1];
    const std::string& fglist = parts[2];
    const std::string answer = QuickFrame(
        op, xml,
        [&] {
            if (xml.empty()) throw Exception("Input Data not available to execute formload web service...");
            const TXMLDocument doc = LoadXMLDoc(xml);
            const TXMLNode root = doc.DocumentElement();
            const bool action = root && !root.Attribute("act").empty();
            std::string flag = parts[0];
            if (!action && flag.empty()) throw Exception("Quick form load Structure XML not valid...");
            if (sxml.empty())
                throw Exception("Structure XML not available to execute formload web service...");
            CheckRequired(op, doc);
            if (action) return;
            // A form without load-time actions still loads quickly when a shown DC has a fill grid to run.
            const std::string dcname = root.Attribute("dcname");
            if (flag == "false" && !fglist.empty())
                for (int i = 1; !GetCommaItem(dcname, i).empty(); ++i)
                    if (quickload::Contains(fglist, GetCommaItem(dcname, i))) {
                        flag = "true";
                        break;
                    }
            if (flag == "false") throw Exception("Quick form load Structure XML not valid...");
        },
        [&]() -> std::string {
            const TDateTime started = Now();
            Trace(std::string(37, '-'));
            KMVDataObj->ChangeDCCap = true;
            const TXMLNode root = XMLDoc.DocumentElement();
            ShowDCs(root.Attribute("dcname"));
            Trace("Received XML " + MaskSecrets(xml));
            Trace("Received SXML " + sxml);
            const std::string transid = root.Attribute("transid");
            KMVDataObj->CreateAndSetDbCall("fload", transid, fields, VisibleDCs, fglist, "");
            dbCall = KMVDataObj->DbCall.get();
            KMVDataObj->DataSubmitSort = false;
            KMVDataObj->SubmitClientValuesToSD_New();
            RefuseBarredUser(transid);
            const std::string config = FormVarsAndConfig(transid, true, true);
            KMVDataObj->CreateActionObj(transid, "tstructs");
            TStructDef& def = *dbCall->Struct;
            const TXMLDocument& stored = def.XML();
            bool open = false;
            if (root.Attribute("act") == "open") {
                open = true;
                // The fields the client sends are loaded too, with the fill fields of its select fields.
                const TXMLNode values = root.FindNode("data") ? root.FindNode("data") : root;
                const std::string listed = "," + fields + ",";
                const TXMLNode storedRoot = stored.DocumentElement();
                for (const TXMLNode& c : values.ChildElements()) {
                    const std::string name = c.NodeName();
                    if (quickload::Contains(listed, "," + name + ",")) continue;
                    const TXMLNode e = storedRoot.FindNode(name);
                    if (e && e.Attribute("cat") == "field") {
                        def.GetFrameForWebLoad(e.Attribute("dcno"));
                        def.xload_selected_field(e);
                    }
                    fields += "," + name;
                }
                for (const TXMLNode& c : values.ChildElements()) {
                    const TFld* f = def.GetField(c.NodeName());
                    if (f && SameText(f->ModeofEntry, "select"))
                        fields += LoadLinkedFillFields(stored, c.NodeName());
                }
                KMVDataObj->imagefromdb = true;
            }
            if (!root.ChildElements().empty())
                KMVDataObj->RefreshGrid = true;
            else
                open = true;
            Trace("Time taken to connect and submit - " + IntToStr(MilliSecondsBetween(Now(), started)));
            const TDateTime rendered = Now();
            KMVDataObj->act->VisibleDCs = KMVDataObj->VisibleDCs;
            const TXMLNode sent = StructXml.DocumentElement();
            const std::vector<TXMLNode> heads = sent ? sent.ChildElements() : std::vector<TXMLNode>{};
            const std::string nonsave =
                heads.empty() ? std::string() : heads.front().Attribute("nonsaveflds");
            const auto loaded = [&] {
                RefreshExpressionsOnLoad(nonsave);
                RunDataLoadActions();
                def.MakeProperStartIndex();
                def.SortFldsByFrameOrder();
            };
            std::string answer;
            if (!open) {
                KMVDataObj->RefreshGrid = false;
                const double id = GetLoadRecordId();
                if (id > 0) {
                    MarkNonSaveFieldDCs(nonsave);
                    Trace("Record ID : " + RecordIdText(id));
                    WireSaveHooks(*dbCall);
                    dbCall->LoadDataForWeb(id);
                    // The stored values decide the letter too.
                    RefuseBarredUser(transid);
                    KMVDataObj->act->RecId = RecordIdText(id);
                    RefreshExpressionsOnLoad(nonsave);
                    RunFormLoadActions();
                    RunDataLoadActions();
                    def.MakeProperStartIndex();
                    def.SortFldsByFrameOrder();
                }
                QuickLoadDataJSON();
                answer = KMVDataObj->GetJSON();
            } else {
                dbCall->Parser->RegisterVar("ActiveRow", 'n', "1");
                KMVDataObj->FormLoadFldList = fields;
                if (!root.ChildElements().empty()) def.MakeProperStartIndex();
                RunFormLoadActions();
                fields = KMVDataObj->FormLoadFldList;
                if (KMVDataObj->LoadDataByAction) {
                    loaded();
                    QuickLoadDataJSON();
                    answer = KMVDataObj->GetJSON();
                } else {
                    TDoCoreAction& engine = *KMVDataObj->act;
                    if (!engine.checkFillGrid.empty()) {
                        def.CreateSelectedFillGridDCOnDemand(engine.checkFillGrid, fglist);
                        def.MakeProperStartIndex();
                        def.SortFldsByFrameOrder();
                    }
                    KMVDataObj->VisibleDCs = engine.VisibleDCs;
                    VisibleDCs = engine.VisibleDCs + dbCall->VisibleDCs;
                    QuickFormLoadJSON(fields);
                    answer = KMVDataObj->GetJSON() + "*$*{\"globalVars\":[" + GlobalVarsToJSON() + "]}";
                }
            }
            answer = WithMemVars(answer, config);
            Trace("Time taken by Quick FormLoad - " + IntToStr(MilliSecondsBetween(Now(), rendered)));
            return answer;
        });
    // A failure before the session opened is answered without the joint of the trailer.
    return answer.rfind("*$*", 0) == 0 ? answer.substr(3) : answer;
}

// ---------------------------------------------------------------------------------------------------
// Quick load data

std::string TKMVTStructObj::QuickLoadData(const std::string& xml, const std::string&,
                                          const std::string& nonsaveflds) {
    static const TOperationSpec op = [] {
        TOperationSpec o = QuickTwin(TKMVTStructOp::LoadData, "Quick LoadData", "Quick Load Data");
        o.startsDone = false;
        return o;
    }();
    return RunFrame(
        op, xml,
        [&]() -> std::string {
            Trace(std::string(35, '-'));
            Trace("Received XML : " + MaskSecrets(xml));
            KMVDataObj->ChangeDCCap = true;
            const TXMLNode root = XMLDoc.DocumentElement();
            if (!root.Attribute("imagefromdb").empty())
                KMVDataObj->imagefromdb = StrToBool(root.Attribute("imagefromdb"));
            ShowDCs(root.Attribute("dcname"));
            const bool dbVars = root.Attribute("qovars_cached") == "f";
            const bool config = root.Attribute("configdata_cached") == "f";
            const std::string transid = root.Attribute("transid");
            KMVDataObj->CreateAndSetDbCall("", transid, "", VisibleDCs, "", "");
            dbCall = KMVDataObj->DbCall.get();
            dbCall->dataval = false;
            KMVDataObj->DataSubmitSort = false;
            KMVDataObj->CreateActionObj(transid, "tstructs");
            KMVDataObj->SubmitClientValuesToSD_New();
            MarkNonSaveFieldDCs(nonsaveflds);
            TStructDef& def = *dbCall->Struct;
            def.visibleDCs = VisibleDCs;
            RefuseBarredUser(transid);
            const std::string recordid = root.Attribute("recordid");
            KMVCommonObj->structrecord = recordid;
            Trace("Record id : " + recordid);
            const double id = dbm->gf->strtofloatz(recordid);
            if (id <= 0) return std::string();
            TStoreData& sd = *dbCall->StoreData;
            if (SameText(root.Attribute("ispegedit"), "true")) sd.IsPegEdit = true;
            WireSaveHooks(*dbCall);
            dbCall->LoadDataForWeb(id);
            RefuseBarredUser(transid);
            // A record another user holds answers the lock command and no data.
            if (dbCall->RecordLocked) return KMVDataObj->GetJSON();
            RefreshExpressionsOnLoad(nonsaveflds);
            RunDataLoadActions();
            def.MakeProperStartIndex();
            def.SortFldsByFrameOrder();
            QuickLoadDataJSON();
            const std::string answer = KMVDataObj->GetJSON();
            return WithMemVars(answer, FormVarsAndConfig(transid, dbVars, config));
        },
        [this](const std::string& message) { return LoadFailedAnswer(message); });
}
