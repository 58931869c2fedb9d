// The client's submitted values: field values into the record store, the active row and header values
// into the form's parser, record ids into the store's record-id list, everything else into the parser as
// plain variables.
#include "services/uKMVDataObj.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "models/uStructDef.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "services/FormJsonText.h"
#include "transactions/uDbCall.h"

using namespace platform;

namespace {

// The text of a value element; one holding elements reads as all the text below it.
std::string ValueText(const TXMLNode& x) {
    return x.IsTextElement() || !x.HasChildNodes() ? x.Text() : x.InnerText();
}

// An integer attribute of the request root; absent or empty is 0, anything else must be an integer.
int IntAttribute(const TXMLNode& root, const char* name) {
    const std::string v = root.Attribute(name);
    return v.empty() ? 0 : StrToInt(v);
}

// A number of a submission; blank is 0.
double NumberOf(const std::string& text) {
    const std::string t = Trim(text);
    return t.empty() ? 0 : StrToFloat(t);
}

// A record id as sent: blank is 0, thousand separators are ignored.
double RecordIdOf(const std::string& text) {
    return NumberOf(StringReplace(text, ",", "", rfReplaceAll));
}

// A record-id line: DC, row and record id left-aligned in 3, 5 and 15 characters (longer parts stay
// whole), then the table name. The record id takes the session's record-id width when that is wider, so
// that the store, which reads the id in that width, never takes part of the table name for it.
std::string RecordIdLine(int frame, int row, double recordId, const std::string& table, int idWidth) {
    auto pad = [](std::string text, size_t width) {
        if (text.size() < width) text.append(width - text.size(), ' ');
        return text;
    };
    return pad(IntToStr(frame), 3) + pad(IntToStr(row), 5) +
           pad(formjson::NumberText(recordId), static_cast<size_t>(std::max(15, idWidth))) + table;
}

// The value container of a request: "data", else "FieldList", else the first child of "varlist", else
// the root.
TXMLNode ValueContainer(const TXMLNode& root) {
    if (TXMLNode n = root.FindNode("data")) return n;
    if (TXMLNode n = root.FindNode("FieldList")) return n;
    if (TXMLNode n = root.FindNode("varlist")) {
        const std::vector<TXMLNode> kids = n.ChildElements();
        return kids.empty() ? TXMLNode() : kids.front();
    }
    return root;
}

}  // namespace

void TKMVDataObj::SubmitClientValuesToSD() {
    SubmitValues(TSubmitKind::Direct);
}

void TKMVDataObj::SubmitClientValuesToSD_New() {
    SubmitValues(TSubmitKind::Quick);
}

void TKMVDataObj::SubmitClientValuesToSDForPEG() {
    SubmitValues(TSubmitKind::ProcessEngine);
}

void TKMVDataObj::SubmitClientValuesToSD_ForKeyValueSave() {
    SubmitValues(TSubmitKind::KeyValue);
}

void TKMVDataObj::SubmitValues(TSubmitKind member) {
    if (!DbCall || !DbCall->StoreData) throw Exception("No form is bound to the form data object.");
    TDbCall& call = *DbCall;
    TStoreData& sd = *call.StoreData;
    TStructDef& def = *call.Struct;
    TEVAL& parser = *call.Parser;

    sd.webdata = true;
    sd.ClientNotify = false;
    switch (member) {
        case TSubmitKind::ProcessEngine:
            Trace("SubmitClientValuesToSDForPEG/Submiting & Registering data ");
            break;
        case TSubmitKind::KeyValue:
            Trace("SubmitClientValuesToSD_ForKeyValueSave... ");
            break;
        default:
            Trace("Submiting & Registering data ");
    }
    RegisterGlobalVars();

    const TXMLNode root = XMLDoc.DocumentElement();
    if (!root) throw Exception("The request has no root element.");
    const int frameno = IntAttribute(root, "frameno"), activerow = IntAttribute(root, "activerow");
    const int pdc = IntAttribute(root, "pdc"), prow = IntAttribute(root, "prow");
    const TXMLNode container = ValueContainer(root);

    const std::vector<TXMLNode> items = container ? container.ChildElements() : std::vector<TXMLNode>();
    const int64_t rowLimit = ClientRowLimit(items.size());
    int prevFrame = -1, prevRow = -1;
    double recordId = 0;
    bool takeStoredId = false;  // key-value saves: the next field takes its record id from the store
    for (const TXMLNode& x : items) {
        const std::string name = x.NodeName();
        if (member == TSubmitKind::Quick && (name == "globalvars" || name == "uservars")) continue;
        std::string text = ValueText(x);
        if (member == TSubmitKind::Quick && depCall && text.empty()) continue;
        if (name.compare(0, 9, "qop_recid") == 0) {
            recordId = RecordIdOf(text);
            takeStoredId = member == TSubmitKind::KeyValue;
            continue;
        }
        text = StringReplace(text, "<br>", "\r\n", rfReplaceAll);
        TFld* f = def.GetField(name);
        if (!f) {
            if (IsReservedClientVariable(name)) {
                if (Tracing()) Trace("Ignored client variable " + name);
                continue;
            }
            std::string type = x.Attribute("t");
            if (type.empty()) type = "c";
            parser.RegisterVar(name, type[0], text);
            continue;
        }
        const double id = NumberOf(x.Attribute("id"));
        double oldId = NumberOf(x.Attribute("oldid"));
        const std::string rowText = Trim(x.Attribute("rowno"));
        int row = rowText.empty() ? 0 : StrToInt(rowText);
        CheckClientRow(row, rowLimit, rowText, "field " + name);
        if (row == 0) row = 1;
        std::string oldValue = x.Attribute("ov");
        if (x.Attribute("multiselect") == "true") {
            f->cl_multiselect = true;
            f->Separator = x.Attribute("separator").empty() ? "," : x.Attribute("separator");
        }
        const char type = f->DataType.empty() ? 'c' : f->DataType[0];
        if (!f->AsGrid || (f->FrameNo == frameno && row == activerow) || (f->FrameNo == pdc && row == prow))
            parser.RegisterVar(f->FieldName, type, text);

        if (takeStoredId) {
            recordId = sd.GetRecordId(f->FrameNo, row);
            takeStoredId = false;
        }
        if ((f->FrameNo != prevFrame || row != prevRow) && recordId > 0) {
            if (f->FrameNo == 1) {
                parser.RegisterVar("recordid", 'n', formjson::NumberText(recordId));
                sd.SetRecid(recordId);
            }
            sd.RecordIdList.Add(RecordIdLine(f->FrameNo, row, recordId, f->Tablename, G().MaxRecid));
            prevFrame = f->FrameNo;
            prevRow = row;
        }
        if (sd.LastSavedRecordId > 0) {
            if (oldId == 0) oldId = id;
            if (!x.HasAttribute("ov")) {
                oldValue = text;
            } else if (!oldValue.empty()) {
                oldValue = StringReplace(oldValue, "<br><br>", "\r\n", rfReplaceAll);
                oldValue = StringReplace(oldValue, "<br>", "\r", rfReplaceAll);
            }
        }
        if (member == TSubmitKind::Direct || member == TSubmitKind::Quick)
            sd.DirectSubmitValue(f, text, oldValue, row, id, oldId, recordId);
        else
            sd.SubmitValue(f, f->FieldName, f->AsGrid ? row : 1, text, oldValue, id, oldId, recordId);
        // A grid row sent now is one the trim after the submission keeps, as in the controller's own
        // submission.
        call.NoteSubmittedRow(f, f->AsGrid ? row : 1);
    }

    sd.ClientNotify = true;
    Trace("Setting values over");
    call.TrimExtraRows();
    sd.ins_del_rows.Clear();
    sd.webdata = false;
    if (member == TSubmitKind::Quick) {
        if (DataSubmitSort) def.MakeProperStartIndex();
    } else {
        sd.SortRowOrder();
    }
    for (const auto& frm : def.frames) {
        const bool rows = member == TSubmitKind::Quick ? sd.RowCountForWeb(frm->FrameNo) > 0
                                                       : sd.RowCount(frm->FrameNo) > 0;
        if (rows) frm->HasDataRows = true;
    }
    if (call.Validate) call.Validate->FastDataFlag = FastDataFlag;
}

int64_t TKMVDataObj::ClientRowLimit(size_t requestValues) const {
    const size_t stored = DbCall && DbCall->StoreData ? DbCall->StoreData->FieldList.size() : 0;
    return static_cast<int64_t>(stored + requestValues) + kRowGapLimit;
}

void TKMVDataObj::CheckClientRow(int64_t row, int64_t limit, const std::string& rowText,
                                 const std::string& what) {
    if (row < 0 || row > limit) throw Exception("Row number " + rowText + " of " + what + " is not valid.");
}

void TKMVDataObj::RegisterActiveRowValues(int32_t FrameNo, int32_t RowNo) {
    Trace("Registering Active row values");
    TDbCall& call = *DbCall;
    for (const auto& f : call.Struct->flds) {
        if (f->FrameNo != FrameNo) continue;
        const std::string value = call.StoreData->GetFieldValue(f->FieldName, RowNo);
        call.Parser->RegisterVar(f->FieldName, f->DataType.empty() ? 'c' : f->DataType[0], value);
        if (Tracing()) Trace("Register Var : " + f->FieldName + "=" + value);
    }
    Trace("Registering Active row values completed");
}
