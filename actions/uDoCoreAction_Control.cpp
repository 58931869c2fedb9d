// Data posting from scripts (SQL results and the action's iview rows into forms, iview rows as parser
// variables) and the form-control tasks (field access, captions, focus).
#include "actions/uDoCoreAction.h"

#include <filesystem>

#include "actions/ActionNodes.h"
#include "data/uXDS.h"
#include "dataexchange/uImport.h"
#include "formula/USorvoEVAL.h"
#include "foundation/uGeneralFunctions.h"
#include "models/ViewCodes.h"
#include "models/uStructDef.h"
#include "platform/Concat.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"
#include "transactions/uValidate.h"

using namespace platform;
using actionnodes::ChildValue;
using actionnodes::FirstChildText;

namespace {

bool IsRowBookkeeping(const std::string& column) {
    return column == "rowno" || column == "qorowtype";
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The form definition and validator of the data posting

void TDoCoreAction::EnsureSDef(const std::string& form) {
    if (SDef) return;
    ownSDef_ = std::make_unique<TStructDef>(*qop, form, "", "");
    SDef = ownSDef_.get();
}

TValidate* TDoCoreAction::EnsureValidate() {
    if (!MainValidate) {
        ownValidate_ = std::make_unique<TValidate>(qop);
        MainValidate = ownValidate_.get();
    }
    if (!MainValidate->sdef) MainValidate->sdef = SDef;
    return MainValidate;
}

// ---------------------------------------------------------------------------------------------------
// SQL results and iview rows into forms

std::string TDoCoreAction::SQLPost(const std::string& SQLText, const std::string& Target,
                                   const std::string& GroupField, const std::string& PrimaryField,
                                   const std::string& SQLName) {
    Error_msg.clear();
    if (Trim(SQLText).empty()) return {};
    std::unique_ptr<TImport> imp;
    try {
        imp = std::make_unique<TImport>(qop);
        imp->CSFList.Clear();
        imp->AsUserDefinedTask = true;
        imp->ReportFile = ReportPath();
        EnsureSDef(Target);
        const bool hadValidator = MainValidate != nullptr;
        TValidate* v = EnsureValidate();
        imp->MainValidate = v;
        imp->PrimaryId = hadValidator && v->StoreData() ? v->StoreData()->LastSavedRecordId : 0;
        imp->SQLName = SQLName;
        imp->actSqlpost = true;
        imp->breakonerror = breakonerror;
        imp->ReadFromSqlResult(SQLText, Target, GroupField, PrimaryField, "");
        if (!imp->SqlResultError.empty()) throw Exception(imp->SqlResultError);
    } catch (const std::exception& e) {
        if (imp && imp->TempXDS) {
            try {
                imp->TempXDS->close();
            } catch (const std::exception&) {
                // the dataset is freed with the importer all the same
            }
        }
        imp.reset();
        return PostingFailure("SQLPost", e, Target);
    }
    imp.reset();
    OpenReportWhenPresent();
    return {};
}

std::string TDoCoreAction::PostingFailure(const char* routine, const std::exception& e,
                                          const std::string& Target) {
    Error_msg = e.what();
    Log("\\uDoCoreAction\\" + std::string(routine) + " - " + Error_msg);
    const std::string result = "@error*" + Error_msg + " in " + Target;
    Error_msg.clear();
    return result;
}

std::string TDoCoreAction::PostFromIview(const std::string& Target, const std::string& GroupField,
                                         const std::string& PrimaryField, const std::string& Map) {
    Error_msg.clear();
    std::error_code ec;
    std::filesystem::remove(NativePath(ReportPath()), ec);
    std::unique_ptr<TImport> imp;
    try {
        imp = std::make_unique<TImport>(qop);
        imp->CSFList.Clear();
        imp->GetColNames = [this] { return GetIviewColNames(); };
        imp->GetIViewRow = [this](int row, TStringList& cols, TStringList& vals) {
            GetIviewRowValues(row, cols, vals);
        };
        imp->ReadFromIviewRows(Target, GroupField, PrimaryField, Map);
    } catch (const std::exception& e) {
        imp.reset();
        return PostingFailure("PostFromIview", e, Target);
    }
    imp.reset();
    OpenReportWhenPresent();
    return {};
}

std::string TDoCoreAction::GetIviewColNames() {
    if (!rnode || rnode.ChildElements().empty()) return {};
    std::string names;
    for (const TXMLNode& c : rnode.ChildElements().front().ChildElements())
        if (!IsRowBookkeeping(c.NodeName())) names += c.NodeName() + ",";
    return names;
}

void TDoCoreAction::GetIviewRowValues(int row, TStringList& collist, TStringList& vallist) {
    if (!rnode || row < 1) return;
    const std::vector<TXMLNode> rows = rnode.ChildElements();
    if (row > static_cast<int>(rows.size())) return;
    for (const TXMLNode& c : rows[static_cast<size_t>(row - 1)].ChildElements()) {
        collist.Add(c.NodeName());
        vallist.Add(c.Text());
    }
}

void TDoCoreAction::RegisterIviewRowVars(int row) {
    if (!rnode || !enode || row < 1) return;
    const std::vector<TXMLNode> rows = rnode.ChildElements();
    if (row > static_cast<int>(rows.size())) return;
    const std::vector<TXMLNode> defs = enode.ChildElements();
    for (const TXMLNode& c : rows[static_cast<size_t>(row - 1)].ChildElements()) {
        const std::string column = c.NodeName();
        std::string type;
        for (auto d = defs.rbegin(); d != defs.rend(); ++d)
            if (SameText(d->NodeName(), column)) {
                type = LowerCase(ChildValue(*d, viewcode::kRowColumnDataType));
                break;
            }
        if (!type.empty()) CoreParser->RegisterVar(column, type[0], c.Text());
    }
}

// ---------------------------------------------------------------------------------------------------
// Form control

void TDoCoreAction::AddFormControl(const std::vector<std::pair<std::string, std::string>>& entry) {
    std::string text = "{";
    for (const auto& [key, value] : entry)
        text += Concat(text.size() > 1 ? "," : "", "\"", key, "\":\"", FragmentText(value), "\"");
    formControlNode += text + "},";
}

void TDoCoreAction::FieldAccess(const TXMLNode& n) {
    if (n.FindNode("readonlytrans"))
        formControlNode += ChildValue(n, "readonlytrans") == "True" ? "{\"readonlytrans\":\"yes\"},"
                                                                    : "{\"readonlytrans\":\"no\"},";
    if (const TXMLNode dcs = n.FindNode("dcvalues")) {
        for (const TXMLNode& c : dcs.ChildElements()) {
            const std::string dc = c.Attribute("n");
            const std::string action = LowerCase(Trim(c.Attribute("v")));
            if (!action.empty()) AddFormControl({{"dc", dc}, {"dcact", action}});
            if ((action == "hide" || action == "disable") && Pos(dc, VisibleDCs) > 0)
                checkFillGrid += "," + QuotedStr(dc);
            if (action == "show") {
                VisibleDCs += "," + QuotedStr(dc);
                checkFillGrid += "," + QuotedStr(dc);
            }
        }
        if (!checkFillGrid.empty() && checkFillGrid[0] == ',') checkFillGrid.erase(0, 1);
        Trace("checkFillGrid :" + checkFillGrid);
        Trace("Visible dcs   :" + VisibleDCs);
    }
    if (const TXMLNode fields = n.FindNode("fieldvalues"); fields && StoreData && StoreData->structdef) {
        TGeneralFunctions& g = *qop->dbm->gf;
        for (const TXMLNode& c : fields.ChildElements()) {
            const std::string field = c.Attribute("n");
            const std::string action = LowerCase(Trim(c.Attribute("v")));
            if (action.empty()) continue;
            const pFld f = StoreData->structdef->GetField(field);
            if (!f) continue;
            if (!f->AsGrid) {
                AddFormControl({{"fldname", field + "000F0"}, {"fldact", action}});
                continue;
            }
            const int rows = std::max(1, StoreData->GetRowCount(f->FrameNo));
            for (int r = 1; r <= rows; ++r)
                AddFormControl(
                    {{"fldname", field + g.LeftPad(IntToStr(r), 3, '0') + "F" + IntToStr(f->FrameNo)},
                     {"fldact", action}});
        }
    }
    if (const TXMLNode buttons = n.FindNode("btnvalues"))
        for (const TXMLNode& c : buttons.ChildElements()) {
            const std::string action = LowerCase(Trim(c.Attribute("v")));
            if (!action.empty()) AddFormControl({{"btnname", c.Attribute("n")}, {"btnact", action}});
        }
}

void TDoCoreAction::SetCaptionTask(const TXMLNode& n) {
    const int total = n.ChildCount();
    auto value = [&n, total](int index) {
        if (index >= total) throw Exception("List index out of bounds (" + IntToStr(index) + ")");
        return n.Child(index).Text();
    };
    for (int count = total, index = 0; count > 0; count -= 3, index += 3) {
        Trace("Row No :" + IntToStr(count));
        const std::string field = value(index);
        std::string caption = value(index + 1);
        const std::string row = value(index + 2);
        if (!caption.empty() && caption[0] == ':') caption = GetParamValue(caption);
        if (!row.empty() && row[0] == ':')
            StrToInt(GetParamValue(row));
        else if (!row.empty())
            StrToInt(row);
        if (caption == "''") caption.clear();
        Trace("Field Name :" + field);
        Trace("Field Caption :" + caption);
        AddFormControl({{"fldname", field}, {"setcaption", caption}});
    }
}

void TDoCoreAction::SetFieldCaption(const std::string& FldName, const std::string& FldCaption) {
    Trace("Setting Caption for : " + FldName);
    if (!StoreData || !StoreData->structdef || !StoreData->structdef->GetField(FldName)) return;
    const std::string trimmed = Trim(FldCaption);
    const std::string caption =
        !trimmed.empty() && trimmed[0] == ':' ? CoreParser->GetVarValue(Trim(trimmed.substr(1))) : FldCaption;
    Trace("New Caption : " + caption);
    AddFormControl({{"fldname", FldName}, {"setcaption", caption}});
}

void TDoCoreAction::DoSetFocus(const TXMLNode& n) {
    AddFormControl({{"fldname", FirstChildText(n)}, {"fldact", "setfocus"}});
}
