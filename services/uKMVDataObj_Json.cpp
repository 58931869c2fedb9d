// The form-data JSON: the data node with its DC nodes, record-id items, field nodes and drop-down items,
// and the assembly of the whole result. Each DC collects its own text; EndDataJSON joins them in DC
// order and GetJSON appends the result nodes.
#include "services/uKMVDataObj.h"

#include <algorithm>
#include <charconv>

#include "actions/uDoCoreAction.h"
#include "data/uXDS.h"
#include "models/uStructDef.h"
#include "platform/ClientDataSet.h"
#include "platform/Exception.h"
#include "platform/Numbers.h"
#include "platform/Strings.h"
#include "services/FormJsonText.h"
#include "transactions/uDbCall.h"

using namespace platform;
using formjson::AppendText;
using formjson::NumberText;
using formjson::TBreaks;

namespace {

// Appends a literal without measuring it at run time.
template <size_t N>
void Put(std::string& out, const char (&text)[N]) {
    // N counts the closing zero, which is left out. Meant for literals: a larger char buffer would
    // be appended whole.
    out.append(text, N - 1);
}

// Appends `,"key":"value"` with the value escaped.
void AddKey(std::string& out, std::string_view key, std::string_view value, TBreaks breaks = TBreaks::Field) {
    Put(out, ",\"");
    out += key;
    Put(out, "\":\"");
    AppendText(out, value, breaks);
    out += '"';
}

bool IsSelect(const TFld& fd) {
    return std::string_view(fd.ModeofEntry) == "select";
}

// The type letter of a field node: "m" text, "i" image, "s" no drop-down, "c" drop-down.
std::string_view TypeLetter(const TFld& fd) {
    const std::string_view type = fd.DataType;
    // Tested before the mode of entry: a select field of type "t" is still "m".
    if (type == "t") return "m";
    if (type == "i") return "i";
    if (!IsSelect(fd) || fd.txtSelection) return "s";
    return "c";
}

// True for 1 to 15 digits without a leading zero (a lone "0" aside): the text NumberText writes for the
// number it reads as.
bool IsPlainWholeNumber(std::string_view s) {
    // A double holds whole numbers of 15 digits exactly, so reading and writing them back gives
    // the same digits; "007" is refused because it would come back as "7".
    if (s.empty() || s.size() > 15 || (s[0] == '0' && s.size() > 1)) return false;
    return std::all_of(s.begin(), s.end(), [](char letter) { return letter >= '0' && letter <= '9'; });
}

// The decimal text of a row number, written without a string of its own.
struct TRowText {
    explicit TRowText(int64_t value) {
        // to_chars adds no closing zero, hence the separate size. The longest int64_t takes 20
        // characters.
        const auto r = std::to_chars(text, text + sizeof text, value);
        size = static_cast<size_t>(r.ptr - text);
    }
    // Points into this object, so the TRowText must outlive the field node that holds the view.
    std::string_view view() const { return {text, size}; }
    char text[24];
    size_t size = 0;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Assembly

std::string TKMVDataObj::GetJSON() {
    // EndDataJSON has to run before this, since it clears jsonstr; the nodes made here come after
    // the data node. A node that throws also costs the ones after it.
    try {
        if (MakeMemVarNode) CreateMemVarNode();
        CreateFormControlNode();
        CreateCommandNode();
        CreateMessageNode();
        CreateAttachmentNode();
        CreateWorkflowNode();
    } catch (const std::exception& e) {
        // The answer keeps the nodes built so far; the failure is left for the developers to read.
        const std::string line = std::string("GetJSON - ") + e.what();
        Trace(line);
        try {
            if (G().DoDebug) G().DoDebug->Log(G().Qop_logstr + "\\uKMVDataObj\\" + line);
        } catch (const std::exception&) {
        }
    }
    return jsonstr;
}

// Closes the data node from the texts the DCs collected. If no DC has text, jsonstr ends up empty
// and act->fldnode stays as it was.
void TKMVDataObj::EndDataJSON() {
    TStructDef& def = *DbCall->Struct;
    size_t size = 0;
    for (size_t i = 0; i < def.frames.size(); ++i) {
        if (def.frames[i]->jsonstr.empty()) DummyDynamicDCNodeToJSON(static_cast<int32_t>(i), 1, "i1");
        size += def.frames[i]->jsonstr.size();
    }
    jsonstr.clear();
    if (size == 0) return;
    jsonstr.reserve((act ? act->fldnode.size() : 16) + size + 2);
    jsonstr = act ? act->fldnode : std::string(TDoCoreAction::DataOpening);
    for (const auto& fm : def.frames) jsonstr += fm->jsonstr;
    if (jsonstr == TDoCoreAction::DataOpening) {
        jsonstr = "{\"data\":[]}";
    } else {
        // Nodes end with a comma; the last one makes way for the closing brackets.
        jsonstr.pop_back();
        jsonstr += "]}";
    }
    // From here on fldnode holds the closed text, so a second run would append behind the closing
    // brackets.
    if (act) act->fldnode = jsonstr;
}

// ---------------------------------------------------------------------------------------------------
// DC nodes

std::string TKMVDataObj::GetDynamicDCCaption(const std::string& caption) {
    // A fixed caption, or any caption while ChangeDCCap is off, gives an empty text, and the
    // callers then leave out the "c" key.
    const std::string trimmed = Trim(caption);
    if (!ChangeDCCap || (trimmed.find('{') == std::string::npos && trimmed.find('}') == std::string::npos))
        return {};
    std::string result = caption, work = caption;
    for (size_t pass = 1; pass <= work.size(); ++pass) {
        const size_t open = work.find('{');
        const size_t close = open == std::string::npos ? std::string::npos : work.find('}', open);
        if (close == std::string::npos) break;
        const std::string name = work.substr(open + 1, close - open - 1);
        // The name is cut from work but replaced in result, so the search goes on in the caption's
        // own text and not in values put in. "Sales {region}" with region North gives "Sales
        // North".
        work.erase(open, close - open + 1);
        std::string value;
        try {
            value = DbCall->Parser->GetVarValue(name);
        } catch (const std::exception&) {
            // an unknown variable reads as empty
        }
        result = StringReplace(result, "{" + name + "}", value, rfReplaceAll);
    }
    return result;
}

// Leaves the node open: the caller adds the type and closes it. DC 2 with 3 rows and changes i1
// gives {"n":"DC2","v":"3","cr":"i1".
std::string TKMVDataObj::DCNodeHead(int32_t DCNumber, const std::string& caption, int32_t rows,
                                    const std::string& changes) const {
    std::string out = "{\"n\":\"DC" + IntToStr(DCNumber) + "\"";
    if (!caption.empty()) AddKey(out, "c", caption);
    out += ",\"v\":\"" + IntToStr(rows) + "\"";
    if (!changes.empty()) AddKey(out, "cr", changes);
    return out;
}

void TKMVDataObj::DCToJSON(int32_t DCNumber, int32_t RowCount) {
    DCToJSON(DCNumber, RowCount, -1);
}

// Opens the text of a DC: the node first, then its record-id items, one for ActRow or those of the
// whole DC when ActRow is negative.
void TKMVDataObj::DCToJSON(int32_t DCNumber, int32_t RowCount, int32_t ActRow) {
    if (Tracing()) Trace("DC to JSON DC" + IntToStr(DCNumber));
    TDbCall& call = *DbCall;
    TStoreData& sd = *call.StoreData;
    TFrm& fm = *call.Struct->frames.at(static_cast<size_t>(DCNumber - 1));
    const std::string caption = GetDynamicDCCaption(fm.caption);
    // A popup DC without data rows gets no text here, and FieldDC refuses its fields by the same
    // test.
    if (fm.PopIndex >= 0 && !fm.HasDataRows) return;
    // ActRow -1: every record-id item of the DC, rows counted as the highest stored row number.
    const int highest = RowCount == -1 && ActRow < 0 ? sd.GetRowCount(DCNumber) : -1;
    if (RowCount == -1) RowCount = ActRow < 0 ? highest : sd.RowCount(DCNumber);
    const std::string changes = RowCount > 0 ? DCListText(sd.ins_del_rows, DCNumber) : std::string();
    std::string& out = fm.jsonstr;
    // A grid's text grows by a record-id item and a node per field and row: made room for once.
    if (fm.AsGrid && RowCount > 1)
        out.reserve(out.size() +
                    static_cast<size_t>(RowCount) * (static_cast<size_t>(fm.FieldCount) + 1) * 48);
    out += DCNodeHead(DCNumber, caption, RowCount, changes);
    out += ",\"t\":\"dc\"";
    AppendHasDataRows(fm, out);
    out += "},";
    if (ActRow >= 0)
        GetQopRecid(DCNumber, ActRow);
    else
        QopRecidsToJSON(DCNumber, highest >= 0 ? highest : sd.GetRowCount(DCNumber));
}

// The list holds entries such as "DC3=i1,i2,", for which DC 3 gets "i1,i2". The first entry of
// that name counts; without one the text is empty.
std::string TKMVDataObj::DCListText(const TStringList& list, int32_t DCNumber) {
    const std::string name = "DC" + IntToStr(DCNumber);
    for (int i = 0; i < list.Count(); ++i)
        if (list.Names(i) == name) {
            std::string text = list.ValueFromIndex(i);
            if (!text.empty() && text.back() == ',') text.pop_back();
            return text;
        }
    return {};
}

// Does more than write: a stored validrow mark of T sets fm.HasDataRows, which FieldDC and
// DCToJSON test afterwards for popup DCs. Outside a grid nothing is written.
void TKMVDataObj::AppendHasDataRows(TFrm& fm, std::string& out) {
    if (!fm.AsGrid) return;
    TStoreData& sd = *DbCall->StoreData;
    if (!fm.HasDataRows) {
        const int at = sd.GetFieldIndex("validrow" + IntToStr(fm.FrameNo), 1);
        if (at >= 0) {
            const std::string& v = sd.FieldList[static_cast<size_t>(at)]->Value;
            if (v == "T" || v == "t") fm.HasDataRows = true;
        }
    }
    out += fm.HasDataRows ? ",\"hasdatarows\":\"yes\"" : ",\"hasdatarows\":\"no\"";
}

void TKMVDataObj::DummyDCNodeToJSON(int32_t dcnumber, int32_t rowcount, const std::string& s) {
    Trace("DC to JSON DC" + IntToStr(dcnumber));
    TFrm& fm = *DbCall->Struct->frames.at(static_cast<size_t>(dcnumber - 1));
    if (!fm.jsonstr.empty()) return;
    fm.jsonstr += DCNodeHead(dcnumber, GetDynamicDCCaption(fm.caption), rowcount, s) +
                  ",\"t\":\"dc\",\"hasdatarows\":\"no\"},";
}

// Unlike the method above this takes the index of the frame from 0, writes nothing without a
// dynamic caption and appends without testing for earlier text; EndDataJSON makes that test.
std::string TKMVDataObj::DummyDynamicDCNodeToJSON(int32_t dcnumber, int32_t rowcount, const std::string& s) {
    TFrm& fm = *DbCall->Struct->frames.at(static_cast<size_t>(dcnumber));
    Trace("DC to JSON DC" + IntToStr(fm.FrameNo));
    const std::string caption = GetDynamicDCCaption(fm.caption);
    if (caption.empty()) return {};
    fm.jsonstr += DCNodeHead(fm.FrameNo, caption, rowcount, s) + ",\"t\":\"dc\",\"hasdatarows\":\"no\"},";
    return fm.jsonstr;
}

// ---------------------------------------------------------------------------------------------------
// Record-id items

void TKMVDataObj::QopRecidToJSON(int32_t FrameNo, int32_t RowNo, double RecordId) {
    AppendRecid(FrameNo, RowNo, NumberText(RecordId));
}

// For DC 2, row 3 and id 1042 the item is {"n":"qop_recid2","v":"1042","r":"3","t":"s"}. The id is
// put unescaped, so it must be number text.
void TKMVDataObj::AppendRecid(int32_t FrameNo, int32_t RowNo, std::string_view id) {
    std::string& out = DbCall->Struct->frames.at(static_cast<size_t>(FrameNo - 1))->jsonstr;
    // Appended piece by piece: a grid writes one item per row into its DC's text.
    Put(out, "{\"n\":\"qop_recid");
    out += TRowText(FrameNo).view();
    Put(out, "\",\"v\":\"");
    out += id;
    Put(out, "\",\"r\":\"");
    out += TRowText(RowNo).view();
    Put(out, "\",\"t\":\"s\"},");
}

void TKMVDataObj::GetQopRecid(int32_t FrameNo, int32_t RowNo) {
    const TFrm& fm = *DbCall->Struct->frames.at(static_cast<size_t>(FrameNo - 1));
    // A DC outside a grid writes row 0, although its id is read from row 1.
    const int row = fm.AsGrid ? RowNo : 0;
    QopRecidToJSON(FrameNo, row, DbCall->StoreData->GetParentDocId(FrameNo, RowNo < 1 ? 1 : RowNo));
}

void TKMVDataObj::GetQopRecid(int32_t FrameNo) {
    QopRecidsToJSON(FrameNo, -1);
}

void TKMVDataObj::QopRecidsToJSON(int32_t FrameNo, int32_t rows) {
    const TFrm& fm = *DbCall->Struct->frames.at(static_cast<size_t>(FrameNo - 1));
    TStoreData& sd = *DbCall->StoreData;
    if (!fm.AsGrid) {
        QopRecidToJSON(FrameNo, 0, sd.GetParentDocId(FrameNo, 1));
        return;
    }
    if (rows < 0) rows = sd.GetRowCount(FrameNo);
    for (int row = 1; row <= rows; ++row) {
        // Existing rows are skipped and the rest numbered from 1: with 5 existing rows, row 6 is
        // written as row 1. FieldToJSON shifts its row numbers the same way, so items and cells
        // match.
        if (existing_gridrows > 0 && row <= existing_gridrows) continue;
        // An id stored as plain digits is written as it is: NumberText of the number it reads as.
        const std::string* id = sd.ParentDocIdText(FrameNo, row);
        // Other texts go through a number: "007" is written as 7, a missing or unreadable id as 0.
        if (id && IsPlainWholeNumber(*id))
            AppendRecid(FrameNo, row - existing_gridrows, *id);
        else
            QopRecidToJSON(FrameNo, row - existing_gridrows, id ? StrToFloatDef(*id, 0) : 0);
    }
}

// ---------------------------------------------------------------------------------------------------
// Field nodes

std::string_view TKMVDataObj::MultiRowFlag(const TFld& fd, bool useCopy) const {
    // With "1" one drop-down list serves all rows, so FieldToJSON writes the items with row 1
    // alone. A grid field with grid parents gives "0" and gets its items row by row, unless it is
    // FromList or useCopy and CopyTrans are both set.
    if (fd.FromList) return "1";
    if (fd.AsGrid && ((useCopy && G().CopyTrans) || !fd.HasGridParents)) return "1";
    return "0";
}

std::string TKMVDataObj::FieldDependents(const TFld& fd) const {
    std::string list;
    if (!fd.Dependents) return list;
    // Dependents and DependentTypes run side by side and type 'f' is kept: a, b, c with types f,
    // g, f give "a,c". A dependent without a type is dropped.
    for (int i = 0; i < fd.Dependents->Count(); ++i)
        if (static_cast<size_t>(i) < fd.DependentTypes.size() &&
            fd.DependentTypes[static_cast<size_t>(i)] == 'f')
            list += (list.empty() ? "" : ",") + (*fd.Dependents)[i];
    return list;
}

// Makes sure the DC node stands first in the text: it is opened by the first field rendered, with
// rno as its row count (-1 lets DCToJSON count). Null means a popup DC without data rows, and the
// callers then write nothing.
TFrm* TKMVDataObj::FieldDC(const TFld& fd, int32_t rno) {
    TFrm& fm = *DbCall->Struct->frames.at(static_cast<size_t>(fd.FrameNo - 1));
    if (fm.PopIndex >= 0 && !fm.HasDataRows) return nullptr;
    if (fm.jsonstr.empty()) DCToJSON(fd.FrameNo, rno);
    return &fm;
}

TFrm* TKMVDataObj::OpenFieldDC(const TFld& fd, int32_t rno, const std::string& name, std::string_view row) {
    TFrm* fm = FieldDC(fd, rno);
    if (fm && Tracing()) Trace("Field to JSON " + name + " row " + std::string(row));
    return fm;
}

// Takes the row as a number so that its text is made only when tracing is on.
TFrm* TKMVDataObj::OpenFieldDC(const TFld& fd, int32_t rno, const std::string& name, int32_t row) {
    TFrm* fm = FieldDC(fd, rno);
    if (fm && Tracing()) Trace("Field to JSON " + name + " row " + IntToStr(row));
    return fm;
}

// The view returned points into the record or into formatted, so both must stay unchanged until
// the node is written.
std::string_view TKMVDataObj::NumberValue(TFld* fd, const TFieldRec& frec, std::string& formatted) {
    if (std::string_view(frec.DataType) != "n") return frec.Value;
    TValidate& v = *DbCall->Validate;
    v.fld = fd;
    formatted = v.FormatNumber(fd, frec.Value);
    return formatted;
}

void TKMVDataObj::AppendFieldNode(std::string& out, const TFieldNode& n) {
    const TFld& fd = *n.fd;
    const bool select = fd.QSelect && IsSelect(fd);
    // The node is written into a buffer of its largest size and appended in one piece.
    size_t texts = fd.FieldName.size() + n.value.size() + n.row.size() + n.type.size() + n.dpm.size();
    if (select) texts += n.id.size() + n.oldid.size() + n.mr.size();
    const size_t bound = 128 + formjson::MaxEscapedSize(texts);  // 128: every key and bracket
    char stack[1024];
    std::string heap;
    char* const buffer = bound <= sizeof stack ? stack : (heap.resize(bound), heap.data());
    char* p = buffer;
    const auto put = [&p](std::string_view text) { p = std::copy(text.begin(), text.end(), p); };
    const auto key = [&](std::string_view opening, std::string_view value) {
        put(opening);
        p = formjson::WriteText(p, value);
        *p++ = '"';
    };
    // Texts the renderer writes itself (a row number, the "mr" flag "0" or "1") are put as they are.
    const auto plain = [&](std::string_view opening, std::string_view value) {
        put(opening);
        put(value);
        *p++ = '"';
    };
    key("{\"n\":\"", fd.FieldName);
    key(",\"v\":\"", n.value);
    if (n.rowIsNumber)
        plain(",\"r\":\"", n.row);
    else
        key(",\"r\":\"", n.row);
    if (select) {
        put(fd.SourceKey ? ",\"idcol\":\"yes\"" : ",\"idcol\":\"no\"");
        key(",\"id\":\"", n.id);
        key(",\"oldid\":\"", n.oldid);
        if (fd.AsGrid) plain(",\"mr\":\"", n.mr);
    }
    if (!n.dpm.empty()) key(",\"dpm\":\"", n.dpm);
    key(",\"t\":\"", n.type);
    put("},");
    out.append(buffer, static_cast<size_t>(p - buffer));
    // Drop-down items follow the node as nodes of their own and bring their own commas.
    if (!n.items.empty()) out += n.items;
}

// A null record writes nothing, which the grid renderers rely on when a drop-down or an expression
// yields none.
void TKMVDataObj::FieldToJSON(TFld* fd, TFieldRec* frec, int32_t rno) {
    if (!frec) return;
    TFrm* fm = OpenFieldDC(*fd, rno, frec->FieldName, frec->RowNo);
    if (!fm) return;
    const TStructDef& def = *DbCall->Struct;
    std::string formatted;
    // Declared as a variable because the node holds a view of it. With 5 existing rows, row 7 is
    // written as 2; outside a grid the row is 0.
    const TRowText row(fd->AsGrid ? frec->RowNo - existing_gridrows : 0);
    TFieldNode n{fd, NumberValue(fd, *frec, formatted), row.view()};
    n.rowIsNumber = true;
    n.type = TypeLetter(*fd);
    if (fd->QSelect) {
        n.id = NumberText(frec->IdValue);
        n.oldid = NumberText(frec->OldIdValue);
        n.mr = MultiRowFlag(*fd, true);
        if (IsSelect(*fd) && !fd->txtSelection) {
            if (!def.quickload && !def.QuickDataFlag) {
                // DropDownToJSON may shorten dpm, so the list is built before it and written after
                // it.
                n.dpm = FieldDependents(*fd);
                if (n.mr == "0" || frec->RowNo == 1) n.items = DropDownToJSON(fd, n.dpm);
            }
            if (!fd->ComponentType.empty()) n.type = fd->ComponentType;
        }
    }
    AppendFieldNode(fm->jsonstr, n);
}

void TKMVDataObj::FieldToJSONNew(TFld* fd, const std::string& frec, int32_t rno) {
    // The text is value, row and id with backticks between: "12`3`45" is value 12 on row 3 with id
    // 45. A missing row or id reads as empty.
    const std::vector<std::string> parts = SplitString(frec, "`");
    const std::string rowPart = parts.size() > 1 ? parts[1] : std::string();
    // An empty value or a numeric zero is left out, except for dependent calls and fields with a
    // component type, where the client still gets the node.
    if (fd->ComponentType.empty() && !depCall) {
        if (parts[0].empty()) return;
        if (fd->DataType == "n" && StrToFloat(parts[0]) == 0) return;
    }
    TFrm* fm = OpenFieldDC(*fd, rno, fd->FieldName, rowPart);
    if (!fm) return;
    TFieldNode n{fd, parts[0], fd->AsGrid ? std::string_view(rowPart) : std::string_view("0")};
    n.type = TypeLetter(*fd);
    if (n.type == "c" && !fd->ComponentType.empty()) n.type = fd->ComponentType;
    n.id = parts.size() > 2 ? parts[2] : std::string();
    n.oldid = "0";
    n.mr = MultiRowFlag(*fd, true);
    if (!fd->ComponentType.empty()) {
        n.dpm = FieldDependents(*fd);
        n.items = DropDownToJSON(fd, n.dpm);
    }
    AppendFieldNode(fm->jsonstr, n);
}

// Writes stored row numbers without the existing_gridrows shift of FieldToJSON, and lets the copy
// setting play no part in the "mr" flag.
void TKMVDataObj::LoadDataFieldToJSON(TFld* fd, TFieldRec* frec) {
    if (!frec) return;  // also with a component type: there is nothing to render
    if (fd->ComponentType.empty() && !depCall && frec->Value.empty()) return;
    TFrm* fm = OpenFieldDC(*fd, -1, frec->FieldName, frec->RowNo);
    if (!fm) return;
    std::string formatted;
    const TRowText row(fd->AsGrid ? frec->RowNo : 0);
    TFieldNode n{fd, NumberValue(fd, *frec, formatted), row.view()};
    n.rowIsNumber = true;
    n.type = TypeLetter(*fd);
    if (n.type == "c" && !fd->ComponentType.empty()) n.type = fd->ComponentType;
    n.id = NumberText(frec->IdValue);
    n.oldid = NumberText(frec->OldIdValue);
    n.mr = MultiRowFlag(*fd, false);
    if (!fd->ComponentType.empty()) {
        n.dpm = FieldDependents(*fd);
        n.items = DropDownToJSON(fd, n.dpm);
    }
    AppendFieldNode(fm->jsonstr, n);
}

// ---------------------------------------------------------------------------------------------------
// Drop-down items

std::string TKMVDataObj::DropDownToJSON(TFld* fd, std::string& dpm) {
    std::string result;
    if (!fd->QSelect || fd->FromList) return result;
    TXDS& q = *fd->QSelect;
    if (!q.Active() || q.isempty()) return result;
    const std::vector<std::string> columns = q.Fields();
    if (columns.empty()) return result;
    TClientDataSet* rows = q.CDS && q.CDS->Active() ? q.CDS.get() : nullptr;
    Trace("Drop down values to JSON of " + fd->FieldName + ", count " +
          IntToStr(rows ? rows->RecordCount() : 0));
    // The walk below moves the dataset's record; the position is noted here and set again at the
    // end.
    const int position = rows ? rows->RecNo() : 0;
    auto column = [&](size_t index) { return q.fieldbyname(columns[index]).AsString(); };

    // The dependents that are fields of the form with their source column in the query.
    TStructDef& def = *DbCall->Struct;
    bool narrowed = false;
    q.first();
    while (!q.eof()) {
        std::string value;
        // With a source key the first two columns are sent joined, such as "12~North".
        if (fd->SourceKey && columns.size() > 1) {
            AppendText(value, column(0), TBreaks::DropDown);
            value += "~";
            AppendText(value, column(1), TBreaks::DropDown);
        } else {
            AppendText(value, column(0), TBreaks::DropDown);
        }
        std::string deps, noted;
        for (const std::string& name : SplitString(dpm, ",")) {
            if (name.empty()) continue;
            const TFld* dep = def.GetField(name);
            if (!dep) continue;
            bool found = false;
            for (const std::string& c : columns) found = found || SameText(c, dep->SourceField);
            // A dependent takes its text from the query column named in its SourceField; one
            // without such a column is left out.
            if (!found || dep->SourceField.empty()) continue;
            const std::string text = q.fieldbyname(dep->SourceField).AsString();
            AppendText(deps, text, TBreaks::DropDown);
            deps += "~";
            if (!narrowed) noted += (noted.empty() ? "" : ",") + name;
        }
        if (!narrowed && !noted.empty()) {
            // Names and values have to line up: if dpm is "city,total,zip" and total has no
            // column, dpm becomes "city,zip" and an item carries "dp":"Rome~00100". It is done
            // once, at the first record with a match.
            dpm = noted;
            narrowed = true;
        }
        result += "{\"v\":\"" + value + "\",\"t\":\"dv\"";
        if (!deps.empty()) {
            deps.pop_back();
            result += ",\"dp\":\"" + deps + "\"";
        }
        result += "},";
        q.next();
    }
    if (rows && position > 0) rows->SetRecNo(position);
    return result;
}
