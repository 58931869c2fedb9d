// The validator object: creation and binding, the current field, registering rows as parser variables,
// the values expressions and SQL parameters read, and the field caption of messages.
#include "transactions/uValidate.h"

#include <algorithm>
#include <charconv>

#include "data/uDBManager.h"
#include "foundation/uDoDebug.h"
#include "foundation/uGeneralFunctions.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "provider/uQoProvider.h"
#include "transactions/uStoreData.h"

using namespace platform;

// The parser made here belongs to this object. Its callback captures this, so it must not be
// called once the validator is gone; the unique_ptr frees the parser if the setup throws before
// release.
TValidate::TValidate(TQoProvider* QoPro) : qop(QoPro) {
    auto own = std::make_unique<TSorvoEVAL>(QoPro);
    own->WorkOnStoreData = true;
    own->OnSetSequnce = [this](const std::string& sTransid, const std::string& FieldName,
                               const std::string& Prefix) { ChangeSequence(sTransid, FieldName, Prefix); };
    Parser = own.release();
}

// The host keeps ownership: with FreeParser false the destructor does not delete the parser, and
// SetStoreData leaves its store alone.
TValidate::TValidate(TQoProvider* QoPro, TSorvoEVAL* hostParser)
    : qop(QoPro), Parser(hostParser), FreeParser(false) {}

TValidate::~TValidate() {
    if (FreeParser) delete Parser;
    for (auto& q : QueryList)
        if (q) q->close();
    QueryList.clear();
    for (auto* q : {&RepExpr, &WorkQuery, &fCheck, &FromList})
        if (*q) (*q)->close();
}

void TValidate::UseParser(TSorvoEVAL* hostParser) {
    if (FreeParser) delete Parser;
    FreeParser = false;
    Parser = hostParser;
}

TGeneralFunctions& TValidate::G() const {
    return *qop->dbm->gf;
}

void TValidate::Trace(const std::string& s) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug && g.DoDebug->Msg) g.DoDebug->Msg(s);
}

void TValidate::LogError(const std::string& routine, const std::string& message) const {
    TGeneralFunctions& g = G();
    if (g.DoDebug) g.DoDebug->Log(g.Qop_logstr + "\\uValidate\\" + routine + " - " + message);
}

std::unique_ptr<TXDS> TValidate::NewDataset() const {
    std::unique_ptr<TXDS> q(qop->dbm->GetXDS(nullptr));
    q->setbuffered(true);
    return q;
}

void TValidate::SetStoreData(TStoreData* Value) {
    fStoreData = Value;
    if (FreeParser && Parser) {
        Parser->SetStoreData(Value);
        if (sdef) Parser->qop = sdef->qoprovider;
    }
}

// Leaves its result in the members. A field that is not found gives an empty value, id 0,
// ZeroValue true and FieldIndex -1. For a found field ParentFrameNo stays 0 until RegisterRow
// works it out from SubFrameNo, so this has to run first.
void TValidate::FillFieldValue(const std::string& FieldName, int rowno) {
    FieldValue.clear();
    IdValue = 0;
    ZeroValue = true;
    FieldIndex = fStoreData->GetFieldIndex(FieldName, rowno);
    if (FieldIndex == -1) return;
    const TFieldRec& r = *fStoreData->FieldList[FieldIndex];
    FieldValue = r.Value;
    IdValue = r.IdValue;
    ZeroValue = r.ZeroValue;
    ParentRowno = r.ParentRowNo;
    SubFrameNo = r.FrameNo;
    ParentFrameNo = 0;
}

void TValidate::RegisterRow() {
    const std::string noParent = "No Parent Frame is available for subframe " + IntToStr(SubFrameNo);
    const int at = fStoreData->SubFrames.IndexOf(IntToStr(SubFrameNo));
    if (at < 0) throw Exception(noParent);
    const std::string parent =
        at < fStoreData->SubFramesParent.Count() ? fStoreData->SubFramesParent[at] : "";
    int frame = 0;
    // A parent list shorter than the subframe list leaves the text empty, which fails here and
    // ends in the same exception as an unknown subframe.
    if (!TryStrToInt(parent, frame)) {
        LogError("RegisterRow", "'" + parent + "' is not a valid integer value");
        throw Exception(noParent);
    }
    ParentFrameNo = frame;
    if (LastRegisteredRow != ParentRowno) {
        for (const auto& r : fStoreData->FieldList) {
            if (r->FrameNo != ParentFrameNo || r->RowNo != ParentRowno) continue;
            Parser->RegisterVar(r->FieldName, LeftStr(r->DataType, 1),
                                r->SourceKey ? FloatToStr(r->IdValue) : r->Value);
        }
    }
    LastRegisteredRow = ParentRowno;
}

namespace {

// The record of field f in row `row`; null when there is none or the field keeps no records.
const TFieldRec* RecordInRow(TStoreData& sd, const TFld& f, int row) {
    if (!f.DataRows) return nullptr;
    // The store's index, not a walk of the field's records: every row of a grid registers its fields.
    const int at = sd.GetFieldIndex(f.FieldName, row);
    return at < 0 ? nullptr : sd.FieldList[static_cast<size_t>(at)].get();
}

}  // namespace

void TValidate::RegRow(int FrameNo, int RowNo) {
    RegisterRowVars(FrameNo, RowNo, nullptr);
}

void TValidate::RegRow(int FrameNo, int RowNo, const std::vector<PFieldRec>& cells) {
    RegisterRowVars(FrameNo, RowNo, &cells);
}

// Makes one row visible to expressions; a popup frame also brings in the fields of its parent row.
// The slots from RegisterVarAt are kept and handed back on the next row, and -1 marks a field that
// has none yet.
void TValidate::RegisterRowVars(int FrameNo, int RowNo, const std::vector<PFieldRec>* cells) {
    char rowText[16];
    const auto written = std::to_chars(rowText, rowText + sizeof rowText, RowNo);
    activeRowAt_ =
        Parser->RegisterVarAt(activeRowAt_, "activerow", 'n',
                              std::string_view(rowText, static_cast<size_t>(written.ptr - rowText)));
    // Read before any field is registered and put back after the popup's fields, so a field of the
    // same name cannot change the parent row used here. Text that is no number counts as 0.
    const int prow = StrToIntDef(Trim(Parser->GetVarValue("activeprow")), 0);
    if (rowVarAt_.size() < sdef->flds.size()) rowVarAt_.resize(sdef->flds.size(), -1);
    auto registerFrame = [&](int frameNo, int row, const std::vector<PFieldRec>* held) {
        if (frameNo < 1 || frameNo > static_cast<int>(sdef->frames.size())) return;
        const TFrm& frm = *sdef->frames[frameNo - 1];
        const int first = frm.StartIndex;
        const int last = std::min(frm.StartIndex + frm.FieldCount, static_cast<int>(sdef->flds.size()));
        // Held cells are matched by place, so their count must fit the frame. With StartIndex 10,
        // FieldCount 5 and 13 fields in all, last is 13 and three cells are expected; with another
        // number the store is asked for each field.
        if (held && (first < 0 || static_cast<int>(held->size()) != last - first)) held = nullptr;
        for (int i = first; i >= 0 && i < last; ++i) {
            const TFld& f = *sdef->flds[i];
            const TFieldRec* r = held ? (*held)[static_cast<size_t>(i - first)] : nullptr;
            // A missing cell is looked up in the store. If there is no record either, the field is
            // registered with an empty value, so that the value of the previous row does not
            // remain.
            if (!r) r = RecordInRow(*fStoreData, f, row);
            // The type letter is the record's (or the field's) first one, "c" when it has none.
            const std::string& type = r ? r->DataType : f.DataType;
            int& at = rowVarAt_[static_cast<size_t>(i)];
            at = Parser->RegisterVarAt(at, r ? r->FieldName : f.FieldName, type.empty() ? 'c' : type[0],
                                       r ? std::string_view(r->Value) : std::string_view());
        }
    };
    registerFrame(FrameNo, RowNo, cells);
    if (FrameNo < 1 || FrameNo > static_cast<int>(sdef->frames.size())) return;
    const TFrm& frm = *sdef->frames[FrameNo - 1];
    if (!frm.Popup) return;
    Parser->RegisterVar("activeprow", "n", IntToStr(prow));
    if (frm.PopIndex < 0 || frm.PopIndex >= static_cast<int>(sdef->popgrids.size())) return;
    registerFrame(sdef->popgrids[frm.PopIndex]->ParentFrameNo, prow, nullptr);
}

// The value comes from the parser, so the row has to be registered before; rowno picks no row.
// With -1 a character value comes back quoted, O'Brien as 'O''Brien', but system variables and
// comp_name stay plain. LastVarType speaks of the latest lookup and must be read right after it.
std::string TValidate::GetValue(const std::string& FieldName, int rowno) {
    if (G().IsSysVar(FieldName)) return Parser->GetVarValue(FieldName);
    if (LowerCase(FieldName) == "comp_name") return fStoreData->CompanyName();
    std::string v = Parser->GetVarValue(FieldName);
    if (rowno == -1 && LowerCase(Parser->LastVarType()) == "c") return QuotedStr(v);
    return v;
}

void TValidate::RegisterAfterSave() {
    for (int i = 0; i < fStoreData->AutogenFields.Count(); ++i) {
        const std::string& name = fStoreData->AutogenFields[i];
        Parser->RegisterVar(name, "c", fStoreData->GetFieldValue(name, 1));
    }
    Parser->RegisterVar("recordid", "n", FloatToStr(fStoreData->LastSavedRecordId));
}

// Expression 0 means none and gives an empty text without a query; another id without a row raises
// an error. The dataset is made on first use and kept for later calls.
std::string TValidate::GetRelevantExpression(int PExpressionId) {
    if (PExpressionId == 0) return {};
    if (!RepExpr) RepExpr = NewDataset();
    RepExpr->close();
    RepExpr->SetSqlText("select * from repexpr where exprid = :i");
    RepExpr->AssignParam(0, IntToStr(PExpressionId), "n");
    RepExpr->open();
    if (RepExpr->isempty()) {
        RepExpr->close();
        throw EDatabaseError("Unable find expression");
    }
    std::string result = RepExpr->fieldbyname("Expression").AsString();
    RepExpr->close();
    return result;
}

// "Net~Amount" becomes "Net Amount"; without a caption the hint is taken as it stands.
std::string TValidate::CaptionText(pFld f) {
    std::string caption = StringReplace(f->Caption, "~", " ", rfReplaceAll);
    return caption.empty() ? f->Hint : caption;
}

// A grid field gives "Qty Row 3 " and a popup field "Qty Parent Row 2, Popgrid Row 3 ", where the
// last number is ActualRowNo and not the rowno passed in.
std::string TValidate::GetFieldCaption(pFld f, int rowno) {
    const std::string caption = CaptionText(f);
    if (!f->AsGrid) return caption;
    const bool popup = f->FrameNo >= 1 && f->FrameNo <= static_cast<int>(sdef->frames.size()) &&
                       sdef->frames[f->FrameNo - 1]->Popup;
    if (popup)
        return caption + " Parent Row " + Parser->GetVarValue("activeprow") + ", Popgrid Row " +
               IntToStr(ActualRowNo) + " ";
    return caption + " Row " + IntToStr(rowno) + " ";
}

// The flag is shared through the general functions object, so it is cleared once handed over; the
// next field would inherit it otherwise.
void TValidate::MarkUsedQuotedStr(pFld xfld) {
    TGeneralFunctions& g = G();
    if (!g.UsedQuotedStr) return;
    xfld->UsedQuotedStr = true;
    g.UsedQuotedStr = false;
}

// Works on the parser's store, not on fStoreData. The cast gives null for a missing parser or
// store or one of another type, and the call then does nothing.
void TValidate::ChangeSequence(const std::string& sTransid, const std::string& FieldName,
                               const std::string& Prefix) {
    if (FieldName.empty()) return;
    auto* store = dynamic_cast<TStoreData*>(Parser ? Parser->StoreData() : nullptr);
    if (store) store->SetPrefix(sTransid, FieldName, Prefix);
}
