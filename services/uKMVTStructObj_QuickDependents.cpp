// The quick twins of the dependent-field refresh, the DC load, the grid row operations, the fill grid
// and the grid dependents refresh: each binds the stored form selectively (the fields its wsflds lists
// and what the call needs) and renders only the DCs and fields concerned.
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
#include "platform/ScopeExit.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "services/uKMVDataObj.h"
#include "transactions/uDbCall.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;

namespace quickdeps {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The descriptor's form-load flag must be given.
void CheckFlag(const std::vector<std::string>& parts) {
    if (parts[0].empty()) throw Exception("Quick dc load Structure XML not valid...");
}

// The names of the web-service field items ("dc<n>`<field>") of DC dcname, each followed by a comma.
std::string FieldsOfDC(const std::string& items, const std::string& dcname) {
    std::string out;
    for (int i = 1;; ++i) {
        const std::string item = TKMVTStructObj::GetCommaItem(items, i);
        if (item.empty()) break;
        const size_t tick = item.find('`');
        if (tick != std::string::npos && item.substr(0, tick) == dcname) out += item.substr(tick + 1) + ",";
    }
    return out;
}

// The field element `name` of a definition document; null when it names none.
TXMLNode FieldElement(const TXMLDocument& definition, const std::string& name) {
    const TXMLNode root = definition.DocumentElement();
    const TXMLNode e = root ? root.FindNode(name) : TXMLNode();
    return e && e.Attribute("cat") == "field" ? e : TXMLNode();
}

// The DC number of "dc<n>", checked against the bound form's DCs.
int32_t FrameNumber(TDbCall& call, int32_t frame) {
    if (frame < 1 || frame > static_cast<int32_t>(call.Struct->frames.size()))
        throw Exception("List index out of bounds (" + IntToStr(frame) + ")");
    return frame;
}

}  // namespace quickdeps

void TKMVTStructObj::QuickRefreshDependents(int32_t row, TFld& field) {
    if (!field.Dependents) return;
    depQuick = true;
    depChanged = &field;
    const ScopeExit reset([this] {
        depQuick = false;
        depChanged = nullptr;
    });
    RefreshDependents(field.FieldName, row);
}

void TKMVTStructObj::QuickBindDC(const std::string& fields, const std::string& visible,
                                 const std::string& fglist, const std::string& fillgriddc) {
    const std::string transid = XMLDoc.DocumentElement().Attribute("transid");
    KMVDataObj->CreateAndSetDbCall("dcload", transid, fields, visible, fglist, fillgriddc);
    dbCall = KMVDataObj->DbCall.get();
    KMVDataObj->CreateActionObj(transid, "tstructs");
    dbCall->Struct->MakeProperStartIndex();
    KMVDataObj->SubmitClientValuesToSD_New();
    dbCall->Struct->visibleDCs = visible;
    RefuseBarredUser(transid);
}

void TKMVTStructObj::NewGridRowToJSON(int32_t DCNumber, int32_t RowNo) {
    dbCall->Parser->RegisterVar("ActiveRow", 'n', IntToStr(RowNo));
    TStructDef& def = *dbCall->Struct;
    TFrm& fm = *def.frames.at(static_cast<size_t>(quickdeps::FrameNumber(*dbCall, DCNumber) - 1));
    TValidate& v = *dbCall->Validate;
    v.FormLoadPrepareField = true;
    dbCall->StoreData->depCall = true;
    fm.HasDataRows = true;
    KMVDataObj->DCToJSON(DCNumber, RowNo, RowNo);
    for (size_t i = 0; i < def.flds.size(); ++i) {
        TFld* f = def.flds[i].get();
        if (f->FrameNo != DCNumber) continue;
        KMVDataObj->FieldToJSONNew(f, v.Prepare_Selected_Field(f, std::string(), RowNo), -1);
    }
    dbCall->RefreshGridDependents(&fm);
    KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
    KMVDataObj->EndDataJSON();
}

// ---------------------------------------------------------------------------------------------------
// The operations

std::string TKMVTStructObj::QuickGetDepentendFieldValues(const std::string& xml, const std::string&,
                                                         const std::string& wsflds) {
    static const TOperationSpec op = QuickTwin(TKMVTStructOp::GetDepentendFieldValues,
                                               "Quick GetDepentendFieldValues", "Quick Get Dependents");
    const std::vector<std::string> parts = DescriptorParts(wsflds);
    return QuickFrame(
        op, xml, [&] { quickdeps::CheckFlag(parts); },
        [&]() -> std::string {
            Trace(std::string(50, '-'));
            TraceMasked("Received XMl ", xml);
            KMVDataObj->ChangeDCCap = true;
            const TXMLNode root = XMLDoc.DocumentElement();
            const std::string field = root.Attribute("field"), transid = root.Attribute("transid");
            // The changed field's dependants and parents come from the stored definition; names there that
            // are no fields of it are passed over.
            const TXMLDocument stored = QoProvider->GetStructure("tstructs", transid, "", "");
            std::string fglist = parts[2], deps, parents;
            const auto addField = [&](std::string& list, const std::string& name) {
                if (!quickdeps::FieldElement(stored, name) ||
                    quickdeps::Contains("," + list + ",", "," + name + ","))
                    return;
                list += (list.empty() ? "" : ",") + name;
            };
            if (const TXMLNode e = quickdeps::FieldElement(stored, field)) {
                // The fill grids of the changed field's DC and of the DCs listed before it are not loaded.
                const size_t at = fglist.find("dc" + e.Attribute("dcno"));
                if (at != std::string::npos) {
                    const size_t comma = fglist.find(',', at);
                    fglist = comma == std::string::npos ? std::string() : fglist.substr(comma + 1);
                }
                if (const TXMLNode a58 = e.FindNode(formcode::kFieldDependencies)) {
                    if (!a58.IsTextElement() || GetCommaItem(a58.Text(), 1).empty())
                        throw Exception("No Dependant field to refresh...");
                    const std::string text = a58.Text();
                    for (int i = 1; !GetCommaItem(text, i).empty(); ++i) {
                        const std::string entry = GetCommaItem(text, i);
                        if (entry[0] == 'd' || entry[0] == 'g' || entry[0] == '$') continue;
                        addField(deps, entry.substr(1, 100));
                    }
                }
                const TXMLNode a66 = e.FindNode(formcode::kFieldParentFields);
                if (a66 && a66.IsTextElement()) {
                    const std::string list = a66.Text().substr(0, a66.Text().find('~'));
                    for (int i = 1; !GetCommaItem(list, i).empty(); ++i)
                        addField(parents, GetCommaItem(list, i));
                }
            }
            // The parts joined without empty items (an empty item ends the selective loading).
            std::string fields;
            for (const std::string& part : {parents, deps, parts[1]})
                if (!part.empty()) fields += (fields.empty() ? "" : ",") + part;
            if (parents.empty() && !quickdeps::Contains("," + fields + ",", "," + field + ","))
                fields = field + (fields.empty() ? "" : "," + fields);
            if (!root.Attribute("imagefromdb").empty())
                KMVDataObj->imagefromdb = StrToBool(root.Attribute("imagefromdb"));
            ShowDCs(root.Attribute("dcname"));
            Trace("Creating DBCall");
            KMVDataObj->CreateAndSetDbCall("dep", transid, fields, VisibleDCs, fglist, "", &stored);
            dbCall = KMVDataObj->DbCall.get();
            KMVDataObj->depCall = true;
            KMVDataObj->SubmitClientValuesToSD_New();
            KMVDataObj->CreateActionObj(transid, "tstructs");
            dbCall->Struct->visibleDCs = VisibleDCs;
            dbCall->StoreData->depCall = KMVDataObj->depCall;
            RefuseBarredUser(transid);
            int row = root.HasAttribute("activerow") ? StrToInt(root.Attribute("activerow")) : 0;
            TKMVDataObj::CheckClientRow(row, KMVDataObj->ClientRowLimit(0), root.Attribute("activerow"),
                                        "field " + field);
            if (row == 0) row = 1;
            if (root.HasAttribute("prow")) {
                const std::string prow = root.Attribute("prow");
                dbCall->Parser->RegisterVar("activeprow", 'n', IntToStr(prow.empty() ? 0 : StrToInt(prow)));
            }
            if (root.HasAttribute("recordid")) {
                const std::string id = root.Attribute("recordid");
                if (dbm->gf->strtofloatz(id) >= 0) {
                    Trace("Record Id : " + id);
                    dbCall->Parser->RegisterVar("recordid", 'n', id);
                }
            }
            TFld* changed = dbCall->Struct->GetField(field);
            if (!changed) return std::string();
            QuickRefreshDependents(row, *changed);
            const std::string answer = KMVDataObj->GetJSON();
            Trace("Executing Quick GetDepentendFieldValues webservice over");
            return answer;
        });
}

std::string TKMVTStructObj::QuickLoadDCCombos(const std::string& xml, const std::string&,
                                              const std::string& wsflds) {
    static const TOperationSpec op =
        QuickTwin(TKMVTStructOp::LoadDCCombos, "Quick LoadDCCombos", "Quick Load DC Combo");
    const std::vector<std::string> parts = DescriptorParts(wsflds);
    std::string fields = parts[1];
    bool nofill = false;
    const std::string answer = QuickFrame(
        op, xml,
        [&] {
            quickdeps::CheckFlag(parts);
            const TXMLDocument doc = LoadXMLDoc(xml);
            CheckRequired(op, doc);
            const TXMLNode root = doc.DocumentElement();
            nofill = root.Attribute("nofill") == "T";
            const std::string dc = root.Attribute("dcname");
            if (quickdeps::Contains(parts[2], dc)) return;
            if (!parts[3].empty()) fields = quickdeps::FieldsOfDC(parts[3], dc);
            if (parts[3].empty() || fields.empty())
                throw Exception("No autofill/autofield for quick dc load...");
        },
        [&]() -> std::string {
            const TDateTime started = Now();
            Trace(std::string(39, '-'));
            TraceMasked("Received XMl ", xml);
            KMVDataObj->ChangeDCCap = true;
            const std::string dc = XMLDoc.DocumentElement().Attribute("dcname");
            ShowDCs(dc);
            QuickBindDC(fields, VisibleDCs, parts[2], dc);
            const int32_t frame = RequestDCNumber(dc);
            Trace("Time taken to connect and submit - " + IntToStr(MilliSecondsBetween(Now(), started)));
            QuickLoadDCJSON(frame, nofill);
            const std::string result = KMVDataObj->GetJSON();
            Trace("Time taken by Quick LoadDCJSON - " + IntToStr(MilliSecondsBetween(Now(), started)));
            Trace("Executing Quick LoadDCCombos webservice over");
            return result;
        });
    // A failure before the session opened is answered without the joint of the trailer.
    return answer.rfind("*$*", 0) == 0 ? answer.substr(3) : answer;
}

std::string TKMVTStructObj::QuickAddGridRowValues(const std::string& xml, const std::string& sxml,
                                                  const std::string& wsflds) {
    static const TOperationSpec op =
        QuickTwin(TKMVTStructOp::AddGridRowValues, "Quick AddGridRowValues", "Quick Add Grid Row Values");
    const std::vector<std::string> parts = DescriptorParts(wsflds);
    int32_t row = 0;
    return QuickFrame(
        op, xml, [&] { quickdeps::CheckFlag(parts); },
        [&]() -> std::string {
            TraceMasked("Received XMl ", xml);
            Trace("Received XMl " + sxml);
            const TXMLNode root = XMLDoc.DocumentElement();
            const std::string dcText = root.Attribute("dcname"), rowno = root.Attribute("rowno");
            const int32_t frame = dcText.empty() ? 0 : StrToInt(dcText);
            row = rowno.empty() ? 0 : StrToInt(rowno);
            const std::string dc = "dc" + dcText;
            QuickBindDC(parts[3].empty() ? parts[1] : quickdeps::FieldsOfDC(parts[3], dc), VisibleDCs,
                        dc + "`" + dc, dc);
            TKMVDataObj::CheckClientRow(row, KMVDataObj->ClientRowLimit(0), rowno, "DC " + dcText);
            NewGridRowToJSON(frame, row);
            return KMVDataObj->GetJSON();
        },
        [&](const std::string& message) {
            Trace("Error : " + message);
            return ErrorResult(message + " " + IntToStr(row), false);
        });
}

std::string TKMVTStructObj::QuickDeleteGridRowValues(const std::string& xml, const std::string&,
                                                     const std::string& wsflds) {
    static const TOperationSpec op = QuickTwin(TKMVTStructOp::DeleteGridRowValues,
                                               "Quick DeleteGridRowValues", "Quick Delete GridRow Values");
    const std::vector<std::string> parts = DescriptorParts(wsflds);
    return QuickFrame(
        op, xml, [&] { quickdeps::CheckFlag(parts); },
        [&]() -> std::string {
            TraceMasked("Received XMl ", xml);
            const TXMLNode root = XMLDoc.DocumentElement();
            const std::string text = root.Attribute("frameno"), rowno = root.Attribute("rowno");
            const int32_t frame = text.empty() ? 0 : StrToInt(text);
            if (!rowno.empty()) StrToInt(rowno);
            const std::string dc = "dc" + text;
            QuickBindDC(parts[3].empty() ? parts[1] : quickdeps::FieldsOfDC(parts[3], dc), VisibleDCs,
                        dc + "`" + dc, dc);
            TFrm* fm =
                dbCall->Struct->frames.at(static_cast<size_t>(quickdeps::FrameNumber(*dbCall, frame) - 1))
                    .get();
            dbCall->RefreshGridDependents(fm);
            KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
            KMVDataObj->EndDataJSON();
            return KMVDataObj->GetJSON();
        });
}

std::string TKMVTStructObj::QuickDoFillGridValues(const std::string& xml, const std::string&,
                                                  const std::string& wsflds) {
    static const TOperationSpec op = [] {
        TOperationSpec o =
            QuickTwin(TKMVTStructOp::DoFillGridValues, "Quick DoFillGridValues", "Quick Do FillGrid");
        o.required.back().message = "Target DC tag not specified in call to webservice GetFillGridValues";
        return o;
    }();
    const std::vector<std::string> parts = DescriptorParts(wsflds);
    return QuickFrame(
        op, xml, [&] { quickdeps::CheckFlag(parts); },
        [&]() -> std::string {
            TraceMasked("Received XML ", xml);
            KMVDataObj->ChangeDCCap = true;
            const TXMLNode request = XMLDoc.DocumentElement();
            const std::string fgname = request.Attribute("fgname"), frameText = request.Attribute("frameno");
            const std::string dc = "dc" + frameText;
            const int32_t frameno = frameText.empty() ? 0 : StrToInt(frameText);
            std::string fields = parts[1];
            if (!quickdeps::Contains(parts[2], dc)) {
                // Without a form-load fill grid of the DC: the web-service fields of the later DCs.
                fields.clear();
                for (int i = 1; !GetCommaItem(parts[3], i).empty(); ++i) {
                    const std::string item = GetCommaItem(parts[3], i);
                    const size_t tick = item.find('`');
                    if (tick == std::string::npos) continue;
                    if (StrToInt(Copy(item.substr(0, tick), 3, 10)) > frameno)
                        fields += "," + item.substr(tick + 1);
                }
                if (!fields.empty()) fields.erase(0, 1);
            }
            Trace("Creating DBCall");
            KMVDataObj->MakeMemVarNode = true;
            QuickBindDC(fields, "", dc + "`" + fgname, dc);
            Trace("Fillgrid Name : " + fgname);
            TStructDef& def = *dbCall->Struct;
            TFrm& fm = *def.frames.at(static_cast<size_t>(quickdeps::FrameNumber(*dbCall, frameno) - 1));
            // The selectively bound form holds the one fill grid asked for; a request without chosen rows
            // is a plain fill.
            const int filled =
                FillFromRequest(def.fgs.empty() ? nullptr : def.fgs.front().get(), frameno, fgname);
            if (filled < 0) return std::string();
            const bool multi = filled > 0;
            TStoreData& sd = *dbCall->StoreData;
            const int rows = sd.RowCount(frameno);
            if (rows > 0) fm.HasDataRows = true;
            KMVDataObj->GridToJSONNew(frameno, true, false);
            if (!multi && fm.jsonstr.empty()) KMVDataObj->DCToJSON(frameno, 1);
            KMVDataObj->depCall = true;
            KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
            PopGridsToJSON(frameno, rows);
            KMVDataObj->EndDataJSON();
            return KMVDataObj->GetJSON();
        });
}

std::string TKMVTStructObj::QuickRefreshGridDependents(const std::string& xml, const std::string&,
                                                       const std::string& wsflds) {
    static const TOperationSpec op = QuickTwin(
        TKMVTStructOp::RefreshGridDependents, "Quick RefreshGridDependents", "Quick Refresh Grid Dependents");
    const std::vector<std::string> parts = DescriptorParts(wsflds);
    return QuickFrame(
        op, xml, [&] { quickdeps::CheckFlag(parts); },
        [&]() -> std::string {
            Trace(std::string(48, '-'));
            TraceMasked("Received XMl ", xml);
            KMVDataObj->ChangeDCCap = true;
            const TXMLNode root = XMLDoc.DocumentElement();
            ShowDCs(root.Attribute("dcnames"));
            const std::string dc = root.Attribute("dcname");
            KMVDataObj->depCall = true;
            QuickBindDC(parts[1], VisibleDCs, dc + "`" + dc, dc);
            dbCall->StoreData->depCall = true;
            const int32_t frame =
                quickdeps::FrameNumber(*dbCall, StrToInt(dc.substr(std::min<size_t>(2, dc.size()))));
            Trace("Grid Dependends Refresh");
            dbCall->RefreshGridDependents(dbCall->Struct->frames[static_cast<size_t>(frame - 1)].get());
            KMVDataObj->GridDependentsToJSON(dbCall->GridDependentFields);
            KMVDataObj->EndDataJSON();
            const std::string answer = KMVDataObj->GetJSON();
            Trace("Executing Quick RefreshGridDependents webservice over");
            return answer;
        });
}
