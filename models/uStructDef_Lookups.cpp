// The form model's navigation look-ups and the field rules of a service session.
#include "models/uStructDef.h"

#include "models/StructDefText.h"
#include "platform/Concat.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"

using namespace platform;

pfrm TStructDef::GetFrame(const std::string& framename) const {
    // The number is read from the third character on, so "dc12" looks for frame 12. The prefix
    // itself is not checked.
    const int no = StrToInt(Copy(framename, 3));
    for (const auto& f : frames)
        if (f->FrameNo == no) return f.get();
    return nullptr;
}

// Returns a position in flds, not a frame or field number; -1 means that the frame has no field.
int TStructDef::GetFirstFieldIndex(int Frameno) const {
    for (size_t i = 0; i < flds.size(); ++i)
        if (flds[i]->FrameNo == Frameno) return static_cast<int>(i);
    return -1;
}

int TStructDef::GetLastFieldIndex(int Frameno) const {
    int last = -1;
    for (size_t i = 0; i < flds.size(); ++i) {
        // The early stop relies on flds being ordered by frame number: a field of this frame
        // placed behind one of a higher frame would not be counted.
        if (flds[i]->FrameNo > Frameno) break;
        if (flds[i]->FrameNo == Frameno) last = static_cast<int>(i);
    }
    return last;
}

std::string TStructDef::GetFirstEnabledFldName(int Frameno) const {
    for (const auto& f : flds)
        if (f->FrameNo == Frameno && !f->hidden && !f->readonly) return f->FieldName;
    return {};
}

// Searches backwards and stops at the first match. When no field qualifies, LastFieldNo keeps the
// value it had.
void TStructDef::SetLastEnabledFieldNo() {
    for (int i = static_cast<int>(flds.size()) - 1; i >= 0; --i) {
        const TFld& f = *flds[static_cast<size_t>(i)];
        if (!f.hidden && !f.readonly && f.DataType != "i") {
            LastFieldNo = i;
            return;
        }
    }
}

int TStructDef::GetFrameNo(const std::string& fldname) {
    const pFld f = GetField(fldname);
    return f ? f->FrameNo : -1;
}

// The index is keyed by the lower-case name and holds a position in ParentList. An empty result
// stands both for an unknown field and for an empty entry.
std::string TStructDef::GetParents(const std::string& fldname) const {
    auto it = parentIndex_.find(LowerCase(fldname));
    return it == parentIndex_.end() ? std::string() : ParentList.ValueFromIndex(it->second);
}

// The keys here are "f" plus the frame number, such as "f2" for frame 2.
std::string TStructDef::GetPopParents(int frmno) const {
    auto it = popParentIndex_.find(Concat("f", IntToStr(frmno)));
    return it == popParentIndex_.end() ? std::string() : PopParentList.ValueFromIndex(it->second);
}

// ---------------------------------------------------------------------------------------------------
// Field rules

void TStructDef::SetQoRulesProps(TFld& f, const std::string& fieldname) {
    auto rule = [&](const TXMLNode& rules) { return rules ? rules.FindNode(fieldname) : TXMLNode(); };
    auto prepared = [&](const TXMLNode& rules, std::string& text, int& index) {
        // An error is logged and ends here, so one rule that cannot be prepared does not stop the
        // rest. By then the text may already be set while index still has its earlier value.
        try {
            const TXMLNode r = rule(rules);
            if (!r) return;
            text = r.Text();
            if (Parser && !text.empty()) index = Parser->Prepare(text);
        } catch (const std::exception& e) {
            LogError("SetQoRulesProps", e.what());
        }
    };
    prepared(qoRule_Validate, f.QoRule_cvalexp, f.qoRule_ValExprn);
    // Only the exact texts "T" and "F" override the field; with other text the value from the
    // definition stays.
    if (const TXMLNode r = rule(qoRule_AllowEmpty)) {
        const std::string v = r.Text();
        if (v == "T")
            f.Empty = true;
        else if (v == "F")
            f.Empty = false;
    }
    if (qoRule_AllowDuplicate) {
        // The rule says that duplicates are allowed while the field stores the opposite, so "T"
        // clears NoDuplicate and "F" sets it.
        if (const TXMLNode r = rule(qoRule_AllowDuplicate)) {
            const std::string v = r.Text();
            if (v == "T")
                f.NoDuplicate = false;
            else if (v == "F")
                f.NoDuplicate = true;
        }
        // Tested after the override, so a field that was already NoDuplicate and has no rule of
        // its own is added too. Each name goes in behind a comma.
        if (f.NoDuplicate) PrimaryFields += "," + f.FieldName;
    }
    prepared(qoRule_ValidateOnSave, f.QoRule_ValOnSave_cvalexp, f.qoRule_ValOnSave_ValExprn);
}
